#include "vlmtask.h"

#include "vlmmaplayer.h"
#include "vlmtaskmanager.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

// The task whose run ended on this worker thread and whose end reports the worker keeps.
static thread_local VlmTask *sEndingTask = nullptr;

VlmTask::VlmTask( const QString &description, VlmTask::Flags flags )
  : mDescription( description )
  , mFlags( flags )
{
}

VlmTask::~VlmTask()
{
  // A task deleted by someone else is forgotten by its manager, so that no dangling
  // pointer is kept there.
  if ( VlmTaskManager *manager = mManager )
    manager->forgetTask( mManagerId );
  // Sub-tasks belong to their parent task; the manager never deletes them on its own.
  const QList<SubTask> subTasks = mSubTasks;
  mSubTasks.clear();
  for ( const SubTask &subTask : subTasks )
    delete subTask.task;
}

qint64 VlmTask::elapsedTime() const
{
  QMutexLocker locker( &mStateMutex );
  return mElapsedTime.isValid() ? mElapsedTime.elapsed() : 0;
}

bool VlmTask::isFinal() const
{
  const int status = mOverallStatus;
  return status == Complete || status == Terminated;
}

void VlmTask::cancel()
{
  if ( isFinal() )
    return;
  cancelInternal();
}

bool VlmTask::cancelInternal()
{
  const bool wasCanceled = mShouldTerminate.exchange( true );

  bool terminateNow = false;
  {
    QMutexLocker locker( &mStateMutex );
    if ( mStatus == Queued || mStatus == OnHold )
    {
      // A task that did not begin ends at once; the worker that may still pick it up
      // finds it terminated and does not run it.
      mStatus = Terminated;
      terminateNow = true;
    }
  }

  if ( wasCanceled && !terminateNow )
    return false;

  const QList<SubTask> subTasks = mSubTasks;
  for ( const SubTask &subTask : subTasks )
    subTask.task->cancelInternal();

  if ( terminateNow )
  {
    reportStatus( Terminated );
  }
  return terminateNow;
}

void VlmTask::hold()
{
  {
    QMutexLocker locker( &mStateMutex );
    if ( mStatus != Queued )
      return;
    mStatus = OnHold;
  }
  for ( const SubTask &subTask : std::as_const( mSubTasks ) )
    subTask.task->hold();
  reportStatus( OnHold );
}

void VlmTask::unhold()
{
  {
    QMutexLocker locker( &mStateMutex );
    if ( mStatus != OnHold )
      return;
    mStatus = Queued;
  }
  for ( const SubTask &subTask : std::as_const( mSubTasks ) )
    subTask.task->unhold();
  reportStatus( Queued );
}

void VlmTask::addSubTask( VlmTask *subTask, const QList<VlmTask *> &dependencies, SubTaskDependency subTaskDependency )
{
  if ( !subTask || subTask->mParentTask || subTask->mManaged || mManaged )
    return;
  // A task cannot become a sub-task of itself or of one of its own sub-tasks.
  for ( const VlmTask *ancestor = this; ancestor; ancestor = ancestor->mParentTask )
  {
    if ( ancestor == subTask )
      return;
  }
  subTask->mParentTask = this;
  SubTask entry;
  entry.task = subTask;
  entry.dependencies = dependencies;
  entry.dependency = subTaskDependency;
  mSubTasks.append( entry );
  updateTotalProgress();
}

bool VlmTask::waitForFinished( int timeout )
{
  ++mWaiters;
  bool finished = true;
  {
    QMutexLocker locker( &mStateMutex );
    QDeadlineTimer deadline = timeout > 0 ? QDeadlineTimer( timeout ) : QDeadlineTimer( QDeadlineTimer::Forever );
    while ( !isFinal() )
    {
      if ( !mFinishedCondition.wait( &mStateMutex, deadline ) )
      {
        finished = isFinal();
        break;
      }
    }
  }
  --mWaiters;
  return finished;
}

void VlmTask::setDependentLayers( const QList<VlmMapLayer *> &dependentLayers )
{
  QMutexLocker locker( &mStateMutex );
  mDependentLayers.clear();
  for ( VlmMapLayer *layer : dependentLayers )
  {
    if ( layer )
      mDependentLayers.append( QPointer<VlmMapLayer>( layer ) );
  }
}

QList<VlmMapLayer *> VlmTask::dependentLayers() const
{
  QMutexLocker locker( &mStateMutex );
  QList<VlmMapLayer *> layers;
  for ( const QPointer<VlmMapLayer> &layer : mDependentLayers )
  {
    if ( layer )
      layers.append( layer.data() );
  }
  return layers;
}

void VlmTask::setProgress( double progress )
{
  mProgress = progress;
  updateTotalProgress();
}

void VlmTask::updateTotalProgress()
{
  double total = mProgress;
  for ( const SubTask &subTask : std::as_const( mSubTasks ) )
    total += subTask.task->mTotalProgress;
  total /= ( 1 + mSubTasks.count() );
  const double previous = mTotalProgress.exchange( total );
  if ( previous != total )
  {
    emit progressChanged( total );
    if ( sEndingTask == this )
    {
      mEndProgress = total;
      mEndProgressSet = true;
    }
    else if ( VlmTaskManager *manager = mManager )
      manager->postTaskProgress( mManagerId, total );
  }
  if ( mParentTask )
    mParentTask->updateTotalProgress();
}

bool VlmTask::start()
{
  bool terminated = false;
  {
    QMutexLocker locker( &mStateMutex );
    if ( mStatus != Queued )
      return mStatus != OnHold;
    mStarted = true;
    mElapsedTime.start();
    if ( mShouldTerminate )
    {
      mStatus = Terminated;
      terminated = true;
    }
    else
    {
      mStatus = Running;
    }
  }

  if ( terminated )
  {
    if ( mManager )
      sEndingTask = this;
    reportStatus( Terminated );
    return true;
  }

  emit begun();
  reportStatus( Running );

  bool result = false;
  try
  {
    result = run();
  }
  catch ( ... )
  {
    result = false;
  }

  if ( mManager )
    sEndingTask = this;
  if ( result )
  {
    mProgress = 100.0;
    updateTotalProgress();
  }
  setOwnStatus( result ? Complete : Terminated );
  return true;
}

void VlmTask::reportStatus( int status )
{
  emit statusChanged( status );
  updateOverallStatus();
  // The manager hears of the change last: the slots queued for the task's own signals of it
  // (statusChanged, taskCompleted, taskTerminated, the parent's) are then posted before the
  // manager's event, and run before the manager deletes a finished task.
  if ( sEndingTask == this && ( status == Complete || status == Terminated ) )
    mEndStatus = status;
  else if ( VlmTaskManager *manager = mManager )
    manager->postTaskStatus( mManagerId, status );
}

void VlmTask::takeEndReports( int &status, double &progress, bool &progressSet )
{
  status = mEndStatus;
  progress = mEndProgress;
  progressSet = mEndProgressSet;
  mEndStatus = -1;
  mEndProgressSet = false;
  if ( sEndingTask == this )
    sEndingTask = nullptr;
}

void VlmTask::setOwnStatus( TaskStatus status )
{
  {
    QMutexLocker locker( &mStateMutex );
    mStatus = status;
  }
  reportStatus( status );
}

void VlmTask::updateOverallStatus()
{
  // The overall status combines the task's own status with its sub-tasks': complete
  // only when all completed, terminated as soon as one of them was terminated.
  const int own = mStatus;
  bool anyTerminated = own == Terminated;
  bool allComplete = own == Complete;
  bool anyRunning = own == Running;
  for ( const SubTask &subTask : std::as_const( mSubTasks ) )
  {
    const int sub = subTask.task->mOverallStatus;
    anyTerminated |= sub == Terminated;
    allComplete &= sub == Complete;
    anyRunning |= sub == Running;
  }

  int overall = own;
  if ( anyTerminated )
    overall = Terminated;
  else if ( allComplete )
    overall = Complete;
  else if ( anyRunning || own == Complete )
    overall = Running;

  bool changed = false;
  {
    QMutexLocker locker( &mStateMutex );
    const int previous = mOverallStatus;
    // Final states are kept: nothing happens to a finished task any more.
    if ( previous != overall && previous != Complete && previous != Terminated )
    {
      mOverallStatus = overall;
      changed = true;
      if ( overall == Complete || overall == Terminated )
        mFinishedCondition.wakeAll();
    }
  }

  if ( !changed )
    return;

  if ( overall == Terminated )
  {
    // A terminated sub-task takes its parent and its sibling tasks down with it.
    if ( own != Terminated )
      cancelInternal();
    for ( const SubTask &subTask : std::as_const( mSubTasks ) )
      subTask.task->cancelInternal();
    emit taskTerminated();
  }
  else if ( overall == Complete )
  {
    emit taskCompleted();
  }

  if ( mParentTask )
    mParentTask->updateOverallStatus();
}
