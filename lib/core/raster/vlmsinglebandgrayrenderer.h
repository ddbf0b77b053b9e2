#ifndef VLMSINGLEBANDGRAYRENDERER_H
#define VLMSINGLEBANDGRAYRENDERER_H

#include "vlmrasterrenderer.h"
#include "vlmcontrastenhancement.h"

#include <memory>

//! Shows the values of one band as shades of gray, optionally through a contrast enhancement.
class VELM_CORE_EXPORT VlmSingleBandGrayRenderer : public VlmRasterRenderer
{
  public:
    enum Gradient
    {
      BlackToWhite = 0,
      WhiteToBlack = 1
    };

    VlmSingleBandGrayRenderer( VlmRasterInterface *input, int grayBand );
    ~VlmSingleBandGrayRenderer() override;

    VlmSingleBandGrayRenderer *clone() const override;
    //! A new renderer from a "rasterrenderer" element.
    static VlmRasterRenderer *create( const QDomElement &elem, VlmRasterInterface *input );

    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;

    int grayBand() const { return mGrayBand; }
    void setGrayBand( int band ) { mGrayBand = band; }
    Gradient gradient() const { return mGradient; }
    void setGradient( Gradient gradient ) { mGradient = gradient; }
    const VlmContrastEnhancement *contrastEnhancement() const { return mContrastEnhancement.get(); }
    //! Takes \a ce over (null removes the enhancement).
    void setContrastEnhancement( VlmContrastEnhancement *ce );

    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const override;
    void legendSymbologyItems( QList< QPair< QString, QColor > > &symbolItems ) const override;
    QList<int> usesBands() const override;

  private:
    int mGrayBand;
    Gradient mGradient = BlackToWhite;
    std::unique_ptr<VlmContrastEnhancement> mContrastEnhancement;
};

#endif // VLMSINGLEBANDGRAYRENDERER_H
