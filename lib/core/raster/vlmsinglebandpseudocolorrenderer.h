/*
 * Gives a raster band its colours through a shader that the renderer owns, together with the value
 * range for classifying it. A finished shader can be handed in through the constructor or
 * setShader(); otherwise both classification limits are set first and createShader() builds one
 * from a colour ramp. block() then does the colouring, while writeXml() and create() carry the
 * settings to and from XML.
 */
#ifndef VLMSINGLEBANDPSEUDOCOLORRENDERER_H
#define VLMSINGLEBANDPSEUDOCOLORRENDERER_H

#include "vlmrasterrenderer.h"
#include "vlmcolorrampshader.h"
#include "vlmrastershader.h"

#include <memory>

class VlmColorRamp;

//! Colours one band through a raster shader (normally a colour-ramp shader).
class VELM_CORE_EXPORT VlmSingleBandPseudoColorRenderer : public VlmRasterRenderer
{
  public:
    //! \a shader is taken over.
    VlmSingleBandPseudoColorRenderer( VlmRasterInterface *input, int band = -1, VlmRasterShader *shader = nullptr );
    ~VlmSingleBandPseudoColorRenderer() override;

    VlmSingleBandPseudoColorRenderer *clone() const override;
    // Returns null for a null element; otherwise the caller owns the new renderer.
    static VlmRasterRenderer *create( const QDomElement &elem, VlmRasterInterface *input );

    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;

    // The renderer keeps ownership; the pointer is valid until setShader() or createShader() puts
    // another shader in place.
    VlmRasterShader *shader() { return mShader.get(); }
    const VlmRasterShader *shader() const { return mShader.get(); }
    const VlmRasterShader *constShader() const { return mShader.get(); }
    void setShader( VlmRasterShader *shader );

    //! Builds a colour-ramp shader from \a colorRamp (taken over) over the classification range.
    void createShader( VlmColorRamp *colorRamp = nullptr, VlmColorRampShader::Type colorRampType = VlmColorRampShader::Interpolated,
                       VlmColorRampShader::ClassificationMode classificationMode = VlmColorRampShader::Continuous,
                       int classes = 0, bool clip = false, const VlmRectangle &extent = VlmRectangle() );

    int band() const { return mBand; }
    void setBand( int bandNo );
    double classificationMin() const { return mClassificationMin; }
    double classificationMax() const { return mClassificationMax; }
    void setClassificationMin( double min );
    void setClassificationMax( double max );

    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const override;
    void legendSymbologyItems( QList< QPair< QString, QColor > > &symbolItems ) const override;
    QList<int> usesBands() const override;

  private:
    std::unique_ptr<VlmRasterShader> mShader;
    // -1 means that no band is chosen.
    int mBand;
    // Both limits are NaN until they are set.
    double mClassificationMin;
    double mClassificationMax;
};

#endif // VLMSINGLEBANDPSEUDOCOLORRENDERER_H
