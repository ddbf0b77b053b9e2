/*
 * Replays a layout object's change by handing its saved before or after document to the subclass's
 * restoreState(), once the child commands have been undone or redone.
 */
#include "vlmlayoutundocommand.h"

VlmAbstractLayoutUndoCommand::VlmAbstractLayoutUndoCommand( const QString &text, int id, QUndoCommand *parent )
  : QUndoCommand( text, parent )
  , mId( id )
{
}

void VlmAbstractLayoutUndoCommand::undo()
{
  QUndoCommand::undo();
  restoreState( mBeforeState );
}

void VlmAbstractLayoutUndoCommand::redo()
{
  if ( mFirstRun )
  {
    mFirstRun = false;
    return;
  }
  QUndoCommand::redo();
  restoreState( mAfterState );
}

void VlmAbstractLayoutUndoCommand::saveBeforeState()
{
  mBeforeState.clear();
  saveState( mBeforeState );
}

void VlmAbstractLayoutUndoCommand::saveAfterState()
{
  mAfterState.clear();
  saveState( mAfterState );
}

bool VlmAbstractLayoutUndoCommand::containsChange() const
{
  // The serialized texts are compared; a command lacking either state counts as unchanged.
  return !mBeforeState.isNull() && !mAfterState.isNull() && mBeforeState.toString() != mAfterState.toString();
}

void VlmAbstractLayoutUndoCommand::setAfterState( const QDomDocument &stateDoc )
{
  mAfterState = stateDoc;
}
