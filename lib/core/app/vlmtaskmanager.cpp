#include "vlmtaskmanager.h"

#include "vlmmaplayer.h"

#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

// Every live manager, so that the process can stop all of them before it shuts down.
static QMutex sManagersMutex;
static QSet<VlmTaskManager *> sManagers;

// Tasks that run shorter than this (on average, recently) are run one after the other by
// one worker: spread over threads they would only take turns at the shared locks, the
// interpreter lock of Python tasks among them, each turn a thread wake-up. Longer tasks get
// a worker each, as in a plain pool.
static const std::chrono::microseconds sWorkerBusyTime( 1000 );
// A waiting task also gets another worker when every running worker has been busy with its
// current task for this long: the first tasks of a manager, or long tasks after short
// ones. Longer than Python's switch interval, after which a worker that waits for the
// interpreter lock gets it.
static const std::chrono::microseconds sWorkerStuckTime( 6000 );
// How often the watchdog looks while tasks wait.
static const std::chrono::microseconds sWatchInterval( 250 );
// How long a worker that found the queue empty looks for a new task before it ends.
static const std::chrono::microseconds sWorkerLingerTime( 50 );

class VlmTaskRunnable;
// The worker running on this thread, if any.
static thread_local VlmTaskRunnable *sCurrentRunner = nullptr;

/**
 * A worker of a manager: runs the manager's ready tasks one after the other on a thread of
 * its pool, and ends when the queue is empty. After each run it tells the manager (only
 * then may the manager delete the task).
 */
class VlmTaskRunnable : public QRunnable
{
  public:
    explicit VlmTaskRunnable( VlmTaskManager *manager )
      : mManager( manager )
    {
      setAutoDelete( true );
    }

    void run() override
    {
      qint64 id = 0;
      VlmTask *task = nullptr;
      do
      {
        sCurrentRunner = this;
        while ( mManager->takeReady( this, id, task ) )
        {
          task->start();
          mManager->runnableFinished( id, task );
        }
      } while ( !mManager->retireWorker( this ) );
      sCurrentRunner = nullptr;
    }

    // When the worker took its current task; max() while it has none. Written by the
    // worker, read by the watchdog; changed under the manager's mutex except by
    // workerRunBegins().
    std::atomic<std::chrono::steady_clock::time_point> busySince { std::chrono::steady_clock::time_point::max() };

  private:
    VlmTaskManager *mManager = nullptr;
};

VlmTaskManager::VlmTaskManager( QObject *parent )
  : QObject( parent )
  , mPool( new QThreadPool( this ) )
{
  QMutexLocker locker( &sManagersMutex );
  sManagers.insert( this );
}

VlmTaskManager::~VlmTaskManager()
{
  {
    QMutexLocker locker( &sManagersMutex );
    sManagers.remove( this );
  }
  shutdown();

  QList<VlmTask *> remaining;
  {
    QMutexLocker locker( &mMutex );
    for ( auto it = mTasks.cbegin(); it != mTasks.cend(); ++it )
    {
      if ( !it->subTask )
        remaining << it->task;
    }
    for ( auto it = mTasks.cbegin(); it != mTasks.cend(); ++it )
      it->task->mManager = nullptr;
    mTasks.clear();
    mIds.clear();
  }
  qDeleteAll( remaining );
}

void VlmTaskManager::shutdown()
{
  QList<VlmTask *> toCancel;
  {
    QMutexLocker locker( &mMutex );
    mShuttingDown = true;
    for ( auto it = mTasks.cbegin(); it != mTasks.cend(); ++it )
      toCancel << it->task;
  }
  for ( VlmTask *task : std::as_const( toCancel ) )
    task->cancelInternal();
  stopWatchdog();
  mPool->waitForDone();
}

void VlmTaskManager::stopWatchdog()
{
  {
    std::lock_guard<std::mutex> locker( mWatchMutex );
    mWatchStop = true;
  }
  mWatchCondition.notify_all();
  if ( mWatchdog.joinable() && mWatchdog.get_id() != std::this_thread::get_id() )
    mWatchdog.join();
}

void VlmTaskManager::enqueueReady( qint64 id, int priority )
{
  // Called with mMutex held.
  mReady[priority].push_back( id );
  ++mReadyCount;
  if ( mWorkers == 0 || ( longTasks() && mWorkers < mPool->maxThreadCount() && !runnerIdle() ) )
    startWorker();

  // The watchdog sleeps while nothing is ready; it is woken only then, not per task.
  bool wake = false;
  {
    std::lock_guard<std::mutex> locker( mWatchMutex );
    if ( mWatchStop )
      return;
    if ( !mWatchdog.joinable() )
      mWatchdog = std::thread( [this] { watchWorkers(); } );
    else if ( mWatchIdle )
    {
      mWatchIdle = false;
      wake = true;
    }
  }
  if ( wake )
    mWatchCondition.notify_one();
}

void VlmTaskManager::startWorker()
{
  // Called with mMutex held.
  ++mWorkers;
  VlmTaskRunnable *runner = new VlmTaskRunnable( this );
  mRunners << runner;
  mPool->start( runner );
}

void VlmTaskManager::workerRunBegins()
{
  if ( VlmTaskRunnable *runner = sCurrentRunner )
    runner->busySince = std::chrono::steady_clock::now();
}

bool VlmTaskManager::longTasks() const
{
  return mAverageRun >= sWorkerBusyTime.count();
}

bool VlmTaskManager::runnerIdle() const
{
  for ( const VlmTaskRunnable *runner : mRunners )
  {
    if ( runner->busySince.load() == std::chrono::steady_clock::time_point::max() )
      return true;
  }
  return false;
}

bool VlmTaskManager::takeReady( VlmTaskRunnable *runner, qint64 &id, VlmTask *&task )
{
  QMutexLocker locker( &mMutex );
  const auto since = runner->busySince.load();
  if ( since != std::chrono::steady_clock::time_point::max() )
  {
    const double ran = std::chrono::duration<double, std::micro>( std::chrono::steady_clock::now() - since ).count();
    mAverageRun = 0.875 * mAverageRun + 0.125 * ran;
  }
  runner->busySince = std::chrono::steady_clock::time_point::max();
  while ( !mShuttingDown && !mReady.empty() )
  {
    auto first = mReady.begin();
    id = first->second.front();
    first->second.pop_front();
    if ( first->second.empty() )
      mReady.erase( first );
    --mReadyCount;
    auto it = mTasks.constFind( id );
    if ( it == mTasks.constEnd() )
      continue; // deleted meanwhile
    task = it->task;
    runner->busySince = std::chrono::steady_clock::now();
    // Long tasks still waiting: one more worker, which starts the next one in turn.
    if ( mReadyCount > 0 && longTasks() && mWorkers < mPool->maxThreadCount() && !runnerIdle() )
      startWorker();
    return true;
  }
  return false;
}

bool VlmTaskManager::retireWorker( VlmTaskRunnable *runner )
{
  // Tasks added one after the other often come a few microseconds apart. The worker, still
  // counted as running, looks for one a little while before it ends: additions meanwhile
  // start no other worker, and no thread of the pool needs to be woken for them.
  const auto until = std::chrono::steady_clock::now() + sWorkerLingerTime;
  while ( mReadyCount == 0 && !mShuttingDown && std::chrono::steady_clock::now() < until )
    std::this_thread::yield();

  QMutexLocker locker( &mMutex );
  if ( !mShuttingDown && !mReady.empty() )
    return false;
  // An addition made after this finds no worker and starts one.
  --mWorkers;
  mRunners.removeOne( runner );
  return true;
}

void VlmTaskManager::watchWorkers()
{
  std::unique_lock<std::mutex> locker( mWatchMutex );
  while ( !mWatchStop )
  {
    if ( mReadyCount == 0 )
    {
      mWatchIdle = true;
      mWatchCondition.wait( locker, [this] { return mWatchStop || !mWatchIdle || mReadyCount > 0; } );
      mWatchIdle = false;
      continue;
    }
    mWatchCondition.wait_for( locker, sWatchInterval, [this] { return mWatchStop; } );
    if ( mWatchStop )
      break;
    if ( mReadyCount == 0 )
      continue;
    locker.unlock();
    {
      QMutexLocker managerLocker( &mMutex );
      const auto now = std::chrono::steady_clock::now();
      bool allBusy = true;
      for ( const VlmTaskRunnable *runner : std::as_const( mRunners ) )
      {
        const auto since = runner->busySince.load();
        if ( since == std::chrono::steady_clock::time_point::max() || now - since < sWorkerStuckTime )
          allBusy = false;
      }
      if ( allBusy && !mReady.empty() && !mShuttingDown && mWorkers < mPool->maxThreadCount() )
        startWorker();
    }
    locker.lock();
  }
}

void VlmTaskManager::shutdownAll()
{
  QList<VlmTaskManager *> managers;
  {
    QMutexLocker locker( &sManagersMutex );
    managers = sManagers.values();
  }
  for ( VlmTaskManager *manager : std::as_const( managers ) )
  {
    {
      QMutexLocker locker( &sManagersMutex );
      if ( !sManagers.contains( manager ) )
        continue;
    }
    manager->shutdown();
  }
}

qint64 VlmTaskManager::registerTask( VlmTask *task, int priority, bool subTask, const QList<qint64> &dependencies )
{
  const qint64 id = mNextId++;
  TaskInfo info;
  info.task = task;
  info.priority = priority;
  info.subTask = subTask;
  info.dependencies = dependencies;
  // A task that ended before it was added reported its end to nobody: nothing of it is
  // still on its way to the manager.
  const int status = task->mStatus;
  info.finalReported = status == VlmTask::Complete || status == VlmTask::Terminated;
  task->mManaged = true;

  // Sub-tasks first: the parent may depend on them.
  for ( const VlmTask::SubTask &entry : std::as_const( task->mSubTasks ) )
  {
    QList<qint64> subDependencies;
    for ( VlmTask *dependency : entry.dependencies )
    {
      const qint64 dependencyId = mIds.value( dependency, 0 );
      if ( dependencyId > 0 )
        subDependencies << dependencyId;
    }
    const qint64 subId = registerTask( entry.task, priority, true, subDependencies );
    mTasks[subId].parentId = id;
    info.children << subId;
    if ( entry.dependency == VlmTask::ParentDependsOnSubTask )
      info.dependencies << subId;
  }

  mTasks.insert( id, info );
  mWaiting.insert( id, true );
  mIds.insert( task, id );

  // The task reports its status and progress changes (from worker threads) and its
  // deletion straight to the manager (VlmTask::reportStatus, ~VlmTask).
  task->mManagerId = id;
  task->mManager = this;

  const QList<VlmMapLayer *> layers = task->dependentLayers();
  for ( VlmMapLayer *layer : layers )
  {
    if ( mWatchedLayers.contains( layer ) )
      continue;
    mWatchedLayers.insert( layer );
    connect( layer, &VlmMapLayer::willBeDeleted, this, [this, layer] { layerWillBeDeleted( layer ); } );
  }
  return id;
}

qint64 VlmTaskManager::addTask( VlmTask *task, int priority )
{
  return addTask( TaskDefinition( task ), priority );
}

qint64 VlmTaskManager::addTask( const TaskDefinition &definition, int priority )
{
  VlmTask *task = definition.task;
  if ( !task )
    return 0;

  qint64 id = 0;
  {
    QMutexLocker locker( &mMutex );
    if ( mShuttingDown || task->mManaged || task->mParentTask )
      return 0;

    QList<qint64> dependencies;
    for ( VlmTask *dependency : definition.dependentTasks )
    {
      const qint64 dependencyId = mIds.value( dependency, 0 );
      if ( dependencyId > 0 )
        dependencies << dependencyId;
    }
    id = registerTask( task, priority, false, dependencies );
  }

  QList<qint64> tree;
  {
    QMutexLocker locker( &mMutex );
    collectTree( id, tree );
  }
  emit taskAdded( id );
  processQueue( tree );

  // A task that ended before it was added (canceled, or failed while it was made) has no run
  // and no status report to come: it ends here, from the manager's event loop, as any other
  // ended task does (finished() called once, then deleted), once the caller had the id.
  bool endedBefore = false;
  {
    QMutexLocker locker( &mMutex );
    auto it = mTasks.constFind( id );
    if ( it != mTasks.constEnd() && it->task->isFinal() )
    {
      mCleanupCandidates.insert( id );
      endedBefore = true;
    }
  }
  if ( endedBefore )
    QMetaObject::invokeMethod( this, [this] { cleanupFinishedTasks(); }, Qt::QueuedConnection );
  scheduleActiveCountNotification();
  return id;
}

void VlmTaskManager::processQueue( const QList<qint64> &only )
{
  QList<QPair<qint64, VlmTask *>> toCancel;
  {
    QMutexLocker locker( &mMutex );
    if ( mShuttingDown )
      return;

    // Only tasks whose turn may have come are looked at: the given ones, or the queue.
    const QList<qint64> candidates = only.isEmpty() ? mWaiting.keys() : only;
    for ( qint64 id : candidates )
    {
      if ( !mWaiting.contains( id ) )
        continue;
      auto it = mTasks.find( id );
      if ( it == mTasks.end() )
      {
        mWaiting.remove( id );
        continue;
      }
      TaskInfo &info = it.value();
      const int status = info.task->mStatus;
      if ( status == VlmTask::Complete || status == VlmTask::Terminated )
      {
        mWaiting.remove( id );
        continue;
      }
      if ( info.inFlight || status != VlmTask::Queued )
        continue;

      bool satisfied = true;
      bool dependencyTerminated = false;
      for ( qint64 dependencyId : std::as_const( info.dependencies ) )
      {
        if ( mTerminated.contains( dependencyId ) )
        {
          dependencyTerminated = true;
          break;
        }
        auto dependency = mTasks.constFind( dependencyId );
        if ( dependency == mTasks.constEnd() )
          continue; // finished and gone
        const int dependencyStatus = dependency->task->mOverallStatus;
        if ( dependencyStatus == VlmTask::Terminated )
        {
          dependencyTerminated = true;
          break;
        }
        if ( dependencyStatus != VlmTask::Complete )
          satisfied = false;
      }

      if ( dependencyTerminated )
      {
        // Another thread may end the task meanwhile (its own cancel, or this same step on
        // another worker) and the manager's thread would then delete it: held until the
        // cancel below returns.
        ++info.cancelling;
        toCancel << qMakePair( id, info.task );
      }
      else if ( satisfied )
      {
        info.inFlight = true;
        mWaiting.remove( id );
        enqueueReady( id, info.priority );
      }
    }
  }

  if ( toCancel.isEmpty() )
    return;

  // The library's cancel, not a reimplementation: a task whose dependency failed must
  // end, whatever its own cancel() does.
  bool changed = false;
  for ( const auto &entry : std::as_const( toCancel ) )
  {
    changed |= entry.second->cancelInternal();
    QMutexLocker locker( &mMutex );
    auto it = mTasks.find( entry.first );
    if ( it != mTasks.end() )
      --it->cancelling;
  }
  if ( changed )
    processQueue();
}

void VlmTaskManager::runnableFinished( qint64 id, VlmTask *task )
{
  int endStatus = -1;
  double endProgress = 0.0;
  bool endProgressSet = false;
  task->takeEndReports( endStatus, endProgress, endProgressSet );
  {
    QMutexLocker locker( &mMutex );
    auto it = mTasks.find( id );
    if ( it != mTasks.end() )
    {
      it->inFlight = false;
      // A task that was held when its worker picked it up waits for its turn again.
      const int status = it->task->mStatus;
      if ( status == VlmTask::Queued || status == VlmTask::OnHold )
        mWaiting.insert( id, true );
      mCleanupCandidates.insert( topLevelId( id ) );
    }
  }
  // Dependent tasks start from here, without a trip through the main thread, so that a
  // thread waiting for a task does not keep its dependencies from running.
  processQueue();
  // One event for the end of the run: the final progress and status reports, then the
  // clean-up. It is posted after every signal the task sent, so the slots queued for those
  // run before the task can be deleted.
  QMetaObject::invokeMethod( this, [this, id, endStatus, endProgress, endProgressSet] {
    if ( endProgressSet )
      taskProgressChanged( id, endProgress );
    if ( endStatus >= 0 )
      taskStatusChanged( id, endStatus );
    else
      cleanupFinishedTasks();
  }, Qt::QueuedConnection );
}

void VlmTaskManager::taskStatusChanged( qint64 id, int status )
{
  {
    QMutexLocker locker( &mMutex );
    auto it = mTasks.find( id );
    if ( it == mTasks.end() )
      return;
    if ( status == VlmTask::Queued )
      mWaiting.insert( id, true ); // released from hold
    if ( status == VlmTask::Complete || status == VlmTask::Terminated )
    {
      it->finalReported = true;
      mCleanupCandidates.insert( topLevelId( id ) );
    }
  }
  emit statusChanged( id, status );
  processQueue();
  if ( status == VlmTask::Complete || status == VlmTask::Terminated )
    cleanupFinishedTasks();
}

void VlmTaskManager::postTaskStatus( qint64 id, int status )
{
  QMetaObject::invokeMethod( this, [this, id, status] { taskStatusChanged( id, status ); }, Qt::QueuedConnection );
}

void VlmTaskManager::postTaskProgress( qint64 id, double progress )
{
  QMetaObject::invokeMethod( this, [this, id, progress] { taskProgressChanged( id, progress ); }, Qt::QueuedConnection );
}

void VlmTaskManager::taskProgressChanged( qint64 id, double progress )
{
  bool topLevel = false;
  {
    QMutexLocker locker( &mMutex );
    auto it = mTasks.constFind( id );
    if ( it == mTasks.constEnd() )
      return;
    topLevel = !it->subTask && !it->task->isFinal();
  }
  emit progressChanged( id, progress );
  // The count of active tasks is the one last announced: only a progress report of the
  // last active task is the final task's progress.
  if ( topLevel && mLastActiveCount == 1 )
    emit finalTaskProgressChanged( progress );
}

void VlmTaskManager::forgetTask( qint64 id )
{
  QMutexLocker locker( &mMutex );
  auto it = mTasks.find( id );
  if ( it == mTasks.end() )
    return;
  mIds.remove( it->task );
  mWaiting.remove( id );
  mCleanupCandidates.remove( id );
  if ( it->subTask )
  {
    auto parent = mTasks.find( it->parentId );
    if ( parent != mTasks.end() )
      parent->children.removeAll( id );
  }
  mTasks.erase( it );
}

qint64 VlmTaskManager::topLevelId( qint64 id ) const
{
  auto it = mTasks.constFind( id );
  while ( it != mTasks.constEnd() && it->subTask )
  {
    const qint64 parent = it->parentId;
    it = mTasks.constFind( parent );
    id = parent;
  }
  return id;
}

bool VlmTaskManager::treeInFlight( qint64 id ) const
{
  auto it = mTasks.constFind( id );
  if ( it == mTasks.constEnd() )
    return false;
  if ( it->inFlight )
    return true;
  for ( qint64 child : it->children )
  {
    if ( treeInFlight( child ) )
      return true;
  }
  return false;
}

void VlmTaskManager::collectTree( qint64 id, QList<qint64> &ids ) const
{
  auto it = mTasks.constFind( id );
  if ( it == mTasks.constEnd() )
    return;
  for ( qint64 child : it->children )
    collectTree( child, ids );
  ids << id;
}

void VlmTaskManager::cleanupFinishedTasks()
{
  struct Finished
  {
    qint64 id;
    VlmTask *task;
    QList<VlmTask *> tree; // sub-tasks first, the task itself last
  };
  QList<Finished> finished;
  bool retry = false;
  {
    QMutexLocker locker( &mMutex );
    const QList<qint64> ids = mCleanupCandidates.values();
    mCleanupCandidates.clear();
    for ( qint64 id : ids )
    {
      if ( !mTasks.contains( id ) )
        continue; // a sub-task removed with its parent
      const TaskInfo info = mTasks.value( id );
      if ( info.subTask )
        continue;
      if ( !info.task->isFinal() )
        continue; // its final status event comes later
      if ( treeInFlight( id ) )
      {
        mCleanupCandidates.insert( id ); // its worker's notice comes later
        continue;
      }
      // A sub-task whose own run has not ended yet is still in use.
      QList<qint64> treeIds;
      collectTree( id, treeIds );
      bool busy = false;
      for ( qint64 treeId : std::as_const( treeIds ) )
      {
        const VlmTask *task = mTasks.value( treeId ).task;
        if ( task->mStatus == VlmTask::Running )
          busy = true;
        if ( task->mWaiters > 0 || mTasks.value( treeId ).cancelling > 0 )
        {
          // Another thread is still leaving waitForFinished(), or cancelling the task
          // because a dependency failed: try again shortly.
          busy = true;
          retry = true;
        }
      }
      if ( busy )
      {
        mCleanupCandidates.insert( id );
        continue;
      }

      // A task is deleted only once the manager has received the final status event of
      // every task of its tree: each is posted after the signals the task sent with it
      // (taskCompleted, taskTerminated, statusChanged, the parent's), and events posted to
      // one thread are delivered in order, so no slot queued for them is dropped. The status
      // event itself puts the task back into the candidates.
      bool unreported = false;
      for ( qint64 treeId : std::as_const( treeIds ) )
      {
        if ( !mTasks.value( treeId ).finalReported )
          unreported = true;
      }
      if ( unreported )
        continue;

      Finished entry { id, info.task, {} };
      for ( qint64 treeId : std::as_const( treeIds ) )
      {
        VlmTask *task = mTasks.value( treeId ).task;
        entry.tree << task;
        if ( task->mOverallStatus == VlmTask::Terminated )
          mTerminated.insert( treeId );
        mTasks.remove( treeId );
        mIds.remove( task );
      }
      finished << entry;
    }
  }

  for ( const Finished &entry : std::as_const( finished ) )
  {
    for ( VlmTask *task : entry.tree )
    {
      task->mManager = nullptr; // nothing more is reported
      task->finished( task->mOverallStatus == VlmTask::Complete );
    }
    emit taskAboutToBeDeleted( entry.id );
    delete entry.task;
  }

  if ( retry )
    QTimer::singleShot( 10, this, [this] { cleanupFinishedTasks(); } );

  if ( !finished.isEmpty() )
  {
    processQueue();
    scheduleActiveCountNotification();
  }
}

void VlmTaskManager::scheduleActiveCountNotification()
{
  // One count for all the changes of an event loop pass: counting looks at every task.
  if ( mActiveCountPending )
    return;
  mActiveCountPending = true;
  QMetaObject::invokeMethod( this, [this] {
    mActiveCountPending = false;
    notifyActiveCount();
  }, Qt::QueuedConnection );
}

void VlmTaskManager::notifyActiveCount()
{
  const int count = countActiveTasks();
  if ( count == mLastActiveCount )
    return;
  mLastActiveCount = count;
  emit countActiveTasksChanged( count );
  if ( count == 0 )
    emit allTasksFinished();
}

void VlmTaskManager::layerWillBeDeleted( VlmMapLayer *layer )
{
  mWatchedLayers.remove( layer );
  const QList<VlmTask *> dependent = tasksDependentOnLayer( layer );
  for ( VlmTask *task : dependent )
    task->cancel();
}

VlmTask *VlmTaskManager::task( qint64 id ) const
{
  QMutexLocker locker( &mMutex );
  auto it = mTasks.constFind( id );
  return it == mTasks.constEnd() ? nullptr : it->task;
}

QList<VlmTask *> VlmTaskManager::tasks() const
{
  QMutexLocker locker( &mMutex );
  QList<VlmTask *> list;
  for ( auto it = mTasks.cbegin(); it != mTasks.cend(); ++it )
  {
    if ( !it->subTask )
      list << it->task;
  }
  return list;
}

int VlmTaskManager::count() const
{
  return tasks().count();
}

qint64 VlmTaskManager::taskId( VlmTask *task ) const
{
  QMutexLocker locker( &mMutex );
  return task ? mIds.value( task, -1 ) : -1;
}

void VlmTaskManager::cancelAll()
{
  const QList<VlmTask *> list = tasks();
  for ( VlmTask *task : list )
    task->cancel();
}

bool VlmTaskManager::dependenciesSatisfied( qint64 taskId ) const
{
  QMutexLocker locker( &mMutex );
  auto it = mTasks.constFind( taskId );
  if ( it == mTasks.constEnd() )
    return false;
  for ( qint64 dependencyId : it->dependencies )
  {
    if ( mTerminated.contains( dependencyId ) )
      return false;
    auto dependency = mTasks.constFind( dependencyId );
    if ( dependency != mTasks.constEnd() && dependency->task->mOverallStatus != VlmTask::Complete )
      return false;
  }
  return true;
}

QList<VlmMapLayer *> VlmTaskManager::dependentLayers( qint64 taskId ) const
{
  QMutexLocker locker( &mMutex );
  auto it = mTasks.constFind( taskId );
  return it == mTasks.constEnd() ? QList<VlmMapLayer *>() : it->task->dependentLayers();
}

QList<VlmTask *> VlmTaskManager::tasksDependentOnLayer( VlmMapLayer *layer ) const
{
  QMutexLocker locker( &mMutex );
  QList<VlmTask *> list;
  if ( !layer )
    return list;
  for ( auto it = mTasks.cbegin(); it != mTasks.cend(); ++it )
  {
    if ( it->task->dependentLayers().contains( layer ) )
      list << it->task;
  }
  return list;
}

QList<VlmTask *> VlmTaskManager::activeTasks() const
{
  QMutexLocker locker( &mMutex );
  QList<VlmTask *> list;
  for ( auto it = mTasks.cbegin(); it != mTasks.cend(); ++it )
  {
    if ( !it->subTask && !it->task->isFinal() )
      list << it->task;
  }
  return list;
}

int VlmTaskManager::countActiveTasks() const
{
  QMutexLocker locker( &mMutex );
  int count = 0;
  for ( auto it = mTasks.cbegin(); it != mTasks.cend(); ++it )
  {
    if ( !it->subTask && !it->task->isFinal() )
      ++count;
  }
  return count;
}

void VlmTaskManager::triggerTask( VlmTask *task )
{
  if ( !task )
    return;
  emit taskTriggered( task );
}
