#ifndef VLMSINGLEBANDCOLORDATARENDERER_H
#define VLMSINGLEBANDCOLORDATARENDERER_H

#include "vlmrasterrenderer.h"

//! Renders one band that holds colours (ARGB data).
class VELM_CORE_EXPORT VlmSingleBandColorDataRenderer : public VlmRasterRenderer
{
  public:
    VlmSingleBandColorDataRenderer( VlmRasterInterface *input, int band );

    VlmSingleBandColorDataRenderer *clone() const override;
    static VlmRasterRenderer *create( const QDomElement &elem, VlmRasterInterface *input );

    //! Accepts inputs whose first band holds colours (or no input).
    bool setInput( VlmRasterInterface *input ) override;
    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;
    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const override;
    QList<int> usesBands() const override;

  private:
    int mBand;
};

#endif // VLMSINGLEBANDCOLORDATARENDERER_H
