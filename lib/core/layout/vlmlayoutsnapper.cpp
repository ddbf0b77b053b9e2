/*
 * Moves points and rectangles onto nearby guides, item edges or page grid lines. snapPoint() and
 * snapRect() settle x and y separately, and an axis taken by one source is closed to the sources
 * after it. The methods for a single coordinate return the snapped position, while those for
 * several call them in a loop and return the smallest shift, so that a rectangle moves as a whole.
 * The tolerance is held in pixels and divided by the scale factor, which keeps the snapping
 * distance on screen the same at different zooms.
 */
#include "vlmlayoutsnapper.h"
#include "vlmlayout.h"
#include "vlmlayoutgridsettings.h"
#include "vlmlayoutguidecollection.h"
#include "vlmlayoutitem.h"
#include "vlmlayoutitempage.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutpagecollection.h"
#include "vlmreadwritecontext.h"

#include <cmath>
#include <limits>

VlmLayoutSnapper::VlmLayoutSnapper( VlmLayout *layout )
  : mLayout( layout )
{
}

VlmLayout *VlmLayoutSnapper::layout()
{
  return mLayout;
}

void VlmLayoutSnapper::setSnapTolerance( int snapTolerance ) { mTolerance = snapTolerance; }
void VlmLayoutSnapper::setSnapToGrid( bool enabled ) { mSnapToGrid = enabled; }
void VlmLayoutSnapper::setSnapToGuides( bool enabled ) { mSnapToGuides = enabled; }
void VlmLayoutSnapper::setSnapToItems( bool enabled ) { mSnapToItems = enabled; }

void VlmLayoutSnapper::showLine( QGraphicsLineItem *line, Qt::Orientation orientation, double position ) const
{
  if ( !line )
    return;
  // The line runs across the whole scene rectangle; without a layout, a 2000 by 2000 square
  // centred on the origin takes its place.
  const QRectF bounds = mLayout ? mLayout->sceneRect() : QRectF( -1000, -1000, 2000, 2000 );
  if ( orientation == Qt::Horizontal )
    line->setLine( bounds.left(), position, bounds.right(), position );
  else
    line->setLine( position, bounds.top(), position, bounds.bottom() );
  line->show();
}

QPointF VlmLayoutSnapper::snapPoint( QPointF point, double scaleFactor, bool &snapped, QGraphicsLineItem *horizontalSnapLine,
                                     QGraphicsLineItem *verticalSnapLine, const QList<VlmLayoutItem *> *ignoreItems ) const
{
  snapped = false;
  const QList<VlmLayoutItem *> ignore = ignoreItems ? *ignoreItems : QList<VlmLayoutItem *>();
  QPointF result = point;
  bool snappedX = false;
  bool snappedY = false;

  // Guides first, then item bounds, then the grid: a guide or an item is a deliberate target.
  bool s = false;
  const double guideX = snapPointToGuides( point.x(), Qt::Vertical, scaleFactor, s );
  if ( s )
  {
    result.setX( guideX );
    snappedX = true;
    showLine( verticalSnapLine, Qt::Vertical, guideX );
  }
  const double guideY = snapPointToGuides( point.y(), Qt::Horizontal, scaleFactor, s );
  if ( s )
  {
    result.setY( guideY );
    snappedY = true;
    showLine( horizontalSnapLine, Qt::Horizontal, guideY );
  }
  // Runs only where no guide was found: the item step hides or moves the same line and would undo
  // what the guide has just shown.
  if ( !snappedX )
  {
    const double itemX = snapPointToItems( point.x(), Qt::Vertical, scaleFactor, ignore, s, verticalSnapLine );
    if ( s )
    {
      result.setX( itemX );
      snappedX = true;
    }
  }
  if ( !snappedY )
  {
    const double itemY = snapPointToItems( point.y(), Qt::Horizontal, scaleFactor, ignore, s, horizontalSnapLine );
    if ( s )
    {
      result.setY( itemY );
      snappedY = true;
    }
  }
  if ( !snappedX || !snappedY )
  {
    bool gx = false, gy = false;
    // The grid gets the original point, not the partly snapped one, and its answer counts only on
    // an axis still open. With x on a guide and both grid flags set, y alone comes from the grid.
    // The grid shows no line of its own; the item step has hidden the line of that axis.
    const QPointF grid = snapPointToGrid( point, scaleFactor, gx, gy );
    if ( !snappedX && gx )
    {
      result.setX( grid.x() );
      snappedX = true;
    }
    if ( !snappedY && gy )
    {
      result.setY( grid.y() );
      snappedY = true;
    }
  }
  snapped = snappedX || snappedY;
  return result;
}

QRectF VlmLayoutSnapper::snapRect( const QRectF &rect, double scaleFactor, bool &snapped, QGraphicsLineItem *horizontalSnapLine,
                                   QGraphicsLineItem *verticalSnapLine, const QList<VlmLayoutItem *> *ignoreItems ) const
{
  snapped = false;
  const QList<VlmLayoutItem *> ignore = ignoreItems ? *ignoreItems : QList<VlmLayoutItem *>();
  // Both edges and the centre compete on each axis. For a rectangle from x 10 to 50, a guide at 51
  // and a tolerance of 5 units, the distances are 41, 21 and 1: the right edge snaps with a shift
  // of 1 and the rectangle ends up at 11 to 51.
  const QList<double> xs = { rect.left(), rect.center().x(), rect.right() };
  const QList<double> ys = { rect.top(), rect.center().y(), rect.bottom() };

  double dx = 0, dy = 0;
  bool sx = false, sy = false, s = false;
  const double guideDx = snapPointsToGuides( xs, Qt::Vertical, scaleFactor, s );
  if ( s )
  {
    dx = guideDx;
    sx = true;
  }
  const double guideDy = snapPointsToGuides( ys, Qt::Horizontal, scaleFactor, s );
  if ( s )
  {
    dy = guideDy;
    sy = true;
  }
  if ( !sx )
  {
    const double itemDx = snapPointsToItems( xs, Qt::Vertical, scaleFactor, ignore, s, verticalSnapLine );
    if ( s )
    {
      dx = itemDx;
      sx = true;
    }
  }
  if ( !sy )
  {
    const double itemDy = snapPointsToItems( ys, Qt::Horizontal, scaleFactor, ignore, s, horizontalSnapLine );
    if ( s )
    {
      dy = itemDy;
      sy = true;
    }
  }
  if ( !sx || !sy )
  {
    bool gx = false, gy = false;
    // Two opposite corners and the centre supply the same three x and three y values as the lists
    // above.
    const QPointF delta = snapPointsToGrid( { rect.topLeft(), rect.center(), rect.bottomRight() }, scaleFactor, gx, gy );
    if ( !sx && gx )
    {
      dx = delta.x();
      sx = true;
    }
    if ( !sy && gy )
    {
      dy = delta.y();
      sy = true;
    }
  }
  snapped = sx || sy;
  return rect.translated( dx, dy );
}

QPointF VlmLayoutSnapper::snapPointToGrid( QPointF point, double scaleFactor, bool &snappedX, bool &snappedY ) const
{
  snappedX = false;
  snappedY = false;
  if ( !mLayout || !mSnapToGrid || scaleFactor <= 0 )
    return point;
  const VlmLayoutPageCollection *pages = mLayout->pageCollection();
  // The grid is anchored to a page, so a point for which no page is found stays where it is.
  const VlmLayoutItemPage *page = pages->page( pages->pageNumberForPoint( point ) );
  if ( !page )
    return point;
  const double resolution = mLayout->convertToLayoutUnits( mLayout->gridSettings().resolution() );
  // Keeps a zero resolution out of the divisions below.
  if ( resolution <= 0 )
    return point;
  const QPointF origin = page->pos() + mLayout->convertToLayoutUnits( mLayout->gridSettings().offset() );
  const double tolerance = mTolerance / scaleFactor;

  // Rounds to the nearest grid line counted from the origin. With origin 5, resolution 10 and
  // point 27, round( 2.2 ) * 10 + 5 gives 25. A tolerance of 5 pixels at scale 2 is 2.5 units, so
  // this move of 2 is accepted.
  const double x = std::round( ( point.x() - origin.x() ) / resolution ) * resolution + origin.x();
  const double y = std::round( ( point.y() - origin.y() ) / resolution ) * resolution + origin.y();
  QPointF result = point;
  if ( std::fabs( x - point.x() ) <= tolerance )
  {
    result.setX( x );
    snappedX = true;
  }
  if ( std::fabs( y - point.y() ) <= tolerance )
  {
    result.setY( y );
    snappedY = true;
  }
  return result;
}

QPointF VlmLayoutSnapper::snapPointsToGrid( const QList<QPointF> &points, double scaleFactor, bool &snappedX, bool &snappedY ) const
{
  snappedX = false;
  snappedY = false;
  // Shifts are stored with their sign but compared by size. Starting at the largest double lets
  // the first snapped point win, and the strict comparison keeps the earlier point on a tie.
  double bestX = std::numeric_limits<double>::max();
  double bestY = std::numeric_limits<double>::max();
  for ( const QPointF &p : points )
  {
    bool sx = false, sy = false;
    const QPointF snapped = snapPointToGrid( p, scaleFactor, sx, sy );
    if ( sx && std::fabs( snapped.x() - p.x() ) < std::fabs( bestX ) )
    {
      bestX = snapped.x() - p.x();
      snappedX = true;
    }
    if ( sy && std::fabs( snapped.y() - p.y() ) < std::fabs( bestY ) )
    {
      bestY = snapped.y() - p.y();
      snappedY = true;
    }
  }
  // An axis without a hit reports a shift of 0, not the starting maximum.
  return QPointF( snappedX ? bestX : 0.0, snappedY ? bestY : 0.0 );
}

double VlmLayoutSnapper::snapPointToGuides( double original, Qt::Orientation orientation, double scaleFactor, bool &snapped ) const
{
  snapped = false;
  if ( !mLayout || !mSnapToGuides || scaleFactor <= 0 )
    return original;
  const double tolerance = mTolerance / scaleFactor;
  double best = original;
  double smallest = std::numeric_limits<double>::max();
  const QList<VlmLayoutGuide *> guides = mLayout->guides().guides( orientation );
  for ( VlmLayoutGuide *guide : guides )
  {
    const double position = guide->layoutPosition();
    const double distance = std::fabs( position - original );
    // A guide exactly at the tolerance still snaps; of two equally near guides the first in the
    // list is kept.
    if ( distance <= tolerance && distance < smallest )
    {
      smallest = distance;
      best = position;
      snapped = true;
    }
  }
  return best;
}

double VlmLayoutSnapper::snapPointsToGuides( const QList<double> &points, Qt::Orientation orientation, double scaleFactor, bool &snapped ) const
{
  snapped = false;
  double bestDelta = 0;
  double smallest = std::numeric_limits<double>::max();
  for ( double p : points )
  {
    bool s = false;
    const double result = snapPointToGuides( p, orientation, scaleFactor, s );
    // The call clears s before it searches, so a hit from the previous coordinate can't carry
    // over. The shift keeps its sign, as the caller adds it to the rectangle's position.
    if ( s && std::fabs( result - p ) < smallest )
    {
      smallest = std::fabs( result - p );
      bestDelta = result - p;
      snapped = true;
    }
  }
  return bestDelta;
}

QList<double> VlmLayoutSnapper::itemEdges( Qt::Orientation orientation, const QList<VlmLayoutItem *> &ignoreItems ) const
{
  QList<double> edges;
  if ( !mLayout )
    return edges;
  const QList<QGraphicsItem *> items = mLayout->items();
  for ( QGraphicsItem *graphicsItem : items )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    // Items in ignoreItems are left out: an item being moved would otherwise find its own edges at
    // distance 0 and stay put.
    if ( !item || ignoreItems.contains( item ) || !item->isVisible() )
      continue;
    if ( item->type() == VlmLayoutItemRegistry::LayoutGroup )
      continue;
    // For a rotated item this is the upright box around its mapped corners, so the targets are the
    // sides of that box, not the item's slanted ones.
    const QRectF r = item->mapRectToScene( item->rect() );
    if ( item->type() == VlmLayoutItemRegistry::LayoutPage )
    {
      // Page edges and centre lines are snap targets as well.
      if ( orientation == Qt::Horizontal )
        edges << r.top() << r.center().y() << r.bottom();
      else
        edges << r.left() << r.center().x() << r.right();
      continue;
    }
    if ( orientation == Qt::Horizontal )
      edges << r.top() << r.center().y() << r.bottom();
    else
      edges << r.left() << r.center().x() << r.right();
  }
  return edges;
}

double VlmLayoutSnapper::snapPointToItems( double original, Qt::Orientation orientation, double scaleFactor, const QList<VlmLayoutItem *> &ignoreItems,
                                           bool &snapped, QGraphicsLineItem *snapLine ) const
{
  snapped = false;
  if ( !mLayout || !mSnapToItems || scaleFactor <= 0 )
  {
    // With item snapping off the line is hidden too, so one from an earlier call does not stay on
    // screen.
    if ( snapLine )
      snapLine->hide();
    return original;
  }
  const double tolerance = mTolerance / scaleFactor;
  double best = original;
  double smallest = std::numeric_limits<double>::max();
  const QList<double> edges = itemEdges( orientation, ignoreItems );
  for ( double edge : edges )
  {
    const double distance = std::fabs( edge - original );
    if ( distance <= tolerance && distance < smallest )
    {
      smallest = distance;
      best = edge;
      snapped = true;
    }
  }
  if ( snapped )
    showLine( snapLine, orientation, best );
  else if ( snapLine )
    snapLine->hide();
  return best;
}

double VlmLayoutSnapper::snapPointsToItems( const QList<double> &points, Qt::Orientation orientation, double scaleFactor, const QList<VlmLayoutItem *> &ignoreItems,
                                            bool &snapped, QGraphicsLineItem *snapLine ) const
{
  snapped = false;
  double bestDelta = 0;
  double bestPosition = 0;
  double smallest = std::numeric_limits<double>::max();
  for ( double p : points )
  {
    bool s = false;
    // No line is passed here, or it would follow the candidates in turn. It is placed once after
    // the loop, at the position the winning coordinate reaches, which is why bestPosition is kept
    // beside the shift.
    const double result = snapPointToItems( p, orientation, scaleFactor, ignoreItems, s, nullptr );
    if ( s && std::fabs( result - p ) < smallest )
    {
      smallest = std::fabs( result - p );
      bestDelta = result - p;
      bestPosition = result;
      snapped = true;
    }
  }
  if ( snapped )
    showLine( snapLine, orientation, bestPosition );
  else if ( snapLine )
    snapLine->hide();
  return bestDelta;
}

bool VlmLayoutSnapper::writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext & ) const
{
  QDomElement element = document.createElement( QStringLiteral( "Snapper" ) );
  element.setAttribute( QStringLiteral( "tolerance" ), mTolerance );
  element.setAttribute( QStringLiteral( "snapToGrid" ), mSnapToGrid ? 1 : 0 );
  element.setAttribute( QStringLiteral( "snapToGuides" ), mSnapToGuides ? 1 : 0 );
  element.setAttribute( QStringLiteral( "snapToItems" ), mSnapToItems ? 1 : 0 );
  parentElement.appendChild( element );
  return true;
}

bool VlmLayoutSnapper::readXml( const QDomElement &e, const QDomDocument &, const VlmReadWriteContext & )
{
  // Takes the Snapper element itself, as undo passes it, or an element that contains one. With
  // neither, the lookup gives a null element with an empty name, the second test fails and the
  // settings stay untouched.
  QDomElement element = e;
  if ( element.nodeName() != QLatin1String( "Snapper" ) )
    element = e.firstChildElement( QStringLiteral( "Snapper" ) );
  if ( element.nodeName() != QLatin1String( "Snapper" ) )
    return false;
  // Missing attributes get the values of a new snapper: tolerance 5, grid off, guides and items
  // on. A flag counts as on for text other than 0.
  mTolerance = element.attribute( QStringLiteral( "tolerance" ), QStringLiteral( "5" ) ).toInt();
  mSnapToGrid = element.attribute( QStringLiteral( "snapToGrid" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  mSnapToGuides = element.attribute( QStringLiteral( "snapToGuides" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
  mSnapToItems = element.attribute( QStringLiteral( "snapToItems" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
  return true;
}
