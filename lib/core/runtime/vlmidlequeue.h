#ifndef VLMIDLEQUEUE_H
#define VLMIDLEQUEUE_H

#include "velm_core.h"

#include <functional>

class QObject;

/**
 * Work that waits until the library calls running on a thread have all returned: the
 * deletion of an object that a slot removed while one of its own operations was emitting.
 *
 * A task posted here runs once, on the thread of its context object, at the first of:
 * control is back in that thread's event loop, or a language binding calls runPending() on
 * that thread once the script that made the outermost library call goes on (the binding is
 * told of each new task through the wake hook). A task whose context is deleted first is
 * dropped. A script that runs no event loop thus still sees such objects go.
 */
class VELM_CORE_EXPORT VlmIdleQueue
{
  public:
    //! Called (on any thread, without locks held) when a task has been posted.
    using WakeHook = void ( * )();

    //! Runs \a task once control is back with the outermost caller (see the class).
    static void post( QObject *context, const std::function<void()> &task );

    //! Runs the tasks posted on the calling thread so far, and those that they post.
    static void runPending();

    //! Whether tasks posted on the calling thread wait to run.
    static bool hasPending();

    //! Sets the function told of each new task (nullptr: none).
    static void setWakeHook( WakeHook hook );
};

#endif // VLMIDLEQUEUE_H
