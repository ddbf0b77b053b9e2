#ifndef VLMNULLSYMBOLRENDERER_H
#define VLMNULLSYMBOLRENDERER_H

#include "vlmfeaturerenderer.h"

#include <memory>

/**
 * Null symbol renderer. Renderer which draws no symbols for features by default, but allows for
 * labeling and diagrams for the layer. Selected features will also be drawn with a default symbol.
 */
class VELM_CORE_EXPORT VlmNullSymbolRenderer : public VlmFeatureRenderer
{
  public:
    VlmNullSymbolRenderer();
    ~VlmNullSymbolRenderer() override;

    VlmSymbol *symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbol *originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    bool renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    void stopRender( VlmRenderContext &context ) override;
    bool willRenderFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    QString dump() const override;
    VlmFeatureRenderer *clone() const override;
    VlmSymbolList symbols( VlmRenderContext &context ) const override;

    //! Creates a null renderer from XML element.
    static VlmFeatureRenderer *create( QDomElement &element, const VlmReadWriteContext &context );
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) override;

    //! A new null renderer made from renderer, or null when it cannot be converted.
    static VlmNullSymbolRenderer *convertFromRenderer( const VlmFeatureRenderer *renderer );

  private:
    //! The symbol that draws selected features, made for the geometry of the first one.
    std::unique_ptr<VlmSymbol> mSymbol;
};

#endif // VLMNULLSYMBOLRENDERER_H
