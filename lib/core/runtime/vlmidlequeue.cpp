#include "vlmidlequeue.h"

#include <QAtomicPointer>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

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

  QAtomicPointer<void> sWakeHook;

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
}

void VlmIdleQueue::post( QObject *context, const std::function<void()> &task )
{
  if ( !context || !task )
    return;
  auto done = std::make_shared<bool>( false );
  QMetaObject::invokeMethod( context, [done, task] { runOnce( done, task ); }, Qt::QueuedConnection );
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
