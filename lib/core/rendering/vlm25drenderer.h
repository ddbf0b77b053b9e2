#ifndef VLM25DRENDERER_H
#define VLM25DRENDERER_H

#include "vlmfeaturerenderer.h"

#include <QColor>

#include <memory>

class VlmExpression;

/**
 * A renderer that draws polygons as extruded blocks: a shadow on the ground, the walls (shaded
 * by their orientation) and the roof moved by the height along the angle. The height (map
 * units) and the angle (degrees) are expressions read from the variables "velm_25d_height" and
 * "velm_25d_angle" of the render context's expression context; 10 and 70 without them.
 */
class VELM_CORE_EXPORT Vlm25DRenderer : public VlmFeatureRenderer
{
  public:
    Vlm25DRenderer();
    ~Vlm25DRenderer() override;

    static VlmFeatureRenderer *create( QDomElement &element, const VlmReadWriteContext &context );
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) override;
    void startRender( VlmRenderContext &context, const VlmFields &fields ) override;
    void stopRender( VlmRenderContext &context ) override;
    bool renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    VlmFeatureRenderer *clone() const override;
    VlmSymbol *symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbolList symbols( VlmRenderContext &context ) const override;

    QColor roofColor() const { return mRoofColor; }
    void setRoofColor( const QColor &roofColor ) { mRoofColor = roofColor; }
    QColor wallColor() const { return mWallColor; }
    void setWallColor( const QColor &wallColor ) { mWallColor = wallColor; }
    bool wallShadingEnabled() const { return mWallShading; }
    void setWallShadingEnabled( bool enabled ) { mWallShading = enabled; }
    QColor shadowColor() const { return mShadowColor; }
    void setShadowColor( const QColor &shadowColor ) { mShadowColor = shadowColor; }
    bool shadowEnabled() const { return mShadowEnabled; }
    void setShadowEnabled( bool value ) { mShadowEnabled = value; }
    //! Spread of the shadow, in millimetres.
    double shadowSpread() const { return mShadowSpread; }
    void setShadowSpread( double shadowSpread ) { mShadowSpread = shadowSpread; }

    static Vlm25DRenderer *convertFromRenderer( const VlmFeatureRenderer *renderer );

  private:
    //! A fill symbol with the roof colour, the symbol of every feature (legend, symbols()).
    std::unique_ptr<VlmSymbol> mSymbol;
    QColor mRoofColor = QColor( 177, 169, 124 );
    QColor mWallColor = QColor( 215, 200, 164 );
    QColor mShadowColor = QColor( 17, 17, 17 );
    bool mWallShading = true;
    bool mShadowEnabled = true;
    double mShadowSpread = 4;
    std::unique_ptr<VlmExpression> mHeight, mAngle;
    QList<VlmFeature> mFeatures;
};

#endif // VLM25DRENDERER_H
