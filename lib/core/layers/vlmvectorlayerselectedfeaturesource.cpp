/*
 * Serves the features of a layer that were selected at construction, by narrowing each request to
 * the stored ids before the layer's feature source runs it. The source, ids, geometry type and
 * name are taken once in the constructor; the layer itself is kept only to create expression
 * scopes.
 */
#include "vlmvectorlayerselectedfeaturesource.h"

#include "vlmexpression.h"
#include "vlmvectorlayer.h"

VlmVectorLayerSelectedFeatureSource::VlmVectorLayerSelectedFeatureSource( VlmVectorLayer *layer )
  : mSource( layer )
  , mSelectedFeatureIds( layer ? layer->selectedFeatureIds() : VlmFeatureIds() )
  , mWkbType( layer ? layer->wkbType() : VlmWkbTypes::Unknown )
  , mName( layer ? layer->name() : QString() )
  , mLayer( layer )
{
}

// The request is copied and its filter replaced according to its type, so the caller's request
// keeps its own filter.
VlmFeatureIterator VlmVectorLayerSelectedFeatureSource::getFeatures( const VlmFeatureRequest &request ) const
{
  VlmFeatureRequest req( request );
  if ( req.filterType() == VlmFeatureRequest::FilterFid )
  {
    // one id: it must be one of the selected
    if ( !mSelectedFeatureIds.contains( req.filterFid() ) )
      return VlmFeatureIterator();
  }
  else if ( req.filterType() == VlmFeatureRequest::FilterFids )
    req.setFilterFids( req.filterFids() & mSelectedFeatureIds );
  if ( req.filterType() == VlmFeatureRequest::FilterNone )
    req.setFilterFids( mSelectedFeatureIds );
  if ( req.filterType() == VlmFeatureRequest::FilterExpression )
  {
    // an expression and the selection: the ids go into the expression's filter
    QStringList ids;
    for ( VlmFeatureId id : mSelectedFeatureIds )
      ids << QString::number( id );
    // The parentheses keep an OR in the caller's expression from escaping the selection: ids 3 and
    // 7 with a OR b give ($id IN (3,7)) AND (a OR b). An empty selection becomes IN (NULL), which
    // matches no feature.
    const QString combined = QStringLiteral( "($id IN (%1)) AND (%2)" ).arg( ids.isEmpty() ? QStringLiteral( "NULL" ) : ids.join( ',' ),
                             req.filterExpression()->expression() );
    req.setFilterExpression( combined );
  }
  return mSource.getFeatures( req );
}

VlmCoordinateReferenceSystem VlmVectorLayerSelectedFeatureSource::sourceCrs() const
{
  return mSource.crs();
}

VlmFields VlmVectorLayerSelectedFeatureSource::fields() const
{
  return mSource.fields();
}

VlmWkbTypes::Type VlmVectorLayerSelectedFeatureSource::wkbType() const
{
  return mWkbType;
}

long long VlmVectorLayerSelectedFeatureSource::featureCount() const
{
  return mSelectedFeatureIds.count();
}

QString VlmVectorLayerSelectedFeatureSource::sourceName() const
{
  return mName;
}

VlmExpressionContextScope *VlmVectorLayerSelectedFeatureSource::createExpressionContextScope() const
{
  // The QPointer turns null when the layer is deleted, and there is no scope from then on.
  return mLayer ? mLayer->createExpressionContextScope() : nullptr;
}
