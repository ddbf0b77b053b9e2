#include "vlmrasterprojector.h"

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

VlmRasterBlock *VlmRasterProjector::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  if ( !mInput )
    return new VlmRasterBlock();
  if ( !on() || !mSrcCRS.isValid() || !mDestCRS.isValid() || mSrcCRS == mDestCRS )
    return mInput->block( bandNo, extent, width, height, feedback );

  VlmCoordinateTransform ct( mSrcCRS, mDestCRS, mSrcDatumTransform, mDestDatumTransform );
  if ( !ct.isValid() || width <= 0 || height <= 0 )
    return new VlmRasterBlock();

  std::unique_ptr< VlmRasterBlock > out( new VlmRasterBlock( mInput->dataType( bandNo ), width, height ) );
  if ( !out->isValid() )
    return out.release();

  const double xRes = extent.width() / width;
  const double yRes = extent.height() / height;
  const bool color = VlmRasterBlock::typeIsColor( mInput->dataType( bandNo ) );
  // Colour blocks carry no-data as the transparent colour in their image; rows left by a
  // cancelled rendering stay transparent too.
  if ( color )
    out->setIsNoData();
  auto setNoData = [&out, color]( quint64 index )
  {
    if ( color )
      out->setColor( index, VlmRasterBlock::NO_DATA_COLOR );
    else
      out->setIsNoData( index );
  };

  const VlmRectangle inputExtent = mInput->extent();
  double inXRes = 0, inYRes = 0;
  if ( mInput->xSize() > 0 && mInput->ySize() > 0 && !inputExtent.isEmpty() )
  {
    inXRes = inputExtent.width() / mInput->xSize();
    inYRes = inputExtent.height() / mInput->ySize();
  }

  // Every pixel centre to the layer's system first: the source extent to read is the box of
  // the points found, exact also where a box of sampled points misses a pole or the
  // antimeridian inside the view.
  const quint64 count = static_cast< quint64 >( width ) * height;
  std::vector<double> xs( count ), ys( count );
  std::vector<int> cols;
  std::vector<double> bx, by, fx, fy, zs;
  // Transforms the pixel centres of the listed columns of one row exactly into x and y; a
  // point that does not transform, or that does not map back onto its own pixel, becomes NaN.
  // Outside the part of the plane that the map's system covers (beyond the antimeridian, the
  // outline of a world projection) the inverse still answers with a wrapped or clamped
  // position, which the way back shows.
  auto exact = [&]( const std::vector<int> &columns, double my, double *x, double *y )
  {
    const int n = static_cast< int >( columns.size() );
    if ( n == 0 )
      return;
    bx.resize( n );
    by.resize( n );
    fx.resize( n );
    fy.resize( n );
    zs.assign( n, 0.0 );
    for ( int i = 0; i < n; ++i )
    {
      bx[i] = extent.xMinimum() + ( columns[i] + 0.5 ) * xRes;
      by[i] = my;
    }
    // Points that do not transform come back as infinite values (and the call throws); the
    // others are still good.
    try
    {
      ct.transformCoords( n, bx.data(), by.data(), zs.data(), VlmCoordinateTransform::ReverseTransform );
    }
    catch ( ... )
    {
    }
    std::copy( bx.begin(), bx.end(), fx.begin() );
    std::copy( by.begin(), by.end(), fy.begin() );
    zs.assign( n, 0.0 );
    try
    {
      ct.transformCoords( n, fx.data(), fy.data(), zs.data(), VlmCoordinateTransform::ForwardTransform );
    }
    catch ( ... )
    {
    }
    for ( int i = 0; i < n; ++i )
    {
      const double mx = extent.xMinimum() + ( columns[i] + 0.5 ) * xRes;
      const bool ok = std::fabs( fx[i] - mx ) <= 0.5 * xRes && std::fabs( fy[i] - my ) <= 0.5 * yRes
                      && std::isfinite( bx[i] ) && std::isfinite( by[i] );
      x[columns[i]] = ok ? bx[i] : std::numeric_limits<double>::quiet_NaN();
      y[columns[i]] = by[i];
    }
  };

  // Approximate: exact points every few pixels and in the middle between them; where the
  // middle lies on the straight line between its neighbours (within an eighth of a pixel's
  // step in the source) the pixels between are interpolated, elsewhere each is transformed
  // exactly.
  const int step = ( mPrecision == Approximate && inXRes > 0 && inYRes > 0 && width > 32 ) ? 16 : 1;
  std::vector<double> midX, midY;
  VlmRectangle found;
  found.setMinimal();
  bool any = false;
  for ( int row = 0; row < height; ++row )
  {
    if ( feedback && feedback->isCanceled() )
      return out.release();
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
      std::vector<int> rest;
      for ( int i = 0; i + 1 < nodes; ++i )
      {
        const int c0 = i * step;
        const int c1 = std::min( c0 + step, width - 1 );
        const int cm = ( c0 + c1 ) / 2;
        bool linear = !std::isnan( x[c0] ) && !std::isnan( x[c1] ) && !std::isnan( midX[cm] ) && c1 > c0;
        if ( linear )
        {
          const double t = static_cast< double >( cm - c0 ) / ( c1 - c0 );
          // an eighth of the way the source moves from one pixel to the next
          const double tol = 0.125 * std::hypot( x[c1] - x[c0], y[c1] - y[c0] ) / ( c1 - c0 );
          linear = std::fabs( x[c0] + t * ( x[c1] - x[c0] ) - midX[cm] ) <= tol
                   && std::fabs( y[c0] + t * ( y[c1] - y[c0] ) - midY[cm] ) <= tol;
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
      any = true;
      found.setXMinimum( std::min( found.xMinimum(), x[col] ) );
      found.setXMaximum( std::max( found.xMaximum(), x[col] ) );
      found.setYMinimum( std::min( found.yMinimum(), y[col] ) );
      found.setYMaximum( std::max( found.yMaximum(), y[col] ) );
    }
  }
  // A grid of the whole world in degrees whose columns are centred on -180 stops half a cell
  // short of 180 on one side: points in that seam take the edge column, the neighbour of the
  // cell they belong to.
  const double seam = mSrcCRS.isGeographic() && inputExtent.width() >= 360.0 - 1e-9 ? inXRes : 0.0;
  if ( !any )
  {
    out->setIsNoData();
    return out.release();
  }
  // Whole source cells around the points found, clipped to the input.
  VlmRectangle srcExtent( found.xMinimum() - inXRes, found.yMinimum() - inYRes, found.xMaximum() + inXRes, found.yMaximum() + inYRes );
  if ( !inputExtent.isEmpty() )
    srcExtent = srcExtent.intersect( inputExtent );
  if ( srcExtent.isEmpty() || !( srcExtent.width() > 0 ) || !( srcExtent.height() > 0 ) )
  {
    out->setIsNoData();
    return out.release();
  }
  int srcW = width;
  int srcH = height;
  if ( inXRes > 0 && inYRes > 0 )
  {
    // Never finer than the input's own pixels, never much coarser than the view's.
    srcW = std::max( 1, std::min( 2 * width, static_cast< int >( std::ceil( srcExtent.width() / inXRes - 1e-9 ) ) ) );
    srcH = std::max( 1, std::min( 2 * height, static_cast< int >( std::ceil( srcExtent.height() / inYRes - 1e-9 ) ) ) );
  }
  std::unique_ptr< VlmRasterBlock > src( mInput->block( bandNo, srcExtent, srcW, srcH, feedback ) );
  if ( !src || !src->isValid() )
  {
    out->setValid( false );
    return out.release();
  }
  if ( src->hasNoDataValue() )
    out->setNoDataValue( src->noDataValue() );

  const double sxRes = srcExtent.width() / srcW;
  const double syRes = srcExtent.height() / srcH;
  for ( quint64 index = 0; index < count; ++index )
  {
    double x = xs[index];
    const double y = ys[index];
    if ( std::isnan( x ) )
    {
      setNoData( index );
      continue;
    }
    if ( seam > 0 )
    {
      if ( x > srcExtent.xMaximum() && x <= srcExtent.xMaximum() + seam && srcExtent.xMaximum() >= inputExtent.xMaximum() )
        x = srcExtent.xMaximum() - 0.5 * sxRes;
      else if ( x < srcExtent.xMinimum() && x >= srcExtent.xMinimum() - seam && srcExtent.xMinimum() <= inputExtent.xMinimum() )
        x = srcExtent.xMinimum() + 0.5 * sxRes;
    }
    const double sc = ( x - srcExtent.xMinimum() ) / sxRes;
    const double sr = ( srcExtent.yMaximum() - y ) / syRes;
    if ( !( sc >= 0 ) || !( sr >= 0 ) || sc >= srcW || sr >= srcH )
    {
      setNoData( index );
      continue;
    }
    const quint64 sIndex = static_cast< quint64 >( sr ) * srcW + static_cast< quint64 >( sc );
    if ( color )
      out->setColor( index, src->color( sIndex ) );
    else if ( src->isNoData( sIndex ) )
      out->setIsNoData( index );
    else
      out->setValue( index, src->value( sIndex ) );
  }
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
