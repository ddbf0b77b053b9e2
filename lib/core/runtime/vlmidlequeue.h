#ifndef VLMIDLEQUEUE_H
#define VLMIDLEQUEUE_H

#include "velm_core.h"

#include <functional>

class QObject;

/**
 * Work that waits until the library calls running on a thread have all returned: the
 * deletion of an object that a holder let go while a call was still running below it (a slot
 * or a reimplementation that the library called removed the object from its layer store,
 * layout manager, layout, annotation manager or layer tree).
 *
 * One rule decides when a call is running: isCallRunning(). A language binding tells it
 * through its probe how many of its own functions (slots, reimplemented virtuals) the library
 * called on the thread and that are still running; without a binding, no call runs.
 *
 * A task posted here runs once, on the thread of its context object, when no call is running
 * there any more: in that thread's event loop (never in an event loop nested inside a running
 * call, as Qt's deleteLater()), or when a language binding calls runPending() on that thread
 * once the script that made the outermost library call goes on (the binding is told of each
 * new task through the wake hook). A task whose context is deleted first is dropped. A script
 * that runs no event loop thus still sees such objects go.
 */
class VELM_CORE_EXPORT VlmIdleQueue
{
  public:
    //! Called (on any thread, without locks held) when a task has been posted.
    using WakeHook = void ( * )();

    //! Returns how many library calls run below the caller on the calling thread (0: none).
    using CallDepthProbe = int ( * )();

    //! Runs \a task once control is back with the outermost caller (see the class).
    static void post( QObject *context, const std::function<void()> &task );

    //! Runs the tasks posted on the calling thread so far, and those that they post, unless a call is running.
    static void runPending();

    //! Whether tasks posted on the calling thread wait to run.
    static bool hasPending();

    //! Sets the function told of each new task (nullptr: none).
    static void setWakeHook( WakeHook hook );

    //! Sets the function that tells whether library calls run below the caller (nullptr: none).
    static void setCallDepthProbe( CallDepthProbe probe );

    /**
     * Whether a library call is still running below the caller on the calling thread: code of
     * a language binding (a slot, a reimplemented virtual, an event loop it runs) that the
     * library called and that has not returned yet.
     */
    static bool isCallRunning();

    /**
     * Deletes \a object, which its holder has let go already: at once when no library call is
     * running below on this thread (isCallRunning()), otherwise once the outermost one returned
     * (a task of the queue). Until then the object stays whole. keep() gives the deletion up.
     */
    static void deleteWhenIdle( QObject *object );

    //! Gives up the waiting deletion of \a object (a holder took it again); whether one waited.
    static bool keep( QObject *object );

    //! Whether the deletion of \a object waits for the outermost call to return.
    static bool isDeletionPending( const QObject *object );
};

#endif // VLMIDLEQUEUE_H
