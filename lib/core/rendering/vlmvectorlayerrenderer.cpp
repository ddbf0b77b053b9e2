#include "vlmvectorlayerrenderer.h"
#include "vlmexpressioncontextutils.h"
#include "vlmfeature.h"
#include "vlmfeaturefilterprovider.h"
#include "vlmfeatureiterator.h"
#include "vlmrendercontext.h"
#include "vlmrulebasedrenderer.h"
#include "vlmfeaturerenderer.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerfeaturesource.h"
#include "vlmdiagramlayersettings.h"
#include "vlmdiagramrenderer.h"
#include "vlmgeometry.h"
#include "vlmsymbol.h"
#include "vlmsymbollayer.h"

#include <algorithm>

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
    QSet<QString> attributes = mRenderer->usedAttributes( context );
    if ( layer->diagramsEnabled() )
    {
      mDiagramSettings = std::make_unique<VlmDiagramLayerSettings>( layer->diagramLayerSettings() ? *layer->diagramLayerSettings() : VlmDiagramLayerSettings() );
      mDiagramSettings->setRenderer( layer->diagramRenderer()->clone() );
      attributes.unite( mDiagramSettings->referencedFields( context.expressionContext() ) );
    }
    mRequest.setSubsetOfAttributes( attributes, mFields );
  }
  mRequest.setFilterRect( extent );

  // the drawing simplifies the layer's geometries to the output's pixels (in device space, after
  // the transforms) when the layer's settings allow it here; editing and points never do
  VlmVectorSimplifyMethod simplifyMethod = layer->simplifyMethod();
  const bool simplify = layer->simplifyDrawingCanbeApplied( context, VlmVectorSimplifyMethod::GeometrySimplification )
                        && simplifyMethod.threshold() > 0
                        && ( simplifyMethod.maximumScale() <= 0 || context.rendererScale() <= 0 || context.rendererScale() > simplifyMethod.maximumScale() );
  if ( !simplify )
    simplifyMethod.setSimplifyHints( VlmVectorSimplifyMethod::NoSimplification );
  context.setVectorSimplifyMethod( simplifyMethod );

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
    {
      if ( mRequest.filterType() == VlmFeatureRequest::FilterExpression && mRequest.filterExpression() )
      {
        // a feature filter provider's filter (a server's access control) stays: the renderer's
        // filter narrows it further, and a failure of either skips the feature as before
        mRequest.combineFilterExpression( filter );
      }
      else
      {
        // A rule-based renderer's rules judge every feature again and tell a filter that fails
        // themselves, quoting the rule's own text, once a draw: the request's filter, built
        // from the rules' filters, only narrows what is read. A feature for which it fails goes
        // on to the rules, which do not match it where the failure was; the request tells
        // nothing. (A renderer that draws through a rule-based one groups features itself.)
        mRequest.setFilterExpression( filter );
        mRequest.setFilterFailuresPass( dynamic_cast<const VlmRuleBasedRenderer *>( mRenderer.get() ) );
      }
    }
  }
  const bool drawSelection = mContext.showSelection() && !mSelectedFeatureIds.isEmpty();
  VlmFeatureIterator it = mSource->getFeatures( mRequest );
  VlmFeature f;
  QList<VlmFeature> diagramFeatures;
  {
    // the renderer's effect applies to the layer's whole drawing
    VlmPaintEffectScope effect( mRenderer->paintEffect(), mContext );
    // With symbol levels, a renderer that draws each feature with its own symbols has its symbol
    // layers drawn pass by pass: every feature's layers of one rendering pass before any layer of
    // the next pass. Renderers that order their drawing themselves (rules, sub-renderers) do not.
    const bool byLevels = mRenderer->usingSymbolLevels()
                          && ( mRenderer->capabilities() & VlmFeatureRenderer::SymbolLevels )
                          && !mRenderer->embeddedRenderer();
    struct LevelFeature
    {
      VlmFeature feature;
      VlmSymbolList symbols;
      bool selected;
    };
    QList<LevelFeature> levelFeatures;
    while ( it.nextFeature( f ) )
    {
      if ( mContext.renderingStopped() )
        break;
      if ( !f.hasGeometry() )
        continue;
      mContext.expressionContext().setFeature( f );
      const bool selected = drawSelection && mSelectedFeatureIds.contains( f.id() );
      if ( byLevels )
      {
        const VlmSymbolList symbols = mRenderer->symbolsForFeature( f, mContext );
        if ( !symbols.isEmpty() )
          levelFeatures.append( LevelFeature{ f, symbols, selected } );
      }
      else
        mRenderer->renderFeature( f, mContext, -1, selected );
      if ( mDiagramSettings )
        diagramFeatures << f;
    }
    if ( byLevels )
    {
      QList<int> passes;
      for ( const LevelFeature &lf : qAsConst( levelFeatures ) )
        for ( VlmSymbol *symbol : lf.symbols )
          for ( int i = 0; symbol && i < symbol->symbolLayerCount(); ++i )
            if ( !passes.contains( symbol->symbolLayer( i )->renderingPass() ) )
              passes.append( symbol->symbolLayer( i )->renderingPass() );
      std::sort( passes.begin(), passes.end() );
      for ( const int pass : qAsConst( passes ) )
      {
        for ( const LevelFeature &lf : qAsConst( levelFeatures ) )
        {
          if ( mContext.renderingStopped() )
            break;
          mContext.expressionContext().setFeature( lf.feature );
          for ( VlmSymbol *symbol : lf.symbols )
            for ( int i = 0; symbol && i < symbol->symbolLayerCount(); ++i )
              if ( symbol->symbolLayer( i )->renderingPass() == pass )
                symbol->renderFeature( lf.feature, mContext, i, lf.selected );
        }
      }
    }
  }
  mRenderer->stopRender( mContext );
  mContext.painter()->setCompositionMode( QPainter::CompositionMode_SourceOver );
  if ( mDiagramSettings && !mContext.renderingStopped() )
    drawDiagrams( diagramFeatures );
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
  // a drawing of the features that could be read is not the layer's: the job says why
  if ( it.hasError() )
  {
    mErrors << it.errorMessage();
    return false;
  }
  return true;
}

void VlmVectorLayerRenderer::drawDiagrams( const QList<VlmFeature> &features )
{
  // the diagrams go over every feature of the layer; higher z-index last
  VlmDiagramRenderer *renderer = mDiagramSettings->renderer();
  if ( !renderer )
    return;
  const VlmPropertyCollection &properties = mDiagramSettings->dataDefinedProperties();
  mDiagramSettings->prepare( mContext.expressionContext() );
  struct Placed
  {
    double z;
    int index;
  };
  QList<Placed> order;
  for ( int i = 0; i < features.size(); ++i )
  {
    double z = mDiagramSettings->zIndex();
    if ( properties.isActive( VlmDiagramLayerSettings::ZIndex ) )
    {
      mContext.expressionContext().setFeature( features.at( i ) );
      z = properties.valueAsDouble( VlmDiagramLayerSettings::ZIndex, mContext.expressionContext(), z );
    }
    order.append( { z, i } );
  }
  std::stable_sort( order.begin(), order.end(), []( const Placed & a, const Placed & b ) { return a.z < b.z; } );
  const VlmCoordinateTransform ct = mContext.coordinateTransform();
  for ( const Placed &placed : order )
  {
    if ( mContext.renderingStopped() )
      break;
    const VlmFeature &f = features.at( placed.index );
    mContext.expressionContext().setFeature( f );
    if ( !properties.valueAsBool( VlmDiagramLayerSettings::Show, mContext.expressionContext(), true ) )
      continue;
    VlmDiagramSettings s;
    if ( !renderer->diagramSettings( f, mContext, s ) || !s.enabled )
      continue;
    const QSizeF size = renderer->diagramSize( f, mContext );
    if ( !size.isValid() )
      continue;
    // the anchor: a data-defined position in map units, else a point on the feature
    VlmPointXY anchor;
    bool ok = false;
    const double px = properties.valueAsDouble( VlmDiagramLayerSettings::PositionX, mContext.expressionContext(), 0.0, &ok );
    bool okY = false;
    const double py = properties.valueAsDouble( VlmDiagramLayerSettings::PositionY, mContext.expressionContext(), 0.0, &okY );
    if ( properties.isActive( VlmDiagramLayerSettings::PositionX ) && properties.isActive( VlmDiagramLayerSettings::PositionY ) && ok && okY )
      anchor = VlmPointXY( px, py );
    else
    {
      const VlmGeometry g = mGeometryType == VlmWkbTypes::PolygonGeometry ? f.geometry().pointOnSurface() : f.geometry().centroid();
      if ( g.isNull() )
        continue;
      anchor = g.asPoint();
      if ( ct.isValid() )
        anchor = ct.transform( anchor );
    }
    const VlmPointXY pixel = mContext.mapToPixel().transform( anchor );
    const double w = mContext.convertToPainterUnits( size.width(), s.sizeType, s.sizeScale );
    const double h = mContext.convertToPainterUnits( size.height(), s.sizeType, s.sizeScale );
    QPointF lowerLeft( pixel.x() - w / 2.0, pixel.y() + h / 2.0 );
    if ( mDiagramSettings->placement() == VlmDiagramLayerSettings::AroundPoint && mGeometryType == VlmWkbTypes::PointGeometry )
    {
      // beside the point, up and to the right, at the placement distance
      const double distance = mContext.convertToPainterUnits(
                                properties.valueAsDouble( VlmDiagramLayerSettings::Distance, mContext.expressionContext(), mDiagramSettings->distance() ),
                                VlmUnitTypes::RenderMillimeters );
      lowerLeft = QPointF( pixel.x() + distance, pixel.y() - distance );
    }
    renderer->renderDiagram( f, mContext, lowerLeft, properties );
  }
}
