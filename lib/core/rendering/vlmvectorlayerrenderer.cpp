#include "vlmvectorlayerrenderer.h"
#include "vlmexpressioncontextutils.h"
#include "vlmfeature.h"
#include "vlmfeaturefilterprovider.h"
#include "vlmfeatureiterator.h"
#include "vlmrendercontext.h"
#include "vlmfeaturerenderer.h"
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
  , mLayerOpacity( layer->opacity() )
  , mFeatureBlendMode( layer->featureBlendMode() )
{
  context.expressionContext().appendScopes( VlmExpressionContextUtils::globalProjectLayerScopes( layer ) );
  // the render cycle runs on a clone, owned by this renderer, away from the layer
  if ( layer->renderer() )
    mRenderer.reset( layer->renderer()->clone() );
  VlmRectangle extent = context.extent();
  if ( mRenderer )
  {
    mRenderer->modifyRequestExtent( extent, context );
    mRequest.setSubsetOfAttributes( mRenderer->usedAttributes( context ), mFields );
  }
  mRequest.setFilterRect( extent );
  // the filter provider may read the layer: it runs here, in the preparing thread
  if ( const VlmFeatureFilterProvider *ffp = context.featureFilterProvider() )
    ffp->filterFeatures( layer, mRequest );
}

VlmVectorLayerRenderer::~VlmVectorLayerRenderer() = default;

bool VlmVectorLayerRenderer::render()
{
  if ( !mRenderer )
  {
    // nothing to draw with (a layer without geometry or without a renderer)
    return true;
  }
  if ( !mContext.painter() )
  {
    mErrors << QStringLiteral( "No painter to draw the layer with" );
    return false;
  }

  // a translucent layer is drawn into an image of its own first, so that its features do not
  // show through each other, and that image is drawn with the layer's opacity
  QPainter *destination = mContext.painter();
  QImage layerImage;
  std::unique_ptr<QPainter> layerPainter;
  if ( mLayerOpacity < 1.0 && destination->device() )
  {
    layerImage = QImage( destination->device()->width(), destination->device()->height(), QImage::Format_ARGB32_Premultiplied );
    layerImage.fill( Qt::transparent );
    layerPainter = std::make_unique<QPainter>( &layerImage );
    layerPainter->setWorldTransform( destination->worldTransform() );
    mContext.setPainter( layerPainter.get() );
  }
  mContext.painter()->setCompositionMode( mFeatureBlendMode );
  mContext.painter()->setRenderHint( QPainter::Antialiasing, mContext.testFlag( VlmRenderContext::Antialiasing ) );
  mRenderer->startRender( mContext, mFields );
  if ( mRenderer->capabilities() & VlmFeatureRenderer::Filter )
  {
    const QString filter = mRenderer->filter( mFields );
    if ( !filter.isEmpty() )
      mRequest.setFilterExpression( filter );
  }
  const bool drawSelection = mContext.showSelection() && !mSelectedFeatureIds.isEmpty();
  VlmFeatureIterator it = mSource->getFeatures( mRequest );
  VlmFeature f;
  {
    // the renderer's effect applies to the layer's whole drawing
    VlmPaintEffectScope effect( mRenderer->paintEffect(), mContext );
    while ( it.nextFeature( f ) )
    {
      if ( mContext.renderingStopped() )
        break;
      if ( !f.hasGeometry() )
        continue;
      mContext.expressionContext().setFeature( f );
      const bool selected = drawSelection && mSelectedFeatureIds.contains( f.id() );
      mRenderer->renderFeature( f, mContext, -1, selected );
    }
  }
  mRenderer->stopRender( mContext );
  mContext.painter()->setCompositionMode( QPainter::CompositionMode_SourceOver );
  if ( layerPainter )
  {
    layerPainter->end();
    mContext.setPainter( destination );
    destination->save();
    destination->resetTransform();
    destination->setOpacity( destination->opacity() * mLayerOpacity );
    destination->drawImage( 0, 0, layerImage );
    destination->restore();
  }
  return true;
}
