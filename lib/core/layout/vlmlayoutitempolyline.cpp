/*
 * Draws an open line through the base item's nodes with a line symbol, and can put an arrow head
 * or an SVG marker on either end. The line follows the symbol, while both markers share one width,
 * and arrow heads also share stroke and fill settings. What reaches beyond the nodes has to be
 * covered by the bounding rectangle, so setters that change the symbol, a marker mode or a head
 * size recompute it in updateBoundingRect, while a new colour or marker file only repaints.
 */
#include "vlmlayoutitempolyline.h"
#include "vlmapplication.h"
#include "vlmlayout.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmlinesymbol.h"
#include "vlmpathresolver.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsvgcache.h"
#include "vlmsymbollayer.h"
#include "vlmsymbollayerutils.h"

#include <QDomDocument>
#include <QLineF>
#include <QSvgRenderer>
#include <cmath>

VlmLayoutItemPolyline::VlmLayoutItemPolyline( VlmLayout *layout )
  : VlmLayoutNodesItem( layout )
{
  createDefaultPolylineStyleSymbol();
}

VlmLayoutItemPolyline::VlmLayoutItemPolyline( const QPolygonF &polyline, VlmLayout *layout )
  : VlmLayoutNodesItem( polyline, layout )
{
  createDefaultPolylineStyleSymbol();
}

VlmLayoutItemPolyline::~VlmLayoutItemPolyline() = default;

VlmLayoutItemPolyline *VlmLayoutItemPolyline::create( VlmLayout *layout )
{
  return new VlmLayoutItemPolyline( layout );
}

void VlmLayoutItemPolyline::createDefaultPolylineStyleSymbol()
{
  QMap<QString, QString> properties;
  properties.insert( QStringLiteral( "color" ), QStringLiteral( "0,0,0,255" ) );
  properties.insert( QStringLiteral( "width" ), QStringLiteral( "0.3" ) );
  properties.insert( QStringLiteral( "capstyle" ), QStringLiteral( "square" ) );
  mPolylineStyleSymbol.reset( VlmLineSymbol::createSimple( properties ) );
  refreshSymbol();
}

void VlmLayoutItemPolyline::refreshSymbol()
{
  mMaxSymbolBleed = 0.0;
  if ( mPolylineStyleSymbol )
  {
    VlmRenderContext millimetres;
    millimetres.setScaleFactor( 1.0 );
    for ( VlmSymbolLayer *layer : mPolylineStyleSymbol->symbolLayers() )
      mMaxSymbolBleed = std::max( mMaxSymbolBleed, layer->estimateMaxBleed( millimetres ) );
    mMaxSymbolBleed = std::max( mMaxSymbolBleed, mPolylineStyleSymbol->width() / 2.0 );
  }
  updateBoundingRect();
  update();
}

int VlmLayoutItemPolyline::type() const
{
  return VlmLayoutItemRegistry::LayoutPolyline;
}

QIcon VlmLayoutItemPolyline::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mActionAddPolyline.svg" ) );
}

QString VlmLayoutItemPolyline::displayName() const
{
  if ( !id().isEmpty() )
    return id();
  return tr( "<Polyline>" );
}

void VlmLayoutItemPolyline::setSymbol( VlmLineSymbol *symbol )
{
  // Cloning comes before the old symbol is deleted, so the item's own symbol may be passed in.
  // Null leaves only the end markers to draw.
  mPolylineStyleSymbol.reset( symbol ? symbol->clone() : nullptr );
  refreshSymbol();
}

// Switching a marker on or off changes how far the item paints beyond its nodes, so the bounds are
// renewed before the repaint.
void VlmLayoutItemPolyline::setStartMarker( MarkerMode mode )
{
  mStartMarker = mode;
  updateBoundingRect();
  update();
}

void VlmLayoutItemPolyline::setEndMarker( MarkerMode mode )
{
  mEndMarker = mode;
  updateBoundingRect();
  update();
}

void VlmLayoutItemPolyline::setArrowHeadWidth( double width )
{
  mArrowHeadWidth = width;
  updateBoundingRect();
  update();
}

void VlmLayoutItemPolyline::setStartSvgMarkerPath( const QString &path )
{
  mStartMarkerFile = path;
  update();
}

void VlmLayoutItemPolyline::setEndSvgMarkerPath( const QString &path )
{
  mEndMarkerFile = path;
  update();
}

void VlmLayoutItemPolyline::setArrowHeadStrokeWidth( double width )
{
  mArrowHeadStrokeWidth = width;
  updateBoundingRect();
  update();
}

void VlmLayoutItemPolyline::setArrowHeadStrokeColor( const QColor &color )
{
  mArrowHeadStrokeColor = color;
  update();
}

void VlmLayoutItemPolyline::setArrowHeadFillColor( const QColor &color )
{
  mArrowHeadFillColor = color;
  update();
}

bool VlmLayoutItemPolyline::_addNode( int indexPoint, QPointF newPoint, double )
{
  // Valid positions run from 0 to the node count; the count itself appends.
  if ( indexPoint < 0 || indexPoint > mPolygon.size() )
    return false;
  // The segment search of the nodes item counts a closing segment; a polyline has none, so a
  // node past the last one is appended.
  mPolygon.insert( indexPoint, newPoint );
  return true;
}

bool VlmLayoutItemPolyline::_removeNode( int nodeIndex )
{
  if ( nodeIndex < 0 || nodeIndex >= mPolygon.size() )
    return false;
  mPolygon.remove( nodeIndex );
  // A polyline needs two nodes to be a line.
  if ( mPolygon.size() < 2 )
    mPolygon.clear();
  // Taking a node from a two-node line empties it, and that still counts as success.
  return true;
}

// Paints one marker at tip, pointing away from the neighbouring node in from. With y growing
// downwards, a tip straight below from gives an angle of 90 degrees, which the painter turns
// clockwise, so the marker points down. Two nodes on the same spot give an angle of 0 and a marker
// pointing right.
void VlmLayoutItemPolyline::drawMarker( QPainter *painter, MarkerMode mode, const QString &svgPath, QPointF tip, QPointF from, double mmToPixels ) const
{
  const double angle = std::atan2( tip.y() - from.y(), tip.x() - from.x() );
  const double width = mArrowHeadWidth * mmToPixels;
  painter->save();
  painter->translate( tip );
  // After this rotation the line runs along +x and ends at the origin.
  painter->rotate( angle * 180.0 / M_PI );
  if ( mode == ArrowHead )
  {
    // The tip sits exactly on the node and the head lies back over the line, as long as it is
    // wide. A 4 mm head at 10 pixels per millimetre has its back corners at (-40, -20) and (-40,
    // 20).
    QPolygonF head;
    head << QPointF( 0, 0 ) << QPointF( -width, -width / 2.0 ) << QPointF( -width, width / 2.0 ) << QPointF( 0, 0 );
    QPen pen( mArrowHeadStrokeColor );
    pen.setWidthF( mArrowHeadStrokeWidth * mmToPixels );
    pen.setJoinStyle( Qt::MiterJoin );
    // A Qt pen of width 0 still draws a one-pixel line, so a head without a stroke needs NoPen.
    painter->setPen( mArrowHeadStrokeWidth > 0 ? pen : QPen( Qt::NoPen ) );
    painter->setBrush( mArrowHeadFillColor );
    painter->drawPolygon( head );
  }
  else if ( mode == SvgMarker )
  {
    // Local files only; a missing or remote file draws the placeholder picture.
    QSvgRenderer renderer( VlmApplication::svgCache()->getImageData( svgPath ) );
    if ( renderer.isValid() )
    {
      const QSizeF viewBox = renderer.viewBoxF().size();
      // The width is fixed and the height follows the view box: one of 20 x 10 drawn 40 pixels
      // wide becomes 20 high. A view box without a width gives a square and avoids dividing by
      // zero.
      const double height = viewBox.width() > 0 ? width * viewBox.height() / viewBox.width() : width;
      // The marker's top points along the line.
      painter->rotate( 90 );
      // Unlike the arrow head, the SVG marker is centred on the node.
      renderer.render( painter, QRectF( -width / 2.0, -height / 2.0, width, height ) );
    }
  }
  painter->restore();
}

void VlmLayoutItemPolyline::_draw( VlmLayoutItemRenderContext &context, const QStyleOptionGraphicsItem * )
{
  VlmRenderContext &renderContext = context.renderContext();
  QPainter *painter = renderContext.painter();
  // The markers below read the second and the last but one node, so two nodes are the minimum.
  if ( !painter || mPolygon.size() < 2 )
    return;
  const QPolygonF line = nodesInPainterUnits( renderContext );
  if ( mPolylineStyleSymbol )
  {
    mPolylineStyleSymbol->startRender( renderContext );
    mPolylineStyleSymbol->renderPolyline( line, nullptr, renderContext );
    mPolylineStyleSymbol->stopRender( renderContext );
  }
  const double mmToPixels = renderContext.scaleFactor();
  // Markers are painted after the line so that they cover its ends, and they are drawn even when
  // there is no symbol. Each takes its direction from the segment at its own end; with two nodes
  // both use the same segment, in opposite directions.
  if ( mStartMarker != NoMarker )
    drawMarker( painter, mStartMarker, mStartMarkerFile, line.at( 0 ), line.at( 1 ), mmToPixels );
  if ( mEndMarker != NoMarker )
    drawMarker( painter, mEndMarker, mEndMarkerFile, line.at( line.size() - 1 ), line.at( line.size() - 2 ), mmToPixels );
}

void VlmLayoutItemPolyline::updateBoundingRect()
{
  double bleed = estimatedFrameBleed();
  if ( mStartMarker != NoMarker || mEndMarker != NoMarker )
  {
    // The heads are sized in millimetres.
    const double toLayout = mLayout ? 1.0 / VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), 96.0 ) : 1.0;
    // The larger of the two margins wins; they are not added. A 4 mm head with a 1 mm stroke needs
    // 5 mm, which is 0.5 units in a layout in centimetres.
    bleed = std::max( bleed, ( mArrowHeadWidth + mArrowHeadStrokeWidth ) * toLayout );
  }
  const QRectF bounds = rect().adjusted( -bleed, -bleed, bleed, bleed );
  if ( bounds != mCurrentRectangle )
  {
    // Qt's scene needs this call before the bounds change, or its index keeps the old area.
    // Unchanged bounds skip both steps.
    prepareGeometryChange();
    mCurrentRectangle = bounds;
  }
}

void VlmLayoutItemPolyline::_readXmlStyle( const QDomElement &elmt, const VlmReadWriteContext &context )
{
  const QDomElement styleElement = elmt.firstChildElement( QStringLiteral( "symbol" ) );
  if ( styleElement.isNull() )
  {
    mPolylineStyleSymbol.reset();
  }
  else
  {
    std::unique_ptr<VlmSymbol> loaded( VlmSymbolLayerUtils::loadSymbol( styleElement, context ) );
    // Only a line symbol is taken over. Anything else, null included, leaves the current symbol in
    // place, and the unique_ptr frees what was loaded.
    if ( dynamic_cast<VlmLineSymbol *>( loaded.get() ) )
      mPolylineStyleSymbol.reset( static_cast<VlmLineSymbol *>( loaded.release() ) );
  }
  refreshSymbol();
}

// An item without a symbol writes no element, and reading that back removes the symbol again.
void VlmLayoutItemPolyline::_writeXmlStyle( QDomDocument &doc, QDomElement &elmt, const VlmReadWriteContext &context ) const
{
  if ( mPolylineStyleSymbol )
    elmt.appendChild( VlmSymbolLayerUtils::saveSymbol( QString(), mPolylineStyleSymbol.get(), doc, context ) );
}

bool VlmLayoutItemPolyline::writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  VlmLayoutNodesItem::writePropertiesToElement( element, document, context );
  element.setAttribute( QStringLiteral( "arrowHeadWidth" ), QString::number( mArrowHeadWidth ) );
  element.setAttribute( QStringLiteral( "arrowHeadFillColor" ), VlmSymbolLayerUtils::encodeColor( mArrowHeadFillColor ) );
  element.setAttribute( QStringLiteral( "arrowHeadOutlineColor" ), VlmSymbolLayerUtils::encodeColor( mArrowHeadStrokeColor ) );
  element.setAttribute( QStringLiteral( "outlineWidth" ), QString::number( mArrowHeadStrokeWidth ) );
  element.setAttribute( QStringLiteral( "markerMode" ), mEndMarker );
  element.setAttribute( QStringLiteral( "startMarkerMode" ), mStartMarker );
  element.setAttribute( QStringLiteral( "endMarkerMode" ), mEndMarker );
  element.setAttribute( QStringLiteral( "startMarkerFile" ), context.pathResolver().writePath( mStartMarkerFile ) );
  element.setAttribute( QStringLiteral( "endMarkerFile" ), context.pathResolver().writePath( mEndMarkerFile ) );
  return true;
}

// Sets the fields directly instead of through the setters, so the bounds are worked out once at
// the end. That last call is needed because the base class has read its part before the marker
// modes and head sizes are known.
bool VlmLayoutItemPolyline::readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context )
{
  VlmLayoutNodesItem::readPropertiesFromElement( element, document, context );
  mArrowHeadWidth = element.attribute( QStringLiteral( "arrowHeadWidth" ), QStringLiteral( "4.0" ) ).toDouble();
  mArrowHeadFillColor = VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "arrowHeadFillColor" ), QStringLiteral( "0,0,0,255" ) ) );
  mArrowHeadStrokeColor = VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "arrowHeadOutlineColor" ), QStringLiteral( "0,0,0,255" ) ) );
  mArrowHeadStrokeWidth = element.attribute( QStringLiteral( "outlineWidth" ), QStringLiteral( "1.0" ) ).toDouble();
  const auto mode = [&element]( const QString &name ) {
    // A missing attribute or text that is not a number reads as 0, and a number outside the enum
    // falls back to NoMarker, so the cast cannot yield an unknown mode.
    const int value = element.attribute( name, QStringLiteral( "0" ) ).toInt();
    return ( value >= NoMarker && value <= SvgMarker ) ? static_cast<MarkerMode>( value ) : NoMarker;
  };
  mStartMarker = mode( QStringLiteral( "startMarkerMode" ) );
  mEndMarker = mode( QStringLiteral( "endMarkerMode" ) );
  mStartMarkerFile = context.pathResolver().readPath( element.attribute( QStringLiteral( "startMarkerFile" ) ) );
  mEndMarkerFile = context.pathResolver().readPath( element.attribute( QStringLiteral( "endMarkerFile" ) ) );
  updateBoundingRect();
  return true;
}
