/*
 * Forwards the calls of a feature source to the one it wraps, and puts the geometry check and the
 * callbacks of a processing context on feature requests. Those settings are read from the context
 * in the constructor, so a later change of the context does not reach this object. Both
 * getFeatures() overloads pass through adjusted(), which edits a copy of the caller's request.
 * With a null wrapped source the queries answer with empty values.
 */
#include "vlmprocessingfeaturesource.h"

#include "vlmexpressioncontextscope.h"
#include "vlmprocessingcontext.h"

namespace
{
  // Owns nothing: the caller keeps the source alive.
  void noDelete( VlmFeatureSource * ) {}
}

VlmProcessingFeatureSource::VlmProcessingFeatureSource( VlmFeatureSource *originalSource, const VlmProcessingContext &context, bool ownsOriginalSource )
  : mInvalidGeometryCheck( context.invalidGeometryCheck() )
  , mInvalidGeometryCallback( context.invalidGeometryCallback() )
  , mTransformErrorCallback( context.transformErrorCallback() )
{
  // The deleter is fixed here and travels with the shared pointer: copies of this object share one
  // count, and the last of them either deletes the source or, with noDelete, leaves it to the
  // caller.
  if ( ownsOriginalSource )
    mSource.reset( originalSource );
  else
    mSource.reset( originalSource, noDelete );
}

VlmFeatureRequest VlmProcessingFeatureSource::adjusted( const VlmFeatureRequest &request, Flags flags ) const
{
  VlmFeatureRequest req( request );
  req.setTransformErrorCallback( mTransformErrorCallback );
  // The flag turns off only the validity check; the transform-error callback set above applies in
  // both cases.
  if ( flags & FlagSkipGeometryValidityChecks )
    req.setInvalidGeometryCheck( VlmFeatureRequest::GeometryNoCheck );
  else
  {
    req.setInvalidGeometryCheck( mInvalidGeometryCheck );
    req.setInvalidGeometryCallback( mInvalidGeometryCallback );
  }
  return req;
}

VlmFeatureIterator VlmProcessingFeatureSource::getFeatures( const VlmFeatureRequest &request, Flags flags ) const
{
  if ( !mSource )
    return VlmFeatureIterator();
  return mSource->getFeatures( adjusted( request, flags ) );
}

VlmFeatureIterator VlmProcessingFeatureSource::getFeatures( const VlmFeatureRequest &request ) const
{
  return getFeatures( request, Flags() );
}

QString VlmProcessingFeatureSource::sourceName() const
{
  return mSource ? mSource->sourceName() : QString();
}

VlmCoordinateReferenceSystem VlmProcessingFeatureSource::sourceCrs() const
{
  return mSource ? mSource->sourceCrs() : VlmCoordinateReferenceSystem();
}

VlmFields VlmProcessingFeatureSource::fields() const
{
  return mSource ? mSource->fields() : VlmFields();
}

VlmWkbTypes::Type VlmProcessingFeatureSource::wkbType() const
{
  return mSource ? mSource->wkbType() : VlmWkbTypes::Unknown;
}

// A null source counts as 0 features, the same answer as an empty one.
long long VlmProcessingFeatureSource::featureCount() const
{
  return mSource ? mSource->featureCount() : 0;
}

VlmFeatureSource::FeatureAvailability VlmProcessingFeatureSource::hasFeatures() const
{
  return mSource ? mSource->hasFeatures() : NoFeaturesAvailable;
}

QSet<QVariant> VlmProcessingFeatureSource::uniqueValues( int fieldIndex, int limit ) const
{
  return mSource ? mSource->uniqueValues( fieldIndex, limit ) : QSet<QVariant>();
}

QVariant VlmProcessingFeatureSource::minimumValue( int fieldIndex ) const
{
  return mSource ? mSource->minimumValue( fieldIndex ) : QVariant();
}

QVariant VlmProcessingFeatureSource::maximumValue( int fieldIndex ) const
{
  return mSource ? mSource->maximumValue( fieldIndex ) : QVariant();
}

VlmRectangle VlmProcessingFeatureSource::sourceExtent() const
{
  return mSource ? mSource->sourceExtent() : VlmRectangle();
}

VlmFeatureIds VlmProcessingFeatureSource::allFeatureIds() const
{
  return mSource ? mSource->allFeatureIds() : VlmFeatureIds();
}

VlmExpressionContextScope *VlmProcessingFeatureSource::createExpressionContextScope() const
{
  // A null source still gives a scope, because the three calls below then return an empty name,
  // reference system and field list.
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QStringLiteral( "Source" ) );
  scope->setVariable( QStringLiteral( "layer_name" ), sourceName(), true );
  scope->setVariable( QStringLiteral( "layer_crs" ), sourceCrs().authid(), true );
  scope->setFields( fields() );
  return scope;
}
