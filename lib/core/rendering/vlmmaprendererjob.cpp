#include "vlmmaprendererjob.h"
#include "vlmexception.h"
#include "vlmmaplayer.h"
#include "vlmmaplayerrenderer.h"
#include "vlmmaprenderercache.h"
#include "vlmfeaturerenderer.h"
#include "vlmvectorlayer.h"
#include "vlmabstractvectorlayerlabeling.h"
#include "vlmreadwritecontext.h"
#include "vlmblureffect.h"
#include "vlmcoloreffect.h"
#include "vlmeffectstack.h"
#include "vlmgloweffect.h"
#include "vlmpainteffect.h"
#include "vlmshadoweffect.h"
#include "vlmsymbol.h"
#include "vlmsymbollayer.h"
#include "vlmtransformeffect.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <exception>

namespace
{
  //! Whether \a effect composes its picture with what lies below it otherwise than by drawing over it.
  bool effectBlendsWithBackdrop( const VlmPaintEffect *effect )
  {
    if ( !effect || !effect->enabled() )
      return false;
    if ( const VlmEffectStack *stack = dynamic_cast<const VlmEffectStack *>( effect ) )
    {
      for ( int i = 0; i < stack->count(); ++i )
      {
        if ( effectBlendsWithBackdrop( stack->effect( i ) ) )
          return true;
      }
      return false;
    }
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if ( const VlmShadowEffect *shadow = dynamic_cast<const VlmShadowEffect *>( effect ) )
      mode = shadow->blendMode();
    else if ( const VlmGlowEffect *glow = dynamic_cast<const VlmGlowEffect *>( effect ) )
      mode = glow->blendMode();
    else if ( const VlmBlurEffect *blur = dynamic_cast<const VlmBlurEffect *>( effect ) )
      mode = blur->blendMode();
    else if ( const VlmColorEffect *colour = dynamic_cast<const VlmColorEffect *>( effect ) )
      mode = colour->blendMode();
    else if ( const VlmDrawSourceEffect *source = dynamic_cast<const VlmDrawSourceEffect *>( effect ) )
      mode = source->blendMode();
    else if ( !dynamic_cast<const VlmTransformEffect *>( effect ) )
      return true; // an effect of its own kind may paint in any way
    return mode != QPainter::CompositionMode_SourceOver;
  }

  bool symbolBlendsWithBackdrop( VlmSymbol *symbol, int depth = 0 )
  {
    if ( !symbol || depth > 8 )
      return false;
    for ( int i = 0; i < symbol->symbolLayerCount(); ++i )
    {
      VlmSymbolLayer *sl = symbol->symbolLayer( i );
      if ( sl && ( effectBlendsWithBackdrop( sl->paintEffect() ) || symbolBlendsWithBackdrop( sl->subSymbol(), depth + 1 ) ) )
        return true;
    }
    return false;
  }

  /**
   * Whether the features of \a layer are drawn onto what lies below them otherwise than
   * over it: a feature blend mode, or a paint effect of its renderer or symbols with a blend
   * mode (a drop shadow multiplies by default). Drawn into an image of its own, such a layer
   * would blend with nothing.
   */
  bool featuresBlendWithBackdrop( const VlmVectorLayer *layer, VlmRenderContext &context )
  {
    if ( !layer )
      return false;
    if ( layer->featureBlendMode() != QPainter::CompositionMode_SourceOver )
      return true;
    const VlmFeatureRenderer *renderer = layer->renderer();
    if ( !renderer )
      return false;
    if ( effectBlendsWithBackdrop( renderer->paintEffect() ) )
      return true;
    const VlmSymbolList symbols = renderer->symbols( context );
    return std::any_of( symbols.begin(), symbols.end(), []( VlmSymbol *symbol ) { return symbolBlendsWithBackdrop( symbol ); } );
  }

  //! The cache key under which the jobs keep the image of their placed labels.
  const QString LABEL_CACHE_KEY = QStringLiteral( "_labels_" );
  //! The image text that holds the fingerprint of the settings the labels were placed for.
  const QString LABEL_FINGERPRINT_KEY = QStringLiteral( "velm-label-settings" );
}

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
  prepareJobs( painter, painter != nullptr, !separateImages && isVectorOutput( painter ), separateImages );
}

void VlmMapRendererJob::prepareJobs( QPainter *painter, bool onePainter, bool vectorOutput, bool separateImages )
{
  vectorOutput = vectorOutput && !separateImages;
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
    if ( !ct.isValid() && ml->crs().isValid() && ml->crs().isGeographic() && ml->crs() == mSettings.destinationCrs() )
    {
      // a map in its layer's own degrees: the drawing is told so by a transform that changes
      // nothing, since rings across the antimeridian and round a pole are still cut there
      ctx.setCoordinateTransform( VlmCoordinateTransform( ml->crs(), ml->crs(), mSettings.transformContext() ) );
    }
    else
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

    // features that blend with the layers below them: in separate images their layer's image
    // holds those layers too (it is never cached), or the layer draws straight with the painter
    const VlmVectorLayer *vl = qobject_cast<const VlmVectorLayer *>( ml );
    const bool featureBlended = separateImages && ml->blendMode() == QPainter::CompositionMode_SourceOver
                                && featuresBlendWithBackdrop( vl, ctx );
    if ( featureBlended && onePainter )
      job->direct = true;
    else if ( featureBlended )
      job->backdrop = true;

    if ( separateImages && !featureBlended && mCache && mCache->hasCacheImage( job->layerId ) )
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

    // with one painter a layer that blends with the layers below it draws into its own image,
    // blended over them once it is drawn (on a vector device the blend mode stays the painter's)
    job->rasterized = ( vectorOutput && layerForcesRaster( ml ) )
                      || ( !separateImages && !vectorOutput && onePainter && ml->blendMode() != QPainter::CompositionMode_SourceOver );
    if ( ( separateImages && !job->direct ) || job->rasterized )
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
      job->clearPending = true;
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

void VlmMapRendererJob::clearImage( LayerRenderJob &job )
{
  if ( !job.clearPending )
    return;
  job.clearPending = false;
  if ( job.image )
    job.image->fill( Qt::transparent );
}

void VlmMapRendererJob::renderLayer( LayerRenderJob &job )
{
  // whatever happens below, the image is composed: it starts transparent
  clearImage( job );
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

void VlmMapRendererJob::composeImages( QPainter *painter, int from, int to ) const
{
  if ( !painter )
    return;
  const int end = to < 0 ? static_cast<int>( mLayerJobs.size() ) : std::min( to, static_cast<int>( mLayerJobs.size() ) );
  for ( int i = std::max( 0, from ); i < end; ++i )
  {
    const std::unique_ptr<LayerRenderJob> &job = mLayerJobs[i];
    if ( !job->image )
      continue;
    if ( !job->cached && !job->done )
      continue; // still drawing
    painter->save();
    if ( job->backdrop )
      painter->setCompositionMode( QPainter::CompositionMode_Source ); // it holds the layers below it
    else if ( job->layer )
      painter->setCompositionMode( job->layer->blendMode() );
    painter->drawImage( QPointF( 0, 0 ), *job->image );
    painter->restore();
  }
}

void VlmMapRendererJob::paintBackdrop( int index )
{
  LayerRenderJob &job = *mLayerJobs[index];
  clearImage( job );
  if ( !job.imagePainter || !job.image )
    return;
  // from the nearest backdrop below, which holds everything under it
  int first = 0;
  for ( int i = index - 1; i >= 0; --i )
  {
    if ( mLayerJobs[i]->backdrop && mLayerJobs[i]->image )
    {
      first = i;
      break;
    }
  }
  QPainter *p = job.imagePainter.get();
  p->save();
  p->resetTransform();
  p->setCompositionMode( QPainter::CompositionMode_Source );
  const qreal ratio = job.image->devicePixelRatio();
  p->fillRect( QRectF( 0, 0, job.image->width() / ratio, job.image->height() / ratio ), mSettings.backgroundColor() );
  p->restore();
  p->save();
  p->resetTransform();
  p->setCompositionMode( QPainter::CompositionMode_SourceOver );
  composeImages( p, first, index );
  p->restore();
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
    if ( mCache && job->image && !job->cached && !job->backdrop && job->renderer && job->ok && !stopped && job->layer )
      mCache->setCacheImage( job->layerId, *job->image, QList<VlmMapLayer *>() << job->layer.data() );
    job->imagePainter.reset();
    job->renderer.reset();
  }
}

// labeling

QString VlmMapRendererJob::labelCacheFingerprint() const
{
  QStringList parts;
  const VlmRectangle e = mSettings.visibleExtent();
  parts << QString::number( e.xMinimum(), 'g', 17 ) << QString::number( e.yMinimum(), 'g', 17 )
        << QString::number( e.xMaximum(), 'g', 17 ) << QString::number( e.yMaximum(), 'g', 17 )
        << QString::number( mSettings.deviceOutputSize().width() ) << QString::number( mSettings.deviceOutputSize().height() )
        << QString::number( mSettings.devicePixelRatio(), 'g', 9 ) << QString::number( mSettings.outputDpi(), 'g', 17 )
        << QString::number( mSettings.rotation(), 'g', 17 ) << mSettings.destinationCrs().toWkt()
        << QString::number( static_cast<int>( mSettings.flags() ) );
  const VlmLabelingEngineSettings engine = mSettings.labelingEngineSettings();
  int candPoint = 0, candLine = 0, candPolygon = 0;
  engine.numCandidatePositions( candPoint, candLine, candPolygon );
  parts << QString::number( static_cast<int>( engine.flags() ) ) << QString::number( static_cast<int>( engine.searchMethod() ) )
        << QString::number( candPoint ) << QString::number( candLine ) << QString::number( candPolygon )
        << QString::number( static_cast<int>( engine.defaultTextRenderFormat() ) );
  const VlmExpressionContext expressionContext = mSettings.expressionContext();
  QStringList variables = expressionContext.variableNames();
  variables.sort();
  for ( const QString &name : qAsConst( variables ) )
    parts << name << expressionContext.variable( name ).toString();
  const QMap<QString, QString> overrides = mSettings.layerStyleOverrides();
  for ( auto it = overrides.constBegin(); it != overrides.constEnd(); ++it )
    parts << it.key() << it.value();
  for ( VlmMapLayer *layer : mSettings.layers() )
  {
    if ( !layer )
      continue;
    parts << layer->id();
    const VlmVectorLayer *vl = qobject_cast<const VlmVectorLayer *>( layer );
    if ( !vl )
      continue;
    parts << ( vl->labelsEnabled() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
    if ( vl->labelsEnabled() && vl->labeling() )
    {
      // the labeling as it would be saved: any change of its settings changes the fingerprint
      QDomDocument doc;
      try
      {
        doc.appendChild( vl->labeling()->save( doc, VlmReadWriteContext() ) );
      }
      catch ( ... )
      {
        return QString(); // a labeling that cannot describe itself is never reused
      }
      parts << doc.toString( -1 );
    }
  }
  return QString::fromLatin1( QCryptographicHash::hash( parts.join( QChar( 0x1f ) ).toUtf8(), QCryptographicHash::Sha1 ).toHex() );
}

void VlmMapRendererJob::prepareLabeling( const QPainter *painter )
{
  prepareLabelingFor( isVectorOutput( painter ) );
}

void VlmMapRendererJob::prepareLabelingFor( bool vectorOutput )
{
  mLabelingResults.reset();
  mLabelingEngine.reset();
  mLabelingContext.reset();
  mUsedCachedLabels = false;
  mCachedLabelImage = QImage();
  mLabelFingerprint.clear();
  // the fingerprint is taken here, in the thread that prepares the job, with the layers' state
  // that the renderers took
  // (a feature filter provider decides per job which features exist: its labels are never shared)
  if ( mCache && !mFeatureFilterProvider && !vectorOutput && mSettings.testFlag( VlmMapSettings::DrawLabeling ) )
    mLabelFingerprint = labelCacheFingerprint();
  if ( !mLabelFingerprint.isEmpty() && mCache->hasCacheImage( LABEL_CACHE_KEY ) )
  {
    const QImage cached = mCache->cacheImage( LABEL_CACHE_KEY );
    if ( cached.size() == mSettings.deviceOutputSize() && cached.text( LABEL_FINGERPRINT_KEY ) == mLabelFingerprint )
    {
      // the same settings and no layer changed since: the placed labels are drawn again
      mCachedLabelImage = cached;
      return;
    }
  }
  try
  {
    mLabelingEngine = VlmLabelingEngine::forMapSettings( mSettings, mFeatureFilterProvider );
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
  if ( !painter )
    return;
  const bool stopped = std::any_of( mLayerJobs.begin(), mLayerJobs.end(), []( const std::unique_ptr<LayerRenderJob> &j ) { return j->context->renderingStopped(); } );
  if ( stopped )
    return;
  if ( !mCachedLabelImage.isNull() )
  {
    painter->drawImage( QPointF( 0, 0 ), mCachedLabelImage );
    mCachedLabelImage = QImage();
    mUsedCachedLabels = true;
    return;
  }
  if ( !mLabelingEngine )
    return;
  if ( !mLabelingContext || mLabelingContext->renderingStopped() )
    return;

  // With a cache (and a raster output) the labels are placed into an image of their own,
  // which the cache keeps for the next job with the same settings.
  const bool cacheLabels = mCache && !mLabelFingerprint.isEmpty() && !isVectorOutput( painter );
  QImage labelImage;
  std::unique_ptr<QPainter> labelPainter;
  if ( cacheLabels )
  {
    labelImage = QImage( mSettings.deviceOutputSize(), QImage::Format_ARGB32_Premultiplied );
    if ( !labelImage.isNull() )
    {
      labelImage.setDevicePixelRatio( mSettings.devicePixelRatio() );
      labelImage.setDotsPerMeterX( static_cast<int>( mSettings.outputDpi() / 0.0254 ) );
      labelImage.setDotsPerMeterY( static_cast<int>( mSettings.outputDpi() / 0.0254 ) );
      labelImage.fill( Qt::transparent );
      labelPainter = std::make_unique<QPainter>( &labelImage );
      labelPainter->setRenderHint( QPainter::Antialiasing, mSettings.testFlag( VlmMapSettings::Antialiasing ) );
    }
  }

  VlmRenderContext &context = *mLabelingContext;
  context.setPainter( labelPainter ? labelPainter.get() : painter );
  bool failed = false;
  try
  {
    mLabelingEngine->run( context );
  }
  catch ( const std::exception &e )
  {
    failed = true;
    mErrors.append( Error( QString(), QString::fromUtf8( e.what() ) ) );
  }
  catch ( ... )
  {
    failed = true;
    mErrors.append( Error( QString(), QStringLiteral( "The labels could not be drawn" ) ) );
  }
  context.setPainter( nullptr );
  const QStringList engineErrors = mLabelingEngine->errors();
  for ( const QString &e : engineErrors )
  {
    const int sep = e.indexOf( QLatin1String( ": " ) );
    mErrors.append( Error( sep > 0 ? e.left( sep ) : QString(), sep > 0 ? e.mid( sep + 2 ) : e ) );
  }
  mLabelingResults.reset( mLabelingEngine->takeResults() );
  mLabelingEngine.reset();

  if ( labelPainter )
  {
    labelPainter->end();
    labelPainter.reset();
    painter->drawImage( QPointF( 0, 0 ), labelImage );
    // only a complete solution is kept; any repaint or data change of a layer drops it
    if ( !failed && engineErrors.isEmpty() && !context.renderingStopped() )
    {
      labelImage.setText( LABEL_FINGERPRINT_KEY, mLabelFingerprint );
      mCache->setCacheImage( LABEL_CACHE_KEY, labelImage, mSettings.layers() );
    }
  }
}
