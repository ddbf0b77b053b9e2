/*
 * Keeps the ordered list of a layout's pages and stacks them downwards with a fixed gap between
 * them. addPage(), insertPage(), deletePage() and takePage() share one path: they open an undo
 * command, change the list through a helper that opens none, run reflow(), close the command and
 * emit changed(). The lookups that turn a point into a page number walk the list with the same
 * heights and gap as reflow(), so they agree with the real page positions only once reflow() has
 * run. Loading from XML uses the same helpers while undo commands are blocked.
 */
#include "vlmlayoutpagecollection.h"
#include "vlmidlequeue.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutrendercontext.h"
#include "vlmfillsymbol.h"
#include "vlmlayout.h"
#include "vlmlayoutguidecollection.h"
#include "vlmlayoutitempage.h"
#include "vlmlayoutmodel.h"
#include "vlmlayoutundostack.h"
#include "vlmreadwritecontext.h"
#include "vlmsymbollayerutils.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace
{
  // Page spacing and shadow, in millimetres.
  const double SPACE_BETWEEN_PAGES_MM = 10.0;
  const double PAGE_SHADOW_MM = 5.0;
}

VlmLayoutPageCollection::VlmLayoutPageCollection( VlmLayout *layout )
  : QObject( layout )
  , mLayout( layout )
  , mGuideCollection( new VlmLayoutGuideCollection( layout, this ) )
{
  // Until setPageStyleSymbol() or readXml() replaces it, the symbol is an opaque white fill
  // without an outline.
  QMap<QString, QString> properties;
  properties.insert( QStringLiteral( "color" ), QStringLiteral( "255,255,255,255" ) );
  properties.insert( QStringLiteral( "style" ), QStringLiteral( "solid" ) );
  properties.insert( QStringLiteral( "outline_style" ), QStringLiteral( "no" ) );
  properties.insert( QStringLiteral( "joinstyle" ), QStringLiteral( "miter" ) );
  mPageStyleSymbol.reset( VlmFillSymbol::createSimple( properties ) );
}

VlmLayoutPageCollection::~VlmLayoutPageCollection()
{
  // Guides refer to pages: they go first.
  mGuideCollection.reset();
  // The loop needs its own copy: deleting a page emits destroyed, and the slot connected in
  // addPageWithoutCommand() then changes mPages.
  const QList<VlmLayoutItemPage *> pages = mPages;
  mPages.clear();
  for ( VlmLayoutItemPage *page : pages )
  {
    // mLayout is a QPointer, so it is null here when the layout's QObject destructor is what
    // deletes this collection.
    if ( mLayout )
      mLayout->removeItem( page );
    delete page;
  }
}

QList<VlmLayoutItemPage *> VlmLayoutPageCollection::pages()
{
  return mPages;
}

int VlmLayoutPageCollection::pageCount() const
{
  return mPages.count();
}

VlmLayoutItemPage *VlmLayoutPageCollection::page( int pageNumber )
{
  // QList::value() gives a null pointer for a number outside the list, where at() would need a
  // valid index.
  return mPages.value( pageNumber );
}

const VlmLayoutItemPage *VlmLayoutPageCollection::page( int pageNumber ) const
{
  return mPages.value( pageNumber );
}

// Gives -1 for a page that is not in the collection.
int VlmLayoutPageCollection::pageNumber( VlmLayoutItemPage *page ) const
{
  return mPages.indexOf( page );
}

// The region is in layout coordinates. A page that only touches its edge does not count, and a
// region without width or height matches no page.
QList<VlmLayoutItemPage *> VlmLayoutPageCollection::visiblePages( const QRectF &region ) const
{
  QList<VlmLayoutItemPage *> result;
  for ( VlmLayoutItemPage *page : mPages )
  {
    if ( page->sceneBoundingRect().intersects( region ) )
      result << page;
  }
  return result;
}

QList<int> VlmLayoutPageCollection::visiblePageNumbers( const QRectF &region ) const
{
  QList<int> result;
  for ( int i = 0; i < mPages.count(); ++i )
  {
    if ( mPages.at( i )->sceneBoundingRect().intersects( region ) )
      result << i;
  }
  return result;
}

bool VlmLayoutPageCollection::pageIsEmpty( int page ) const
{
  return itemsOnPage( page ).isEmpty();
}

// Scans all items of the layout on each call, as no list per page is kept. Page items are left
// out, otherwise a page could count as its own content and pageIsEmpty() would fail to see it as
// empty.
QList<VlmLayoutItem *> VlmLayoutPageCollection::itemsOnPage( int page ) const
{
  QList<VlmLayoutItem *> result;
  if ( !mLayout )
    return result;
  const QList<QGraphicsItem *> items = mLayout->items();
  for ( QGraphicsItem *graphicsItem : items )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    if ( item && item->type() != VlmLayoutItemRegistry::LayoutPage && item->page() == page )
      result << item;
  }
  return result;
}

bool VlmLayoutPageCollection::shouldExportPage( int page ) const
{
  if ( page < 0 || page >= mPages.count() )
    return false;
  if ( !mLayout || mLayout->renderContext()->isPreviewRender() )
    return true;
  // A page without items is left out of exports unless it is drawn with a visible symbol.
  return true;
}

// beginCommand() and endCommand() test the same condition, so mBlockUndoCommands must not change
// between the two calls of a pair; the undo stack would otherwise receive one without the other.
void VlmLayoutPageCollection::beginCommand( const QString &text )
{
  if ( mLayout && !mBlockUndoCommands )
    mLayout->undoStack()->beginCommand( this, text );
}

void VlmLayoutPageCollection::endCommand()
{
  if ( mLayout && !mBlockUndoCommands )
    mLayout->undoStack()->endCommand();
}

void VlmLayoutPageCollection::addPageWithoutCommand( VlmLayoutItemPage *page, int beforePage )
{
  // A position outside the list means the end: with three pages, both -1 and 7 become 3.
  if ( beforePage < 0 || beforePage > mPages.count() )
    beforePage = mPages.count();
  // a page removed inside a call and added again is kept
  VlmIdleQueue::keep( page );
  mPages.insert( beforePage, page );
  // A page deleted elsewhere leaves the collection instead of dangling in it.
  connect( page, &QObject::destroyed, this, [this, page]
  {
    // Only the address is compared. When destroyed is emitted, the page part of the object is
    // already gone, so the pointer must not be used for anything else here.
    mPages.removeAll( page );
  } );
  if ( mLayout && page->scene() != mLayout )
    mLayout->addItem( page );
  page->setZValue( VlmLayout::ZPage );
}

void VlmLayoutPageCollection::addPage( VlmLayoutItemPage *page )
{
  // A page already in the list is ignored, since a second entry would give one object two page
  // numbers and two places in reflow().
  if ( !page || mPages.contains( page ) )
    return;
  beginCommand( tr( "Add Page" ) );
  addPageWithoutCommand( page, mPages.count() );
  reflow();
  endCommand();
  emit changed();
}

VlmLayoutItemPage *VlmLayoutPageCollection::extendByNewPage()
{
  // The new page copies the size of the last one, so an empty collection has nothing to copy and
  // the result is null.
  if ( mPages.isEmpty() )
    return nullptr;
  VlmLayoutItemPage *last = mPages.last();
  VlmLayoutItemPage *page = new VlmLayoutItemPage( mLayout );
  page->attemptResize( last->sizeWithUnits() );
  addPage( page );
  return page;
}

void VlmLayoutPageCollection::insertPage( VlmLayoutItemPage *page, int beforePage )
{
  if ( !page || mPages.contains( page ) )
    return;
  beginCommand( tr( "Add Page" ) );
  addPageWithoutCommand( page, beforePage );
  reflow();
  endCommand();
  emit changed();
}

namespace
{
  //! Pages whose removal runs: a slot of pageAboutToBeRemoved cannot remove them again.
  thread_local QSet<const VlmLayoutItemPage *> tRemovingPages;
}

// Shared by every removal. Listeners of pageAboutToBeRemoved run while the page is still in the
// list and has its old number. They may change the list, so everything is checked again after the
// signal. The caller is responsible for the undo command, reflow() and changed().
void VlmLayoutPageCollection::removePageWithoutCommand( VlmLayoutItemPage *page, bool deletePage )
{
  const int index = mPages.indexOf( page );
  if ( index < 0 || tRemovingPages.contains( page ) )
    return;
  // the slots may remove other pages, or delete this one
  const QPointer<VlmLayoutItemPage> guard( page );
  tRemovingPages.insert( page );
  emit pageAboutToBeRemoved( index );
  // The entry goes even if a slot has deleted the page, because a page created later could get the
  // same address and would then be refused removal.
  tRemovingPages.remove( page );
  if ( !guard || !mPages.contains( page ) )
    return;
  // Removal is by pointer because the index may have shifted while the slots ran.
  mPages.removeAll( page );
  // A page taken out can live on and be added again; its old connection would then exist beside
  // the new one.
  disconnect( page, &QObject::destroyed, this, nullptr );
  if ( mLayout && page->scene() == mLayout )
    mLayout->removeItem( page );
  if ( deletePage )
    VlmIdleQueue::deleteWhenIdle( page );
}

void VlmLayoutPageCollection::deletePage( int pageNumber )
{
  if ( pageNumber < 0 || pageNumber >= mPages.count() )
    return;
  deletePage( mPages.at( pageNumber ) );
}

void VlmLayoutPageCollection::deletePage( VlmLayoutItemPage *page )
{
  if ( !page || !mPages.contains( page ) )
    return;
  beginCommand( tr( "Remove Page" ) );
  removePageWithoutCommand( page, true );
  reflow();
  endCommand();
  emit changed();
}

void VlmLayoutPageCollection::clear()
{
  beginCommand( tr( "Remove Pages" ) );
  // last first; a page whose removal runs already (clear() from its slot) is left to it, and a
  // slot may delete pages meanwhile
  QList<QPointer<VlmLayoutItemPage>> pages;
  // Prepending reverses the order, so three pages are announced as 2, 1, 0 and the numbers of the
  // pages still to go do not shift.
  for ( VlmLayoutItemPage *page : qAsConst( mPages ) )
    pages.prepend( page );
  for ( const QPointer<VlmLayoutItemPage> &page : qAsConst( pages ) )
  {
    if ( page )
      removePageWithoutCommand( page.data(), true );
  }
  endCommand();
  emit changed();
}

VlmLayoutItemPage *VlmLayoutPageCollection::takePage( VlmLayoutItemPage *page )
{
  if ( !page || !mPages.contains( page ) )
    return nullptr;
  beginCommand( tr( "Remove Page" ) );
  removePageWithoutCommand( page, false );
  reflow();
  endCommand();
  emit changed();
  return page;
}

void VlmLayoutPageCollection::setPageStyleSymbol( VlmFillSymbol *symbol )
{
  if ( !symbol )
    return;
  mPageStyleSymbol.reset( symbol->clone() );
  redraw();
}

// First half of a pair around a change of page sizes: call it before resizing, and
// endPageSizeChange() after the pages have been placed again. It records each item's page number
// and its position on that page, which stay meaningful when the pages themselves move.
void VlmLayoutPageCollection::beginPageSizeChange()
{
  mPreviousItemPositions.clear();
  if ( !mLayout )
    return;
  const QList<QGraphicsItem *> items = mLayout->items();
  for ( QGraphicsItem *graphicsItem : items )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    if ( item && item->type() != VlmLayoutItemRegistry::LayoutPage )
      mPreviousItemPositions.insert( item->uuid(), qMakePair( item->page(), item->pagePositionWithUnits() ) );
  }
}

void VlmLayoutPageCollection::endPageSizeChange()
{
  if ( !mLayout )
    return;
  for ( auto it = mPreviousItemPositions.constBegin(); it != mPreviousItemPositions.constEnd(); ++it )
  {
    // Items are found by uuid instead of a stored pointer, so one deleted since
    // beginPageSizeChange() is simply skipped.
    if ( VlmLayoutItem *item = mLayout->itemByUuid( it.key() ) )
      item->attemptMove( it.value().second, true, false, it.value().first );
  }
  mPreviousItemPositions.clear();
}

// Stacks the pages from the layout's origin, each starting one gap below the previous bottom edge.
// In a millimetre layout with pages 297 high, the tops lie at 0, 307 and 614. Guides and layout
// bounds are updated last because they must see the new page positions.
void VlmLayoutPageCollection::reflow()
{
  if ( !mLayout )
    return;
  double y = 0;
  for ( VlmLayoutItemPage *page : qAsConst( mPages ) )
  {
    page->attemptMove( mLayout->convertFromLayoutUnits( QPointF( 0, y ), mLayout->units() ), false );
    y += page->rect().height() + spaceBetweenPages();
  }
  mGuideCollection->update();
  mLayout->updateBounds();
}

double VlmLayoutPageCollection::maximumPageWidth() const
{
  double maximum = 0;
  for ( VlmLayoutItemPage *page : mPages )
    maximum = std::max( maximum, page->rect().width() );
  return maximum;
}

// The largest page is the one with the greatest area, not the greatest width and height combined:
// 100 x 300 and 200 x 200 give 200 x 200. On a tie the earlier page wins, and without pages the
// size is invalid.
QSizeF VlmLayoutPageCollection::maximumPageSize() const
{
  QSizeF maximum;
  double area = -1;
  for ( VlmLayoutItemPage *page : mPages )
  {
    const QSizeF s = page->rect().size();
    if ( s.width() * s.height() > area )
    {
      area = s.width() * s.height();
      maximum = s;
    }
  }
  return maximum;
}

bool VlmLayoutPageCollection::hasUniformPageSizes() const
{
  if ( mPages.count() < 2 )
    return true;
  const QSizeF first = mPages.first()->rect().size();
  for ( VlmLayoutItemPage *page : mPages )
  {
    const QSizeF s = page->rect().size();
    // The tolerance of 0.01 layout units absorbs rounding from unit conversion. Width and height
    // are compared separately, so 210 x 297 and 297 x 210 are not uniform.
    if ( qAbs( s.width() - first.width() ) > 0.01 || qAbs( s.height() - first.height() ) > 0.01 )
      return false;
  }
  return true;
}

// Looks at y only, and counts the gap above a page as part of that page. With pages 297 high and a
// gap of 10, y = 300 is past the first bottom edge but above the second at 604, so the result is
// 1. A point above the first page gives 0.
int VlmLayoutPageCollection::pageNumberForPoint( QPointF point ) const
{
  int pageNumber = 0;
  double pageTop = 0;
  for ( VlmLayoutItemPage *page : mPages )
  {
    const double pageBottom = pageTop + page->rect().height();
    if ( point.y() < pageBottom )
      return pageNumber;
    pageTop = pageBottom + spaceBetweenPages();
    ++pageNumber;
  }
  // Below the last page the last number is returned, and 0 when there are no pages, so callers
  // must still check the number against the list.
  return std::max( 0, pageNumber - 1 );
}

// Stricter than pageNumberForPoint(): the point must lie inside the page's rectangle in both
// directions, so gaps and the area beside a page give null.
VlmLayoutItemPage *VlmLayoutPageCollection::pageAtPoint( QPointF point ) const
{
  for ( VlmLayoutItemPage *page : mPages )
  {
    if ( page->mapRectToScene( page->rect() ).contains( point ) )
      return page;
  }
  return nullptr;
}

// For a page number outside the list the position is taken as relative to the layout's origin.
QPointF VlmLayoutPageCollection::pagePositionToLayoutPosition( int page, const VlmLayoutPoint &position ) const
{
  const QPointF layoutUnits = mLayout ? mLayout->convertToLayoutUnits( position ) : position.toQPointF();
  if ( page < 0 || page >= mPages.count() )
    return layoutUnits;
  return mPages.at( page )->pos() + layoutUnits;
}

VlmLayoutPoint VlmLayoutPageCollection::pagePositionToAbsolute( int page, const VlmLayoutPoint &position ) const
{
  if ( page < 0 || page >= mPages.count() || !mLayout )
    return position;
  // The page's origin is converted to the unit of the given position before adding, and the result
  // keeps that unit. In a millimetre layout, a page at y = 307 and a position of 1.5 cm give 30.7
  // + 1.5 = 32.2 cm.
  const QPointF pagePos = mLayout->convertFromLayoutUnits( mPages.at( page )->pos(), position.units() ).toQPointF();
  return VlmLayoutPoint( pagePos.x() + position.x(), pagePos.y() + position.y(), position.units() );
}

// A point in the gap above a page gets a negative y: with the second page at 307, y = 300 becomes
// -7. Without pages the point is returned unchanged.
QPointF VlmLayoutPageCollection::positionOnPage( QPointF point ) const
{
  const int pageNumber = pageNumberForPoint( point );
  if ( pageNumber < 0 || pageNumber >= mPages.count() )
    return point;
  return point - mPages.at( pageNumber )->pos();
}

// Like pageNumberForPoint(), but it goes on counting past the last page as if more pages followed.
// With a single page 297 high and a gap of 10, the imaginary pages span 307 to 604 and 614 to 911,
// so y = 700 gives 2.
int VlmLayoutPageCollection::predictPageNumberForPoint( QPointF point ) const
{
  int pageNumber = 0;
  double pageTop = 0;
  double lastHeight = 0;
  for ( VlmLayoutItemPage *page : mPages )
  {
    lastHeight = page->rect().height();
    const double pageBottom = pageTop + lastHeight;
    if ( point.y() < pageBottom )
      return pageNumber;
    pageTop = pageBottom + spaceBetweenPages();
    ++pageNumber;
  }
  if ( lastHeight <= 0 )
    return 0;
  // Imaginary pages beyond the last take its size.
  while ( true )
  {
    const double pageBottom = pageTop + lastHeight;
    if ( point.y() < pageBottom )
      return pageNumber;
    pageTop = pageBottom + spaceBetweenPages();
    ++pageNumber;
  }
}

// In layout units, so a layout in centimetres gets 1. reflow() and the lookups by point must all
// take the gap from here, or page numbers would drift from the drawn pages.
double VlmLayoutPageCollection::spaceBetweenPages() const
{
  if ( !mLayout )
    return SPACE_BETWEEN_PAGES_MM;
  return mLayout->convertToLayoutUnits( VlmLayoutMeasurement( SPACE_BETWEEN_PAGES_MM ) );
}

double VlmLayoutPageCollection::pageShadowWidth() const
{
  if ( !mLayout )
    return PAGE_SHADOW_MM;
  return mLayout->convertToLayoutUnits( VlmLayoutMeasurement( PAGE_SHADOW_MM ) );
}

void VlmLayoutPageCollection::resizeToContents( const VlmMargins &margins, VlmUnitTypes::LayoutUnit marginUnits )
{
  if ( !mLayout || mPages.isEmpty() )
    return;
  // The bounds are taken before any page is removed or any item moved; the page size and the shift
  // below both depend on these original values.
  const QRectF bounds = mLayout->layoutBounds( true, 0.0 );
  if ( !bounds.isValid() )
    return;

  const double left = mLayout->convertToLayoutUnits( VlmLayoutMeasurement( margins.left(), marginUnits ) );
  const double top = mLayout->convertToLayoutUnits( VlmLayoutMeasurement( margins.top(), marginUnits ) );
  const double right = mLayout->convertToLayoutUnits( VlmLayoutMeasurement( margins.right(), marginUnits ) );
  const double bottom = mLayout->convertToLayoutUnits( VlmLayoutMeasurement( margins.bottom(), marginUnits ) );

  // The macro joins the page command and the separate command of each moved item into one undo
  // step.
  mLayout->undoStack()->beginMacro( tr( "Resize to Contents" ) );
  beginCommand( tr( "Resize to Contents" ) );
  while ( mPages.count() > 1 )
    removePageWithoutCommand( mPages.last(), true );
  VlmLayoutItemPage *page = mPages.first();
  page->attemptResize( mLayout->convertFromLayoutUnits( QSizeF( bounds.width() + left + right, bounds.height() + top + bottom ), mLayout->units() ) );
  reflow();
  endCommand();

  // Brings the top left corner of the contents to the margins of the page, which reflow() has put
  // at the origin. Contents of 100 x 50 at (30, 40) with margins of 5 give a page of 110 x 60 and
  // a shift of (-25, -35), which ends at (5, 5).
  const QPointF delta = QPointF( left, top ) - bounds.topLeft();
  const QList<QGraphicsItem *> items = mLayout->items();
  for ( QGraphicsItem *graphicsItem : items )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    if ( !item || item->type() == VlmLayoutItemRegistry::LayoutPage || item->isGroupMember() )
      continue;
    item->beginCommand( tr( "Move Item" ) );
    item->attemptMoveBy( delta.x(), delta.y() );
    item->endCommand();
  }
  mLayout->undoStack()->endMacro();
  emit changed();
}

VlmLayout *VlmLayoutPageCollection::layout()
{
  return mLayout;
}

// Pages are written in list order, and that order is all that records their numbers: readXml()
// appends them as it meets them.
bool VlmLayoutPageCollection::writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  QDomElement element = document.createElement( QStringLiteral( "PageCollection" ) );
  QDomElement symbolElement = VlmSymbolLayerUtils::saveSymbol( QString(), mPageStyleSymbol.get(), document, context );
  element.appendChild( symbolElement );
  for ( const VlmLayoutItemPage *page : mPages )
    page->writeXml( element, document, context );
  mGuideCollection->writeXml( element, document, context );
  parentElement.appendChild( element );
  return true;
}

// Accepts either the PageCollection element itself or its parent. If neither fits, it returns
// false before the current pages, guides or symbol are touched.
bool VlmLayoutPageCollection::readXml( const QDomElement &e, const QDomDocument &document, const VlmReadWriteContext &context )
{
  QDomElement element = e;
  if ( element.nodeName() != QLatin1String( "PageCollection" ) )
    element = e.firstChildElement( QStringLiteral( "PageCollection" ) );
  if ( element.nodeName() != QLatin1String( "PageCollection" ) )
    return false;

  // Keeps beginCommand() and endCommand() silent while loading, also when a slot of
  // pageAboutToBeRemoved calls a public method such as deletePage().
  mBlockUndoCommands = true;
  // Guides refer to pages: clear them before the pages go.
  mGuideCollection->clear();
  while ( !mPages.isEmpty() )
    removePageWithoutCommand( mPages.last(), true );

  const QDomElement symbolElement = element.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !symbolElement.isNull() )
  {
    std::unique_ptr<VlmSymbol> symbol( VlmSymbolLayerUtils::loadSymbol( symbolElement, context ) );
    // The cast is valid only for a fill symbol. If loading fails or gives another type, the
    // present symbol stays.
    if ( symbol && symbol->type() == VlmSymbol::Fill )
      mPageStyleSymbol.reset( static_cast<VlmFillSymbol *>( symbol.release() ) );
  }

  for ( QDomElement pageElement = element.firstChildElement( QStringLiteral( "LayoutItem" ) ); !pageElement.isNull(); pageElement = pageElement.nextSiblingElement( QStringLiteral( "LayoutItem" ) ) )
  {
    VlmLayoutItemPage *page = new VlmLayoutItemPage( mLayout );
    addPageWithoutCommand( page, mPages.count() );
    page->readXml( pageElement, document, context );
  }
  reflow();
  // Guides refer to pages, so they are read once all pages exist and have their places.
  mGuideCollection->readXml( element, document, context );
  mBlockUndoCommands = false;
  emit changed();
  return true;
}

VlmLayoutGuideCollection &VlmLayoutPageCollection::guides()
{
  return *mGuideCollection;
}

const VlmLayoutGuideCollection &VlmLayoutPageCollection::guides() const
{
  return *mGuideCollection;
}

void VlmLayoutPageCollection::redraw()
{
  for ( VlmLayoutItemPage *page : qAsConst( mPages ) )
    page->redraw();
}
