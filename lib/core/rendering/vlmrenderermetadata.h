/*
 * Describes a renderer type by plain function pointers, so a type can be registered without
 * writing a metadata subclass of its own. The virtual create calls of the base class are forwarded
 * to the matching pointer, and a pointer that is not set makes the call return null. The pointers
 * are given at construction; the widget function can also be set later, which lets an entry
 * created without one be completed afterwards.
 */
#ifndef VLMRENDERERMETADATA_H
#define VLMRENDERERMETADATA_H

#include "vlmrendererabstractmetadata.h"

typedef VlmFeatureRenderer *( *VlmRendererCreateFunc )( QDomElement &, const VlmReadWriteContext & );
typedef VlmRendererWidget *( *VlmRendererWidgetFunc )( VlmVectorLayer *, VlmStyle *, VlmFeatureRenderer * );
typedef VlmFeatureRenderer *( *VlmRendererCreateFromSldFunc )( QDomElement &, VlmWkbTypes::GeometryType );

//! Renderer metadata that holds the library's creation functions.
class VELM_CORE_EXPORT VlmRendererMetadata : public VlmRendererAbstractMetadata
{
  public:
    VlmRendererMetadata( const QString &name, const QString &visibleName, VlmRendererCreateFunc pfCreate,
                         const QIcon &icon = QIcon(), VlmRendererWidgetFunc pfWidget = nullptr,
                         VlmRendererAbstractMetadata::LayerTypes layerTypes = VlmRendererAbstractMetadata::All )
      : VlmRendererAbstractMetadata( name, visibleName, icon ), mCreateFunc( pfCreate ), mWidgetFunc( pfWidget ), mLayerTypes( layerTypes ) {}
    // The fourth argument decides between the overloads: a function selects this one, an icon the
    // one above. With the one above, mCreateFromSldFunc keeps its null initializer, so
    // createRendererFromSld returns null for such types.
    VlmRendererMetadata( const QString &name, const QString &visibleName, VlmRendererCreateFunc pfCreate,
                         VlmRendererCreateFromSldFunc pfCreateFromSld, const QIcon &icon = QIcon(),
                         VlmRendererWidgetFunc pfWidget = nullptr,
                         VlmRendererAbstractMetadata::LayerTypes layerTypes = VlmRendererAbstractMetadata::All )
      : VlmRendererAbstractMetadata( name, visibleName, icon ), mCreateFunc( pfCreate ), mWidgetFunc( pfWidget ), mCreateFromSldFunc( pfCreateFromSld ), mLayerTypes( layerTypes ) {}
    VlmRendererMetadata( const VlmRendererMetadata &other ) = default;

    VlmFeatureRenderer *createRenderer( QDomElement &elem, const VlmReadWriteContext &context ) override
    {
      return mCreateFunc ? mCreateFunc( elem, context ) : nullptr;
    }
    VlmRendererWidget *createRendererWidget( VlmVectorLayer *layer, VlmStyle *style, VlmFeatureRenderer *renderer ) override
    {
      return mWidgetFunc ? mWidgetFunc( layer, style, renderer ) : nullptr;
    }
    VlmFeatureRenderer *createRendererFromSld( QDomElement &elem, VlmWkbTypes::GeometryType geomType ) override
    {
      return mCreateFromSldFunc ? mCreateFromSldFunc( elem, geomType ) : nullptr;
    }
    VlmRendererAbstractMetadata::LayerTypes compatibleLayerTypes() const override { return mLayerTypes; }

    VlmRendererCreateFunc createFunction() const { return mCreateFunc; }
    VlmRendererWidgetFunc widgetFunction() const { return mWidgetFunc; }
    VlmRendererCreateFromSldFunc createFromSldFunction() const { return mCreateFromSldFunc; }
    // The registry creates the built-in types with a null widget function, so createRendererWidget
    // returns null for them until a function is set here. Passing null takes the widget away
    // again.
    void setWidgetFunction( VlmRendererWidgetFunc f ) { mWidgetFunc = f; }

  protected:
    VlmRendererCreateFunc mCreateFunc = nullptr;
    VlmRendererWidgetFunc mWidgetFunc = nullptr;
    VlmRendererCreateFromSldFunc mCreateFromSldFunc = nullptr;
    VlmRendererAbstractMetadata::LayerTypes mLayerTypes = VlmRendererAbstractMetadata::All;
};

#endif // VLMRENDERERMETADATA_H
