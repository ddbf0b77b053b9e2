#ifndef VLMRASTERRESAMPLER_H
#define VLMRASTERRESAMPLER_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QImage>
#include <QString>

//! Scales a rendered image into another of a different size.
class VELM_CORE_EXPORT VlmRasterResampler : public VlmDeletionNotice
{
  public:
    VlmRasterResampler() = default;
    VlmRasterResampler( const VlmRasterResampler & ) = default;
    virtual ~VlmRasterResampler() = default;

    //! Fills \a dstImage (whose size is the target) from \a srcImage.
    virtual void resample( const QImage &srcImage, QImage &dstImage ) = 0;
    virtual QString type() const = 0;
    virtual VlmRasterResampler *clone() const = 0;
};

#endif // VLMRASTERRESAMPLER_H
