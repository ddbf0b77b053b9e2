#ifndef VLMSYMBOLLAYERABSTRACTMETADATA_H
#define VLMSYMBOLLAYERABSTRACTMETADATA_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmsymbol.h"

#include <QDomElement>
#include <QMap>
#include <QString>

class VlmPathResolver;
class VlmSymbolLayer;
class VlmSymbolLayerWidget;
class VlmVectorLayer;

/**
 * Stores metadata about one symbol layer class. A createSymbolLayer() implementation is
 * required; natively the convenience class VlmSymbolLayerMetadata serves for that.
 */
class VELM_CORE_EXPORT VlmSymbolLayerAbstractMetadata : public VlmDeletionNotice
{
  public:
    VlmSymbolLayerAbstractMetadata( const QString &name, const QString &visibleName, VlmSymbol::SymbolType type )
      : mName( name ), mVisibleName( visibleName ), mType( type ) {}
    virtual ~VlmSymbolLayerAbstractMetadata() = default;

    QString name() const { return mName; }
    QString visibleName() const { return mVisibleName; }
    VlmSymbol::SymbolType type() const { return mType; }

    //! Creates a symbol layer of this type from a properties map.
    virtual VlmSymbolLayer *createSymbolLayer( const QMap<QString, QString> &map ) = 0;
    //! Creates the editor widget for a layer of this type; null without a GUI.
    virtual VlmSymbolLayerWidget *createSymbolLayerWidget( VlmVectorLayer * ) { return nullptr; }
    //! Creates a symbol layer of this type from an SLD element.
    virtual VlmSymbolLayer *createSymbolLayerFromSld( QDomElement & ) { return nullptr; }
    //! Resolves the paths in properties: absolute to relative when saving, relative to absolute when loading.
    virtual void resolvePaths( QMap<QString, QString> &properties, const VlmPathResolver &pathResolver, bool saving )
    {
      Q_UNUSED( properties ) Q_UNUSED( pathResolver ) Q_UNUSED( saving )
    }

  protected:
    QString mName;
    QString mVisibleName;
    VlmSymbol::SymbolType mType;
};

#endif // VLMSYMBOLLAYERABSTRACTMETADATA_H
