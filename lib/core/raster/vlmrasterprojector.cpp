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

  // How far an interpolated position may stray from the exact one, in source cells: small
  // enough that interpolation changes the cell of a pixel only where its centre is within a
  // few ten-thousandths of a cell of an edge.
  const double APPROXIMATION_TOLERANCE = 2e-4;

  // Points on each edge of a block's outline, corners included.
  const int OUTLINE_STEPS = 21;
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

bool VlmRasterProjector::mapPixels( const VlmRectangle &extent, int width, int height, const VlmRasterSampler::Grid &grid,
                                    std::vector<double> &xs, std::vector<double> &ys, VlmRectangle &found,
                                    std::vector<double> &outlineX, std::vector<double> &outlineY, VlmRasterBlockFeedback *feedback ) const
{
  const bool identity = mSrcCRS == mDestCRS;
  VlmCoordinateTransform ct;
  if ( !identity )
    ct = VlmCoordinateTransform( mSrcCRS, mDestCRS, mSrcDatumTransform, mDestDatumTransform );
  const double xRes = extent.width() / width;
  const double yRes = extent.height() / height;
  const quint64 count = static_cast< quint64 >( width ) * height;
  xs.assign( count, 0.0 );
  ys.assign( count, 0.0 );
  found.setMinimal();

  std::vector<double> bx, by, fx, fy, zs;
  const bool webMercator = !identity && isWebMercatorOfGeographic();
  // Transforms n destination positions in place into the source system; a point that does
  // not transform, or that does not map back within half a pixel of where it was, becomes NaN.
  // Outside the part of the plane that the map's system covers (beyond the antimeridian, the
  // outline of a world projection) the inverse still answers with a wrapped or clamped
  // position, which the way back shows.
  auto toSource = [&]( int n, double *px, double *py )
  {
    if ( identity || n == 0 )
      return;
    fx.assign( px, px + n );
    fy.assign( py, py + n );
    if ( webMercator )
    {
      webMercatorToGeographic( n, px, py );
    }
    else
    {
      // points that do not transform come back as infinite values (and the call throws); the
      // others are still good
      zs.assign( n, 0.0 );
      try
      {
        ct.transformCoords( n, px, py, zs.data(), VlmCoordinateTransform::ReverseTransform );
      }
      catch ( ... )
      {
      }
    }
    bx.assign( px, px + n );
    by.assign( py, py + n );
    zs.assign( n, 0.0 );
    try
    {
      ct.transformCoords( n, bx.data(), by.data(), zs.data(), VlmCoordinateTransform::ForwardTransform );
    }
    catch ( ... )
    {
    }
    for ( int i = 0; i < n; ++i )
    {
      const bool ok = std::fabs( bx[i] - fx[i] ) <= 0.5 * xRes && std::fabs( by[i] - fy[i] ) <= 0.5 * yRes
                      && std::isfinite( px[i] ) && std::isfinite( py[i] );
      if ( !ok )
        px[i] = std::numeric_limits<double>::quiet_NaN();
    }
  };

  std::vector<double> rowX, rowY;
  // Transforms the pixel centres of the listed columns of one row exactly into x and y.
  auto exact = [&]( const std::vector<int> &columns, double my, double *x, double *y )
  {
    const int n = static_cast< int >( columns.size() );
    if ( n == 0 )
      return;
    rowX.resize( n );
    rowY.resize( n );
    for ( int i = 0; i < n; ++i )
    {
      rowX[i] = extent.xMinimum() + ( columns[i] + 0.5 ) * xRes;
      rowY[i] = my;
    }
    toSource( n, rowX.data(), rowY.data() );
    for ( int i = 0; i < n; ++i )
    {
      x[columns[i]] = rowX[i];
      y[columns[i]] = rowY[i];
    }
  };

  // Approximate: exact points every few pixels and in the middle between them; where the
  // middle lies on the straight line between its neighbours (within a small part of a source
  // cell) the pixels between are interpolated, elsewhere each is transformed exactly.
  const int step = ( !identity && mPrecision == Approximate && grid.isValid() && width > 32 ) ? 16 : 1;
  const double tolX = APPROXIMATION_TOLERANCE * grid.xRes;
  const double tolY = APPROXIMATION_TOLERANCE * grid.yRes;
  const double centre = wrapCentre( mSrcCRS, grid );
  std::vector<int> cols, rest;
  std::vector<double> midX, midY;
  for ( int row = 0; row < height; ++row )
  {
    if ( feedback && feedback->isCanceled() )
      return false;
    double *x = xs.data() + static_cast< quint64 >( row ) * width;
    double *y = ys.data() + static_cast< quint64 >( row ) * width;
    const double my = extent.yMaximum() - ( row + 0.5 ) * yRes;
    if ( step == 1 )
    {
      cols.resize( width );
      for ( int col = 0; col < width; ++col )
        cols[col] = col;
      exact( cols, my, x, y );
    }
    else
    {
      // the nodes, then the middles of the segments between them
      cols.clear();
      for ( int col = 0; col < width - 1; col += step )
        cols.push_back( col );
      cols.push_back( width - 1 );
      const int nodes = static_cast< int >( cols.size() );
      exact( cols, my, x, y );
      cols.clear();
      for ( int i = 0; i + 1 < nodes; ++i )
      {
        const int c0 = i * step;
        const int c1 = std::min( c0 + step, width - 1 );
        cols.push_back( ( c0 + c1 ) / 2 );
      }
      midX.assign( width, 0.0 );
      midY.assign( width, 0.0 );
      exact( cols, my, midX.data(), midY.data() );
      rest.clear();
      for ( int i = 0; i + 1 < nodes; ++i )
      {
        const int c0 = i * step;
        const int c1 = std::min( c0 + step, width - 1 );
        const int cm = ( c0 + c1 ) / 2;
        bool linear = !std::isnan( x[c0] ) && !std::isnan( x[c1] ) && !std::isnan( midX[cm] ) && c1 > c0;
        if ( linear )
        {
          const double t = static_cast< double >( cm - c0 ) / ( c1 - c0 );
          linear = std::fabs( x[c0] + t * ( x[c1] - x[c0] ) - midX[cm] ) <= tolX
                   && std::fabs( y[c0] + t * ( y[c1] - y[c0] ) - midY[cm] ) <= tolY;
        }
        if ( linear )
        {
          for ( int c = c0 + 1; c < c1; ++c )
          {
            const double t = static_cast< double >( c - c0 ) / ( c1 - c0 );
            x[c] = x[c0] + t * ( x[c1] - x[c0] );
            y[c] = y[c0] + t * ( y[c1] - y[c0] );
          }
          x[cm] = midX[cm];
          y[cm] = midY[cm];
        }
        else
        {
          for ( int c = c0 + 1; c < c1; ++c )
            rest.push_back( c );
        }
      }
      exact( rest, my, x, y );
    }
    for ( int col = 0; col < width; ++col )
    {
      if ( std::isnan( x[col] ) )
        continue;
      if ( !std::isnan( centre ) )
        x[col] = wrapped( x[col], centre );
      found.setXMinimum( std::min( found.xMinimum(), x[col] ) );
      found.setXMaximum( std::max( found.xMaximum(), x[col] ) );
      found.setYMinimum( std::min( found.yMinimum(), y[col] ) );
      found.setYMaximum( std::max( found.yMaximum(), y[col] ) );
    }
  }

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
  if ( !std::isnan( centre ) )
  {
    for ( double &x : outlineX )
      if ( !std::isnan( x ) )
        x = wrapped( x, centre );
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

  // 1. Where each pixel centre lies in the source.
  VlmRasterSampler::Grid grid = VlmRasterSampler::Grid::of( source );
  std::vector<double> xs, ys;
  std::vector<double> outlineX, outlineY;
  VlmRectangle found;
  if ( !mapPixels( extent, width, height, grid, xs, ys, found, outlineX, outlineY, feedback ) )
    return out.release();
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

  // 2. The window of whole source cells that the positions reach, and the kernel for the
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

  // 3. The samples.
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
