/*
 * Finds the source cells that output pixels fall on and computes the pixel values from them. Map
 * positions become fractional columns and rows of a grid, a window gathers the whole cells to be
 * read, and each position is then sampled from the block read over that window. The grid, window
 * and kernel scales passed to the sampling step have to be the ones the block was read with, since
 * they turn a position into a block pixel. Pixels without data never contribute, and the weighted
 * sums are divided by the weight actually gathered, so gaps and raster edges do not darken the
 * result.
 */
#include "vlmrastersampler.h"
#include "vlmgdalprovider.h"
#include "vlmrasterblock.h"
#include "vlmrasterinterface.h"
#include "vlmrasterresampler.h"

#include <algorithm>
#include <cmath>

namespace
{
  // GDAL's kernels: the triangle of bilinear interpolation and the cubic convolution of Keys
  // with a = -0.5 (Catmull-Rom).
  double bilinearWeight( double d )
  {
    d = std::fabs( d );
    return d < 1.0 ? 1.0 - d : 0.0;
  }

  // The weight is 1 at distance 0 and 0 at 1 and 2, so a sample exactly on a cell centre returns
  // that cell. Between 1 and 2 it is negative: a position midway between cells gets 0.5625 from
  // each of the two inner cells and -0.0625 from each of the two outer ones, 1 in total. Results
  // can therefore overshoot the range of the inputs.
  double cubicWeight( double d )
  {
    const double a = std::fabs( d );
    if ( a <= 1.0 )
      return d * d * ( 1.5 * a - 2.5 ) + 1.0;
    if ( a <= 2.0 )
      return d * d * ( -0.5 * a + 2.5 ) - 4.0 * a + 2.0;
    return 0.0;
  }

  // The sample of one output pixel, in up to four components (one for numeric blocks).
  struct Accumulated
  {
    double c[4] = { 0, 0, 0, 0 };
    // Sum of the weights added so far; dividing by it makes up for cells that were left out.
    double weight = 0;
  };

  // Reads the pixels of a source block as components, with their validity.
  class Reader
  {
    public:
      // Keeps a reference to the block and a pointer into its pixels, so the block has to outlive
      // the reader. The colour pointer stays null for numeric blocks, which is how the other
      // methods tell the two cases apart.
      explicit Reader( const VlmRasterBlock &block )
        : mBlock( block )
        , mColors( VlmRasterBlock::typeIsColor( block.dataType() ) ? block.constColorData() : nullptr )
        , mWidth( block.width() )
      {}

      bool color() const { return mColors != nullptr; }
      // The pixels of a colour block, row by row (32-bit rows have no padding).
      QRgb pixel( quint64 index ) const { return mColors[index]; }

      bool valid( int col, int row ) const
      {
        // The row is widened to 64 bits before multiplying, so that large blocks do not overflow
        // the index. Callers check that the column and row are inside the block.
        const quint64 index = static_cast< quint64 >( row ) * mWidth + col;
        if ( mColors )
          return qAlpha( mColors[index] ) != 0;
        // A NaN counts as missing even when the block does not mark it as no data, because a
        // single one would turn the whole weighted sum into NaN.
        return !mBlock.isNoData( index ) && !std::isnan( mBlock.value( index ) );
      }

      void add( int col, int row, double w, Accumulated &acc ) const
      {
        const quint64 index = static_cast< quint64 >( row ) * mWidth + col;
        if ( mColors )
        {
          const QRgb p = mColors[index];
          acc.c[0] += w * qRed( p );
          acc.c[1] += w * qGreen( p );
          acc.c[2] += w * qBlue( p );
          acc.c[3] += w * qAlpha( p );
        }
        else
        {
          acc.c[0] += w * mBlock.value( index );
        }
        acc.weight += w;
      }

    private:
      const VlmRasterBlock &mBlock;
      const QRgb *mColors;
      quint64 mWidth;
  };

  // Weighted sum over the kernel around (fx, fy), in pixels of the source block whose centres
  // lie at whole numbers; cells outside the block or without data are left out. With
  // allValid, any such cell fails the whole sample.
  bool convolve( const Reader &reader, int width, int height, double fx, double fy, VlmRasterSampler::Method method,
                 double xScale, double yScale, bool allValid, Accumulated &acc )
  {
    const int n = method == VlmRasterSampler::Cubic ? 2 : 1;
    // A scale below 1 widens the kernel: bilinear at 0.25 gets a radius of 4 and so spans 8 cells
    // instead of 2.
    const int xRadius = xScale < 1.0 ? static_cast< int >( std::ceil( n / xScale ) ) : n;
    const int yRadius = yScale < 1.0 ? static_cast< int >( std::ceil( n / yScale ) ) : n;
    const int ix = static_cast< int >( std::floor( fx ) );
    const int iy = static_cast< int >( std::floor( fy ) );
    const double dx = fx - ix;
    const double dy = fy - iy;
    double xw[64];
    const int xCount = std::min( 64, 2 * xRadius );
    for ( int i = 0; i < xCount; ++i )
    {
      // Distance from the position to the cell centre, shrunk by the scale so that the wider
      // kernel keeps its shape. For bilinear at fx = 10.3 and scale 1, columns 10 and 11 lie at
      // -0.3 and 0.7 and weigh 0.7 and 0.3.
      const double d = ( i + 1 - xRadius - dx ) * std::min( 1.0, xScale );
      xw[i] = method == VlmRasterSampler::Cubic ? cubicWeight( d ) : bilinearWeight( d );
    }
    const int yCount = std::min( 64, 2 * yRadius );
    for ( int j = 0; j < yCount; ++j )
    {
      const double d = ( j + 1 - yRadius - dy ) * std::min( 1.0, yScale );
      const double wy = method == VlmRasterSampler::Cubic ? cubicWeight( d ) : bilinearWeight( d );
      const int row = iy + j + 1 - yRadius;
      for ( int i = 0; i < xCount; ++i )
      {
        const int col = ix + i + 1 - xRadius;
        const double w = xw[i] * wy;
        const bool inside = col >= 0 && row >= 0 && col < width && row < height;
        if ( !inside || !reader.valid( col, row ) )
        {
          // This comes before the test for a zero weight, so with allValid a missing cell fails
          // the sample even if it would add nothing. The sums may already be partly filled, and
          // the caller has to clear them before trying again.
          if ( allValid )
            return false;
          continue;
        }
        if ( w != 0 )
          reader.add( col, row, w, acc );
      }
    }
    return true;
  }
}

VlmRasterSampler::Grid VlmRasterSampler::Grid::of( const VlmRasterInterface *stage )
{
  Grid grid;
  if ( !stage )
    return grid;
  grid.cols = stage->xSize();
  grid.rows = stage->ySize();
  if ( grid.cols <= 0 || grid.rows <= 0 )
    return grid;
  // A GDAL raster: its own geotransform, so that positions on cell edges fall as GDAL's
  // inverse geotransform puts them.
  if ( const VlmGdalProvider *gdal = dynamic_cast< const VlmGdalProvider * >( stage->sourceInput() ) )
  {
    const QVector<double> gt = gdal->geoTransform();
    // The geotransform is used only for a raster whose columns run east and rows run south, and
    // whose size equals the stage's; otherwise the grid comes from the stage's extent.
    if ( gt.size() == 6 && gt[1] > 0 && gt[5] < 0 && gdal->xSize() == grid.cols && gdal->ySize() == grid.rows )
    {
      grid.xMin = gt[0];
      grid.xRes = gt[1];
      grid.yMax = gt[3];
      // The geotransform's row step is negative for a raster with north at the top, while the grid
      // keeps a positive cell height.
      grid.yRes = -gt[5];
      return grid;
    }
  }
  const VlmRectangle e = stage->extent();
  grid.xMin = e.xMinimum();
  grid.yMax = e.yMaximum();
  grid.xRes = e.width() / grid.cols;
  grid.yRes = e.height() / grid.rows;
  return grid;
}

long long VlmRasterSampler::Grid::cell( double pixel )
{
  // GDAL's warper floors a pixel coordinate with the same small allowance.
  const double f = std::floor( pixel + 1e-10 );
  // Converting a double outside the range of long long is undefined, so huge values are capped
  // first. The negated comparison also catches NaN, which ends up far outside the grid. The caps
  // leave room for callers to add padding without overflow.
  if ( !( f > -1e15 ) )
    return -1000000000000000LL;
  if ( !( f < 1e15 ) )
    return 1000000000000000LL;
  return static_cast< long long >( f );
}

VlmRectangle VlmRasterSampler::Grid::cellExtent( long long col0, long long row0, long long ncols, long long nrows ) const
{
  // Rows count down from yMax, so the bottom edge comes from the row after the last one.
  return VlmRectangle( xMin + col0 * xRes, yMax - ( row0 + nrows ) * yRes, xMin + ( col0 + ncols ) * xRes, yMax - row0 * yRes );
}

bool VlmRasterSampler::window( const Grid &grid, const VlmRectangle &box, int pad, double maxCells, Window &window )
{
  // Written as negated comparisons so that a NaN size is refused too. A box of zero width or
  // height is accepted and selects the cells at that position.
  if ( !grid.isValid() || !( box.width() >= 0 ) || !( box.height() >= 0 ) )
    return false;
  // Clipping is done in 64 bits, since positions far from the raster exceed an int; after it the
  // values fit the grid's int range. A box beyond an edge by more than the padding leaves the
  // first index above the last, and the window is not touched.
  const long long c0 = std::max( 0LL, Grid::cell( grid.column( box.xMinimum() ) ) - pad );
  const long long c1 = std::min( static_cast< long long >( grid.cols ) - 1, Grid::cell( grid.column( box.xMaximum() ) ) + pad );
  const long long r0 = std::max( 0LL, Grid::cell( grid.row( box.yMaximum() ) ) - pad );
  const long long r1 = std::min( static_cast< long long >( grid.rows ) - 1, Grid::cell( grid.row( box.yMinimum() ) ) + pad );
  if ( c0 > c1 || r0 > r1 )
    return false;
  window.col0 = static_cast< int >( c0 );
  window.row0 = static_cast< int >( r0 );
  window.cols = static_cast< int >( c1 - c0 + 1 );
  window.rows = static_cast< int >( r1 - r0 + 1 );
  const double cells = static_cast< double >( window.cols ) * window.rows;
  // The step applies to both axes, hence the square root: 8000 x 8000 cells with a limit of 4
  // million are 16 times too many, so every fourth cell is read and the block is 2000 x 2000. A
  // limit of 0 means none.
  window.step = maxCells > 0 && cells > maxCells ? static_cast< int >( std::ceil( std::sqrt( cells / maxCells ) ) ) : 1;
  return true;
}

bool VlmRasterSampler::centresInside( const Grid &grid, const VlmRectangle &extent, Window &window )
{
  if ( !grid.isValid() )
    return false;
  // Centre of cell c at c + 0.5: inside where column(xMin) <= c + 0.5 < column(xMax).
  auto first = []( double edge ) { return std::ceil( edge - 0.5 ); };
  const double c0 = std::max( 0.0, first( grid.column( extent.xMinimum() ) ) );
  const double c1 = std::min( static_cast< double >( grid.cols ), first( grid.column( extent.xMaximum() ) ) );
  const double r0 = std::max( 0.0, first( grid.row( extent.yMaximum() ) ) );
  const double r1 = std::min( static_cast< double >( grid.rows ), first( grid.row( extent.yMinimum() ) ) );
  if ( !( c1 > c0 ) || !( r1 > r0 ) )
    return false;
  window.col0 = static_cast< int >( c0 );
  window.row0 = static_cast< int >( r0 );
  window.cols = static_cast< int >( c1 - c0 );
  window.rows = static_cast< int >( r1 - r0 );
  window.step = 1;
  return true;
}

// Only the type string is compared, so these names have to match what the resampler classes return
// from type().
VlmRasterSampler::Method VlmRasterSampler::methodOf( const VlmRasterResampler *resampler )
{
  if ( !resampler )
    return Nearest;
  const QString type = resampler->type();
  if ( type == QLatin1String( "bilinear" ) )
    return Bilinear;
  if ( type == QLatin1String( "cubic" ) )
    return Cubic;
  return Nearest;
}

void VlmRasterSampler::pixelCentres( const VlmRectangle &extent, int width, int height, std::vector<double> &xs, std::vector<double> &ys )
{
  const quint64 count = static_cast< quint64 >( std::max( 0, width ) ) * std::max( 0, height );
  xs.resize( count );
  ys.resize( count );
  const double xRes = extent.width() / width;
  const double yRes = extent.height() / height;
  for ( int row = 0; row < height; ++row )
    for ( int col = 0; col < width; ++col )
    {
      // The half pixel moves from the pixel's edge to its centre: over an extent from 0 to 100
      // with 10 columns, the first x is 5. Row 0 is the top row, so y decreases from yMaximum.
      xs[static_cast< quint64 >( row ) * width + col] = extent.xMinimum() + ( col + 0.5 ) * xRes;
      ys[static_cast< quint64 >( row ) * width + col] = extent.yMaximum() - ( row + 0.5 ) * yRes;
    }
}

int VlmRasterSampler::kernelPad( Method method, double scale )
{
  if ( method == Nearest )
    return 0;
  const int n = method == Cubic ? 2 : 1;
  // Cubic at scale 0.25 reaches 8 cells, and one more is added because the position can lie
  // anywhere within its cell, not just at the centre. Too small a padding would cut the kernel at
  // the window's border.
  return ( scale < 1.0 && scale > 0 ? static_cast< int >( std::ceil( n / scale ) ) : n ) + 1;
}

double VlmRasterSampler::kernelScale( double lo, double hi, int cells, int pixels )
{
  if ( !( hi > lo ) || pixels <= 0 || cells <= 0 )
    return 1.0;
  // Only the part inside the source counts: from 80 to 120 in a source of 100 cells the span is
  // 20, not 40.
  const double first = std::max( 0.0, std::floor( lo ) );
  const double span = std::min( hi - lo, cells - first );
  if ( !( span > 0 ) )
    return 1.0;
  double ratio = span / pixels;
  const double whole = std::round( ratio );
  // Keeps small differences in the extent from changing the kernel: 40.6 cells over 20 pixels is a
  // ratio of 2.03, taken as 2, which gives a scale of 0.5. Ratios of 1 or less give 1, so the
  // kernel never narrows.
  if ( std::fabs( ratio - whole ) < 0.05 )
    ratio = whole;
  return ratio > 1.0 ? 1.0 / ratio : 1.0;
}

void VlmRasterSampler::sample( const VlmRasterBlock &src, const Grid &grid, const Window &window, const double *xs, const double *ys,
                               VlmRasterBlock &out, Method method, double xScale, double yScale )
{
  const Reader reader( src );
  const bool color = reader.color() && out.colorData();
  QRgb *outColors = color ? out.colorData() : nullptr;
  const int width = src.width();
  const int height = src.height();
  const quint64 count = static_cast< quint64 >( out.width() ) * out.height();
  const double xStep = window.xStep();
  const double yStep = window.yStep();
  // GDAL's warper takes the four- and sixteen-point formulas unless the output is clearly
  // coarser than the source; then the kernel widens by the ratio.
  const bool fourSamples = xScale >= 0.95 && yScale >= 0.95;
  // The scales are given per source cell, but the kernel runs over block pixels that may span
  // several cells. At a scale of 0.1 with 4 cells per block pixel, the kernel's scale is 0.4.
  const double kx = fourSamples ? 1.0 : std::min( 1.0, xScale * xStep );
  const double ky = fourSamples ? 1.0 : std::min( 1.0, yScale * yStep );
  // the grid's inverse geotransform, as Grid::column and Grid::row apply it
  const double column0 = -grid.xMin / grid.xRes;
  const double columnStep = 1.0 / grid.xRes;
  const double row0 = grid.yMax / grid.yRes;
  const double rowStep = 1.0 / grid.yRes;
  auto noData = [&]( quint64 index )
  {
    if ( color )
      outColors[index] = VlmRasterBlock::NO_DATA_COLOR;
    else
      out.setIsNoData( index );
  };
  for ( quint64 index = 0; index < count; ++index )
  {
    const double x = xs[index];
    const double y = ys[index];
    if ( std::isnan( x ) || std::isnan( y ) )
    {
      noData( index );
      continue;
    }
    const double pc = column0 + x * columnStep;
    const double pr = row0 - y * rowStep;
    const long long c = Grid::cell( pc );
    const long long r = Grid::cell( pr );
    if ( c < 0 || r < 0 || c >= grid.cols || r >= grid.rows )
    {
      noData( index );
      continue;
    }
    // The block's pixel that holds the cell's centre (the cell itself where the block has a
    // pixel a cell), and the position in the block's pixels.
    const long long bc = window.step == 1 ? c - window.col0 : static_cast< long long >( std::floor( ( c - window.col0 + 0.5 ) / xStep ) );
    const long long br = window.step == 1 ? r - window.row0 : static_cast< long long >( std::floor( ( r - window.row0 + 0.5 ) / yStep ) );
    // The cell under the position decides whether the pixel has data at all, so valid neighbours
    // do not spread into gaps.
    if ( bc < 0 || br < 0 || bc >= width || br >= height || !reader.valid( static_cast< int >( bc ), static_cast< int >( br ) ) )
    {
      noData( index );
      continue;
    }
    if ( method == Nearest )
    {
      const quint64 sIndex = static_cast< quint64 >( br ) * width + static_cast< quint64 >( bc );
      if ( color )
        outColors[index] = reader.pixel( sIndex );
      else
        out.setValue( index, src.value( sIndex ) );
      continue;
    }
    // Subtracting a half moves from pixel edges to pixel centres, which convolve() expects at
    // whole numbers. Column 12.8 in a window starting at 10 gives 2.3, between the centres of
    // pixels 2 and 3.
    const double fx = ( pc - window.col0 ) / xStep - 0.5;
    const double fy = ( pr - window.row0 ) / yStep - 0.5;
    Accumulated acc;
    bool ok = true;
    if ( method == Cubic && fourSamples )
    {
      // The sixteen-point formula needs all sixteen cells; else GDAL falls back to bilinear.
      ok = convolve( reader, width, height, fx, fy, Cubic, 1.0, 1.0, true, acc );
      if ( !ok )
      {
        // The failed cubic attempt may have added some cells already, and they must not count in
        // the bilinear sum.
        acc = Accumulated();
        ok = convolve( reader, width, height, fx, fy, Bilinear, 1.0, 1.0, false, acc );
      }
    }
    else
    {
      ok = convolve( reader, width, height, fx, fy, method, kx, ky, false, acc );
    }
    // Negative cubic weights can cancel the positive ones when cells are missing, and dividing by
    // a sum near zero would blow the value up.
    if ( !ok || std::fabs( acc.weight ) < 1e-5 )
    {
      noData( index );
      continue;
    }
    if ( color )
    {
      auto component = [&acc]( int i, int hi ) { return std::clamp( static_cast< int >( std::lround( acc.c[i] / acc.weight ) ), 0, hi ); };
      // Alpha is computed first because it bounds the others: in a premultiplied colour no
      // component may exceed alpha, yet rounding and cubic overshoot can push one above it.
      const int a = component( 3, 255 );
      outColors[index] = qRgba( component( 0, a ), component( 1, a ), component( 2, a ), a );
    }
    else
    {
      out.setValue( index, acc.c[0] / acc.weight );
    }
  }
}
