/*
 * Undo commands that keep layout state as XML documents. The item commands remember a uuid and a
 * type instead of the item pointer, because undoing a deletion builds a new object and an old
 * pointer would dangle. Restoring reads the XML into the item found by uuid or builds it anew,
 * with the undo stack blocked so that this records no commands. The add and delete commands mirror
 * each other through recreateItem() and deleteItem(). The z-order command stores only the sequence
 * of uuids.
 */
#include "vlmlayoutitemundocommand.h"
#include "vlmapplication.h"
#include "vlmlayout.h"
#include "vlmlayoutitem.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmodel.h"
#include "vlmlayoutundostack.h"
#include "vlmreadwritecontext.h"

VlmLayoutItemUndoCommand::VlmLayoutItemUndoCommand( VlmLayoutItem *item, const QString &text, int id, QUndoCommand *parent )
  : VlmAbstractLayoutUndoCommand( text, id, parent )
  , mLayout( item->layout() )
  , mItemUuid( item->uuid() )
  , mItemType( item->type() )
{
}

bool VlmLayoutItemUndoCommand::mergeWith( const QUndoCommand *command )
{
  // Commands with id 0 stay separate. Others merge when both the id and the item match.
  if ( command->id() == 0 || command->id() != id() )
    return false;
  const VlmLayoutItemUndoCommand *other = dynamic_cast< const VlmLayoutItemUndoCommand * >( command );
  if ( !other || other->itemUuid() != mItemUuid )
    return false;
  // Only the after state is taken over, so one undo goes back to before the first change: a width
  // going from 10 to 12 and then from 12 to 15 becomes one step from 10 to 15.
  setAfterState( other->afterState() );
  return true;
}

// When the layout or the item is gone, the document still gets its ItemState root, but without a
// child. recreateItem() recognises that as nothing to restore and returns null.
void VlmLayoutItemUndoCommand::saveState( QDomDocument &stateDoc ) const
{
  stateDoc.clear();
  QDomElement root = stateDoc.createElement( QStringLiteral( "ItemState" ) );
  if ( mLayout )
  {
    if ( VlmLayoutItem *item = mLayout->itemByUuid( mItemUuid ) )
      item->writeXml( root, stateDoc, VlmReadWriteContext() );
  }
  stateDoc.appendChild( root );
}

void VlmLayoutItemUndoCommand::restoreState( QDomDocument &stateDoc )
{
  if ( !mLayout )
    return;
  VlmLayoutItem *item = mLayout->itemByUuid( mItemUuid );
  if ( !item )
  {
    recreateItem( stateDoc );
    return;
  }
  mLayout->undoStack()->blockCommands( true );
  // The item's XML is the first child below the ItemState root that saveState() wrote.
  item->readXml( stateDoc.documentElement().firstChildElement(), stateDoc, VlmReadWriteContext() );
  item->finalizeRestoreFromXml();
  mLayout->undoStack()->blockCommands( false );
  // The stored z-values are the exact stacking: the order follows them, unrenumbered.
  mLayout->itemsModel()->rebuildZList();
  mLayout->undoStack()->notifyUndoRedoOccurred( item );
}

VlmLayoutItem *VlmLayoutItemUndoCommand::recreateItem( const QDomDocument &stateDoc )
{
  if ( !mLayout )
    return nullptr;
  const QDomElement element = stateDoc.documentElement().firstChildElement( QStringLiteral( "LayoutItem" ) );
  if ( element.isNull() )
    return nullptr;
  // The type was noted at construction because the item can no longer be asked for it here.
  VlmLayoutItem *item = VlmApplication::layoutItemRegistry()->createItem( mItemType, mLayout );
  if ( !item )
    return nullptr;
  mLayout->undoStack()->blockCommands( true );
  // The state is read before the item joins the layout, and finalizeRestoreFromXml() runs once it
  // is in there. Later undo steps look the item up by mItemUuid, so the XML has to carry the uuid.
  item->readXml( element, stateDoc, VlmReadWriteContext() );
  mLayout->addLayoutItemPrivate( item );
  item->finalizeRestoreFromXml();
  mLayout->undoStack()->blockCommands( false );
  // The stored z-values are the exact stacking: the order follows them, unrenumbered.
  mLayout->itemsModel()->rebuildZList();
  mLayout->undoStack()->notifyUndoRedoOccurred( item );
  return item;
}

void VlmLayoutItemUndoCommand::deleteItem()
{
  if ( !mLayout )
    return;
  if ( VlmLayoutItem *item = mLayout->itemByUuid( mItemUuid ) )
  {
    // The notification comes before the removal, while the item pointer is still valid.
    mLayout->undoStack()->notifyUndoRedoOccurred( item );
    mLayout->removeLayoutItemPrivate( item );
  }
}

VlmLayoutItemDeleteUndoCommand::VlmLayoutItemDeleteUndoCommand( VlmLayoutItem *item, const QString &text, int id, QUndoCommand *parent )
  : VlmLayoutItemUndoCommand( item, text, id, parent )
{
  // The command has to be created while the item is still in the layout, since undo() has only
  // this state to rebuild it from.
  saveBeforeState();
}

void VlmLayoutItemDeleteUndoCommand::undo()
{
  // The lookup keeps undo from adding a second item with the same uuid.
  if ( mLayout && !mLayout->itemByUuid( mItemUuid ) )
  {
    QDomDocument state = beforeState();
    recreateItem( state );
  }
}

void VlmLayoutItemDeleteUndoCommand::redo()
{
  // QUndoStack::push() calls redo() at once. That first call does nothing, so the code that pushes
  // the command deletes the item itself, and only later redos delete it here.
  if ( mFirstRun )
  {
    mFirstRun = false;
    return;
  }
  deleteItem();
}

VlmLayoutItemAddItemCommand::VlmLayoutItemAddItemCommand( VlmLayoutItem *item, const QString &text, int id, QUndoCommand *parent )
  : VlmLayoutItemUndoCommand( item, text, id, parent )
{
  // The item must already be in the layout and set up, because redo() recreates it exactly as it
  // is at this moment.
  saveAfterState();
}

void VlmLayoutItemAddItemCommand::undo()
{
  deleteItem();
}

void VlmLayoutItemAddItemCommand::redo()
{
  // The item exists already when the command is pushed, so the redo() made by the push is skipped.
  if ( mFirstRun )
  {
    mFirstRun = false;
    return;
  }
  if ( mLayout && !mLayout->itemByUuid( mItemUuid ) )
  {
    QDomDocument state = afterState();
    recreateItem( state );
  }
}

// QUndoStack tries no merge for the id -1, so each reordering remains its own undo step.
VlmLayoutZOrderUndoCommand::VlmLayoutZOrderUndoCommand( VlmLayout *layout, const QString &text, QUndoCommand *parent )
  : VlmAbstractLayoutUndoCommand( text, -1, parent )
  , mLayout( layout )
{
}

void VlmLayoutZOrderUndoCommand::saveState( QDomDocument &stateDoc ) const
{
  stateDoc.clear();
  QDomElement root = stateDoc.createElement( QStringLiteral( "ZOrder" ) );
  if ( mLayout )
  {
    const QList<VlmLayoutItem *> items = mLayout->itemsModel()->zOrderList();
    for ( VlmLayoutItem *item : items )
    {
      QDomElement e = stateDoc.createElement( QStringLiteral( "Item" ) );
      e.setAttribute( QStringLiteral( "uuid" ), item->uuid() );
      root.appendChild( e );
    }
  }
  stateDoc.appendChild( root );
}

void VlmLayoutZOrderUndoCommand::restoreState( QDomDocument &stateDoc )
{
  if ( !mLayout )
    return;
  QStringList order;
  for ( QDomElement e = stateDoc.documentElement().firstChildElement( QStringLiteral( "Item" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "Item" ) ) )
    order << e.attribute( QStringLiteral( "uuid" ) );
  // The order is set first so that updateZValues() works on the restored sequence. The state
  // itself holds no z-values.
  mLayout->itemsModel()->setZOrder( order );
  mLayout->updateZValues( false );
}
