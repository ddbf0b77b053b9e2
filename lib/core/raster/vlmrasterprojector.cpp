#include "vlmrasterprojector.h"
#include "vlmhillshaderenderer.h"
#include "vlmrasterresamplefilter.h"
#include "vlmgdalprovider.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

VlmRasterProjector::VlmRasterProjector()
  : VlmRasterInterface( nullptr )
{
}

VlmRasterProjector *VlmRasterProjector::clone() const
{
  VlmRasterProjector *projector = new VlmRasterProjector;
  projector->mSrcCRS = mSrcCRS;
  projector->mDestCRS = mDestCRS;
  projector->mSrcDatumTransform = mSrcDatumTransform;
  projector->mDestDatumTransform = mDestDatumTransform;
  projector->mPrecision = mPrecision;
  projector->setOn( on() );
  return projector;
}

int VlmRasterProjector::bandCount() const
{
  return mInput ? mInput->bandCount() : 0;
}

Velm::DataType VlmRasterProjector::dataType( int bandNo ) const
{
  return mInput ? mInput->dataType( bandNo ) : Velm::UnknownDataType;
}

void VlmRasterProjector::setCrs( const VlmCoordinateReferenceSystem &srcCRS, const VlmCoordinateReferenceSystem &destCRS, int srcDatumTransform, int destDatumTransform )
{
  mSrcCRS = srcCRS;
  mDestCRS = destCRS;
  mSrcDatumTransform = srcDatumTransform;
  mDestDatumTransform = destDatumTransform;
}

QString VlmRasterProjector::precisionLabel( Precision precision )
{
  switch ( precision )
  {
    case Approximate: return QCoreApplication::translate( "VlmRasterProjector", "Approximate" );
    case Exact: return QCoreApplication::translate( "VlmRasterProjector", "Exact" );
  }
  return QStringLiteral( "Unknown" );
}

namespace
{
  // Longitudes of a geographic source are taken modulo 360 as GDAL's warper takes them: into
  // the extent's own range, by its central longitude, where the extent crosses the antimeridian
  // (a grid in 0..360, or one whose cells are centred on -180), into -180..180 otherwise. NaN
  // for a source in another kind of system.
  double wrapCentre( const VlmCoordinateReferenceSystem &crs, const VlmRasterSampler::Grid &grid )
  {
    if ( !grid.isValid() || !crs.isValid() || !crs.isGeographic() )
      return std::numeric_limits<double>::quiet_NaN();
    const double xMax = grid.xMin + grid.cols * grid.xRes;
    if ( grid.xMin >= -180.0 && xMax <= 180.0 )
      return 0.0;
    return 0.5 * ( grid.xMin + xMax );
  }

  double wrapped( double x, double centre )
  {
    // PROJ's own longitudes run from -180 to 180, both included
    if ( centre == 0.0 && x >= -180.0 && x <= 180.0 )
      return x;
    const double west = centre - 180.0;
    return west + ( x - west - 360.0 * std::floor( ( x - west ) / 360.0 ) );
  }

  /**
   * Web Mercator back to geographic WGS 84 as GDAL's own coordinate transformation computes it
   * (a closed form, not PROJ's, whose last digit differs for half the points): the positions
   * then fall on the same side of a cell edge or centre as in GDAL's warper.
   */
  void webMercatorToGeographic( int n, double *x, double *y )
  {
    constexpr double INV_R = 1.0 / 6378137.0;
    constexpr double TO_DEG = 180.0 / M_PI;
    for ( int i = 0; i < n; ++i )
    {
      if ( !std::isfinite( x[i] ) || !std::isfinite( y[i] ) )
        continue;
      x[i] = x[i] * INV_R * TO_DEG;
      y[i] = ( M_PI / 2 - 2 * std::atan( std::exp( -y[i] * INV_R ) ) ) * TO_DEG;
    }
  }

  // How far an interpolated position may stray from the exact one: this fraction of an output
  // pixel or of a cell read, whichever is larger. A pixel then shows another cell than its
  // exact position's only where that position lies that close to a cell edge (GDAL's warper
  // allows an eighth, which changes the cell of about a tenth of the pixels; a hundredth takes
  // little more time, the exact transforms being few either way).
  const double APPROXIMATION_TOLERANCE = 0.01;

  // Stretches of a row of at most this many pixels are transformed exactly.
  const int MIN_INTERPOLATED_SPAN = 4;

  // Points on each edge of a block's outline, corners included.
  const int OUTLINE_STEPS = 21;

  // Points along each axis of the block from which GDAL's warper chooses an overview.
  const int PROBE_STEPS = 10;
}

bool VlmRasterProjector::wrapsLongitudes( const VlmRasterInterface *input, const VlmCoordinateReferenceSystem &crs, const VlmRectangle &extent )
{
  const VlmRasterSampler::Grid grid = VlmRasterSampler::Grid::of( input );
  const double centre = wrapCentre( crs, grid );
  if ( std::isnan( centre ) )
    return false;
  return centre != 0.0 || extent.xMinimum() < -180.0 || extent.xMaximum() > 180.0;
}

bool VlmRasterProjector::isWebMercatorOfGeographic() const
{
  return mSrcDatumTransform < 0 && mDestDatumTransform < 0 && mSrcCRS.authid() == QLatin1String( "EPSG:4326" )
         && mDestCRS.authid() == QLatin1String( "EPSG:3857" );
}

namespace
{
  /**
   * Transforms destination positions into the source system, in place: a point that does not
   * transform, or that does not map back within half a pixel of where it was, becomes NaN.
   * Outside the part of the plane that the map's system covers (beyond the antimeridian, the
   * outline of a world projection) the inverse still answers with a wrapped or clamped
   * position, which the way back shows.
   */
  class ToSource
  {
    public:
      /**
       * From destCrs back into srcCrs, for destination pixels of xRes x yRes; webMercator: the
       * transform runs from geographic WGS 84 to web Mercator, with no datum transforms.
       */
      ToSource( const VlmCoordinateReferenceSystem &srcCrs, const VlmCoordinateReferenceSystem &destCrs, int srcDatumTransform,
                int destDatumTransform, bool webMercator, double xRes, double yRes )
        : mIdentity( srcCrs == destCrs ), mWebMercator( !mIdentity && webMercator ), mXRes( xRes ), mYRes( yRes )
      {
        if ( !mIdentity )
          mCt = VlmCoordinateTransform( srcCrs, destCrs, srcDatumTransform, destDatumTransform );
      }

      bool isIdentity() const { return mIdentity; }

      void operator()( int n, double *px, double *py )
      {
        if ( mIdentity || n == 0 )
          return;
        mFx.assign( px, px + n );
        mFy.assign( py, py + n );
        if ( mWebMercator )
        {
          webMercatorToGeographic( n, px, py );
        }
        else
        {
          // points that do not transform come back as infinite values (and the call throws);
          // the others are still good
          mZs.assign( n, 0.0 );
          try
          {
            mCt.transformCoords( n, px, py, mZs.data(), VlmCoordinateTransform::ReverseTransform );
          }
          catch ( ... )
          {
          }
        }
        mBx.assign( px, px + n );
        mBy.assign( py, py + n );
        mZs.assign( n, 0.0 );
        try
        {
          mCt.transformCoords( n, mBx.data(), mBy.data(), mZs.data(), VlmCoordinateTransform::ForwardTransform );
        }
        catch ( ... )
        {
        }
        for ( int i = 0; i < n; ++i )
        {
          const bool ok = std::fabs( mBx[i] - mFx[i] ) <= 0.5 * mXRes && std::fabs( mBy[i] - mFy[i] ) <= 0.5 * mYRes
                          && std::isfinite( px[i] ) && std::isfinite( py[i] );
          if ( !ok )
            px[i] = std::numeric_limits<double>::quiet_NaN();
        }
      }

    private:
      VlmCoordinateTransform mCt;
      bool mIdentity;
      bool mWebMercator;
      double mXRes;
      double mYRes;
      std::vector<double> mFx, mFy, mBx, mBy, mZs;
  };

  // A stretch of one row of pixels whose end pixels have exact positions.
  struct Segment
  {
    int row;
    int c0;
    int c1;
  };
}

void VlmRasterProjector::mapOutline( const VlmRectangle &extent, int width, int height, const VlmRasterSampler::Grid &grid,
                                     std::vector<double> &outlineX, std::vector<double> &outlineY,
                                     std::vector<double> &probeX, std::vector<double> &probeY ) const
{
  const double xRes = extent.width() / width;
  const double yRes = extent.height() / height;
  ToSource toSource( mSrcCRS, mDestCRS, mSrcDatumTransform, mDestDatumTransform, isWebMercatorOfGeographic(), xRes, yRes );

  // The block's outline, OUTLINE_STEPS points along each edge with the corners (the points
  // from which GDAL's warper takes the source window and the kernel's scale).
  outlineX.clear();
  outlineY.clear();
  for ( int i = 0; i < OUTLINE_STEPS; ++i )
  {
    const double t = static_cast< double >( i ) / ( OUTLINE_STEPS - 1 );
    const double px[4] = { t * width, t * width, 0.0, static_cast< double >( width ) };
    const double py[4] = { 0.0, static_cast< double >( height ), t * height, t * height };
    for ( int k = 0; k < 4; ++k )
    {
      outlineX.push_back( extent.xMinimum() + px[k] * xRes );
      outlineY.push_back( extent.yMaximum() - py[k] * yRes );
    }
  }
  toSource( static_cast< int >( outlineX.size() ), outlineX.data(), outlineY.data() );
  // The warper's points for the overview: 10 x 10 over the block, its edges included.
  probeX.clear();
  probeY.clear();
  for ( int i = 0; i < PROBE_STEPS; ++i )
    for ( int j = 0; j < PROBE_STEPS; ++j )
    {
      probeX.push_back( extent.xMinimum() + width * ( static_cast< double >( i ) / ( PROBE_STEPS - 1 ) ) * xRes );
      probeY.push_back( extent.yMaximum() - height * ( static_cast< double >( j ) / ( PROBE_STEPS - 1 ) ) * yRes );
    }
  toSource( static_cast< int >( probeX.size() ), probeX.data(), probeY.data() );
  const double centre = wrapCentre( mSrcCRS, grid );
  if ( !std::isnan( centre ) )
  {
    for ( std::vector<double> *list : { &outlineX, &probeX } )
      for ( double &x : *list )
        if ( !std::isnan( x ) )
          x = wrapped( x, centre );
  }
}

bool VlmRasterProjector::mapPixels( const VlmRectangle &extent, int width, int height, const VlmRasterSampler::Grid &grid,
                                    double cellXRes, double cellYRes, std::vector<double> &xs, std::vector<double> &ys,
                                    VlmRectangle &found, VlmRasterBlockFeedback *feedback ) const
{
  const double xRes = extent.width() / width;
  const double yRes = extent.height() / height;
  const quint64 count = static_cast< quint64 >( width ) * height;
  xs.assign( count, 0.0 );
  ys.assign( count, 0.0 );
  found.setMinimal();
  ToSource toSource( mSrcCRS, mDestCRS, mSrcDatumTransform, mDestDatumTransform, isWebMercatorOfGeographic(), xRes, yRes );

  std::vector<double> px, py;
  std::vector<quint64> targets;
  // Transforms the pixel centres listed (as indices into the block) exactly.
  auto exact = [&]()
  {
    const int n = static_cast< int >( targets.size() );
    px.resize( n );
    py.resize( n );
    for ( int i = 0; i < n; ++i )
    {
      px[i] = extent.xMinimum() + ( static_cast< double >( targets[i] % width ) + 0.5 ) * xRes;
      py[i] = extent.yMaximum() - ( static_cast< double >( targets[i] / width ) + 0.5 ) * yRes;
    }
    toSource( n, px.data(), py.data() );
    for ( int i = 0; i < n; ++i )
    {
      xs[targets[i]] = px[i];
      ys[targets[i]] = py[i];
    }
    targets.clear();
  };

  const double centre = wrapCentre( mSrcCRS, grid );
  if ( toSource.isIdentity() || mPrecision == Exact || width < 3 )
  {
    // Every pixel centre exactly, a row at a time.
    for ( int row = 0; row < height; ++row )
    {
      if ( feedback && feedback->isCanceled() )
        return false;
      for ( int col = 0; col < width; ++col )
        targets.push_back( static_cast< quint64 >( row ) * width + col );
      exact();
    }
  }
  else
  {
    // Approximate, as GDAL's approximate transformer: the positions of a row's first and last
    // pixels and of the one in the middle are exact; where the middle lies on the straight line
    // between the ends within the tolerance, the pixels between are interpolated along it,
    // elsewhere each half is taken in the same way, down to stretches of a few pixels, which
    // are transformed exactly. The tolerance is a fraction of the larger of an output pixel
    // (the distance in the source between neighbouring pixels of the stretch) and a cell of
    // the grid that is read; points that do not transform make their stretch split too. All
    // the rows go one level at a time, so that every level is one call of the transform.
    std::vector<Segment> segments, next;
    segments.reserve( height );
    for ( int row = 0; row < height; ++row )
    {
      const quint64 first = static_cast< quint64 >( row ) * width;
      targets.push_back( first );
      targets.push_back( first + width - 1 );
      segments.push_back( Segment{ row, 0, width - 1 } );
    }
    exact();
    while ( !segments.empty() )
    {
      if ( feedback && feedback->isCanceled() )
        return false;
      // the stretches short enough to be transformed whole, and the middles of the others
      next.clear();
      for ( const Segment &s : segments )
      {
        const quint64 base = static_cast< quint64 >( s.row ) * width;
        if ( s.c1 - s.c0 <= MIN_INTERPOLATED_SPAN )
        {
          for ( int c = s.c0 + 1; c < s.c1; ++c )
            targets.push_back( base + c );
        }
        else
        {
          targets.push_back( base + ( s.c0 + s.c1 ) / 2 );
          next.push_back( s );
        }
      }
      exact();
      segments.clear();
      for ( const Segment &s : next )
      {
        const quint64 base = static_cast< quint64 >( s.row ) * width;
        const int cm = ( s.c0 + s.c1 ) / 2;
        const double x0 = xs[base + s.c0], y0 = ys[base + s.c0];
        const double x1 = xs[base + s.c1], y1 = ys[base + s.c1];
        const double xm = xs[base + cm], ym = ys[base + cm];
        bool linear = !std::isnan( x0 ) && !std::isnan( x1 ) && !std::isnan( xm );
        if ( linear )
        {
          const double span = s.c1 - s.c0;
          const double pixel = std::hypot( x1 - x0, y1 - y0 ) / span;
          const double t = ( cm - s.c0 ) / span;
          linear = std::fabs( x0 + t * ( x1 - x0 ) - xm ) <= APPROXIMATION_TOLERANCE * std::max( pixel, cellXRes )
                   && std::fabs( y0 + t * ( y1 - y0 ) - ym ) <= APPROXIMATION_TOLERANCE * std::max( pixel, cellYRes );
        }
        if ( linear )
        {
          const double span = s.c1 - s.c0;
          for ( int c = s.c0 + 1; c < s.c1; ++c )
          {
            if ( c == cm )
              continue;
            const double t = ( c - s.c0 ) / span;
            xs[base + c] = x0 + t * ( x1 - x0 );
            ys[base + c] = y0 + t * ( y1 - y0 );
          }
        }
        else
        {
          segments.push_back( Segment{ s.row, s.c0, cm } );
          segments.push_back( Segment{ s.row, cm, s.c1 } );
        }
      }
    }
  }

  for ( quint64 i = 0; i < count; ++i )
  {
    if ( std::isnan( xs[i] ) )
      continue;
    if ( !std::isnan( centre ) )
      xs[i] = wrapped( xs[i], centre );
    found.setXMinimum( std::min( found.xMinimum(), xs[i] ) );
    found.setXMaximum( std::max( found.xMaximum(), xs[i] ) );
    found.setYMinimum( std::min( found.yMinimum(), ys[i] ) );
    found.setYMaximum( std::max( found.yMaximum(), ys[i] ) );
  }
  return true;
}

VlmRasterBlock *VlmRasterProjector::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  if ( !mInput )
    return new VlmRasterBlock();
  if ( width <= 0 || height <= 0 )
  {
    // A block of no pixels is no block.
    VlmRasterBlock *none = new VlmRasterBlock();
    none->setValid( false );
    return none;
  }
  if ( !on() || !mSrcCRS.isValid() || !mDestCRS.isValid() || ( mSrcCRS == mDestCRS && !wrapsLongitudes( mInput, mSrcCRS, extent ) ) )
    return mInput->block( bandNo, extent, width, height, feedback );
  if ( mSrcCRS != mDestCRS && !VlmCoordinateTransform( mSrcCRS, mDestCRS, mSrcDatumTransform, mDestDatumTransform ).isValid() )
    return new VlmRasterBlock();

  // The resample filter before the projector: its kernel is applied here, at the positions
  // that the pixels map to, on the cells as its own input renders them.
  VlmRasterInterface *source = mInput;
  VlmRasterSampler::Method zoomedIn = VlmRasterSampler::Nearest;
  VlmRasterSampler::Method zoomedOut = VlmRasterSampler::Nearest;
  if ( const VlmRasterResampleFilter *filter = dynamic_cast< const VlmRasterResampleFilter * >( mInput ) )
  {
    if ( filter->on() && mInput->input() )
    {
      zoomedIn = VlmRasterSampler::methodOf( filter->zoomedInResampler() );
      zoomedOut = VlmRasterSampler::methodOf( filter->zoomedOutResampler() );
      if ( zoomedIn != VlmRasterSampler::Nearest || zoomedOut != VlmRasterSampler::Nearest )
        source = mInput->input();
    }
  }

  std::unique_ptr< VlmRasterBlock > out( new VlmRasterBlock( source->dataType( bandNo ), width, height ) );
  if ( !out->isValid() )
    return out.release();
  // Colour blocks carry no-data as the transparent colour in their image; rows left by a
  // cancelled rendering stay transparent too.
  if ( VlmRasterBlock::typeIsColor( out->dataType() ) )
    out->setIsNoData();

  // 1. Where the block's outline and the warper's points over it lie in the source.
  VlmRasterSampler::Grid grid = VlmRasterSampler::Grid::of( source );
  std::vector<double> outlineX, outlineY, probeX, probeY;
  mapOutline( extent, width, height, grid, outlineX, outlineY, probeX, probeY );
  // A rotated GDAL raster: the positions go through the inverse of its full geotransform into
  // the space of its own cells, which are read as they are (as GDAL's warper reads them).
  VlmGdalProvider *rotated = dynamic_cast< VlmGdalProvider * >( source );
  if ( rotated && !rotated->isRotated() )
    rotated = nullptr;
  // A rotated GDAL raster under stages of its own (its renderer and filters): copies of the
  // stages render its cells in cell space, from a view of the provider that shows them as they
  // are, so that each pixel takes the colour of the cell that contains its position rather
  // than the colour of the north-up view's pixel there (a second resampling).
  std::unique_ptr< VlmGdalProvider > cellView;
  std::vector< std::unique_ptr< VlmRasterInterface > > cellStages;
  VlmRasterInterface *cellSource = nullptr;
  if ( !rotated )
  {
    std::vector< VlmRasterInterface * > stages;
    VlmRasterInterface *below = source;
    while ( below && !dynamic_cast< VlmGdalProvider * >( below ) )
    {
      stages.push_back( below );
      below = below->input();
    }
    VlmGdalProvider *bottom = dynamic_cast< VlmGdalProvider * >( below );
    bool cellwise = bottom && bottom->isRotated() && !stages.empty();
    // a hillshade reads the cell size from the extent: in cell space it would be one unit
    for ( VlmRasterInterface *stage : stages )
      cellwise = cellwise && !dynamic_cast< VlmHillshadeRenderer * >( stage );
    if ( cellwise )
    {
      cellView.reset( bottom->cellSpaceView() );
      VlmRasterInterface *input = cellView.get();
      for ( auto it = stages.rbegin(); cellwise && it != stages.rend(); ++it )
      {
        std::unique_ptr< VlmRasterInterface > copy( ( *it )->clone() );
        cellwise = copy && copy->setInput( input );
        input = copy.get();
        cellStages.push_back( std::move( copy ) );
      }
      if ( cellwise )
      {
        cellSource = input;
        rotated = bottom;
      }
    }
  }
  // 2. The overview of a GDAL raster that GDAL's warper reads (gdalwarp -ovr AUTO), chosen by
  // the columns of the raster that the warper's points over the block span per pixel; its cells
  // are then the grid that the pixels sample.
  const VlmGdalProvider *gdal = rotated ? nullptr : dynamic_cast< const VlmGdalProvider * >( source->sourceInput() );
  if ( gdal && grid.cols == gdal->xSize() && grid.rows == gdal->ySize() )
  {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for ( size_t i = 0; i < probeX.size(); ++i )
    {
      if ( std::isnan( probeX[i] ) || std::isnan( probeY[i] ) )
        continue;
      lo = std::min( lo, grid.column( probeX[i] ) );
      hi = std::max( hi, grid.column( probeX[i] ) );
    }
    const int overview = hi > lo ? gdal->warpOverview( ( hi - lo ) / width ) : -1;
    const VlmRasterSampler::Grid cells = overview >= 0 ? gdal->overviewGrid( overview ) : VlmRasterSampler::Grid();
    if ( cells.isValid() )
      grid = cells;
  }

  // 3. Where each pixel centre lies in the source, approximately within a fraction of an output
  // pixel or of a cell read (of the overview where one is read).
  std::vector<double> xs, ys;
  VlmRectangle found;
  if ( !mapPixels( extent, width, height, grid, grid.xRes, grid.yRes, xs, ys, found, feedback ) )
    return out.release();
  if ( rotated && grid.isValid() )
  {
    grid = rotated->cellGrid();
    found.setMinimal();
    for ( size_t i = 0; i < xs.size(); ++i )
    {
      if ( std::isnan( xs[i] ) || std::isnan( ys[i] ) )
        continue;
      rotated->toCellSpace( xs[i], ys[i] );
      found.setXMinimum( std::min( found.xMinimum(), xs[i] ) );
      found.setXMaximum( std::max( found.xMaximum(), xs[i] ) );
      found.setYMinimum( std::min( found.yMinimum(), ys[i] ) );
      found.setYMaximum( std::max( found.yMaximum(), ys[i] ) );
    }
  }
  if ( !grid.isValid() || found.xMinimum() > found.xMaximum() )
  {
    out->setIsNoData();
    return out.release();
  }

  // 4. The window of whole source cells that the positions reach, and the kernel for the
  // output's resolution against the source's (GDAL's ratio of the two sizes).
  VlmRasterSampler::Window window;
  if ( !VlmRasterSampler::window( grid, found, 0, 0, window ) )
  {
    out->setIsNoData();
    return out.release();
  }
  // The span of the block in source cells: its outline's positions and its pixel centres',
  // unclipped, in fractional columns and rows.
  double col0 = std::min( grid.column( found.xMinimum() ), grid.column( found.xMaximum() ) );
  double col1 = std::max( grid.column( found.xMinimum() ), grid.column( found.xMaximum() ) );
  double row0 = std::min( grid.row( found.yMinimum() ), grid.row( found.yMaximum() ) );
  double row1 = std::max( grid.row( found.yMinimum() ), grid.row( found.yMaximum() ) );
  for ( size_t i = 0; i < outlineX.size(); ++i )
  {
    double x = outlineX[i];
    double y = outlineY[i];
    if ( std::isnan( x ) || std::isnan( y ) )
      continue;
    if ( rotated )
      rotated->toCellSpace( x, y );
    const double col = grid.column( x );
    const double row = grid.row( y );
    col0 = std::min( col0, col );
    col1 = std::max( col1, col );
    row0 = std::min( row0, row );
    row1 = std::max( row1, row );
  }
  const double xScale = VlmRasterSampler::kernelScale( col0, col1, grid.cols, width );
  const double yScale = VlmRasterSampler::kernelScale( row0, row1, grid.rows, height );
  const bool zoomIn = static_cast< double >( width ) * height >= static_cast< double >( window.cols ) * window.rows;
  const VlmRasterSampler::Method method = zoomIn ? zoomedIn : zoomedOut;
  const int pad = VlmRasterSampler::kernelPad( method, std::min( xScale, yScale ) );
  // The cells at the source's own resolution, unless there are far more than pixels (a large
  // raster seen whole): then every few cells.
  const double maxCells = std::max( 16.0 * width * height, 4.0e6 );
  VlmRasterSampler::window( grid, found, pad, maxCells, window );

  std::unique_ptr< VlmRasterBlock > src( cellSource ? cellSource->block( bandNo, window.extent( grid ), window.width(), window.height(), feedback )
                                         : rotated ? rotated->cellBlock( bandNo, window )
                                         : source->block( bandNo, window.extent( grid ), window.width(), window.height(), feedback ) );
  if ( !src || !src->isValid() || src->width() != window.width() || src->height() != window.height() )
  {
    out->setValid( false );
    return out.release();
  }
  if ( src->hasNoDataValue() )
    out->setNoDataValue( src->noDataValue() );

  // 5. The samples.
  VlmRasterSampler::sample( *src, grid, window, xs.data(), ys.data(), *out, method, xScale, yScale );
  return out.release();
}

bool VlmRasterProjector::destExtentSize( const VlmRectangle &srcExtent, int srcXSize, int srcYSize, VlmRectangle &destExtent, int &destXSize, int &destYSize )
{
  if ( !mSrcCRS.isValid() || !mDestCRS.isValid() )
    return false;
  const VlmCoordinateTransform ct( mSrcCRS, mDestCRS, mSrcDatumTransform, mDestDatumTransform );
  return extentSize( ct, srcExtent, srcXSize, srcYSize, destExtent, destXSize, destYSize );
}

bool VlmRasterProjector::extentSize( const VlmCoordinateTransform &ct, const VlmRectangle &srcExtent, int srcXSize, int srcYSize,
                                     VlmRectangle &destExtent, int &destXSize, int &destYSize )
{
  if ( srcExtent.isEmpty() || srcXSize <= 0 || srcYSize <= 0 || !ct.isValid() )
    return false;
  try
  {
    destExtent = ct.transformBoundingBox( srcExtent );
  }
  catch ( ... )
  {
    return false;
  }
  if ( destExtent.isEmpty() )
    return false;
  // The same number of pixels, square in the destination system.
  const double res = std::sqrt( destExtent.width() * destExtent.height() / ( static_cast< double >( srcXSize ) * srcYSize ) );
  if ( !( res > 0 ) )
    return false;
  destXSize = std::max( 1, static_cast< int >( std::ceil( destExtent.width() / res ) ) );
  destYSize = std::max( 1, static_cast< int >( std::ceil( destExtent.height() / res ) ) );
  return true;
}
