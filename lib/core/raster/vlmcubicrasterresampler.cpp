/*
 * Resamples an image to the size the target already has, blending 4 x 4 source pixels for each
 * target pixel. Both images are brought to premultiplied ARGB first, so that transparent pixels do
 * not bleed their colour into the result.
 */
#include "vlmcubicrasterresampler.h"

#include <algorithm>
#include <cmath>

// Catmull-Rom weights of the four neighbours at fraction t.
static void cubicWeights( double t, double w[4] )
{
  // The weights add up to 1 for any t. At t = 0 they are 0, 1, 0, 0, and at t = 0.5 they are
  // -0.0625, 0.5625, 0.5625, -0.0625.
  const double t2 = t * t, t3 = t2 * t;
  w[0] = 0.5 * ( -t3 + 2 * t2 - t );
  w[1] = 0.5 * ( 3 * t3 - 5 * t2 + 2 );
  w[2] = 0.5 * ( -3 * t3 + 4 * t2 + t );
  w[3] = 0.5 * ( t3 - t2 );
}

void VlmCubicRasterResampler::resample( const QImage &srcImage, QImage &dstImage )
{
  if ( srcImage.isNull() || dstImage.isNull() )
    return;
  const QImage src = srcImage.format() == QImage::Format_ARGB32_Premultiplied ? srcImage : srcImage.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  if ( dstImage.format() != QImage::Format_ARGB32_Premultiplied )
    dstImage = dstImage.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  const int sw = src.width(), sh = src.height(), dw = dstImage.width(), dh = dstImage.height();
  const double sx = double( sw ) / dw, sy = double( sh ) / dh;
  for ( int y = 0; y < dh; ++y )
  {
    // Pixel centres are matched. Going from 4 to 8 rows, target row 0 lies at -0.25, so iy is -1
    // and the fraction 0.75; the clamp below turns rows -2 to 1 into 0, 0, 0, 1.
    const double fy = ( y + 0.5 ) * sy - 0.5;
    const int iy = static_cast< int >( std::floor( fy ) );
    double wy[4];
    cubicWeights( fy - iy, wy );
    const QRgb *rows[4];
    for ( int k = 0; k < 4; ++k )
      rows[k] = reinterpret_cast< const QRgb * >( src.constScanLine( std::clamp( iy - 1 + k, 0, sh - 1 ) ) );
    QRgb *out = reinterpret_cast< QRgb * >( dstImage.scanLine( y ) );
    for ( int x = 0; x < dw; ++x )
    {
      const double fx = ( x + 0.5 ) * sx - 0.5;
      const int ix = static_cast< int >( std::floor( fx ) );
      double wx[4];
      cubicWeights( fx - ix, wx );
      double acc[4] = { 0, 0, 0, 0 };
      for ( int j = 0; j < 4; ++j )
      {
        const QRgb *row = rows[j];
        for ( int i = 0; i < 4; ++i )
        {
          const double w = wx[i] * wy[j];
          mWeights[j * 4 + i] = w;
          const QRgb p = row[std::clamp( ix - 1 + i, 0, sw - 1 )];
          acc[0] += w * qRed( p );
          acc[1] += w * qGreen( p );
          acc[2] += w * qBlue( p );
          acc[3] += w * qAlpha( p );
        }
      }
      // Premultiplied components may not exceed the alpha.
      const int a = std::clamp( static_cast< int >( std::lround( acc[3] ) ), 0, 255 );
      // Negative weights can push a sum below 0 or above its limit, hence the clamps.
      out[x] = qRgba( std::clamp( static_cast< int >( std::lround( acc[0] ) ), 0, a ),
                      std::clamp( static_cast< int >( std::lround( acc[1] ) ), 0, a ),
                      std::clamp( static_cast< int >( std::lround( acc[2] ) ), 0, a ), a );
    }
  }
}
