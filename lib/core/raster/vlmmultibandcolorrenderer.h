/*
 * Declares a renderer that combines three bands of one raster into colour. Its state is three
 * plain band numbers and three optional contrast enhancements, one pair per channel, and block()
 * is the entry point that produces the pixels. The accessors only read or replace this state.
 */
#ifndef VLMMULTIBANDCOLORRENDERER_H
#define VLMMULTIBANDCOLORRENDERER_H

#include "vlmrasterrenderer.h"
#include "vlmcontrastenhancement.h"

#include <memory>

//! Takes three bands as the red, green and blue of each pixel, each through its own enhancement.
class VELM_CORE_EXPORT VlmMultiBandColorRenderer : public VlmRasterRenderer
{
  public:
    //! The enhancements given are taken over.
    VlmMultiBandColorRenderer( VlmRasterInterface *input, int redBand, int greenBand, int blueBand,
                               VlmContrastEnhancement *redEnhancement = nullptr,
                               VlmContrastEnhancement *greenEnhancement = nullptr,
                               VlmContrastEnhancement *blueEnhancement = nullptr );
    ~VlmMultiBandColorRenderer() override;

    // The unique_ptr members rule out an implicit copy, so duplicating a renderer has to go
    // through here. The caller owns the returned object.
    VlmMultiBandColorRenderer *clone() const override;
    static VlmRasterRenderer *create( const QDomElement &elem, VlmRasterInterface *input );

    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;

    int redBand() const { return mRedBand; }
    // Stores the number unchecked, as the green and blue setters do, so the caller must pass a
    // band the input has.
    void setRedBand( int band ) { mRedBand = band; }
    int greenBand() const { return mGreenBand; }
    void setGreenBand( int band ) { mGreenBand = band; }
    int blueBand() const { return mBlueBand; }
    void setBlueBand( int band ) { mBlueBand = band; }

    // Null when the channel has no enhancement. The renderer keeps ownership, so the pointer must
    // not be deleted or kept beyond a replacement or the renderer's lifetime.
    const VlmContrastEnhancement *redContrastEnhancement() const { return mRedContrastEnhancement.get(); }
    void setRedContrastEnhancement( VlmContrastEnhancement *ce );
    const VlmContrastEnhancement *greenContrastEnhancement() const { return mGreenContrastEnhancement.get(); }
    void setGreenContrastEnhancement( VlmContrastEnhancement *ce );
    const VlmContrastEnhancement *blueContrastEnhancement() const { return mBlueContrastEnhancement.get(); }
    void setBlueContrastEnhancement( VlmContrastEnhancement *ce );

    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const override;
    QList<int> usesBands() const override;

  private:
    // No default values here: the constructor has to set all three.
    int mRedBand;
    int mGreenBand;
    int mBlueBand;
    std::unique_ptr<VlmContrastEnhancement> mRedContrastEnhancement;
    std::unique_ptr<VlmContrastEnhancement> mGreenContrastEnhancement;
    std::unique_ptr<VlmContrastEnhancement> mBlueContrastEnhancement;
};

#endif // VLMMULTIBANDCOLORRENDERER_H
