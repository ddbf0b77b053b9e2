/*
 * Implements the base of the items placed on a layout: geometry with units, rotation, painting,
 * appearance, grouping and XML storage. A requested size or position passes through data-defined
 * overrides, and a size also through its limits, before it is applied to the graphics item and
 * stored in the user's units. The stored position is that of the reference point, while pos() is
 * the item's origin, so changes to size, rotation or reference point bring the two back in step.
 * Opacity, blend mode, rotation and export exclusion keep a set value beside an evaluated one; the
 * refresh methods recompute the latter. paint() draws background, content and frame in pixels,
 * whatever units the layout uses.
 */
#include "vlmlayoutitem.h"
#include "vlmapplication.h"
#include "vlmexpressioncontextutils.h"
#include "vlmlayout.h"
#include "vlmlayouteffect.h"
#include "vlmlayoutitemgroup.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutitemundocommand.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmlayoutmodel.h"
#include "vlmlayoutpagecollection.h"
#include "vlmlayoutrendercontext.h"
#include "vlmlayoutscenepaintscope.h"
#include "vlmlayoutundostack.h"
#include "vlmlayoututils.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QUuid>
#include <cmath>

// The layout may be null, in which case the size and position keep their default units and no z
// value is set.
VlmLayoutItem::VlmLayoutItem( VlmLayout *layout, bool manageZValue )
  : VlmLayoutObject( layout )
  , QGraphicsRectItem( nullptr )
  , mUuid( QUuid::createUuid().toString() )
{
  setCacheMode( QGraphicsItem::NoCache );
  setFlag( QGraphicsItem::ItemIsSelectable, true );
  // Dragging by Qt itself is off, because it would change pos() without updating mItemPosition.
  setFlag( QGraphicsItem::ItemIsMovable, false );
  setRect( 0, 0, 0, 0 );
  if ( manageZValue && layout )
    setZValue( VlmLayout::ZItem );
  if ( mLayout )
  {
    mItemSize = VlmLayoutSize( mLayout->units() );
    mItemPosition = VlmLayoutPoint( mLayout->units() );
  }
}

VlmLayoutItem::~VlmLayoutItem()
{
  // An item deleted outside the layout's own removal leaves the items model.
  if ( mLayout && mLayout->itemsModel() )
    mLayout->itemsModel()->removeItem( this );
  // A member of a group leaves it, so the group never reaches a deleted item.
  if ( mParentGroup )
    mParentGroup->removeItemFromList( this );
}

void VlmLayoutItem::cleanup()
{
  if ( mLayout )
    mLayout->itemsModel()->removeItem( this );
}

int VlmLayoutItem::type() const
{
  return VlmLayoutItemRegistry::LayoutItem;
}

QIcon VlmLayoutItem::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mLayoutItem.svg" ) );
}

VlmLayoutItem::Flags VlmLayoutItem::itemFlags() const
{
  return Flags();
}

// An unchanged id returns early, so neither the model nor listeners of changed() are disturbed.
void VlmLayoutItem::setId( const QString &id )
{
  if ( id == mId )
    return;
  mId = id;
  setToolTip( id );
  if ( mLayout )
    mLayout->itemsModel()->updateItemDisplayName( this );
  emit changed();
}

// Prefers the user's id, then the type's registered name in angle brackets, and finally a fixed
// text for a type the registry does not know.
QString VlmLayoutItem::displayName() const
{
  if ( !mId.isEmpty() )
    return mId;
  if ( VlmLayoutItemAbstractMetadata *metadata = VlmApplication::layoutItemRegistry()->itemMetadata( type() ) )
    return tr( "<%1>" ).arg( metadata->visibleName() );
  return tr( "<item>" );
}

// QGraphicsItem's method of this name is not virtual, so a call through a Qt base pointer changes
// the selection without telling the items model.
void VlmLayoutItem::setSelected( bool selected )
{
  QGraphicsRectItem::setSelected( selected );
  if ( mLayout )
    mLayout->itemsModel()->updateItemSelectStatus( this );
}

// Use this and not Qt's setVisible() when the items model should learn of the change.
void VlmLayoutItem::setVisibility( bool visible )
{
  if ( visible == isVisible() )
    return;
  setVisible( visible );
  if ( mLayout )
    mLayout->itemsModel()->updateItemVisibility( this );
}

void VlmLayoutItem::setLocked( bool locked )
{
  if ( locked == mIsLocked )
    return;
  mIsLocked = locked;
  if ( mLayout )
    mLayout->itemsModel()->updateItemLockStatus( this );
  update();
  emit lockChanged();
}

bool VlmLayoutItem::isGroupMember() const
{
  return static_cast<bool>( mParentGroup );
}

VlmLayoutItemGroup *VlmLayoutItem::parentGroup() const
{
  return mParentGroup;
}

// Leaves the old group before joining the new one, so the item is not listed in two groups at
// once. A null group only takes it out.
void VlmLayoutItem::setParentGroup( VlmLayoutItemGroup *group )
{
  if ( group == mParentGroup )
    return;
  if ( mParentGroup )
    mParentGroup->removeItemFromList( this );
  mParentGroup = group;
  mParentGroupUuid = group ? group->uuid() : QString();
  // The test keeps the item from being listed twice when the group has already added it before
  // calling here.
  if ( group && !group->items().contains( this ) )
    group->addItemToList( this );
  // A member cannot be selected on its own, and becomes selectable again when it leaves the group.
  setFlag( QGraphicsItem::ItemIsSelectable, !group );
}

// Scales the painter to pixels, draws the three layers in order, and leaves the painter as it was
// found. Nothing is drawn on an inactive painter or for an item that shouldDrawItem() refuses.
void VlmLayoutItem::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget * )
{
  if ( !painter || !painter->isActive() || !shouldDrawItem() )
    return;

  // Painter units become pixels at the layout's resolution: items draw in pixels and the
  // render context converts millimetres and other units to them.
  const double dpi = mLayout ? mLayout->renderContext()->dpi() : 300.0;
  const double layoutUnitsToMm = VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout ? mLayout->units() : VlmUnitTypes::LayoutMillimeters, dpi );
  // At 300 dpi in a millimetre layout this is 300 / 25.4, about 11.81 pixels for each unit.
  // Without a layout, 300 dpi and millimetres are assumed.
  const double pixelsPerLayoutUnit = dpi / 25.4 * layoutUnitsToMm;
  const bool antialias = !mLayout || mLayout->renderContext()->testFlag( VlmLayoutRenderContext::FlagAntialiasing );

  const bool debug = mLayout && mLayout->renderContext()->testFlag( VlmLayoutRenderContext::FlagDebug );

  // Where the scene saves and restores the painter around this item (an export's render), the
  // item changes it in place and puts back what it changed: every save and restore becomes a
  // graphics state of its own in a PDF. Elsewhere the caller's painter is saved and restored.
  const bool saveAround = !VlmLayoutScenePaintScope::sceneKeepsState( painter );
  // Everything read here is put back by hand at the end when the painter is not saved, so any
  // further painter state changed in this method must be added to both places.
  const QTransform transform = painter->worldTransform();
  const double opacity = painter->opacity();
  const QPainter::CompositionMode mode = painter->compositionMode();
  const bool hadAntialias = painter->testRenderHint( QPainter::Antialiasing );
  const QPen pen = painter->pen();
  const QBrush brush = painter->brush();
  const QFont font = painter->font();
  if ( saveAround )
    painter->save();
  // Multiplied with the painter's own opacity, so a half-transparent item on a painter already at
  // 0.5 is drawn at 0.25.
  painter->setOpacity( opacity * mEvaluatedOpacity );
  if ( mEvaluatedBlendMode != QPainter::CompositionMode_SourceOver )
    painter->setCompositionMode( mEvaluatedBlendMode );
  painter->setRenderHint( QPainter::Antialiasing, antialias );
  // The inverse factor lets drawing code work in pixels while the result keeps its size in layout
  // units: 11.81 pixels again cover 1 mm.
  painter->scale( 1.0 / pixelsPerLayoutUnit, 1.0 / pixelsPerLayoutUnit );

  VlmRenderContext context = VlmRenderContext::fromQPainter( painter );
  // The context's scale factor is pixels per millimetre, which drawFrame() and drawBackground()
  // combine with the layout's unit.
  context.setScaleFactor( dpi / 25.4 );
  if ( mLayout )
    context.setTextRenderFormat( mLayout->renderContext()->textRenderFormat() );
  // moved in: a copy would clone every scope once more for each item
  context.expressionContext() = createExpressionContext();

  // The background goes first and the frame last, so the content cannot cover the frame.
  drawBackground( context );
  const double viewScale = itemStyle ? VlmLayoutUtils::scaleFactorFromItemStyle( itemStyle ) : 1.0;
  VlmLayoutItemRenderContext itemContext( context, viewScale );
  {
    // items painted from inside draw() protect the painter themselves
    const VlmLayoutScenePaintScope inner( nullptr );
    // what draw() leaves on the painter must not reach the frame or the debug rectangle
    const bool saveDraw = mFrame || debug;
    if ( saveDraw )
      painter->save();
    draw( itemContext );
    if ( saveDraw )
      painter->restore();
  }
  drawFrame( context );
  if ( saveAround )
    painter->restore();
  else
  {
    painter->setWorldTransform( transform );
    painter->setOpacity( opacity );
    painter->setCompositionMode( mode );
    painter->setRenderHint( QPainter::Antialiasing, hadAntialias );
    // what draw() most often leaves behind, for a subclass that draws after this paint()
    painter->setPen( pen );
    painter->setBrush( brush );
    // The font is set again only if drawing changed it.
    if ( painter->font() != font )
      painter->setFont( font );
  }

  // Runs after the pixel scale has been undone, because drawDebugRect() uses rect() in layout
  // units.
  if ( debug )
    drawDebugRect( painter );
}

void VlmLayoutItem::setReferencePoint( ReferencePoint point )
{
  if ( point == mReferencePoint )
    return;
  mReferencePoint = point;
  // The item stays where it is: its position is now that of the new reference point.
  updateStoredPosition();
}

// Converts to the layout's units; an item without a layout is treated as if its layout units were
// millimetres. The overloads and the reverse conversions below follow the same rule.
QSizeF VlmLayoutItem::toLayoutUnits( const VlmLayoutSize &size ) const
{
  if ( mLayout )
    return mLayout->convertToLayoutUnits( size );
  return VlmLayoutMeasurementConverter().convert( size, VlmUnitTypes::LayoutMillimeters ).toQSizeF();
}

QPointF VlmLayoutItem::toLayoutUnits( const VlmLayoutPoint &point ) const
{
  if ( mLayout )
    return mLayout->convertToLayoutUnits( point );
  return VlmLayoutMeasurementConverter().convert( point, VlmUnitTypes::LayoutMillimeters ).toQPointF();
}

double VlmLayoutItem::toLayoutUnits( const VlmLayoutMeasurement &measurement ) const
{
  if ( mLayout )
    return mLayout->convertToLayoutUnits( measurement );
  return VlmLayoutMeasurementConverter().convert( measurement, VlmUnitTypes::LayoutMillimeters ).length();
}

VlmLayoutSize VlmLayoutItem::fromLayoutUnits( QSizeF size, VlmUnitTypes::LayoutUnit unit ) const
{
  if ( mLayout )
    return mLayout->convertFromLayoutUnits( size, unit );
  return VlmLayoutMeasurementConverter().convert( VlmLayoutSize( size, VlmUnitTypes::LayoutMillimeters ), unit );
}

VlmLayoutPoint VlmLayoutItem::fromLayoutUnits( QPointF point, VlmUnitTypes::LayoutUnit unit ) const
{
  if ( mLayout )
    return mLayout->convertFromLayoutUnits( point, unit );
  return VlmLayoutMeasurementConverter().convert( VlmLayoutPoint( point, VlmUnitTypes::LayoutMillimeters ), unit );
}

// Each dimension is raised separately: a minimum of 20 x 10 turns a target of 15 x 30 into 20 x
// 30.
QSizeF VlmLayoutItem::applyMinimumSize( QSizeF targetSize ) const
{
  const VlmLayoutSize minimum = minimumSize();
  if ( minimum.isEmpty() )
    return targetSize;
  const QSizeF m = toLayoutUnits( minimum );
  return targetSize.expandedTo( m );
}

// Only a fixed dimension above zero replaces the target's, so an item can be fixed in one
// direction and stay free in the other.
QSizeF VlmLayoutItem::applyFixedSize( QSizeF targetSize ) const
{
  const VlmLayoutSize fixed = fixedSize();
  if ( fixed.isEmpty() )
    return targetSize;
  const QSizeF f = toLayoutUnits( fixed );
  return QSizeF( fixed.width() > 0 ? f.width() : targetSize.width(), fixed.height() > 0 ? f.height() : targetSize.height() );
}

// The base item adds no limit of its own; this is the last step of the size calculation in
// attemptResize().
QSizeF VlmLayoutItem::applyItemSizeConstraint( QSizeF targetSize )
{
  return targetSize;
}

// An override is a plain number in the unit of the size passed in: for 40 x 20 mm, a width
// expression giving 55 yields 55 x 20 mm. A result that is not a number leaves that dimension as
// requested.
VlmLayoutSize VlmLayoutItem::applyDataDefinedSize( const VlmLayoutSize &size )
{
  if ( !mDataDefinedProperties.isActive( ItemWidth ) && !mDataDefinedProperties.isActive( ItemHeight ) )
    return size;
  const VlmExpressionContext context = createExpressionContext();
  VlmLayoutSize result = size;
  bool ok = false;
  const double width = mDataDefinedProperties.value( ItemWidth, context, size.width() ).toDouble( &ok );
  if ( ok )
    result.setWidth( width );
  const double height = mDataDefinedProperties.value( ItemHeight, context, size.height() ).toDouble( &ok );
  if ( ok )
    result.setHeight( height );
  return result;
}

// Here the overrides are in layout units, since attemptMove() converts the point before calling
// this. They replace the coordinates of the absolute position, not of the position on a page.
QPointF VlmLayoutItem::applyDataDefinedPosition( QPointF position )
{
  if ( !mDataDefinedProperties.isActive( PositionX ) && !mDataDefinedProperties.isActive( PositionY ) )
    return position;
  const VlmExpressionContext context = createExpressionContext();
  QPointF result = position;
  bool ok = false;
  const double x = mDataDefinedProperties.value( PositionX, context, position.x() ).toDouble( &ok );
  if ( ok )
    result.setX( x );
  const double y = mDataDefinedProperties.value( PositionY, context, position.y() ).toDouble( &ok );
  if ( ok )
    result.setY( y );
  return result;
}

// Resolves overrides and limits, then resizes around the reference point. The size actually
// reached may differ from the one asked for.
void VlmLayoutItem::attemptResize( const VlmLayoutSize &s, bool includesFrame )
{
  const VlmLayoutSize size = applyDataDefinedSize( s );
  QSizeF target = toLayoutUnits( size );
  if ( includesFrame )
  {
    // The frame sticks out by the bleed on both sides. With a bleed of 1, an outer size of 100 x
    // 50 leaves 98 x 48 for the item's rectangle.
    const double bleed = estimatedFrameBleed();
    target = QSizeF( target.width() - 2 * bleed, target.height() - 2 * bleed );
  }
  // The order decides which limit wins: a fixed dimension overrides the minimum, and the item's
  // own constraint has the last word.
  QSizeF actual = applyMinimumSize( target );
  actual = applyFixedSize( actual );
  actual = applyItemSizeConstraint( actual );

  // Stored before the early return, so a change of unit is kept even when the rectangle stays the
  // same.
  mItemSize = fromLayoutUnits( actual, size.units() );
  if ( actual == rect().size() )
    return;
  prepareGeometryChange();
  setRect( 0, 0, actual.width(), actual.height() );
  // The reference point stays where it was.
  refreshItemPosition();
  emit sizePositionChanged();
}

// Places the reference point, or the top left corner if useReferencePoint is false, at the given
// point. With a page of 0 or more the point is relative to that page; otherwise it is absolute.
void VlmLayoutItem::attemptMove( const VlmLayoutPoint &p, bool useReferencePoint, bool includesFrame, int page )
{
  VlmLayoutPoint point = p;
  if ( page >= 0 && mLayout && mLayout->pageCollection() )
    point = mLayout->pageCollection()->pagePositionToAbsolute( page, p );

  QPointF target = applyDataDefinedPosition( toLayoutUnits( point ) );
  if ( includesFrame )
  {
    // The point given is the frame's outer corner, so the item's own rectangle begins one bleed
    // further in.
    const double bleed = estimatedFrameBleed();
    target += QPointF( bleed, bleed );
  }
  // With the Middle reference point and a size of 20 x 10, a target of (50, 50) puts the top left
  // corner at (40, 45).
  QPointF topLeft = useReferencePoint ? adjustPointForReferencePosition( target, rect().size(), mReferencePoint ) : target;
  if ( !useReferencePoint )
    point = topLeftToReferencePoint( point );
  // Whichever corner was given, the stored position is that of the reference point, in the
  // caller's unit. It is written before the early return, so a new unit is kept even if the item
  // does not move.
  mItemPosition = fromLayoutUnits( useReferencePoint ? target : target + offsetOfReferencePoint( rect().size(), mReferencePoint ), point.units() );
  if ( topLeft == pos() )
    return;
  setPos( topLeft );
  emit sizePositionChanged();
}

// The resize comes first because it holds the reference point still and may shift the top left
// corner; the move then puts that corner in its final place. Both units are kept.
void VlmLayoutItem::attemptSetSceneRect( const QRectF &rect, bool includesFrame )
{
  const VlmUnitTypes::LayoutUnit sizeUnits = mItemSize.units();
  const VlmUnitTypes::LayoutUnit positionUnits = mItemPosition.units();
  attemptResize( fromLayoutUnits( rect.size(), sizeUnits ), includesFrame );
  attemptMove( fromLayoutUnits( rect.topLeft(), positionUnits ), false, includesFrame );
}

// The deltas are in layout units and are added to the top left corner, whichever reference point
// is set.
void VlmLayoutItem::attemptMoveBy( double deltaX, double deltaY )
{
  const QPointF topLeft = pos() + QPointF( deltaX, deltaY );
  attemptMove( fromLayoutUnits( topLeft, mItemPosition.units() ), false );
}

// The page is the one on which the item's origin lies, even if the item reaches onto another.
// Without a layout or page collection the result is -1.
int VlmLayoutItem::page() const
{
  if ( !mLayout || !mLayout->pageCollection() )
    return -1;
  return mLayout->pageCollection()->pageNumberForPoint( pos() );
}

QPointF VlmLayoutItem::pagePos() const
{
  QPointF p = positionAtReferencePoint( UpperLeft );
  if ( !mLayout || !mLayout->pageCollection() )
    return p;
  return mLayout->pageCollection()->positionOnPage( p );
}

// Gives the reference point's position on its page, in the item's own unit, while pagePos() gives
// the upper left corner in layout units.
VlmLayoutPoint VlmLayoutItem::pagePositionWithUnits() const
{
  QPointF p = toLayoutUnits( mItemPosition );
  if ( mLayout && mLayout->pageCollection() )
    p = mLayout->pageCollection()->positionOnPage( p );
  return fromLayoutUnits( p, mItemPosition.units() );
}

double VlmLayoutItem::itemRotation() const
{
  return mItemRotation;
}

// Rebuilds the stored position from pos(). It is needed after changes that bypass attemptMove(),
// such as a rotation that shifts the item or a new reference point.
void VlmLayoutItem::updateStoredPosition()
{
  mItemPosition = fromLayoutUnits( pos() + offsetOfReferencePoint( rect().size(), mReferencePoint ), mItemPosition.units() );
}

// Measures from the top left corner in the item's own unrotated coordinates. For 20 x 10,
// LowerMiddle gives (10, 10).
QPointF VlmLayoutItem::offsetOfReferencePoint( QSizeF size, ReferencePoint reference ) const
{
  switch ( reference )
  {
    case UpperLeft:
      return QPointF( 0, 0 );
    case UpperMiddle:
      return QPointF( size.width() / 2.0, 0 );
    case UpperRight:
      return QPointF( size.width(), 0 );
    case MiddleLeft:
      return QPointF( 0, size.height() / 2.0 );
    case Middle:
      return QPointF( size.width() / 2.0, size.height() / 2.0 );
    case MiddleRight:
      return QPointF( size.width(), size.height() / 2.0 );
    case LowerLeft:
      return QPointF( 0, size.height() );
    case LowerMiddle:
      return QPointF( size.width() / 2.0, size.height() );
    case LowerRight:
      return QPointF( size.width(), size.height() );
  }
  // Reached only for a value outside the enum, which then counts as the upper left corner.
  return QPointF();
}

QPointF VlmLayoutItem::adjustPointForReferencePosition( QPointF point, QSizeF size, ReferencePoint reference ) const
{
  return point - offsetOfReferencePoint( size, reference );
}

// Maps through the item's transform, so the result follows the rotation, unlike
// adjustPointForReferencePosition(), which subtracts the plain offset.
QPointF VlmLayoutItem::positionAtReferencePoint( ReferencePoint reference ) const
{
  return mapToScene( offsetOfReferencePoint( rect().size(), reference ) );
}

VlmLayoutPoint VlmLayoutItem::topLeftToReferencePoint( const VlmLayoutPoint &point ) const
{
  const QPointF topLeft = toLayoutUnits( point );
  return fromLayoutUnits( topLeft + offsetOfReferencePoint( rect().size(), mReferencePoint ), point.units() );
}

// The present size is run through the limits again at once, so the item may change size here;
// setMinimumSize() does the same.
void VlmLayoutItem::setFixedSize( const VlmLayoutSize &size )
{
  mFixedSize = size;
  refreshItemSize();
}

void VlmLayoutItem::setMinimumSize( const VlmLayoutSize &size )
{
  mMinimumSize = size;
  refreshItemSize();
}

// Asks for the stored size once more, which applies current overrides and limits. If nothing
// changed, attemptResize() returns before it emits a signal.
void VlmLayoutItem::refreshItemSize()
{
  attemptResize( mItemSize );
}

void VlmLayoutItem::refreshItemPosition()
{
  attemptMove( mItemPosition );
}

// Applies the set angle or its override. The origin, if given, is a point in item coordinates that
// should stay in place in the scene; without one the item turns about its own origin.
void VlmLayoutItem::refreshItemRotation( QPointF *origin )
{
  double rotation = mItemRotation;
  if ( mDataDefinedProperties.isActive( ItemRotation ) )
  {
    bool ok = false;
    const double v = mDataDefinedProperties.value( ItemRotation, createExpressionContext(), rotation ).toDouble( &ok );
    if ( ok )
      rotation = v;
  }
  if ( origin )
  {
    // Qt turns the item about its top left corner, so the item is then shifted by the distance the
    // chosen point moved. For a 20 x 10 item at (0, 0) turned by 90 degrees, the centre goes from
    // (10, 5) to (-5, 10), and the shift of (15, -5) brings it back.
    const QPointF sceneOrigin = mapToScene( *origin );
    setRotation( rotation );
    const QPointF after = mapToScene( *origin );
    setPos( pos() + sceneOrigin - after );
  }
  else
  {
    setRotation( rotation );
  }
  // mItemRotation keeps the set angle, so the override is not written to XML as if the user had
  // chosen it.
  mEvaluatedRotation = rotation;
  updateStoredPosition();
}

void VlmLayoutItem::refreshOpacity( bool updateItem )
{
  double opacity = mOpacity;
  if ( mDataDefinedProperties.isActive( Opacity ) )
  {
    bool ok = false;
    // Expressions work in percent while mOpacity runs from 0 to 1: a result of 50 becomes 0.5, and
    // 150 is clamped to 1.
    const double v = mDataDefinedProperties.value( Opacity, createExpressionContext(), opacity * 100.0 ).toDouble( &ok );
    if ( ok )
      opacity = std::clamp( v / 100.0, 0.0, 1.0 );
  }
  mEvaluatedOpacity = opacity;
  if ( updateItem )
    update();
}

// A result that does not decode to a valid colour leaves the present one in place. The flag lets
// refreshDataDefinedProperty() run several refreshes and repaint once at the end.
void VlmLayoutItem::refreshFrame( bool updateItem )
{
  if ( mDataDefinedProperties.isActive( FrameColor ) )
  {
    const QString v = mDataDefinedProperties.value( FrameColor, createExpressionContext() ).toString();
    const QColor c = VlmSymbolLayerUtils::decodeColor( v );
    if ( c.isValid() )
      mFrameColor = c;
  }
  if ( updateItem )
    update();
}

void VlmLayoutItem::refreshBackgroundColor( bool updateItem )
{
  if ( mDataDefinedProperties.isActive( BackgroundColor ) )
  {
    const QString v = mDataDefinedProperties.value( BackgroundColor, createExpressionContext() ).toString();
    const QColor c = VlmSymbolLayerUtils::decodeColor( v );
    if ( c.isValid() )
      mBackgroundColor = c;
  }
  if ( updateItem )
    update();
}

// An empty result counts as no override and leaves the set mode in force.
void VlmLayoutItem::refreshBlendMode()
{
  QPainter::CompositionMode mode = mBlendMode;
  if ( mDataDefinedProperties.isActive( BlendMode ) )
  {
    const QString v = mDataDefinedProperties.value( BlendMode, createExpressionContext() ).toString().trimmed();
    if ( !v.isEmpty() )
      mode = VlmSymbolLayerUtils::decodeBlendMode( v );
  }
  mEvaluatedBlendMode = mode;
  update();
}

void VlmLayoutItem::setItemRotation( double rotation, bool adjustPosition )
{
  // fmod keeps the sign and any fraction: 450 becomes 90, -450 becomes -90 and 360 becomes 0.
  if ( rotation >= 360.0 || rotation <= -360.0 )
    rotation = std::fmod( rotation, 360.0 );
  mItemRotation = rotation;
  applyRotation( rotation, adjustPosition );
}

// With adjustPosition the item turns about its centre and its origin moves; otherwise the origin
// stays and the rest swings around it.
void VlmLayoutItem::applyRotation( double rotation, bool adjustPosition )
{
  if ( adjustPosition )
  {
    QPointF centre = rect().center();
    refreshItemRotation( &centre );
  }
  else
  {
    refreshItemRotation( nullptr );
  }
  emit rotationChanged( rotation );
  emit sizePositionChanged();
}

void VlmLayoutItem::rotateItem( double angle, QPointF transformOrigin )
{
  double rotation = mItemRotation + angle;
  if ( rotation >= 360.0 || rotation <= -360.0 )
    rotation = std::fmod( rotation, 360.0 );
  mItemRotation = rotation;
  // The point arrives in scene coordinates and must be mapped into the item before the angle
  // changes, as refreshItemRotation() expects it in item coordinates under the old rotation.
  QPointF itemOrigin = mapFromScene( transformOrigin );
  refreshItemRotation( &itemOrigin );
  emit rotationChanged( rotation );
  emit sizePositionChanged();
}

// Stores the set values of rotation, opacity, blend mode and export exclusion, so that overrides
// are evaluated anew after loading. If writePropertiesToElement() fails, the element is not
// attached to the parent.
bool VlmLayoutItem::writeXml( QDomElement &parentElement, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  QDomElement element = doc.createElement( QStringLiteral( "LayoutItem" ) );
  element.setAttribute( QStringLiteral( "type" ), QString::number( type() ) );
  element.setAttribute( QStringLiteral( "uuid" ), mUuid );
  // The item's own identifier is written a second time, so that a copy given a new uuid can still
  // be matched with the item it came from.
  element.setAttribute( QStringLiteral( "templateUuid" ), mUuid );
  element.setAttribute( QStringLiteral( "id" ), mId );
  element.setAttribute( QStringLiteral( "referencePoint" ), QString::number( static_cast<int>( mReferencePoint ) ) );
  element.setAttribute( QStringLiteral( "position" ), mItemPosition.encodePoint() );
  element.setAttribute( QStringLiteral( "size" ), mItemSize.encodeSize() );
  element.setAttribute( QStringLiteral( "fixedSize" ), mFixedSize.encodeSize() );
  element.setAttribute( QStringLiteral( "minimumSize" ), mMinimumSize.encodeSize() );
  element.setAttribute( QStringLiteral( "itemRotation" ), QString::number( mItemRotation, 'g', 17 ) );
  // The scene position is stored beside the reference point's position, so readXml() can restore
  // pos() directly without deriving it again.
  element.setAttribute( QStringLiteral( "scenePosition" ), VlmSymbolLayerUtils::encodePoint( pos() ) );
  element.setAttribute( QStringLiteral( "zValue" ), QString::number( zValue(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "visibility" ), isVisible() ? 1 : 0 );
  element.setAttribute( QStringLiteral( "positionLock" ), mIsLocked ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  element.setAttribute( QStringLiteral( "frame" ), mFrame ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  element.setAttribute( QStringLiteral( "frameColor" ), VlmSymbolLayerUtils::encodeColor( mFrameColor ) );
  element.setAttribute( QStringLiteral( "outlineWidthM" ), mFrameWidth.encodeMeasurement() );
  element.setAttribute( QStringLiteral( "frameJoinStyle" ), VlmSymbolLayerUtils::encodePenJoinStyle( mFrameJoinStyle ) );
  element.setAttribute( QStringLiteral( "background" ), mBackground ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  element.setAttribute( QStringLiteral( "backgroundColor" ), VlmSymbolLayerUtils::encodeColor( mBackgroundColor ) );
  element.setAttribute( QStringLiteral( "blendMode" ), QString::number( static_cast<int>( mBlendMode ) ) );
  element.setAttribute( QStringLiteral( "opacity" ), QString::number( mOpacity, 'g', 17 ) );
  element.setAttribute( QStringLiteral( "excludeFromExports" ), mExcludeFromExports ? 1 : 0 );
  element.setAttribute( QStringLiteral( "groupUuid" ), mParentGroup ? mParentGroup->uuid() : QString() );

  writeObjectPropertiesToElement( element, doc, context );
  if ( !writePropertiesToElement( element, doc, context ) )
    return false;
  parentElement.appendChild( element );
  return true;
}

// Restores the item in an order that matters: reference point and size limits first, then size,
// position and rotation, and finally the group. A false return from readPropertiesFromElement()
// leaves the item partly read.
bool VlmLayoutItem::readXml( const QDomElement &element, const QDomDocument &doc, const VlmReadWriteContext &context )
{
  if ( element.nodeName() != QLatin1String( "LayoutItem" ) )
    return false;

  readObjectPropertiesFromElement( element, doc, context );

  // An element without an identifier gets a fresh one.
  mUuid = element.attribute( QStringLiteral( "uuid" ), QUuid::createUuid().toString() );
  mTemplateUuid = element.attribute( QStringLiteral( "templateUuid" ) );
  setId( element.attribute( QStringLiteral( "id" ) ) );
  // Set directly, since setReferencePoint() would recompute the stored position from geometry that
  // has not been read yet.
  mReferencePoint = static_cast<ReferencePoint>( element.attribute( QStringLiteral( "referencePoint" ) ).toInt() );
  // The limits are assigned without a refresh, because the resize further down applies them.
  mFixedSize = VlmLayoutSize::decodeSize( element.attribute( QStringLiteral( "fixedSize" ) ) );
  mMinimumSize = VlmLayoutSize::decodeSize( element.attribute( QStringLiteral( "minimumSize" ) ) );

  mFrame = element.attribute( QStringLiteral( "frame" ) ) == QLatin1String( "true" );
  mFrameColor = VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "frameColor" ), QStringLiteral( "0,0,0,255" ) ) );
  mFrameWidth = VlmLayoutMeasurement::decodeMeasurement( element.attribute( QStringLiteral( "outlineWidthM" ), QStringLiteral( "0.3,mm" ) ) );
  mFrameJoinStyle = VlmSymbolLayerUtils::decodePenJoinStyle( element.attribute( QStringLiteral( "frameJoinStyle" ), QStringLiteral( "miter" ) ) );
  mBackground = element.attribute( QStringLiteral( "background" ), QStringLiteral( "true" ) ) == QLatin1String( "true" );
  mBackgroundColor = VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "backgroundColor" ), QStringLiteral( "255,255,255,255" ) ) );
  mBlendMode = static_cast<QPainter::CompositionMode>( element.attribute( QStringLiteral( "blendMode" ), QStringLiteral( "0" ) ).toInt() );
  mOpacity = element.attribute( QStringLiteral( "opacity" ), QStringLiteral( "1" ) ).toDouble();
  mExcludeFromExports = element.attribute( QStringLiteral( "excludeFromExports" ), QStringLiteral( "0" ) ).toInt();
  // The evaluated flag starts from the stored one until a refresh runs the override.
  mEvaluatedExcludeFromExports = mExcludeFromExports;

  if ( !readPropertiesFromElement( element, doc, context ) )
    return false;

  // Size, then position; the rotation turns around the item's origin, so the stored scene
  // position stays exact.
  setRotation( 0 );
  attemptResize( VlmLayoutSize::decodeSize( element.attribute( QStringLiteral( "size" ) ) ) );
  const VlmLayoutPoint position = VlmLayoutPoint::decodePoint( element.attribute( QStringLiteral( "position" ) ) );
  attemptMove( position );
  // Assigned directly and applied without an origin, so turning the item does not shift its
  // position.
  mItemRotation = element.attribute( QStringLiteral( "itemRotation" ), QStringLiteral( "0" ) ).toDouble();
  refreshItemRotation( nullptr );
  if ( element.hasAttribute( QStringLiteral( "scenePosition" ) ) )
  {
    // This takes precedence over the position derived above. The stored position is then restored
    // exactly as read, free of rounding from the conversions.
    setPos( VlmSymbolLayerUtils::decodePoint( element.attribute( QStringLiteral( "scenePosition" ) ) ) );
    mItemPosition = position;
  }

  if ( element.hasAttribute( QStringLiteral( "zValue" ) ) )
    setZValue( element.attribute( QStringLiteral( "zValue" ) ).toDouble() );
  // Qt's setter is called directly, so the items model gets no notice of the visibility here.
  setVisible( element.attribute( QStringLiteral( "visibility" ), QStringLiteral( "1" ) ) != QLatin1String( "0" ) );
  setLocked( element.attribute( QStringLiteral( "positionLock" ) ) == QLatin1String( "true" ) );

  // The group is linked now when it exists, otherwise in finalizeRestoreFromXml().
  mParentGroupUuid = element.attribute( QStringLiteral( "groupUuid" ) );
  if ( mParentGroupUuid.isEmpty() )
  {
    setParentGroup( nullptr );
  }
  else if ( mLayout )
  {
    if ( VlmLayoutItemGroup *group = qobject_cast<VlmLayoutItemGroup *>( mLayout->itemByUuid( mParentGroupUuid ) ) )
      group->addItem( this );
  }

  refreshOpacity( false );
  refreshBlendMode();
  emit frameChanged();
  update();
  return true;
}

// Skips items that readXml() has linked already, and handles those whose group was not there yet
// when the item was read.
void VlmLayoutItem::finalizeRestoreFromXml()
{
  if ( !mParentGroupUuid.isEmpty() && !mParentGroup && mLayout )
  {
    if ( VlmLayoutItemGroup *group = qobject_cast<VlmLayoutItemGroup *>( mLayout->itemByUuid( mParentGroupUuid, true ) ) )
      group->addItem( this );
  }
}

VlmAbstractLayoutUndoCommand *VlmLayoutItem::createCommand( const QString &text, int id, QUndoCommand *parent )
{
  return new VlmLayoutItemUndoCommand( this, text, id, parent );
}

// This and the other frame setters return early on an equal value, so frameChanged() reports real
// changes only.
void VlmLayoutItem::setFrameEnabled( bool drawFrame )
{
  if ( drawFrame == mFrame )
    return;
  mFrame = drawFrame;
  update();
  emit frameChanged();
}

void VlmLayoutItem::setFrameStrokeColor( const QColor &color )
{
  if ( mFrameColor == color )
    return;
  mFrameColor = color;
  update();
  emit frameChanged();
}

void VlmLayoutItem::setFrameStrokeWidth( VlmLayoutMeasurement width )
{
  if ( mFrameWidth == width )
    return;
  mFrameWidth = width;
  update();
  emit frameChanged();
}

void VlmLayoutItem::setFrameJoinStyle( Qt::PenJoinStyle style )
{
  if ( mFrameJoinStyle == style )
    return;
  mFrameJoinStyle = style;
  update();
  emit frameChanged();
}

void VlmLayoutItem::setBackgroundEnabled( bool drawBackground )
{
  mBackground = drawBackground;
  update();
}

void VlmLayoutItem::setBackgroundColor( const QColor &color )
{
  mBackgroundColor = color;
  update();
}

// Goes through the refresh, so an active override still decides what is drawn; setItemOpacity()
// works the same way.
void VlmLayoutItem::setBlendMode( QPainter::CompositionMode mode )
{
  mBlendMode = mode;
  refreshBlendMode();
}

void VlmLayoutItem::setItemOpacity( double opacity )
{
  mOpacity = opacity;
  refreshOpacity( true );
}

bool VlmLayoutItem::excludeFromExports() const
{
  return mExcludeFromExports;
}

// The refresh recomputes the evaluated flag, which is the one shouldDrawItem() reads.
void VlmLayoutItem::setExcludeFromExports( bool exclude )
{
  mExcludeFromExports = exclude;
  refreshDataDefinedProperty( ExcludeFromExports );
}

bool VlmLayoutItem::containsAdvancedEffects() const
{
  return mEvaluatedBlendMode != QPainter::CompositionMode_SourceOver;
}

// Uses the evaluated values, so an override alone can make this true. Opacity counts here but not
// in containsAdvancedEffects(), which looks at the blend mode only.
bool VlmLayoutItem::requiresRasterization() const
{
  return mEvaluatedOpacity < 1.0 || mEvaluatedBlendMode != QPainter::CompositionMode_SourceOver;
}

// The pen is centred on the rectangle's edge, so half its width lies outside: a frame of 0.3 mm
// reaches out by 0.15 mm.
double VlmLayoutItem::estimatedFrameBleed() const
{
  if ( !mFrame )
    return 0.0;
  return toLayoutUnits( mFrameWidth ) / 2.0;
}

QRectF VlmLayoutItem::rectWithFrame() const
{
  const double bleed = estimatedFrameBleed();
  return rect().adjusted( -bleed, -bleed, bleed, bleed );
}

// Opens a command on the layout's undo stack, to be closed with endCommand() or cancelCommand().
// All three do nothing for an item without a layout.
void VlmLayoutItem::beginCommand( const QString &commandText, UndoCommand command )
{
  if ( !mLayout )
    return;
  mLayout->undoStack()->beginCommand( this, commandText, command );
}

void VlmLayoutItem::endCommand()
{
  if ( mLayout )
    mLayout->undoStack()->endCommand();
}

void VlmLayoutItem::cancelCommand()
{
  if ( mLayout )
    mLayout->undoStack()->cancelCommand();
}

// Excluded items still appear in a preview, where the user needs to see and edit them; only other
// renders leave them out.
bool VlmLayoutItem::shouldDrawItem() const
{
  if ( !mLayout || mLayout->renderContext()->isPreviewRender() )
    return true;
  return !mEvaluatedExcludeFromExports;
}

VlmExpressionContext VlmLayoutItem::createExpressionContext() const
{
  VlmExpressionContext context = VlmLayoutObject::createExpressionContext();
  context.appendScope( VlmExpressionContextUtils::layoutItemScope( this ) );
  return context;
}

// The old identifier is kept as the template one, so the item can still be traced to where it came
// from. A second call overwrites it with the identifier made by the first.
void VlmLayoutItem::regenerateUuid()
{
  mTemplateUuid = mUuid;
  mUuid = QUuid::createUuid().toString();
}

void VlmLayoutItem::refresh()
{
  VlmLayoutObject::refresh();
  refreshDataDefinedProperty( AllProperties );
}

// The base item keeps no rendered image, so here this only asks for a repaint, as redraw() does.
void VlmLayoutItem::invalidateCache()
{
  update();
}

void VlmLayoutItem::redraw()
{
  update();
}

// Re-evaluates one property or, with AllProperties, each of them. Position overrides share one
// refresh, and so do width and height, because each pair is resolved together.
void VlmLayoutItem::refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property )
{
  const bool all = property == AllProperties;
  if ( all || property == PositionX || property == PositionY )
    refreshItemPosition();
  if ( all || property == ItemWidth || property == ItemHeight )
    refreshItemSize();
  if ( all || property == ItemRotation )
    refreshItemRotation( nullptr );
  if ( all || property == Opacity )
    refreshOpacity( false );
  if ( all || property == FrameColor )
    refreshFrame( false );
  if ( all || property == BackgroundColor )
    refreshBackgroundColor( false );
  if ( all || property == BlendMode )
    refreshBlendMode();
  if ( all || property == ExcludeFromExports )
  {
    bool exclude = mExcludeFromExports;
    if ( mDataDefinedProperties.isActive( ExcludeFromExports ) )
      exclude = mDataDefinedProperties.value( ExcludeFromExports, createExpressionContext(), exclude ).toBool();
    mEvaluatedExcludeFromExports = exclude;
  }
  // Covers the refreshes above that were told not to repaint by themselves.
  update();
}

// Expects a painter in layout units, which is why paint() calls it after taking back its pixel
// scale.
void VlmLayoutItem::drawDebugRect( QPainter *painter )
{
  // An inactive painter has no device to draw on.
  if ( !painter || !painter->isActive() )
    return;
  painter->save();
  painter->setRenderHint( QPainter::Antialiasing, false );
  painter->setPen( Qt::NoPen );
  painter->setBrush( QColor( 100, 255, 100, 200 ) );
  painter->drawRect( rect() );
  painter->restore();
}

void VlmLayoutItem::drawFrame( VlmRenderContext &context )
{
  if ( !mFrame || !context.painter() )
    return;
  QPainter *p = context.painter();
  // only the pen and brush change (see drawBackground())
  const QPen oldPen = p->pen();
  const QBrush oldBrush = p->brush();
  // Repeats the factor paint() scaled by, since the painter now works in pixels. At 300 dpi in a
  // millimetre layout, a 0.3 mm frame gets a pen about 3.5 pixels wide.
  const double pixelsPerLayoutUnit = context.scaleFactor() * ( mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), mLayout->renderContext()->dpi() ) : 1.0 );
  QPen pen( mFrameColor );
  pen.setWidthF( toLayoutUnits( mFrameWidth ) * pixelsPerLayoutUnit );
  pen.setJoinStyle( mFrameJoinStyle );
  p->setPen( pen );
  // Without this, a brush left on the painter would fill the rectangle and hide the content drawn
  // before the frame.
  p->setBrush( Qt::NoBrush );
  const QRectF r = rect();
  p->drawRect( QRectF( r.x() * pixelsPerLayoutUnit, r.y() * pixelsPerLayoutUnit, r.width() * pixelsPerLayoutUnit, r.height() * pixelsPerLayoutUnit ) );
  p->setPen( oldPen );
  p->setBrush( oldBrush );
}

void VlmLayoutItem::drawBackground( VlmRenderContext &context )
{
  if ( !mBackground || !context.painter() )
    return;
  QPainter *p = context.painter();
  // only the pen and brush change: putting them back costs less than a painter save and
  // restore, which a PDF writer turns into a graphics state of its own
  const QPen pen = p->pen();
  const QBrush brush = p->brush();
  // With no pen the fill ends exactly at the item's rectangle; the outline is left to drawFrame().
  p->setPen( Qt::NoPen );
  p->setBrush( mBackgroundColor );
  const double pixelsPerLayoutUnit = context.scaleFactor() * ( mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), mLayout->renderContext()->dpi() ) : 1.0 );
  const QRectF r = rect();
  p->drawRect( QRectF( r.x() * pixelsPerLayoutUnit, r.y() * pixelsPerLayoutUnit, r.width() * pixelsPerLayoutUnit, r.height() * pixelsPerLayoutUnit ) );
  p->setPen( pen );
  p->setBrush( brush );
}

// The base class has nothing more to store. An override that returns false makes writeXml() fail
// and drop the element.
bool VlmLayoutItem::writePropertiesToElement( QDomElement &, QDomDocument &, const VlmReadWriteContext & ) const
{
  return true;
}

// Called by readXml() after the common appearance values but before size, position and rotation,
// so an override cannot rely on the restored geometry yet.
bool VlmLayoutItem::readPropertiesFromElement( const QDomElement &, const QDomDocument &, const VlmReadWriteContext & )
{
  return true;
}
