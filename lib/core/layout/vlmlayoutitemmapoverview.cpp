/*
 * Draws the visible extent of one map item as a filled polygon over another, and reacts when that
 * linked map moves or rotates. Drawing takes the linked map's polygon through reprojection, item
 * coordinates and pixels before the fill symbol renders it. Linking subscribes to the other map's
 * signals, which lead to overviewExtentChanged() and from there to a recentring or a cache
 * refresh. Loading takes two passes: readXml() keeps only the linked map's uuid, and
 * finalizeRestoreFromXml() looks it up once the layout's items exist. The stack adds typed access
 * and builds overviews from XML.
 */
#include "vlmlayoutitemmapoverview.h"
#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmfillsymbol.h"
#include "vlmlayout.h"
#include "vlmlayoutitemmap.h"
#include "vlmlayoutrendercontext.h"
#include "vlmlayoututils.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

#include <QPainterPath>

VlmLayoutItemMapOverview::VlmLayoutItemMapOverview( const QString &name, VlmLayoutItemMap *map )
  : VlmLayoutItemMapItem( name, map )
{
  createDefaultFrameSymbol();
}

VlmLayoutItemMapOverview::~VlmLayoutItemMapOverview() = default;

// A red fill without outline; the alpha of 75 out of 255 is about 29 percent opacity, so the map
// beneath stays visible.
void VlmLayoutItemMapOverview::createDefaultFrameSymbol()
{
  QMap<QString, QString> properties;
  properties.insert( QStringLiteral( "color" ), QStringLiteral( "255,0,0,75" ) );
  properties.insert( QStringLiteral( "style" ), QStringLiteral( "solid" ) );
  properties.insert( QStringLiteral( "outline_style" ), QStringLiteral( "no" ) );
  mFrameSymbol.reset( VlmFillSymbol::createSimple( properties ) );
}

void VlmLayoutItemMapOverview::draw( QPainter *painter )
{
  // Anything missing makes the overview draw nothing; these tests come before the painter is
  // changed.
  if ( !mEnabled || !mFrameMap || !mMap || !painter || !painter->isActive() || !mFrameSymbol )
    return;
  // an overview of itself shows nothing
  if ( mFrameMap == mMap )
    return;

  QPolygonF extent = mFrameMap->visibleExtentPolygon();
  // Reprojection needs two valid and different systems. Otherwise the linked map's coordinates are
  // used unchanged, as if both maps shared one system.
  if ( mFrameMap->crs() != mMap->crs() && mFrameMap->crs().isValid() && mMap->crs().isValid() )
  {
    try
    {
      const VlmCoordinateTransform ct( mFrameMap->crs(), mMap->crs(), mLayout ? mLayout->project() : nullptr );
      QPolygonF dense;
      // densify the edges so that a curved reprojected frame keeps its shape
      for ( int i = 0; i < extent.count(); ++i )
      {
        const QPointF a = extent.at( i );
        // The modulo joins the last corner to the first, so the closing edge is densified too.
        const QPointF b = extent.at( ( i + 1 ) % extent.count() );
        // Each edge gives 20 points, from its start up to 19/20 of its length; the end point is
        // left to the next edge as its start. An edge from 0 to 100 yields 0, 5, 10 up to 95, and
        // four corners become 80 points.
        for ( int s = 0; s < 20; ++s )
        {
          const QPointF p = a + ( b - a ) * ( s / 20.0 );
          const VlmPointXY t = ct.transform( VlmPointXY( p.x(), p.y() ) );
          dense << QPointF( t.x(), t.y() );
        }
      }
      extent = dense;
    }
    catch ( const VlmCsException & )
    {
      // One point that cannot be transformed drops the whole overview for this drawing, rather
      // than showing a distorted frame. The painter has not been saved yet, so there is nothing to
      // restore.
      return;
    }
  }

  // the linked map's extent in the coordinates of this map item (layout units)
  QPolygonF itemPolygon;
  for ( const QPointF &p : qAsConst( extent ) )
    itemPolygon << mMap->mapToItemCoords( p );

  const double pixelsPerUnit = mMap->pixelsPerLayoutUnit();
  // Paired with the restore() at the end, which undoes the blend mode, clipping and scale
  // together. A return added in between would leave them on the caller's painter.
  painter->save();
  painter->setCompositionMode( mBlendMode );
  // the frame shows only inside the map item
  painter->setClipRect( mMap->rect(), Qt::IntersectClip );
  // From here on the painter works in pixels, while the clip rectangle above was set in layout
  // units and must come before the scaling. At 10 pixels per unit, a 100 unit wide map is drawn as
  // 1000 pixels and scaled back to 100 units.
  painter->scale( 1.0 / pixelsPerUnit, 1.0 / pixelsPerUnit );

  VlmRenderContext context = VlmLayoutUtils::createRenderContextForMap( mMap.data(), painter, mLayout ? mLayout->renderContext()->dpi() : -1 );

  // The counterpart of the painter's scale: geometry is enlarged by the factor by which the
  // painter shrinks it, so positions stay the same and the symbol gets pixel coordinates.
  QTransform toPixels = QTransform::fromScale( pixelsPerUnit, pixelsPerUnit );
  const QPolygonF framePixels = toPixels.map( itemPolygon );
  const QRectF itemRect = toPixels.mapRect( mMap->rect() );

  // The symbol must be started before renderPolygon() and stopped with the same context; both
  // branches below rely on this pair.
  mFrameSymbol->startRender( context );
  if ( mInverted )
  {
    // the shaded area is the map rectangle with the linked extent cut out of it
    QPolygonF outer;
    outer << itemRect.topLeft() << itemRect.topRight() << itemRect.bottomRight() << itemRect.bottomLeft() << itemRect.topLeft();
    QList<QPolygonF> rings;
    QPolygonF hole = framePixels;
    // The ring is closed by repeating its first point, as the outer ring above does by ending at
    // its top left corner.
    if ( !hole.isClosed() )
      hole << hole.first();
    rings << hole;
    mFrameSymbol->renderPolygon( outer, &rings, nullptr, context );
  }
  else
  {
    QPolygonF closed = framePixels;
    // The empty test comes first because first() needs at least one point.
    if ( !closed.isEmpty() && !closed.isClosed() )
      closed << closed.first();
    mFrameSymbol->renderPolygon( closed, nullptr, nullptr, context );
  }
  mFrameSymbol->stopRender( context );
  painter->restore();
}

// Creates a child element of its own, and the base class adds uuid, name and visibility to that
// same child. readXml() therefore reads both sets of attributes from one element.
bool VlmLayoutItemMapOverview::writeXml( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement overviewElem = doc.createElement( QStringLiteral( "ComposerMapOverview" ) );
  // Without a linked map the uuid is written empty, which finalizeRestoreFromXml() takes as no
  // link.
  overviewElem.setAttribute( QStringLiteral( "frameMap" ), mFrameMap ? mFrameMap->uuid() : QString() );
  // Stored as the number of Qt's enum value, which readXml() casts back.
  overviewElem.setAttribute( QStringLiteral( "blendMode" ), static_cast<int>( mBlendMode ) );
  overviewElem.setAttribute( QStringLiteral( "inverted" ), mInverted );
  overviewElem.setAttribute( QStringLiteral( "centered" ), mCentered );
  if ( mFrameSymbol )
  {
    QDomElement frameStyle = VlmSymbolLayerUtils::saveSymbol( QString(), mFrameSymbol.get(), doc, context );
    overviewElem.appendChild( frameStyle );
  }
  const bool ok = VlmLayoutItemMapItem::writeXml( overviewElem, doc, context );
  elem.appendChild( overviewElem );
  return ok;
}

bool VlmLayoutItemMapOverview::readXml( const QDomElement &itemElem, const QDomDocument &doc, const VlmReadWriteContext &context )
{
  if ( itemElem.isNull() )
    return false;
  const bool ok = VlmLayoutItemMapItem::readXml( itemElem, doc, context );
  mFrameMapUuid = itemElem.attribute( QStringLiteral( "frameMap" ) );
  // The linked map may not have been restored yet, so only its uuid is kept here and the pointer
  // waits for finalizeRestoreFromXml().
  mFrameMap = nullptr;
  // The default 0 is SourceOver, ordinary painting without blending.
  mBlendMode = static_cast<QPainter::CompositionMode>( itemElem.attribute( QStringLiteral( "blendMode" ), QStringLiteral( "0" ) ).toInt() );
  mInverted = itemElem.attribute( QStringLiteral( "inverted" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  mCentered = itemElem.attribute( QStringLiteral( "centered" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  const QDomElement symbolElem = itemElem.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !symbolElem.isNull() )
  {
    std::unique_ptr<VlmSymbol> symbol( VlmSymbolLayerUtils::loadSymbol( symbolElem, context ) );
    // Only a fill symbol is accepted. Ownership passes from the temporary pointer to mFrameSymbol,
    // with release() first so that two owners never delete the same object. A symbol of another
    // kind is destroyed with the temporary pointer, and the current one stays.
    if ( VlmFillSymbol *fill = dynamic_cast<VlmFillSymbol *>( symbol.get() ) )
    {
      symbol.release();
      mFrameSymbol.reset( fill );
    }
  }
  return ok;
}

void VlmLayoutItemMapOverview::finalizeRestoreFromXml()
{
  // Goes through setLinkedMap() so that the signals are connected as well. An item that is not a
  // map casts to null and leaves the overview unlinked.
  if ( !mFrameMapUuid.isEmpty() && mLayout )
    setLinkedMap( qobject_cast<VlmLayoutItemMap *>( mLayout->itemByUuid( mFrameMapUuid, true ) ) );
}

bool VlmLayoutItemMapOverview::usesAdvancedEffects() const
{
  // Any mode but plain SourceOver counts; the stack asks this through containsAdvancedEffects().
  return mBlendMode != QPainter::CompositionMode_SourceOver;
}

void VlmLayoutItemMapOverview::setLinkedMap( VlmLayoutItemMap *map )
{
  if ( mFrameMap == map )
    return;
  // a map cannot show itself, nor a map that shows it (which would recentre both in a loop)
  if ( map && map == mMap )
    return;
  // The old map must be disconnected before the pointer is overwritten, or its changes would go on
  // triggering this overview.
  if ( mFrameMap )
    disconnect( mFrameMap, nullptr, this, nullptr );
  mFrameMap = map;
  mFrameMapUuid = map ? map->uuid() : QString();
  connectSignals();
  // The map to refresh is the one that carries the overview, not the linked one.
  if ( mMap )
    mMap->invalidateCache();
}

VlmLayoutItemMap *VlmLayoutItemMapOverview::linkedMap()
{
  return mFrameMap.data();
}

void VlmLayoutItemMapOverview::connectSignals()
{
  if ( !mFrameMap )
    return;
  // Disconnecting first makes repeated calls harmless: a second connection would run the slot
  // twice for each change. It removes all connections from the linked map to this overview, so one
  // added elsewhere is lost here.
  disconnect( mFrameMap, nullptr, this, nullptr );
  connect( mFrameMap, &VlmLayoutItemMap::extentChanged, this, &VlmLayoutItemMapOverview::overviewExtentChanged );
  connect( mFrameMap, &VlmLayoutItemMap::mapRotationChanged, this, &VlmLayoutItemMapOverview::overviewExtentChanged );
}

// Runs on extent and rotation changes of the linked map, and directly from setCentered().
void VlmLayoutItemMapOverview::overviewExtentChanged()
{
  if ( !mMap )
    return;
  if ( mCentered && mFrameMap )
  {
    const VlmRectangle frameExtent = mFrameMap->extent();
    VlmRectangle extent = mMap->extent();
    const VlmPointXY center = frameExtent.center();
    // Only the centre is taken over; the map keeps its own width and height. With a linked centre
    // of (50, 50) and an own extent of 20 by 10, the result runs from (40, 45) to (60, 55).
    extent = VlmRectangle::fromCenterAndSize( center, extent.width(), extent.height() );
    // An extent that is already centred is not set again; control then falls through to the cache
    // refresh below.
    if ( !( extent == mMap->extent() ) )
    {
      mMap->setExtent( extent );
      return;
    }
  }
  mMap->invalidateCache();
}

void VlmLayoutItemMapOverview::setFrameSymbol( VlmFillSymbol *symbol )
{
  // an overview always has a frame symbol: no symbol keeps the current one
  if ( !symbol || symbol == mFrameSymbol.get() )
    return;
  mFrameSymbol.reset( symbol );
}

VlmFillSymbol *VlmLayoutItemMapOverview::frameSymbol()
{
  return mFrameSymbol.get();
}

const VlmFillSymbol *VlmLayoutItemMapOverview::frameSymbol() const
{
  return mFrameSymbol.get();
}

// Only stores the mode. Unlike setCentered(), neither this setter nor setInverted() refreshes the
// map.
void VlmLayoutItemMapOverview::setBlendMode( QPainter::CompositionMode blendMode )
{
  mBlendMode = blendMode;
}

void VlmLayoutItemMapOverview::setInverted( bool inverted )
{
  mInverted = inverted;
}

void VlmLayoutItemMapOverview::setCentered( bool centered )
{
  mCentered = centered;
  // Applies the choice at once. Switching centring on moves the map to the linked extent;
  // switching it off leaves the extent alone and only refreshes the cache.
  overviewExtentChanged();
}

//
// VlmLayoutItemMapOverviewStack
//

VlmLayoutItemMapOverviewStack::VlmLayoutItemMapOverviewStack( VlmLayoutItemMap *map )
  : VlmLayoutItemMapItemStack( map )
{
}

void VlmLayoutItemMapOverviewStack::addOverview( VlmLayoutItemMapOverview *overview )
{
  addItem( overview );
}

void VlmLayoutItemMapOverviewStack::removeOverview( const QString &overviewId )
{
  removeItem( overviewId );
}

void VlmLayoutItemMapOverviewStack::moveOverviewUp( const QString &overviewId )
{
  moveItemUp( overviewId );
}

void VlmLayoutItemMapOverviewStack::moveOverviewDown( const QString &overviewId )
{
  moveItemDown( overviewId );
}

VlmLayoutItemMapOverview *VlmLayoutItemMapOverviewStack::overview( const QString &overviewId ) const
{
  // The result is null both for an unknown id and for a component that is not an overview.
  return qobject_cast<VlmLayoutItemMapOverview *>( item( overviewId ) );
}

VlmLayoutItemMapOverview *VlmLayoutItemMapOverviewStack::overview( int index ) const
{
  return qobject_cast<VlmLayoutItemMapOverview *>( item( index ) );
}

VlmLayoutItemMapOverview &VlmLayoutItemMapOverviewStack::operator[]( int index )
{
  return *overview( index );
}

QList<VlmLayoutItemMapOverview *> VlmLayoutItemMapOverviewStack::asList() const
{
  QList<VlmLayoutItemMapOverview *> list;
  for ( VlmLayoutItemMapItem *item : liveItems() )
  {
    if ( VlmLayoutItemMapOverview *overview = qobject_cast<VlmLayoutItemMapOverview *>( item ) )
      list << overview;
  }
  return list;
}

bool VlmLayoutItemMapOverviewStack::readXml( const QDomElement &elem, const QDomDocument &doc, const VlmReadWriteContext &context )
{
  // Loading replaces the content. Overviews this stack owns are deleted here, so pointers to them
  // obtained earlier become invalid.
  removeItems();
  const QDomNodeList list = elem.elementsByTagName( QStringLiteral( "ComposerMapOverview" ) );
  for ( int i = 0; i < list.size(); ++i )
  {
    const QDomElement overviewElem = list.at( i ).toElement();
    // elementsByTagName() also finds deeper descendants; only direct children belong to this
    // stack.
    if ( overviewElem.parentNode() != elem )
      continue;
    VlmLayoutItemMapOverview *overview = new VlmLayoutItemMapOverview( overviewElem.attribute( QStringLiteral( "name" ) ), mMap );
    overview->readXml( overviewElem, doc, context );
    // Appending in document order restores the drawing order written by writeXml(). The overviews
    // have no linked map until the stack's finalizeRestoreFromXml() runs.
    addItem( overview );
  }
  return true;
}
