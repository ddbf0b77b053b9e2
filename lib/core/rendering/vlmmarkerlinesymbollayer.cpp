/*
 * Draws copies of a marker symbol along a line: at a fixed interval, at its vertices or at its
 * middle. renderPolyline shifts the line sideways by the offset in painter units and hands it to
 * the routine for the chosen placement, which works out points and angles and draws them through
 * renderMarker. One marker is shared by all these draws, so its line angle and opacity are changed
 * and put back as drawing goes on. startRender has to come before drawing and stopRender after it,
 * as both are passed on to the marker. The settings can also be written to and read from a string
 * map or SLD.
 */
#include "vlmmarkerlinesymbollayer.h"
#include "vlmmarkersymbol.h"
#include "vlmmarkersymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QLineF>
#include <QtMath>
#include <cmath>

namespace
{
  // Markers drawn along one line at most: a guard against tiny intervals on huge lines.
  constexpr int MAX_MARKERS = 100000;

  // Degrees from the x axis, between -180 and 180. With device y growing downwards, a line from
  // (0, 0) to (0, 10) gives 90 and points down the screen. Two equal points give 0.
  double segmentAngle( QPointF a, QPointF b )
  {
    return qRadiansToDegrees( std::atan2( b.y() - a.y(), b.x() - a.x() ) );
  }
}

// A default simple marker is built at once, so a new layer can draw before setSubSymbol is called.
VlmMarkerLineSymbolLayer::VlmMarkerLineSymbolLayer( bool rotateMarker, double interval )
  : mRotateMarker( rotateMarker )
  , mInterval( interval )
  , mMarker( VlmMarkerSymbol::createSimple( QMap<QString, QString>() ) )
{
  mColor = mMarker->color();
}

// The marker is cloned and not shared: each layer owns its marker, and drawing changes the
// marker's state.
VlmMarkerLineSymbolLayer::VlmMarkerLineSymbolLayer( const VlmMarkerLineSymbolLayer &other )
  : VlmLineSymbolLayer( other )
  , mRotateMarker( other.mRotateMarker )
  , mInterval( other.mInterval )
  , mIntervalUnit( other.mIntervalUnit )
  , mIntervalMapUnitScale( other.mIntervalMapUnitScale )
  , mPlacement( other.mPlacement )
  , mOffsetAlongLine( other.mOffsetAlongLine )
  , mOffsetAlongLineUnit( other.mOffsetAlongLineUnit )
  , mOffsetAlongLineMapUnitScale( other.mOffsetAlongLineMapUnitScale )
  , mMarker( other.mMarker ? other.mMarker->clone() : nullptr )
{}

VlmMarkerLineSymbolLayer::~VlmMarkerLineSymbolLayer() = default;

// A key that is absent leaves the member's default in place, so a partial map will do. The layer
// is made with new and handed to the caller.
VlmSymbolLayer *VlmMarkerLineSymbolLayer::create( const QMap<QString, QString> &props )
{
  // Rotation is off only for "0"; a missing key or other text turns it on.
  const bool rotate = props.value( QStringLiteral( "rotate" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
  double interval = 3;
  if ( props.contains( QStringLiteral( "interval" ) ) )
    interval = props.value( QStringLiteral( "interval" ) ).toDouble();
  auto *layer = new VlmMarkerLineSymbolLayer( rotate, interval );
  if ( props.contains( QStringLiteral( "offset" ) ) )
    layer->setOffset( props.value( QStringLiteral( "offset" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    layer->setOffsetUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    layer->setOffsetMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "interval_unit" ) ) )
    layer->setIntervalUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "interval_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "interval_map_unit_scale" ) ) )
    layer->setIntervalMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "interval_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_along_line" ) ) )
    layer->setOffsetAlongLine( props.value( QStringLiteral( "offset_along_line" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "offset_along_line_unit" ) ) )
    layer->setOffsetAlongLineUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "offset_along_line_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_along_line_map_unit_scale" ) ) )
    layer->setOffsetAlongLineMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "offset_along_line_map_unit_scale" ) ) ) );
  // A missing or unknown name ends up as Interval. The names have to match the table in
  // properties().
  const QString placement = props.value( QStringLiteral( "placement" ) );
  if ( placement == QLatin1String( "vertex" ) )
    layer->setPlacement( Vertex );
  else if ( placement == QLatin1String( "lastvertex" ) )
    layer->setPlacement( LastVertex );
  else if ( placement == QLatin1String( "firstvertex" ) )
    layer->setPlacement( FirstVertex );
  else if ( placement == QLatin1String( "centralpoint" ) )
    layer->setPlacement( CentralPoint );
  else if ( placement == QLatin1String( "curvepoint" ) )
    layer->setPlacement( CurvePoint );
  else
    layer->setPlacement( Interval );
  if ( props.contains( QStringLiteral( "ring_filter" ) ) )
  {
    // The range is tested before the cast, so a number outside it, such as -1, becomes AllRings.
    const int f = props.value( QStringLiteral( "ring_filter" ) ).toInt();
    layer->setRingFilter( f >= AllRings && f <= InteriorRingsOnly ? static_cast<RenderRingFilter>( f ) : AllRings );
  }
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

// Writes the keys that create() reads, so the two have to change together. The marker itself is
// not in the map: a layer rebuilt from it has the default marker until setSubSymbol is called.
QMap<QString, QString> VlmMarkerLineSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "rotate" )] = mRotateMarker ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  // QString::number keeps six significant digits by default, so 12.3456789 is stored as 12.3457.
  map[QStringLiteral( "interval" )] = QString::number( mInterval );
  map[QStringLiteral( "interval_unit" )] = VlmUnitTypes::encodeUnit( mIntervalUnit );
  map[QStringLiteral( "interval_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mIntervalMapUnitScale );
  map[QStringLiteral( "offset" )] = QString::number( mOffset );
  map[QStringLiteral( "offset_unit" )] = VlmUnitTypes::encodeUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetMapUnitScale );
  map[QStringLiteral( "offset_along_line" )] = QString::number( mOffsetAlongLine );
  map[QStringLiteral( "offset_along_line_unit" )] = VlmUnitTypes::encodeUnit( mOffsetAlongLineUnit );
  map[QStringLiteral( "offset_along_line_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetAlongLineMapUnitScale );
  // Indexed by the Placement value, so the order must follow the enum: LastVertex is 2 and picks
  // "lastvertex".
  static const char *const NAMES[] = { "interval", "vertex", "lastvertex", "firstvertex", "centralpoint", "curvepoint" };
  map[QStringLiteral( "placement" )] = QString::fromLatin1( NAMES[mPlacement] );
  map[QStringLiteral( "ring_filter" )] = QString::number( mRingFilter );
  return map;
}

VlmMarkerLineSymbolLayer *VlmMarkerLineSymbolLayer::clone() const
{
  return new VlmMarkerLineSymbolLayer( *this );
}

// The marker has to be coloured too, since color() reads it from there and uses mColor only when
// there is no marker.
void VlmMarkerLineSymbolLayer::setColor( const QColor &color )
{
  mColor = color;
  if ( mMarker )
    mMarker->setColor( color );
}

QColor VlmMarkerLineSymbolLayer::color() const
{
  return mMarker ? mMarker->color() : mColor;
}

// The layer keeps ownership. The pointer holds until setSubSymbol puts another marker in place or
// the layer is destroyed.
VlmSymbol *VlmMarkerLineSymbolLayer::subSymbol()
{
  return mMarker.get();
}

// Takes ownership even when it fails: a symbol of another type is deleted, so the caller must not
// touch it after false is returned. The old marker then stays in use.
bool VlmMarkerLineSymbolLayer::setSubSymbol( VlmSymbol *symbol )
{
  // The layer's own sub-symbol given again stays as it is.
  if ( symbol && symbol == mMarker.get() )
    return true;
  if ( !symbol || symbol->type() != VlmSymbol::Marker )
  {
    // Deleting null does nothing, so both refused cases can share this line.
    delete symbol;
    return false;
  }
  // This deletes the old marker, and pointers to it from subSymbol() become invalid. Without the
  // test for the same symbol at the top, it would delete the very marker it is given.
  mMarker.reset( static_cast<VlmMarkerSymbol *>( symbol ) );
  mColor = mMarker->color();
  return true;
}

// The marker's size stands for the line's width. setSize scales the marker's layers in proportion,
// so a marker of several layers keeps its look.
void VlmMarkerLineSymbolLayer::setWidth( double width )
{
  if ( mMarker )
    mMarker->setSize( width );
}

double VlmMarkerLineSymbolLayer::width() const
{
  return mMarker ? mMarker->size() : 0.0;
}

void VlmMarkerLineSymbolLayer::setDataDefinedProperty( VlmSymbolLayer::Property key, const VlmProperty &property )
{
  // A data-defined width is the size of the markers.
  if ( key == PropertyWidth && mMarker && property )
    mMarker->setDataDefinedSize( property );
  VlmLineSymbolLayer::setDataDefinedProperty( key, property );
}

void VlmMarkerLineSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  prepareExpressions( context );
  if ( mMarker )
  {
    mMarker->setOpacity( mMarker->opacity() );
    mMarker->startRender( context.renderContext(), context.fields() );
  }
}

void VlmMarkerLineSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  if ( mMarker )
    mMarker->stopRender( context.renderContext() );
}

// Draws one marker at a point in painter units, with the angle in degrees. It uses mMarker without
// a test, so a caller must have checked it, as the three placement routines do.
void VlmMarkerLineSymbolLayer::renderMarker( QPointF point, double angle, VlmSymbolRenderContext &context )
{
  if ( mRotateMarker )
    mMarker->setLineAngle( angle );
  // The context's opacity is multiplied in for this one draw: a marker at 0.8 in a context at 0.5
  // is drawn at 0.4. The old value must be put back afterwards, or the next marker would be drawn
  // at 0.2.
  const double opacity = mMarker->opacity();
  mMarker->setOpacity( opacity * context.opacity() );
  // The -1 asks for all enabled marker layers of the symbol, not for a single one.
  mMarker->renderPoint( point, context.feature(), context.renderContext(), -1, context.selected() );
  mMarker->setOpacity( opacity );
}

void VlmMarkerLineSymbolLayer::renderPolyline( const QPolygonF &points, VlmSymbolRenderContext &context )
{
  if ( !mMarker || points.size() < 1 || !context.renderContext().painter() )
    return;
  const VlmRenderContext &rc = context.renderContext();
  // The sideways offset is applied once, here. The placement routines get the shifted line and
  // must not add it again.
  const QPolygonF line = offsetPolyline( points, rc.convertToPainterUnits( mOffset, mOffsetUnit, mOffsetMapUnitScale ) );
  switch ( mPlacement )
  {
    case Interval:
      renderPolylineInterval( line, context );
      break;
    case CentralPoint:
      renderPolylineCentral( line, context );
      break;
    case Vertex:
    case LastVertex:
    case FirstVertex:
    case CurvePoint:
      renderPolylineVertex( line, context, mPlacement );
      break;
  }
  // The marker is used again for the next line, so the angle of the last segment must not stay on
  // it.
  mMarker->setLineAngle( 0 );
}

void VlmMarkerLineSymbolLayer::renderPolygonStroke( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  VlmLineSymbolLayer::renderPolygonStroke( points, rings, context );
}

// Walks the line once and carries the distance left at a segment's end over to the next, so the
// spacing runs on round corners. With an interval of 4 and segments of 10 and 6, markers fall at
// 0, 4 and 8 on the first; the next one at 12 becomes 2 on the second, followed by 6.
void VlmMarkerLineSymbolLayer::renderPolylineInterval( const QPolygonF &points, VlmSymbolRenderContext &context )
{
  if ( !mMarker || points.size() < 2 )
    return;
  const VlmRenderContext &rc = context.renderContext();
  const double interval = rc.convertToPainterUnits( mInterval, mIntervalUnit, mIntervalMapUnitScale );
  // The negated test also catches NaN. An interval of 0 would never move next forward.
  if ( !( interval > 0 ) || !std::isfinite( interval ) )
    return;
  double start = rc.convertToPainterUnits( mOffsetAlongLine, mOffsetAlongLineUnit, mOffsetAlongLineMapUnitScale );
  if ( !std::isfinite( start ) )
    return;
  // Wraps the start to within one interval, so the markers fill the line from its beginning. With
  // an interval of 10, an offset of 23 starts at 3, and one of -3 starts at 7.
  start = std::fmod( start, interval );
  if ( start < 0 )
    start += interval;
  // Distance along the line of the next marker, measured from the current segment's start.
  double next = start;
  // Counts over the whole line and not per segment, which is why both loops test it.
  int count = 0;
  for ( int i = 1; i < points.size() && count < MAX_MARKERS; ++i )
  {
    const QPointF a = points.at( i - 1 );
    const QPointF b = points.at( i );
    const double len = QLineF( a, b ).length();
    const double angle = segmentAngle( a, b );
    // The tolerance keeps a marker due right at the segment's end when rounding puts next a little
    // past len. It is drawn with this segment's angle, and as next then moves on, it is not drawn
    // again at the start of the following segment.
    while ( next <= len + 1e-9 && count < MAX_MARKERS )
    {
      // A segment without length cannot be divided by; a marker due there sits on its start point.
      const double t = len > 0 ? next / len : 0.0;
      renderMarker( a + ( b - a ) * t, angle, context );
      next += interval;
      ++count;
      // Tested after each marker, so that a cancelled render stops in the middle of a long line.
      if ( rc.renderingStopped() )
        return;
    }
    // Makes next relative to the following segment's start. A segment shorter than next gets no
    // marker and only takes its length off the distance.
    next -= len;
  }
}

// Fewer than two points, or a vertex outside the line, give 0. The ends of an open line have one
// segment only and take its angle.
double VlmMarkerLineSymbolLayer::markerAngle( const QPolygonF &points, bool isRing, int vertex )
{
  const int n = points.size();
  if ( n < 2 || vertex < 0 || vertex >= n )
    return 0.0;
  if ( vertex == 0 && !isRing )
    return segmentAngle( points.at( 0 ), points.at( 1 ) );
  if ( vertex == n - 1 && !isRing )
    return segmentAngle( points.at( n - 2 ), points.at( n - 1 ) );
  QPointF prev, next;
  const QPointF here = points.at( vertex );
  // A ring's first and last points are the same, so the neighbour before vertex 0 is point n - 2;
  // point n - 1 would give a segment without length. In a ring of 5 points, vertex 0 lies between
  // points 3 and 1.
  if ( isRing && ( vertex == 0 || vertex == n - 1 ) )
  {
    prev = points.at( n >= 3 ? n - 2 : 0 );
    next = points.at( 1 );
  }
  else
  {
    prev = points.at( vertex - 1 );
    next = points.at( vertex + 1 );
  }
  // Unit vectors are added because angles cannot be averaged across the jump at 180 degrees: 170
  // and -170 have a plain mean of 0, while their vectors add up to a direction of 180.
  const double a1 = std::atan2( here.y() - prev.y(), here.x() - prev.x() );
  const double a2 = std::atan2( next.y() - here.y(), next.x() - here.x() );
  // The mean direction of the two segments.
  return qRadiansToDegrees( std::atan2( std::sin( a1 ) + std::sin( a2 ), std::cos( a1 ) + std::cos( a2 ) ) );
}

// FirstVertex and LastVertex draw one marker, which the offset along the line can move. Other
// placements draw one at each vertex, without that offset.
void VlmMarkerLineSymbolLayer::renderPolylineVertex( const QPolygonF &points, VlmSymbolRenderContext &context, Placement placement )
{
  if ( !mMarker || points.isEmpty() )
    return;
  // A line counts as a ring when its last point repeats the first.
  const bool isRing = points.size() > 2 && points.first() == points.last();
  if ( placement == FirstVertex || placement == LastVertex )
  {
    const int v = placement == FirstVertex ? 0 : points.size() - 1;
    QPointF pt = points.at( v );
    const double offset = context.renderContext().convertToPainterUnits( mOffsetAlongLine, mOffsetAlongLineUnit, mOffsetAlongLineMapUnitScale );
    // With false for isRing, the end of a closed line also takes the angle of its own segment, so
    // the shift below runs along that segment and not along a mean direction.
    const double angle = markerAngle( points, false, v );
    if ( !qFuzzyIsNull( offset ) && points.size() > 1 )
    {
      // Move inwards along the line.
      const double rad = qDegreesToRadians( angle );
      // The angle points the way the line runs, so inwards is forwards from the first vertex and
      // backwards from the last. On a line from (0, 0) to (100, 0), an offset of 5 puts the marker
      // at (5, 0) or (95, 0).
      const double sign = placement == FirstVertex ? 1.0 : -1.0;
      pt += QPointF( std::cos( rad ), std::sin( rad ) ) * offset * sign;
    }
    renderMarker( pt, angle, context );
    return;
  }
  // A ring's closing point is left out, or two markers would lie on top of each other there.
  const int last = isRing ? points.size() - 1 : points.size();
  for ( int i = 0; i < last && i < MAX_MARKERS; ++i )
    renderMarker( points.at( i ), markerAngle( points, isRing, i ), context );
}

// Measures the line first, then walks to half its length. With segments of 10 and 30, half is 20:
// the first takes off 10, and the marker sits 10 into the second, at t = 1/3, with that segment's
// angle.
void VlmMarkerLineSymbolLayer::renderPolylineCentral( const QPolygonF &points, VlmSymbolRenderContext &context )
{
  if ( !mMarker || points.size() < 2 )
    return;
  double total = 0;
  for ( int i = 1; i < points.size(); ++i )
    total += QLineF( points.at( i - 1 ), points.at( i ) ).length();
  double half = total / 2.0;
  for ( int i = 1; i < points.size(); ++i )
  {
    const QPointF a = points.at( i - 1 );
    const QPointF b = points.at( i );
    const double len = QLineF( a, b ).length();
    // The last segment is taken in any case, since rounding can leave half slightly above its
    // length. The min() below then holds the marker at the line's end.
    if ( half <= len || i == points.size() - 1 )
    {
      const double t = len > 0 ? std::min( 1.0, half / len ) : 0.0;
      renderMarker( a + ( b - a ) * t, segmentAngle( a, b ), context );
      return;
    }
    half -= len;
  }
}

// The sideways offset is added because it moves the markers away from the line. Its sign only
// picks the side, so the absolute value counts.
double VlmMarkerLineSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  if ( !mMarker )
    return 0;
  // The marker's layers are drawn at the same point, so the largest bleed counts, not the sum.
  double bleed = 0;
  for ( VlmSymbolLayer *l : mMarker->symbolLayers() )
    bleed = std::max( bleed, l->estimateMaxBleed( context ) );
  return bleed + context.convertToPainterUnits( std::abs( mOffset ), mOffsetUnit, mOffsetMapUnitScale );
}

// The units added by this class must follow the base class's, or outputUnit() would find a mix and
// report it as unknown.
void VlmMarkerLineSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  VlmLineSymbolLayer::setOutputUnit( unit );
  mIntervalUnit = unit;
  mOffsetAlongLineUnit = unit;
  if ( mMarker )
    mMarker->setOutputUnit( unit );
}

VlmUnitTypes::RenderUnit VlmMarkerLineSymbolLayer::outputUnit() const
{
  const VlmUnitTypes::RenderUnit unit = VlmLineSymbolLayer::outputUnit();
  return unit == mIntervalUnit && unit == mOffsetAlongLineUnit ? unit : VlmUnitTypes::RenderUnknownUnit;
}

void VlmMarkerLineSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  VlmLineSymbolLayer::setMapUnitScale( scale );
  mIntervalMapUnitScale = scale;
  mOffsetAlongLineMapUnitScale = scale;
}

// When the scales differ, the result is a default one, which sets no limits.
VlmMapUnitScale VlmMarkerLineSymbolLayer::mapUnitScale() const
{
  const VlmMapUnitScale s = VlmLineSymbolLayer::mapUnitScale();
  return s == mIntervalMapUnitScale && s == mOffsetAlongLineMapUnitScale ? s : VlmMapUnitScale();
}

// The marker's expressions may read fields of their own; without this the caller would not learn
// of them.
QSet<QString> VlmMarkerLineSymbolLayer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attrs = VlmSymbolLayer::usedAttributes( context );
  if ( mMarker )
    attrs.unite( mMarker->usedAttributes( context ) );
  return attrs;
}

// Writes a line symbolizer whose stroke repeats a graphic, with the interval as the gap. The
// placement and the offset along the line are not written, so createFromSld gives back a line with
// markers at intervals.
void VlmMarkerLineSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  if ( !mMarker )
    return;
  QDomElement symbolizerElem = doc.createElement( QStringLiteral( "se:LineSymbolizer" ) );
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizerElem.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizerElem );
  QDomElement strokeElem = doc.createElement( QStringLiteral( "se:Stroke" ) );
  symbolizerElem.appendChild( strokeElem );
  QDomElement graphicStrokeElem = doc.createElement( QStringLiteral( "se:GraphicStroke" ) );
  strokeElem.appendChild( graphicStrokeElem );
  // The markers' graphic: the first marker layer writes it.
  for ( VlmSymbolLayer *l : mMarker->symbolLayers() )
  {
    if ( auto *ml = dynamic_cast<VlmMarkerSymbolLayer *>( l ) )
    {
      ml->writeSldMarker( doc, graphicStrokeElem, props );
      break;
    }
  }
  QDomElement gapElem = doc.createElement( QStringLiteral( "se:Gap" ) );
  gapElem.appendChild( doc.createTextNode( QString::number( VlmSymbolLayerUtils::rescaleUom( mInterval, mIntervalUnit, props ) ) ) );
  graphicStrokeElem.appendChild( gapElem );
  // A zero offset is left out, and createFromSld then leaves the offset at its default.
  if ( !qFuzzyIsNull( mOffset ) )
  {
    QDomElement offsetElem = doc.createElement( QStringLiteral( "se:PerpendicularOffset" ) );
    offsetElem.appendChild( doc.createTextNode( QString::number( VlmSymbolLayerUtils::rescaleUom( mOffset, mOffsetUnit, props ) ) ) );
    symbolizerElem.appendChild( offsetElem );
  }
}

// Returns null when the element has no graphic stroke, otherwise a new layer for the caller to
// own.
VlmSymbolLayer *VlmMarkerLineSymbolLayer::createFromSld( QDomElement &element )
{
  // Looks through direct children only, with or without a prefix: "Stroke" finds "se:Stroke",
  // while the colon in the test keeps "se:GraphicStroke" out. If nothing fits, the result is a
  // null element, which has no children either, so lookups can be nested without a test between
  // them.
  auto childNamed = []( const QDomElement & parent, const QString & name )
  {
    for ( QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      if ( c.tagName() == name || c.tagName().endsWith( ':' + name ) )
        return c;
    return QDomElement();
  };
  QDomElement graphicStroke = childNamed( childNamed( element, QStringLiteral( "Stroke" ) ), QStringLiteral( "GraphicStroke" ) );
  if ( graphicStroke.isNull() )
    return nullptr;
  double interval = 3;
  bool ok = false;
  // A missing gap has empty text, which sets ok to false, so the default of 3 stays. A gap of zero
  // or less is passed over too.
  const double gap = childNamed( graphicStroke, QStringLiteral( "Gap" ) ).text().toDouble( &ok );
  if ( ok && gap > 0 )
    interval = gap;
  auto *layer = new VlmMarkerLineSymbolLayer( true, interval );
  QDomElement graphic = childNamed( graphicStroke, QStringLiteral( "Graphic" ) );
  if ( !graphic.isNull() )
  {
    QString name;
    QColor color, strokeColor;
    Qt::PenStyle strokeStyle;
    double strokeWidth = 0, size = 0;
    // When this returns false, the layer keeps the default marker from its constructor.
    if ( VlmSymbolLayerUtils::wellKnownMarkerFromSld( graphic, name, color, strokeColor, strokeStyle, strokeWidth, size ) )
    {
      QMap<QString, QString> props;
      props[QStringLiteral( "name" )] = name;
      // Only values that were found go into the map, which leaves the rest to the marker's own
      // defaults.
      if ( color.isValid() )
        props[QStringLiteral( "color" )] = VlmSymbolLayerUtils::encodeColor( color );
      if ( strokeColor.isValid() )
        props[QStringLiteral( "outline_color" )] = VlmSymbolLayerUtils::encodeColor( strokeColor );
      if ( size > 0 )
        props[QStringLiteral( "size" )] = QString::number( size );
      layer->setSubSymbol( VlmMarkerSymbol::createSimple( props ) );
    }
  }
  const double offset = childNamed( element, QStringLiteral( "PerpendicularOffset" ) ).text().toDouble( &ok );
  if ( ok )
    layer->setOffset( offset );
  return layer;
}
