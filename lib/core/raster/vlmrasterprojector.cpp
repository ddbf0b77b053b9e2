#include "vlmrasterprojector.h"

#include <QCoreApplication>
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

  // Source extent of the view, read at about the view's resolution, clipped to the input.
  VlmRectangle srcExtent;
  try
  {
    srcExtent = ct.transformBoundingBox( extent, VlmCoordinateTransform::ReverseTransform );
  }
  catch ( ... )
  {
    out->setIsNoData();
    return out.release();
  }
  const VlmRectangle inputExtent = mInput->extent();
  if ( !inputExtent.isEmpty() )
    srcExtent = srcExtent.intersect( inputExtent );
  if ( srcExtent.isEmpty() )
  {
    out->setIsNoData();
    return out.release();
  }
  int srcW = width;
  int srcH = height;
  if ( mInput->xSize() > 0 && mInput->ySize() > 0 && !inputExtent.isEmpty() )
  {
    // Never finer than the input's own pixels, never much coarser than the view's.
    const double inXRes = inputExtent.width() / mInput->xSize();
    const double inYRes = inputExtent.height() / mInput->ySize();
    srcW = std::max( 1, std::min( 2 * width, static_cast< int >( std::ceil( srcExtent.width() / inXRes ) ) ) );
    srcH = std::max( 1, std::min( 2 * height, static_cast< int >( std::ceil( srcExtent.height() / inYRes ) ) ) );
  }
  std::unique_ptr< VlmRasterBlock > src( mInput->block( bandNo, srcExtent, srcW, srcH, feedback ) );
  if ( !src || !src->isValid() )
  {
    out->setValid( false );
    return out.release();
  }
  if ( src->hasNoDataValue() )
    out->setNoDataValue( src->noDataValue() );

  const double xRes = extent.width() / width;
  const double yRes = extent.height() / height;
  const double sxRes = srcExtent.width() / srcW;
  const double syRes = srcExtent.height() / srcH;
  std::vector<double> xs( width ), ys( width ), zs( width );
  const bool color = VlmRasterBlock::typeIsColor( src->dataType() );
  for ( int row = 0; row < height; ++row )
  {
    if ( feedback && feedback->isCanceled() )
      break;
    for ( int col = 0; col < width; ++col )
    {
      xs[col] = extent.xMinimum() + ( col + 0.5 ) * xRes;
      ys[col] = extent.yMaximum() - ( row + 0.5 ) * yRes;
      zs[col] = 0;
    }
    try
    {
      ct.transformCoords( width, xs.data(), ys.data(), zs.data(), VlmCoordinateTransform::ReverseTransform );
    }
    catch ( ... )
    {
      for ( int col = 0; col < width; ++col )
        xs[col] = std::numeric_limits<double>::quiet_NaN();
    }
    for ( int col = 0; col < width; ++col )
    {
      const double sc = ( xs[col] - srcExtent.xMinimum() ) / sxRes;
      const double sr = ( srcExtent.yMaximum() - ys[col] ) / syRes;
      const quint64 index = static_cast< quint64 >( row ) * width + col;
      if ( !std::isfinite( sc ) || !std::isfinite( sr ) || sc < 0 || sr < 0 || sc >= srcW || sr >= srcH )
      {
        out->setIsNoData( index );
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
