#ifndef VLMUNDOSTACKWATCH_H
#define VLMUNDOSTACKWATCH_H

#include "velm_core.h"

class QUndoCommand;
class QUndoStack;

/**
 * The undo stacks that the library owns (a layer's two stacks, a layout's history): a listener
 * is told whenever commands of one of them may have been deleted.
 *
 * The library's own commands carry a VlmDeletionNotice and tell of their deletion themselves.
 * The commands that Qt makes (the parent command of a macro) do not: a stack deletes them in
 * clear(), in push() (the commands that could be redone, a merged command), in undo() (an
 * obsolete command) and with itself. A language binding that handed such a command out hears
 * of each of these here, checks whether the command is still in its stack (indexOf()) and
 * detaches the wrappers of those that are gone.
 *
 * The listener is called after the change, on the stack's thread, before any other slot of
 * the stack's signals (the stack is watched as it is made); once the stack is deleted it is
 * called with `deleted` true and the stack must not be used.
 */
class VELM_CORE_EXPORT VlmUndoStackWatch
{
  public:
    using Listener = void ( * )( const QUndoStack *stack, bool deleted );

    //! Sets the listener of every watched stack (nullptr: none).
    static void setListener( Listener listener );

    //! Watches a stack that the library owns; called right after the stack is made.
    static void watch( QUndoStack *stack );

    //! Tells the listener that commands of \a stack were deleted without a signal of the stack (an obsolete command pushed).
    static void commandsChanged( const QUndoStack *stack );

    //! The watched stack that holds \a command among its commands or their children, or nullptr.
    static const QUndoStack *stackOf( const QUndoCommand *command );

    /**
     * The index of \a stack's command that is \a command or holds it among its children (at
     * any depth), or -1 when the stack does not hold it. The command at \a hint (an index
     * found before) is looked at first: a command stays at its index until the stack drops
     * commands below it.
     */
    static int indexOf( const QUndoStack *stack, const QUndoCommand *command, int hint = -1 );
};

#endif // VLMUNDOSTACKWATCH_H
