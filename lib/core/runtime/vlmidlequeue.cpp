#include "vlmidlequeue.h"

#include <QAbstractEventDispatcher>
#include <QAtomicPointer>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <memory>

namespace
{
  struct IdleTask
  {
    QPointer<QObject> context;
    // shared with the copy queued in the event loop: whichever runs first runs the task
    std::shared_ptr<bool> done;
    std::function<void()> task;
  };

  thread_local QList<IdleTask> tIdleTasks;
  // the objects whose deletion waits on this thread (keep() takes one out)
  thread_local QList<QPointer<QObject>> tPendingDeletions;
  // the event dispatcher of this thread that runs the waiting tasks before it blocks
  thread_local QPointer<QAbstractEventDispatcher> tWatchedDispatcher;

  QAtomicPointer<void> sWakeHook;
  QAtomicPointer<void> sDepthProbe;

  //! Forgets the tasks that the event loop ran, or whose objects went.
  void forgetFinished()
  {
    for ( auto it = tIdleTasks.begin(); it != tIdleTasks.end(); )
    {
      if ( !it->context || *it->done )
        it = tIdleTasks.erase( it );
      else
        ++it;
    }
  }

  void runOnce( const std::shared_ptr<bool> &done, const std::function<void()> &task )
  {
    if ( *done )
      return;
    *done = true;
    task();
  }

  /**
   * A task that the event loop reached inside a running call (a nested event loop) waits: the
   * thread's event loop runs the waiting tasks when it is about to block outside every call.
   */
  void watchEventLoop()
  {
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance( QThread::currentThread() );
    if ( !dispatcher || tWatchedDispatcher == dispatcher )
      return;
    tWatchedDispatcher = dispatcher;
    QObject::connect( dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, []
    {
      if ( !tIdleTasks.isEmpty() && !VlmIdleQueue::isCallRunning() )
        VlmIdleQueue::runPending();
    } );
  }

  //! Runs a task queued in the event loop, unless the loop runs inside a call.
  void runQueued( QObject *context, const std::shared_ptr<bool> &done, const std::function<void()> &task )
  {
    if ( *done )
      return;
    if ( VlmIdleQueue::isCallRunning() )
    {
      // kept in the list of the context's thread (this one; a task posted from another
      // thread is not in it yet): runPending() or the outer event loop runs it
      const bool listed = std::any_of( tIdleTasks.cbegin(), tIdleTasks.cend(), [&done]( const IdleTask & entry )
      {
        return entry.done == done;
      } );
      if ( !listed )
        tIdleTasks.append( IdleTask{ context, done, task } );
      watchEventLoop();
      return;
    }
    runOnce( done, task );
  }
}

void VlmIdleQueue::post( QObject *context, const std::function<void()> &task )
{
  if ( !context || !task )
    return;
  auto done = std::make_shared<bool>( false );
  QMetaObject::invokeMethod( context, [context, done, task] { runQueued( context, done, task ); }, Qt::QueuedConnection );
  // the queue of a thread is run on that thread only
  if ( context->thread() != QThread::currentThread() )
    return;
  // on a thread whose queue nobody runs, the event loop runs the tasks: forget those it ran
  if ( tIdleTasks.size() >= 64 )
    forgetFinished();
  tIdleTasks.append( IdleTask{ context, done, task } );
  if ( WakeHook hook = reinterpret_cast<WakeHook>( sWakeHook.loadAcquire() ) )
    hook();
}

void VlmIdleQueue::runPending()
{
  // never below a running call: the binding asks again once it returned
  if ( isCallRunning() )
    return;
  // a task may post others (a deletion that removes more objects): they run in this call
  while ( !tIdleTasks.isEmpty() )
  {
    const QList<IdleTask> tasks = std::move( tIdleTasks );
    tIdleTasks.clear();
    for ( const IdleTask &entry : tasks )
    {
      if ( entry.context )
        runOnce( entry.done, entry.task );
    }
  }
}

bool VlmIdleQueue::hasPending()
{
  forgetFinished();
  return !tIdleTasks.isEmpty();
}

void VlmIdleQueue::setWakeHook( WakeHook hook )
{
  sWakeHook.storeRelease( reinterpret_cast<void *>( hook ) );
}

void VlmIdleQueue::setCallDepthProbe( CallDepthProbe probe )
{
  sDepthProbe.storeRelease( reinterpret_cast<void *>( probe ) );
}

bool VlmIdleQueue::isCallRunning()
{
  const CallDepthProbe probe = reinterpret_cast<CallDepthProbe>( sDepthProbe.loadAcquire() );
  return probe && probe() > 0;
}

void VlmIdleQueue::deleteWhenIdle( QObject *object )
{
  if ( !object )
    return;
  if ( !isCallRunning() || object->thread() != QThread::currentThread() )
  {
    keep( object );
    delete object;
    return;
  }
  if ( isDeletionPending( object ) )
    return;
  tPendingDeletions.append( object );
  post( object, [object]
  {
    // given up meanwhile: a holder took the object again
    if ( keep( object ) )
      delete object;
  } );
}

bool VlmIdleQueue::keep( QObject *object )
{
  bool found = false;
  for ( auto it = tPendingDeletions.begin(); it != tPendingDeletions.end(); )
  {
    if ( !*it || it->data() == object )
    {
      found = found || ( *it && it->data() == object );
      it = tPendingDeletions.erase( it );
    }
    else
      ++it;
  }
  return found;
}

bool VlmIdleQueue::isDeletionPending( const QObject *object )
{
  if ( !object )
    return false;
  for ( const QPointer<QObject> &pending : qAsConst( tPendingDeletions ) )
  {
    if ( pending.data() == object )
      return true;
  }
  return false;
}
