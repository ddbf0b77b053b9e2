/*
 * Scales the source image to the size the destination already has, blending the four source pixels
 * around each mapped pixel centre. Working in premultiplied ARGB keeps the colour of transparent
 * pixels from bleeding into their neighbours.
 */
#include "vlmbilinearrasterresampler.h"

#include <algorithm>
#include <cmath>

void VlmBilinearRasterResampler::resample( const QImage &srcImage, QImage &dstImage )
{
  // A null image has no width or height to divide by; the destination is left as it was.
  if ( srcImage.isNull() || dstImage.isNull() )
    return;
  const QImage src = srcImage.format() == QImage::Format_ARGB32_Premultiplied ? srcImage : srcImage.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  if ( dstImage.format() != QImage::Format_ARGB32_Premultiplied )
    dstImage = dstImage.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  const int sw = src.width(), sh = src.height(), dw = dstImage.width(), dh = dstImage.height();
  const double sx = double( sw ) / dw, sy = double( sh ) / dh;
  for ( int y = 0; y < dh; ++y )
  {
    // Pixel centres of the destination, in source pixel coordinates.
    const double fy = std::clamp( ( y + 0.5 ) * sy - 0.5, 0.0, double( sh - 1 ) );
    const int y0 = static_cast< int >( fy );
    // On the last row both indices coincide, so nothing is read past the image.
    const int y1 = std::min( y0 + 1, sh - 1 );
    const double ty = fy - y0;
    const QRgb *row0 = reinterpret_cast< const QRgb * >( src.constScanLine( y0 ) );
    const QRgb *row1 = reinterpret_cast< const QRgb * >( src.constScanLine( y1 ) );
    QRgb *out = reinterpret_cast< QRgb * >( dstImage.scanLine( y ) );
    for ( int x = 0; x < dw; ++x )
    {
      // Shrinking 4 pixels to 2 gives 0.5 * 2 - 0.5 = 0.5 for x = 0, an even mix of pixels 0 and
      // 1.
      const double fx = std::clamp( ( x + 0.5 ) * sx - 0.5, 0.0, double( sw - 1 ) );
      const int x0 = static_cast< int >( fx );
      const int x1 = std::min( x0 + 1, sw - 1 );
      const double tx = fx - x0;
      const QRgb a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
      auto mix = [&]( int ( *comp )( QRgb ) )
      {
        const double top = comp( a ) * ( 1 - tx ) + comp( b ) * tx;
        const double bottom = comp( c ) * ( 1 - tx ) + comp( d ) * tx;
        // Adding 0.5 makes the truncating cast round to the nearest integer.
        return static_cast< int >( top * ( 1 - ty ) + bottom * ty + 0.5 );
      };
      out[x] = qRgba( mix( qRed ), mix( qGreen ), mix( qBlue ), mix( qAlpha ) );
    }
  }
}
