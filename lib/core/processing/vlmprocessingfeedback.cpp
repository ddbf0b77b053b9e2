/*
 * Scales the progress of single steps into that of a whole operation and forwards messages to the
 * wrapped feedback. The progressChanged signal of this object drives updateOverallProgress(), and
 * the caller has to announce each step with setCurrentStep(), as nothing here advances it. The
 * wrapped feedback is held by a QPointer, which turns null when it is deleted, hence the test
 * before each use.
 */
#include "vlmprocessingfeedback.h"

VlmProcessingMultiStepFeedback::VlmProcessingMultiStepFeedback( int steps, VlmProcessingFeedback *feedback )
  : mChildSteps( steps )
  , mFeedback( feedback )
{
  // A direct connection runs cancel() in the emitting thread, so a busy step needs no event loop
  // to notice it.
  if ( mFeedback )
    connect( mFeedback, &VlmFeedback::canceled, this, &VlmFeedback::cancel, Qt::DirectConnection );
  connect( this, &VlmFeedback::progressChanged, this, &VlmProcessingMultiStepFeedback::updateOverallProgress );
}

void VlmProcessingMultiStepFeedback::setCurrentStep( int step )
{
  mCurrentStep = step;
  if ( mFeedback && mChildSteps > 0 )
    mFeedback->setProgress( 100.0 * static_cast<double>( mCurrentStep ) / mChildSteps );
}

void VlmProcessingMultiStepFeedback::updateOverallProgress( double childProgress )
{
  if ( !mFeedback || mChildSteps <= 0 )
    return;
  // With 4 steps, step 2 at 50 percent gives 50 + 12.5 = 62.5.
  const double baseProgress = 100.0 * static_cast<double>( mCurrentStep ) / mChildSteps;
  const double currentStepProgress = childProgress / mChildSteps;
  mFeedback->setProgress( baseProgress + currentStepProgress );
}

void VlmProcessingMultiStepFeedback::setProgressText( const QString &text )
{
  if ( mFeedback )
    mFeedback->setProgressText( text );
}

void VlmProcessingMultiStepFeedback::reportError( const QString &error, bool fatalError )
{
  if ( mFeedback )
    mFeedback->reportError( error, fatalError );
}

void VlmProcessingMultiStepFeedback::pushInfo( const QString &info )
{
  if ( mFeedback )
    mFeedback->pushInfo( info );
}

void VlmProcessingMultiStepFeedback::pushCommandInfo( const QString &info )
{
  if ( mFeedback )
    mFeedback->pushCommandInfo( info );
}

void VlmProcessingMultiStepFeedback::pushDebugInfo( const QString &info )
{
  if ( mFeedback )
    mFeedback->pushDebugInfo( info );
}

void VlmProcessingMultiStepFeedback::pushConsoleInfo( const QString &info )
{
  if ( mFeedback )
    mFeedback->pushConsoleInfo( info );
}
