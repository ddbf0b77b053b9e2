#include "vlmundostackwatch.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QUndoCommand>
#include <QUndoStack>

#include <atomic>

namespace
{
  std::atomic<VlmUndoStackWatch::Listener> sListener{ nullptr };

  // the watched stacks that are alive
  QMutex &watchedMutex()
  {
    static QMutex mutex;
    return mutex;
  }

  QSet<const QUndoStack *> &watchedStacks()
  {
    static auto *stacks = new QSet<const QUndoStack *>();
    return *stacks;
  }

  void tell( const QUndoStack *stack, bool deleted )
  {
    if ( VlmUndoStackWatch::Listener listener = sListener.load( std::memory_order_acquire ) )
      listener( stack, deleted );
  }

  bool holdsBelow( const QUndoCommand *parent, const QUndoCommand *command )
  {
    for ( int i = 0; i < parent->childCount(); ++i )
    {
      const QUndoCommand *child = parent->child( i );
      if ( child == command || holdsBelow( child, command ) )
        return true;
    }
    return false;
  }
}

void VlmUndoStackWatch::setListener( Listener listener )
{
  sListener.store( listener, std::memory_order_release );
}

void VlmUndoStackWatch::watch( QUndoStack *stack )
{
  if ( !stack )
    return;
  {
    QMutexLocker locker( &watchedMutex() );
    watchedStacks().insert( stack );
  }
  // Every deletion of commands by the stack is followed by one of these: clear() and a push,
  // undo or redo that changes the index emit indexChanged; a macro begun over commands that
  // could be redone deletes them and emits canRedoChanged. A stack whose signals are blocked
  // (a layer being deleted) tells with its deletion.
  const auto changed = [stack] { tell( stack, false ); };
  QObject::connect( stack, &QUndoStack::indexChanged, stack, changed );
  QObject::connect( stack, &QUndoStack::canRedoChanged, stack, changed );
  QObject::connect( stack, &QUndoStack::canUndoChanged, stack, changed );
  QObject::connect( stack, &QObject::destroyed, [stack]
  {
    {
      QMutexLocker locker( &watchedMutex() );
      watchedStacks().remove( stack );
    }
    tell( stack, true );
  } );
}

void VlmUndoStackWatch::commandsChanged( const QUndoStack *stack )
{
  tell( stack, false );
}

int VlmUndoStackWatch::indexOf( const QUndoStack *stack, const QUndoCommand *command, int hint )
{
  if ( !stack || !command )
    return -1;
  const int count = stack->count();
  const auto at = [&]( int i )
  {
    const QUndoCommand *top = stack->command( i );
    return top == command || holdsBelow( top, command );
  };
  if ( hint >= 0 && hint < count && at( hint ) )
    return hint;
  // the newest commands first: those are the ones handed out most
  for ( int i = count - 1; i >= 0; --i )
    if ( i != hint && at( i ) )
      return i;
  return -1;
}

const QUndoStack *VlmUndoStackWatch::stackOf( const QUndoCommand *command )
{
  QList<const QUndoStack *> stacks;
  {
    QMutexLocker locker( &watchedMutex() );
    stacks = watchedStacks().values();
  }
  for ( const QUndoStack *stack : stacks )
    if ( indexOf( stack, command ) >= 0 )
      return stack;
  return nullptr;
}
