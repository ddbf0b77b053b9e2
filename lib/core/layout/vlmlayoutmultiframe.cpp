/*
 * Spreads one tall piece of content over a list of frames, each showing a slice of it.
 * recalculateFrameSizes() is the centre: it walks mFrameItems in order, gives each frame the next
 * section of the height from totalSize(), and depending on the resize mode removes surplus frames
 * or creates new ones on further pages. Frames join through addFrame(), whose signal connections
 * bring later size changes back to that method. mIsRecalculatingSize and mBlockUpdates keep it
 * from running inside itself or during bulk deletion. Undo works by comparing XML states written
 * and read by writeXml() and readXml().
 */
#include "vlmlayoutmultiframe.h"
#include "vlmidlequeue.h"
#include "vlmapplication.h"
#include "vlmlayout.h"
#include "vlmlayoutframe.h"
#include "vlmlayoutitemhtml.h"
#include "vlmlayoutitemattributetable.h"
#include "vlmlayoutitemtexttable.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutitempage.h"
#include "vlmlayoutpagecollection.h"
#include "vlmlayoutundostack.h"
#include "vlmlayoutundocommand.h"
#include "vlmreadwritecontext.h"

#include <QUuid>

namespace
{
  // Refers to the multiframe by uuid and not by pointer, so a command on the stack still finds its
  // target if the object was deleted and recreated under the same uuid.
  class MultiFrameUndoCommand : public VlmAbstractLayoutUndoCommand
  {
    public:
      MultiFrameUndoCommand( VlmLayoutMultiFrame *frame, const QString &text, int id, QUndoCommand *parent )
        : VlmAbstractLayoutUndoCommand( text, id, parent )
        , mLayout( frame->layout() )
        , mUuid( frame->uuid() )
      {}

      void saveState( QDomDocument &stateDoc ) const override
      {
        // A DOM document can hold just one root element, so earlier content has to go first. If
        // the layout or multiframe no longer exists, the state is a bare root.
        stateDoc.clear();
        QDomElement root = stateDoc.createElement( QStringLiteral( "MultiFrameState" ) );
        if ( mLayout )
        {
          if ( VlmLayoutMultiFrame *frame = mLayout->multiFrameByUuid( mUuid ) )
            frame->writeXml( root, stateDoc, VlmReadWriteContext() );
        }
        stateDoc.appendChild( root );
      }

      void restoreState( QDomDocument &stateDoc ) override
      {
        if ( !mLayout )
          return;
        // For a bare root the first child is a null element; readXml() rejects it by its name and
        // the multiframe stays as it is.
        if ( VlmLayoutMultiFrame *frame = mLayout->multiFrameByUuid( mUuid ) )
          frame->readXml( stateDoc.documentElement().firstChildElement(), stateDoc, VlmReadWriteContext() );
      }

    private:
      QPointer<VlmLayout> mLayout;
      QString mUuid;
  };
}

// The random uuid identifies a new multiframe; readXml() replaces it with the stored one.
VlmLayoutMultiFrame::VlmLayoutMultiFrame( VlmLayout *layout )
  : VlmLayoutObject( layout )
  , mUuid( QUuid::createUuid().toString() )
{
}

VlmLayoutMultiFrame::~VlmLayoutMultiFrame()
{
  // the frames stay with the layout; they no longer show anything
  const QList<VlmLayoutFrame *> frames = mFrameItems;
  // The list is emptied first and the loop works on a copy. Each frame then loses its connections
  // and its back pointer, which would otherwise refer to a destroyed object.
  mFrameItems.clear();
  for ( VlmLayoutFrame *frame : frames )
  {
    disconnect( frame, nullptr, this, nullptr );
    frame->mMultiFrame = nullptr;
  }
}

QIcon VlmLayoutMultiFrame::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mLayoutItem.svg" ) );
}

// Zero in a dimension means no constraint: recalculateFrameRects() applies a fixed or minimum size
// only if it is above zero.
QSizeF VlmLayoutMultiFrame::fixedFrameSize( int ) const
{
  return QSizeF( 0, 0 );
}

QSizeF VlmLayoutMultiFrame::minFrameSize( int ) const
{
  return QSizeF( 0, 0 );
}

void VlmLayoutMultiFrame::addFrame( VlmLayoutFrame *frame, bool recalcFrameSizes )
{
  if ( !frame || mFrameItems.contains( frame ) )
    return;
  // A frame belongs to one multiframe at a time. The previous owner drops it from its list but
  // does not recalculate its remaining frames.
  if ( frame->mMultiFrame && frame->mMultiFrame != this )
    frame->mMultiFrame->removeFrameFromList( frame );

  // frames read back from a layout keep their stored order
  int position = mFrameItems.size();
  // A negative index means no stored order, and the frame goes last. Otherwise it is inserted
  // before the first frame with a higher index: adding 1 to frames with 0 and 2 puts it at
  // position 1.
  if ( frame->mRestoredIndex >= 0 )
  {
    for ( int i = 0; i < mFrameItems.size(); ++i )
    {
      if ( mFrameItems.at( i )->mRestoredIndex > frame->mRestoredIndex )
      {
        position = i;
        break;
      }
    }
  }
  mFrameItems.insert( position, frame );
  frame->mMultiFrame = this;
  frame->mMultiFrameUuid = mUuid;
  // Resizing or moving any one frame shifts the slices of those after it, so the whole chain is
  // laid out again.
  connect( frame, &VlmLayoutItem::sizePositionChanged, this, &VlmLayoutMultiFrame::recalculateFrameSizes );
  // destroyed() is emitted from the QObject destructor, when the VlmLayoutFrame part is already
  // gone. The captured pointer may therefore be compared but not used to call the frame.
  connect( frame, &QObject::destroyed, this, [this, frame]
  {
    mFrameItems.removeAll( frame );
  } );
  if ( mLayout && !frame->scene() )
    mLayout->addLayoutItem( frame );
  if ( recalcFrameSizes )
    recalculateFrameSizes();
}

// Also cuts the connections made in addFrame(), so a frame that has left no longer triggers a
// layout. It leaves mMultiFrame untouched: removeFrame() clears it and addFrame() overwrites it.
void VlmLayoutMultiFrame::removeFrameFromList( VlmLayoutFrame *frame )
{
  if ( mFrameItems.removeAll( frame ) )
    disconnect( frame, nullptr, this, nullptr );
}

// The remaining frames are laid out again because they take over the slice of the one that left.
// While deleteFrames() runs this is held back, since a recalculation could create new frames.
void VlmLayoutMultiFrame::handleFrameRemoval( VlmLayoutFrame *frame )
{
  removeFrameFromList( frame );
  if ( !mBlockUpdates )
    recalculateFrameSizes();
}

// Does not recalculate; recalculateFrameSizes() calls it in the middle of its own run. An index
// out of range is ignored.
void VlmLayoutMultiFrame::removeFrame( int index, bool removeEmptyPages )
{
  if ( index < 0 || index >= mFrameItems.size() )
    return;
  VlmLayoutFrame *frame = mFrameItems.at( index );
  removeFrameFromList( frame );
  frame->mMultiFrame = nullptr;
  if ( mLayout && frame->scene() == mLayout )
  {
    // Read before the removal, because the frame should not be relied on afterwards. The page goes
    // only if it is left empty and is not the last one in the layout.
    const int page = frame->page();
    mLayout->removeLayoutItem( frame );
    if ( removeEmptyPages && mLayout->pageCollection()->pageCount() > 1 && mLayout->pageCollection()->pageIsEmpty( page ) )
      mLayout->pageCollection()->deletePage( page );
  }
  else
    VlmIdleQueue::deleteWhenIdle( frame );
}

void VlmLayoutMultiFrame::deleteFrames()
{
  mBlockUpdates = true;
  // Each call shortens the list by one, so the loop ends, and taking the last frame leaves the
  // positions of the others unchanged.
  while ( !mFrameItems.isEmpty() )
    removeFrame( mFrameItems.size() - 1 );
  mBlockUpdates = false;
}

void VlmLayoutMultiFrame::setResizeMode( ResizeMode mode )
{
  if ( mode == mResizeMode )
    return;
  mResizeMode = mode;
  // Laid out before changed() is emitted, so listeners see the frames of the new mode.
  recalculateFrameSizes();
  emit changed();
}

QList<VlmLayoutFrame *> VlmLayoutMultiFrame::frames() const
{
  return mFrameItems;
}

VlmLayoutFrame *VlmLayoutMultiFrame::frame( int index ) const
{
  if ( index < 0 || index >= mFrameItems.size() )
    return nullptr;
  return mFrameItems.at( index );
}

int VlmLayoutMultiFrame::frameIndex( VlmLayoutFrame *frame ) const
{
  return mFrameItems.indexOf( frame );
}

// Copies the look of currentFrame, if given, so that continuation frames match the one they
// follow. No recalculation is run, so the caller has to set the content section, as
// recalculateFrameSizes() does.
VlmLayoutFrame *VlmLayoutMultiFrame::createNewFrame( VlmLayoutFrame *currentFrame, QPointF pos, QSizeF size )
{
  if ( !mLayout )
    return nullptr;
  VlmLayoutFrame *newFrame = new VlmLayoutFrame( mLayout, this );
  if ( currentFrame )
  {
    newFrame->setBackgroundEnabled( currentFrame->hasBackground() );
    newFrame->setBackgroundColor( currentFrame->backgroundColor() );
    newFrame->setFrameEnabled( currentFrame->frameEnabled() );
    newFrame->setFrameStrokeColor( currentFrame->frameStrokeColor() );
    newFrame->setFrameStrokeWidth( currentFrame->frameStrokeWidth() );
    newFrame->setItemOpacity( currentFrame->itemOpacity() );
    newFrame->setHideBackgroundIfEmpty( currentFrame->hideBackgroundIfEmpty() );
  }
  newFrame->attemptSetSceneRect( QRectF( pos, size ) );
  addFrame( newFrame, false );
  return newFrame;
}

QString VlmLayoutMultiFrame::displayName() const
{
  return tr( "<Multiframe>" );
}

void VlmLayoutMultiFrame::refresh()
{
  VlmLayoutObject::refresh();
  refreshDataDefinedProperty();
}

void VlmLayoutMultiFrame::update()
{
  for ( VlmLayoutFrame *frame : qAsConst( mFrameItems ) )
    frame->update();
}

void VlmLayoutMultiFrame::refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty )
{
}

void VlmLayoutMultiFrame::finalizeRestoreFromXml()
{
  recalculateFrameSizes();
}

// Applies the fixed and minimum sizes to the frames, keeping their top left corners. The minimum
// is tested after the fixed size and wins: fixed width 50 with minimum 60 gives 60.
void VlmLayoutMultiFrame::recalculateFrameRects()
{
  if ( mFrameItems.isEmpty() )
    return;
  const QSizeF total = totalSize();
  for ( int i = 0; i < mFrameItems.size(); ++i )
  {
    VlmLayoutFrame *frame = mFrameItems.at( i );
    const QSizeF fixed = fixedFrameSize( i );
    const QSizeF minimum = minFrameSize( i );
    QRectF rect = frame->sceneBoundingRect();
    rect = QRectF( frame->pos(), frame->rect().size() );
    QSizeF size = rect.size();
    if ( fixed.width() > 0 )
      size.setWidth( fixed.width() );
    if ( fixed.height() > 0 )
      size.setHeight( fixed.height() );
    if ( minimum.width() > 0 && size.width() < minimum.width() )
      size.setWidth( minimum.width() );
    if ( minimum.height() > 0 && size.height() < minimum.height() )
      size.setHeight( minimum.height() );
    Q_UNUSED( total )
    if ( size != rect.size() )
    {
      // With signals on, the resize would emit sizePositionChanged() and start
      // recalculateFrameSizes() halfway through this loop.
      frame->blockSignals( true );
      frame->attemptSetSceneRect( QRectF( rect.topLeft(), size ) );
      frame->blockSignals( false );
    }
  }
}

void VlmLayoutMultiFrame::recalculateFrameSizes()
{
  if ( mFrameItems.isEmpty() || mIsRecalculatingSize || mBlockUpdates )
    return;
  // Removing, adding or resizing frames below can signal back into this method; the flag turns
  // such calls into no-ops. Every return after this point has to clear it.
  mIsRecalculatingSize = true;

  const QSizeF size = totalSize();
  const double totalHeight = size.height();
  // A negative height means there is nothing to lay out, and the frames keep their sections. Zero
  // goes on, and the first frame gets a section.
  if ( totalHeight < 0 )
  {
    mIsRecalculatingSize = false;
    return;
  }

  double currentY = 0;
  for ( int i = 0; i < mFrameItems.size(); ++i )
  {
    // The test on i keeps the first frame even when the content is empty, since without any frame
    // the multiframe could not be laid out again.
    if ( mResizeMode != RepeatOnEveryPage && currentY >= totalHeight && i > 0 )
    {
      // Deleted from the back, so the positions still to be visited stay valid. In the remaining
      // modes trailing frames are kept and get sections beyond the content.
      if ( mResizeMode == RepeatUntilFinished || mResizeMode == ExtendToNextPage )
      {
        // the content ended: the frames after it go, with the pages they leave empty
        for ( int j = mFrameItems.size(); j > i; --j )
          removeFrame( j - 1, true );
        break;
      }
    }
    VlmLayoutFrame *frame = mFrameItems.at( i );
    const double frameHeight = frame->rect().height();
    // In this mode each frame shows the top of the content, so currentY does not advance.
    if ( mResizeMode == RepeatOnEveryPage )
      frame->setContentSection( QRectF( 0, 0, frame->rect().width(), frameHeight ) );
    else
    {
      double height = frameHeight;
      if ( currentY + height < totalHeight )
      {
        // Lets the content choose a better place to cut than the bottom edge. With a height of
        // 250, frames of 100 and a break at 90, the first section is 0 to 90 and the next starts
        // at 90. The last section reaches the end and needs no break. A break at or before
        // currentY would give an empty slice, so the full frame height is used instead.
        const double breakAt = findNearbyPageBreak( currentY + frameHeight );
        if ( breakAt > currentY )
          height = breakAt - currentY;
      }
      frame->setContentSection( QRectF( 0, currentY, frame->rect().width(), height ) );
      currentY += height;
    }
    frame->update();
  }

  if ( mLayout && ( mResizeMode == ExtendToNextPage || mResizeMode == RepeatUntilFinished ) )
  {
    // frames on new pages, at the last frame's position on its page, until the content fits
    int guard = 0;
    // The guard limits one run to 1000 new frames. If frames were removed above, currentY has
    // already reached the total and the loop is skipped.
    while ( currentY < totalHeight && guard++ < 1000 )
    {
      // Taken from the newest frame in each round. At height zero no number of frames could hold
      // the content, hence the exit below.
      const double frameHeight = mFrameItems.last()->rect().height();
      if ( frameHeight <= 0 )
        break;
      VlmLayoutFrame *next = extendWithNewFrame();
      if ( !next )
        break;
      double height = frameHeight;
      if ( currentY + height < totalHeight )
      {
        const double breakAt = findNearbyPageBreak( currentY + frameHeight );
        if ( breakAt > currentY )
          height = breakAt - currentY;
      }
      next->setContentSection( QRectF( 0, currentY, next->rect().width(), height ) );
      currentY += height;
    }
  }
  else if ( mLayout && mResizeMode == RepeatOnEveryPage )
  {
    // one frame a page, each showing the start of the content
    VlmLayoutFrame *first = mFrameItems.first();
    // The position relative to the page, reused on the others: a frame at (10, 20) on its page
    // goes to (10, 327) for a page placed at (0, 307).
    const QPointF onPage = first->pagePos();
    VlmLayoutPageCollection *pages = mLayout->pageCollection();
    for ( int p = 0; p < pages->pageCount(); ++p )
    {
      // Pages that already have a frame of this multiframe are skipped, so running this again adds
      // no duplicates.
      bool present = false;
      for ( VlmLayoutFrame *frame : qAsConst( mFrameItems ) )
        present = present || frame->page() == p;
      if ( present )
        continue;
      VlmLayoutFrame *next = createNewFrame( first, pages->page( p )->pos() + onPage, first->rect().size() );
      if ( next )
        next->setContentSection( QRectF( 0, 0, first->rect().width(), first->rect().height() ) );
    }
  }
  // Cleared before the signal goes out, so a listener that asks for another layout gets one
  // instead of the early return.
  mIsRecalculatingSize = false;
  update();
  emit contentsChanged();
}

// Places a copy of the last frame at the same spot on the following page. Null tells the caller to
// stop extending.
VlmLayoutFrame *VlmLayoutMultiFrame::extendWithNewFrame()
{
  if ( !mLayout || mFrameItems.isEmpty() )
    return nullptr;
  VlmLayoutFrame *last = mFrameItems.last();
  const int lastPage = last->page();
  VlmLayoutPageCollection *pages = mLayout->pageCollection();
  // A page is appended only if none follows: with the last frame on page 0 of one page, 1 <= 1
  // adds a page, while with two pages the existing page 1 is used.
  if ( pages->pageCount() <= lastPage + 1 )
    pages->extendByNewPage();
  const VlmLayoutItemPage *page = pages->page( lastPage + 1 );
  if ( !page )
    return nullptr;
  return createNewFrame( last, page->pos() + last->pagePos(), last->rect().size() );
}

bool VlmLayoutMultiFrame::writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context, bool includeFrames ) const
{
  QDomElement element = document.createElement( QStringLiteral( "LayoutMultiFrame" ) );
  element.setAttribute( QStringLiteral( "type" ), type() );
  element.setAttribute( QStringLiteral( "uuid" ), mUuid );
  // Stored as a number, so renumbering the enum would change the meaning of saved layouts.
  element.setAttribute( QStringLiteral( "resizeMode" ), static_cast<int>( mResizeMode ) );
  writeObjectPropertiesToElement( element, document, context );
  // On failure the element has not been attached yet, so parentElement remains unchanged.
  if ( !writePropertiesToElement( element, document, context ) )
    return false;
  if ( includeFrames )
  {
    for ( const VlmLayoutFrame *frame : mFrameItems )
      frame->writeXml( element, document, context );
  }
  parentElement.appendChild( element );
  return true;
}

bool VlmLayoutMultiFrame::readXml( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context, bool includeFrames )
{
  if ( element.nodeName() != QLatin1String( "LayoutMultiFrame" ) )
    return false;
  mBlockUpdates = true;
  // Must be read before the frames, because addFrame() copies mUuid into each of them. A missing
  // attribute gives a fresh uuid.
  mUuid = element.attribute( QStringLiteral( "uuid" ), QUuid::createUuid().toString() );
  mResizeMode = static_cast<ResizeMode>( element.attribute( QStringLiteral( "resizeMode" ), QStringLiteral( "0" ) ).toInt() );
  readObjectPropertiesFromElement( element, document, context );
  const bool ok = readPropertiesFromElement( element, document, context );
  if ( includeFrames && mLayout )
  {
    // The stored frames replace the current ones instead of being added to them.
    deleteFrames();
    for ( QDomElement e = element.firstChildElement( QStringLiteral( "LayoutItem" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "LayoutItem" ) ) )
    {
      VlmLayoutFrame *frame = new VlmLayoutFrame( mLayout, this );
      frame->readXml( e, document, context );
      // Kept across addFrame() and set again afterwards, so the frame starts with its stored
      // slice. A full layout follows when finalizeRestoreFromXml() is called.
      const QRectF section = frame->extent();
      addFrame( frame, false );
      frame->setContentSection( section );
    }
  }
  mBlockUpdates = false;
  return ok;
}

VlmAbstractLayoutUndoCommand *VlmLayoutMultiFrame::createCommand( const QString &text, int id, QUndoCommand *parent )
{
  return new MultiFrameUndoCommand( this, text, id, parent );
}

// Takes the state before a change and must be paired with endCommand() or cancelCommand().
// Commands do not nest: a second call before the end discards the first.
void VlmLayoutMultiFrame::beginCommand( const QString &commandText, UndoCommand command )
{
  if ( !mLayout )
    return;
  mCommand.reset( createCommand( commandText, command, nullptr ) );
  if ( mCommand )
    mCommand->saveBeforeState();
}

void VlmLayoutMultiFrame::endCommand()
{
  if ( !mCommand || !mLayout )
    return;
  mCommand->saveAfterState();
  // The undo stack receives the command only if the two states differ, so an edit without effect
  // leaves no undo step.
  if ( mCommand->containsChange() )
    mLayout->undoStack()->push( mCommand.release() );
  else
    mCommand.reset();
}

// Drops the saved state without reverting the multiframe; changes made since beginCommand() stay
// and cannot be undone through it.
void VlmLayoutMultiFrame::cancelCommand()
{
  mCommand.reset();
}

// The base class has no properties of its own to store and reports success, since false would make
// writeXml() give up.
bool VlmLayoutMultiFrame::writePropertiesToElement( QDomElement &, QDomDocument &, const VlmReadWriteContext & ) const
{
  return true;
}

bool VlmLayoutMultiFrame::readPropertiesFromElement( const QDomElement &, const QDomDocument &, const VlmReadWriteContext & )
{
  return true;
}

namespace
{
  //! Multiframe metadata whose creation is a function.
  class MultiFrameMetadata : public VlmLayoutMultiFrameAbstractMetadata
  {
    public:
      MultiFrameMetadata( int type, const QString &name, std::function<VlmLayoutMultiFrame *( VlmLayout * )> create )
        : VlmLayoutMultiFrameAbstractMetadata( type, name )
        , mCreate( std::move( create ) )
      {}
      // Each call runs the stored function, which must not be empty, because calling an empty
      // std::function throws.
      VlmLayoutMultiFrame *createMultiFrame( VlmLayout *layout ) override { return mCreate( layout ); }

    private:
      std::function<VlmLayoutMultiFrame *( VlmLayout * )> mCreate;
  };
}

// Pairs each type number with a translated name and a function that builds the matching class. The
// registry pointer is used without a test, so it must not be null.
void vlmRegisterLayoutMultiFrameTypes( VlmLayoutItemRegistry *registry )
{
  registry->addLayoutMultiFrameType( new MultiFrameMetadata( VlmLayoutItemRegistry::LayoutHtml, QObject::tr( "HTML" ), []( VlmLayout * layout ) { return new VlmLayoutItemHtml( layout ); } ) );
  registry->addLayoutMultiFrameType( new MultiFrameMetadata( VlmLayoutItemRegistry::LayoutAttributeTable, QObject::tr( "Attribute Table" ), []( VlmLayout * layout ) { return new VlmLayoutItemAttributeTable( layout ); } ) );
  registry->addLayoutMultiFrameType( new MultiFrameMetadata( VlmLayoutItemRegistry::LayoutTextTable, QObject::tr( "Text Table" ), []( VlmLayout * layout ) { return new VlmLayoutItemTextTable( layout ); } ) );
}
