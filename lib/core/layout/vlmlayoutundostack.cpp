/*
 * Records layout changes as commands on a QUndoStack and reports which items an undo or redo
 * touched. beginCommand() saves the state before a change and endCommand() the state after it,
 * then pushes the command. Open commands nest: the last one begun is the first ended or cancelled.
 * Item identifiers gather through notifyUndoRedoOccurred() until the Qt stack's index changes, and
 * then go out in one signal.
 */
#include "vlmlayoutundostack.h"
#include "vlmlayout.h"
#include "vlmlayoutitem.h"
#include "vlmlayoutundocommand.h"
#include "vlmlayoutundoobjectinterface.h"
#include "vlmundostackwatch.h"

VlmLayoutUndoStack::VlmLayoutUndoStack( VlmLayout *layout )
  : mLayout( layout )
  , mUndoStack( new QUndoStack() )
{
  VlmUndoStackWatch::watch( mUndoStack.get() );
  connect( mUndoStack.get(), &QUndoStack::indexChanged, this, &VlmLayoutUndoStack::indexChanged );
}

VlmLayoutUndoStack::~VlmLayoutUndoStack()
{
  mUndoRedoOccurredItemUuids.clear();
  mActiveCommands.clear();
  // Undo commands of items look the items up in the layout: the history goes first.
  mUndoStack.reset();
}

void VlmLayoutUndoStack::beginMacro( const QString &commandText )
{
  if ( mBlockedCommands == 0 )
    mUndoStack->beginMacro( commandText );
}

void VlmLayoutUndoStack::endMacro()
{
  if ( mBlockedCommands == 0 )
    mUndoStack->endMacro();
}

void VlmLayoutUndoStack::beginCommand( VlmLayoutUndoObjectInterface *object, const QString &commandText, int id )
{
  if ( !object )
    return;
  std::unique_ptr<VlmAbstractLayoutUndoCommand> command( object->createCommand( commandText, id, nullptr ) );
  if ( !command )
    return;
  command->saveBeforeState();
  mActiveCommands.emplace_back( std::move( command ) );
}

void VlmLayoutUndoStack::endCommand()
{
  if ( mActiveCommands.empty() )
    return;
  std::unique_ptr<VlmAbstractLayoutUndoCommand> command = std::move( mActiveCommands.back() );
  mActiveCommands.pop_back();
  command->saveAfterState();
  // Blocking is tested only here, so a command begun while blocked still pairs with its
  // endCommand(). Returning destroys the command.
  if ( mBlockedCommands > 0 || !command->containsChange() )
    return;
  mUndoStack->push( command.release() );
}

void VlmLayoutUndoStack::cancelCommand()
{
  if ( !mActiveCommands.empty() )
    mActiveCommands.pop_back();
}

void VlmLayoutUndoStack::notifyUndoRedoOccurred( VlmLayoutItem *item )
{
  if ( item )
    mUndoRedoOccurredItemUuids.insert( item->uuid() );
}

void VlmLayoutUndoStack::blockCommands( bool blocked )
{
  if ( blocked )
    ++mBlockedCommands;
  else if ( mBlockedCommands > 0 )
    --mBlockedCommands;
}

bool VlmLayoutUndoStack::isBlocked() const
{
  return mBlockedCommands > 0;
}

void VlmLayoutUndoStack::push( QUndoCommand *command )
{
  if ( !command )
    return;
  if ( mBlockedCommands > 0 )
  {
    delete command;
    return;
  }
  mUndoStack->push( command );
}

void VlmLayoutUndoStack::indexChanged()
{
  if ( mUndoRedoOccurredItemUuids.isEmpty() )
    return;
  // The set is copied and emptied before the signal, so a slot that triggers another undo starts
  // with an empty set and no identifier is reported twice.
  const QSet<QString> uuids = mUndoRedoOccurredItemUuids;
  mUndoRedoOccurredItemUuids.clear();
  emit undoRedoOccurredForItems( uuids );
}
