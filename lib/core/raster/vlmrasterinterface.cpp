/*
 * Computes and caches band statistics and histograms of a raster source, and derives cumulative
 * cut values from them. A request is first completed by initStatistics() or initHistogram(), then
 * looked up in mStatistics or mHistograms, and the band is read only when no entry fits. Reading
 * goes through forEachStrip(), which hands strips of cells to a callable, so that a large band
 * need not be in memory whole. Histograms without given bounds and cumulativeCut() build on the
 * statistics. A failed or canceled read is not cached, so the next call reads again.
 */
#include "vlmrasterinterface.h"
#include "vlmrastersampler.h"
#include "vlmgdalprovider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

VlmRasterInterface::VlmRasterInterface( VlmRasterInterface *input )
  : mInput( input )
{
}

VlmRasterInterface::~VlmRasterInterface() = default;

// Tests the flags one by one in a fixed order, so equal capabilities give equal text; with none of
// them set the result is an empty string.
QString VlmRasterInterface::capabilitiesString() const
{
  QStringList list;
  const int c = capabilities();
  if ( c & Size )
    list << tr( "Size" );
  if ( c & Create )
    list << tr( "Create" );
  if ( c & Remove )
    list << tr( "Remove" );
  if ( c & BuildPyramids )
    list << tr( "BuildPyramids" );
  if ( c & Identify )
    list << tr( "Identify" );
  if ( c & IdentifyValue )
    list << tr( "IdentifyValue" );
  if ( c & IdentifyText )
    list << tr( "IdentifyText" );
  if ( c & IdentifyHtml )
    list << tr( "IdentifyHtml" );
  if ( c & IdentifyFeature )
    list << tr( "IdentifyFeature" );
  return list.join( QLatin1Char( ' ' ) );
}

// Works out what would be read without reading a cell. Cache lookups and the actual reading both
// start from this result, so they agree on extent and grid size. An empty bounding box stands for
// the whole extent.
void VlmRasterInterface::initStatistics( VlmRasterBandStats &statistics, int bandNo, int stats, const VlmRectangle &boundingBox, int sampleSize )
{
  statistics.bandNumber = bandNo;
  statistics.statsGathered = stats;

  VlmRectangle finalExtent;
  if ( boundingBox.isEmpty() )
    finalExtent = extent();
  else
    finalExtent = extent().intersect( boundingBox );
  statistics.extent = finalExtent;

  if ( capabilities() & Size )
  {
    // The cells whose centres fall inside the extent, reduced to about sampleSize cells.
    VlmRasterSampler::Window cells;
    if ( !VlmRasterSampler::centresInside( VlmRasterSampler::Grid::of( this ), finalExtent, cells ) )
    {
      // No cell centre lies inside. For forEachStrip() a zero size on a source of known size means
      // nothing to read, so this ends as statistics without values and not as a failure.
      statistics.width = statistics.height = 0;
      return;
    }
    double xs = cells.cols;
    double ys = cells.rows;
    if ( sampleSize > 0 && xs * ys > sampleSize )
    {
      // Both sides shrink by the same factor, which keeps the shape: 4000 x 2000 cells with a
      // sampleSize of 80000 give a factor of 10 and a grid of 400 x 200. Rounding up can take the
      // product slightly above sampleSize.
      const double factor = std::sqrt( xs * ys / sampleSize );
      xs /= factor;
      ys /= factor;
    }
    statistics.width = std::max( 1, static_cast< int >( std::ceil( xs ) ) );
    statistics.height = std::max( 1, static_cast< int >( std::ceil( ys ) ) );
  }
  else
  {
    // Without a known size the statistics are taken on a grid of 1000 x 1000 cells at most.
    statistics.width = 1000;
    statistics.height = 1000;
    // A sampleSize of 250000 gives 500 x 500 cells; zero, a negative number or a million and more
    // keep 1000 x 1000.
    if ( sampleSize > 0 && sampleSize < 1000000 )
    {
      statistics.width = statistics.height = std::max( 1, static_cast< int >( std::sqrt( static_cast< double >( sampleSize ) ) ) );
    }
  }
}

// Looks only at results already gathered and reads no cells. The request goes through
// initStatistics() just as in bandStatistics(), so both search for the same thing.
bool VlmRasterInterface::hasStatistics( int bandNo, int stats, const VlmRectangle &extent, int sampleSize )
{
  if ( mStatistics.isEmpty() )
    return false;
  VlmRasterBandStats myRasterBandStats;
  initStatistics( myRasterBandStats, bandNo, stats, extent, sampleSize );
  for ( const VlmRasterBandStats &s : std::as_const( mStatistics ) )
    if ( s.contains( myRasterBandStats ) )
      return true;
  return false;
}

namespace
{
  // Running statistics of the data cells; strips are merged by Chan's parallel formula, so the
  // variance keeps its precision on large bands.
  struct Accumulator
  {
    quint64 n = 0;
    double mean = 0;
    double m2 = 0;
    double sum = 0;
    double sumSq = 0;
    // The extremes start at the wrong ends of the range, so the first merged strip replaces both.
    double min = std::numeric_limits<double>::max();
    double max = -std::numeric_limits<double>::max();

    // Adds a strip of bn values. Merging 5 and 9 (mean 7, bm2 8) into 1 and 3 (mean 2, m2 2) gives
    // delta 5, m2 = 2 + 8 + 25 * (2 * 2 / 4) = 35 and mean = 2 + 5 * 2 / 4 = 4.5. m2 must be
    // updated before mean and n, as it needs their old values; the cast to double avoids an
    // integer division.
    void merge( quint64 bn, double bsum, double bm2, double bsumSq, double bmin, double bmax )
    {
      if ( bn == 0 )
        return;
      const double bmean = bsum / bn;
      const double delta = bmean - mean;
      const quint64 total = n + bn;
      m2 += bm2 + delta * delta * ( static_cast< double >( n ) * bn / total );
      mean += delta * bn / total;
      n = total;
      sum += bsum;
      sumSq += bsumSq;
      min = std::min( min, bmin );
      max = std::max( max, bmax );
    }
  };

  template <typename T>
  void accumulateTyped( const VlmRasterBlock &block, Accumulator &acc )
  {
    const T *data = reinterpret_cast< const T * >( block.constBits() );
    const quint64 count = static_cast< quint64 >( block.width() ) * block.height();
    const bool hasNoData = block.hasNoData();

    // One pass over values shifted by the first data value: sums of the shifted values and of
    // their squares give the variance without the loss of precision of plain sums.
    quint64 first = 0;
    // The shift has to be a real value: a NaN would turn every difference, and with them all the
    // sums, into NaN. A block without any data cell leaves the accumulator as it was.
    while ( first < count && ( ( hasNoData && block.isNoData( first ) ) || std::isnan( static_cast< double >( data[first] ) ) ) )
      ++first;
    if ( first >= count )
      return;
    const double shift = static_cast< double >( data[first] );

    // Four independent lanes keep the additions from waiting on one another.
    double s[4] = { 0, 0, 0, 0 }, q[4] = { 0, 0, 0, 0 };
    // Each lane starts from the shift, which is itself a data value, so a lane that receives no
    // cells cannot distort the final minimum or maximum.
    double mn[4] = { shift, shift, shift, shift }, mx[4] = { shift, shift, shift, shift };
    quint64 n[4] = { 0, 0, 0, 0 };
    if ( !hasNoData )
    {
      quint64 i = first;
      for ( ; i + 4 <= count; i += 4 )
      {
        for ( int j = 0; j < 4; ++j )
        {
          const double v = static_cast< double >( data[i + j] );
          // False only for NaN, which is left out of the counts just as no data is.
          if ( v == v )
          {
            const double d = v - shift;
            s[j] += d;
            q[j] += d * d;
            mn[j] = v < mn[j] ? v : mn[j];
            mx[j] = v > mx[j] ? v : mx[j];
            ++n[j];
          }
        }
      }
      // The last cells, three at most, do not fill a group of four and go to lane 0.
      for ( ; i < count; ++i )
      {
        const double v = static_cast< double >( data[i] );
        if ( v == v )
        {
          const double d = v - shift;
          s[0] += d;
          q[0] += d * d;
          mn[0] = std::min( mn[0], v );
          mx[0] = std::max( mx[0], v );
          ++n[0];
        }
      }
    }
    else
    {
      // With a no data value each cell needs its own test, so this path uses lane 0 alone.
      for ( quint64 i = first; i < count; ++i )
      {
        const double v = static_cast< double >( data[i] );
        if ( block.isNoData( i ) || std::isnan( v ) )
          continue;
        const double d = v - shift;
        s[0] += d;
        q[0] += d * d;
        mn[0] = std::min( mn[0], v );
        mx[0] = std::max( mx[0], v );
        ++n[0];
      }
    }
    const quint64 total = n[0] + n[1] + n[2] + n[3];
    if ( !total )
      return;
    const double sumShifted = ( s[0] + s[1] ) + ( s[2] + s[3] );
    const double sqShifted = ( q[0] + q[1] ) + ( q[2] + q[3] );
    const double sum = sumShifted + total * shift;
    // For 100, 102 and 104 the shift is 100, the shifted sum 6 and the shifted squares 20, so m2 =
    // 20 - 36 / 3 = 8. Rounding can push the difference just below zero for nearly constant data,
    // and the square root taken later would then be NaN.
    const double m2 = std::max( 0.0, sqShifted - sumShifted * sumShifted / total );
    // Takes the shift back out of the squares, as (d + shift)² = d² + 2 * shift * d + shift². The
    // three values above give 20 + 1200 + 30000 = 31220.
    const double sumSq = sqShifted + 2 * shift * sumShifted + total * shift * shift;
    acc.merge( total, sum, m2, sumSq, std::min( std::min( mn[0], mn[1] ), std::min( mn[2], mn[3] ) ),
               std::max( std::max( mx[0], mx[1] ), std::max( mx[2], mx[3] ) ) );
  }

  void accumulate( const VlmRasterBlock &block, Accumulator &acc )
  {
    if ( !block.constBits() )
      return;
    switch ( block.dataType() )
    {
      case Velm::Byte: accumulateTyped<quint8>( block, acc ); break;
      case Velm::UInt16: accumulateTyped<quint16>( block, acc ); break;
      case Velm::Int16: accumulateTyped<qint16>( block, acc ); break;
      case Velm::UInt32: accumulateTyped<quint32>( block, acc ); break;
      case Velm::Int32: accumulateTyped<qint32>( block, acc ); break;
      case Velm::Float32: accumulateTyped<float>( block, acc ); break;
      case Velm::Float64: accumulateTyped<double>( block, acc ); break;
      // Cells of other types are not counted, so a band of such a type ends up with no values.
      default: break;
    }
  }

  // The extent that statistics read: the cells whose centres fall inside the requested one, for
  // a source of known size, so that each cell is counted once; the extent itself otherwise.
  VlmRectangle cellsExtent( VlmRasterInterface *iface, const VlmRectangle &extent )
  {
    if ( !( iface->capabilities() & VlmRasterInterface::Size ) )
      return extent;
    const VlmRasterSampler::Grid grid = VlmRasterSampler::Grid::of( iface );
    VlmRasterSampler::Window cells;
    if ( !VlmRasterSampler::centresInside( grid, extent, cells ) )
      return VlmRectangle();
    // Made of whole cells, so it may reach past the requested extent, or stop short of it, by up
    // to half a cell on each side.
    return cells.extent( grid );
  }

  // Statistics of no cells at all: no value is known.
  void setNoValues( VlmRasterBandStats &stats )
  {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    stats.elementCount = 0;
    stats.minimumValue = stats.maximumValue = stats.range = stats.mean = stats.stdDev = nan;
    stats.sum = stats.sumOfSquares = 0;
  }

  // Reads the band over the cells of extent on a width x height grid in strips of rows and
  // hands each strip to the callable; false when a block could not be read or the request was
  // canceled. No cells at all: nothing to read, true.
  template <typename F>
  bool forEachStrip( VlmRasterInterface *iface, int bandNo, const VlmRectangle &requested, int width, int height,
                     VlmRasterBlockFeedback *feedback, F f )
  {
    // A rotated GDAL raster seen whole, every cell: its own cells, each once (the north-up grid
    // around them would count some twice and others not at all).
    if ( VlmGdalProvider *gdal = dynamic_cast< VlmGdalProvider * >( iface ) )
    {
      // Applies only when the request covers the full extent at full size; a part of the raster or
      // a reduced sample goes through the north-up blocks further down.
      if ( gdal->isRotated() && requested.contains( gdal->extent() ) && width >= gdal->xSize() && height >= gdal->ySize() )
      {
        const VlmRasterSampler::Grid grid = gdal->cellGrid();
        // A strip holds about 16 MiB at 8 bytes a cell, and at least one row: 10000 columns give
        // 209 rows.
        const int rowsPerStrip = std::max( 1, std::min( grid.rows, static_cast< int >( 16 * 1024 * 1024 / ( 8.0 * grid.cols ) ) ) );
        for ( int row = 0; row < grid.rows; row += rowsPerStrip )
        {
          if ( feedback && feedback->isCanceled() )
            return false;
          VlmRasterSampler::Window window;
          window.row0 = row;
          window.cols = grid.cols;
          window.rows = std::min( rowsPerStrip, grid.rows - row );
          std::unique_ptr< VlmRasterBlock > block( gdal->cellBlock( bandNo, window ) );
          if ( !block || !block->isValid() )
            return false;
          f( *block );
        }
        return true;
      }
    }
    const VlmRectangle extent = cellsExtent( iface, requested );
    // The order of these two tests matters: with a known size an empty area is a valid answer with
    // no strips, while without one a missing grid size is a failure.
    if ( ( iface->capabilities() & VlmRasterInterface::Size ) && ( extent.isEmpty() || width <= 0 || height <= 0 ) )
      return true;
    if ( width <= 0 || height <= 0 )
      return false;
    const int rowsPerStrip = std::max( 1, std::min( height, static_cast< int >( 16 * 1024 * 1024 / ( 8.0 * width ) ) ) );
    const double yRes = extent.height() / height;
    for ( int row = 0; row < height; row += rowsPerStrip )
    {
      if ( feedback && feedback->isCanceled() )
        return false;
      const int rows = std::min( rowsPerStrip, height - row );
      // Strips run from the top down. Both edges are computed from the top of the extent, not
      // added up strip by strip, so rounding errors do not accumulate; the last strip may have
      // fewer rows.
      const VlmRectangle strip( extent.xMinimum(), extent.yMaximum() - ( row + rows ) * yRes, extent.xMaximum(), extent.yMaximum() - row * yRes );
      std::unique_ptr< VlmRasterBlock > block( iface->block( bandNo, strip, width, rows, feedback ) );
      if ( !block || !block->isValid() )
        return false;
      f( *block );
      if ( feedback )
        feedback->setProgress( 100.0 * ( row + rows ) / height );
    }
    return true;
  }
}

// Looks in the cache first, then reads the band strip by strip into an accumulator. Callers should
// check statsGathered and elementCount: None marks a missing band or a failed read, while a count
// of zero with NaN values means that there was nothing to measure.
VlmRasterBandStats VlmRasterInterface::bandStatistics( int bandNo, int stats, const VlmRectangle &extent, int sampleSize, VlmRasterBlockFeedback *feedback )
{
  VlmRasterBandStats myRasterBandStats;
  initStatistics( myRasterBandStats, bandNo, stats, extent, sampleSize );
  for ( const VlmRasterBandStats &s : std::as_const( mStatistics ) )
    if ( s.contains( myRasterBandStats ) )
      return s;

  if ( bandNo < 1 || bandNo > bandCount() )
  {
    // Nothing was gathered for a band that does not exist.
    myRasterBandStats.statsGathered = VlmRasterBandStats::None;
    return myRasterBandStats;
  }
  if ( myRasterBandStats.extent.isEmpty() )
  {
    // An extent outside the raster: no cells, no values.
    setNoValues( myRasterBandStats );
    return myRasterBandStats;
  }

  Accumulator acc;
  const bool ok = forEachStrip( this, bandNo, myRasterBandStats.extent, myRasterBandStats.width, myRasterBandStats.height, feedback,
                                [&acc]( const VlmRasterBlock & b ) { accumulate( b, acc ); } );
  if ( !ok )
  {
    // What was summed before the failure is dropped, and the result is not cached.
    myRasterBandStats.statsGathered = VlmRasterBandStats::None;
    return myRasterBandStats;
  }

  myRasterBandStats.elementCount = acc.n;
  if ( !acc.n )
    setNoValues( myRasterBandStats );
  else
  {
    myRasterBandStats.minimumValue = acc.min;
    myRasterBandStats.maximumValue = acc.max;
    myRasterBandStats.range = acc.max - acc.min;
    myRasterBandStats.sum = acc.sum;
    myRasterBandStats.sumOfSquares = acc.sumSq;
    myRasterBandStats.mean = acc.mean;
    // Divides by the number of cells, not by one less, so this is the deviation of the cells read
    // and a single cell gives 0.
    myRasterBandStats.stdDev = std::sqrt( acc.m2 / acc.n );
  }
  // One pass yields all the figures, so the entry is marked as complete whatever was asked for.
  myRasterBandStats.statsGathered = VlmRasterBandStats::All;
  mStatistics.append( myRasterBandStats );
  return myRasterBandStats;
}

// Completes a histogram request. A NaN bound means that it is to be found: bytes take the full
// range of 0 to 255, while other types use the band's statistics, which may read the band.
void VlmRasterInterface::initHistogram( VlmRasterHistogram &histogram, int bandNo, int binCount, double minimum, double maximum,
                                        const VlmRectangle &boundingBox, int sampleSize, bool includeOutOfRange )
{
  histogram.bandNumber = bandNo;
  histogram.minimum = minimum;
  histogram.maximum = maximum;
  histogram.includeOutOfRange = includeOutOfRange;

  const Velm::DataType type = sourceDataType( bandNo );
  if ( std::isnan( histogram.minimum ) )
  {
    if ( type == Velm::Byte )
      histogram.minimum = 0;
    else
    {
      // Uses the same extent and sampleSize as the histogram, so the bound comes from the same
      // sample of cells.
      const VlmRasterBandStats s = bandStatistics( bandNo, VlmRasterBandStats::Min, boundingBox, sampleSize );
      histogram.minimum = s.minimumValue;
    }
  }
  if ( std::isnan( histogram.maximum ) )
  {
    if ( type == Velm::Byte )
      histogram.maximum = 255;
    else
    {
      const VlmRasterBandStats s = bandStatistics( bandNo, VlmRasterBandStats::Max, boundingBox, sampleSize );
      histogram.maximum = s.maximumValue;
    }
  }

  VlmRasterBandStats sizes;
  initStatistics( sizes, bandNo, VlmRasterBandStats::None, boundingBox, sampleSize );
  histogram.extent = sizes.extent;
  histogram.width = sizes.width;
  histogram.height = sizes.height;

  if ( binCount <= 0 )
  {
    switch ( type )
    {
      case Velm::Byte:
        binCount = 256;
        break;
      case Velm::UInt16: case Velm::Int16: case Velm::UInt32: case Velm::Int32:
      {
        // Whole numbers get one bin per value when that makes fewer than 1000: bounds of 10 and 20
        // give 11 bins. Wider ranges, and NaN bounds, which fail both comparisons, get 1000.
        const double range = histogram.maximum - histogram.minimum + 1;
        binCount = range > 0 && range < 1000 ? static_cast< int >( range ) : 1000;
        break;
      }
      default:
        binCount = 1000;
    }
  }
  histogram.binCount = binCount;
}

// Counts no cells, but completing the request can still cost a read of the band when a bound is
// NaN, the type is not Byte and the statistics are not cached yet.
bool VlmRasterInterface::hasHistogram( int bandNo, int binCount, double minimum, double maximum, const VlmRectangle &extent, int sampleSize, bool includeOutOfRange )
{
  if ( mHistograms.isEmpty() )
    return false;
  VlmRasterHistogram myHistogram;
  initHistogram( myHistogram, bandNo, binCount, minimum, maximum, extent, sampleSize, includeOutOfRange );
  for ( const VlmRasterHistogram &h : std::as_const( mHistograms ) )
    if ( h == myHistogram )
      return true;
  return false;
}

// Counts the values per bin, from the cache when an equal request was answered before. Only a
// result with valid set can be used: a failed read returns with partly filled bins.
VlmRasterHistogram VlmRasterInterface::histogram( int bandNo, int binCount, double minimum, double maximum, const VlmRectangle &extent,
                                                  int sampleSize, bool includeOutOfRange, VlmRasterBlockFeedback *feedback )
{
  VlmRasterHistogram myHistogram;
  initHistogram( myHistogram, bandNo, binCount, minimum, maximum, extent, sampleSize, includeOutOfRange );
  for ( const VlmRasterHistogram &h : std::as_const( mHistograms ) )
    if ( h == myHistogram )
      return h;

  // A million bins are finer than any chart of a band; a count near INT_MAX would ask for
  // gigabytes of counts. Such a histogram is not computed (it stays invalid).
  constexpr int MAX_HISTOGRAM_BINS = 1 << 20;
  if ( bandNo < 1 || bandNo > bandCount() || myHistogram.binCount <= 0 || myHistogram.binCount > MAX_HISTOGRAM_BINS
       || myHistogram.extent.isEmpty() )
    return myHistogram;

  myHistogram.histogramVector.fill( 0, myHistogram.binCount );
  const double binSize = ( myHistogram.maximum - myHistogram.minimum ) / myHistogram.binCount;
  const double lo = myHistogram.minimum;
  const double hi = myHistogram.maximum;
  const int bins = myHistogram.binCount;
  int nonNull = 0;
  VlmRasterHistogram::HistogramVector &vec = myHistogram.histogramVector;
  const bool ok = forEachStrip( this, bandNo, myHistogram.extent, myHistogram.width, myHistogram.height, feedback,
                                [&]( const VlmRasterBlock & b )
  {
    const quint64 count = static_cast< quint64 >( b.width() ) * b.height();
    for ( quint64 i = 0; i < count; ++i )
    {
      if ( b.isNoData( i ) )
        continue;
      const double v = b.value( i );
      if ( std::isnan( v ) )
        continue;
      int index;
      // Bytes from 0 to 255 in 256 bins have a bin size of 255 / 256, so 254 gives 254.996 and
      // falls in bin 254.
      if ( binSize > 0 )
        index = static_cast< int >( std::floor( ( v - lo ) / binSize ) );
      else
        index = v == lo ? 0 : ( v < lo ? -1 : bins );
      // The maximum would fall one past the end (255 gives 256 in the byte case), so it is counted
      // in the last bin. With equal bounds this also moves the values at the bound to the last
      // bin.
      if ( v == hi )
        index = bins - 1;
      if ( index < 0 || index >= bins )
      {
        // Skipped values do not add to nonNull either, so that it stays equal to the sum of the
        // bins.
        if ( !includeOutOfRange )
          continue;
        index = index < 0 ? 0 : bins - 1;
      }
      vec[index] += 1;
      ++nonNull;
    }
  } );
  if ( !ok )
    return myHistogram;
  myHistogram.nonNullCount = nonNull;
  myHistogram.valid = true;
  mHistograms.append( myHistogram );
  return myHistogram;
}

// Finds the values below which the fractions lowerCount and upperCount of the cells lie, by adding
// up histogram bins from the lowest. The precision is that of one bin, and of the sample when
// sampleSize reduces the grid.
void VlmRasterInterface::cumulativeCut( int bandNo, double lowerCount, double upperCount, double &lowerValue, double &upperValue,
                                        const VlmRectangle &extent, int sampleSize )
{
  const Velm::DataType type = sourceDataType( bandNo );
  const bool integer = type == Velm::Byte || type == Velm::UInt16 || type == Velm::Int16 || type == Velm::UInt32 || type == Velm::Int32;
  const VlmRasterBandStats stats = bandStatistics( bandNo, VlmRasterBandStats::Min | VlmRasterBandStats::Max, extent, sampleSize );
  if ( !stats.elementCount )
  {
    // No valid cells: there is no value at either fraction.
    lowerValue = upperValue = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  int bins = 1000;
  if ( integer )
  {
    const double range = stats.maximumValue - stats.minimumValue + 1;
    bins = range > 0 && range <= 100000 ? static_cast< int >( range ) : 1000;
  }
  // Integer bands: one bin per value, so that the cut values are values of the band.
  const double maximum = integer && bins == static_cast< int >( stats.maximumValue - stats.minimumValue + 1 ) ? stats.minimumValue + bins : stats.maximumValue;
  const VlmRasterHistogram h = histogram( bandNo, bins, stats.minimumValue, maximum, extent, sampleSize, false );
  if ( !h.valid || !h.nonNullCount )
    return;
  const double binSize = ( h.maximum - h.minimum ) / h.binCount;
  // The fractions become cell counts: 0.02 and 0.98 of 1000 counted cells are 20 and 980.
  const double lowerLimit = lowerCount * h.nonNullCount;
  const double upperLimit = upperCount * h.nonNullCount;
  bool lowerFound = false;
  double cumulative = 0;
  for ( int i = 0; i < h.binCount; ++i )
  {
    cumulative += h.histogramVector.at( i );
    // Strictly greater, so that a fraction of 0 skips empty bins and gives the first one that
    // holds cells.
    if ( !lowerFound && cumulative > lowerLimit )
    {
      lowerValue = h.minimum + i * binSize;
      lowerFound = true;
    }
    if ( cumulative >= upperLimit )
    {
      // Both limits can fall in this bin (equal fractions): the lower one is this bin too.
      if ( !lowerFound )
        lowerValue = h.minimum + i * binSize;
      // With one bin per value the lower edge is the value itself, so the last of the 11 bins
      // above gives 20. Other types take the upper edge, so that the cut includes the whole bin.
      upperValue = integer ? h.minimum + i * binSize : h.minimum + ( i + 1 ) * binSize;
      break;
    }
  }
}
