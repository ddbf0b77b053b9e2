/*
 * Keeps one expression string per layer id and combines it into requests for that layer; a missing
 * or empty expression leaves the request as it is.
 */
#include "vlmfeaturefilter.h"
#include "vlmexpression.h"
#include "vlmvectorlayer.h"

void VlmFeatureFilter::filterFeatures( const VlmVectorLayer *layer, VlmFeatureRequest &featureRequest ) const
{
  if ( !layer )
    return;
  const auto it = mFilters.constFind( layer->id() );
  if ( it != mFilters.constEnd() && !it.value().isEmpty() )
    featureRequest.combineFilterExpression( it.value() );
}

VlmFeatureFilterProvider *VlmFeatureFilter::clone() const
{
  return new VlmFeatureFilter( *this );
}

void VlmFeatureFilter::setFilter( const VlmVectorLayer *layer, const VlmExpression &expression )
{
  // A second call for the same layer replaces its earlier expression.
  if ( layer )
    mFilters[layer->id()] = expression.expression();
}
