/*
 * Draws the layers of a map one after another onto a single painter, then the labels. Each
 * rendering goes through preparing, drawing and finishing; the drawing runs in a worker thread or
 * in the calling thread. The worker posts its finish to the job's own thread, where a waiting
 * caller may already have finished the same run. A generation number, raised for each run, and the
 * active flag make sure that a run is finished only once. Layers can also be prepared ahead
 * without a painter and drawn later, once per preparation.
 */
#include "vlmmaprenderercustompainterjob.h"
#include "vlmmaplayerrenderer.h"

#include <QPainter>

VlmMapRendererCustomPainterJob::VlmMapRendererCustomPainterJob( const VlmMapSettings &settings, QPainter *painter )
  : VlmMapRendererJob( settings )
  , mPainter( painter )
{
}

VlmMapRendererCustomPainterJob::~VlmMapRendererCustomPainterJob()
{
  if ( mActive )
  {
    stopRendering();
    // A std::thread that is destroyed while joinable terminates the program. This path bypasses
    // finish(), so no signals are emitted from the destructor.
    if ( mThread.joinable() )
      mThread.join();
    mActive = false;
    cleanupJobs();
  }
  else if ( mThread.joinable() )
  {
    mThread.join();
  }
}

bool VlmMapRendererCustomPainterJob::prepare()
{
  mPrepared = false;
  mErrors.clear();
  mRenderingStart.start();
  if ( !mPainter )
  {
    mErrors.append( Error( QString(), QStringLiteral( "The job has no painter to draw with" ) ) );
    return false;
  }
  if ( !mSettings.hasValidSettings() )
  {
    mErrors.append( Error( QString(), QStringLiteral( "The map settings are not valid for rendering" ) ) );
    return false;
  }
  mPainter->setRenderHint( QPainter::Antialiasing, mSettings.testFlag( VlmMapSettings::Antialiasing ) );
  // Only a layer with an image of its own can be cached, so separate images are used exactly when
  // there is a cache.
  mSeparateImages = mCache != nullptr;
  prepareJobs( mPainter, mSeparateImages );
  prepareLabeling( mPainter );
  return true;
}

bool VlmMapRendererCustomPainterJob::prepareAhead( bool vectorOutput )
{
  if ( mActive )
    return false;
  mErrors.clear();
  mPrepared = false;
  if ( !mSettings.hasValidSettings() )
  {
    mErrors.append( Error( QString(), QStringLiteral( "The map settings are not valid for rendering" ) ) );
    return false;
  }
  mSeparateImages = false;
  // There is no painter yet to derive the output kind from, so it is passed explicitly. Saying
  // that one painter will be used lets layers with a blend mode get their own image on raster
  // output.
  prepareJobs( nullptr, true, vectorOutput, false );
  prepareLabelingFor( vectorOutput );
  mPrepared = true;
  return true;
}

bool VlmMapRendererCustomPainterJob::renderPrepared( QPainter *painter )
{
  if ( mActive || !mPrepared || !painter )
    return false;
  // A preparation serves one rendering, because finish() discards the layer jobs.
  mPrepared = false;
  if ( mThread.joinable() )
    mThread.join();
  const int generation = ++mGeneration;
  mActive = true;
  mRenderingStart.start();
  mPainter = painter;
  mPainter->setRenderHint( QPainter::Antialiasing, mSettings.testFlag( VlmMapSettings::Antialiasing ) );
  // the layers that draw with the job's painter get it now; the others have their own images
  for ( std::unique_ptr<LayerRenderJob> &job : mLayerJobs )
  {
    if ( !job->imagePainter )
      job->context->setPainter( mPainter );
  }
  doRender();
  finish( generation );
  return true;
}

void VlmMapRendererCustomPainterJob::doRender()
{
  // Index of the first layer whose image is not yet placed. With four layers of which number 2 is
  // direct, images 0 and 1 are placed before it draws, this becomes 3, and the final call places
  // image 3.
  int composed = 0;
  for ( int i = 0; i < static_cast<int>( mLayerJobs.size() ); ++i )
  {
    std::unique_ptr<LayerRenderJob> &job = mLayerJobs[i];
    if ( job->direct )
    {
      // its features blend with the layers below it: those are placed first
      composeImages( mPainter, composed, i );
      composed = i + 1;
    }
    renderLayer( *job );
    // a layer drawn into an image of its own takes its place in the stacking order
    if ( job->rasterized && !job->context->renderingStopped() )
      drawRasterizedLayer( mPainter, *job );
  }
  // Without separate images, rasterized layers were already placed in the loop; composing here
  // would draw them twice.
  if ( mSeparateImages )
    composeImages( mPainter, composed );
  // labels come after every layer
  drawLabeling( mPainter );
}

void VlmMapRendererCustomPainterJob::start()
{
  if ( mActive )
    return;
  if ( mThread.joinable() )
    mThread.join();
  const int generation = ++mGeneration;
  // Set before preparing, since finish() ignores a job that is not active. After a failed
  // preparation the finished signal is thus emitted before start() returns.
  mActive = true;
  if ( !prepare() )
  {
    finish( generation );
    return;
  }
  mThread = std::thread( [this, generation]
  {
    doRender();
    // report on the job's own thread once it gets there; waitForFinished() may come first
    QMetaObject::invokeMethod( this, [this, generation] { finish( generation ); }, Qt::QueuedConnection );
  } );
}

void VlmMapRendererCustomPainterJob::finish( int generation )
{
  // Rejects a late queued call. If run 3 was ended by waitForFinished() and run 4 has started, the
  // queued finish of run 3 no longer matches and leaves run 4 alone.
  if ( !mActive || generation != mGeneration )
    return;
  if ( mThread.joinable() && mThread.get_id() != std::this_thread::get_id() )
    mThread.join();
  mActive = false;
  cleanupJobs();
  // Only after cleanupJobs(), which takes the errors, times and cacheable images from these jobs.
  mLayerJobs.clear();
  mRenderingTime = static_cast<int>( mRenderingStart.elapsed() );
  emit renderingLayersFinished();
  emit finished();
}

void VlmMapRendererCustomPainterJob::cancel()
{
  if ( !mActive )
    return;
  stopRendering();
  waitForFinished();
}

void VlmMapRendererCustomPainterJob::cancelWithoutBlocking()
{
  if ( !mActive )
    return;
  // The run ends later through the queued finish, so the job's thread must process events for the
  // signals to arrive.
  stopRendering();
}

void VlmMapRendererCustomPainterJob::waitForFinished()
{
  if ( !mActive )
    return;
  if ( mThread.joinable() )
    mThread.join();
  finish( mGeneration );
}

void VlmMapRendererCustomPainterJob::waitForFinishedWithEventLoop( QEventLoop::ProcessEventsFlags flags )
{
  if ( !mActive )
    return;
  // The nested loop delivers the worker's queued finish, whose finished signal then quits it.
  QEventLoop loop;
  connect( this, &VlmMapRendererJob::finished, &loop, &QEventLoop::quit );
  if ( mActive )
    loop.exec( flags );
}

void VlmMapRendererCustomPainterJob::renderSynchronously()
{
  if ( mActive )
    return;
  if ( mThread.joinable() )
    mThread.join();
  const int generation = ++mGeneration;
  mActive = true;
  if ( prepare() )
    doRender();
  // Called even when preparing failed, so that the job becomes inactive and the signals are
  // emitted either way.
  finish( generation );
}
