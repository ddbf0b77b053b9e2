/*
 * Draws lines with a single pen, optionally dashed, shifted sideways or clipped to the inside of a
 * polygon, and converts that style to and from a property map and SLD, and to an OGR style string.
 * renderPolyline() does the drawing: it resolves data-defined values, builds the pen and hands the
 * points to the batch drawer. renderPolygonStroke() adds a clip around the base class's stroke
 * drawing. Width, offset and custom dash each have their own unit and map unit scale, so each is
 * converted separately wherever lengths are used.
 */
#include "vlmsimplelinesymbollayer.h"
#include "vlmdrawinbatches_p.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

// mColor and mWidth are base class members, so they are assigned in the body and not in the
// initializer list.
VlmSimpleLineSymbolLayer::VlmSimpleLineSymbolLayer( const QColor &color, double width, Qt::PenStyle penStyle )
  : mPenStyle( penStyle )
{
  mColor = color;
  mWidth = width;
}

// Overrides a default layer with the keys present in the map. The order matters for the dash
// pattern, whose fallback unit and scale are read from the layer and so need the width's unit and
// scale to be set already. "line_color" wins over "color", which is accepted on loading but not
// written by properties().
VlmSymbolLayer *VlmSimpleLineSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmSimpleLineSymbolLayer();
  if ( props.contains( QStringLiteral( "line_color" ) ) )
    layer->setColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "line_color" ) ) ) );
  else if ( props.contains( QStringLiteral( "color" ) ) )
    layer->setColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "color" ) ) ) );
  if ( props.contains( QStringLiteral( "line_width" ) ) )
    layer->setWidth( props.value( QStringLiteral( "line_width" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "line_width_unit" ) ) )
    layer->setWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "line_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "width_map_unit_scale" ) ) )
    layer->setWidthMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "width_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "line_style" ) ) )
    layer->setPenStyle( VlmSymbolLayerUtils::decodePenStyle( props.value( QStringLiteral( "line_style" ) ) ) );
  if ( props.contains( QStringLiteral( "joinstyle" ) ) )
    layer->setPenJoinStyle( VlmSymbolLayerUtils::decodePenJoinStyle( props.value( QStringLiteral( "joinstyle" ) ) ) );
  if ( props.contains( QStringLiteral( "capstyle" ) ) )
    layer->setPenCapStyle( VlmSymbolLayerUtils::decodePenCapStyle( props.value( QStringLiteral( "capstyle" ) ) ) );
  if ( props.contains( QStringLiteral( "offset" ) ) )
    layer->setOffset( props.value( QStringLiteral( "offset" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    layer->setOffsetUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    layer->setOffsetMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  // The flag is read as a number: "1" is true, while "0" and text that is not a number, such as
  // "true", give 0 and so false.
  if ( props.contains( QStringLiteral( "use_custom_dash" ) ) )
    layer->setUseCustomDashPattern( props.value( QStringLiteral( "use_custom_dash" ) ).toInt() != 0 );
  if ( props.contains( QStringLiteral( "customdash" ) ) )
    layer->setCustomDashVector( VlmSymbolLayerUtils::decodeRealVector( props.value( QStringLiteral( "customdash" ) ) ) );
  // Styles written before the dash pattern had a unit of its own measured it in the width unit.
  if ( props.contains( QStringLiteral( "customdash_unit" ) ) )
    layer->setCustomDashPatternUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "customdash_unit" ) ) ) );
  else
    layer->setCustomDashPatternUnit( layer->widthUnit() );
  // The width's scale is borrowed just when both dash keys are missing. If the map names a dash
  // unit but no dash scale, the default scale stays, as a borrowed one would belong to a different
  // unit.
  if ( props.contains( QStringLiteral( "customdash_map_unit_scale" ) ) )
    layer->setCustomDashPatternMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "customdash_map_unit_scale" ) ) ) );
  else if ( !props.contains( QStringLiteral( "customdash_unit" ) ) )
    layer->setCustomDashPatternMapUnitScale( layer->widthMapUnitScale() );
  if ( props.contains( QStringLiteral( "draw_inside_polygon" ) ) )
    layer->setDrawInsidePolygon( props.value( QStringLiteral( "draw_inside_polygon" ) ).toInt() != 0 );
  if ( props.contains( QStringLiteral( "ring_filter" ) ) )
  {
    const int v = props.value( QStringLiteral( "ring_filter" ) ).toInt();
    // The range check keeps a stray number from being cast to a value outside the enum; such a
    // number falls back to AllRings.
    layer->setRingFilter( v >= AllRings && v <= InteriorRingsOnly ? static_cast<RenderRingFilter>( v ) : AllRings );
  }
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

// Returns null when there is no stroke element or it cannot be read, so callers must check the
// result. The element is looked up with and without its prefix because QDomElement matches the
// whole tag name.
VlmSymbolLayer *VlmSimpleLineSymbolLayer::createFromSld( QDomElement &element )
{
  QDomElement strokeElem = element.firstChildElement( QStringLiteral( "se:Stroke" ) );
  if ( strokeElem.isNull() )
    strokeElem = element.firstChildElement( QStringLiteral( "Stroke" ) );
  if ( strokeElem.isNull() )
    return nullptr;
  Qt::PenStyle penStyle = Qt::SolidLine;
  QColor color;
  double width = 1.0;
  Qt::PenJoinStyle join = Qt::BevelJoin;
  Qt::PenCapStyle cap = Qt::SquareCap;
  QVector<qreal> dash;
  if ( !VlmSymbolLayerUtils::lineFromSld( strokeElem, penStyle, color, width, &join, &cap, &dash ) )
    return nullptr;
  auto *layer = new VlmSimpleLineSymbolLayer( color, width, penStyle );
  // Pixels are SLD's unit when uom is missing. If uom is given, the block below replaces the unit
  // and multiplies the width by the decoded scale, so a width of 2 with a scale of 1000 is stored
  // as 2000.
  layer->setWidthUnit( VlmUnitTypes::RenderPixels );
  const QString uom = element.attribute( QStringLiteral( "uom" ) );
  double scale = 1.0;
  const VlmUnitTypes::RenderUnit unit = VlmSymbolLayerUtils::decodeSldUom( uom, &scale );
  if ( !uom.isEmpty() )
  {
    layer->setWidthUnit( unit );
    layer->setWidth( width * scale );
  }
  layer->setPenJoinStyle( join );
  layer->setPenCapStyle( cap );
  // The pen style alone does not bring the dashes: renderPolyline() uses the vector just when the
  // custom dash flag is set.
  if ( penStyle == Qt::CustomDashLine )
  {
    layer->setUseCustomDashPattern( true );
    layer->setCustomDashVector( dash );
  }
  return layer;
}

// Mirrors the keys of create(), so a change to one must be made in both. The ring filter is stored
// as its enum number, which means that renumbering the enum would change the meaning of styles
// already saved.
QMap<QString, QString> VlmSimpleLineSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "line_color" )] = VlmSymbolLayerUtils::encodeColor( mColor );
  map[QStringLiteral( "line_width" )] = QString::number( mWidth );
  map[QStringLiteral( "line_width_unit" )] = VlmUnitTypes::encodeUnit( mWidthUnit );
  map[QStringLiteral( "width_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mWidthMapUnitScale );
  map[QStringLiteral( "line_style" )] = VlmSymbolLayerUtils::encodePenStyle( mPenStyle );
  map[QStringLiteral( "joinstyle" )] = VlmSymbolLayerUtils::encodePenJoinStyle( mPenJoinStyle );
  map[QStringLiteral( "capstyle" )] = VlmSymbolLayerUtils::encodePenCapStyle( mPenCapStyle );
  map[QStringLiteral( "offset" )] = QString::number( mOffset );
  map[QStringLiteral( "offset_unit" )] = VlmUnitTypes::encodeUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetMapUnitScale );
  map[QStringLiteral( "use_custom_dash" )] = mUseCustomDashPattern ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  map[QStringLiteral( "customdash" )] = VlmSymbolLayerUtils::encodeRealVector( mCustomDashVector );
  map[QStringLiteral( "customdash_unit" )] = VlmUnitTypes::encodeUnit( mCustomDashPatternUnit );
  map[QStringLiteral( "customdash_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mCustomDashPatternMapUnitScale );
  map[QStringLiteral( "draw_inside_polygon" )] = mDrawInsidePolygon ? QStringLiteral( "1" ) : QStringLiteral( "0" );
  map[QStringLiteral( "ring_filter" )] = QString::number( mRingFilter );
  return map;
}

VlmSimpleLineSymbolLayer *VlmSimpleLineSymbolLayer::clone() const
{
  return new VlmSimpleLineSymbolLayer( *this );
}

// Runs once per cycle, ahead of the data-defined lookups that renderPolyline() makes for every
// line.
void VlmSimpleLineSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  prepareExpressions( context );
}

// Builds the pen for this feature and draws the line inside a save and restore, so the painter's
// state is the same afterwards. Fewer than two points make no segment, and nothing is drawn.
// Selection replaces the line colour, data-defined or not.
void VlmSimpleLineSymbolLayer::renderPolyline( const QPolygonF &points, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p || points.size() < 2 )
    return;
  const VlmRenderContext &rc = context.renderContext();
  QPen pen( context.withOpacity( context.selected() ? rc.selectionColor() : dataDefinedColor( PropertyStrokeColor, context, mColor ) ) );
  const double width = rc.convertToPainterUnits( std::max( 0.0, dataDefinedDouble( PropertyStrokeWidth, context, mWidth ) ), mWidthUnit, mWidthMapUnitScale );
  pen.setWidthF( width );
  const QString joinStyle = dataDefinedString( PropertyJoinStyle, context );
  pen.setJoinStyle( joinStyle.isEmpty() ? mPenJoinStyle : VlmSymbolLayerUtils::decodePenJoinStyle( joinStyle ) );
  const QString capStyle = dataDefinedString( PropertyCapStyle, context );
  pen.setCapStyle( capStyle.isEmpty() ? mPenCapStyle : VlmSymbolLayerUtils::decodePenCapStyle( capStyle ) );
  const QString dashText = dataDefinedString( PropertyCustomDash, context );
  const QVector<qreal> dashVector = dashText.isEmpty() ? mCustomDashVector : VlmSymbolLayerUtils::decodeRealVector( dashText );
  const QString penStyle = dataDefinedString( PropertyStrokeStyle, context );
  // A width of 0 would make the division below fail, so such a line falls back to the plain pen
  // style, as does an empty dash vector. When the custom pattern applies, a data-defined pen style
  // is not used.
  if ( mUseCustomDashPattern && !dashVector.isEmpty() && width > 0 )
  {
    // The dash lengths are in the dash pattern's unit; the pen takes them in multiples of its width.
    QVector<qreal> pattern;
    // With a width of 2 and a dash of 3 painter units, the entry is 1.5. Negative lengths are
    // raised to 0.
    for ( qreal v : dashVector )
      pattern << std::max( 0.0, rc.convertToPainterUnits( v, mCustomDashPatternUnit, mCustomDashPatternMapUnitScale ) / width );
    // Setting a pattern also switches the pen to Qt's custom dash style, so setStyle() is not
    // needed in this branch.
    pen.setDashPattern( pattern );
  }
  else
    pen.setStyle( penStyle.isEmpty() ? mPenStyle : VlmSymbolLayerUtils::decodePenStyle( penStyle ) );
  p->save();
  p->setRenderHint( QPainter::Antialiasing, context.renderContext().drawsAntialiased() );
  p->setPen( pen );
  p->setBrush( Qt::NoBrush );
  const double offset = rc.convertToPainterUnits( dataDefinedDouble( PropertyOffset, context, mOffset ), mOffsetUnit, mOffsetMapUnitScale );
  // a line of very many vertices is drawn in batches, so that a cancelled render stops inside it
  if ( qFuzzyIsNull( offset ) )
    VlmDrawInBatches::drawPolyline( p, points, rc );
  else
  {
    // Shift every segment to the right of its direction by the offset, joining at the corners.
    QPolygonF shifted;
    // Each vertex moves along the mean direction of the normals of its neighbouring segments; the
    // first and last have just one. For (0,0), (10,0), (10,10) and an offset of 2, the normals are
    // (0,1) and (-1,0). The first point goes to (0,-2), the corner to about (11.41,-1.41) and the
    // last to (12,10).
    for ( int i = 0; i < points.size(); ++i )
    {
      QPointF n( 0, 0 );
      auto normal = []( QPointF a, QPointF b )
      {
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double len = std::sqrt( dx * dx + dy * dy );
        // Two equal points have no direction; the zero vector leaves the choice to the other
        // neighbour and avoids dividing by 0.
        return len > 0 ? QPointF( -dy / len, dx / len ) : QPointF( 0, 0 );
      };
      if ( i > 0 )
        n += normal( points.at( i - 1 ), points.at( i ) );
      if ( i + 1 < points.size() )
        n += normal( points.at( i ), points.at( i + 1 ) );
      const double len = std::sqrt( n.x() * n.x() + n.y() * n.y() );
      // The sum is scaled back to length 1, so a vertex moves by the offset itself and not by up
      // to twice as much. If the normals cancel out exactly, n stays zero and the vertex stays in
      // place.
      if ( len > 0 )
        n /= len;
      shifted << points.at( i ) - n * offset;
    }
    VlmDrawInBatches::drawPolyline( p, shifted, rc );
  }
  p->restore();
}

// Writes the layer's own values as one line symbolizer. With NoPen it adds nothing at all to the
// parent, not even an empty symbolizer.
void VlmSimpleLineSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  if ( mPenStyle == Qt::NoPen )
    return;
  QDomElement symbolizerElem = doc.createElement( QStringLiteral( "se:LineSymbolizer" ) );
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizerElem.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizerElem );
  QDomElement strokeElem = doc.createElement( QStringLiteral( "se:Stroke" ) );
  symbolizerElem.appendChild( strokeElem );
  const double width = VlmSymbolLayerUtils::rescaleUom( mWidth, mWidthUnit, props );
  // The dash lengths are rescaled from their own unit, which may differ from that of the width
  // above.
  const QVector<qreal> dash = VlmSymbolLayerUtils::rescaleUom( mCustomDashVector, mCustomDashPatternUnit, props );
  const Qt::PenStyle style = mUseCustomDashPattern ? Qt::CustomDashLine : mPenStyle;
  VlmSymbolLayerUtils::lineToSld( doc, strokeElem, style, mColor, width, &mPenJoinStyle, &mPenCapStyle, &dash );
  // A zero offset is left out of the output, since a missing element means the same.
  if ( !qFuzzyIsNull( mOffset ) )
  {
    QDomElement offsetElem = doc.createElement( QStringLiteral( "se:PerpendicularOffset" ) );
    offsetElem.appendChild( doc.createTextNode( QString::number( VlmSymbolLayerUtils::rescaleUom( mOffset, mOffsetUnit, props ) ) ) );
    symbolizerElem.appendChild( offsetElem );
  }
}

// The unit is set even when the returned pattern is empty, so an empty vector, and not the unit,
// tells the caller that no custom dash is in use.
QVector<qreal> VlmSimpleLineSymbolLayer::dxfCustomDashPattern( VlmUnitTypes::RenderUnit &unit ) const
{
  unit = mCustomDashPatternUnit;
  return mUseCustomDashPattern ? mCustomDashVector : QVector<qreal>();
}

// Without the inside option or without a painter it simply passes on to the base class. Otherwise
// it limits the painter to the polygon's area first, and the stroke is drawn at its full width but
// shows just its inner half.
void VlmSimpleLineSymbolLayer::renderPolygonStroke( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !mDrawInsidePolygon || !p )
  {
    VlmLineSymbolLayer::renderPolygonStroke( points, rings, context );
    return;
  }
  // Clip to the polygon (holes excluded): the half of the stroke outside the rings is not drawn.
  QPainterPath clip;
  // With the odd-even rule a point inside both the outer ring and a hole is enclosed twice and so
  // counts as outside, whichever way the rings are wound.
  clip.setFillRule( Qt::OddEvenFill );
  clip.addPolygon( points );
  if ( rings )
  {
    for ( const QPolygonF &ring : *rings )
      clip.addPolygon( ring );
  }
  p->save();
  // IntersectClip narrows a clip that is already set on the painter; replacing it would let the
  // stroke show outside that area. The restore below brings the earlier clip back.
  p->setClipPath( clip, Qt::IntersectClip );
  VlmLineSymbolLayer::renderPolygonStroke( points, rings, context );
  p->restore();
}

// Converts width, dashes and offset to millimetres for OGR's pen text. A layer with NoPen gives a
// null string.
QString VlmSimpleLineSymbolLayer::ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const
{
  if ( mPenStyle == Qt::NoPen )
    return QString();
  const double width = VlmSymbolLayerUtils::ogrStyleMillimeters( mWidth, mWidthUnit, mmScaleFactor, mapUnitScaleFactor );
  // Length of one dash unit for the built-in styles. The 0.26 stands in at width 0, where the
  // products would otherwise all be 0.
  const double unit = width > 0 ? width : 0.26;
  QVector<qreal> dash;
  if ( mUseCustomDashPattern && !mCustomDashVector.isEmpty() )
  {
    // Custom dashes are real lengths in their own unit, so they are converted directly and not
    // multiplied by the width, unlike the built-in patterns in the other branch. A null pointer is
    // passed below when no dashes result.
    for ( qreal v : mCustomDashVector )
      dash << VlmSymbolLayerUtils::ogrStyleMillimeters( v, mCustomDashPatternUnit, mmScaleFactor, mapUnitScaleFactor );
  }
  else
  {
    dash = VlmSymbolLayerUtils::ogrDashPattern( mPenStyle );
    for ( qreal &v : dash )
      v *= unit;
  }
  const double offset = VlmSymbolLayerUtils::ogrStyleMillimeters( mOffset, mOffsetUnit, mmScaleFactor, mapUnitScaleFactor );
  return VlmSymbolLayerUtils::ogrFeatureStylePen( width, 1.0, mapUnitScaleFactor, color(), mPenJoinStyle, mPenCapStyle, offset,
                                                  dash.isEmpty() ? nullptr : &dash );
}
