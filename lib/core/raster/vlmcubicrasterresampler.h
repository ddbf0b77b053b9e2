#ifndef VLMCUBICRASTERRESAMPLER_H
#define VLMCUBICRASTERRESAMPLER_H

#include "vlmrasterresampler.h"

#include <cstring>

//! Cubic (Catmull-Rom) interpolation over the 4 x 4 nearest pixel centres.
class VELM_CORE_EXPORT VlmCubicRasterResampler : public VlmRasterResampler
{
  public:
    VlmCubicRasterResampler() { std::memset( mWeights, 0, sizeof( mWeights ) ); }
    VlmCubicRasterResampler( const VlmCubicRasterResampler &other ) : VlmRasterResampler( other ) { std::memcpy( mWeights, other.mWeights, sizeof( mWeights ) ); }
    VlmCubicRasterResampler &operator=( const VlmCubicRasterResampler &other )
    {
      std::memcpy( mWeights, other.mWeights, sizeof( mWeights ) );
      return *this;
    }

    void resample( const QImage &srcImage, QImage &dstImage ) override;
    QString type() const override { return QStringLiteral( "cubic" ); }
    VlmCubicRasterResampler *clone() const override { return new VlmCubicRasterResampler( *this ); }

  private:
    //! Working state: the weights of the last resampled fraction (4 x 16 doubles).
    double mWeights[64];
};

#endif // VLMCUBICRASTERRESAMPLER_H
