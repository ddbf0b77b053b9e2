#include "vlmmemoryfeatureiterator.h"
#include "vlmorderbygeometry_p.h"

#include "vlmgeometryengine.h"
#include "vlmexception.h"
#include "vlmexpressioncontextscope.h"

#include <algorithm>

VlmMemoryFeatureSource::VlmMemoryFeatureSource( const QMap<VlmFeatureId, VlmFeature> &features, const VlmFields &fields,
    const VlmCoordinateReferenceSystem &crs, const QString &subsetString, const QVector<VlmFeature> &ordered )
  : mFeatures( features )
  , mOrdered( ordered.size() == features.size() || features.isEmpty() ? ordered : QVector<VlmFeature>() )
  , mFields( fields )
  , mCrs( crs )
  , mSubsetString( subsetString )
{
}

VlmFeatureIterator VlmMemoryFeatureSource::getFeatures( const VlmFeatureRequest &request )
{
  return VlmFeatureIterator( new VlmMemoryFeatureIterator( *this, request ) );
}

VlmMemoryFeatureIterator::VlmMemoryFeatureIterator( const VlmMemoryFeatureSource &source, const VlmFeatureRequest &request )
  : VlmAbstractFeatureIterator( request )
  , mSource( source )
{
  if ( request.destinationCrs().isValid() && mSource.mCrs.isValid() && !( request.destinationCrs() == mSource.mCrs ) )
    mTransform = VlmCoordinateTransform( mSource.mCrs, request.destinationCrs(), request.transformContext() );
  try
  {
    mFilterRect = filterRectToSourceCrs( mTransform, mFilterPieces );
  }
  catch ( const VlmCsException & )
  {
    // a filter rectangle that cannot be brought into the layer's system matches nothing
    mEmpty = true;
  }
  if ( !mFilterRect.isNull() && request.flags() & VlmFeatureRequest::ExactIntersect )
  {
    mFilterGeometry = rectanglesGeometry( mFilterPieces );
    mFilterEngine = preparedEngine( mFilterGeometry );
  }
  mDestinationTest.prepare( request, mTransform );
  mUseIds = requestedIds( request, mIds );
  if ( !mSource.mSubsetString.isEmpty() )
  {
    mSubset = new VlmExpression( mSource.mSubsetString );
    mSubsetContext.appendScope( new VlmExpressionContextScope() );
    mSubsetContext.setFields( mSource.mFields );
    mSubset->prepare( &mSubsetContext );
  }
  mUseOrdered = !mUseIds && !mSource.mOrdered.isEmpty();
  prepareSimplification( request.simplifyMethod() );
  if ( request.filterType() == VlmFeatureRequest::FilterExpression && mRequest.filterExpression() )
  {
    // The filter is prepared once for the request and evaluated against each stored feature
    // before anything is copied, so that a feature that does not match costs only the
    // evaluation; it sees the stored geometry also when the request asks for none. A filter
    // that needs the geometry as it is handed out (reprojected or simplified) is evaluated on
    // the returned feature instead, before a geometry that the request does not want is dropped.
    mFilter = mRequest.filterExpression();
    VlmExpressionContext *context = mRequest.expressionContext();
    if ( context->scopeCount() == 0 )
      context->appendScope( new VlmExpressionContextScope() );
    context->setFields( mSource.mFields );
    mFilter->prepare( context );
    mFilterPrepared = true;
    if ( mFilter->hasParserError() && !mRequest.filterFailuresPass() )
      reportFilterError( QObject::tr( "The filter expression %1 does not parse: %2" ).arg( mFilter->expression(), mFilter->parserErrorString() ) );
    mFilterScope = context->lastScope();
    mFilterOnReturned = mFilter->needsGeometry() && ( mTransform.isValid() || mSimplify );
  }
  rewind();
}

VlmMemoryFeatureIterator::~VlmMemoryFeatureIterator()
{
  delete mSubset;
}

bool VlmMemoryFeatureIterator::nextFeatureFilterExpression( VlmFeature &f )
{
  if ( mFilter )
    return fetchFeature( f );
  return VlmAbstractFeatureIterator::nextFeatureFilterExpression( f );
}

bool VlmMemoryFeatureIterator::filterAccepts( const VlmFeature &feature )
{
  // the scope shares the feature's data: setting it copies nothing
  mFilterScope->setFeature( feature );
  const QVariant value = mFilter->evaluate( mRequest.expressionContext() );
  if ( mFilter->hasEvalError() )
  {
    // the caller judges the feature again itself and tells why that fails
    if ( mRequest.filterFailuresPass() )
      return true;
    if ( !mFilter->hasParserError() )
      reportFilterError( QObject::tr( "The filter expression %1 failed: %2" ).arg( mFilter->expression(), mFilter->evalErrorString() ) );
    return false;
  }
  return VlmFeatureRequest::filterResultIsTrue( value );
}

bool VlmMemoryFeatureIterator::prepareSimplification( const VlmSimplifyMethod &simplifyMethod )
{
  mSimplify = simplifyMethod.methodType() != VlmSimplifyMethod::NoSimplification;
  mSimplifyTolerance = simplifyMethod.tolerance();
  return mSimplify;
}

bool VlmMemoryFeatureIterator::rewind()
{
  if ( mClosed )
    return false;
  mIt = mSource.mFeatures.constBegin();
  mNextIndex = 0;
  mNextId = 0;
  mFetchedCount = 0;
  return true;
}

bool VlmMemoryFeatureIterator::close()
{
  if ( mClosed )
    return false;
  mClosed = true;
  mSource.mFeatures.clear();
  mSource.mOrdered.clear();
  mIt = mSource.mFeatures.constBegin();
  mNextIndex = 0;
  return true;
}

bool VlmMemoryFeatureIterator::fetchFeature( VlmFeature &f )
{
  if ( mClosed || mEmpty )
    return false;
  while ( true )
  {
    const VlmFeature *candidate = nullptr;
    if ( mUseIds )
    {
      if ( mNextId >= mIds.size() )
        return false;
      const auto found = mSource.mFeatures.constFind( mIds.at( mNextId++ ) );
      if ( found == mSource.mFeatures.constEnd() )
        continue;
      candidate = &found.value();
    }
    else if ( mUseOrdered )
    {
      if ( mNextIndex >= mSource.mOrdered.size() )
        return false;
      candidate = &mSource.mOrdered.at( mNextIndex++ );
    }
    else
    {
      if ( mIt == mSource.mFeatures.constEnd() )
        return false;
      candidate = &mIt.value();
      ++mIt;
    }
    if ( !mFilterRect.isNull() )
    {
      if ( !candidate->hasGeometry() )
        continue;
      if ( !mFilterGeometry.isNull() ? !exactlyMeets( candidate->geometry().constGet(), mFilterPieces, mFilterEngine )
           : !boxMeetsPieces( candidate->geometry().boundingBox(), mFilterPieces ) )
        continue;
    }
    if ( mSubset )
    {
      mSubsetContext.setFeature( *candidate );
      if ( !VlmFeatureRequest::filterResultIsTrue( mSubset->evaluate( &mSubsetContext ) ) )
        continue;
    }
    if ( mFilter && !mFilterOnReturned && !filterAccepts( *candidate ) )
      continue;
    f = *candidate;
    // an order by a geometry expression sorts with the geometries (dropped after sorting)
    const bool noGeometry = mRequest.flags() & VlmFeatureRequest::NoGeometry && !orderNeedsGeometry( mRequest );
    if ( noGeometry && !mFilterOnReturned && !mDestinationTest.active() )
      f.clearGeometry();
    else
    {
      geometryToDestinationCrs( f, mTransform );
      // the exact test of a rectangle of the destination system, on the geometry there
      if ( mDestinationTest.active() && !mDestinationTest.meets( f ) )
        continue;
      // the tolerance is in the units of the geometries handed out
      if ( mSimplify && f.hasGeometry() )
      {
        const VlmGeometry simplified = f.geometry().simplify( mSimplifyTolerance );
        if ( !simplified.isNull() )
          f.setGeometry( simplified );
      }
      if ( mFilterOnReturned && !filterAccepts( f ) )
        continue;
      if ( noGeometry )
        f.clearGeometry();
    }
    f.setValid( true );
    return true;
  }
}
