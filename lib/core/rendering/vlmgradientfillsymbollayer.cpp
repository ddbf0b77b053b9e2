/*
 * Fills polygons with a linear, radial or conical gradient and converts the layer's settings to
 * and from a flat string map. Rendering places two reference points, given as fractions of a box
 * or as the polygon's centroid, spans the gradient between them, colours it with the stops from
 * gradientStops and leaves the drawing to the inherited polygon routine. The colour ramp is an
 * owned pointer, so copying and assigning clone it. create() and properties() share their key
 * names and must change together; the ramp's own entries live in the same map.
 */
#include "vlmgradientfillsymbollayer.h"
#include "vlmcolorbrewercolorramp.h"
#include "vlmcolorramp.h"
#include "vlmgradientcolorramp.h"
#include "vlmrandomcolorramp.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>
#include <QtMath>
#include <cmath>
#include <algorithm>

// The ramp starts out null, so even a fill of type ColorRamp paints from color to color2 until
// setColorRamp supplies one.
VlmGradientFillSymbolLayer::VlmGradientFillSymbolLayer( const QColor &color, const QColor &color2, GradientColorType colorType,
    GradientType gradientType, GradientCoordinateMode coordinateMode, GradientSpread spread )
  : mGradientColorType( colorType )
  , mColor2( color2 )
  , mGradientType( gradientType )
  , mCoordinateMode( coordinateMode )
  , mGradientSpread( spread )
{
  // mColor is inherited, and C++ does not allow a base class member in the initializer list.
  mColor = color;
}

// The ramp is held by a unique_ptr, so the copy needs its own clone; a null ramp stays null. A
// member added to the class has to be added here and in operator=, since both list the members by
// hand.
VlmGradientFillSymbolLayer::VlmGradientFillSymbolLayer( const VlmGradientFillSymbolLayer &other )
  : VlmFillSymbolLayer( other )
  , mGradientColorType( other.mGradientColorType )
  , mColor2( other.mColor2 )
  , mGradientRamp( other.mGradientRamp ? other.mGradientRamp->clone() : nullptr )
  , mGradientType( other.mGradientType )
  , mCoordinateMode( other.mCoordinateMode )
  , mGradientSpread( other.mGradientSpread )
  , mReferencePoint1( other.mReferencePoint1 )
  , mReferencePoint1IsCentroid( other.mReferencePoint1IsCentroid )
  , mReferencePoint2( other.mReferencePoint2 )
  , mReferencePoint2IsCentroid( other.mReferencePoint2IsCentroid )
  , mOffset( other.mOffset )
  , mOffsetUnit( other.mOffsetUnit )
  , mOffsetMapUnitScale( other.mOffsetMapUnitScale )
{}

// Unlike the copy constructor, which leaves the inherited state to the base copy constructor, this
// assigns the inherited members by name from mEnabled down to mAngle.
VlmGradientFillSymbolLayer &VlmGradientFillSymbolLayer::operator=( const VlmGradientFillSymbolLayer &other )
{
  if ( this == &other )
    return *this;
  mEnabled = other.mEnabled;
  mLocked = other.mLocked;
  mColor = other.mColor;
  mRenderingPass = other.mRenderingPass;
  mDataDefinedProperties = other.mDataDefinedProperties;
  mAngle = other.mAngle;
  mGradientColorType = other.mGradientColorType;
  mColor2 = other.mColor2;
  // The clone is made before reset() frees the ramp held so far, and assigning from a layer
  // without a ramp clears this one.
  mGradientRamp.reset( other.mGradientRamp ? other.mGradientRamp->clone() : nullptr );
  mGradientType = other.mGradientType;
  mCoordinateMode = other.mCoordinateMode;
  mGradientSpread = other.mGradientSpread;
  mReferencePoint1 = other.mReferencePoint1;
  mReferencePoint1IsCentroid = other.mReferencePoint1IsCentroid;
  mReferencePoint2 = other.mReferencePoint2;
  mReferencePoint2IsCentroid = other.mReferencePoint2IsCentroid;
  mOffset = other.mOffset;
  mOffsetUnit = other.mOffsetUnit;
  mOffsetMapUnitScale = other.mOffsetMapUnitScale;
  return *this;
}

// Defaulted here and not in the header because destroying the unique_ptr needs the complete
// VlmColorRamp type, which the header only forward declares.
VlmGradientFillSymbolLayer::~VlmGradientFillSymbolLayer() = default;

void VlmGradientFillSymbolLayer::setColorRamp( VlmColorRamp *ramp )
{
  // Resetting a unique_ptr to the pointer it already holds would delete the ramp and leave the
  // layer with a dangling pointer. This happens when a caller passes back the result of
  // colorRamp().
  if ( ramp == mGradientRamp.get() )
    return;
  mGradientRamp.reset( ramp );
}

// Chooses the ramp class from "rampType" and hands it the whole map, in which the ramp finds its
// settings next to those of the layer. The caller owns the result.
VlmColorRamp *VlmGradientFillSymbolLayer::rampFromProperties( const QMap<QString, QString> &props )
{
  const QString type = props.value( QStringLiteral( "rampType" ) );
  if ( type == QLatin1String( "gradient" ) )
    return VlmGradientColorRamp::create( props );
  if ( type == QLatin1String( "random" ) )
    return VlmLimitedRandomColorRamp::create( props );
  if ( type == QLatin1String( "colorbrewer" ) )
    return VlmColorBrewerColorRamp::create( props );
  // A missing or unknown type gives no ramp, and gradientStops then falls back to the two plain
  // colours.
  return nullptr;
}

// Merges the ramp into a map that may already hold entries; an entry with the same key is
// replaced. A null ramp leaves the map untouched, so no "rampType" is written and reading it back
// gives null again.
void VlmGradientFillSymbolLayer::rampToProperties( const VlmColorRamp *ramp, QMap<QString, QString> &props )
{
  if ( !ramp )
    return;
  props[QStringLiteral( "rampType" )] = ramp->type();
  const QMap<QString, QString> rampProps = ramp->properties();
  for ( auto it = rampProps.constBegin(); it != rampProps.constEnd(); ++it )
    props.insert( it.key(), it.value() );
}

// Starts from the constructor's defaults and overrides just the settings present in the map, so a
// partial or empty map still gives a usable layer. The caller owns the result.
VlmSymbolLayer *VlmGradientFillSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmGradientFillSymbolLayer();
  if ( props.contains( QStringLiteral( "type" ) ) )
  {
    const int v = props.value( QStringLiteral( "type" ) ).toInt();
    // The number is checked before the cast so that the enum holds a known value: 2 gives Conical,
    // while 7 or -1 falls back to Linear. Text that is not a number reads as 0, which is Linear as
    // well.
    layer->setGradientType( v >= Linear && v <= Conical ? static_cast<GradientType>( v ) : Linear );
  }
  if ( props.contains( QStringLiteral( "coordinate_mode" ) ) )
    layer->setCoordinateMode( props.value( QStringLiteral( "coordinate_mode" ) ).toInt() == Viewport ? Viewport : Feature );
  if ( props.contains( QStringLiteral( "spread" ) ) )
  {
    const int v = props.value( QStringLiteral( "spread" ) ).toInt();
    layer->setGradientSpread( v >= Pad && v <= Repeat ? static_cast<GradientSpread>( v ) : Pad );
  }
  if ( props.contains( QStringLiteral( "color_type" ) ) )
    layer->setGradientColorType( props.value( QStringLiteral( "color_type" ) ).toInt() == ColorRamp ? ColorRamp : SimpleTwoColor );
  if ( props.contains( QStringLiteral( "color" ) ) )
    layer->setColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "color" ) ) ) );
  if ( props.contains( QStringLiteral( "gradient_color2" ) ) )
    layer->setColor2( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "gradient_color2" ) ) ) );
  if ( props.contains( QStringLiteral( "reference_point1" ) ) )
    layer->setReferencePoint1( VlmSymbolLayerUtils::decodePoint( props.value( QStringLiteral( "reference_point1" ) ) ) );
  if ( props.contains( QStringLiteral( "reference_point1_iscentroid" ) ) )
    layer->setReferencePoint1IsCentroid( props.value( QStringLiteral( "reference_point1_iscentroid" ) ).toInt() );
  if ( props.contains( QStringLiteral( "reference_point2" ) ) )
    layer->setReferencePoint2( VlmSymbolLayerUtils::decodePoint( props.value( QStringLiteral( "reference_point2" ) ) ) );
  if ( props.contains( QStringLiteral( "reference_point2_iscentroid" ) ) )
    layer->setReferencePoint2IsCentroid( props.value( QStringLiteral( "reference_point2_iscentroid" ) ).toInt() );
  if ( props.contains( QStringLiteral( "angle" ) ) )
    layer->setAngle( props.value( QStringLiteral( "angle" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "offset" ) ) )
    layer->setOffset( VlmSymbolLayerUtils::decodePoint( props.value( QStringLiteral( "offset" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    layer->setOffsetUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    layer->setOffsetMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  // Without ramp entries this passes null, which leaves the layer in two colour mode in effect,
  // even when "color_type" asks for a ramp.
  layer->setColorRamp( rampFromProperties( props ) );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

QMap<QString, QString> VlmGradientFillSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  // The ramp goes in first so that the layer's own entries below win if a ramp setting has the
  // same key.
  rampToProperties( mGradientRamp.get(), map );
  map[QStringLiteral( "color" )] = VlmSymbolLayerUtils::encodeColor( mColor );
  map[QStringLiteral( "gradient_color2" )] = VlmSymbolLayerUtils::encodeColor( mColor2 );
  // The enums are stored as their numbers, which ties the map to the order of the enumerators in
  // the header.
  map[QStringLiteral( "color_type" )] = QString::number( mGradientColorType );
  map[QStringLiteral( "type" )] = QString::number( mGradientType );
  map[QStringLiteral( "coordinate_mode" )] = QString::number( mCoordinateMode );
  map[QStringLiteral( "spread" )] = QString::number( mGradientSpread );
  map[QStringLiteral( "reference_point1" )] = VlmSymbolLayerUtils::encodePoint( mReferencePoint1 );
  map[QStringLiteral( "reference_point1_iscentroid" )] = QString::number( mReferencePoint1IsCentroid );
  map[QStringLiteral( "reference_point2" )] = VlmSymbolLayerUtils::encodePoint( mReferencePoint2 );
  map[QStringLiteral( "reference_point2_iscentroid" )] = QString::number( mReferencePoint2IsCentroid );
  map[QStringLiteral( "angle" )] = QString::number( mAngle );
  map[QStringLiteral( "offset" )] = VlmSymbolLayerUtils::encodePoint( mOffset );
  map[QStringLiteral( "offset_unit" )] = VlmUnitTypes::encodeUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetMapUnitScale );
  return map;
}

VlmGradientFillSymbolLayer *VlmGradientFillSymbolLayer::clone() const
{
  return new VlmGradientFillSymbolLayer( *this );
}

// No brush is prepared here: the gradient depends on the box and centroid of the polygon, so
// renderPolygon builds it anew for each one.
void VlmGradientFillSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  prepareExpressions( context );
}

void VlmGradientFillSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  Q_UNUSED( context )
}

// Uses the shoelace formula, summing over the edges. For the square (0,0), (1,0), (1,1), (0,1) the
// cross products are 0, 1, 1, 0, so area is 2 and cx is 3, and 3 / (3 * 2) gives x = 0.5. The
// winding direction does not matter, because the sign of area cancels in the division.
QPointF VlmGradientFillSymbolLayer::polygonCentroid( const QPolygonF &points )
{
  double area = 0, cx = 0, cy = 0;
  const int n = points.size();
  for ( int i = 0; i < n; ++i )
  {
    const QPointF a = points.at( i );
    // The modulo joins the last point to the first, so an open ring is closed here. In a ring that
    // already repeats its first point the extra edge has a cross product of 0 and adds nothing.
    const QPointF b = points.at( ( i + 1 ) % n );
    const double cross = a.x() * b.y() - b.x() * a.y();
    area += cross;
    cx += ( a.x() + b.x() ) * cross;
    cy += ( a.y() + b.y() ) * cross;
  }
  // Points on one line, or a ring shrunk to a spot, have no area to divide by. The mean of the
  // points stands in, and an empty polygon gives (0, 0).
  if ( std::abs( area ) < 1e-12 )
  {
    QPointF mean( 0, 0 );
    for ( const QPointF &p : points )
      mean += p;
    return n > 0 ? mean / n : mean;
  }
  // area holds twice the signed area, so the usual divisor of six times the area becomes 3 * area.
  return QPointF( cx / ( 3.0 * area ), cy / ( 3.0 * area ) );
}

// Gives back at least two stops whatever the ramp holds. Alpha is passed through
// context.withOpacity for ramp colours and plain colours alike.
QGradientStops VlmGradientFillSymbolLayer::gradientStops( const QColor &color1, const QColor &color2, const VlmColorRamp *ramp,
    const VlmSymbolRenderContext &context )
{
  QGradientStops stops;
  if ( ramp && ramp->count() > 0 )
  {
    // A ramp of more stops than a gradient shows (a random ramp of any count, a ramp written
    // in Python) is sampled evenly over its stops, the first and the last kept.
    constexpr int MAX_GRADIENT_STOPS = 4096;
    const int count = ramp->count();
    const int used = std::min( count, MAX_GRADIENT_STOPS );
    for ( int k = 0; k < used; ++k )
    {
      // With 10001 stops, k = 0 picks stop 0, k = 1 picks round(10000 / 4095) = 2 and k = 4095
      // picks stop 10000. The product is computed in double because k * ( count - 1 ) could
      // overflow an int.
      const int i = used == count || used < 2 ? k : static_cast<int>( std::llround( static_cast<double>( k ) * ( count - 1 ) / ( used - 1 ) ) );
      const double v = ramp->value( i );
      // A NaN or infinite value has no place on the gradient and is skipped. The position is
      // clamped to 0..1, the range Qt accepts, while the colour is looked up with the unclamped
      // value.
      if ( std::isfinite( v ) )
        stops << QGradientStop( std::min( 1.0, std::max( 0.0, v ) ), context.withOpacity( ramp->color( v ) ) );
    }
    // One stop alone is repeated at 1.0, which gives a fill of a single colour.
    if ( stops.size() == 1 )
      stops << QGradientStop( 1.0, stops.first().second );
  }
  // Reached without a ramp, with an empty ramp, or when none of the ramp's values was finite.
  if ( stops.isEmpty() )
    stops << QGradientStop( 0.0, context.withOpacity( color1 ) ) << QGradientStop( 1.0, context.withOpacity( color2 ) );
  return stops;
}

// Builds the brush from the outer ring alone: box and centroid ignore the holes in rings, which
// matter only when the shape is drawn.
void VlmGradientFillSymbolLayer::renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p || points.size() < 3 )
    return;
  const VlmRenderContext &rc = context.renderContext();
  QRectF box;
  // Viewport mode measures against the whole paint device, so neighbouring polygons show parts of
  // one common gradient. Without a device it falls back to the polygon's own box, as in Feature
  // mode.
  if ( mCoordinateMode == Viewport && p->device() )
    box = QRectF( 0, 0, p->device()->width(), p->device()->height() );
  else
    box = points.boundingRect();
  const QPointF centroid = polygonCentroid( points );
  // Reference points are fractions of the box: in a box with left 10 and width 200, x = 0.5 lands
  // at 110. The centroid flag overrides the fraction.
  const QPointF p1 = mReferencePoint1IsCentroid ? centroid
                     : QPointF( box.left() + mReferencePoint1.x() * box.width(), box.top() + mReferencePoint1.y() * box.height() );
  const QPointF p2 = mReferencePoint2IsCentroid ? centroid
                     : QPointF( box.left() + mReferencePoint2.x() * box.width(), box.top() + mReferencePoint2.y() * box.height() );
  // A selected feature gets the selection colour at both ends, so the gradient becomes a flat
  // fill. Otherwise the ramp is used only in ColorRamp mode; in SimpleTwoColor mode it is kept but
  // passed as null.
  const QGradientStops stops = context.selected()
                               ? QGradientStops() << QGradientStop( 0, rc.selectionColor() ) << QGradientStop( 1, rc.selectionColor() )
                               : gradientStops( mColor, mColor2, mGradientColorType == ColorRamp ? mGradientRamp.get() : nullptr, context );
  QGradient gradient;
  switch ( mGradientType )
  {
    case Linear:
      gradient = QLinearGradient( p1, p2 );
      break;
    case Radial:
      // The first point is the centre and the distance to the second is the radius, so the second
      // point lies on the outer rim.
      gradient = QRadialGradient( p1, QLineF( p1, p2 ).length() );
      break;
    case Conical:
      // QLineF::angle() and QConicalGradient both measure degrees counterclockwise from the x
      // axis, so the line's angle can be passed on unchanged.
      gradient = QConicalGradient( p1, QLineF( p1, p2 ).angle() );
      break;
  }
  // Stops and spread have to follow the switch, because the assignments there replace the whole
  // gradient object. Qt ignores the spread for conical gradients.
  gradient.setStops( stops );
  gradient.setSpread( mGradientSpread == Reflect ? QGradient::ReflectSpread : mGradientSpread == Repeat ? QGradient::RepeatSpread : QGradient::PadSpread );
  QBrush brush( gradient );
  if ( !qFuzzyIsNull( mAngle ) )
  {
    // Turn the gradient about the centre of its box.
    QTransform t;
    // QTransform applies the last call first: the box centre moves to the origin, the gradient
    // turns, and the centre moves back. On the painter's downward y axis the negated angle turns
    // it counterclockwise.
    t.translate( box.center().x(), box.center().y() );
    t.rotate( -mAngle );
    t.translate( -box.center().x(), -box.center().y() );
    brush.setTransform( t );
  }
  const QPointF offset( rc.convertToPainterUnits( mOffset.x(), mOffsetUnit, mOffsetMapUnitScale ),
                        rc.convertToPainterUnits( mOffset.y(), mOffsetUnit, mOffsetMapUnitScale ) );
  p->save();
  p->setRenderHint( QPainter::Antialiasing, rc.drawsAntialiased() );
  p->setPen( Qt::NoPen );
  p->setBrush( brush );
  // Moving the painter, and not the points, shifts the gradient along with the shape; restore()
  // undoes it.
  if ( !offset.isNull() )
    p->translate( offset );
  _renderPolygon( p, points, rings, context );
  p->restore();
}

double VlmGradientFillSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  // The larger offset component is enough to cover the shift on either axis: an offset of (3, -5)
  // reports 5 units, converted to painter units.
  return context.convertToPainterUnits( std::max( std::abs( mOffset.x() ), std::abs( mOffset.y() ) ), mOffsetUnit, mOffsetMapUnitScale );
}

void VlmGradientFillSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  // The offset is the one length this layer keeps in a unit of its own; the reference points are
  // fractions and have none.
  mOffsetUnit = unit;
}

VlmUnitTypes::RenderUnit VlmGradientFillSymbolLayer::outputUnit() const
{
  return mOffsetUnit;
}

void VlmGradientFillSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  mOffsetMapUnitScale = scale;
}

VlmMapUnitScale VlmGradientFillSymbolLayer::mapUnitScale() const
{
  return mOffsetMapUnitScale;
}
