#include "vlmfeaturerequest.h"

const QString VlmFeatureRequest::ALL_ATTRIBUTES = QStringLiteral( "#!allattributes!#" );

VlmFeatureRequest &VlmFeatureRequest::setFilterRect( const VlmRectangle &rectangle )
{
  mFilterRect = rectangle;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setFilterFid( VlmFeatureId fid )
{
  mFilter = FilterFid;
  mFilterFid = fid;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setFilterFids( const VlmFeatureIds &fids )
{
  mFilter = FilterFids;
  mFilterFids = fids;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setFlags( Flags flags )
{
  mFlags = flags;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setSubsetOfAttributes( const QList<int> &attrs )
{
  mFlags |= SubsetOfAttributes;
  mAttrs = attrs;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setSubsetOfAttributes( const QStringList &attrNames, const VlmFields &fields )
{
  if ( attrNames.contains( ALL_ATTRIBUTES ) )
  {
    mFlags &= ~SubsetOfAttributes;
    mAttrs.clear();
    return *this;
  }
  mFlags |= SubsetOfAttributes;
  mAttrs.clear();
  for ( const QString &name : attrNames )
  {
    const int idx = fields.lookupField( name );
    if ( idx >= 0 && !mAttrs.contains( idx ) )
      mAttrs << idx;
  }
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setNoAttributes()
{
  return setSubsetOfAttributes( QList<int>() );
}

VlmFeatureRequest &VlmFeatureRequest::setLimit( qint64 limit )
{
  mLimit = limit < 0 ? -1 : limit;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setInvalidGeometryCheck( InvalidGeometryCheck check )
{
  mInvalidGeometryFilter = check;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setInvalidGeometryCallback( const FeatureCallback &callback )
{
  mInvalidGeometryCallback = callback;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setTransformErrorCallback( const FeatureCallback &callback )
{
  mTransformErrorCallback = callback;
  return *this;
}

VlmCoordinateReferenceSystem VlmFeatureRequest::destinationCrs() const { return mCrs; }
VlmCoordinateTransformContext VlmFeatureRequest::transformContext() const { return mTransformContext; }

VlmFeatureRequest &VlmFeatureRequest::setDestinationCrs( const VlmCoordinateReferenceSystem &crs, const VlmCoordinateTransformContext &context )
{
  mCrs = crs;
  mTransformContext = context;
  return *this;
}

int VlmFeatureRequest::timeout() const { return mTimeout; }

VlmFeatureRequest &VlmFeatureRequest::setTimeout( int timeout )
{
  mTimeout = timeout;
  return *this;
}

int VlmFeatureRequest::connectionTimeout() const { return mTimeout; }

VlmFeatureRequest &VlmFeatureRequest::setConnectionTimeout( int connectionTimeout )
{
  mTimeout = connectionTimeout;
  return *this;
}

bool VlmFeatureRequest::requestMayBeNested() const { return mRequestMayBeNested; }

VlmFeatureRequest &VlmFeatureRequest::setRequestMayBeNested( bool requestMayBeNested )
{
  mRequestMayBeNested = requestMayBeNested;
  return *this;
}

bool VlmFeatureRequest::acceptFeature( const VlmFeature &feature ) const
{
  switch ( mFilter )
  {
    case FilterFid:
      return feature.id() == mFilterFid;
    case FilterFids:
      return mFilterFids.contains( feature.id() );
    case FilterNone:
    case FilterExpression:
      break;
  }
  return true;
}
