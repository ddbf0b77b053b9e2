#ifndef VLMINVERTEDPOLYGONRENDERER_H
#define VLMINVERTEDPOLYGONRENDERER_H

#include "vlmfeaturerenderer.h"
#include "vlmgeometry.h"

#include <memory>

/**
 * A polygon renderer that fills the outside of the features: an embedded renderer chooses
 * the symbol of each feature, and in stopRender() the map extent minus the union of the
 * features of each symbol is drawn with that symbol (GEOS does the geometry work).
 */
class VELM_CORE_EXPORT VlmInvertedPolygonRenderer : public VlmFeatureRenderer
{
  public:
    //! The renderer takes embeddedRenderer (a single-symbol renderer when null).
    VlmInvertedPolygonRenderer( VlmFeatureRenderer *embeddedRenderer = nullptr );
    ~VlmInvertedPolygonRenderer() override;

    VlmInvertedPolygonRenderer *clone() const override;
    void startRender( VlmRenderContext &context, const VlmFields &fields ) override;
    bool renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    void stopRender( VlmRenderContext &context ) override;
    QString dump() const override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    VlmFeatureRenderer::Capabilities capabilities() override;
    VlmSymbolList symbols( VlmRenderContext &context ) const override;
    VlmSymbol *symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbol *originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbolList symbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbolList originalSymbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmLegendSymbolList legendSymbolItems() const override;
    bool willRenderFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    static VlmFeatureRenderer *create( QDomElement &element, const VlmReadWriteContext &context );
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) override;
    void setEmbeddedRenderer( VlmFeatureRenderer *subRenderer ) override;
    const VlmFeatureRenderer *embeddedRenderer() const override;
    void setLegendSymbolItem( const QString &key, VlmSymbol *symbol ) override;
    bool legendSymbolItemsCheckable() const override;
    bool legendSymbolItemChecked( const QString &key ) override;
    void checkLegendSymbolItem( const QString &key, bool state = true ) override;
    bool filterNeedsGeometry() const override;

    //! Whether the features of a symbol are united before the outside is computed.
    bool preprocessingEnabled() const { return mPreprocessingEnabled; }
    void setPreprocessingEnabled( bool enabled ) { mPreprocessingEnabled = enabled; }

    static VlmInvertedPolygonRenderer *convertFromRenderer( const VlmFeatureRenderer *renderer );

  private:
    std::unique_ptr<VlmFeatureRenderer> mSubRenderer;
    bool mPreprocessingEnabled = false;
    // during rendering: the features of each symbol and the selected ones
    struct Part
    {
      VlmSymbol *symbol = nullptr;
      QVector<VlmGeometry> geometries;
      VlmFeature feature;
    };
    QList<Part> mParts;
    QList<VlmFeature> mSelected;
    VlmFields mFields;
};

#endif // VLMINVERTEDPOLYGONRENDERER_H
