#include "vlmidlequeue.h"

#include <QAbstractEventDispatcher>
#include <QAtomicPointer>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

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

  /**
   * The tasks of one context that its event in the event loop's queue runs. A context has at
   * most one such event waiting at a time, and the tasks run meanwhile (by runPending()) leave
   * it as others are added: where the binding runs the tasks as the script goes on and no event
   * loop runs (a script, a service that renders in a loop), an event per task would otherwise
   * stay in the thread's queue for good.
   */
  struct LoopRequest
  {
    std::vector<std::pair<std::shared_ptr<bool>, std::function<void()>>> tasks;
  };

  // the waiting event of each context of this thread, alive while its event waits (dropped
  // with the context)
  thread_local QHash<const QObject *, std::weak_ptr<LoopRequest>> tLoopRequests;
  // the number of requests above which those gone with their contexts are forgotten
  thread_local int tLoopRequestsLimit = 64;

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

  //! The tasks of `context` that its waiting event runs: a new event once none waits.
  LoopRequest &loopRequest( QObject *context )
  {
    if ( std::shared_ptr<LoopRequest> waiting = tLoopRequests.value( context ).lock() )
    {
      // those that runPending() ran meanwhile
      auto &tasks = waiting->tasks;
      tasks.erase( std::remove_if( tasks.begin(), tasks.end(), []( const auto &entry ) { return *entry.first; } ), tasks.end() );
      return *waiting;
    }
    if ( tLoopRequests.size() >= tLoopRequestsLimit )
    {
      for ( auto it = tLoopRequests.begin(); it != tLoopRequests.end(); )
        it = it->expired() ? tLoopRequests.erase( it ) : std::next( it );
      tLoopRequestsLimit = std::max( 64, 2 * tLoopRequests.size() );
    }
    auto request = std::make_shared<LoopRequest>();
    tLoopRequests.insert( context, request );
    QMetaObject::invokeMethod( context, [context, request]
    {
      // tasks posted from here on wait for an event of their own
      if ( tLoopRequests.value( context ).lock() == request )
        tLoopRequests.remove( context );
      const auto tasks = std::move( request->tasks );
      request->tasks.clear();
      for ( const auto &entry : tasks )
        runQueued( context, entry.first, entry.second );
    }, Qt::QueuedConnection );
    return *request;
  }
}

void VlmIdleQueue::post( QObject *context, const std::function<void()> &task )
{
  if ( !context || !task )
    return;
  auto done = std::make_shared<bool>( false );
  // the queue of a thread is run on that thread only: a task posted from another one waits for
  // the context's event loop
  if ( context->thread() != QThread::currentThread() )
  {
    QMetaObject::invokeMethod( context, [context, done, task] { runQueued( context, done, task ); }, Qt::QueuedConnection );
    return;
  }
  loopRequest( context ).tasks.emplace_back( done, task );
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
