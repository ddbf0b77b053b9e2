/*
 * Finds out which symbols and legend keys the features of each vector layer would use on the map.
 * A run walks the layers of the map settings, reads each one's features through a request narrowed
 * by extent and filter expression, and asks a clone of the layer's renderer what it would draw.
 * The answers go into two hashes keyed by layer, one of symbol dumps and one of rule keys. The
 * visibility queries only look into these hashes, so they answer false until a run has filled
 * them.
 */
#include "vlmmaphittest.h"
#include "vlmfeaturereadcheck.h"
#include "vlmexception.h"
#include "vlmexpression.h"
#include "vlmexpressioncontextutils.h"
#include "vlmfeaturerenderer.h"
#include "vlmrendercontext.h"
#include "vlmsymbol.h"
#include "vlmvectorlayer.h"

VlmMapHitTest::VlmMapHitTest( const VlmMapSettings &settings, const VlmGeometry &polygon, const LayerFilterExpression &layerFilterExpression )
  : mSettings( settings )
  , mLayerFilterExpression( layerFilterExpression )
  , mPolygon( polygon )
{
}

// In this mode the scale range, the extent and the polygon are all ignored, so features outside
// the visible map count too.
VlmMapHitTest::VlmMapHitTest( const VlmMapSettings &settings, const LayerFilterExpression &layerFilterExpression )
  : mSettings( settings )
  , mLayerFilterExpression( layerFilterExpression )
  , mOnlyExpressions( true )
{
}

void VlmMapHitTest::run()
{
  mHitTest.clear();
  mHitTestRuleKey.clear();
  for ( VlmMapLayer *layer : mSettings.layers() )
  {
    VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( layer );
    if ( !vl || !vl->renderer() )
      continue;
    if ( !mOnlyExpressions && vl->hasScaleBasedVisibility() && !vl->isInScaleRange( mSettings.scale() ) )
    {
      // A layer outside its scale range draws nothing, so it gets empty sets without its features
      // being read.
      mHitTest[vl] = QSet<QString>();
      mHitTestRuleKey[vl] = QSet<QString>();
      continue;
    }
    runHitTestLayer( vl );
  }
}

bool VlmMapHitTest::symbolVisible( VlmSymbol *symbol, VlmVectorLayer *layer ) const
{
  if ( !symbol || !layer || !mHitTest.contains( layer ) )
    return false;
  // Symbols are compared by their dump, not by pointer, because the run collected them from a
  // clone of the renderer. Two symbols with equal dumps therefore count as the same one.
  return mHitTest.value( layer ).contains( symbol->dump() );
}

bool VlmMapHitTest::legendKeyVisible( const QString &ruleKey, VlmVectorLayer *layer ) const
{
  if ( !layer || !mHitTestRuleKey.contains( layer ) )
    return false;
  return mHitTestRuleKey.value( layer ).contains( ruleKey );
}

void VlmMapHitTest::runHitTestLayer( VlmVectorLayer *vl )
{
  QSet<QString> &usedSymbols = mHitTest[vl];
  QSet<QString> &usedKeys = mHitTestRuleKey[vl];

  VlmRenderContext context = VlmRenderContext::fromMapSettings( mSettings );
  context.expressionContext().appendScopes( VlmExpressionContextUtils::globalProjectLayerScopes( vl ) );
  const VlmCoordinateTransform ct = mSettings.layerTransform( vl );
  context.setCoordinateTransform( ct );
  context.setExtent( mSettings.outputExtentToLayerExtent( vl, mSettings.visibleExtent() ) );

  // Works on a clone, so that starting and stopping the rendering leaves the layer's own renderer
  // alone.
  std::unique_ptr<VlmFeatureRenderer> r( vl->renderer()->clone() );
  VlmFeatureRequest request;
  if ( !mOnlyExpressions )
    request.setFilterRect( context.extent() );
  if ( mLayerFilterExpression.contains( vl->id() ) )
    request.setFilterExpression( mLayerFilterExpression.value( vl->id() ) );

  VlmGeometry polygon;
  if ( !mOnlyExpressions && !mPolygon.isNull() )
  {
    polygon = mPolygon;
    if ( ct.isValid() )
    {
      try
      {
        // The polygon is in map coordinates and the features are in the layer's, hence the reverse
        // direction. If this fails, the polygon becomes null and only the request's filters narrow
        // the test.
        polygon.transform( ct, VlmCoordinateTransform::ReverseTransform );
      }
      catch ( const VlmCsException & )
      {
        polygon = VlmGeometry();
      }
    }
  }

  r->startRender( context, vl->fields() );
  VlmFeatureIterator it = vl->getFeatures( request );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    // Must come before the renderer is asked, since its decisions may evaluate expressions on the
    // current feature.
    context.expressionContext().setFeature( f );
    if ( !polygon.isNull() && !( f.hasGeometry() && polygon.intersects( f.geometry() ) ) )
      continue;
    if ( !r->willRenderFeature( f, context ) )
      continue;
    for ( const QString &key : r->legendKeysForFeature( f, context ) )
      usedKeys.insert( key );
    for ( VlmSymbol *s : r->originalSymbolsForFeature( f, context ) )
    {
      if ( s )
        usedSymbols.insert( s->dump() );
    }
  }
  r->stopRender( context );
  // the symbols of the features that could be read are not the layer's: the layer was not tested
  if ( !VlmFeatureReadCheck::finish( it, vl, QObject::tr( "Testing which symbols the map shows" ) ) )
  {
    mHitTest.remove( vl );
    mHitTestRuleKey.remove( vl );
  }
}
