#include "vlmvectorlayerrenderer.h"
#include "vlmfeature.h"
#include "vlmfeaturefilterprovider.h"
#include "vlmfeatureiterator.h"
#include "vlmrendercontext.h"
#include "vlmsymbol.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerfeaturesource.h"

#include <QPainter>

VlmVectorLayerRenderer::VlmVectorLayerRenderer( VlmVectorLayer *layer, VlmRenderContext &context )
  : VlmMapLayerRenderer( layer->id(), &context )
  , mContext( context )
  , mSource( std::make_unique<VlmVectorLayerFeatureSource>( layer ) )
  , mFields( layer->fields() )
  , mSelectedFeatureIds( layer->selectedFeatureIds() )
  , mGeometryType( layer->geometryType() )
  , mSymbol( VlmSymbol::defaultSymbol( layer->geometryType() ) )
{
  mRequest.setFilterRect( context.extent() );
  if ( mSymbol )
    mRequest.setSubsetOfAttributes( mSymbol->usedAttributes( context ), mFields );
  // the filter provider may read the layer: it runs here, in the preparing thread
  if ( const VlmFeatureFilterProvider *ffp = context.featureFilterProvider() )
    ffp->filterFeatures( layer, mRequest );
}

VlmVectorLayerRenderer::~VlmVectorLayerRenderer() = default;

bool VlmVectorLayerRenderer::render()
{
  if ( !mSymbol )
  {
    // nothing to draw with (no geometry, or no symbology for this geometry type)
    return true;
  }
  if ( !mContext.painter() )
  {
    mErrors << QStringLiteral( "No painter to draw the layer with" );
    return false;
  }

  mContext.painter()->setRenderHint( QPainter::Antialiasing, mContext.testFlag( VlmRenderContext::Antialiasing ) );
  mSymbol->startRender( mContext, mFields );
  const bool drawSelection = mContext.showSelection() && !mSelectedFeatureIds.isEmpty();
  VlmFeatureIterator it = mSource->getFeatures( mRequest );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( mContext.renderingStopped() )
      break;
    if ( !f.hasGeometry() )
      continue;
    mContext.expressionContext().setFeature( f );
    const bool selected = drawSelection && mSelectedFeatureIds.contains( f.id() );
    mSymbol->renderFeature( f, mContext, -1, selected );
  }
  mSymbol->stopRender( mContext );
  return true;
}
