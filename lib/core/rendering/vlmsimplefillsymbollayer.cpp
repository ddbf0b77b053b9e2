/*
 * Draws polygons with one brush and one pen, and converts that style to and from a property map
 * and SLD, and to an OGR style string. During a render cycle startRender() records the painter's
 * pen, brush and antialiasing in mStartState, renderPolygon() works out the values for the feature
 * and may leave them set on that painter, and stopRender() puts the recorded state back. The three
 * calls therefore have to come in that order on the same painter. On a painter not recorded by
 * startRender(), renderPolygon() restores the state itself.
 */
#include "vlmsimplefillsymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>

// mColor belongs to the base class, so it is assigned in the body: an initializer list can name
// just the class's own members. Units, scales and the offset keep their defaults from the class
// body, millimetres and no shift.
VlmSimpleFillSymbolLayer::VlmSimpleFillSymbolLayer( const QColor &color, Qt::BrushStyle style, const QColor &strokeColor,
    Qt::PenStyle strokeStyle, double strokeWidth, Qt::PenJoinStyle penJoinStyle )
  : mBrushStyle( style )
  , mStrokeColor( strokeColor )
  , mStrokeStyle( strokeStyle )
  , mStrokeWidth( strokeWidth )
  , mPenJoinStyle( penJoinStyle )
{
  mColor = color;
}

// Starts from a default layer and overrides just the keys that are present, so an empty map gives
// a solid blue fill with a 0.26 mm outline. The keys are those written by properties(); a key
// renamed in one place must be renamed in the other or the value falls back to its default on
// loading. The caller receives a new object.
VlmSymbolLayer *VlmSimpleFillSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmSimpleFillSymbolLayer();
  if ( props.contains( QStringLiteral( "color" ) ) )
    layer->setColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "color" ) ) ) );
  if ( props.contains( QStringLiteral( "style" ) ) )
    layer->setBrushStyle( VlmSymbolLayerUtils::decodeBrushStyle( props.value( QStringLiteral( "style" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_color" ) ) )
    layer->setStrokeColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "outline_color" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_style" ) ) )
    layer->setStrokeStyle( VlmSymbolLayerUtils::decodePenStyle( props.value( QStringLiteral( "outline_style" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_width" ) ) )
    layer->setStrokeWidth( props.value( QStringLiteral( "outline_width" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "outline_width_unit" ) ) )
    layer->setStrokeWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "outline_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_width_map_unit_scale" ) ) )
    layer->setStrokeWidthMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "outline_width_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "joinstyle" ) ) )
    layer->setPenJoinStyle( VlmSymbolLayerUtils::decodePenJoinStyle( props.value( QStringLiteral( "joinstyle" ) ) ) );
  if ( props.contains( QStringLiteral( "offset" ) ) )
    layer->setOffset( VlmSymbolLayerUtils::decodePoint( props.value( QStringLiteral( "offset" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    layer->setOffsetUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    layer->setOffsetMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

// Reads the optional fill, then the optional stroke, and builds a layer if at least one of the two
// elements exists. A part that is absent is switched off by its starting values below.
VlmSymbolLayer *VlmSimpleFillSymbolLayer::createFromSld( QDomElement &element )
{
  // With no fill element these values stay, so a symbolizer that has just a stroke gives an
  // unfilled polygon.
  QColor color( 0, 0, 0, 0 );
  Qt::BrushStyle brush = Qt::NoBrush;
  // QDomElement compares the whole tag name, prefix included, so the prefixed and the plain
  // spelling need separate lookups.
  QDomElement fillElem = element.firstChildElement( QStringLiteral( "se:Fill" ) );
  if ( fillElem.isNull() )
    fillElem = element.firstChildElement( QStringLiteral( "Fill" ) );
  if ( !fillElem.isNull() )
    VlmSymbolLayerUtils::fillFromSld( fillElem, brush, color );

  QColor strokeColor;
  // NoPen stays when there is no stroke element; the constructor's own default would draw a solid
  // outline.
  Qt::PenStyle strokeStyle = Qt::NoPen;
  double strokeWidth = 1.0;
  Qt::PenJoinStyle join = Qt::BevelJoin;
  QDomElement strokeElem = element.firstChildElement( QStringLiteral( "se:Stroke" ) );
  if ( strokeElem.isNull() )
    strokeElem = element.firstChildElement( QStringLiteral( "Stroke" ) );
  if ( !strokeElem.isNull() )
    VlmSymbolLayerUtils::lineFromSld( strokeElem, strokeStyle, strokeColor, strokeWidth, &join );

  if ( fillElem.isNull() && strokeElem.isNull() )
    return nullptr;
  auto *layer = new VlmSimpleFillSymbolLayer( color, brush, strokeColor, strokeStyle, strokeWidth, join );
  const QString uom = element.attribute( QStringLiteral( "uom" ) );
  // A missing uom means pixels in SLD, so the decoded unit and scale are used just when the
  // attribute has text. With a scale of 1000, a width of 2 is stored as 2000 in the decoded unit;
  // without uom it stays 2 pixels.
  double scale = 1.0;
  const VlmUnitTypes::RenderUnit unit = VlmSymbolLayerUtils::decodeSldUom( uom, &scale );
  layer->setStrokeWidthUnit( uom.isEmpty() ? VlmUnitTypes::RenderPixels : unit );
  layer->setStrokeWidth( strokeWidth * ( uom.isEmpty() ? 1.0 : scale ) );
  QPointF offset;
  if ( VlmSymbolLayerUtils::displacementFromSldElement( element, offset ) )
  {
    // The offset shares the stroke's unit, which is why this comes after setStrokeWidthUnit().
    layer->setOffset( offset );
    layer->setOffsetUnit( layer->strokeWidthUnit() );
  }
  return layer;
}

// Writes the layer's own values, not data-defined ones, under the keys that create() reads.
// QString::number() keeps six significant digits by default, so a width of 0.1234567 is stored as
// 0.123457.
QMap<QString, QString> VlmSimpleFillSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "color" )] = VlmSymbolLayerUtils::encodeColor( mColor );
  map[QStringLiteral( "style" )] = VlmSymbolLayerUtils::encodeBrushStyle( mBrushStyle );
  map[QStringLiteral( "outline_color" )] = VlmSymbolLayerUtils::encodeColor( mStrokeColor );
  map[QStringLiteral( "outline_style" )] = VlmSymbolLayerUtils::encodePenStyle( mStrokeStyle );
  map[QStringLiteral( "outline_width" )] = QString::number( mStrokeWidth );
  map[QStringLiteral( "outline_width_unit" )] = VlmUnitTypes::encodeUnit( mStrokeWidthUnit );
  map[QStringLiteral( "outline_width_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mStrokeWidthMapUnitScale );
  map[QStringLiteral( "joinstyle" )] = VlmSymbolLayerUtils::encodePenJoinStyle( mPenJoinStyle );
  map[QStringLiteral( "offset" )] = VlmSymbolLayerUtils::encodePoint( mOffset );
  map[QStringLiteral( "offset_unit" )] = VlmUnitTypes::encodeUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetMapUnitScale );
  return map;
}

VlmSimpleFillSymbolLayer *VlmSimpleFillSymbolLayer::clone() const
{
  return new VlmSimpleFillSymbolLayer( *this );
}

// Resolves the colours, styles, width and offset for this feature, then draws by one of two paths,
// depending on whether the painter is the one startRender() recorded. An empty data-defined string
// means that no override applies, and the layer's own value is used.
void VlmSimpleFillSymbolLayer::renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  const VlmRenderContext &rc = context.renderContext();
  // Selection replaces the fill colour, ahead of a data-defined one; the stroke keeps its normal
  // colour. Opacity is applied to whichever colour wins.
  const QColor fill = context.withOpacity( context.selected() ? rc.selectionColor() : dataDefinedColor( PropertyFillColor, context, mColor ) );
  QPen pen( context.withOpacity( dataDefinedColor( PropertyStrokeColor, context, mStrokeColor ) ) );
  const QString strokeStyle = dataDefinedString( PropertyStrokeStyle, context );
  pen.setStyle( strokeStyle.isEmpty() ? mStrokeStyle : VlmSymbolLayerUtils::decodePenStyle( strokeStyle ) );
  const QString joinStyle = dataDefinedString( PropertyJoinStyle, context );
  pen.setJoinStyle( joinStyle.isEmpty() ? mPenJoinStyle : VlmSymbolLayerUtils::decodePenJoinStyle( joinStyle ) );
  // Negative widths are raised to 0 because QPen does not accept them. In Qt a pen of width 0 is
  // cosmetic: it still draws, one pixel wide at any scale.
  pen.setWidthF( rc.convertToPainterUnits( std::max( 0.0, dataDefinedDouble( PropertyStrokeWidth, context, mStrokeWidth ) ), mStrokeWidthUnit, mStrokeWidthMapUnitScale ) );
  QPointF offsetValue = mOffset;
  const QString offsetText = dataDefinedString( PropertyOffset, context );
  if ( !offsetText.isEmpty() )
    offsetValue = VlmSymbolLayerUtils::decodePoint( offsetText );
  const QPointF offset( rc.convertToPainterUnits( offsetValue.x(), mOffsetUnit, mOffsetMapUnitScale ), rc.convertToPainterUnits( offsetValue.y(), mOffsetUnit, mOffsetMapUnitScale ) );
  const QString fillStyle = dataDefinedString( PropertyFillStyle, context );
  // Only the pen, the brush and antialiasing change (and the transform when there is an offset):
  // putting those three back costs a fraction of a full painter save and restore per feature.
  const bool shifted = !offset.isNull();
  if ( shifted )
  {
    // The save comes before the brush and pen are set, so the matching restore takes back those as
    // well as the translation. After a shifted feature, the next one compares against the state
    // from before it.
    p->save();
    p->translate( offset );
  }
  const QBrush brush( fill, fillStyle.isEmpty() ? mBrushStyle : VlmSymbolLayerUtils::decodeBrushStyle( fillStyle ) );
  // p is not null here, so a cleared mStartState.painter cannot match and the drawing takes the
  // self-restoring path below.
  if ( p == mStartState.painter )
  {
    // inside a render cycle on its painter: stopRender() puts the painter back
    const bool antialiased = context.renderContext().drawsAntialiased();
    if ( p->testRenderHint( QPainter::Antialiasing ) != antialiased )
      p->setRenderHint( QPainter::Antialiasing, antialiased );
    if ( p->brush() != brush )
      p->setBrush( brush );
    if ( p->pen() != pen )
      p->setPen( pen );
    _renderPolygon( p, points, rings, context );
    if ( shifted )
      p->restore();
    return;
  }
  // This painter has no recorded state for stopRender() to put back, so the three settings are
  // kept here and restored right after drawing.
  const QPen oldPen = p->pen();
  const QBrush oldBrush = p->brush();
  const bool oldAntialiasing = p->testRenderHint( QPainter::Antialiasing );
  p->setRenderHint( QPainter::Antialiasing, context.renderContext().drawsAntialiased() );
  p->setBrush( brush );
  p->setPen( pen );
  _renderPolygon( p, points, rings, context );
  p->setPen( oldPen );
  p->setBrush( oldBrush );
  p->setRenderHint( QPainter::Antialiasing, oldAntialiasing );
  if ( shifted )
    p->restore();
}

// Records the state that stopRender() will restore. An inactive painter is treated like none,
// since its state cannot be read; the recorded pointer is then null.
void VlmSimpleFillSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  mStartState.painter = p && p->isActive() ? p : nullptr;
  if ( !mStartState.painter )
    return;
  mStartState.pen = p->pen();
  mStartState.brush = p->brush();
  mStartState.antialiasing = p->testRenderHint( QPainter::Antialiasing );
}

void VlmSimpleFillSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  QPainter *p = mStartState.painter;
  // Cleared before the checks, so that even after an early return a later renderPolygon() does not
  // mistake its painter for one in a cycle.
  mStartState.painter = nullptr;
  // The comparison comes before isActive(), so the remembered pointer is dereferenced just when
  // the context still holds that same painter.
  if ( !p || p != context.renderContext().painter() || !p->isActive() )
    return;
  p->setPen( mStartState.pen );
  p->setBrush( mStartState.brush );
  p->setRenderHint( QPainter::Antialiasing, mStartState.antialiasing );
}

// Writes the layer's own style as one polygon symbolizer. Symbology Encoding fixes the order of
// the children, Fill, Stroke, Displacement, so the blocks below must not be swapped.
void VlmSimpleFillSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  QDomElement symbolizerElem = doc.createElement( QStringLiteral( "se:PolygonSymbolizer" ) );
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizerElem.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizerElem );
  // Leaving the element out is how "no fill" is expressed; createFromSld() turns its absence back
  // into NoBrush. The stroke below works the same way with NoPen.
  if ( mBrushStyle != Qt::NoBrush )
  {
    QDomElement fillElem = doc.createElement( QStringLiteral( "se:Fill" ) );
    symbolizerElem.appendChild( fillElem );
    VlmSymbolLayerUtils::fillToSld( doc, fillElem, mBrushStyle, mColor );
  }
  if ( mStrokeStyle != Qt::NoPen )
  {
    QDomElement strokeElem = doc.createElement( QStringLiteral( "se:Stroke" ) );
    symbolizerElem.appendChild( strokeElem );
    const double width = VlmSymbolLayerUtils::rescaleUom( mStrokeWidth, mStrokeWidthUnit, props );
    VlmSymbolLayerUtils::lineToSld( doc, strokeElem, mStrokeStyle, mStrokeColor, width, &mPenJoinStyle );
  }
  const QPointF offset = VlmSymbolLayerUtils::rescaleUom( mOffset, mOffsetUnit, props );
  VlmSymbolLayerUtils::createDisplacementElement( doc, symbolizerElem, offset );
}

// Half the stroke lies outside the boundary, and the offset moves the whole shape, so the two add
// up. With a stroke of 4 and an offset of (3, -5) in painter units, the result is 2 + 5 = 7.
double VlmSimpleFillSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  const double stroke = mStrokeStyle == Qt::NoPen ? 0.0 : context.convertToPainterUnits( mStrokeWidth, mStrokeWidthUnit, mStrokeWidthMapUnitScale ) / 2.0;
  const double off = std::max( std::abs( context.convertToPainterUnits( mOffset.x(), mOffsetUnit, mOffsetMapUnitScale ) ),
                               std::abs( context.convertToPainterUnits( mOffset.y(), mOffsetUnit, mOffsetMapUnitScale ) ) );
  return stroke + off;
}

// Joins a brush part and a pen part with a semicolon. A part whose style is switched off is
// omitted, so a layer with neither gives an empty string.
QString VlmSimpleFillSymbolLayer::ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const
{
  QStringList parts;
  if ( mBrushStyle != Qt::NoBrush )
  {
    QString brush = VlmSymbolLayerUtils::ogrFeatureStyleBrush( color() );
    // OGR's hatch brushes for Qt's line patterns; the dense patterns are written solid
    QString id;
    switch ( mBrushStyle )
    {
      case Qt::HorPattern:
        id = QStringLiteral( "ogr-brush-2" );
        break;
      case Qt::VerPattern:
        id = QStringLiteral( "ogr-brush-3" );
        break;
      case Qt::FDiagPattern:
        id = QStringLiteral( "ogr-brush-4" );
        break;
      case Qt::BDiagPattern:
        id = QStringLiteral( "ogr-brush-5" );
        break;
      case Qt::CrossPattern:
        id = QStringLiteral( "ogr-brush-6" );
        break;
      case Qt::DiagCrossPattern:
        id = QStringLiteral( "ogr-brush-7" );
        break;
      default:
        break;
    }
    // The id goes in before the last character, which relies on the brush text ending in its
    // closing bracket. Solid and dense styles have no id and leave the text as it is.
    if ( !id.isEmpty() )
      brush.insert( brush.size() - 1, QStringLiteral( ",id:\"%1\"" ).arg( id ) );
    parts << brush;
  }
  if ( mStrokeStyle != Qt::NoPen )
  {
    const double width = VlmSymbolLayerUtils::ogrStyleMillimeters( mStrokeWidth, mStrokeWidthUnit, mmScaleFactor, mapUnitScaleFactor );
    QVector<qreal> dash = VlmSymbolLayerUtils::ogrDashPattern( mStrokeStyle );
    // Qt's dash patterns count in pen widths, but OGR wants lengths. A pattern of 4, 2 at width
    // 0.5 becomes 2, 1; at width 0 the fallback of 0.26 gives 1.04, 0.52 and keeps the dashes from
    // collapsing to nothing.
    const double unit = width > 0 ? width : 0.26;
    for ( qreal &v : dash )
      v *= unit;
    parts << VlmSymbolLayerUtils::ogrFeatureStylePen( width, 1.0, mapUnitScaleFactor, mStrokeColor, mPenJoinStyle, Qt::FlatCap, 0.0,
                                                      dash.isEmpty() ? nullptr : &dash );
  }
  return parts.join( ';' );
}
