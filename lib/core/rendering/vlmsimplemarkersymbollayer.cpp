/*
 * Draws a marker shape with a fill and a stroke, and converts the layer to and from property maps
 * and SLD, with an OGR style string as a further output. When drawing, renderPoint() takes outline
 * and placement from the base class, applies data-defined overrides to shape, colours and pen, and
 * paints in painter units. prepareCache() works from the layer's own values instead, painting a
 * normal and a selected image through markerPenAndBrush() and drawMarker(). On both paths a shape
 * that shapeIsFilled() rejects gets the fill colour as its pen colour and no brush.
 */
#include "vlmsimplemarkersymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

VlmSimpleMarkerSymbolLayer::VlmSimpleMarkerSymbolLayer( Shape shape, double size, double angle, VlmSymbol::ScaleMethod scaleMethod,
    const QColor &color, const QColor &strokeColor, Qt::PenJoinStyle penJoinStyle )
  : VlmSimpleMarkerSymbolLayerBase( shape, size, angle, scaleMethod )
  , mStrokeColor( strokeColor )
  , mPenJoinStyle( penJoinStyle )
{
  // mColor is inherited, so it can't stand in the initialiser list. Stroke style, width and unit
  // aren't parameters and start from the class defaults: a solid line of width 0 in millimetres.
  mColor = color;
}

// Starts from a default layer and overrides just the settings whose key is present, so an empty
// map gives the red circle of size 2. The keys must match those written by properties(), or a
// setting is lost when a saved layer is read back.
VlmSymbolLayer *VlmSimpleMarkerSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmSimpleMarkerSymbolLayer();
  // Called without an ok flag, decodeShape() turns an unknown name into Circle, so a misspelt name
  // still sets a shape.
  if ( props.contains( QStringLiteral( "name" ) ) )
    layer->setShape( decodeShape( props.value( QStringLiteral( "name" ) ) ) );
  if ( props.contains( QStringLiteral( "color" ) ) )
    layer->setColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "color" ) ) ) );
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
  if ( props.contains( QStringLiteral( "size" ) ) )
    layer->setSize( props.value( QStringLiteral( "size" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "size_unit" ) ) )
    layer->setSizeUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "size_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "size_map_unit_scale" ) ) )
    layer->setSizeMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "size_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "angle" ) ) )
    layer->setAngle( props.value( QStringLiteral( "angle" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "offset" ) ) )
    layer->setOffset( VlmSymbolLayerUtils::decodePoint( props.value( QStringLiteral( "offset" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    layer->setOffsetUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    layer->setOffsetMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "scale_method" ) ) )
    layer->setScaleMethod( VlmSymbolLayerUtils::decodeScaleMethod( props.value( QStringLiteral( "scale_method" ) ) ) );
  if ( props.contains( QStringLiteral( "horizontal_anchor_point" ) ) )
  {
    // The range is checked before the number is cast to the enum, and a number outside it means
    // centred. Text that isn't a number reads as 0 and goes through the same check.
    const int v = props.value( QStringLiteral( "horizontal_anchor_point" ) ).toInt();
    layer->setHorizontalAnchorPoint( v >= Left && v <= Right ? static_cast<HorizontalAnchorPoint>( v ) : HCenter );
  }
  if ( props.contains( QStringLiteral( "vertical_anchor_point" ) ) )
  {
    const int v = props.value( QStringLiteral( "vertical_anchor_point" ) ).toInt();
    layer->setVerticalAnchorPoint( v >= Top && v <= Bottom ? static_cast<VerticalAnchorPoint>( v ) : VCenter );
  }
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

// Writes the plain settings under the keys create() reads. Data-defined properties and mLineAngle
// aren't part of this map.
QMap<QString, QString> VlmSimpleMarkerSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "name" )] = encodeShape( mShape );
  map[QStringLiteral( "color" )] = VlmSymbolLayerUtils::encodeColor( mColor );
  map[QStringLiteral( "outline_color" )] = VlmSymbolLayerUtils::encodeColor( mStrokeColor );
  map[QStringLiteral( "outline_style" )] = VlmSymbolLayerUtils::encodePenStyle( mStrokeStyle );
  // QString::number() keeps six significant digits by default, so a width of 0.1234567 is stored
  // as 0.123457.
  map[QStringLiteral( "outline_width" )] = QString::number( mStrokeWidth );
  map[QStringLiteral( "outline_width_unit" )] = VlmUnitTypes::encodeUnit( mStrokeWidthUnit );
  map[QStringLiteral( "outline_width_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mStrokeWidthMapUnitScale );
  map[QStringLiteral( "joinstyle" )] = VlmSymbolLayerUtils::encodePenJoinStyle( mPenJoinStyle );
  map[QStringLiteral( "size" )] = QString::number( mSize );
  map[QStringLiteral( "size_unit" )] = VlmUnitTypes::encodeUnit( mSizeUnit );
  map[QStringLiteral( "size_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mSizeMapUnitScale );
  map[QStringLiteral( "angle" )] = QString::number( mAngle );
  map[QStringLiteral( "offset" )] = VlmSymbolLayerUtils::encodePoint( mOffset );
  map[QStringLiteral( "offset_unit" )] = VlmUnitTypes::encodeUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetMapUnitScale );
  map[QStringLiteral( "scale_method" )] = VlmSymbolLayerUtils::encodeScaleMethod( mScaleMethod );
  // The anchors are stored as the numeric values of their enums, so renumbering an enum would
  // change the meaning of saved maps.
  map[QStringLiteral( "horizontal_anchor_point" )] = QString::number( mHorizontalAnchorPoint );
  map[QStringLiteral( "vertical_anchor_point" )] = QString::number( mVerticalAnchorPoint );
  return map;
}

VlmSimpleMarkerSymbolLayer *VlmSimpleMarkerSymbolLayer::clone() const
{
  // The implicit copy constructor also copies the cache images, whose pixels QImage shares until
  // one copy is modified.
  return new VlmSimpleMarkerSymbolLayer( *this );
}

void VlmSimpleMarkerSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  // No drawing state of this class is prepared here, as renderPoint() works out path, colours and
  // pen afresh for each point.
  VlmMarkerSymbolLayer::startRender( context );
}

void VlmSimpleMarkerSymbolLayer::renderPoint( QPointF point, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  // The outline is mapped to painter coordinates up front and the painter itself stays unscaled.
  // Scaling the painter instead would scale the pen width with the marker.
  const QTransform t = markerTransform( point, context );
  Shape shape = mShape;
  const QString shapeName = dataDefinedString( PropertyName, context );
  if ( !shapeName.isEmpty() )
  {
    // The flag separates a real "circle" from the Circle that decodeShape() returns for unknown
    // names. An unknown data-defined name therefore keeps mShape.
    bool ok = false;
    const Shape decoded = decodeShape( shapeName, &ok );
    if ( ok )
      shape = decoded;
  }
  const QPainterPath path = t.map( shapeToPath( shape ) );

  const bool selected = context.selected();
  // Selection replaces the fill alone and takes precedence over a data-defined fill. The stroke
  // keeps its own colour.
  const QColor fill = context.withOpacity( selected ? context.renderContext().selectionColor() : dataDefinedColor( PropertyFillColor, context, mColor ) );
  const QColor stroke = context.withOpacity( dataDefinedColor( PropertyStrokeColor, context, mStrokeColor ) );
  QPen pen( stroke );
  const QString strokeStyle = dataDefinedString( PropertyStrokeStyle, context );
  pen.setStyle( strokeStyle.isEmpty() ? mStrokeStyle : VlmSymbolLayerUtils::decodePenStyle( strokeStyle ) );
  const QString joinStyle = dataDefinedString( PropertyJoinStyle, context );
  pen.setJoinStyle( joinStyle.isEmpty() ? mPenJoinStyle : VlmSymbolLayerUtils::decodePenJoinStyle( joinStyle ) );
  // Negative widths are clamped to 0 before the conversion. Qt draws a pen of width 0 as a one
  // pixel line, so a zero width still shows an outline, and it takes the style Qt::NoPen to hide
  // it.
  pen.setWidthF( context.renderContext().convertToPainterUnits( std::max( 0.0, dataDefinedDouble( PropertyStrokeWidth, context, mStrokeWidth ) ), mStrokeWidthUnit, mStrokeWidthMapUnitScale ) );
  p->save();
  p->setRenderHint( QPainter::Antialiasing, context.renderContext().drawsAntialiased() );
  if ( shapeIsFilled( shape ) )
  {
    p->setBrush( fill );
    p->setPen( pen );
  }
  else
  {
    // Shapes made of lines only are drawn with the fill colour as their pen.
    QPen linePen = pen;
    linePen.setColor( fill );
    // With no brush the pen is all that is seen of these shapes, so it gets a width of at least
    // one painter unit when the stroke width is 0.
    if ( linePen.widthF() <= 0 )
      linePen.setWidthF( 1.0 );
    p->setBrush( Qt::NoBrush );
    p->setPen( linePen );
  }
  p->drawPath( path );
  p->restore();
}

void VlmSimpleMarkerSymbolLayer::drawMarker( QPainter *p, VlmSymbolRenderContext &context )
{
  if ( !p )
    return;
  // The unit shapes span -1 to 1, two units across, hence half the size as scale: at size 10 the
  // corner (-1, 1) lands on (-5, 5). The layer's offset isn't applied here, which keeps the marker
  // centred in a cache image.
  const double half = scaledSize( context ) / 2.0;
  QTransform t;
  const double angle = mAngle + mLineAngle;
  if ( !qFuzzyIsNull( angle ) )
    t.rotate( angle );
  t.scale( half, half );
  p->drawPath( t.map( shapeToPath( mShape ) ) );
}

// Applies the same fill, stroke and line-shape rules as renderPoint(), but from the layer's own
// values, without data-defined overrides. A change to those rules has to be made in both methods.
void VlmSimpleMarkerSymbolLayer::markerPenAndBrush( VlmSymbolRenderContext &context, bool selected, QPen &pen, QBrush &brush ) const
{
  const QColor fill = context.withOpacity( selected ? context.renderContext().selectionColor() : mColor );
  pen = QPen( context.withOpacity( mStrokeColor ) );
  pen.setStyle( mStrokeStyle );
  pen.setJoinStyle( mPenJoinStyle );
  pen.setWidthF( context.renderContext().convertToPainterUnits( std::max( 0.0, mStrokeWidth ), mStrokeWidthUnit, mStrokeWidthMapUnitScale ) );
  if ( shapeIsFilled( mShape ) )
  {
    brush = QBrush( fill );
  }
  else
  {
    // shapes made of lines only are drawn with the fill colour as their pen
    pen.setColor( fill );
    if ( pen.widthF() <= 0 )
      pen.setWidthF( 1.0 );
    brush = QBrush( Qt::NoBrush );
  }
}

bool VlmSimpleMarkerSymbolLayer::prepareCache( VlmSymbolRenderContext &context )
{
  // Both images are dropped first, so a failed call can't leave images of an earlier size behind.
  mCache = QImage();
  mSelCache = QImage();
  const double size = scaledSize( context );
  QPen pen;
  QBrush brush;
  markerPenAndBrush( context, false, pen, brush );
  // the marker with its stroke on both sides and a pixel of room for antialiasing
  const double extent = size * ( qFuzzyIsNull( mAngle + mLineAngle ) ? 1.0 : M_SQRT2 ) + pen.widthF() + 2;
  // This test must come before the cast below, as converting a NaN or infinite double to int is
  // undefined. A side of exactly MAXIMUM_CACHE_SIZE is still accepted.
  if ( !std::isfinite( extent ) || extent > MAXIMUM_CACHE_SIZE )
    return false;
  // Size 10 with a pen of width 1 gives 10 + 1 + 2 = 13 pixels unrotated. Rotated, the diagonal
  // counts: 14.14 + 3 is rounded up to 18.
  const int side = std::max( 1, static_cast<int>( std::ceil( extent ) ) );

  for ( bool selected : { false, true } )
  {
    QImage image( side, side, QImage::Format_ARGB32_Premultiplied );
    image.fill( Qt::transparent );
    QPainter painter( &image );
    painter.setRenderHint( QPainter::Antialiasing, context.renderContext().drawsAntialiased() );
    // Selection changes colours but not the pen width, so the side computed from the unselected
    // pen fits both images.
    markerPenAndBrush( context, selected, pen, brush );
    painter.setPen( pen );
    painter.setBrush( brush );
    // drawMarker() paints around the origin, so the origin is moved to the middle of the image.
    painter.translate( side / 2.0, side / 2.0 );
    drawMarker( &painter, context );
    // The painter has to finish before the image is assigned. QImage makes a deep copy of an image
    // that is still being painted on.
    painter.end();
    ( selected ? mSelCache : mCache ) = image;
  }
  return true;
}

// Builds the Graphic element in steps: the mark with its colours and sizes, then the rotation,
// then the displacement. Lengths go through rescaleUom() with props first, so that size, stroke
// width and offset are converted alike.
void VlmSimpleMarkerSymbolLayer::writeSldMarker( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  QDomElement graphicElem = doc.createElement( QStringLiteral( "se:Graphic" ) );
  element.appendChild( graphicElem );
  const double strokeWidth = VlmSymbolLayerUtils::rescaleUom( mStrokeWidth, mStrokeWidthUnit, props );
  const double size = VlmSymbolLayerUtils::rescaleUom( mSize, mSizeUnit, props );
  VlmSymbolLayerUtils::wellKnownMarkerToSld( doc, graphicElem, encodeShape( mShape ), mColor, mStrokeColor, mStrokeStyle, strokeWidth, size );
  // A zero rotation is left out, and createFromSld() likewise starts from an angle of 0.
  if ( !qFuzzyIsNull( mAngle ) )
    VlmSymbolLayerUtils::createRotationElement( doc, graphicElem, QString::number( mAngle ) );
  const QPointF offset = VlmSymbolLayerUtils::rescaleUom( mOffset, mOffsetUnit, props );
  VlmSymbolLayerUtils::createDisplacementElement( doc, graphicElem, offset );
}

double VlmSimpleMarkerSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  // The stroke is centred on the outline, so just half its width reaches beyond the shape: a
  // stroke of 4 painter units adds 2.
  return VlmMarkerSymbolLayer::estimateMaxBleed( context ) + context.convertToPainterUnits( mStrokeWidth, mStrokeWidthUnit, mStrokeWidthMapUnitScale ) / 2.0;
}

// Returns null when there is no Graphic element or the mark can't be read. Both exits come before
// the layer is allocated, so nothing has to be freed on failure.
VlmSymbolLayer *VlmSimpleMarkerSymbolLayer::createFromSld( QDomElement &element )
{
  QDomElement graphicElem = element.firstChildElement( QStringLiteral( "se:Graphic" ) );
  // The element is accepted with or without the "se:" prefix.
  if ( graphicElem.isNull() )
    graphicElem = element.firstChildElement( QStringLiteral( "Graphic" ) );
  if ( graphicElem.isNull() )
    return nullptr;
  QString name = QStringLiteral( "square" );
  QColor color, strokeColor;
  Qt::PenStyle strokeStyle = Qt::SolidLine;
  double strokeWidth = 0, size = 6;
  if ( !VlmSymbolLayerUtils::wellKnownMarkerFromSld( graphicElem, name, color, strokeColor, strokeStyle, strokeWidth, size ) )
    return nullptr;
  bool ok = false;
  // An unknown mark name becomes Square here, the same as the initial name above, and not the
  // Circle that decodeShape() falls back to.
  Shape shape = decodeShape( name, &ok );
  if ( !ok )
    shape = Square;
  double angle = 0.0;
  QString angleFunc;
  if ( VlmSymbolLayerUtils::rotationFromSldElement( graphicElem, angleFunc ) )
  {
    bool okAngle = false;
    // The rotation arrives as text and is used just when it is a plain number such as "45". An
    // expression fails the conversion and leaves the angle at 0.
    const double a = angleFunc.toDouble( &okAngle );
    if ( okAngle )
      angle = a;
  }
  auto *layer = new VlmSimpleMarkerSymbolLayer( shape, size, angle, VlmSymbol::ScaleDiameter, color, strokeColor );
  const QString uom = element.attribute( QStringLiteral( "uom" ) );
  double scale = 1.0;
  // Without a uom attribute the lengths are pixels and stay unscaled, so a size of 6 means 6
  // pixels. Otherwise the size, stroke width and offset are all multiplied by the same scale and
  // share one unit.
  const VlmUnitTypes::RenderUnit unit = uom.isEmpty() ? VlmUnitTypes::RenderPixels : VlmSymbolLayerUtils::decodeSldUom( uom, &scale );
  if ( uom.isEmpty() )
    scale = 1.0;
  layer->setSizeUnit( unit );
  layer->setSize( size * scale );
  layer->setStrokeWidthUnit( unit );
  layer->setStrokeWidth( strokeWidth * scale );
  layer->setStrokeStyle( strokeStyle );
  QPointF offset;
  if ( VlmSymbolLayerUtils::displacementFromSldElement( graphicElem, offset ) )
  {
    layer->setOffset( offset * scale );
    layer->setOffsetUnit( unit );
  }
  return layer;
}

QString VlmSimpleMarkerSymbolLayer::ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const
{
  // OGR's symbol ids: 0 cross, 1 diagonal cross, 2/3 circle, 4/5 square, 6/7 triangle, 8/9 star
  // (outlined/filled), 10 vertical bar
  const bool filled = shapeIsFilled( shape() ) && color().alpha() > 0;
  double angle = this->angle();
  // The circle ids also serve shapes without a case below, so a filled Pentagon is written as 3. A
  // fully transparent fill counts as unfilled and selects 2.
  int id = filled ? 3 : 2;
  switch ( shape() )
  {
    case Square:
      id = filled ? 5 : 4;
      break;
    case Diamond:
      id = filled ? 5 : 4;
      // OGR's list has no diamond, so a square turned by 45 degrees stands in. With a layer angle
      // of 0 the string ends in "a:-45".
      angle += 45;
      break;
    case Triangle:
    case EquilateralTriangle:
      id = filled ? 7 : 6;
      break;
    case Star:
      id = filled ? 9 : 8;
      break;
    case Cross:
      id = 0;
      break;
    case Cross2:
      id = 1;
      break;
    case Line:
      id = 10;
      break;
    default:
      break;
  }
  // The width plays no part here: a stroke of width 0 still counts as present.
  const bool stroked = mStrokeStyle != Qt::NoPen && mStrokeColor.isValid() && mStrokeColor.alpha() > 0;
  // a shape drawn by its stroke alone takes the stroke's colour
  const QColor c = ( filled || !stroked ) ? color() : mStrokeColor;
  QString style = QStringLiteral( "SYMBOL(id:\"ogr-sym-%1\",c:%2,s:%3mm" ).arg( id ).arg( VlmSymbolLayerUtils::ogrStyleColor( c ) )
                  .arg( VlmSymbolLayerUtils::ogrStyleMillimeters( size(), sizeUnit(), mmScaleFactor, mapUnitScaleFactor ) );
  // The outline colour is added for filled shapes alone, since an unfilled one already carries the
  // stroke colour in "c".
  if ( filled && stroked )
    style += QStringLiteral( ",o:%1" ).arg( VlmSymbolLayerUtils::ogrStyleColor( mStrokeColor ) );
  // OGR turns counter-clockwise, the marker clockwise
  if ( std::fabs( angle ) > 1e-12 )
    style += QStringLiteral( ",a:%1" ).arg( -angle );
  style += QLatin1Char( ')' );
  return style;
}
