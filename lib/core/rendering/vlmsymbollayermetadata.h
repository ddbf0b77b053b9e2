/*
 * Adapts a symbol layer class to the metadata interface through plain function pointers, so a type
 * can be registered without a metadata subclass of its own. Each virtual call forwards to the
 * matching pointer. A null pointer means that the type lacks this ability: creation then returns
 * null, and path resolving leaves the properties as they are.
 */
#ifndef VLMSYMBOLLAYERMETADATA_H
#define VLMSYMBOLLAYERMETADATA_H

#include "vlmsymbollayerabstractmetadata.h"

typedef VlmSymbolLayer *( *VlmSymbolLayerCreateFunc )( const QMap<QString, QString> & );
typedef VlmSymbolLayerWidget *( *VlmSymbolLayerWidgetFunc )( VlmVectorLayer * );
typedef VlmSymbolLayer *( *VlmSymbolLayerCreateFromSldFunc )( QDomElement & );
typedef void ( *VlmSymbolLayerPathResolverFunc )( QMap<QString, QString> &, const VlmPathResolver &, bool );

//! Convenience metadata class that creates the layer and its widget through static functions.
class VELM_CORE_EXPORT VlmSymbolLayerMetadata : public VlmSymbolLayerAbstractMetadata
{
  public:
    // The optional functions are positional: a type with a path resolver but no SLD reader passes
    // nullptr for pfCreateFromSld to reach the argument after it.
    VlmSymbolLayerMetadata( const QString &name, const QString &visibleName, VlmSymbol::SymbolType type,
                            VlmSymbolLayerCreateFunc pfCreate, VlmSymbolLayerCreateFromSldFunc pfCreateFromSld = nullptr,
                            VlmSymbolLayerPathResolverFunc pfPathResolver = nullptr, VlmSymbolLayerWidgetFunc pfWidget = nullptr )
      : VlmSymbolLayerAbstractMetadata( name, visibleName, type )
      , mCreateFunc( pfCreate ), mWidgetFunc( pfWidget ), mCreateFromSldFunc( pfCreateFromSld ), mPathResolverFunc( pfPathResolver ) {}

    VlmSymbolLayer *createSymbolLayer( const QMap<QString, QString> &map ) override { return mCreateFunc ? mCreateFunc( map ) : nullptr; }
    VlmSymbolLayerWidget *createSymbolLayerWidget( VlmVectorLayer *vl ) override { return mWidgetFunc ? mWidgetFunc( vl ) : nullptr; }
    VlmSymbolLayer *createSymbolLayerFromSld( QDomElement &elem ) override { return mCreateFromSldFunc ? mCreateFromSldFunc( elem ) : nullptr; }
    void resolvePaths( QMap<QString, QString> &properties, const VlmPathResolver &pathResolver, bool saving ) override
    {
      // Types that refer to no files leave this pointer null, so their properties pass through
      // untouched.
      if ( mPathResolverFunc )
        mPathResolverFunc( properties, pathResolver, saving );
    }

  protected:
    VlmSymbolLayerCreateFunc mCreateFunc;
    VlmSymbolLayerWidgetFunc mWidgetFunc;
    VlmSymbolLayerCreateFromSldFunc mCreateFromSldFunc;
    VlmSymbolLayerPathResolverFunc mPathResolverFunc;
};

#endif // VLMSYMBOLLAYERMETADATA_H
