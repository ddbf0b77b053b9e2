/*
 * Changes, blurs, measures and crops images pixel by pixel. In-place operations other than the
 * flip reach the pixels through onPremultiplied(); the colour adjustments go through mapColors(),
 * which also undoes and redoes the premultiplication around their lambda. Work is shared out by
 * parallelLines() and parallelFor(), which return only after their workers have joined, so a
 * second pass can build on the first and lambdas can capture locals by reference. The static
 * methods keep no state between calls, and cropTransparent() takes its rectangle from
 * nonTransparentImageRect().
 */
#include "vlmimageoperation.h"

#include "vlmcolorramp.h"

#include <QPainter>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
  // Runs fn(begin, end) over [0, count) in chunks on several threads; small jobs stay on the
  // calling thread.
  void parallelFor( int count, int minimumPerThread, const std::function<void( int, int )> &fn )
  {
    if ( count <= 0 )
      return;
    // hardware_concurrency() may return 0 when the number is not known, hence the floor of 1.
    const int hardware = static_cast<int>( std::max( 1u, std::thread::hardware_concurrency() ) );
    // A thread is added only for a full minimum of work: 100 items with a minimum of 16 on 8 cores
    // give 100 / 16 = 6 threads.
    const int threads = std::max( 1, std::min( hardware, count / std::max( 1, minimumPerThread ) ) );
    if ( threads == 1 )
    {
      fn( 0, count );
      return;
    }
    std::vector<std::thread> pool;
    pool.reserve( threads - 1 );
    // Rounded up so that no item is left over: 100 items on 6 threads make chunks of 17, and the
    // last thread takes the 15 items from 85 to 99.
    const int chunk = ( count + threads - 1 ) / threads;
    for ( int t = 1; t < threads; ++t )
    {
      const int b = t * chunk;
      const int e = std::min( count, b + chunk );
      // Rounding up can use the items up early: 5 items on 4 threads make chunks of 2, and the
      // last thread would start at 6.
      if ( b < e )
        pool.emplace_back( fn, b, e );
    }
    // The calling thread does the first chunk itself, which is why the pool has one thread fewer.
    fn( 0, std::min( count, chunk ) );
    // fn may refer to the caller's locals, so no worker may outlive this call. Destroying a
    // std::thread that was not joined would also end the program.
    for ( std::thread &th : pool )
      th.join();
  }

  // Runs fn(line, y) over the image's lines on several threads. The image is detached once
  // here, on the calling thread: QImage::scanLine() detaches a shared image, and a detach on a
  // worker would free the pixels that the other workers are writing.
  void parallelLines( QImage &img, int minimumPerThread, const std::function<void( QRgb *, int )> &fn )
  {
    uchar *const bits = img.bits();
    if ( !bits )
      return;
    const qsizetype bytesPerLine = img.bytesPerLine();
    parallelFor( img.height(), minimumPerThread, [&]( int y0, int y1 ) {
      for ( int y = y0; y < y1; ++y )
        fn( reinterpret_cast<QRgb *>( bits + y * bytesPerLine ), y );
    } );
  }

  // Runs op on premultiplied 32-bit pixels of the image, converting to and from the image's own
  // format where it differs.
  void onPremultiplied( QImage &image, const std::function<void( QImage & )> &op )
  {
    if ( image.isNull() )
      return;
    if ( image.format() == QImage::Format_ARGB32_Premultiplied )
    {
      op( image );
      return;
    }
    const QImage::Format format = image.format();
    QImage work = image.convertToFormat( QImage::Format_ARGB32_Premultiplied );
    op( work );
    image = work.convertToFormat( format );
  }

  inline int clamp255( int v ) { return v < 0 ? 0 : ( v > 255 ? 255 : v ); }

  // A pixel operation on unpremultiplied colour: fn(r, g, b, a) changes r, g, b in 0..255.
  template <class Fn> void mapColors( QImage &image, Fn fn )
  {
    // fn is called from several threads at once, so it must not write to anything shared.
    onPremultiplied( image, [&fn]( QImage & img ) {
      const int w = img.width();
      parallelLines( img, 64, [&]( QRgb * line, int ) {
        for ( int x = 0; x < w; ++x )
        {
          const QRgb p = line[x];
          const int a = qAlpha( p );
          // A fully transparent pixel has no colour to recover, and the division below would be by
          // zero.
          if ( a == 0 )
            continue;
          // unpremultiply, change, premultiply again
          int r = qRed( p ) * 255 / a, g = qGreen( p ) * 255 / a, b = qBlue( p ) * 255 / a;
          // A red of 64 at alpha 128 arrives here as 64 * 255 / 128 = 127. If fn doubles it to
          // 254, 254 * 128 / 255 = 127 is stored.
          fn( r, g, b, a );
          // fn may leave the range. Without the clamp a channel could end up larger than alpha,
          // which is not valid in a premultiplied pixel, or spill into its neighbour's bits.
          r = clamp255( r ), g = clamp255( g ), b = clamp255( b );
          line[x] = qRgba( r * a / 255, g * a / 255, b * a / 255, a );
        }
      } );
    } );
  }

  // One line of the stack blur: 'count' pixels of 4 channels at 'data' with 'stride' pixels
  // between them. Each output is the triangle-weighted mean of the 2r+1 neighbours.
  void stackBlurLine( QRgb *data, int count, int stride, int radius, bool alphaOnly, std::vector<QRgb> &buffer )
  {
    if ( count <= 1 || radius <= 0 )
      return;
    // The results overwrite data while later windows still need the original neighbours, so the
    // line is read from a copy. The caller passes the same buffer for each line to save
    // allocations.
    buffer.resize( count );
    for ( int i = 0; i < count; ++i )
      buffer[i] = data[static_cast<long>( i ) * stride];
    // The sum of the triangle's weights: a radius of 2 has 1, 2, 3, 2, 1, which is 9 = 3 * 3.
    const long div = static_cast<long>( radius + 1 ) * ( radius + 1 );
    // Positions beyond either end repeat the edge pixel, so the weights still add up to div there
    // and the borders do not fade.
    auto at = [&]( int i ) { return buffer[std::min( std::max( i, 0 ), count - 1 )]; };
    // sum is the weighted total of the window, outSum the plain total of the centre and the pixels
    // before it, inSum that of the pixels after it. With them a step costs the same for any
    // radius.
    long sum[4] = { 0, 0, 0, 0 }, inSum[4] = { 0, 0, 0, 0 }, outSum[4] = { 0, 0, 0, 0 };
    auto channels = []( QRgb p, long c[4] ) { c[0] = qAlpha( p ); c[1] = qRed( p ); c[2] = qGreen( p ); c[3] = qBlue( p ); };
    long c[4];
    // initial window around pixel 0: weights 1..r+1..1
    for ( int i = -radius; i <= radius; ++i )
    {
      channels( at( i ), c );
      const long w = radius + 1 - std::abs( i );
      for ( int k = 0; k < 4; ++k )
      {
        sum[k] += c[k] * w;
        if ( i > 0 )
          inSum[k] += c[k];
        else
          outSum[k] += c[k];
      }
    }
    for ( int x = 0; x < count; ++x )
    {
      const long a = sum[0] / div;
      QRgb out;
      if ( alphaOnly )
      {
        const QRgb orig = buffer[x];
        out = qRgba( qRed( orig ), qGreen( orig ), qBlue( orig ), static_cast<int>( a ) );
      }
      else
      {
        // premultiplied channels never exceed alpha
        out = qRgba( static_cast<int>( std::min( sum[1] / div, a ) ), static_cast<int>( std::min( sum[2] / div, a ) ),
                     static_cast<int>( std::min( sum[3] / div, a ) ), static_cast<int>( a ) );
      }
      data[static_cast<long>( x ) * stride] = out;
      // slide: the window's left half loses a weight, the right half gains one
      long leaving[4], entering[4];
      channels( at( x - radius ), leaving );
      channels( at( x + radius + 1 ), entering );
      long centre[4];
      channels( at( x + 1 ), centre );
      for ( int k = 0; k < 4; ++k )
      {
        // The order matters. Moving on by one pixel takes one weight from each pixel in outSum, so
        // it is subtracted before the leaving pixel is dropped. The entering pixel has to be in
        // inSum before that is added. Last, the new centre moves from inSum to outSum.
        sum[k] -= outSum[k];
        outSum[k] -= leaving[k];
        inSum[k] += entering[k];
        sum[k] += inSum[k];
        inSum[k] -= centre[k];
        outSum[k] += centre[k];
      }
    }
  }

  // Returns 2 * radius + 1 weights that add up to 65536, which stands for 1.0. The floor on sigma
  // takes effect at a radius of 1, where a third of the radius would be less than 0.5.
  std::vector<int> gaussianKernel( int radius )
  {
    // the kernel reaches three standard deviations at the radius; weights in 16-bit fixed point
    const double sigma = std::max( 0.5, radius / 3.0 );
    std::vector<double> w( 2 * radius + 1 );
    double total = 0;
    for ( int i = -radius; i <= radius; ++i )
    {
      w[i + radius] = std::exp( -( i * i ) / ( 2 * sigma * sigma ) );
      total += w[i + radius];
    }
    std::vector<int> k( w.size() );
    int sum = 0;
    for ( size_t i = 0; i < w.size(); ++i )
    {
      k[i] = static_cast<int>( std::lround( w[i] / total * 65536.0 ) );
      sum += k[i];
    }
    // The rounded weights can miss the total by a little. The centre takes the difference, so a
    // flat area keeps its value and an opaque one stays opaque.
    k[radius] += 65536 - sum;  // exact unity
    return k;
  }

  // The exact squared Euclidean distance transform of one line (Felzenszwalb and Huttenlocher).
  void distanceLine( const float *f, float *d, int n, std::vector<int> &v, std::vector<float> &z )
  {
    // Each pixel q carries a parabola of height f[q], and the result is their lower envelope. v[k]
    // is the position of the k-th parabola in it, lowest from z[k] to z[k + 1]. n must be at least
    // 1.
    v.resize( n );
    z.resize( n + 1 );
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<float>::infinity();
    z[1] = std::numeric_limits<float>::infinity();
    for ( int q = 1; q < n; ++q )
    {
      // s is where the parabola of q crosses the last one kept. With zeros at 0 and 3 and large
      // values between, it ends as 9 / 6 = 1.5: pixels 0 and 1 measure to the first zero, 2 and 3
      // to the second.
      float s = ( ( f[q] + q * static_cast<float>( q ) ) - ( f[v[k]] + v[k] * static_cast<float>( v[k] ) ) ) / ( 2.0f * q - 2.0f * v[k] );
      // A crossing at or before the start of the last parabola's stretch means that it is nowhere
      // the lowest, so it is dropped. z[0] is minus infinity, which stops the loop before k falls
      // below 0.
      while ( s <= z[k] )
      {
        --k;
        s = ( ( f[q] + q * static_cast<float>( q ) ) - ( f[v[k]] + v[k] * static_cast<float>( v[k] ) ) ) / ( 2.0f * q - 2.0f * v[k] );
      }
      ++k;
      v[k] = q;
      z[k] = s;
      z[k + 1] = std::numeric_limits<float>::infinity();
    }
    k = 0;
    for ( int q = 0; q < n; ++q )
    {
      // q only rises, so k never has to go back and the whole line takes linear time.
      while ( z[k + 1] < q )
        ++k;
      const float dq = static_cast<float>( q - v[k] );
      d[q] = dq * dq + f[v[k]];
    }
  }
}

// The modes differ in how they weigh the channels: 200, 100, 40 becomes 120 by lightness, 117 by
// luminosity and 113 by average. GrayscaleOff returns before any conversion, so the image is
// untouched.
void VlmImageOperation::convertToGrayscale( QImage &image, GrayscaleMode mode )
{
  if ( mode == GrayscaleOff )
    return;
  mapColors( image, [mode]( int & r, int & g, int & b, int ) {
    int gray = 0;
    switch ( mode )
    {
      case GrayscaleLightness:
        gray = ( std::max( { r, g, b } ) + std::min( { r, g, b } ) ) / 2;
        break;
      case GrayscaleLuminosity:
        gray = static_cast<int>( 0.21 * r + 0.72 * g + 0.07 * b + 0.5 );
        break;
      case GrayscaleAverage:
        gray = ( r + g + b ) / 3;
        break;
      case GrayscaleOff:
        return;
    }
    r = g = b = gray;
  } );
}

// Contrast scales the distance from mid-grey, 127.5, and brightness is added afterwards, unscaled.
// A channel of 100 with contrast 1.5 and brightness 10 gives -41.25 + 127.5 + 10 = 96.25, so 96.
// mapColors() clamps what leaves the range.
void VlmImageOperation::adjustBrightnessContrast( QImage &image, int brightness, double contrast )
{
  mapColors( image, [brightness, contrast]( int & r, int & g, int & b, int ) {
    auto adjust = [&]( int c ) { return static_cast<int>( std::lround( ( ( c - 127.5 ) * contrast ) + 127.5 + brightness ) ); };
    r = adjust( r );
    g = adjust( g );
    b = adjust( b );
  } );
}

// Works in HSL and keeps each pixel's lightness. A valid colorizeColor supplies hue and saturation
// for a tinted version, which is mixed in RGB with the saturation-adjusted one: strength 0 gives
// only the latter, 1 only the tint.
void VlmImageOperation::adjustHueSaturation( QImage &image, double saturation, const QColor &colorizeColor, double colorizeStrength )
{
  const bool colorize = colorizeColor.isValid();
  int colorizeHue = 0, colorizeSaturation = 0;
  if ( colorize )
  {
    colorizeHue = colorizeColor.hslHue();
    colorizeSaturation = colorizeColor.hslSaturation();
  }
  const double strength = std::clamp( colorizeStrength, 0.0, 1.0 );
  mapColors( image, [ = ]( int & r, int & g, int & b, int ) {
    QColor c( r, g, b );
    int h, s, l;
    // A grey has no hue and reports -1. The code below uses 0 instead, which has no effect on the
    // colour as its saturation is 0.
    c.getHsl( &h, &s, &l );
    s = clamp255( static_cast<int>( std::lround( s * saturation ) ) );
    if ( colorize )
    {
      QColor tinted = QColor::fromHsl( colorizeHue < 0 ? 0 : colorizeHue, colorizeSaturation, l );
      QColor base = QColor::fromHsl( h < 0 ? 0 : h, s, l );
      r = static_cast<int>( std::lround( base.red() * ( 1 - strength ) + tinted.red() * strength ) );
      g = static_cast<int>( std::lround( base.green() * ( 1 - strength ) + tinted.green() * strength ) );
      b = static_cast<int>( std::lround( base.blue() * ( 1 - strength ) + tinted.blue() * strength ) );
      return;
    }
    c = QColor::fromHsl( h < 0 ? 0 : h, s, l );
    r = c.red();
    g = c.green();
    b = c.blue();
  } );
}

void VlmImageOperation::multiplyOpacity( QImage &image, double factor )
{
  // Neither the clamp nor lround() gives a usable number for NaN, so the image is left alone.
  if ( std::isnan( factor ) )
    return;
  const int f = static_cast<int>( std::lround( std::clamp( factor, 0.0, 1.0 ) * 256 ) );
  // A factor above 1 is also clamped to 256 and must not stop here. One just below 1, such as
  // 0.999, rounds to 256 and changes nothing.
  if ( f == 256 && factor <= 1.0 )
    return;
  if ( factor > 1.0 )
  {
    // more opaque: alpha grows, the colour keeps its ratio to alpha
    onPremultiplied( image, [factor]( QImage & img ) {
      const int w = img.width();
      parallelLines( img, 64, [&]( QRgb * line, int ) {
        for ( int x = 0; x < w; ++x )
        {
          const QRgb p = line[x];
          const int a = qAlpha( p );
          if ( a == 0 )
            continue;
          // With a factor of 1.5, alpha 100 becomes 150 and a premultiplied red of 50 becomes 75.
          // Alpha stops at 255, and the colour is scaled by the alpha reached, not by the factor.
          const int na = clamp255( static_cast<int>( std::lround( a * factor ) ) );
          line[x] = qRgba( qRed( p ) * na / a, qGreen( p ) * na / a, qBlue( p ) * na / a, na );
        }
      } );
    } );
    return;
  }
  onPremultiplied( image, [f]( QImage & img ) {
    const int w = img.width();
    parallelLines( img, 64, [&]( QRgb * line, int ) {
      for ( int x = 0; x < w; ++x )
      {
        const QRgb p = line[x];
        // All four channels are scaled alike, as premultiplied colour has to shrink with alpha. A
        // factor of 0.5 gives f = 128 and turns alpha 200 with red 100 into 100 and 50.
        line[x] = qRgba( ( qRed( p ) * f ) >> 8, ( qGreen( p ) * f ) >> 8, ( qBlue( p ) * f ) >> 8, ( qAlpha( p ) * f ) >> 8 );
      }
    } );
  } );
}

void VlmImageOperation::overlayColor( QImage &image, const QColor &color )
{
  // The alpha of color itself is not used. A red of 200 on a pixel of alpha 128 is stored as 200 *
  // 128 / 255 = 100.
  const int r = color.red(), g = color.green(), b = color.blue();
  onPremultiplied( image, [ = ]( QImage & img ) {
    const int w = img.width();
    parallelLines( img, 64, [&]( QRgb * line, int ) {
      for ( int x = 0; x < w; ++x )
      {
        const int a = qAlpha( line[x] );
        line[x] = qRgba( r * a / 255, g * a / 255, b * a / 255, a );
      }
    } );
  } );
}

void VlmImageOperation::stackBlur( QImage &image, int radius, bool alphaOnly )
{
  radius = std::min( radius, MAX_STACK_BLUR_RADIUS );
  if ( radius <= 0 || image.isNull() )
    return;
  onPremultiplied( image, [radius, alphaOnly]( QImage & img ) {
    const int w = img.width(), h = img.height();
    // bits() detaches the image here, before any worker starts, and they all write through this
    // pointer.
    QRgb *bits = reinterpret_cast<QRgb *>( img.bits() );
    // Counted in pixels, not bytes, as stackBlurLine() steps through QRgb values.
    const int stride = img.bytesPerLine() / 4;
    parallelFor( h, 16, [&]( int y0, int y1 ) {
      std::vector<QRgb> buffer;
      for ( int y = y0; y < y1; ++y )
        stackBlurLine( bits + static_cast<long>( y ) * stride, w, 1, radius, alphaOnly, buffer );
    } );
    // The triangle blur is separable, so blurring the columns of the finished rows completes it.
    // Each worker has its own columns and its own buffer, so no two write the same pixel.
    parallelFor( w, 16, [&]( int x0, int x1 ) {
      std::vector<QRgb> buffer;
      for ( int x = x0; x < x1; ++x )
        stackBlurLine( bits + x, h, stride, radius, alphaOnly, buffer );
    } );
  } );
}

// The caller owns the returned image, and the source is not changed. The result is premultiplied
// 32-bit whatever the source format; a radius of 0 or less gives an unblurred copy.
QImage *VlmImageOperation::gaussianBlur( QImage &image, int radius )
{
  // a radius beyond a few hundred pixels only costs time: the result is a flat mean anyway
  radius = std::clamp( radius, 0, 256 );
  if ( image.isNull() || radius == 0 )
    return new QImage( image.convertToFormat( QImage::Format_ARGB32_Premultiplied ) );
  const QImage src = image.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  const int w = src.width(), h = src.height();
  const std::vector<int> kernel = gaussianKernel( radius );
  // horizontal pass into 32-bit channel sums kept as 16.16 fixed point bytes
  std::vector<uint32_t> tmp( static_cast<size_t>( w ) * h * 4 );
  parallelFor( h, 8, [&]( int y0, int y1 ) {
    for ( int y = y0; y < y1; ++y )
    {
      const QRgb *line = reinterpret_cast<const QRgb *>( src.constScanLine( y ) );
      uint32_t *out = tmp.data() + static_cast<size_t>( y ) * w * 4;
      for ( int x = 0; x < w; ++x )
      {
        uint64_t a = 0, r = 0, g = 0, b = 0;
        for ( int k = -radius; k <= radius; ++k )
        {
          // Beyond the ends the edge pixel is repeated, so the weights keep their full total.
          const QRgb p = line[std::clamp( x + k, 0, w - 1 )];
          const uint64_t wk = static_cast<uint64_t>( kernel[k + radius] );
          a += qAlpha( p ) * wk;
          r += qRed( p ) * wk;
          g += qGreen( p ) * wk;
          b += qBlue( p ) * wk;
        }
        // keep 8 fractional bits for the second pass
        out[x * 4 + 0] = static_cast<uint32_t>( a >> 8 );
        out[x * 4 + 1] = static_cast<uint32_t>( r >> 8 );
        out[x * 4 + 2] = static_cast<uint32_t>( g >> 8 );
        out[x * 4 + 3] = static_cast<uint32_t>( b >> 8 );
      }
    }
  } );
  QImage *result = new QImage( w, h, QImage::Format_ARGB32_Premultiplied );
  // vertical pass row by row: each output row is the weighted sum of whole input rows; the
  // workers write through the raw lines (scanLine() would touch the image's shared data)
  uchar *const outBits = result->bits();
  const qsizetype outBytesPerLine = result->bytesPerLine();
  parallelFor( h, 8, [&]( int y0, int y1 ) {
    std::vector<uint64_t> acc( static_cast<size_t>( w ) * 4 );
    for ( int y = y0; y < y1; ++y )
    {
      // acc is reused for the rows of a chunk and would otherwise carry the previous row's sums.
      std::fill( acc.begin(), acc.end(), 0 );
      for ( int k = -radius; k <= radius; ++k )
      {
        const uint32_t *row = tmp.data() + static_cast<size_t>( std::clamp( y + k, 0, h - 1 ) ) * w * 4;
        const uint64_t wk = static_cast<uint64_t>( kernel[k + radius] );
        for ( int i = 0; i < w * 4; ++i )
          acc[i] += row[i] * wk;
      }
      QRgb *out = reinterpret_cast<QRgb *>( outBits + y * outBytesPerLine );
      for ( int x = 0; x < w; ++x )
      {
        // 8 + 16 fractional bits, rounded
        const int a = static_cast<int>( ( acc[x * 4 + 0] + ( 1u << 23 ) ) >> 24 );
        // Each channel is rounded by itself, so the colour is capped at alpha to stay valid. In an
        // opaque area the passes give 255 * 65536 >> 8 = 65280, then 65280 * 65536 >> 24 = 255
        // again.
        const int r = std::min( a, static_cast<int>( ( acc[x * 4 + 1] + ( 1u << 23 ) ) >> 24 ) );
        const int g = std::min( a, static_cast<int>( ( acc[x * 4 + 2] + ( 1u << 23 ) ) >> 24 ) );
        const int b = std::min( a, static_cast<int>( ( acc[x * 4 + 3] + ( 1u << 23 ) ) >> 24 ) );
        out[x] = qRgba( r, g, b, std::min( a, 255 ) );
      }
    }
  } );
  return result;
}

// Replaces the image by its shading: the distances are found in two passes, columns then rows, and
// turned into colours. Only the alpha of the old pixels counts.
void VlmImageOperation::distanceTransform( QImage &image, const DistanceTransformProperties &properties )
{
  if ( image.isNull() )
    return;
  onPremultiplied( image, [&properties]( QImage & img ) {
    const int w = img.width(), h = img.height();
    // Large but finite, because distanceLine() subtracts such values from each other and infinity
    // minus infinity would be NaN.
    const float inf = 1e20f;
    // the shape: opaque pixels; distances are measured to the nearest pixel of the other kind
    std::vector<float> grid( static_cast<size_t>( w ) * h );
    for ( int y = 0; y < h; ++y )
    {
      const QRgb *line = reinterpret_cast<const QRgb *>( img.constScanLine( y ) );
      for ( int x = 0; x < w; ++x )
      {
        const bool inside = qAlpha( line[x] ) > 127;
        // exterior shading: distance from outside pixels to the shape (shape pixels are 0)
        const bool source = properties.shadeExterior ? inside : !inside;
        grid[static_cast<size_t>( y ) * w + x] = source ? 0.0f : inf;
      }
    }
    // After this pass the grid holds squared distances within each column; the row pass needs them
    // squared and finished. A pixel 3 across and 4 down from its nearest source gets 16 here, then
    // 9 + 16 = 25, whose root is 5.
    parallelFor( w, 16, [&]( int x0, int x1 ) {
      std::vector<float> f( h ), d( h );
      std::vector<int> v;
      std::vector<float> z;
      for ( int x = x0; x < x1; ++x )
      {
        for ( int y = 0; y < h; ++y )
          f[y] = grid[static_cast<size_t>( y ) * w + x];
        distanceLine( f.data(), d.data(), h, v, z );
        for ( int y = 0; y < h; ++y )
          grid[static_cast<size_t>( y ) * w + x] = d[y];
      }
    } );
    parallelFor( h, 16, [&]( int y0, int y1 ) {
      std::vector<float> f( w ), d( w );
      std::vector<int> v;
      std::vector<float> z;
      for ( int y = y0; y < y1; ++y )
      {
        float *row = grid.data() + static_cast<size_t>( y ) * w;
        std::copy( row, row + w, f.begin() );
        distanceLine( f.data(), d.data(), w, v, z );
        for ( int x = 0; x < w; ++x )
          row[x] = std::sqrt( d[x] );
      }
    } );
    double maxDistance = properties.spread;
    if ( !properties.useMaxDistance )
    {
      maxDistance = 0;
      for ( float v : grid )
        if ( v < inf / 2 )
          maxDistance = std::max( maxDistance, static_cast<double>( v ) );
    }
    // This loop stays on the calling thread, so the ramp is not asked for colours by several
    // threads at once.
    for ( int y = 0; y < h; ++y )
    {
      QRgb *line = reinterpret_cast<QRgb *>( img.scanLine( y ) );
      for ( int x = 0; x < w; ++x )
      {
        const double dist = grid[static_cast<size_t>( y ) * w + x];
        // Distance 0 marks the pixels measured to, so the shape itself is cleared when its outside
        // is shaded, and the outside when its inside is. A spread of 0 or less clears everything.
        if ( dist <= 0 || dist > maxDistance || maxDistance <= 0 )
        {
          line[x] = 0;
          continue;
        }
        // the ramp runs from the edge (0) to the spread distance (1)
        const double t = dist / maxDistance;
        // Without a ramp the shading is black that fades out: at 5 of 10 pixels t is 0.5 and alpha
        // 127, at 10 it is 0.
        const QColor c = properties.ramp ? properties.ramp->color( t ) : QColor( 0, 0, 0, static_cast<int>( 255 * ( 1 - t ) ) );
        const int a = c.alpha();
        line[x] = qRgba( c.red() * a / 255, c.green() * a / 255, c.blue() * a / 255, a );
      }
    }
  } );
}

void VlmImageOperation::flipImage( QImage &image, FlipType type )
{
  if ( image.isNull() )
    return;
  image = image.mirrored( type == FlipHorizontal, type == FlipVertical );
}

// The result can reach beyond the image, even to negative coordinates, when minSize is larger than
// the space around the content. A null image gives a null rectangle.
QRect VlmImageOperation::nonTransparentImageRect( const QImage &image, QSize minSize, bool center )
{
  if ( image.isNull() )
    return QRect();
  const QImage img = image.hasAlphaChannel() ? image.convertToFormat( QImage::Format_ARGB32 ) : image;
  // Starts inside out, so the first visible pixel sets all four bounds; xmax stays at -1 if there
  // is none.
  int xmin = img.width(), xmax = -1, ymin = img.height(), ymax = -1;
  if ( image.hasAlphaChannel() )
  {
    for ( int y = 0; y < img.height(); ++y )
    {
      const QRgb *line = reinterpret_cast<const QRgb *>( img.constScanLine( y ) );
      for ( int x = 0; x < img.width(); ++x )
      {
        if ( qAlpha( line[x] ) == 0 )
          continue;
        xmin = std::min( xmin, x );
        xmax = std::max( xmax, x );
        ymin = std::min( ymin, y );
        ymax = std::max( ymax, y );
      }
    }
  }
  else
  {
    xmin = ymin = 0;
    xmax = img.width() - 1;
    ymax = img.height() - 1;
  }
  if ( xmax < 0 )
  {
    // fully transparent: an empty rectangle, or the minimum size around the centre
    if ( !minSize.isValid() )
      return QRect();
    xmin = xmax = img.width() / 2;
    ymin = ymax = img.height() / 2;
  }
  QRect r( QPoint( xmin, ymin ), QPoint( xmax, ymax ) );
  // The side reaching furthest from the middle sets both. In a width of 10, content from 2 to 5
  // gives dx = max( 3, 1 ) = 3 and so 2 to 7, with 2 columns free on either side.
  if ( center )
  {
    // symmetric about the image centre
    const int dx = std::max( img.width() / 2 - r.left(), r.right() - ( img.width() - 1 ) / 2 );
    const int dy = std::max( img.height() / 2 - r.top(), r.bottom() - ( img.height() - 1 ) / 2 );
    r = QRect( QPoint( img.width() / 2 - dx, img.height() / 2 - dy ), QPoint( ( img.width() - 1 ) / 2 + dx, ( img.height() - 1 ) / 2 + dy ) );
  }
  if ( minSize.isValid() )
  {
    if ( r.width() < minSize.width() )
    {
      // An odd difference puts the extra pixel on the right: growing from 3 to 6 moves the left
      // edge by 1 and the right edge by 2.
      const int grow = minSize.width() - r.width();
      r.adjust( -grow / 2, 0, grow - grow / 2, 0 );
    }
    if ( r.height() < minSize.height() )
    {
      const int grow = minSize.height() - r.height();
      r.adjust( 0, -grow / 2, 0, grow - grow / 2 );
    }
  }
  return r;
}

QImage VlmImageOperation::cropTransparent( const QImage &image, QSize minSize, bool center )
{
  const QRect r = nonTransparentImageRect( image, minSize, center );
  // Nothing visible and no minimum size: the caller gets a null image.
  if ( r.isNull() || !r.isValid() )
    return QImage();
  // a crop larger than the image (the minimum size) keeps the content centred on transparency
  if ( image.rect().contains( r ) )
    return image.copy( r );
  // The margin has to be transparent, so an image without an alpha channel gets a format that has
  // one.
  QImage out( r.size(), image.hasAlphaChannel() ? image.format() : QImage::Format_ARGB32_Premultiplied );
  out.fill( Qt::transparent );
  QPainter p( &out );
  // Where r starts left of or above the image, QPainter moves the drawn part right or down by as
  // much, which leaves the margin clear.
  p.drawImage( QPoint( 0, 0 ), image, r );
  // The painter has to let go of the image before it is returned.
  p.end();
  return out;
}
