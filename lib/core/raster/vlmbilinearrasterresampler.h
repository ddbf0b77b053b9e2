/*
 * Declares a raster resampler that callers can tell by its type string and duplicate through
 * clone(), which returns a heap copy for the caller to delete.
 */
#ifndef VLMBILINEARRASTERRESAMPLER_H
#define VLMBILINEARRASTERRESAMPLER_H

#include "vlmrasterresampler.h"

//! Bilinear interpolation between the four nearest pixel centres.
class VELM_CORE_EXPORT VlmBilinearRasterResampler : public VlmRasterResampler
{
  public:
    VlmBilinearRasterResampler() = default;

    void resample( const QImage &srcImage, QImage &dstImage ) override;
    QString type() const override { return QStringLiteral( "bilinear" ); }
    VlmBilinearRasterResampler *clone() const override { return new VlmBilinearRasterResampler( *this ); }
};

#endif // VLMBILINEARRASTERRESAMPLER_H
