#include "vlmmaprendererjob.h"
#include "vlmexception.h"
#include "vlmmaplayer.h"
#include "vlmmaplayerrenderer.h"
#include "vlmmaprenderercache.h"
#include "vlmfeaturerenderer.h"
#include "vlmvectorlayer.h"

#include <QPaintEngine>
#include <QPainter>

#include <exception>

VlmMapRendererJob::VlmMapRendererJob( const VlmMapSettings &settings )
  : mSettings( settings )
{
}

QImage VlmMapRendererJob::allocateImage()
{
  if ( !mSettings.hasValidSettings() )
    return QImage();
  const QSize size = mSettings.deviceOutputSize();
  if ( size.width() <= 0 || size.height() <= 0
       || qint64( size.width() ) * size.height() > VlmMapSettings::MAXIMUM_OUTPUT_PIXELS )
  {
    mErrors.append( Error( QString(), QStringLiteral( "The output size %1x%2 cannot be rendered" ).arg( size.width() ).arg( size.height() ) ) );
    return QImage();
  }
  QImage image( size, mSettings.outputImageFormat() );
  if ( image.isNull() )
  {
    mErrors.append( Error( QString(), QStringLiteral( "Insufficient memory for an image of %1x%2" ).arg( size.width() ).arg( size.height() ) ) );
    return QImage();
  }
  image.setDevicePixelRatio( mSettings.devicePixelRatio() );
  image.setDotsPerMeterX( static_cast<int>( mSettings.outputDpi() / 0.0254 ) );
  image.setDotsPerMeterY( static_cast<int>( mSettings.outputDpi() / 0.0254 ) );
  image.fill( mSettings.backgroundColor().rgba() );
  return image;
}

bool VlmMapRendererJob::isVectorOutput( const QPainter *painter )
{
  if ( !painter || !painter->isActive() || !painter->paintEngine() )
    return false;
  switch ( painter->paintEngine()->type() )
  {
    case QPaintEngine::Pdf:
    case QPaintEngine::SVG:
    case QPaintEngine::Picture:
    case QPaintEngine::PostScript:
    case QPaintEngine::MacPrinter:
    case QPaintEngine::Windows:
      return true;
    default:
      return false;
  }
}

bool VlmMapRendererJob::layerForcesRaster( const VlmMapLayer *layer ) const
{
  // forced vector output wins over a renderer's wish for a raster
  if ( mSettings.testFlag( VlmMapSettings::ForceVectorOutput ) )
    return false;
  const VlmVectorLayer *vl = qobject_cast<const VlmVectorLayer *>( layer );
  return vl && vl->renderer() && vl->renderer()->forceRasterRender();
}

void VlmMapRendererJob::drawRasterizedLayer( QPainter *painter, const LayerRenderJob &job )
{
  if ( !painter || !job.image || !job.done || !job.ok )
    return;
  painter->save();
  if ( job.layer )
    painter->setCompositionMode( job.layer->blendMode() );
  painter->drawImage( QPointF( 0, 0 ), *job.image );
  painter->restore();
}

void VlmMapRendererJob::prepareJobs( QPainter *painter, bool separateImages )
{
  const bool vectorOutput = !separateImages && isVectorOutput( painter );
  mLayerJobs.clear();
  mPerLayerRenderingTime.clear();
  if ( !mSettings.hasValidSettings() )
    return;

  const QList<VlmMapLayer *> layers = mSettings.layers();
  // layer 0 is on top: draw from the end of the list
  for ( int i = layers.count() - 1; i >= 0; --i )
  {
    VlmMapLayer *ml = layers.at( i );
    if ( !ml )
      continue;
    if ( ml->hasScaleBasedVisibility() && !ml->isInScaleRange( mSettings.scale() ) )
      continue;

    std::unique_ptr<LayerRenderJob> job = std::make_unique<LayerRenderJob>();
    job->layer = ml;
    job->layerId = ml->id();
    job->context = std::make_unique<VlmRenderContext>( VlmRenderContext::fromMapSettings( mSettings ) );
    VlmRenderContext &ctx = *job->context;
    const VlmCoordinateTransform ct = mSettings.layerTransform( ml );
    ctx.setCoordinateTransform( ct );
    VlmRectangle extent = mSettings.visibleExtent();
    if ( ct.isValid() )
    {
      try
      {
        extent = ct.transformBoundingBox( extent, VlmCoordinateTransform::ReverseTransform );
      }
      catch ( const VlmCsException & )
      {
        // the view does not reach into the layer's system: draw it over the whole layer
        extent = ml->extent();
      }
    }
    ctx.setExtent( extent );
    ctx.setFeatureFilterProvider( mFeatureFilterProvider );

    if ( separateImages && mCache && mCache->hasCacheImage( job->layerId ) )
    {
      const QImage cached = mCache->cacheImage( job->layerId );
      if ( cached.size() == mSettings.deviceOutputSize() )
      {
        job->image = std::make_unique<QImage>( cached );
        job->cached = true;
        mLayerJobs.push_back( std::move( job ) );
        continue;
      }
    }

    job->rasterized = vectorOutput && layerForcesRaster( ml );
    if ( separateImages || job->rasterized )
    {
      job->image = std::make_unique<QImage>( mSettings.deviceOutputSize(), QImage::Format_ARGB32_Premultiplied );
      if ( job->image->isNull() )
      {
        mErrors.append( Error( job->layerId, QStringLiteral( "Insufficient memory for the layer image" ) ) );
        continue;
      }
      job->image->setDevicePixelRatio( mSettings.devicePixelRatio() );
      job->image->setDotsPerMeterX( static_cast<int>( mSettings.outputDpi() / 0.0254 ) );
      job->image->setDotsPerMeterY( static_cast<int>( mSettings.outputDpi() / 0.0254 ) );
      job->image->fill( Qt::transparent );
      job->imagePainter = std::make_unique<QPainter>( job->image.get() );
      job->imagePainter->setRenderHint( QPainter::Antialiasing, mSettings.testFlag( VlmMapSettings::Antialiasing ) );
      ctx.setPainter( job->imagePainter.get() );
    }
    else
    {
      ctx.setPainter( painter );
    }

    try
    {
      job->renderer.reset( ml->createMapRenderer( ctx ) );
    }
    catch ( const std::exception &e )
    {
      mErrors.append( Error( job->layerId, QString::fromUtf8( e.what() ) ) );
    }
    catch ( const VlmException &e )
    {
      mErrors.append( Error( job->layerId, e.what() ) );
    }
    catch ( ... )
    {
      mErrors.append( Error( job->layerId, QStringLiteral( "The layer's renderer could not be created" ) ) );
    }
    mLayerJobs.push_back( std::move( job ) );
  }
}

void VlmMapRendererJob::renderLayer( LayerRenderJob &job )
{
  if ( job.cached || !job.renderer || job.context->renderingStopped() )
  {
    if ( job.imagePainter )
      job.imagePainter->end();
    job.done = true;
    return;
  }
  QElapsedTimer t;
  t.start();
  QPainter *p = job.context->painter();
  if ( p )
    p->save();
  try
  {
    job.ok = job.renderer->render();
  }
  catch ( const std::exception &e )
  {
    job.ok = false;
    job.errors << QString::fromUtf8( e.what() );
  }
  catch ( const VlmException &e )
  {
    job.ok = false;
    job.errors << e.what();
  }
  catch ( ... )
  {
    job.ok = false;
    job.errors << QStringLiteral( "Unknown error while rendering the layer" );
  }
  if ( p )
    p->restore();
  if ( job.imagePainter )
    job.imagePainter->end();
  job.renderingTime = static_cast<int>( t.elapsed() );
  job.done = true;
}

void VlmMapRendererJob::composeImages( QPainter *painter ) const
{
  if ( !painter )
    return;
  for ( const std::unique_ptr<LayerRenderJob> &job : mLayerJobs )
  {
    if ( !job->image )
      continue;
    if ( !job->cached && !job->done )
      continue; // still drawing
    painter->save();
    if ( job->layer )
      painter->setCompositionMode( job->layer->blendMode() );
    painter->drawImage( QPointF( 0, 0 ), *job->image );
    painter->restore();
  }
}

void VlmMapRendererJob::stopRendering()
{
  if ( mLabelingContext )
    mLabelingContext->setRenderingStopped( true );
  for ( std::unique_ptr<LayerRenderJob> &job : mLayerJobs )
    job->context->setRenderingStopped( true );
}

void VlmMapRendererJob::cleanupJobs()
{
  const bool stopped = std::any_of( mLayerJobs.begin(), mLayerJobs.end(), []( const std::unique_ptr<LayerRenderJob> &j ) { return j->context->renderingStopped(); } );
  for ( std::unique_ptr<LayerRenderJob> &job : mLayerJobs )
  {
    if ( job->renderer )
    {
      for ( const QString &e : job->renderer->errors() )
        mErrors.append( Error( job->layerId, e ) );
    }
    for ( const QString &e : job->errors )
      mErrors.append( Error( job->layerId, e ) );
    if ( job->renderer && !job->ok && job->errors.isEmpty() && job->renderer->errors().isEmpty() && !stopped )
      mErrors.append( Error( job->layerId, QStringLiteral( "The layer could not be rendered" ) ) );
    if ( job->layer )
      mPerLayerRenderingTime.insert( job->layer.data(), job->renderingTime );
    if ( mCache && job->image && !job->cached && job->renderer && job->ok && !stopped && job->layer )
      mCache->setCacheImage( job->layerId, *job->image, QList<VlmMapLayer *>() << job->layer.data() );
    job->imagePainter.reset();
    job->renderer.reset();
  }
}

// labeling

void VlmMapRendererJob::prepareLabeling()
{
  mLabelingResults.reset();
  mLabelingEngine.reset();
  mLabelingContext.reset();
  try
  {
    mLabelingEngine = VlmLabelingEngine::forMapSettings( mSettings );
    if ( mLabelingEngine )
      mLabelingContext = std::make_unique<VlmRenderContext>( VlmRenderContext::fromMapSettings( mSettings ) );
  }
  catch ( ... )
  {
    mErrors.append( Error( QString(), QStringLiteral( "The labeling engine could not be prepared" ) ) );
    mLabelingEngine.reset();
  }
}

void VlmMapRendererJob::drawLabeling( QPainter *painter )
{
  if ( !mLabelingEngine || !painter )
    return;
  const bool stopped = std::any_of( mLayerJobs.begin(), mLayerJobs.end(), []( const std::unique_ptr<LayerRenderJob> &j ) { return j->context->renderingStopped(); } );
  if ( stopped )
    return;
  if ( !mLabelingContext || mLabelingContext->renderingStopped() )
    return;
  VlmRenderContext &context = *mLabelingContext;
  context.setPainter( painter );
  try
  {
    mLabelingEngine->run( context );
  }
  catch ( const std::exception &e )
  {
    mErrors.append( Error( QString(), QString::fromUtf8( e.what() ) ) );
  }
  catch ( ... )
  {
    mErrors.append( Error( QString(), QStringLiteral( "The labels could not be drawn" ) ) );
  }
  context.setPainter( nullptr );
  for ( const QString &e : mLabelingEngine->errors() )
  {
    const int sep = e.indexOf( QLatin1String( ": " ) );
    mErrors.append( Error( sep > 0 ? e.left( sep ) : QString(), sep > 0 ? e.mid( sep + 2 ) : e ) );
  }
  mLabelingResults.reset( mLabelingEngine->takeResults() );
  mLabelingEngine.reset();
}
