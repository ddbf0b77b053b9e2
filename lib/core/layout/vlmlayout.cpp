/*
 * Holds a page layout as a graphics scene: adds, removes, stacks, groups and finds its items,
 * records the edits for undo, and moves the whole to and from XML. Scene, items model and z-values
 * have to agree: the model's order is the source that updateZValues() turns into z-values, while
 * rebuildZList() goes the other way for items that bring their own. Bulk work such as clearing or
 * reading blocks the undo commands while it runs. Removed items are deleted through the idle
 * queue, and the layout itself can wait for running operations, because a slot may ask for a
 * deletion while its caller still needs the object.
 */
#include "vlmlayout.h"
#include "vlmidlequeue.h"

#include <QGraphicsLineItem>
#include "vlmlayoutitemmap.h"
#include "vlmapplication.h"
#include "vlmexpressioncontextutils.h"
#include "vlmlayoutguidecollection.h"
#include "vlmlayoutitem.h"
#include "vlmlayoutitemgroup.h"
#include "vlmlayoutitempage.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutitemundocommand.h"
#include "vlmlayoutmodel.h"
#include "vlmlayoutmultiframe.h"
#include "vlmlayoutobject.h"
#include "vlmlayoutpagecollection.h"
#include "vlmlayoutrendercontext.h"
#include "vlmlayoutreportcontext.h"
#include "vlmlayoutundostack.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <algorithm>

/**
 * The undo command of the layout's own settings: units, name, resolution and custom
 * properties (not its items).
 */
class VlmLayoutLayoutUndoCommand : public VlmAbstractLayoutUndoCommand
{
  public:
    VlmLayoutLayoutUndoCommand( VlmLayout *layout, const QString &text, int id, QUndoCommand *parent )
      : VlmAbstractLayoutUndoCommand( text, id, parent )
      , mLayout( layout )
    {}

    // Folds a later command into this one when both have the same positive id. This command keeps
    // its before state and takes the later after state: renaming to "A" and then to "AB" under id
    // 5 becomes one step, and undoing it returns to the name before "A".
    bool mergeWith( const QUndoCommand *command ) override
    {
      const VlmLayoutLayoutUndoCommand *other = dynamic_cast< const VlmLayoutLayoutUndoCommand * >( command );
      if ( !other || other->id() <= 0 || other->id() != id() )
        return false;
      setAfterState( other->afterState() );
      return true;
    }

    // The root element is written even when the layout has gone, so the state document is never
    // left without one.
    void saveState( QDomDocument &stateDoc ) const override
    {
      stateDoc.clear();
      QDomElement root = stateDoc.createElement( QStringLiteral( "Layout" ) );
      if ( mLayout )
        mLayout->writeSettingsXml( root, stateDoc, VlmReadWriteContext() );
      stateDoc.appendChild( root );
    }

    void restoreState( QDomDocument &stateDoc ) override
    {
      if ( mLayout )
        mLayout->readSettingsXml( stateDoc.documentElement(), stateDoc, VlmReadWriteContext() );
    }

  private:
    // Guarded, because a command may outlive the layout; saving then gives an empty root and
    // restoring does nothing.
    QPointer<VlmLayout> mLayout;
};

VlmLayout::VlmLayout( VlmProject *project )
  : mProject( project )
  , mRenderContext( new VlmLayoutRenderContext( this ) )
  , mReportContext( new VlmLayoutReportContext( this ) )
  , mUndoStack( new VlmLayoutUndoStack( this ) )
  , mGridSettings( this )
  , mSnapper( this )
{
  setBackgroundBrush( QColor( 215, 215, 215 ) );
  mItemsModel.reset( new VlmLayoutModel( this ) );
  mPageCollection.reset( new VlmLayoutPageCollection( this ) );
  // Undo and redo can bring back, remove or move items without passing through the add and remove
  // methods here, so the scene rectangle is worked out again after them.
  connect( mUndoStack.get(), &VlmLayoutUndoStack::undoRedoOccurredForItems, this, [this]( const QSet<QString> & )
  {
    updateBounds();
  } );
}

VlmLayout::~VlmLayout()
{
  // The history refers to the items: it goes first, then the items, then the pages.
  mUndoStack.reset();
  // Deleted at once rather than when idle, since a frame that waited in the queue would outlive
  // the layout it belongs to.
  deleteAndRemoveMultiFrames( false );
  const QList<QGraphicsItem *> itemList = items();
  QList<VlmLayoutItem *> layoutItems;
  for ( QGraphicsItem *graphicsItem : itemList )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    // Pages are passed over here because the page collection, reset further down, still holds
    // them.
    if ( item && item->type() != VlmLayoutItemRegistry::LayoutPage )
      layoutItems << item;
  }
  // All items leave the model and the scene before the first one is deleted, so neither of them
  // holds a deleted item while the others go.
  for ( VlmLayoutItem *item : layoutItems )
  {
    mItemsModel->removeItem( item );
    removeItem( item );
  }
  qDeleteAll( layoutItems );
  // Other page collections made over this layout (its children) take their pages out while the
  // layout is whole: the scene's own clean-up runs once the layout part has gone.
  const QList<VlmLayoutPageCollection *> collections = findChildren<VlmLayoutPageCollection *>( QString(), Qt::FindDirectChildrenOnly );
  for ( VlmLayoutPageCollection *collection : collections )
  {
    if ( collection != mPageCollection.get() )
      delete collection;
  }
  mPageCollection.reset();
  mItemsModel.reset();
  mRenderContext.reset();
  mReportContext.reset();
  // The lines of guides that outlive the layout (a guide given the layout with setLayout and
  // kept by its caller) belong to their guides: they leave the scene, which would delete them.
  // Layout items still in the scene (a page added that the page collection does not hold) are
  // deleted now, while the layout is whole: they refer to it as they go, and the scene would
  // delete them only once the layout is no longer one.
  const QList<QGraphicsItem *> remaining = items();
  QList<VlmLayoutItem *> strayItems;
  for ( QGraphicsItem *graphicsItem : remaining )
  {
    // A guide line is recognised by its item type together with its z-value; other line items stay
    // with the scene.
    if ( graphicsItem->type() == QGraphicsLineItem::Type && graphicsItem->zValue() == ZGuide )
      removeItem( graphicsItem );
    else if ( VlmLayoutItem *item = graphicsItem->parentItem() ? nullptr : dynamic_cast<VlmLayoutItem *>( graphicsItem ) )
      strayItems << item;
  }
  for ( VlmLayoutItem *item : strayItems )
    removeItem( item );
  qDeleteAll( strayItems );
}

// A graphics scene needs a QApplication. The cast gives null for a plain QCoreApplication or
// QGuiApplication and also when no application object exists, so all three answer false.
bool VlmLayout::sceneAvailable()
{
  return qobject_cast<QApplication *>( QCoreApplication::instance() ) != nullptr;
}

// Copies by writing the layout to XML and reading it into a new one of the same project, so what
// writeXml() leaves out, such as the selection and the undo history, is not in the copy. The
// caller owns the result, which is null when no scene can be made or the reading fails.
VlmLayout *VlmLayout::clone() const
{
  if ( !sceneAvailable() )
    return nullptr;
  QDomDocument document;
  const VlmReadWriteContext context;
  document.appendChild( writeXml( document, context ) );
  VlmLayout *copy = new VlmLayout( mProject );
  if ( !copy->readXml( document.documentElement(), document, context ) )
  {
    delete copy;
    return nullptr;
  }
  return copy;
}

void VlmLayout::initializeDefaults()
{
  // Blocked so that the first page is part of the starting state and not a step the user could
  // undo.
  mUndoStack->blockCommands( true );
  VlmLayoutItemPage *page = new VlmLayoutItemPage( this );
  page->setPageSize( QStringLiteral( "A4" ), VlmLayoutItemPage::Landscape );
  mPageCollection->addPage( page );
  mUndoStack->blockCommands( false );
}

// Empties the layout for good: frames, items and pages go without undo commands, and the history
// is dropped at the end because its commands refer to what has been removed. Commands are
// unblocked again on return, so a caller that goes on with bulk work has to block them itself, as
// readXml() does.
void VlmLayout::clear()
{
  mUndoStack->blockCommands( true );
  deleteAndRemoveMultiFrames( true );
  const QList<QGraphicsItem *> itemList = items();
  QList<VlmLayoutItem *> layoutItems;
  for ( QGraphicsItem *graphicsItem : itemList )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    if ( item && item->type() != VlmLayoutItemRegistry::LayoutPage )
      layoutItems << item;
  }
  for ( VlmLayoutItem *item : layoutItems )
    removeLayoutItemPrivate( item );
  mPageCollection->clear();
  mUndoStack->blockCommands( false );
  mUndoStack->stack()->clear();
}

void VlmLayout::setName( const QString &name )
{
  // A slot of changed() may ask for the layout's deletion; the guard puts that off until this
  // method has returned.
  const VlmLayoutInUse inUse( this );
  mName = name;
  emit changed();
}

double VlmLayout::convertToLayoutUnits( VlmLayoutMeasurement measurement ) const
{
  return mRenderContext->measurementConverter().convert( measurement, mUnits ).length();
}

QSizeF VlmLayout::convertToLayoutUnits( const VlmLayoutSize &size ) const
{
  return mRenderContext->measurementConverter().convert( size, mUnits ).toQSizeF();
}

QPointF VlmLayout::convertToLayoutUnits( const VlmLayoutPoint &point ) const
{
  return mRenderContext->measurementConverter().convert( point, mUnits ).toQPointF();
}

// The bare number is taken to be in the layout's own unit and is tagged with it before the
// conversion. In a millimetre layout, 25 converted to centimetres gives 2.5.
VlmLayoutMeasurement VlmLayout::convertFromLayoutUnits( double length, VlmUnitTypes::LayoutUnit unit ) const
{
  return mRenderContext->measurementConverter().convert( VlmLayoutMeasurement( length, mUnits ), unit );
}

VlmLayoutSize VlmLayout::convertFromLayoutUnits( QSizeF size, VlmUnitTypes::LayoutUnit unit ) const
{
  return mRenderContext->measurementConverter().convert( VlmLayoutSize( size, mUnits ), unit );
}

VlmLayoutPoint VlmLayout::convertFromLayoutUnits( QPointF point, VlmUnitTypes::LayoutUnit unit ) const
{
  return mRenderContext->measurementConverter().convert( VlmLayoutPoint( point, mUnits ), unit );
}

// Adds an item without an undo command, for restoring. The item may be in the scene already, since
// only the model and the bounds then remain to be brought up to date.
void VlmLayout::addLayoutItemPrivate( VlmLayoutItem *item )
{
  if ( item->scene() != this )
    addItem( item );
  // A page joins the scene but not the items model, so it takes no part in the stacking order.
  if ( item->type() == VlmLayoutItemRegistry::LayoutPage )
    return;
  mItemsModel->addItemAtTop( item );
  // A restored item keeps its place in the stack: the order follows the z-values.
  mItemsModel->rebuildZList();
  updateBounds();
}

void VlmLayout::addLayoutItem( VlmLayoutItem *item )
{
  if ( !item || item->scene() == this )
    return;
  // an item removed inside a call and added again is kept
  VlmIdleQueue::keep( item );
  // Read before the item joins the others: a z-value above ZItem means that the item had a place
  // in a stack before. The model first puts it on top, and rebuildZList() then moves it to where
  // its z-value belongs.
  const bool restoringZ = item->zValue() > ZItem;
  addItem( item );
  mItemsModel->addItemAtTop( item );
  if ( restoringZ )
    mItemsModel->rebuildZList();
  // No commands for the shifted z-values, as the step that the user undoes is the one pushed
  // below.
  updateZValues( false );
  updateBounds();
  mUndoStack->push( new VlmLayoutItemAddItemCommand( item, tr( "Create Item" ) ) );
}

// Takes an item out without an undo command. A group lets go of its members first, so they stay in
// the layout, and cleanup() runs while the item is still in the scene and the model.
// QGraphicsScene::removeItem() hands the item back to the caller, which is why it has to be given
// to the idle queue for deletion.
void VlmLayout::removeLayoutItemPrivate( VlmLayoutItem *item )
{
  if ( VlmLayoutItemGroup *group = qobject_cast<VlmLayoutItemGroup *>( item ) )
    group->removeItems();
  item->cleanup();
  mItemsModel->removeItem( item );
  removeItem( item );
  // a call below (a slot of the item's signal) may still use the item
  VlmIdleQueue::deleteWhenIdle( item );
  updateBounds();
}

void VlmLayout::removeLayoutItem( VlmLayoutItem *item )
{
  // Pages are refused here, as they belong to the page collection.
  if ( !item || item->scene() != this || item->type() == VlmLayoutItemRegistry::LayoutPage )
    return;
  // The macro makes one undo step of everything below. Deleting a group of two items pushes three
  // delete commands, the group's first, and a single undo brings all three back.
  mUndoStack->beginMacro( tr( "Delete Item" ) );
  // The item's state is kept before anything changes: a group still lists its members, so
  // that undoing restores them in their order.
  mUndoStack->push( new VlmLayoutItemDeleteUndoCommand( item, tr( "Delete Item" ) ) );
  // A group goes with its members.
  if ( VlmLayoutItemGroup *group = qobject_cast<VlmLayoutItemGroup *>( item ) )
  {
    // A copy of the list, because removing the members changes the group while the loop runs.
    const QList<VlmLayoutItem *> members = group->items();
    for ( VlmLayoutItem *member : members )
      removeLayoutItem( member );
  }
  removeLayoutItemPrivate( item );
  mUndoStack->endMacro();
}

// The layout keeps a list of its frames and deletes the ones still in it when it is cleared or
// destroyed. A frame that is already listed is ignored, which also keeps it from being connected
// twice.
void VlmLayout::addMultiFrame( VlmLayoutMultiFrame *multiFrame )
{
  if ( !multiFrame || mMultiFrames.contains( multiFrame ) )
    return;
  VlmIdleQueue::keep( multiFrame );
  mMultiFrames << multiFrame;
  // A frame deleted elsewhere drops out of the list by itself. The pointer is only compared here,
  // never followed, as the frame is already being destroyed.
  connect( multiFrame, &QObject::destroyed, this, [this, multiFrame]
  {
    mMultiFrames.removeAll( multiFrame );
  } );
}

// Only forgets the frame: it is not deleted, and the caller has to take care of it from here. A
// pointer that is not in the list is never followed.
void VlmLayout::removeMultiFrame( VlmLayoutMultiFrame *multiFrame )
{
  if ( mMultiFrames.removeAll( multiFrame ) )
    disconnect( multiFrame, &QObject::destroyed, this, nullptr );
}

QList<VlmLayoutMultiFrame *> VlmLayout::multiFrames() const
{
  return mMultiFrames;
}

// The list is emptied and the connections are cut before the first deletion, so code that runs as
// a frame goes finds no frame that is about to be deleted, and the slot on destroyed() does not
// run.
void VlmLayout::deleteAndRemoveMultiFrames( bool whenIdle )
{
  const QList<VlmLayoutMultiFrame *> frames = mMultiFrames;
  mMultiFrames.clear();
  for ( VlmLayoutMultiFrame *frame : frames )
  {
    disconnect( frame, &QObject::destroyed, this, nullptr );
    if ( whenIdle )
      VlmIdleQueue::deleteWhenIdle( frame );
    else
      delete frame;
  }
}

QList<VlmLayoutItem *> VlmLayout::selectedLayoutItems( bool includeLockedItems )
{
  QList<VlmLayoutItem *> result;
  const QList<QGraphicsItem *> selected = selectedItems();
  for ( QGraphicsItem *graphicsItem : selected )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    if ( item && ( includeLockedItems || !item->isLocked() ) )
      result << item;
  }
  return result;
}

// Makes the item the only selected one; null leaves nothing selected. The signal is sent in either
// case, even when the selection was the same before.
void VlmLayout::setSelectedItem( VlmLayoutItem *item )
{
  const QList<QGraphicsItem *> selected = selectedItems();
  for ( QGraphicsItem *graphicsItem : selected )
  {
    // QGraphicsItem::setSelected() is not virtual, so only a call through the VlmLayoutItem type
    // can reach a version that class declares.
    if ( VlmLayoutItem *layoutItem = dynamic_cast<VlmLayoutItem *>( graphicsItem ) )
      layoutItem->setSelected( false );
    else
      graphicsItem->setSelected( false );
  }
  if ( item )
    item->setSelected( true );
  emit selectedItemChanged( item );
}

void VlmLayout::deselectAll()
{
  const QList<QGraphicsItem *> selected = selectedItems();
  for ( QGraphicsItem *graphicsItem : selected )
  {
    if ( VlmLayoutItem *layoutItem = dynamic_cast<VlmLayoutItem *>( graphicsItem ) )
      layoutItem->setSelected( false );
    else
      graphicsItem->setSelected( false );
  }
  emit selectedItemChanged( nullptr );
}

namespace
{
  // Runs a reordering of the stack inside a stacking undo command.
  template <typename F>
  bool reorder( VlmLayout *layout, bool deferUpdate, const QString &text, F operation )
  {
    std::unique_ptr<VlmLayoutZOrderUndoCommand> command( new VlmLayoutZOrderUndoCommand( layout, text ) );
    // The state has to be kept before the operation runs, because the operation already changes
    // the model's order.
    command->saveBeforeState();
    const bool result = operation();
    // Nothing moved, for instance because a raised item was already on top: the unique_ptr
    // discards the command and the history stays as it was.
    if ( !result )
      return false;
    // With deferUpdate the model has the new order but the items keep their old z-values until the
    // caller runs updateZValues(), which saves renumbering after every one of several moves.
    if ( !deferUpdate )
      layout->updateZValues( false );
    command->saveAfterState();
    layout->undoStack()->push( command.release() );
    return true;
  }
}

// Only the model's order is changed by the operation itself; the helper above turns it into
// z-values and records the step. False means that there was no item or nothing to move.
bool VlmLayout::raiseItem( VlmLayoutItem *item, bool deferUpdate )
{
  if ( !item )
    return false;
  return reorder( this, deferUpdate, tr( "Raise Item" ), [this, item] { return mItemsModel->reorderItemUp( item ); } );
}

bool VlmLayout::lowerItem( VlmLayoutItem *item, bool deferUpdate )
{
  if ( !item )
    return false;
  return reorder( this, deferUpdate, tr( "Lower Item" ), [this, item] { return mItemsModel->reorderItemDown( item ); } );
}

bool VlmLayout::moveItemToTop( VlmLayoutItem *item, bool deferUpdate )
{
  if ( !item )
    return false;
  return reorder( this, deferUpdate, tr( "Move Item to Top" ), [this, item] { return mItemsModel->reorderItemToTop( item ); } );
}

bool VlmLayout::moveItemToBottom( VlmLayoutItem *item, bool deferUpdate )
{
  if ( !item )
    return false;
  return reorder( this, deferUpdate, tr( "Move Item to Bottom" ), [this, item] { return mItemsModel->reorderItemToBottom( item ); } );
}

// Renumbers the items from the model's order, which runs from the top down: three items get 3, 2
// and 1. The lowest one ends at 1, and the values have no gaps or repeats.
void VlmLayout::updateZValues( bool addUndoCommands )
{
  const QList<VlmLayoutItem *> order = mItemsModel->zOrderList();
  int z = order.count();
  if ( addUndoCommands )
    mUndoStack->beginMacro( tr( "Change Item Stacking" ) );
  for ( VlmLayoutItem *item : order )
  {
    // Each item records its own change with an empty text; the macro around them gives the step
    // its title and makes it a single undo.
    if ( addUndoCommands )
      item->beginCommand( QString() );
    item->setZValue( z-- );
    if ( addUndoCommands )
      item->endCommand();
  }
  if ( addUndoCommands )
    mUndoStack->endMacro();
}

VlmLayoutItem *VlmLayout::itemByUuid( const QString &uuid, bool includeTemplateUuids ) const
{
  const QList<QGraphicsItem *> itemList = items();
  for ( QGraphicsItem *graphicsItem : itemList )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    if ( !item )
      continue;
    if ( item->uuid() == uuid )
      return item;
    // The test for an empty template id keeps a search for an empty uuid from matching items that
    // came from no template.
    if ( includeTemplateUuids && !item->templateUuid().isEmpty() && item->templateUuid() == uuid )
      return item;
  }
  return nullptr;
}

VlmLayoutItem *VlmLayout::itemByTemplateUuid( const QString &uuid ) const
{
  const QList<QGraphicsItem *> itemList = items();
  for ( QGraphicsItem *graphicsItem : itemList )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    if ( item && !item->templateUuid().isEmpty() && item->templateUuid() == uuid )
      return item;
  }
  return nullptr;
}

VlmLayoutItem *VlmLayout::itemById( const QString &id ) const
{
  const QList<QGraphicsItem *> itemList = items();
  for ( QGraphicsItem *graphicsItem : itemList )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    if ( item && item->id() == id )
      return item;
  }
  return nullptr;
}

VlmLayoutMultiFrame *VlmLayout::multiFrameByUuid( const QString &uuid, bool ) const
{
  for ( VlmLayoutMultiFrame *frame : mMultiFrames )
  {
    if ( frame->uuid() == uuid )
      return frame;
  }
  return nullptr;
}

VlmLayoutItem *VlmLayout::layoutItemAt( QPointF position, bool ignoreLocked ) const
{
  return layoutItemAt( position, nullptr, ignoreLocked );
}

// Finds the topmost item at the position or, with belowItem, the next one beneath it, so that
// repeated calls can walk down a pile. With a label over a picture over a map, passing the label
// gives the picture. When belowItem does not lie under the position, nothing is found.
VlmLayoutItem *VlmLayout::layoutItemAt( QPointF position, const VlmLayoutItem *belowItem, bool ignoreLocked ) const
{
  // Topmost first.
  const QList<QGraphicsItem *> itemList = items( position, Qt::IntersectsItemShape, Qt::DescendingOrder );
  bool foundBelowItem = !belowItem;
  for ( QGraphicsItem *graphicsItem : itemList )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    if ( !item || item->type() == VlmLayoutItemRegistry::LayoutPage )
      continue;
    // Tested before the lock, so a locked item can still serve as the starting point while locked
    // items are being ignored.
    if ( !foundBelowItem )
    {
      if ( item == belowItem )
        foundBelowItem = true;
      continue;
    }
    if ( ignoreLocked && item->isLocked() )
      continue;
    return item;
  }
  return nullptr;
}

void VlmLayout::setCustomProperty( const QString &key, const QVariant &value )
{
  mCustomProperties.insert( key, value );
  // Keys that start with "variable" hold the layout's variables, so a change to one of them is
  // announced.
  if ( key.startsWith( QLatin1String( "variable" ) ) )
    emit variablesChanged();
}

QVariant VlmLayout::customProperty( const QString &key, const QVariant &defaultValue ) const
{
  return mCustomProperties.value( key, defaultValue );
}

void VlmLayout::removeCustomProperty( const QString &key )
{
  mCustomProperties.remove( key );
}

QStringList VlmLayout::customProperties() const
{
  return mCustomProperties.keys();
}

QRectF VlmLayout::layoutBounds( bool ignorePages, double margin ) const
{
  QRectF bounds;
  const QList<QGraphicsItem *> itemList = items();
  for ( QGraphicsItem *graphicsItem : itemList )
  {
    const VlmLayoutItem *item = dynamic_cast<const VlmLayoutItem *>( graphicsItem );
    // Cosmetic scene items (guides, snap lines, handles) are not part of the layout.
    if ( !item )
      continue;
    if ( ignorePages && item->type() == VlmLayoutItemRegistry::LayoutPage )
      continue;
    // A group is only a frame around its members, and these are counted on their own.
    if ( item->type() == VlmLayoutItemRegistry::LayoutGroup )
      continue;
    bounds = bounds.united( item->mapRectToScene( item->rectWithFrame() ) );
  }
  // The margin is a fraction of the size added on each side: bounds of 200 by 100 with 0.05 grow
  // by 10 at the left and right and by 5 at the top and bottom, to 220 by 110. Empty bounds are
  // returned as they are.
  if ( bounds.isValid() && margin > 0 )
  {
    const double dx = bounds.width() * margin;
    const double dy = bounds.height() * margin;
    bounds.adjust( -dx, -dy, dx, dy );
  }
  return bounds;
}

// The bounds are in scene coordinates, not measured from the corner of the page, and they are a
// null rectangle when the page holds no matching item.
QRectF VlmLayout::pageItemBounds( int page, bool visibleOnly ) const
{
  QRectF bounds;
  const QList<QGraphicsItem *> itemList = items();
  for ( QGraphicsItem *graphicsItem : itemList )
  {
    const VlmLayoutItem *item = dynamic_cast<const VlmLayoutItem *>( graphicsItem );
    if ( !item || item->type() == VlmLayoutItemRegistry::LayoutPage || item->type() == VlmLayoutItemRegistry::LayoutGroup )
      continue;
    if ( visibleOnly && !item->isVisible() )
      continue;
    if ( item->page() == page )
      bounds = bounds.united( item->mapRectToScene( item->rectWithFrame() ) );
  }
  return bounds;
}

void VlmLayout::updateBounds()
{
  // The page collection is missing while the layout is being built or taken down, and calls can
  // still come in then.
  if ( !mPageCollection )
    return;
  // Set explicitly, because the rectangle that a graphics scene keeps by itself grows with its
  // items but never shrinks when they are removed.
  setSceneRect( layoutBounds( false, 0.05 ) );
}

VlmLayoutPageCollection *VlmLayout::pageCollection() { return mPageCollection.get(); }
const VlmLayoutPageCollection *VlmLayout::pageCollection() const { return mPageCollection.get(); }
// The guides live in the page collection, so they can be used only as long as it exists.
VlmLayoutGuideCollection &VlmLayout::guides() { return mPageCollection->guides(); }
const VlmLayoutGuideCollection &VlmLayout::guides() const { return mPageCollection->guides(); }
VlmLayoutUndoStack *VlmLayout::undoStack() { return mUndoStack.get(); }
const VlmLayoutUndoStack *VlmLayout::undoStack() const { return mUndoStack.get(); }
VlmLayoutRenderContext *VlmLayout::renderContext() { return mRenderContext.get(); }
const VlmLayoutRenderContext *VlmLayout::renderContext() const { return mRenderContext.get(); }
VlmLayoutReportContext *VlmLayout::reportContext() { return mReportContext.get(); }
VlmLayoutModel *VlmLayout::itemsModel() { return mItemsModel.get(); }

// The scopes go from the widest to the narrowest: global, then project, then this layout.
VlmExpressionContext VlmLayout::createExpressionContext() const
{
  VlmExpressionContext context;
  context.appendScope( VlmExpressionContextUtils::globalScope() );
  context.appendScope( VlmExpressionContextUtils::projectScope( mProject ) );
  context.appendScope( VlmExpressionContextUtils::layoutScope( this ) );
  return context;
}

// Writes the settings as attributes of the given element. Both writeXml() and the undo command of
// the settings use it, so a setting added here and in readSettingsXml() can be saved and undone
// alike.
void VlmLayout::writeSettingsXml( QDomElement &element, QDomDocument &document, const VlmReadWriteContext & ) const
{
  element.setAttribute( QStringLiteral( "name" ), mName );
  element.setAttribute( QStringLiteral( "units" ), VlmUnitTypes::encodeUnit( mUnits ) );
  // Seventeen digits are enough for a double to read back as exactly the same value.
  element.setAttribute( QStringLiteral( "printResolution" ), QString::number( mRenderContext->dpi(), 'g', 17 ) );
  QDomElement custom = document.createElement( QStringLiteral( "customproperties" ) );
  for ( auto it = mCustomProperties.constBegin(); it != mCustomProperties.constEnd(); ++it )
    VlmLayoutObject::writeVariant( custom, document, it.key(), it.value() );
  element.appendChild( custom );
  if ( !mReferenceMapUuid.isEmpty() )
    element.setAttribute( QStringLiteral( "referenceMap" ), mReferenceMapUuid );
}

// Replaces the settings rather than merging them: the old custom properties are dropped, and an
// absent reference map clears the old one. A unit that cannot be decoded leaves the current one in
// place, and an absent resolution counts as 300.
bool VlmLayout::readSettingsXml( const QDomElement &element, const QDomDocument &, const VlmReadWriteContext & )
{
  mName = element.attribute( QStringLiteral( "name" ) );
  bool ok = false;
  const VlmUnitTypes::LayoutUnit units = VlmUnitTypes::decodeLayoutUnit( element.attribute( QStringLiteral( "units" ) ), &ok );
  if ( ok )
    mUnits = units;
  mRenderContext->setDpi( element.attribute( QStringLiteral( "printResolution" ), QStringLiteral( "300" ) ).toDouble() );
  mCustomProperties.clear();
  const QDomElement custom = element.firstChildElement( QStringLiteral( "customproperties" ) );
  for ( QDomElement e = custom.firstChildElement( QStringLiteral( "property" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "property" ) ) )
    mCustomProperties.insert( e.attribute( QStringLiteral( "key" ) ), VlmLayoutObject::readVariant( e ) );
  mReferenceMapUuid = element.attribute( QStringLiteral( "referenceMap" ) );
  // Also reached when a settings command is undone or redone, so listeners learn of the restored
  // values.
  emit changed();
  emit variablesChanged();
  return true;
}

// The element is only created by the document, not placed in it; the caller has to append it.
QDomElement VlmLayout::writeXml( QDomDocument &document, const VlmReadWriteContext &context ) const
{
  QDomElement element = document.createElement( QStringLiteral( "Layout" ) );
  element.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1" ) );
  writeSettingsXml( element, document, context );
  mPageCollection->writeXml( element, document, context );
  mGridSettings.writeXml( element, document, context );
  mSnapper.writeXml( element, document, context );

  // Items from the bottom of the stack up, so that a reader adds them in stacking order.
  QList<VlmLayoutItem *> order = mItemsModel->zOrderList();
  std::reverse( order.begin(), order.end() );
  for ( const VlmLayoutItem *item : qAsConst( order ) )
    item->writeXml( element, document, context );
  for ( const VlmLayoutMultiFrame *frame : mMultiFrames )
    frame->writeXml( element, document, context );
  return element;
}

bool VlmLayout::readXml( const QDomElement &layoutElement, const QDomDocument &document, const VlmReadWriteContext &context )
{
  // Tested before clear(), so that a wrong element leaves the layout untouched.
  if ( layoutElement.nodeName() != QLatin1String( "Layout" ) )
    return false;
  clear();
  // Blocked again because clear() has just unblocked the commands on its way out.
  mUndoStack->blockCommands( true );
  // Settings and pages come before the items, so that the layout's unit and its pages are in place
  // by the time the items are read.
  readSettingsXml( layoutElement, document, context );
  mPageCollection->readXml( layoutElement.firstChildElement( QStringLiteral( "PageCollection" ) ), document, context );
  mGridSettings.readXml( layoutElement.firstChildElement( QStringLiteral( "Grid" ) ), document, context );
  mSnapper.readXml( layoutElement.firstChildElement( QStringLiteral( "Snapper" ) ), document, context );

  QList<VlmLayoutItem *> restored;
  for ( QDomElement e = layoutElement.firstChildElement( QStringLiteral( "LayoutItem" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "LayoutItem" ) ) )
  {
    const int type = e.attribute( QStringLiteral( "type" ) ).toInt();
    VlmLayoutItem *item = VlmApplication::layoutItemRegistry()->createItem( type, this );
    if ( !item )
    {
      const_cast<VlmReadWriteContext &>( context ).pushMessage( tr( "Unknown layout item type %1: the item was not restored" ).arg( type ) );
      // An item type that the registry does not know costs only that item; the message tells the
      // user and the rest is still read.
      continue;
    }
    item->readXml( e, document, context );
    addLayoutItemPrivate( item );
    restored << item;
  }
  for ( QDomElement e = layoutElement.firstChildElement( QStringLiteral( "LayoutMultiFrame" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "LayoutMultiFrame" ) ) )
  {
    const int type = e.attribute( QStringLiteral( "type" ) ).toInt();
    VlmLayoutMultiFrame *frame = VlmApplication::layoutItemRegistry()->createMultiFrame( type, this );
    if ( !frame )
      continue;
    frame->readXml( e, document, context );
    addMultiFrame( frame );
  }
  // Left until all items and frames have been created, so that an item looking up another one by
  // its uuid does not depend on their order in the document.
  for ( VlmLayoutItem *item : qAsConst( restored ) )
    item->finalizeRestoreFromXml();
  // The z-values the items brought with them settle the order, and the renumbering that follows
  // removes gaps and repeats.
  mItemsModel->rebuildZList();
  updateZValues( false );
  mUndoStack->blockCommands( false );
  // The old commands refer to the items that were replaced, so reading a layout cannot be undone.
  mUndoStack->stack()->clear();
  updateBounds();
  return true;
}

bool VlmLayout::saveAsTemplate( const QString &path, const VlmReadWriteContext &context ) const
{
  QFile file( path );
  if ( !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    return false;
  QDomDocument document;
  document.appendChild( writeXml( document, context ) );
  QTextStream stream( &file );
  stream.setCodec( "UTF-8" );
  document.save( stream, 2 );
  // The stream buffers its text, so a write error such as a full disk may show in the file only
  // after the flush.
  stream.flush();
  return file.error() == QFile::NoError;
}

// With clearExisting the template replaces everything, settings and pages included, and the
// history is dropped. Without it only the items are added, on top of the present settings and
// pages, and a single undo takes them away again.
QList<VlmLayoutItem *> VlmLayout::loadFromTemplate( const QDomDocument &document, const VlmReadWriteContext &context, bool clearExisting, bool *ok )
{
  if ( ok )
    *ok = false;
  // Checked before anything is cleared, so a document of another kind leaves the layout as it was
  // and ok stays false.
  const QDomElement layoutElement = document.documentElement();
  if ( layoutElement.nodeName() != QLatin1String( "Layout" ) )
    return QList<VlmLayoutItem *>();

  if ( clearExisting )
  {
    clear();
    // clear() has unblocked the commands, and the settings and pages read here are not to become
    // undo steps.
    mUndoStack->blockCommands( true );
    readSettingsXml( layoutElement, document, context );
    mPageCollection->readXml( layoutElement.firstChildElement( QStringLiteral( "PageCollection" ) ), document, context );
    mGridSettings.readXml( layoutElement.firstChildElement( QStringLiteral( "Grid" ) ), document, context );
    mSnapper.readXml( layoutElement.firstChildElement( QStringLiteral( "Snapper" ) ), document, context );
    mUndoStack->blockCommands( false );
  }
  const QList<VlmLayoutItem *> items = addItemsFromXml( layoutElement, document, context );
  if ( clearExisting )
    mUndoStack->stack()->clear();
  if ( ok )
    *ok = true;
  return items;
}

// Creates copies of the items in the element and returns them. The work runs in stages with the
// undo commands blocked: read all, move all by the same distance, add all, settle the stacking,
// and only then record the additions as one step. Without a position the items stay where the
// element puts them.
QList<VlmLayoutItem *> VlmLayout::addItemsFromXml( const QDomElement &parentElement, const QDomDocument &document, const VlmReadWriteContext &context,
                                                   QPointF *position, bool pasteInPlace )
{
  QList<VlmLayoutItem *> newItems;
  mUndoStack->blockCommands( true );
  for ( QDomElement e = parentElement.firstChildElement( QStringLiteral( "LayoutItem" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "LayoutItem" ) ) )
  {
    const int type = e.attribute( QStringLiteral( "type" ) ).toInt();
    // Pages are not pasted as items; loadFromTemplate() brings them in through the page
    // collection.
    if ( type == VlmLayoutItemRegistry::LayoutPage )
      continue;
    VlmLayoutItem *item = VlmApplication::layoutItemRegistry()->createItem( type, this );
    if ( !item )
    {
      const_cast<VlmReadWriteContext &>( context ).pushMessage( tr( "Unknown layout item type %1: the item was not restored" ).arg( type ) );
      continue;
    }
    item->readXml( e, document, context );
    // Pasted items are new items: they get new unique ids and remember the old ones.
    item->regenerateUuid();
    newItems << item;
  }

  if ( position && !newItems.isEmpty() )
  {
    // The bounds of all the new items together, so that one shift moves them all and their
    // arrangement stays as it was.
    QRectF bounds;
    for ( VlmLayoutItem *item : qAsConst( newItems ) )
      bounds = bounds.united( item->mapRectToScene( item->rect() ) );
    QPointF delta;
    if ( pasteInPlace )
    {
      // Keep the position on the page, moved to the page under the position.
      const int page = mPageCollection->predictPageNumberForPoint( *position );
      const int sourcePage = mPageCollection->predictPageNumberForPoint( bounds.topLeft() );
      // Both page corners are taken in scene coordinates, and their difference is the shift. From
      // a page at (0, 0) to one at (0, 220) every item moves down by 220 and keeps its place on
      // the page.
      const QPointF pageOrigin = mPageCollection->pagePositionToLayoutPosition( page, VlmLayoutPoint( 0, 0, mUnits ) );
      const QPointF sourceOrigin = mPageCollection->pagePositionToLayoutPosition( sourcePage, VlmLayoutPoint( 0, 0, mUnits ) );
      delta = pageOrigin - sourceOrigin;
    }
    else
    {
      // The top left corner of the whole set lands on the position: bounds starting at (20, 30)
      // and a position of (50, 50) give a shift of (30, 20).
      delta = *position - bounds.topLeft();
    }
    for ( VlmLayoutItem *item : qAsConst( newItems ) )
      item->attemptMoveBy( delta.x(), delta.y() );
  }

  for ( VlmLayoutItem *item : qAsConst( newItems ) )
  {
    addItem( item );
    mItemsModel->addItemAtTop( item );
  }
  // Run once all the new items are in the scene, so that they can find each other there.
  for ( VlmLayoutItem *item : qAsConst( newItems ) )
    item->finalizeRestoreFromXml();
  mItemsModel->rebuildZList();
  updateZValues( false );
  mUndoStack->blockCommands( false );

  // Without this test, an element with no usable item would leave an empty step in the history.
  if ( !newItems.isEmpty() )
  {
    mUndoStack->beginMacro( tr( "Add Items" ) );
    for ( VlmLayoutItem *item : qAsConst( newItems ) )
      mUndoStack->push( new VlmLayoutItemAddItemCommand( item, tr( "Add Item" ) ) );
    mUndoStack->endMacro();
  }
  updateBounds();
  return newItems;
}

// Makes a new group of the items and returns it as one undo step. Null entries, repeats, pages and
// items of other scenes are left out first; when fewer than two remain, as with the same item
// given twice, it returns null before the history is touched.
VlmLayoutItemGroup *VlmLayout::groupItems( const QList<VlmLayoutItem *> &items )
{
  QList<VlmLayoutItem *> members;
  for ( VlmLayoutItem *item : items )
  {
    if ( item && item->scene() == this && item->type() != VlmLayoutItemRegistry::LayoutPage && !members.contains( item ) )
      members << item;
  }
  if ( members.size() < 2 )
    return nullptr;

  mUndoStack->beginMacro( tr( "Group Items" ) );
  VlmLayoutItemGroup *group = new VlmLayoutItemGroup( this );
  // Pushes its own add command, which the open macro takes in. The group has to be in the scene
  // before its members join it.
  addLayoutItem( group );
  for ( VlmLayoutItem *item : qAsConst( members ) )
  {
    // A member leaves an earlier group.
    item->beginCommand( tr( "Group Items" ) );
    if ( item->parentGroup() )
      item->setParentGroup( nullptr );
    group->addItem( item );
    item->endCommand();
  }
  // The group's state (its members and bounds) after the grouping.
  group->beginCommand( tr( "Group Items" ) );
  group->updateBoundingRect();
  group->endCommand();
  mUndoStack->endMacro();
  return group;
}

QList<VlmLayoutItem *> VlmLayout::ungroupItems( VlmLayoutItemGroup *group )
{
  QList<VlmLayoutItem *> ungrouped;
  if ( !group || group->scene() != this )
    return ungrouped;
  mUndoStack->beginMacro( tr( "Ungroup Items" ) );
  // Taken before the members are released, as the group's list is empty afterwards; it is also
  // what the caller gets back.
  ungrouped = group->items();
  // The group's state with its members comes first, so that undoing relinks them in order.
  mUndoStack->push( new VlmLayoutItemDeleteUndoCommand( group, tr( "Ungroup Items" ) ) );
  for ( VlmLayoutItem *item : qAsConst( ungrouped ) )
  {
    item->beginCommand( tr( "Ungroup Items" ) );
    item->setParentGroup( nullptr );
    item->endCommand();
  }
  // The private removal is used because the command for deleting the group is already in the
  // history; removeLayoutItem() would push a second one.
  removeLayoutItemPrivate( group );
  mUndoStack->endMacro();
  return ungrouped;
}

// A command for the layout's own settings, not for its items; the caller owns it until it is
// pushed on a stack.
VlmAbstractLayoutUndoCommand *VlmLayout::createCommand( const QString &text, int id, QUndoCommand *parent )
{
  return new VlmLayoutLayoutUndoCommand( this, text, id, parent );
}

void VlmLayout::reloadSettings()
{
  mGridSettings.loadFromSettings();
  update();
}

void VlmLayout::refresh()
{
  // the items' signals may reach slots that remove items, frames or the layout itself
  const VlmLayoutInUse inUse( this );
  const QList<QGraphicsItem *> itemList = items();
  QList<QPointer<VlmLayoutItem>> layoutItems;
  for ( QGraphicsItem *graphicsItem : itemList )
  {
    if ( VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem ) )
      layoutItems << item;
  }
  // An item that a slot deleted during an earlier refresh reads as null here and is skipped.
  for ( const QPointer<VlmLayoutItem> &item : qAsConst( layoutItems ) )
  {
    if ( item )
      item->refresh();
  }
  // Collected only after the items have been refreshed, because their slots may have removed
  // frames; the copy also allows for changes during the loop below.
  QList<QPointer<VlmLayoutMultiFrame>> frames;
  for ( VlmLayoutMultiFrame *frame : qAsConst( mMultiFrames ) )
    frames << frame;
  for ( const QPointer<VlmLayoutMultiFrame> &frame : qAsConst( frames ) )
  {
    if ( frame )
      frame->refresh();
  }
  update();
  emit refreshed();
}

// Deletes the layout now, or as soon as nothing is using it. With no operation and no call running
// it is gone when this returns, so the caller must not touch it afterwards. A slot that calls this
// during refresh() only sets the flag: when refresh() returns, the count falls from 1 to 0 and the
// deletion is posted.
void VlmLayout::deleteWhenIdle()
{
  if ( mInUse > 0 )
  {
    // the last running operation posts the deletion when it returns
    mDeletePending = true;
    return;
  }
  if ( VlmIdleQueue::isCallRunning() )
  {
    // a call below (a slot of one of its parts, a reimplementation) may still use the layout
    mDeletePending = true;
    VlmIdleQueue::post( this, [this] { deleteIfIdle(); } );
    return;
  }
  delete this;
}

// Looks again, because an operation may have started between the posting and this call. The flag
// then stays set, and the end of that operation posts the deletion anew.
void VlmLayout::deleteIfIdle()
{
  if ( mInUse > 0 || !mDeletePending )
    return;
  delete this;
}

// Marks the layout as in use for as long as this object lives. The marks are counted, so
// operations may be nested, and a null layout is accepted and counts nothing.
VlmLayoutInUse::VlmLayoutInUse( VlmLayout *layout )
  : mLayout( layout )
{
  if ( mLayout )
    ++mLayout->mInUse;
}

VlmLayoutInUse::~VlmLayoutInUse()
{
  // Posted rather than run here: the operation may have been called by other library code
  // (an export, the atlas) that goes on using the layout after it.
  if ( mLayout && --mLayout->mInUse == 0 && mLayout->mDeletePending )
  {
    VlmLayout *layout = mLayout.data();
    VlmIdleQueue::post( layout, [layout] { layout->deleteIfIdle(); } );
  }
}

void VlmLayout::drawBackground( QPainter *painter, const QRectF &rect )
{
  QGraphicsScene::drawBackground( painter, rect );
}

// The map chosen by setReferenceMap(), if it is still in the layout. A uuid that no longer leads
// to a map is passed over, and the choice then falls to the automatic one, which is worked out at
// each call and not stored.
VlmLayoutItemMap *VlmLayout::referenceMap() const
{
  if ( !mReferenceMapUuid.isEmpty() )
  {
    if ( VlmLayoutItemMap *map = qobject_cast<VlmLayoutItemMap *>( itemByUuid( mReferenceMapUuid ) ) )
      return map;
  }
  // else the largest map of the first page that has maps
  VlmLayoutItemMap *best = nullptr;
  int bestPage = -1;
  double bestArea = 0;
  const QList<QGraphicsItem *> sceneItems = items();
  for ( QGraphicsItem *graphicsItem : sceneItems )
  {
    VlmLayoutItemMap *map = dynamic_cast<VlmLayoutItemMap *>( graphicsItem );
    if ( !map )
      continue;
    const int page = map->page();
    const double area = map->rect().width() * map->rect().height();
    // A lower page wins whatever the size, and the area decides only within a page. Of maps with
    // area 500 on page 1 and areas 100 and 300 on page 0, the one with 300 is chosen; between
    // equal ones, the first found stays.
    if ( !best || page < bestPage || ( page == bestPage && area > bestArea ) )
    {
      best = map;
      bestPage = page;
      bestArea = area;
    }
  }
  return best;
}

void VlmLayout::setReferenceMap( VlmLayoutItemMap *map )
{
  // Kept as a uuid and not as a pointer, so deleting the map leaves nothing dangling and the
  // choice can be saved with the settings. Null goes back to the automatic choice.
  mReferenceMapUuid = map ? map->uuid() : QString();
}
