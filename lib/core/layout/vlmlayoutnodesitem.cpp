/*
 * Keeps a list of nodes and the item's rectangle in step in both directions, and draws and stores
 * the shape they form. Adding, moving, removing or replacing nodes ends in updateSceneRect(),
 * which fits the rectangle to the nodes. A size change from elsewhere arrives through
 * sizePositionChanged and stretches the nodes instead; mUpdatingSceneRect tells the two cases
 * apart. Subclasses supply insertion, removal, drawing and style through the underscore methods.
 */
#include "vlmlayoutnodesitem.h"
#include "vlmlayout.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmlayoutrendercontext.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLineF>
#include <QTransform>
#include <cmath>
#include <limits>

VlmLayoutNodesItem::VlmLayoutNodesItem( VlmLayout *layout )
  : VlmLayoutItem( layout )
{
  init();
}

VlmLayoutNodesItem::VlmLayoutNodesItem( const QPolygonF &polygon, VlmLayout *layout )
  : VlmLayoutItem( layout )
  , mPolygon( polygon )
{
  // The connection made in init() has to exist before the rectangle is first set. Virtual calls
  // made from here still resolve to this class, not to a subclass.
  init();
  updateSceneRect();
}

void VlmLayoutNodesItem::init()
{
  // The nodes stretch with the item and the bleed follows its rectangle.
  setBackgroundEnabled( false );
  setFrameEnabled( false );
  connect( this, &VlmLayoutItem::sizePositionChanged, this, [this] {
    // Without this test, a rectangle set by updateSceneRect() would scale the nodes it was just
    // computed from. The bounding rectangle is refreshed in both cases.
    if ( !mUpdatingSceneRect )
      rescaleToFitBoundingBox();
    updateBoundingRect();
  } );
}

double VlmLayoutNodesItem::layoutUnitsToPainterUnits( const VlmRenderContext &context ) const
{
  // The scale factor is pixels per millimetre, so 25.4 turns it into dots per inch for the unit
  // conversion. With a scale factor of 4 and a unit of 10 mm, one layout unit becomes 40 pixels.
  const double dpi = context.scaleFactor() * 25.4;
  return context.scaleFactor() * ( mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), dpi ) : 1.0 );
}

QPolygonF VlmLayoutNodesItem::nodesInPainterUnits( const VlmRenderContext &context ) const
{
  const double factor = layoutUnitsToPainterUnits( context );
  return QTransform::fromScale( factor, factor ).map( mPolygon );
}

void VlmLayoutNodesItem::setNodes( const QPolygonF &nodes )
{
  mPolygon = nodes;
  // The old index may not exist in the new list, or may mean another node.
  mSelectedNode = -1;
  updateSceneRect();
  update();
}

double VlmLayoutNodesItem::computeDistance( QPointF pt1, QPointF pt2 ) const
{
  return std::sqrt( std::pow( pt1.x() - pt2.x(), 2 ) + std::pow( pt1.y() - pt2.y(), 2 ) );
}

bool VlmLayoutNodesItem::addNode( QPointF point, bool checkArea, double radius )
{
  const QPointF pt = mapFromScene( point );
  // With fewer than two nodes there is no segment to measure, so the node is appended and
  // checkArea has no effect.
  int index = mPolygon.size();
  if ( mPolygon.size() >= 2 )
  {
    // The node goes between the ends of the segment nearest to it (the closing segment of a
    // polygon counts as well).
    double best = std::numeric_limits<double>::max();
    const int segments = mPolygon.size();
    for ( int i = 0; i < segments; ++i )
    {
      const QPointF a = mPolygon.at( i );
      const QPointF b = mPolygon.at( ( i + 1 ) % segments );
      const QPointF ab = b - a;
      const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
      // t is the projection of the point on the segment, 0 at a and 1 at b; clamping keeps the
      // foot on the segment. Coinciding ends would divide by zero, so they use a. For nodes (0,0),
      // (10,0), (10,10) and the point (6,1), the first segment gives t = 0.6 and distance 1, which
      // wins, and the node goes in at index 1.
      double t = len2 > 0 ? ( ( pt - a ).x() * ab.x() + ( pt - a ).y() * ab.y() ) / len2 : 0.0;
      t = std::max( 0.0, std::min( 1.0, t ) );
      const double d = computeDistance( pt, a + ab * t );
      if ( d < best )
      {
        best = d;
        // On the closing segment this equals the node count, which means appending.
        index = i + 1;
      }
    }
    if ( checkArea && best > radius )
      return false;
  }
  if ( !_addNode( index, pt, radius ) )
    return false;
  updateSceneRect();
  update();
  return true;
}

bool VlmLayoutNodesItem::moveNode( int index, QPointF node )
{
  if ( index < 0 || index >= mPolygon.size() )
    return false;
  // Only the moved node changes here; updateSceneRect() may then shift the item coordinates of the
  // others.
  mPolygon[index] = mapFromScene( node );
  updateSceneRect();
  update();
  return true;
}

int VlmLayoutNodesItem::nodeAtPosition( QPointF point, bool searchInRadius, double radius ) const
{
  const QPointF pt = mapFromScene( point );
  double best = std::numeric_limits<double>::max();
  int found = -1;
  for ( int i = 0; i < mPolygon.size(); ++i )
  {
    const double d = computeDistance( pt, mPolygon.at( i ) );
    // A node exactly at the radius still counts. Among equally near nodes the lowest index wins,
    // and an empty list gives -1.
    if ( searchInRadius && d > radius )
      continue;
    if ( d < best )
    {
      best = d;
      found = i;
    }
  }
  return found;
}

bool VlmLayoutNodesItem::nodePosition( int index, QPointF &position ) const
{
  if ( index < 0 || index >= mPolygon.size() )
    return false;
  position = mapToScene( mPolygon.at( index ) );
  return true;
}

bool VlmLayoutNodesItem::removeNode( int index )
{
  if ( !_removeNode( index ) )
    return false;
  // A selection past the end falls back to the last node, or to -1 once the list is empty.
  if ( mSelectedNode >= mPolygon.size() )
    mSelectedNode = mPolygon.size() - 1;
  updateSceneRect();
  update();
  return true;
}

bool VlmLayoutNodesItem::setSelectedNode( int index )
{
  if ( index < 0 || index >= mPolygon.size() )
    return false;
  mSelectedNode = index;
  update();
  return true;
}

void VlmLayoutNodesItem::rescaleToFitBoundingBox()
{
  const QRectF bounds = mPolygon.boundingRect();
  const QRectF target = rect();
  if ( mPolygon.isEmpty() )
    return;
  // A shape without extent in one direction, such as a horizontal line, keeps scale 1 there
  // instead of dividing by zero.
  const double sx = bounds.width() > 0 ? target.width() / bounds.width() : 1.0;
  const double sy = bounds.height() > 0 ? target.height() / bounds.height() : 1.0;
  if ( qFuzzyCompare( sx, 1.0 ) && qFuzzyCompare( sy, 1.0 ) && bounds.topLeft().isNull() )
    return;
  QTransform transform;
  // QTransform applies the operation added last first, so the nodes move to the origin and are
  // then scaled. Bounds of 20 x 10 in a rectangle of 40 x 10 give factors 2 and 1, and a node at
  // (20,10) lands on (40,10).
  transform.scale( sx, sy );
  transform.translate( -bounds.left(), -bounds.top() );
  mPolygon = transform.map( mPolygon );
}

void VlmLayoutNodesItem::updateSceneRect()
{
  // The item's rectangle becomes the nodes' bounds and the nodes move to its origin.
  const QRectF bounds = mPolygon.boundingRect();
  // Taken before the item moves, because mapToScene() depends on its current position. Bounds from
  // (10,10) to (30,20) in an item at the scene origin give a 20 x 10 rectangle at (10,10), with
  // nodes from (0,0) to (20,10).
  const QPointF topLeft = mapToScene( bounds.topLeft() );
  mPolygon.translate( -bounds.topLeft() );
  mUpdatingSceneRect = true;
  attemptSetSceneRect( QRectF( topLeft, bounds.size() ) );
  mUpdatingSceneRect = false;
  updateBoundingRect();
}

double VlmLayoutNodesItem::estimatedFrameBleed() const
{
  const double toLayout = mLayout ? 1.0 / VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), 96.0 ) : 1.0;
  // The larger of the two bleeds applies, not their sum; the symbol bleed is first converted from
  // millimetres to layout units.
  return std::max( VlmLayoutItem::estimatedFrameBleed(), mMaxSymbolBleed * toLayout );
}

void VlmLayoutNodesItem::updateBoundingRect()
{
  const double bleed = estimatedFrameBleed();
  const QRectF bounds = rect().adjusted( -bleed, -bleed, bleed, bleed );
  if ( bounds != mCurrentRectangle )
  {
    // Qt needs this call before boundingRect() starts to return the new value, or the scene's
    // index goes stale.
    prepareGeometryChange();
    mCurrentRectangle = bounds;
  }
}

QRectF VlmLayoutNodesItem::boundingRect() const
{
  return mCurrentRectangle;
}

void VlmLayoutNodesItem::draw( VlmLayoutItemRenderContext &context )
{
  QPainter *painter = context.renderContext().painter();
  if ( !painter )
    return;
  // Painter state changed by the subclass in _draw() must not reach the node handles, which are
  // drawn only in previews.
  painter->save();
  _draw( context, nullptr );
  painter->restore();
  if ( mDrawNodes && mLayout && mLayout->renderContext()->isPreviewRender() )
    drawNodes( context );
}

void VlmLayoutNodesItem::drawNodes( VlmLayoutItemRenderContext &context ) const
{
  QPainter *painter = context.renderContext().painter();
  const QPolygonF points = nodesInPainterUnits( context.renderContext() );
  // Dividing by the view scale keeps the handles 3 mm wide on screen at different zooms; the lower
  // limit prevents a division by zero.
  const double half = 1.5 * context.renderContext().scaleFactor() / std::max( context.viewScaleFactor(), 1e-9 );
  painter->save();
  painter->setPen( QPen( QColor( 0, 0, 0 ), 0 ) );
  for ( int i = 0; i < points.size(); ++i )
  {
    painter->setBrush( i == mSelectedNode ? QColor( 0, 120, 255 ) : QColor( 255, 255, 255 ) );
    painter->drawRect( QRectF( points.at( i ).x() - half, points.at( i ).y() - half, 2 * half, 2 * half ) );
  }
  painter->restore();
}

bool VlmLayoutNodesItem::writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  _writeXmlStyle( document, element, context );
  QDomElement nodesElement = document.createElement( QStringLiteral( "nodes" ) );
  for ( const QPointF &pt : mPolygon )
  {
    QDomElement node = document.createElement( QStringLiteral( "node" ) );
    // Seventeen significant digits bring a double back unchanged.
    node.setAttribute( QStringLiteral( "x" ), QString::number( pt.x(), 'g', 17 ) );
    node.setAttribute( QStringLiteral( "y" ), QString::number( pt.y(), 'g', 17 ) );
    nodesElement.appendChild( node );
  }
  element.appendChild( nodesElement );
  return true;
}

bool VlmLayoutNodesItem::readPropertiesFromElement( const QDomElement &element, const QDomDocument &, const VlmReadWriteContext &context )
{
  // The style is read before updateBoundingRect(), so a bleed set in _readXmlStyle() is included.
  // A missing "nodes" element leaves the list empty.
  _readXmlStyle( element, context );
  mPolygon.clear();
  const QDomElement nodesElement = element.firstChildElement( QStringLiteral( "nodes" ) );
  for ( QDomElement node = nodesElement.firstChildElement( QStringLiteral( "node" ) ); !node.isNull();
        node = node.nextSiblingElement( QStringLiteral( "node" ) ) )
    mPolygon << QPointF( node.attribute( QStringLiteral( "x" ) ).toDouble(), node.attribute( QStringLiteral( "y" ) ).toDouble() );
  mSelectedNode = -1;
  updateBoundingRect();
  return true;
}
