/*
 * Keeps the snap guides of a layout, draws each as a line item in the layout's scene, and offers
 * them to views as an editable table with a proxy that filters and sorts them. A guide stores its
 * position relative to its page and converts to absolute layout units when its line is drawn or
 * its position is asked for. The collection owns the guides: adding one sets its layout and
 * connects its signals, removing one disconnects it and hands it to VlmIdleQueue. Edits are
 * wrapped in undo commands, which mBlockUndoCommands silences while a larger operation runs. Guide
 * changes reach the model through positionChanged.
 */
#include "vlmlayoutguidecollection.h"
#include "vlmidlequeue.h"

#include <QPointer>
#include <QSet>
#include "vlmlayout.h"
#include "vlmlayoutitempage.h"
#include "vlmlayoutpagecollection.h"
#include "vlmlayoutundostack.h"
#include "vlmreadwritecontext.h"
#include "vlmdeletionnotice.h"

#include <QPen>

VlmLayoutGuide::VlmLayoutGuide( Qt::Orientation orientation, VlmLayoutMeasurement position, VlmLayoutItemPage *page )
  : mOrientation( orientation )
  , mPosition( position )
  , mPage( page )
  // the scene hands the line out (items(), itemAt()) as Qt's own line item while the guide
  // owns it: it tells of its deletion
  , mLineItem( new VlmNoticed<QGraphicsLineItem>() )
{
  // The line stays hidden until update() finds both a layout and a page to place it on.
  mLineItem->hide();
  mLineItem->setZValue( VlmLayout::ZGuide );
  QPen pen( QColor( 255, 0, 0, 225 ) );
  pen.setCosmetic( true );
  pen.setWidthF( 0 );
  mLineItem->setPen( pen );
}

// The line leaves the scene before the unique_ptr deletes it. mLayout is a QPointer, so it reads
// as null once the layout is gone and the removal is skipped.
VlmLayoutGuide::~VlmLayoutGuide()
{
  if ( mLayout && mLineItem && mLineItem->scene() == mLayout )
    mLayout->removeItem( mLineItem.get() );
}

VlmLayout *VlmLayoutGuide::layout() const
{
  return mLayout;
}

// Takes the line out of the old scene before adding it to the new one. With a null layout the line
// ends up in no scene, though the guide still owns it.
void VlmLayoutGuide::setLayout( VlmLayout *layout )
{
  if ( mLayout && mLineItem->scene() == mLayout )
    mLayout->removeItem( mLineItem.get() );
  mLayout = layout;
  if ( mLayout )
  {
    mLayout->addItem( mLineItem.get() );
    update();
  }
}

// Emits positionChanged even when the value is the same, unlike setPage(), which emits nothing.
void VlmLayoutGuide::setPosition( VlmLayoutMeasurement position )
{
  mPosition = position;
  update();
  emit positionChanged();
}

VlmLayoutItemPage *VlmLayoutGuide::page()
{
  return mPage;
}

void VlmLayoutGuide::setPage( VlmLayoutItemPage *page )
{
  mPage = page;
  update();
}

// Stretches the line across the whole page: a horizontal guide runs from the page's left to right
// edge at a fixed y, a vertical one from top to bottom at a fixed x. Whether it shows is decided
// by the collection's flag, read through the layout, so this must run again after that flag
// changes.
void VlmLayoutGuide::update()
{
  if ( !mLayout || !mPage )
  {
    mLineItem->hide();
    return;
  }
  const double position = layoutPosition();
  const QRectF pageRect = mPage->mapRectToScene( mPage->rect() );
  if ( mOrientation == Qt::Horizontal )
    mLineItem->setLine( pageRect.left(), position, pageRect.right(), position );
  else
    mLineItem->setLine( position, pageRect.top(), position, pageRect.bottom() );
  mLineItem->setVisible( mLayout->guides().visible() );
}

QGraphicsLineItem *VlmLayoutGuide::item()
{
  return mLineItem.get();
}

// Adds the page's origin to the guide's own offset. In a millimetre layout, a horizontal guide at
// 10 mm on a page whose top lies at y 220 gives 230. Without a page the offset stands alone, and
// without a layout there is nothing to convert with, so -999 is returned.
double VlmLayoutGuide::layoutPosition() const
{
  if ( !mLayout )
    return -999;
  const double offset = mLayout->convertToLayoutUnits( mPosition );
  if ( !mPage )
    return offset;
  return ( mOrientation == Qt::Horizontal ? mPage->pos().y() : mPage->pos().x() ) + offset;
}

// The reverse of layoutPosition(): 230 on a page with its top at y 220 is stored as 10 mm. The
// guide keeps the unit it already had, and without a layout the call does nothing.
void VlmLayoutGuide::setLayoutPosition( double position )
{
  if ( !mLayout )
    return;
  double offset = position;
  if ( mPage )
    offset -= mOrientation == Qt::Horizontal ? mPage->pos().y() : mPage->pos().x();
  mPosition = mLayout->convertFromLayoutUnits( offset, mPosition.units() );
  update();
  emit positionChanged();
}

VlmLayoutGuideCollection::VlmLayoutGuideCollection( VlmLayout *layout, VlmLayoutPageCollection *pageCollection )
  : QAbstractTableModel( nullptr )
  , mLayout( layout )
  , mPageCollection( pageCollection )
{
  if ( mPageCollection )
    connect( mPageCollection, &VlmLayoutPageCollection::pageAboutToBeRemoved, this, &VlmLayoutGuideCollection::pageAboutToBeRemoved );
}

// Deleting a guide emits destroyed, whose handler from addGuide() would remove entries from
// mGuides while qDeleteAll() walks it. The connections are therefore cut first.
VlmLayoutGuideCollection::~VlmLayoutGuideCollection()
{
  for ( VlmLayoutGuide *guide : qAsConst( mGuides ) )
    disconnect( guide, &QObject::destroyed, this, nullptr );
  qDeleteAll( mGuides );
  mGuides.clear();
}

VlmLayout *VlmLayoutGuideCollection::layout()
{
  return mLayout;
}

// The table is flat, so a valid parent has no rows; the same holds for the columns below.
int VlmLayoutGuideCollection::rowCount( const QModelIndex &parent ) const
{
  if ( parent.isValid() )
    return 0;
  return mGuides.count();
}

int VlmLayoutGuideCollection::columnCount( const QModelIndex &parent ) const
{
  if ( parent.isValid() )
    return 0;
  return 2;
}

// The display and edit roles depend on the column, while the custom roles describe the guide
// whichever column is asked. The proxy model relies on that, as it queries column 0 for
// orientation, page and layout position.
QVariant VlmLayoutGuideCollection::data( const QModelIndex &index, int role ) const
{
  if ( !index.isValid() || index.row() >= mGuides.count() || index.row() < 0 )
    return QVariant();
  VlmLayoutGuide *guide = mGuides.at( index.row() );
  switch ( role )
  {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if ( index.column() == 0 )
        return guide->position().length();
      return VlmUnitTypes::toAbbreviatedString( guide->position().units() );
    case OrientationRole:
      return static_cast<int>( guide->orientation() );
    case PositionRole:
      return guide->position().length();
    case UnitsRole:
      return static_cast<int>( guide->position().units() );
    case PageRole:
      return mPageCollection ? mPageCollection->pageNumber( guide->page() ) : -1;
    case LayoutPositionRole:
      return guide->layoutPosition();
    default:
      return QVariant();
  }
}

// Each branch checks the value before it opens an undo command, so refused input returns false
// without leaving a command open or an empty step on the stack.
bool VlmLayoutGuideCollection::setData( const QModelIndex &index, const QVariant &value, int role )
{
  if ( !index.isValid() || index.row() >= mGuides.count() || index.row() < 0 )
    return false;
  VlmLayoutGuide *guide = mGuides.at( index.row() );
  bool ok = false;
  if ( role == Qt::EditRole && index.column() == 0 )
  {
    const double length = value.toDouble( &ok );
    if ( !ok )
      return false;
    beginCommand( tr( "Move Guide" ) );
    // Only the number changes here; the guide's unit is carried over.
    guide->setPosition( VlmLayoutMeasurement( length, guide->position().units() ) );
    endCommand();
  }
  else if ( role == PositionRole )
  {
    const double length = value.toDouble( &ok );
    if ( !ok )
      return false;
    beginCommand( tr( "Move Guide" ) );
    guide->setPosition( VlmLayoutMeasurement( length, guide->position().units() ) );
    endCommand();
  }
  else if ( role == LayoutPositionRole )
  {
    const double position = value.toDouble( &ok );
    if ( !ok )
      return false;
    beginCommand( tr( "Move Guide" ) );
    guide->setLayoutPosition( position );
    endCommand();
  }
  else if ( ( role == Qt::EditRole && index.column() == 1 ) || role == UnitsRole )
  {
    const int unit = value.toInt( &ok );
    // The integer is cast to the enum below, so values outside the range between these two
    // enumerators are refused.
    if ( !ok || unit < VlmUnitTypes::LayoutMillimeters || unit > VlmUnitTypes::LayoutPixels )
      return false;
    beginCommand( tr( "Change Guide Units" ) );
    // The number is kept and not converted: a guide at 10 mm becomes 10 of the new unit, so it
    // moves on the page.
    guide->setPosition( VlmLayoutMeasurement( guide->position().length(), static_cast<VlmUnitTypes::LayoutUnit>( unit ) ) );
    endCommand();
  }
  else
  {
    return false;
  }
  emit dataChanged( this->index( index.row(), 0 ), this->index( index.row(), 1 ) );
  return true;
}

Qt::ItemFlags VlmLayoutGuideCollection::flags( const QModelIndex &index ) const
{
  if ( !index.isValid() )
    return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant VlmLayoutGuideCollection::headerData( int section, Qt::Orientation orientation, int role ) const
{
  if ( role == Qt::DisplayRole && orientation == Qt::Horizontal )
  {
    if ( section == 0 )
      return tr( "Position" );
    if ( section == 1 )
      return tr( "Units" );
  }
  return QVariant();
}

bool VlmLayoutGuideCollection::removeRows( int row, int count, const QModelIndex &parent )
{
  // Comparing against the rows left after row avoids the overflow that row + count could cause.
  // With 5 guides and row 3, a count of 2 passes and a count of 3 is refused.
  if ( parent.isValid() || row < 0 || count <= 0 || count > mGuides.count() - row )
    return false;
  beginCommand( tr( "Remove Guides" ) );
  // The outer command is opened before the block and closed after it is lifted. This way the
  // commands inside removeGuide() are silenced and the whole removal is one undo step, while the
  // outer endCommand() still gets through.
  mBlockUndoCommands = true;
  // Works on a copy, because removeGuide() shortens mGuides on every pass.
  const QList<VlmLayoutGuide *> toRemove = mGuides.mid( row, count );
  for ( VlmLayoutGuide *guide : toRemove )
    removeGuide( guide );
  mBlockUndoCommands = false;
  endCommand();
  return true;
}

void VlmLayoutGuideCollection::beginCommand( const QString &text )
{
  if ( mLayout && !mBlockUndoCommands )
    mLayout->undoStack()->beginCommand( this, text );
}

void VlmLayoutGuideCollection::endCommand()
{
  if ( mLayout && !mBlockUndoCommands )
    mLayout->undoStack()->endCommand();
}

// Takes ownership of the guide; null and a guide already in the list are ignored.
void VlmLayoutGuideCollection::addGuide( VlmLayoutGuide *guide )
{
  if ( !guide || mGuides.contains( guide ) )
    return;
  // a guide removed inside a call and added again is kept
  VlmIdleQueue::keep( guide );
  beginCommand( tr( "Create Guide" ) );
  // The layout is set before the row is announced, so a view that reads LayoutPositionRole on
  // insertion gets a real position and not the -999 of a guide without a layout.
  guide->setLayout( mLayout );
  beginInsertRows( QModelIndex(), mGuides.count(), mGuides.count() );
  mGuides.append( guide );
  endInsertRows();
  // A guide deleted elsewhere leaves the collection instead of dangling in it.
  connect( guide, &QObject::destroyed, this, [this, guide]
  {
    // When destroyed is emitted the guide's own destructor has already run, so the pointer serves
    // only as an address to look up and must not be dereferenced.
    const int row = mGuides.indexOf( guide );
    if ( row < 0 )
      return;
    beginRemoveRows( QModelIndex(), row, row );
    mGuides.removeAt( row );
    endRemoveRows();
  } );
  connect( guide, &VlmLayoutGuide::positionChanged, this, [this, guide]
  {
    // The row is looked up on each emission, since earlier removals may have shifted it since the
    // guide was added.
    const int row = mGuides.indexOf( guide );
    if ( row >= 0 )
      emit dataChanged( index( row, 0 ), index( row, 1 ) );
  } );
  guide->update();
  endCommand();
}

namespace
{
  //! Guides whose removal runs: a slot of the model's removal signals cannot remove them again.
  thread_local QSet<const VlmLayoutGuide *> tRemovingGuides;
}

// Takes the guide out of the model and then gives it to VlmIdleQueue for deletion. Guides that are
// not in the list, or whose removal is already running, are ignored.
void VlmLayoutGuideCollection::removeGuide( VlmLayoutGuide *guide )
{
  const int row = mGuides.indexOf( guide );
  if ( row < 0 || tRemovingGuides.contains( guide ) )
    return;
  beginCommand( tr( "Remove Guide" ) );
  const QPointer<VlmLayoutGuide> guard( guide );
  // beginRemoveRows() emits rowsAboutToBeRemoved while the guide is still listed, so the mark has
  // to be set before that call. Once the guide is out of mGuides, the row lookup above refuses it
  // instead.
  tRemovingGuides.insert( guide );
  beginRemoveRows( QModelIndex(), row, row );
  tRemovingGuides.remove( guide );
  // a slot of rowsAboutToBeRemoved may have removed other guides, or deleted this one
  mGuides.removeAll( guide );
  endRemoveRows();
  if ( guard )
  {
    // The guide has left the list already, so its later deletion need not reach the handler from
    // addGuide(). The guard is null if a slot deleted the guide meanwhile.
    disconnect( guide, &QObject::destroyed, this, nullptr );
    VlmIdleQueue::deleteWhenIdle( guide );
  }
  endCommand();
}

void VlmLayoutGuideCollection::setGuideLayoutPosition( VlmLayoutGuide *guide, double position )
{
  const int row = mGuides.indexOf( guide );
  if ( row < 0 )
    return;
  beginCommand( tr( "Move Guide" ) );
  guide->setLayoutPosition( position );
  endCommand();
}

// Reports a model reset instead of single row removals. The list is replaced before any guide is
// handed over for deletion.
void VlmLayoutGuideCollection::clear()
{
  beginCommand( tr( "Clear Guides" ) );
  beginResetModel();
  // a guide whose removal runs (clear() from its slot) is left to it
  QList<VlmLayoutGuide *> guides;
  QList<VlmLayoutGuide *> kept;
  for ( VlmLayoutGuide *guide : qAsConst( mGuides ) )
    ( tRemovingGuides.contains( guide ) ? kept : guides ) << guide;
  mGuides = kept;
  for ( VlmLayoutGuide *guide : guides )
  {
    disconnect( guide, &QObject::destroyed, this, nullptr );
    VlmIdleQueue::deleteWhenIdle( guide );
  }
  endResetModel();
  endCommand();
}

// Leaves the source page's guides alone, deletes all others, including those without a page, and
// then copies the source guides to every other page. With 2 guides on page 0 of 3 pages, 4 new
// guides are made and the collection ends with 6. The whole run is one undo step.
void VlmLayoutGuideCollection::applyGuidesToAllOtherPages( int sourcePage )
{
  if ( !mPageCollection )
    return;
  VlmLayoutItemPage *page = mPageCollection->page( sourcePage );
  if ( !page )
    return;
  beginCommand( tr( "Apply Guides" ) );
  mBlockUndoCommands = true;
  const QList<VlmLayoutGuide *> all = mGuides;
  for ( VlmLayoutGuide *guide : all )
  {
    if ( guide->page() != page )
      removeGuide( guide );
  }
  // A separate list is needed because addGuide() appends to mGuides while the copies are made.
  const QList<VlmLayoutGuide *> sources = guidesOnPage( sourcePage );
  for ( int p = 0; p < mPageCollection->pageCount(); ++p )
  {
    if ( p == sourcePage )
      continue;
    for ( VlmLayoutGuide *source : sources )
      addGuide( new VlmLayoutGuide( source->orientation(), source->position(), mPageCollection->page( p ) ) );
  }
  mBlockUndoCommands = false;
  endCommand();
}

void VlmLayoutGuideCollection::update()
{
  for ( VlmLayoutGuide *guide : qAsConst( mGuides ) )
    guide->update();
}

QList<VlmLayoutGuide *> VlmLayoutGuideCollection::guides()
{
  return mGuides;
}

// A negative page matches guides on any page. For page 0 and up a page collection is needed to
// number the pages, and without one the result is empty.
QList<VlmLayoutGuide *> VlmLayoutGuideCollection::guides( Qt::Orientation orientation, int page )
{
  QList<VlmLayoutGuide *> result;
  for ( VlmLayoutGuide *guide : qAsConst( mGuides ) )
  {
    if ( guide->orientation() != orientation )
      continue;
    if ( page >= 0 && ( !mPageCollection || mPageCollection->pageNumber( guide->page() ) != page ) )
      continue;
    result << guide;
  }
  return result;
}

QList<VlmLayoutGuide *> VlmLayoutGuideCollection::guidesOnPage( int page )
{
  QList<VlmLayoutGuide *> result;
  for ( VlmLayoutGuide *guide : qAsConst( mGuides ) )
  {
    if ( mPageCollection && mPageCollection->pageNumber( guide->page() ) == page )
      result << guide;
  }
  return result;
}

void VlmLayoutGuideCollection::setVisible( bool visible )
{
  mGuidesVisible = visible;
  update();
}

// Called while the page is still in the collection, so its number can still be matched to its
// guides. The guides go without undo commands of their own, and the previous state of the block is
// put back because the page may be removed inside an operation that has already set it.
void VlmLayoutGuideCollection::pageAboutToBeRemoved( int pageNumber )
{
  const QList<VlmLayoutGuide *> onPage = guidesOnPage( pageNumber );
  const bool blocked = mBlockUndoCommands;
  mBlockUndoCommands = true;
  for ( VlmLayoutGuide *guide : onPage )
    removeGuide( guide );
  mBlockUndoCommands = blocked;
}

// A guide's page is stored by number, so reading it back depends on the pages being in the same
// order.
bool VlmLayoutGuideCollection::writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext & ) const
{
  QDomElement element = document.createElement( QStringLiteral( "GuideCollection" ) );
  element.setAttribute( QStringLiteral( "visible" ), mGuidesVisible ? 1 : 0 );
  for ( VlmLayoutGuide *guide : mGuides )
  {
    QDomElement guideElement = document.createElement( QStringLiteral( "Guide" ) );
    guideElement.setAttribute( QStringLiteral( "orientation" ), static_cast<int>( guide->orientation() ) );
    guideElement.setAttribute( QStringLiteral( "page" ), mPageCollection ? mPageCollection->pageNumber( guide->page() ) : -1 );
    guideElement.setAttribute( QStringLiteral( "position" ), guide->position().encodeMeasurement() );
    element.appendChild( guideElement );
  }
  parentElement.appendChild( element );
  return true;
}

// Accepts the GuideCollection element or its parent, and replaces the present guides with the
// stored ones.
bool VlmLayoutGuideCollection::readXml( const QDomElement &e, const QDomDocument &, const VlmReadWriteContext & )
{
  QDomElement element = e;
  if ( element.nodeName() != QLatin1String( "GuideCollection" ) )
    element = e.firstChildElement( QStringLiteral( "GuideCollection" ) );
  if ( element.nodeName() != QLatin1String( "GuideCollection" ) )
    return false;
  const bool blocked = mBlockUndoCommands;
  // Stops clear() and each addGuide() from recording undo steps of their own during the load.
  mBlockUndoCommands = true;
  clear();
  mGuidesVisible = element.attribute( QStringLiteral( "visible" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
  for ( QDomElement g = element.firstChildElement( QStringLiteral( "Guide" ) ); !g.isNull(); g = g.nextSiblingElement( QStringLiteral( "Guide" ) ) )
  {
    const Qt::Orientation orientation = static_cast<Qt::Orientation>( g.attribute( QStringLiteral( "orientation" ), QStringLiteral( "1" ) ).toInt() );
    // The page number is resolved at once, so the pages have to be in the page collection before
    // the guides are read.
    const int page = g.attribute( QStringLiteral( "page" ), QStringLiteral( "0" ) ).toInt();
    const VlmLayoutMeasurement position = VlmLayoutMeasurement::decodeMeasurement( g.attribute( QStringLiteral( "position" ) ) );
    addGuide( new VlmLayoutGuide( orientation, position, mPageCollection ? mPageCollection->page( page ) : nullptr ) );
  }
  mBlockUndoCommands = blocked;
  update();
  return true;
}

VlmLayoutGuideProxyModel::VlmLayoutGuideProxyModel( QObject *parent, Qt::Orientation orientation, int page )
  : QSortFilterProxyModel( parent )
  , mOrientation( orientation )
  , mPage( page )
{
  // The proxy follows later changes in the source, so a guide that is moved takes its new place in
  // the order. Sorting starts only once sort() has named a column.
  setDynamicSortFilter( true );
  sort( 0 );
}

void VlmLayoutGuideProxyModel::setPage( int page )
{
  mPage = page;
  invalidateFilter();
}

// Both tests go through the source model's roles, so the proxy needs no access to the guides
// themselves.
bool VlmLayoutGuideProxyModel::filterAcceptsRow( int sourceRow, const QModelIndex &sourceParent ) const
{
  if ( !sourceModel() )
    return false;
  const QModelIndex index = sourceModel()->index( sourceRow, 0, sourceParent );
  const Qt::Orientation orientation = static_cast<Qt::Orientation>( sourceModel()->data( index, VlmLayoutGuideCollection::OrientationRole ).toInt() );
  if ( orientation != mOrientation )
    return false;
  return sourceModel()->data( index, VlmLayoutGuideCollection::PageRole ).toInt() == mPage;
}

// Compares absolute layout positions and not the lengths shown in column 0, because two guides may
// use different units and their numbers cannot be compared directly.
bool VlmLayoutGuideProxyModel::lessThan( const QModelIndex &left, const QModelIndex &right ) const
{
  if ( !sourceModel() )
    return false;
  const double leftPos = sourceModel()->data( left, VlmLayoutGuideCollection::LayoutPositionRole ).toDouble();
  const double rightPos = sourceModel()->data( right, VlmLayoutGuideCollection::LayoutPositionRole ).toDouble();
  return leftPos < rightPos;
}
