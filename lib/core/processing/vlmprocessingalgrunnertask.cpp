/*
 * Runs a processing algorithm as a background task on a copy of its own. The constructor creates,
 * checks and prepares the copy, run() carries out the process step, and finished() post-processes
 * and emits executed(). A failure during construction is reported and leaves a canceled task, so
 * run() then returns false without starting the algorithm.
 */
#include "vlmprocessingalgrunnertask.h"

#include "vlmexception.h"
#include "vlmmessagelog.h"
#include "vlmprocessingalgorithm.h"
#include "vlmprocessingcontext.h"
#include "vlmprocessingfeedback.h"
#include "vlmprocessingparameters.h"
#include "vlmprocessingutils.h"

VlmProcessingAlgRunnerTask::VlmProcessingAlgRunnerTask( const VlmProcessingAlgorithm *algorithm, const QVariantMap &parameters,
    VlmProcessingContext &context, VlmProcessingFeedback *feedback )
  : VlmTask( algorithm ? tr( "Executing “%1”" ).arg( algorithm->displayName() ) : tr( "Executing algorithm" ), VlmTask::CanCancel )
  , mParameters( parameters )
  , mContext( context )
  , mFeedback( feedback )
{
  // A feedback passed in is not owned and must outlive the task, as finished() still uses it.
  if ( !mFeedback )
  {
    mOwnedFeedback.reset( new VlmProcessingFeedback() );
    mFeedback = mOwnedFeedback.get();
  }
  if ( !algorithm )
  {
    mFeedback->reportError( tr( "No algorithm to run" ), true );
    // mAlgorithm stays null here, which run() and finished() both test for.
    cancel();
    return;
  }
  try
  {
    mAlgorithm.reset( algorithm->create() );
    QString error;
    if ( !mAlgorithm->checkParameterValues( mParameters, context, &error ) )
    {
      mFeedback->reportError( error, true );
      cancel();
    }
    else if ( !mAlgorithm->prepare( mParameters, context, mFeedback ) )
      cancel();
    else
      takeLayerSnapshots( context );
  }
  catch ( const VlmProcessingException &e )
  {
    VlmMessageLog::logMessage( e.what(), tr( "Processing" ), Velm::Critical );
    mFeedback->reportError( e.what(), true );
    cancel();
  }
}

void VlmProcessingAlgRunnerTask::takeLayerSnapshots( VlmProcessingContext &context )
{
  // The layers that the parameters name are read on the worker: what it reads of them is
  // taken here, on the thread that makes the task, as the parallel render job does.
  VlmProcessingLayerSnapshots snapshots;
  for ( const VlmProcessingParameterDefinition *definition : mAlgorithm->parameterDefinitions() )
  {
    const QString type = definition->type();
    if ( type != VlmProcessingParameterFeatureSource::typeName() && type != VlmProcessingParameterVectorLayer::typeName()
         && type != VlmProcessingParameterMapLayer::typeName() )
      continue;
    // A parameter missing from the map yields an invalid QVariant, so the definition's default
    // goes along with it.
    VlmProcessingUtils::takeLayerSnapshot( mParameters.value( definition->name() ), context, definition->defaultValue(), snapshots );
  }
  mAlgorithm->setLayerSnapshots( snapshots );
}

VlmProcessingAlgRunnerTask::~VlmProcessingAlgRunnerTask()
{
  // prepare() was handed the feedback pointer, so the algorithm goes before the feedback.
  mAlgorithm.reset();
  mOwnedFeedback.reset();
}

void VlmProcessingAlgRunnerTask::cancel()
{
  // The feedback carries the cancellation to a process step already running; run() tests the
  // task's own state only before it starts.
  if ( mFeedback )
    mFeedback->cancel();
  VlmTask::cancel();
}

bool VlmProcessingAlgRunnerTask::run()
{
  if ( isCanceled() || !mAlgorithm )
    return false;
  try
  {
    mResults = mAlgorithm->runPrepared( mParameters, mContext, mFeedback );
  }
  catch ( const VlmProcessingException &e )
  {
    VlmMessageLog::logMessage( e.what(), tr( "Processing" ), Velm::Critical );
    if ( mFeedback )
      mFeedback->reportError( e.what(), true );
    return false;
  }
  // A process step may stop early on cancellation and return normally, without an exception; that
  // still counts as failure.
  return !( mFeedback && mFeedback->isCanceled() );
}

void VlmProcessingAlgRunnerTask::finished( bool result )
{
  QVariantMap ppResults;
  bool succeeded = false;
  if ( mAlgorithm )
  {
    // also merges what an unsuccessful run left in its local context, and drops its outputs
    ppResults = mAlgorithm->postProcess( mContext, mFeedback, result );
    // Post-processing can fail after a good run: result true with succeeded() false emits false
    // and an empty map.
    succeeded = result && mAlgorithm->succeeded();
  }
  // a failed or canceled run reports no output
  emit executed( succeeded, succeeded ? ( !ppResults.isEmpty() ? ppResults : mResults ) : QVariantMap() );
}
