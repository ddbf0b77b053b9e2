/*
 * Fills polygons with parallel lines in one of two ways. renderPolygon first asks patternBrush for
 * a small repeating texture, which it gets only for a single plain solid line; otherwise, and for
 * selected features or SVG output, it clips to the polygon and strokes the lines one by one
 * through the line sub-symbol. Both ways measure the lines from the painter's origin, in painter
 * units converted at drawing time, and the texture is kept until one of its inputs changes. Width
 * and colour are held here and in the sub-symbol, so setters and setSubSymbol copy them across.
 */
#include "vlmlinepatternfillsymbollayer.h"
#include "vlmlinesymbol.h"
#include "vlmsimplelinesymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>

namespace
{
  // Lines drawn across one polygon part at most.
  constexpr int MAX_LINES = 20000;
}

// Starts from a default simple line and reads width and colour back from it, so the two copies
// agree before any setter runs; the in-class width of 0 does not survive construction.
VlmLinePatternFillSymbolLayer::VlmLinePatternFillSymbolLayer()
  : mFillLineSymbol( VlmLineSymbol::createSimple( QMap<QString, QString>() ) )
{
  mLineWidth = mFillLineSymbol->width();
  mColor = mFillLineSymbol->color();
}

// The sub-symbol is cloned, so the copies never share one. The cached tile is left out on purpose:
// mTileValid starts as false in the copy, which draws its own tile when first needed.
VlmLinePatternFillSymbolLayer::VlmLinePatternFillSymbolLayer( const VlmLinePatternFillSymbolLayer &other )
  : VlmImageFillSymbolLayer( other )
  , mDistance( other.mDistance ), mDistanceUnit( other.mDistanceUnit ), mDistanceMapUnitScale( other.mDistanceMapUnitScale )
  , mLineWidth( other.mLineWidth ), mLineWidthUnit( other.mLineWidthUnit ), mLineWidthMapUnitScale( other.mLineWidthMapUnitScale )
  , mLineAngle( other.mLineAngle )
  , mOffset( other.mOffset ), mOffsetUnit( other.mOffsetUnit ), mOffsetMapUnitScale( other.mOffsetMapUnitScale )
  , mFillLineSymbol( other.mFillLineSymbol ? other.mFillLineSymbol->clone() : nullptr )
{}

VlmLinePatternFillSymbolLayer::~VlmLinePatternFillSymbolLayer() = default;

VlmSymbolLayer *VlmLinePatternFillSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmLinePatternFillSymbolLayer();
  if ( props.contains( QStringLiteral( "lineangle" ) ) )
    layer->setLineAngle( props.value( QStringLiteral( "lineangle" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "distance" ) ) )
    layer->setDistance( props.value( QStringLiteral( "distance" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "linewidth" ) ) )
    layer->setLineWidth( props.value( QStringLiteral( "linewidth" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "color" ) ) )
    layer->setColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "color" ) ) ) );
  if ( props.contains( QStringLiteral( "offset" ) ) )
    layer->setOffset( props.value( QStringLiteral( "offset" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "distance_unit" ) ) )
    layer->setDistanceUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "distance_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "distance_map_unit_scale" ) ) )
    layer->setDistanceMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "distance_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "line_width_unit" ) ) )
    layer->setLineWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "line_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "line_width_map_unit_scale" ) ) )
    layer->setLineWidthMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "line_width_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    layer->setOffsetUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    layer->setOffsetMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

// Writes the same keys that create() reads, so a new key has to be added in both.
// QString::number() keeps six significant digits: an angle of 12.3456789 is stored as 12.3457. Of
// the sub-symbol only the colour and width go in, not its layers.
QMap<QString, QString> VlmLinePatternFillSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "lineangle" )] = QString::number( mLineAngle );
  map[QStringLiteral( "distance" )] = QString::number( mDistance );
  map[QStringLiteral( "linewidth" )] = QString::number( mLineWidth );
  map[QStringLiteral( "color" )] = VlmSymbolLayerUtils::encodeColor( color() );
  map[QStringLiteral( "offset" )] = QString::number( mOffset );
  map[QStringLiteral( "distance_unit" )] = VlmUnitTypes::encodeUnit( mDistanceUnit );
  map[QStringLiteral( "distance_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mDistanceMapUnitScale );
  map[QStringLiteral( "line_width_unit" )] = VlmUnitTypes::encodeUnit( mLineWidthUnit );
  map[QStringLiteral( "line_width_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mLineWidthMapUnitScale );
  map[QStringLiteral( "offset_unit" )] = VlmUnitTypes::encodeUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetMapUnitScale );
  return map;
}

VlmLinePatternFillSymbolLayer *VlmLinePatternFillSymbolLayer::clone() const
{
  return new VlmLinePatternFillSymbolLayer( *this );
}

// The sub-symbol scales its layers in proportion instead of giving them all the same width, see
// VlmLineSymbol::setWidth.
void VlmLinePatternFillSymbolLayer::setLineWidth( double w )
{
  mLineWidth = w;
  if ( mFillLineSymbol )
    mFillLineSymbol->setWidth( w );
}

void VlmLinePatternFillSymbolLayer::setColor( const QColor &c )
{
  mColor = c;
  if ( mFillLineSymbol )
    mFillLineSymbol->setColor( c );
}

// The sub-symbol's colour wins, since it may have been changed through subSymbol() without passing
// setColor; mColor only answers when there is no sub-symbol.
QColor VlmLinePatternFillSymbolLayer::color() const
{
  return mFillLineSymbol ? mFillLineSymbol->color() : mColor;
}

VlmSymbol *VlmLinePatternFillSymbolLayer::subSymbol()
{
  return mFillLineSymbol.get();
}

// Takes ownership in every case: a null or non-line symbol returns false and is deleted, so the
// caller must not use the pointer after a refusal. The check for the symbol already held comes
// first because reset() with the same pointer would delete it and keep a dangling one.
bool VlmLinePatternFillSymbolLayer::setSubSymbol( VlmSymbol *symbol )
{
  // The layer's own sub-symbol given again stays as it is.
  if ( symbol && symbol == mFillLineSymbol.get() )
    return true;
  if ( !symbol || symbol->type() != VlmSymbol::Line )
  {
    delete symbol;
    return false;
  }
  mFillLineSymbol.reset( static_cast<VlmLineSymbol *>( symbol ) );
  mLineWidth = mFillLineSymbol->width();
  mColor = mFillLineSymbol->color();
  return true;
}

// Starts the sub-symbol along with the layer, as renderPolygon strokes with it; stopRender has to
// follow to end it.
void VlmLinePatternFillSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  prepareExpressions( context );
  if ( mFillLineSymbol )
    mFillLineSymbol->startRender( context.renderContext(), context.fields() );
}

void VlmLinePatternFillSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  if ( mFillLineSymbol )
    mFillLineSymbol->stopRender( context.renderContext() );
}

// Tries the texture first and falls back to stroking each line under a clip. Without a painter, a
// sub-symbol or at least three points nothing is drawn.
void VlmLinePatternFillSymbolLayer::renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p || !mFillLineSymbol || points.size() < 3 )
    return;
  VlmRenderContext &rc = context.renderContext();
  const double distance = rc.convertToPainterUnits( mDistance, mDistanceUnit, mDistanceMapUnitScale );
  // Written as a negated comparison so that NaN is refused along with zero and negative distances.
  // The line loop below steps by this value and would not end with a step of 0.
  if ( !( distance > 0 ) || !std::isfinite( distance ) )
    return;
  const double offset = rc.convertToPainterUnits( mOffset, mOffsetUnit, mOffsetMapUnitScale );

  // an SVG holds the lines themselves: Qt's SVG generator writes no texture brush, and the
  // polygon would be left empty
  const bool svg = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::SVG;
  // Selected features are stroked too: renderPolyline is told of the selection, while the tile is
  // drawn in the line's own colour and its key knows nothing of selection.
  const QBrush brush = context.selected() || svg ? QBrush() : patternBrush( context, distance, offset );
  if ( brush.style() == Qt::TexturePattern )
  {
    // One plain line: the polygon is filled with a texture of the lines, the same lines that
    // the drawing below gives.
    p->save();
    p->setRenderHint( QPainter::Antialiasing, true );
    // The tile holds several image pixels for each painter unit and is scaled down when filled, so
    // without smooth sampling the line edges would turn jagged.
    p->setRenderHint( QPainter::SmoothPixmapTransform, true );
    p->setPen( Qt::NoPen );
    p->setOpacity( p->opacity() * context.opacity() * mFillLineSymbol->opacity() );
    p->setBrush( brush );
    _renderPolygon( p, points, rings, context );
    p->restore();
    return;
  }

  QPainterPath clip;
  // With the odd-even rule a point inside a ring is enclosed twice, by the outline and by the
  // ring, and so falls outside the clip. This works whichever way the rings wind.
  clip.setFillRule( Qt::OddEvenFill );
  clip.addPolygon( points );
  clip.closeSubpath();
  if ( rings )
    for ( const QPolygonF &ring : *rings )
    {
      clip.addPolygon( ring );
      clip.closeSubpath();
    }

  // The lines run at the angle (counter-clockwise from the x axis, y pointing up on the map) and
  // are spaced from the painter's origin, so that neighbouring polygons share one pattern.
  const QRectF box = points.boundingRect();
  const double rad = qDegreesToRadians( mLineAngle );
  const QPointF dir( std::cos( rad ), -std::sin( rad ) );
  // The normal works out as (sin a, cos a). Projecting the four box corners on it gives the range
  // of line positions, and projecting them on dir gives how far each line must run.
  const QPointF normal( -dir.y(), dir.x() );
  double minN = std::numeric_limits<double>::max(), maxN = -minN, minD = minN, maxD = -minN;
  for ( const QPointF &c : { box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight() } )
  {
    const double n = c.x() * normal.x() + c.y() * normal.y();
    const double d = c.x() * dir.x() + c.y() * dir.y();
    minN = std::min( minN, n );
    maxN = std::max( maxN, n );
    minD = std::min( minD, d );
    maxD = std::max( maxD, d );
  }
  const double lineExtra = rc.convertToPainterUnits( mLineWidth, mLineWidthUnit, mLineWidthMapUnitScale ) + 2;
  // Rounds down to a whole number of distances and then adds the offset, so the positions do not
  // depend on the polygon. With distance 10, offset 3, lineExtra 2 and minN 47: floor(42 / 10) *
  // 10 + 3 = 43, the same series 3, 13, 23 that a neighbour uses.
  const double first = std::floor( ( minN - offset - lineExtra ) / distance ) * distance + offset;
  // Past the limit the polygon gets no lines at all. A distance of 0.01 over 300 units would need
  // about 30000 strokes.
  if ( ( maxN - first ) / distance > MAX_LINES )
    return;

  p->save();
  p->setClipPath( clip, Qt::IntersectClip );
  // renderPolyline builds its own context from the sub-symbol's opacity, so this layer's opacity
  // has to be multiplied in there for the time of the loop. The old value must be put back: at 0.5
  // the next polygons would otherwise be drawn at 0.25, then 0.125.
  const double opacity = mFillLineSymbol->opacity();
  mFillLineSymbol->setOpacity( opacity * context.opacity() );
  for ( double n = first; n <= maxN + lineExtra; n += distance )
  {
    QPolygonF line;
    // Both ends run past the bounding box, so that the line ends are cut off by the clip and do
    // not show inside the polygon.
    line << normal * n + dir * ( minD - lineExtra ) << normal * n + dir * ( maxD + lineExtra );
    mFillLineSymbol->renderPolyline( line, context.feature(), rc, -1, context.selected() );
  }
  mFillLineSymbol->setOpacity( opacity );
  p->restore();
}

// Zero because both ways of drawing stay within the polygon, however wide the lines are.
double VlmLinePatternFillSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  return 0.0;
}

// The exact line angle is written as well as the brush id, and the width is multiplied by the
// factor: 0.5 with a factor of 10 gives w:5. QColor::name() has no alpha, so transparency is not
// in the string.
QString VlmLinePatternFillSymbolLayer::ogrFeatureStyleWidth( double widthScaleFactor ) const
{
  return QStringLiteral( "BRUSH(fc:%1,id:\"ogr-brush-%2\",a:%3,w:%4)" )
         .arg( color().name() )
         .arg( mLineAngle < 22.5 ? 2 : mLineAngle < 67.5 ? 6 : mLineAngle < 112.5 ? 3 : mLineAngle < 157.5 ? 7 : 2 )
         .arg( mLineAngle )
         .arg( mLineWidth * widthScaleFactor );
}

// Describes the hatch as a repeated horizontal line mark whose size is the line distance, with
// distance and width rescaled to the unit asked for in props. The rotation is negated because SLD
// turns clockwise while the line angle runs counter-clockwise. The offset is not written.
void VlmLinePatternFillSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  QDomElement symbolizerElem = doc.createElement( QStringLiteral( "se:PolygonSymbolizer" ) );
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizerElem.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizerElem );
  QDomElement fillElem = doc.createElement( QStringLiteral( "se:Fill" ) );
  symbolizerElem.appendChild( fillElem );
  QDomElement graphicFillElem = doc.createElement( QStringLiteral( "se:GraphicFill" ) );
  fillElem.appendChild( graphicFillElem );
  QDomElement graphicElem = doc.createElement( QStringLiteral( "se:Graphic" ) );
  graphicFillElem.appendChild( graphicElem );
  const double distance = VlmSymbolLayerUtils::rescaleUom( mDistance, mDistanceUnit, props );
  const double width = VlmSymbolLayerUtils::rescaleUom( mLineWidth, mLineWidthUnit, props );
  VlmSymbolLayerUtils::wellKnownMarkerToSld( doc, graphicElem, QStringLiteral( "horline" ), QColor(), color(), Qt::SolidLine, width, distance );
  // The mark is horizontal: the rotation turns it to the line angle.
  VlmSymbolLayerUtils::createRotationElement( doc, graphicElem, QString::number( -mLineAngle ) );
}

// Reads a hatch from the Fill, GraphicFill, Graphic chain. A missing element or a mark other than
// the four line marks gives null, so a caller can try another kind of fill. Otherwise the caller
// owns the new layer.
VlmSymbolLayer *VlmLinePatternFillSymbolLayer::createFromSld( QDomElement &element )
{
  // Matches a tag with or without a namespace prefix, such as Fill or se:Fill. A null parent has
  // no children and gives a null element, which is why the nested calls need no checks in between.
  auto childNamed = []( const QDomElement & parent, const QString & name )
  {
    for ( QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      if ( c.tagName() == name || c.tagName().endsWith( ':' + name ) )
        return c;
    return QDomElement();
  };
  QDomElement graphic = childNamed( childNamed( childNamed( element, QStringLiteral( "Fill" ) ), QStringLiteral( "GraphicFill" ) ), QStringLiteral( "Graphic" ) );
  if ( graphic.isNull() )
    return nullptr;
  QString name;
  QColor fillColor, lineColor;
  Qt::PenStyle style;
  double width = 0, size = 0;
  if ( !VlmSymbolLayerUtils::wellKnownMarkerFromSld( graphic, name, fillColor, lineColor, style, width, size ) )
    return nullptr;
  double angle = 0;
  if ( name == QLatin1String( "slash" ) )
    angle = 45;
  else if ( name == QLatin1String( "backslash" ) )
    angle = 135;
  else if ( name == QLatin1String( "line" ) )
    angle = 90;
  else if ( name != QLatin1String( "horline" ) )
    return nullptr;
  // Subtracting mirrors the negation in toSld: a horline with rotation -45 comes back as 45
  // degrees, and a slash with rotation 15 becomes 30. Text that is not a number counts as 0.
  const QDomElement rot = childNamed( graphic, QStringLiteral( "Rotation" ) );
  if ( !rot.isNull() )
    angle -= rot.text().trimmed().toDouble();
  auto *layer = new VlmLinePatternFillSymbolLayer();
  layer->setLineAngle( angle );
  if ( lineColor.isValid() )
    layer->setColor( lineColor );
  if ( width > 0 )
    layer->setLineWidth( width );
  // A missing or zero size keeps the default distance, since a distance of 0 would draw nothing.
  if ( size > 0 )
    layer->setDistance( size );
  return layer;
}

// Only the units change; the numbers stay, so a distance of 5 becomes 5 of the new unit.
void VlmLinePatternFillSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  VlmImageFillSymbolLayer::setOutputUnit( unit );
  mDistanceUnit = mLineWidthUnit = mOffsetUnit = unit;
  if ( mFillLineSymbol )
    mFillLineSymbol->setOutputUnit( unit );
}

// One unit is reported only if the base class and all three of this layer's units agree; a mix
// gives the unknown unit.
VlmUnitTypes::RenderUnit VlmLinePatternFillSymbolLayer::outputUnit() const
{
  const VlmUnitTypes::RenderUnit unit = VlmImageFillSymbolLayer::outputUnit();
  return unit == mDistanceUnit && unit == mLineWidthUnit && unit == mOffsetUnit ? unit : VlmUnitTypes::RenderUnknownUnit;
}

void VlmLinePatternFillSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  VlmImageFillSymbolLayer::setMapUnitScale( scale );
  mDistanceMapUnitScale = mLineWidthMapUnitScale = mOffsetMapUnitScale = scale;
}

VlmMapUnitScale VlmLinePatternFillSymbolLayer::mapUnitScale() const
{
  const VlmMapUnitScale s = VlmImageFillSymbolLayer::mapUnitScale();
  return s == mDistanceMapUnitScale && s == mLineWidthMapUnitScale && s == mOffsetMapUnitScale ? s : VlmMapUnitScale();
}

// Adds the sub-symbol's attributes, so that fields used only by the line's own properties are
// reported too.
QSet<QString> VlmLinePatternFillSymbolLayer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attrs = VlmImageFillSymbolLayer::usedAttributes( context );
  if ( mFillLineSymbol )
    attrs.unite( mFillLineSymbol->usedAttributes( context ) );
  return attrs;
}

// Gives a null brush whenever one repeating tile cannot stand for the lines. Data-defined values
// may differ from feature to feature, and dashes or several layers need not repeat with the tile,
// so those cases go to the stroking in renderPolygon.
QBrush VlmLinePatternFillSymbolLayer::patternBrush( VlmSymbolRenderContext &context, double distance, double offset )
{
  if ( !mFillLineSymbol || mFillLineSymbol->symbolLayerCount() != 1 || mFillLineSymbol->hasDataDefinedProperties() )
    return QBrush();
  auto *line = dynamic_cast<VlmSimpleLineSymbolLayer *>( mFillLineSymbol->symbolLayer( 0 ) );
  if ( !line || line->layerType() != QLatin1String( "SimpleLine" ) || !line->enabled() || line->penStyle() != Qt::SolidLine
       || line->useCustomDashPattern() || !qFuzzyIsNull( line->offset() ) )
    return QBrush();
  const VlmRenderContext &rc = context.renderContext();
  const double width = rc.convertToPainterUnits( line->width(), line->widthUnit(), line->widthMapUnitScale() );
  if ( !( width >= 0 ) || width > distance * 4 )
    return QBrush();

  // The lines repeat every distance / |sin a| along x and every distance / |cos a| along y.
  const double rad = qDegreesToRadians( mLineAngle );
  const double sinA = std::sin( rad ), cosA = std::cos( rad );
  // The cosine of 90 degrees comes out as a tiny number, not 0, and dividing by it would give an
  // enormous period. Lines along an axis look the same at any step in that direction, so the
  // distance itself serves as the period.
  const bool horizontal = std::abs( sinA ) < 1e-9;
  const bool vertical = std::abs( cosA ) < 1e-9;
  const double periodX = horizontal ? distance : distance / std::abs( sinA );
  const double periodY = vertical ? distance : distance / std::abs( cosA );
  // Angles close to an axis need very long tiles: distance 10 at 0.2 degrees repeats only every
  // 2865 units along x. Those are stroked instead.
  if ( periodX > 2000 || periodY > 2000 )
    return QBrush();
  // Drawn at four times the size (at least 16 pixels a side) for smooth edges.
  const double over = std::max( 4.0, 16.0 / std::min( periodX, periodY ) );
  // With distance 5 at 45 degrees both periods are 7.07, and the tile is 28 by 28 pixels.
  const int w = std::max( 1, qRound( periodX * over ) );
  const int h = std::max( 1, qRound( periodY * over ) );
  if ( static_cast<qint64>( w ) * h > 4 * 1024 * 1024 )
    return QBrush();
  const QColor color = context.withOpacity( line->color() );
  // All that the tile's look depends on; the periods and tile size follow from these values.
  // Lengths are already in painter units, so a change of scale changes the key. A 32-bit colour
  // fits a double exactly. Any new input to the drawing below must be added here, or an old tile
  // would be reused.
  const std::array<double, 6> key { distance, offset, width, mLineAngle, static_cast<double>( color.rgba() ), over };
  if ( !mTileValid || key != mTileKey )
  {
    // Taken from the rounded pixel size, not from over, so that the tile spans exactly one period:
    // 28 / 7.07 gives 3.96 instead of 4. Otherwise the lines would drift apart at the seams from
    // tile to tile.
    const double sx = w / periodX, sy = h / periodY;
    mTile = QImage( w, h, QImage::Format_ARGB32_Premultiplied );
    // A new QImage has undefined pixels, and the gaps between the lines must let the map show
    // through.
    mTile.fill( Qt::transparent );
    QPainter tp( &mTile );
    tp.setRenderHint( QPainter::Antialiasing, true );
    tp.scale( sx, sy );
    QPen pen( color );
    pen.setWidthF( width );
    pen.setCapStyle( Qt::FlatCap );
    tp.setPen( pen );
    const QPointF dir( cosA, -sinA );
    const QPointF normal( -dir.y(), dir.x() );
    const double reach = periodX + periodY + width;
    // Every line that crosses the tile, also those that wrap in from its neighbours.
    const int count = static_cast<int>( std::ceil( reach / distance ) ) + 2;
    // Moving the pattern by a whole distance changes nothing, so only the remainder counts: offset
    // 23 at distance 10 acts as 3. This keeps the fixed number of lines enough for any offset.
    const double first = std::fmod( offset, distance );
    for ( int k = -count; k <= count; ++k )
    {
      const QPointF through = normal * ( first + k * distance );
      tp.drawLine( QLineF( through - dir * reach * 2, through + dir * reach * 2 ) );
    }
    // Painting has to be finished before the brush takes the image.
    tp.end();
    mTileBrush = QBrush( mTile );
    // Undoes the enlargement, so one tile covers one period in painter units again.
    mTileBrush.setTransform( QTransform::fromScale( 1.0 / sx, 1.0 / sy ) );
    mTileKey = key;
    mTileValid = true;
  }
  return mTileBrush;
}
