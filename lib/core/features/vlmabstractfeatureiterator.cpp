#include "vlmabstractfeatureiterator.h"

bool VlmAbstractFeatureIterator::nextFeature( VlmFeature &f )
{
  if ( mRequest.limit() >= 0 && mFetchedCount >= mRequest.limit() )
    return false;
  bool found = false;
  switch ( mRequest.filterType() )
  {
    case VlmFeatureRequest::FilterFid:
    case VlmFeatureRequest::FilterFids:
      found = nextFeatureFilterFids( f );
      break;
    case VlmFeatureRequest::FilterExpression:
      found = nextFeatureFilterExpression( f );
      break;
    case VlmFeatureRequest::FilterNone:
      found = fetchFeature( f );
      break;
  }
  if ( found )
    ++mFetchedCount;
  return found;
}

bool VlmAbstractFeatureIterator::nextFeatureFilterFids( VlmFeature &f )
{
  while ( fetchFeature( f ) )
  {
    if ( mRequest.acceptFeature( f ) )
      return true;
  }
  return false;
}

void VlmAbstractFeatureIterator::ref()
{
  mRefs.ref();
}

void VlmAbstractFeatureIterator::deref()
{
  if ( !mRefs.deref() )
    delete this;
}

VlmRectangle VlmAbstractFeatureIterator::filterRectToSourceCrs( const VlmCoordinateTransform &transform ) const
{
  if ( mRequest.filterRect().isNull() || !transform.isValid() )
    return mRequest.filterRect();
  return transform.transformBoundingBox( mRequest.filterRect(), VlmCoordinateTransform::ReverseTransform );
}

void VlmAbstractFeatureIterator::geometryToDestinationCrs( VlmFeature &feature, const VlmCoordinateTransform &transform ) const
{
  if ( !feature.hasGeometry() || !transform.isValid() )
    return;
  // the geometry value class has no transform yet: a set geometry cannot be reprojected
}
