#ifndef VLMRASTERRESAMPLEFILTER_H
#define VLMRASTERRESAMPLEFILTER_H

#include "velm_core.h"
#include "vlmrasterinterface.h"
#include "vlmrasterresampler.h"

#include <memory>

/**
 * Resamples the rendered image of its input: zoomed in (output pixels smaller than the raster's)
 * it reads the input at about the raster's resolution and scales up with the zoomed-in resampler;
 * zoomed out it reads at up to maxOversampling() times the output size and scales down with the
 * zoomed-out resampler. Without the resampler for the case, blocks pass through (nearest neighbour).
 */
class VELM_CORE_EXPORT VlmRasterResampleFilter : public VlmRasterInterface
{
  public:
    VlmRasterResampleFilter( VlmRasterInterface *input = nullptr );
    ~VlmRasterResampleFilter() override;

    VlmRasterResampleFilter *clone() const override;
    int bandCount() const override;
    Velm::DataType dataType( int bandNo ) const override;
    bool setInput( VlmRasterInterface *input ) override;
    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;

    //! Takes \a r over.
    void setZoomedInResampler( VlmRasterResampler *r );
    const VlmRasterResampler *zoomedInResampler() const { return mZoomedInResampler.get(); }
    //! Takes \a r over.
    void setZoomedOutResampler( VlmRasterResampler *r );
    const VlmRasterResampler *zoomedOutResampler() const { return mZoomedOutResampler.get(); }

    void setMaxOversampling( double os ) { mMaxOversampling = os; }
    double maxOversampling() const { return mMaxOversampling; }

    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const override;
    void readXml( const QDomElement &filterElem ) override;

  private:
    std::unique_ptr<VlmRasterResampler> mZoomedInResampler;
    std::unique_ptr<VlmRasterResampler> mZoomedOutResampler;
    double mMaxOversampling = 2.0;
};

#endif // VLMRASTERRESAMPLEFILTER_H
