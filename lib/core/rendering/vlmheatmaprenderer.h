#ifndef VLMHEATMAPRENDERER_H
#define VLMHEATMAPRENDERER_H

#include "vlmfeaturerenderer.h"
#include "vlmmapunitscale.h"
#include "vlmunittypes.h"

#include <QVector>

#include <memory>

class VlmColorRamp;
class VlmExpression;

/**
 * A renderer which draws points as a live heatmap: every point adds a quartic kernel of the
 * radius (weighted by an expression) to a density grid, and in stopRender() the densities,
 * scaled to the maximum value (0: the largest density of the render), are drawn through the
 * colour ramp. Transparent cells are not drawn.
 */
class VELM_CORE_EXPORT VlmHeatmapRenderer : public VlmFeatureRenderer
{
  public:
    VlmHeatmapRenderer();
    ~VlmHeatmapRenderer() override;

    VlmHeatmapRenderer *clone() const override;
    void startRender( VlmRenderContext &context, const VlmFields &fields ) override;
    bool renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    void stopRender( VlmRenderContext &context ) override;
    //! symbolForFeature2 in Python bindings: null, the heatmap has no symbol.
    VlmSymbol *symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    //! symbol2 in Python bindings: empty.
    VlmSymbolList symbols( VlmRenderContext &context ) const override;
    QString dump() const override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    static VlmFeatureRenderer *create( QDomElement &element, const VlmReadWriteContext &context );
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) override;
    static VlmHeatmapRenderer *convertFromRenderer( const VlmFeatureRenderer *renderer );
    //! Grows the request by the radius, so that points just outside the map still add to it.
    void modifyRequestExtent( VlmRectangle &extent, VlmRenderContext &context ) override;

    VlmColorRamp *colorRamp() const { return mGradientRamp.get(); }
    //! The renderer takes ramp.
    void setColorRamp( VlmColorRamp *ramp );
    double radius() const { return mRadius; }
    void setRadius( const double radius ) { mRadius = radius; }
    VlmUnitTypes::RenderUnit radiusUnit() const { return mRadiusUnit; }
    void setRadiusUnit( const VlmUnitTypes::RenderUnit unit ) { mRadiusUnit = unit; }
    const VlmMapUnitScale &radiusMapUnitScale() const { return mRadiusMapUnitScale; }
    void setRadiusMapUnitScale( const VlmMapUnitScale &scale ) { mRadiusMapUnitScale = scale; }
    double maximumValue() const { return mExplicitMax; }
    void setMaximumValue( const double value ) { mExplicitMax = value; }
    //! Cell size in pixels (1 the best quality).
    double renderQuality() const { return mRenderQuality; }
    void setRenderQuality( const int quality ) { mRenderQuality = std::max( 1, quality ); }
    QString weightExpression() const { return mWeightExpressionString; }
    void setWeightExpression( const QString &expression ) { mWeightExpressionString = expression; }

  private:
    QVector<double> mValues;
    double mCalculatedMaxValue = 0;
    double mRadius = 10;
    int mRadiusPixels = 0;
    double mRadiusSquared = 0;
    VlmUnitTypes::RenderUnit mRadiusUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mRadiusMapUnitScale;
    QString mWeightExpressionString;
    int mWeightAttrNum = -1;
    std::unique_ptr<VlmExpression> mWeightExpression;
    std::unique_ptr<VlmColorRamp> mGradientRamp;
    double mExplicitMax = 0;
    int mRenderQuality = 3;
    bool mFeaturesRendered = false;
    int mGridWidth = 0, mGridHeight = 0;
};

#endif // VLMHEATMAPRENDERER_H
