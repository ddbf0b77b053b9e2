/*
 * Draws a line as a filled arrow: sizes are converted to painter units, the outline is computed as
 * a closed polygon, and a fill sub-symbol paints it. renderPolyline() offsets the line, then
 * passes it whole or segment by segment to arrowPolygon(), which is pure geometry and touches no
 * member. The layer owns the sub-symbol and forwards colour, attribute queries and the start and
 * stop of rendering to it, so startRender() has to come before drawing and stopRender() after it.
 * create() and properties() translate the settings from and to a string map and must agree on its
 * keys.
 */
#include "vlmarrowsymbollayer.h"
#include "vlmfillsymbol.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QLineF>
#include <cmath>

VlmArrowSymbolLayer::VlmArrowSymbolLayer()
  : mSymbol( VlmFillSymbol::createSimple( QMap<QString, QString>() ) )
{
  // The inherited colour starts equal to the sub-symbol's, so color() gives the same answer from
  // either source.
  mColor = mSymbol->color();
}

// Copies the sub-symbol deeply, since two layers holding one pointer would both delete it. A field
// added to the class must be added to this list too, or clones silently fall back to its default;
// inherited fields are left to the base copy constructor.
VlmArrowSymbolLayer::VlmArrowSymbolLayer( const VlmArrowSymbolLayer &other )
  : VlmLineSymbolLayer( other )
  , mSymbol( other.mSymbol ? other.mSymbol->clone() : nullptr )
  , mArrowWidth( other.mArrowWidth ), mArrowWidthUnit( other.mArrowWidthUnit ), mArrowWidthUnitScale( other.mArrowWidthUnitScale )
  , mArrowStartWidth( other.mArrowStartWidth ), mArrowStartWidthUnit( other.mArrowStartWidthUnit ), mArrowStartWidthUnitScale( other.mArrowStartWidthUnitScale )
  , mHeadLength( other.mHeadLength ), mHeadLengthUnit( other.mHeadLengthUnit ), mHeadLengthUnitScale( other.mHeadLengthUnitScale )
  , mHeadThickness( other.mHeadThickness ), mHeadThicknessUnit( other.mHeadThicknessUnit ), mHeadThicknessUnitScale( other.mHeadThicknessUnitScale )
  , mHeadType( other.mHeadType ), mArrowType( other.mArrowType ), mIsCurved( other.mIsCurved ), mIsRepeated( other.mIsRepeated )
{}

// Defined here, where VlmFillSymbol is a complete type; the header only declares it, and deleting
// through the unique_ptr needs the full class.
VlmArrowSymbolLayer::~VlmArrowSymbolLayer() = default;

VlmSymbolLayer *VlmArrowSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *l = new VlmArrowSymbolLayer();
  // A missing key, unreadable text, or a parsed infinity or NaN gives the default, so no
  // non-finite size gets into the geometry from the map.
  auto num = [&props]( const char *key, double def )
  {
    bool ok = false;
    const double v = props.value( QString::fromLatin1( key ) ).toDouble( &ok );
    return ok && std::isfinite( v ) ? v : def;
  };
  // Millimetres stand in for an absent key only; a key that is present goes to the decoder
  // whatever its text.
  auto unit = [&props]( const char *key )
  {
    return props.contains( QString::fromLatin1( key ) ) ? VlmUnitTypes::decodeRenderUnit( props.value( QString::fromLatin1( key ) ) ) : VlmUnitTypes::RenderMillimeters;
  };
  auto scale = [&props]( const char *key )
  {
    return VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QString::fromLatin1( key ) ) );
  };
  l->setArrowWidth( num( "arrow_width", 1.0 ) );
  l->setArrowWidthUnit( unit( "arrow_width_unit" ) );
  l->setArrowWidthUnitScale( scale( "arrow_width_unit_scale" ) );
  l->setArrowStartWidth( num( "arrow_start_width", 1.0 ) );
  l->setArrowStartWidthUnit( unit( "arrow_start_width_unit" ) );
  l->setArrowStartWidthUnitScale( scale( "arrow_start_width_unit_scale" ) );
  l->setHeadLength( num( "head_length", 1.5 ) );
  l->setHeadLengthUnit( unit( "head_length_unit" ) );
  l->setHeadLengthUnitScale( scale( "head_length_unit_scale" ) );
  l->setHeadThickness( num( "head_thickness", 1.5 ) );
  l->setHeadThicknessUnit( unit( "head_thickness_unit" ) );
  l->setHeadThicknessUnitScale( scale( "head_thickness_unit_scale" ) );
  const int head = props.value( QStringLiteral( "head_type" ) ).toInt();
  // The range check comes before the cast, so the enum never holds an unlisted value: "2" gives
  // HeadDouble, while "7" or a missing key gives HeadSingle.
  l->setHeadType( head >= HeadSingle && head <= HeadDouble ? static_cast<HeadType>( head ) : HeadSingle );
  const int arrow = props.value( QStringLiteral( "arrow_type" ) ).toInt();
  l->setArrowType( arrow >= ArrowPlain && arrow <= ArrowRightHalf ? static_cast<ArrowType>( arrow ) : ArrowPlain );
  // Any text but "0" counts as true, and so does a missing key.
  l->setIsCurved( props.value( QStringLiteral( "is_curved" ), QStringLiteral( "1" ) ) != QLatin1String( "0" ) );
  l->setIsRepeated( props.value( QStringLiteral( "is_repeated" ), QStringLiteral( "1" ) ) != QLatin1String( "0" ) );
  l->setOffset( num( "offset", 0.0 ) );
  l->setOffsetUnit( unit( "offset_unit" ) );
  l->setOffsetMapUnitScale( scale( "offset_unit_scale" ) );
  l->restoreOldDataDefinedProperties( props );
  return l;
}

// Writes the keys that create() reads, enums as their numbers and flags as "1" or "0". The
// sub-symbol is not part of the map and has to be stored separately.
QMap<QString, QString> VlmArrowSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "arrow_width" )] = QString::number( mArrowWidth );
  map[QStringLiteral( "arrow_width_unit" )] = VlmUnitTypes::encodeUnit( mArrowWidthUnit );
  map[QStringLiteral( "arrow_width_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mArrowWidthUnitScale );
  map[QStringLiteral( "arrow_start_width" )] = QString::number( mArrowStartWidth );
  map[QStringLiteral( "arrow_start_width_unit" )] = VlmUnitTypes::encodeUnit( mArrowStartWidthUnit );
  map[QStringLiteral( "arrow_start_width_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mArrowStartWidthUnitScale );
  map[QStringLiteral( "head_length" )] = QString::number( mHeadLength );
  map[QStringLiteral( "head_length_unit" )] = VlmUnitTypes::encodeUnit( mHeadLengthUnit );
  map[QStringLiteral( "head_length_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mHeadLengthUnitScale );
  map[QStringLiteral( "head_thickness" )] = QString::number( mHeadThickness );
  map[QStringLiteral( "head_thickness_unit" )] = VlmUnitTypes::encodeUnit( mHeadThicknessUnit );
  map[QStringLiteral( "head_thickness_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mHeadThicknessUnitScale );
  map[QStringLiteral( "head_type" )] = QString::number( mHeadType );
  map[QStringLiteral( "arrow_type" )] = QString::number( mArrowType );
  map[QStringLiteral( "is_curved" )] = mIsCurved ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  map[QStringLiteral( "is_repeated" )] = mIsRepeated ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  map[QStringLiteral( "offset" )] = QString::number( mOffset );
  map[QStringLiteral( "offset_unit" )] = VlmUnitTypes::encodeUnit( mOffsetUnit );
  map[QStringLiteral( "offset_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetMapUnitScale );
  return map;
}

VlmArrowSymbolLayer *VlmArrowSymbolLayer::clone() const
{
  return new VlmArrowSymbolLayer( *this );
}

// Takes ownership in every case: a symbol that is not a fill is deleted here, so the caller must
// not touch it after a false result. Null is refused and leaves the present sub-symbol in place.
bool VlmArrowSymbolLayer::setSubSymbol( VlmSymbol *symbol )
{
  // The layer's own sub-symbol given again stays as it is.
  if ( symbol && symbol == mSymbol.get() )
    return true;
  if ( !symbol || symbol->type() != VlmSymbol::Fill )
  {
    delete symbol;
    return false;
  }
  // The type check above is what makes this downcast valid.
  mSymbol.reset( static_cast<VlmFillSymbol *>( symbol ) );
  return true;
}

void VlmArrowSymbolLayer::setColor( const QColor &c )
{
  mColor = c;
  if ( mSymbol )
    mSymbol->setColor( c );
}

// The sub-symbol's colour wins, as it may have been changed directly through subSymbol(); the
// stored one serves a layer without a sub-symbol.
QColor VlmArrowSymbolLayer::color() const
{
  return mSymbol ? mSymbol->color() : mColor;
}

QSet<QString> VlmArrowSymbolLayer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attrs = VlmSymbolLayer::usedAttributes( context );
  if ( mSymbol )
    attrs.unite( mSymbol->usedAttributes( context ) );
  return attrs;
}

void VlmArrowSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  // Expressions are prepared once per render, ahead of the sub-symbol, which gets the same render
  // context and fields.
  prepareExpressions( context );
  if ( mSymbol )
    mSymbol->startRender( context.renderContext(), context.fields() );
}

void VlmArrowSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  if ( mSymbol )
    mSymbol->stopRender( context.renderContext() );
}

// Walks the outline in one direction: start head, left side, end head, then the right side
// backwards, closed with the first point. For (0,0) to (10,0) with both widths 1, head length and
// thickness 1.5 and a single head, the shaft runs from 0 to 8.5 at half width 0.5, and the head is
// (8.5,-2), (10,0), (8.5,2), giving 8 points. Fewer than two points or a line without length gives
// an empty polygon.
QPolygonF VlmArrowSymbolLayer::arrowPolygon( const QPolygonF &line, double startWidth, double endWidth, double headLength,
    double headThickness, HeadType headType, ArrowType arrowType )
{
  QPolygonF result;
  const int n = line.size();
  if ( n < 2 )
    return result;
  // Holds the distance from the start to each vertex, so the last entry is the whole length.
  QVector<double> cumulative( n, 0.0 );
  for ( int i = 1; i < n; ++i )
    cumulative[i] = cumulative[i - 1] + QLineF( line.at( i - 1 ), line.at( i ) ).length();
  const double total = cumulative.last();
  // Written as a negation so that a NaN length is turned away as well; later steps divide by the
  // total.
  if ( !( total > 0 ) || !std::isfinite( total ) )
    return result;
  const bool headAtEnd = headType == HeadSingle || headType == HeadDouble;
  const bool headAtStart = headType == HeadReversed || headType == HeadDouble;
  // Two heads may take half the line each, one head the whole of it. With length 4 and head length
  // 3, a double arrow gets heads of 2 that meet in the middle.
  const double maxHead = headType == HeadDouble ? total / 2.0 : total;
  const double hs = headAtStart ? std::min( std::max( 0.0, headLength ), maxHead ) : 0.0;
  const double he = headAtEnd ? std::min( std::max( 0.0, headLength ), maxHead ) : 0.0;

  // Position and left normal at distance d along the line.
  auto at = [&]( double d, QPointF & pos, QPointF & normal )
  {
    int i = 1;
    // Stops at the first segment that reaches d, so a distance exactly on an inner vertex uses the
    // segment leading up to it. The bound n - 1 keeps rounding at the far end inside the last
    // segment.
    while ( i < n - 1 && cumulative[i] < d )
      ++i;
    const QPointF a = line.at( i - 1 ), b = line.at( i );
    const double len = cumulative[i] - cumulative[i - 1];
    const double t = len > 0 ? ( d - cumulative[i - 1] ) / len : 0.0;
    pos = a + ( b - a ) * t;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double l = std::sqrt( dx * dx + dy * dy );
    // A segment without length has no direction, so its normal is zero instead of a division by
    // zero.
    normal = l > 0 ? QPointF( dy / l, -dx / l ) : QPointF( 0, 0 );
  };
  auto halfWidth = [&]( double d )
  {
    // Interpolates the full width along the line and halves it: from 1 to 3 over length 10, the
    // value at 5 is 2 / 2 = 1.
    return ( startWidth + ( endWidth - startWidth ) * d / total ) / 2.0;
  };
  // A factor of 0 folds that side onto the centre line, which leaves half an arrow with an
  // unchanged point count.
  const double leftFactor = arrowType == ArrowRightHalf ? 0.0 : 1.0;
  const double rightFactor = arrowType == ArrowLeftHalf ? 0.0 : 1.0;

  QVector<double> distances;
  distances << hs;
  // Inner vertices are kept strictly between the two heads; those under a head would make the
  // shaft stick out of it, and those on the border would repeat a point.
  for ( int i = 1; i < n - 1; ++i )
    if ( cumulative[i] > hs && cumulative[i] < total - he )
      distances << cumulative[i];
  distances << total - he;

  QPolygonF left, right;
  for ( double d : distances )
  {
    QPointF pos, normal;
    at( d, pos, normal );
    const double w = halfWidth( d );
    left << pos + normal * w * leftFactor;
    right << pos - normal * w * rightFactor;
  }
  QPolygonF startHead, endHead;
  if ( headAtStart )
  {
    QPointF pos, normal;
    at( hs, pos, normal );
    const double w = halfWidth( hs ) + headThickness;
    // Runs from right to left, the reverse of the end head, so that the outline continues into the
    // left side without crossing itself.
    startHead << pos - normal * w * rightFactor << line.first() << pos + normal * w * leftFactor;
  }
  if ( headAtEnd )
  {
    QPointF pos, normal;
    at( total - he, pos, normal );
    const double w = halfWidth( total - he ) + headThickness;
    endHead << pos + normal * w * leftFactor << line.last() << pos - normal * w * rightFactor;
  }
  result << startHead << left << endHead;
  for ( int i = right.size() - 1; i >= 0; --i )
    result << right.at( i );
  result << result.first();
  return result;
}

void VlmArrowSymbolLayer::renderPolyline( const QPolygonF &points, VlmSymbolRenderContext &context )
{
  if ( !mSymbol || points.size() < 2 || !context.renderContext().painter() )
    return;
  const VlmRenderContext &rc = context.renderContext();
  const double width = rc.convertToPainterUnits( mArrowWidth, mArrowWidthUnit, mArrowWidthUnitScale );
  const double startWidth = rc.convertToPainterUnits( mArrowStartWidth, mArrowStartWidthUnit, mArrowStartWidthUnitScale );
  const double headLength = rc.convertToPainterUnits( mHeadLength, mHeadLengthUnit, mHeadLengthUnitScale );
  const double headThickness = rc.convertToPainterUnits( mHeadThickness, mHeadThicknessUnit, mHeadThicknessUnitScale );
  const QPolygonF line = offsetPolyline( points, rc.convertToPainterUnits( mOffset, mOffsetUnit, mOffsetMapUnitScale ) );
  const double opacity = mSymbol->opacity();
  // The layer's opacity is multiplied in for this call, 0.5 and 0.5 giving 0.25, and the old value
  // is put back at the end. Without that, the opacity would shrink with each line drawn.
  mSymbol->setOpacity( opacity * context.opacity() );
  auto draw = [&]( const QPolygonF & part )
  {
    const QPolygonF shape = arrowPolygon( part, startWidth, width, headLength, headThickness, mHeadType, mArrowType );
    // A closed triangle already has 4 points; the empty result for a line without length is
    // skipped here.
    if ( shape.size() >= 4 )
      mSymbol->renderPolygon( shape, nullptr, context.feature(), context.renderContext(), -1, context.selected() );
  };
  if ( mIsRepeated )
  {
    // Each segment becomes an arrow of its own, with its own heads and taper: 4 points give 3
    // arrows.
    for ( int i = 1; i < line.size(); ++i )
      draw( QPolygonF() << line.at( i - 1 ) << line.at( i ) );
  }
  else
    draw( line );
  mSymbol->setOpacity( opacity );
}

VlmSymbol *VlmArrowSymbolLayer::subSymbol()
{
  return mSymbol.get();
}
