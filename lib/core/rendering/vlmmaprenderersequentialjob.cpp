/*
 * Renders a map by giving an inner job a painter on an image held here. start() builds that chain,
 * and the inner job's finished signal leads to internalFinished(), which closes the painter,
 * collects the results and reports completion. The job uses the painter and the painter uses the
 * image, so teardown follows that order.
 */
#include "vlmmaprenderersequentialjob.h"
#include "vlmmaprenderercustompainterjob.h"

#include <QPainter>

VlmMapRendererSequentialJob::VlmMapRendererSequentialJob( const VlmMapSettings &settings )
  : VlmMapRendererQImageJob( settings )
{
}

VlmMapRendererSequentialJob::~VlmMapRendererSequentialJob()
{
  if ( mInternalJob )
  {
    // A finished signal raised during cancel() must not reach internalFinished() while this object
    // is being destroyed.
    disconnect( mInternalJob.get(), nullptr, this, nullptr );
    mInternalJob->cancel();
    mInternalJob.reset();
  }
  // the painter ends before its image goes
  if ( mPainter )
  {
    mPainter->end();
    mPainter.reset();
  }
}

void VlmMapRendererSequentialJob::start()
{
  if ( isActive() )
    return;
  mRenderingStart.start();
  mErrors.clear();
  mUsedCachedLabels = false;
  mInternalJob.reset();
  mPainter.reset();
  mImage = allocateImage();
  if ( mImage.isNull() )
  {
    // An error added during allocateImage() is kept; this general one only fills an empty list.
    if ( mErrors.isEmpty() )
      mErrors.append( Error( QString(), QStringLiteral( "The map settings are not valid for rendering" ) ) );
    mRenderingTime = static_cast<int>( mRenderingStart.elapsed() );
    emit renderingLayersFinished();
    emit finished();
    return;
  }
  mPainter = std::make_unique<QPainter>( &mImage );
  mInternalJob = std::make_unique<VlmMapRendererCustomPainterJob>( mSettings, mPainter.get() );
  mInternalJob->setCache( mCache );
  mInternalJob->setFeatureFilterProvider( mFeatureFilterProvider );
  connect( mInternalJob.get(), &VlmMapRendererJob::finished, this, &VlmMapRendererSequentialJob::internalFinished, Qt::DirectConnection );
  mInternalJob->start();
}

void VlmMapRendererSequentialJob::internalFinished()
{
  if ( !mInternalJob || !mPainter )
    return;
  // Painting ends before finished() is emitted, so receivers read a completed image. The inner job
  // is not deleted here, because this slot runs inside its signal.
  mPainter->end();
  mPainter.reset();
  mErrors = mInternalJob->errors();
  mLabelingResults.reset( mInternalJob->takeLabelingResults() );
  mUsedCachedLabels = mInternalJob->usedCachedLabels();
  mRenderingTime = static_cast<int>( mRenderingStart.elapsed() );
  emit renderingLayersFinished();
  emit finished();
}

void VlmMapRendererSequentialJob::cancel()
{
  if ( isActive() )
    mInternalJob->cancel();
}

void VlmMapRendererSequentialJob::cancelWithoutBlocking()
{
  if ( isActive() )
    mInternalJob->cancelWithoutBlocking();
}

void VlmMapRendererSequentialJob::waitForFinished()
{
  if ( isActive() )
    mInternalJob->waitForFinished();
}

bool VlmMapRendererSequentialJob::isActive() const
{
  // There is no inner job before the first start() or after a failed allocation.
  return mInternalJob && mInternalJob->isActive();
}

QImage VlmMapRendererSequentialJob::renderedImage()
{
  return mImage;
}
