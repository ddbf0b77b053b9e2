#include "vlmabstractfeatureiterator.h"

bool VlmAbstractFeatureIterator::nextFeature( VlmFeature &f )
{
  if ( mAborted || ( mRequest.limit() >= 0 && mFetchedCount >= mRequest.limit() ) )
    return false;
  bool found = false;
  do
  {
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
    // a feature whose invalid geometry the request skips: on to the next one
  } while ( found && !checkGeometry( f ) );
  if ( found && mAborted )
    found = false;
  if ( found )
    ++mFetchedCount;
  return found;
}

bool VlmAbstractFeatureIterator::checkGeometry( const VlmFeature &f )
{
  // true when the feature is handed out; false when it is skipped
  if ( mRequest.invalidGeometryCheck() == VlmFeatureRequest::GeometryNoCheck || !f.hasGeometry() )
    return true;
  if ( f.geometry().isGeosValid() )
    return true;
  if ( const VlmFeatureRequest::FeatureCallback callback = mRequest.invalidGeometryCallback() )
    callback( f );
  if ( mRequest.invalidGeometryCheck() == VlmFeatureRequest::GeometryAbortOnInvalid )
  {
    // the iteration ends here: this feature and every later one are refused
    mAborted = true;
    return true;
  }
  return false;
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
  VlmGeometry g = feature.geometry();
  // throws VlmCsException when the geometry cannot be transformed; the feature keeps its geometry
  g.transform( transform );
  feature.setGeometry( g );
}
