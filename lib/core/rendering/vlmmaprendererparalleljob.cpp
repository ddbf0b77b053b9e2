#include "vlmmaprendererparalleljob.h"
#include "vlmapplication.h"
#include "vlmmaplayerrenderer.h"

#include <QPainter>
#include <QThread>

VlmMapRendererParallelJob::VlmMapRendererParallelJob( const VlmMapSettings &settings )
  : VlmMapRendererQImageJob( settings )
{
}

VlmMapRendererParallelJob::~VlmMapRendererParallelJob()
{
  if ( mActive )
  {
    stopRendering();
    joinThreads();
    mActive = false;
    cleanupJobs();
  }
  joinThreads();
}

void VlmMapRendererParallelJob::joinThreads()
{
  for ( std::thread &t : mThreads )
  {
    if ( t.joinable() && t.get_id() != std::this_thread::get_id() )
      t.join();
  }
  mThreads.clear();
}

void VlmMapRendererParallelJob::start()
{
  if ( mActive )
    return;
  joinThreads();
  mRenderingStart.start();
  mErrors.clear();
  const int generation = ++mGeneration;
  mActive = true;
  mFinalImage = allocateImage();
  if ( mFinalImage.isNull() )
  {
    if ( mErrors.isEmpty() )
      mErrors.append( Error( QString(), QStringLiteral( "The map settings are not valid for rendering" ) ) );
    finish( generation );
    return;
  }
  prepareJobs( nullptr, true );
  prepareLabeling();
  mLabelImage = QImage();
  mLabelRect = QRect();

  const int jobCount = static_cast<int>( mLayerJobs.size() );
  // The labels go into an image of their own, composed over the layers' at the end, and the
  // labeling reads the features itself: it needs nothing that the layers draw, so it is one
  // more task beside them, the first taken (placing labels is often the longest task).
  const bool labels = mLabelingEngine || !mCachedLabelImage.isNull();
  const int first = labels ? 1 : 0;
  const int taskCount = jobCount + first;
  // at most the application's thread count (-1: as many as cores)
  const int maxThreads = VlmApplication::sMaxThreads > 0 ? VlmApplication::sMaxThreads : QThread::idealThreadCount();
  const int threadCount = std::max( 1, std::min( taskCount, maxThreads ) );
  mNextJob = 0;
  mRunningThreads = threadCount;
  for ( int i = 0; i < threadCount; ++i )
  {
    mThreads.emplace_back( [this, generation, taskCount, first]
    {
      for ( int task = mNextJob++; task < taskCount; task = mNextJob++ )
      {
        if ( task < first )
        {
          renderLabelImage();
          continue;
        }
        const int idx = task - first;
        if ( mLayerJobs[idx]->backdrop )
        {
          // the layers below were taken by workers before this one and wait for none above
          // them: they finish, and this layer starts from their picture
          std::unique_lock<std::mutex> lock( mDoneMutex );
          mDoneCondition.wait( lock, [this, idx]
          {
            for ( int i = 0; i < idx; ++i )
              if ( !mLayerJobs[i]->done )
                return false;
            return true;
          } );
          lock.unlock();
          if ( !mLayerJobs[idx]->context->renderingStopped() )
            paintBackdrop( idx );
        }
        renderLayer( *mLayerJobs[idx] );
        {
          std::lock_guard<std::mutex> lock( mDoneMutex );
        }
        mDoneCondition.notify_all();
      }
      if ( --mRunningThreads == 0 )
        QMetaObject::invokeMethod( this, [this, generation] { finish( generation ); }, Qt::QueuedConnection );
    } );
  }
}

void VlmMapRendererParallelJob::finish( int generation )
{
  if ( !mActive || generation != mGeneration )
    return;
  joinThreads();
  {
    std::lock_guard<std::mutex> lock( mImageMutex );
    if ( !mFinalImage.isNull() )
    {
      QPainter p( &mFinalImage );
      composeImages( &p );
      if ( !mLabelImage.isNull() && mLabelImage.devicePixelRatio() == 1.0 )
      {
        // the pixels outside the labels' rectangle are transparent: they would change nothing
        if ( !mLabelRect.isEmpty() )
          p.drawImage( mLabelRect.topLeft(), mLabelImage, mLabelRect );
      }
      else if ( !mLabelImage.isNull() )
        p.drawImage( QPointF( 0, 0 ), mLabelImage );
    }
  }
  mActive = false;
  cleanupJobs();
  mLayerJobs.clear();
  mRenderingTime = static_cast<int>( mRenderingStart.elapsed() );
  emit renderingLayersFinished();
  emit finished();
}

void VlmMapRendererParallelJob::cancel()
{
  if ( !mActive )
    return;
  stopRendering();
  waitForFinished();
}

void VlmMapRendererParallelJob::cancelWithoutBlocking()
{
  if ( !mActive )
    return;
  stopRendering();
}

void VlmMapRendererParallelJob::waitForFinished()
{
  if ( !mActive )
    return;
  joinThreads();
  finish( mGeneration );
}

QImage VlmMapRendererParallelJob::renderedImage()
{
  std::lock_guard<std::mutex> lock( mImageMutex );
  if ( !mActive )
    return mFinalImage;
  // a preview: the background with the layers drawn so far
  QImage preview = mFinalImage.copy();
  if ( !preview.isNull() )
  {
    QPainter p( &preview );
    composeImages( &p );
  }
  return preview;
}

namespace
{
  //! The smallest rectangle that holds every pixel of \a image that is not wholly transparent (32-bit premultiplied pixels).
  QRect paintedRect( const QImage &image )
  {
    const int width = image.width(), height = image.height();
    int top = -1, bottom = -1, left = width, right = -1;
    for ( int y = 0; y < height; ++y )
    {
      const quint32 *row = reinterpret_cast<const quint32 *>( image.constScanLine( y ) );
      int x0 = 0;
      while ( x0 < width && !row[x0] )
        ++x0;
      if ( x0 == width )
        continue;
      int x1 = width - 1;
      while ( !row[x1] )
        --x1;
      if ( top < 0 )
        top = y;
      bottom = y;
      left = std::min( left, x0 );
      right = std::max( right, x1 );
    }
    return top < 0 ? QRect() : QRect( QPoint( left, top ), QPoint( right, bottom ) );
  }
}

void VlmMapRendererParallelJob::renderLabelImage()
{
  if ( !mLabelingEngine && mCachedLabelImage.isNull() )
    return;
  QImage image( mSettings.deviceOutputSize(), QImage::Format_ARGB32_Premultiplied );
  if ( image.isNull() )
    return;
  image.setDevicePixelRatio( mSettings.devicePixelRatio() );
  image.setDotsPerMeterX( static_cast<int>( mSettings.outputDpi() / 0.0254 ) );
  image.setDotsPerMeterY( static_cast<int>( mSettings.outputDpi() / 0.0254 ) );
  image.fill( Qt::transparent );
  {
    QPainter p( &image );
    p.setRenderHint( QPainter::Antialiasing, mSettings.testFlag( VlmMapSettings::Antialiasing ) );
    drawLabeling( &p );
  }
  const QRect drawn = paintedRect( image );
  std::lock_guard<std::mutex> lock( mImageMutex );
  mLabelImage = image;
  mLabelRect = drawn;
}
