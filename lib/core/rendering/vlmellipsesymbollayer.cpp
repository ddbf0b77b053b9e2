/*
 * Draws a marker whose width and height are set apart from each other, picking the outline by a
 * shape name. Rendering converts the sizes to painter units, moves and turns the painter, and
 * strokes and fills a path built around the origin. The same settings go to and from a string map,
 * and to and from SLD, where the size stands for the width and a vendor option carries the height.
 * Width, height and stroke width each have their own unit and map unit scale; the setters for the
 * whole layer overwrite the three at once, and the matching getters report a common value only if
 * they agree.
 */
#include "vlmellipsesymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>

// Only inherited fields are set here; those of this class get their defaults in the header. The
// drawing code works from the symbol width and height, not from mSize.
VlmEllipseSymbolLayer::VlmEllipseSymbolLayer()
{
  mColor = Qt::white;
  mSize = 4;
}

// Copies the inherited fields one by one as well as its own. A field added to this class has to be
// added here by hand, while the defaulted copy constructor picks it up by itself.
VlmEllipseSymbolLayer &VlmEllipseSymbolLayer::operator=( const VlmEllipseSymbolLayer &other )
{
  if ( this == &other )
    return *this;
  mEnabled = other.mEnabled;
  mLocked = other.mLocked;
  mColor = other.mColor;
  mRenderingPass = other.mRenderingPass;
  mDataDefinedProperties = other.mDataDefinedProperties;
  mAngle = other.mAngle;
  mLineAngle = other.mLineAngle;
  mSize = other.mSize;
  mSizeUnit = other.mSizeUnit;
  mSizeMapUnitScale = other.mSizeMapUnitScale;
  mOffset = other.mOffset;
  mOffsetUnit = other.mOffsetUnit;
  mOffsetMapUnitScale = other.mOffsetMapUnitScale;
  mScaleMethod = other.mScaleMethod;
  mHorizontalAnchorPoint = other.mHorizontalAnchorPoint;
  mVerticalAnchorPoint = other.mVerticalAnchorPoint;
  mSymbolName = other.mSymbolName;
  mSymbolWidth = other.mSymbolWidth;
  mSymbolWidthUnit = other.mSymbolWidthUnit;
  mSymbolWidthMapUnitScale = other.mSymbolWidthMapUnitScale;
  mSymbolHeight = other.mSymbolHeight;
  mSymbolHeightUnit = other.mSymbolHeightUnit;
  mSymbolHeightMapUnitScale = other.mSymbolHeightMapUnitScale;
  mStrokeColor = other.mStrokeColor;
  mStrokeStyle = other.mStrokeStyle;
  mPenJoinStyle = other.mPenJoinStyle;
  mStrokeWidth = other.mStrokeWidth;
  mStrokeWidthUnit = other.mStrokeWidthUnit;
  mStrokeWidthMapUnitScale = other.mStrokeWidthMapUnitScale;
  return *this;
}

// Starts from a default layer and overrides just what the map holds, so a missing key keeps its
// default. The keys match those written by properties(), and a key added to one belongs in the
// other. The caller receives the new layer.
VlmSymbolLayer *VlmEllipseSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmEllipseSymbolLayer();
  layer->restoreMarkerProperties( props );
  if ( props.contains( QStringLiteral( "symbol_name" ) ) )
    layer->setSymbolName( props.value( QStringLiteral( "symbol_name" ) ) );
  // Text that is no number converts to 0, and renderPoint() draws nothing for a width of 0.
  if ( props.contains( QStringLiteral( "symbol_width" ) ) )
    layer->setSymbolWidth( props.value( QStringLiteral( "symbol_width" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "symbol_width_unit" ) ) )
    layer->setSymbolWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "symbol_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "symbol_width_map_unit_scale" ) ) )
    layer->setSymbolWidthMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "symbol_width_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "symbol_height" ) ) )
    layer->setSymbolHeight( props.value( QStringLiteral( "symbol_height" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "symbol_height_unit" ) ) )
    layer->setSymbolHeightUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "symbol_height_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "symbol_height_map_unit_scale" ) ) )
    layer->setSymbolHeightMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "symbol_height_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "color" ) ) )
    layer->setColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "color" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_color" ) ) )
    layer->setStrokeColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "outline_color" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_style" ) ) )
    layer->setStrokeStyle( VlmSymbolLayerUtils::decodePenStyle( props.value( QStringLiteral( "outline_style" ) ) ) );
  if ( props.contains( QStringLiteral( "joinstyle" ) ) )
    layer->setPenJoinStyle( VlmSymbolLayerUtils::decodePenJoinStyle( props.value( QStringLiteral( "joinstyle" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_width" ) ) )
    layer->setStrokeWidth( props.value( QStringLiteral( "outline_width" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "outline_width_unit" ) ) )
    layer->setStrokeWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "outline_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_width_map_unit_scale" ) ) )
    layer->setStrokeWidthMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "outline_width_map_unit_scale" ) ) ) );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

// The marker's common settings go in first, so the keys written below win if a name occurs in
// both.
QMap<QString, QString> VlmEllipseSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  saveMarkerProperties( map );
  map[QStringLiteral( "symbol_name" )] = mSymbolName;
  // QString::number() keeps six significant digits by default, so a width of 12.3456789 is stored
  // as 12.3457.
  map[QStringLiteral( "symbol_width" )] = QString::number( mSymbolWidth );
  map[QStringLiteral( "symbol_width_unit" )] = VlmUnitTypes::encodeUnit( mSymbolWidthUnit );
  map[QStringLiteral( "symbol_width_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mSymbolWidthMapUnitScale );
  map[QStringLiteral( "symbol_height" )] = QString::number( mSymbolHeight );
  map[QStringLiteral( "symbol_height_unit" )] = VlmUnitTypes::encodeUnit( mSymbolHeightUnit );
  map[QStringLiteral( "symbol_height_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mSymbolHeightMapUnitScale );
  map[QStringLiteral( "color" )] = VlmSymbolLayerUtils::encodeColor( mColor );
  map[QStringLiteral( "outline_color" )] = VlmSymbolLayerUtils::encodeColor( mStrokeColor );
  map[QStringLiteral( "outline_style" )] = VlmSymbolLayerUtils::encodePenStyle( mStrokeStyle );
  map[QStringLiteral( "joinstyle" )] = VlmSymbolLayerUtils::encodePenJoinStyle( mPenJoinStyle );
  map[QStringLiteral( "outline_width" )] = QString::number( mStrokeWidth );
  map[QStringLiteral( "outline_width_unit" )] = VlmUnitTypes::encodeUnit( mStrokeWidthUnit );
  map[QStringLiteral( "outline_width_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mStrokeWidthMapUnitScale );
  return map;
}

VlmEllipseSymbolLayer *VlmEllipseSymbolLayer::clone() const
{
  return new VlmEllipseSymbolLayer( *this );
}

void VlmEllipseSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  VlmMarkerSymbolLayer::startRender( context );
}

// Nothing is prepared for this class in startRender(), since renderPoint() works out its sizes,
// pen and path for each point; so there is nothing to release.
void VlmEllipseSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  Q_UNUSED( context )
}

// These three shapes are open lines. QPainter closes open subpaths when it fills, so with a brush
// the arrow and the half arc would turn into solid areas.
bool VlmEllipseSymbolLayer::shapeIsFilled() const
{
  return mSymbolName != QLatin1String( "cross" ) && mSymbolName != QLatin1String( "arrow" )
         && mSymbolName != QLatin1String( "half_arc" );
}

// Builds the path with y pointing down, as QPainter has it, so -hh is the top edge. For w = 4 and
// h = 3 the rectangle runs from (-2, -1.5) to (2, 1.5). A name that matches no branch, the default
// "circle" among them, gives an ellipse.
QPainterPath VlmEllipseSymbolLayer::shapePath( double w, double h ) const
{
  QPainterPath path;
  const double hw = w / 2.0, hh = h / 2.0;
  if ( mSymbolName == QLatin1String( "rectangle" ) )
    path.addRect( -hw, -hh, w, h );
  else if ( mSymbolName == QLatin1String( "diamond" ) )
  {
    path.moveTo( 0, -hh );
    path.lineTo( hw, 0 );
    path.lineTo( 0, hh );
    path.lineTo( -hw, 0 );
    path.closeSubpath();
  }
  else if ( mSymbolName == QLatin1String( "triangle" ) )
  {
    path.moveTo( 0, -hh );
    path.lineTo( hw, hh );
    path.lineTo( -hw, hh );
    path.closeSubpath();
  }
  else if ( mSymbolName == QLatin1String( "cross" ) )
  {
    // Two separate strokes: the second moveTo() lifts the pen, so no line joins the arms.
    path.moveTo( -hw, 0 );
    path.lineTo( hw, 0 );
    path.moveTo( 0, -hh );
    path.lineTo( 0, hh );
  }
  else if ( mSymbolName == QLatin1String( "arrow" ) )
  {
    // From bottom left over the top centre to bottom right, and left open: a triangle without its
    // base.
    path.moveTo( -hw, hh );
    path.lineTo( 0, -hh );
    path.lineTo( hw, hh );
  }
  else if ( mSymbolName == QLatin1String( "semi_ellipse" ) )
  {
    // Angle 0 is the rightmost point, (hw, 0), so the arc starts where the pen already stands. It
    // sweeps 180 degrees counterclockwise over the top to (-hw, 0), and closing the path adds the
    // flat side along the middle. Only the upper half of the box is covered.
    path.moveTo( hw, 0 );
    path.arcTo( -hw, -hh, w, h, 0, 180 );
    path.closeSubpath();
  }
  else if ( mSymbolName == QLatin1String( "half_arc" ) )
  {
    // Same arc as the half ellipse, but arcMoveTo() only places the pen at its start and the path
    // stays open, so there is no flat side.
    path.arcMoveTo( -hw, -hh, w, h, 0 );
    path.arcTo( -hw, -hh, w, h, 0, 180 );
  }
  else
    path.addEllipse( QPointF( 0, 0 ), hw, hh );
  return path;
}

// Draws one marker centred on the point plus the offset. The painter's state is saved and restored
// around the drawing, so the next marker starts from an unmoved, unrotated painter.
void VlmEllipseSymbolLayer::renderPoint( QPointF point, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  const VlmRenderContext &rc = context.renderContext();
  const double w = rc.convertToPainterUnits( mSymbolWidth, mSymbolWidthUnit, mSymbolWidthMapUnitScale );
  const double h = rc.convertToPainterUnits( mSymbolHeight, mSymbolHeightUnit, mSymbolHeightMapUnitScale );
  // Written as !( w > 0 ) so that NaN is turned away along with zero and negative sizes; w <= 0
  // would be false for NaN. The upper limit keeps huge shapes from the painter.
  if ( !( w > 0 ) || !( h > 0 ) || w > 1e6 || h > 1e6 )
    return;
  double offsetX = 0, offsetY = 0;
  markerOffset( context, mSymbolWidth, mSymbolHeight, mSymbolWidthUnit, mSymbolHeightUnit, offsetX, offsetY,
                mSymbolWidthMapUnitScale, mSymbolHeightMapUnitScale );
  // The marker's own angle and the one set for its line add up: 30 and 45 degrees draw it at 75,
  // clockwise on screen.
  const double angle = mAngle + mLineAngle;
  // The painter is moved before it is turned, so its rotation does not reach the offset, which has
  // to be rotated here.
  const QPointF off = _rotatedOffset( QPointF( offsetX, offsetY ), angle );
  QPen pen( context.withOpacity( mStrokeColor ) );
  pen.setStyle( mStrokeStyle );
  pen.setJoinStyle( mPenJoinStyle );
  // A pen width of 0 is cosmetic in Qt: it draws a line one pixel wide, not an invisible one. To
  // have no outline, the stroke style must be Qt::NoPen.
  pen.setWidthF( rc.convertToPainterUnits( mStrokeWidth, mStrokeWidthUnit, mStrokeWidthMapUnitScale ) );
  p->save();
  p->setRenderHint( QPainter::Antialiasing, context.renderContext().drawsAntialiased() );
  // Moving first and rotating second turns the shape about its own centre. The other way round,
  // the point itself would swing about the painter's origin.
  p->translate( point + off );
  if ( !qFuzzyIsNull( angle ) )
    p->rotate( angle );
  p->setPen( pen );
  // Selection changes the fill only; the pen keeps the stroke colour.
  p->setBrush( shapeIsFilled() ? QBrush( context.withOpacity( context.selected() ? rc.selectionColor() : mColor ) ) : QBrush( Qt::NoBrush ) );
  p->drawPath( shapePath( w, h ) );
  p->restore();
}

QRectF VlmEllipseSymbolLayer::bounds( QPointF point, VlmSymbolRenderContext &context )
{
  const VlmRenderContext &rc = context.renderContext();
  const double w = rc.convertToPainterUnits( mSymbolWidth, mSymbolWidthUnit, mSymbolWidthMapUnitScale );
  const double h = rc.convertToPainterUnits( mSymbolHeight, mSymbolHeightUnit, mSymbolHeightMapUnitScale );
  double offsetX = 0, offsetY = 0;
  markerOffset( context, mSymbolWidth, mSymbolHeight, mSymbolWidthUnit, mSymbolHeightUnit, offsetX, offsetY,
                mSymbolWidthMapUnitScale, mSymbolHeightMapUnitScale );
  QTransform t;
  t.translate( point.x() + offsetX, point.y() + offsetY );
  t.rotate( mAngle + mLineAngle );
  // Half the stroke lies outside the outline, so each side grows by that much: a 4 by 2 box with a
  // stroke of 1 becomes 5 by 3.
  const double stroke = rc.convertToPainterUnits( mStrokeWidth, mStrokeWidthUnit, mStrokeWidthMapUnitScale ) / 2.0;
  // mapRect() gives the upright box around the turned rectangle, so 4 by 2 at 90 degrees yields 2
  // by 4. The stroke margin is added afterwards and is not turned with it.
  return t.mapRect( QRectF( -w / 2.0, -h / 2.0, w, h ) ).adjusted( -stroke, -stroke, stroke, stroke );
}

// Wraps the mark in a point symbolizer; the unit attribute is written only if the caller's map has
// one.
void VlmEllipseSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  QDomElement symbolizerElem = doc.createElement( QStringLiteral( "se:PointSymbolizer" ) );
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizerElem.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizerElem );
  writeSldMarker( doc, symbolizerElem, props );
}

// Writes the graphic below the given element, with lengths first rescaled for the unit in props. A
// 4 by 3 marker gets size 4 and a height option of 3, which createFromSld() reads back.
void VlmEllipseSymbolLayer::writeSldMarker( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  QDomElement graphicElem = doc.createElement( QStringLiteral( "se:Graphic" ) );
  element.appendChild( graphicElem );
  const double width = VlmSymbolLayerUtils::rescaleUom( mSymbolWidth, mSymbolWidthUnit, props );
  const double height = VlmSymbolLayerUtils::rescaleUom( mSymbolHeight, mSymbolHeightUnit, props );
  const double strokeWidth = VlmSymbolLayerUtils::rescaleUom( mStrokeWidth, mStrokeWidthUnit, props );
  // The default "circle" is written as "ellipse", and createFromSld() turns the name back.
  VlmSymbolLayerUtils::wellKnownMarkerToSld( doc, graphicElem, mSymbolName == QLatin1String( "circle" ) ? QStringLiteral( "ellipse" ) : mSymbolName,
      mColor, mStrokeColor, mStrokeStyle, strokeWidth, width );
  // The ratio of the axes travels as the rotation-free scale of the mark: the size is the width
  // and a vendor option gives the height.
  graphicElem.appendChild( VlmSymbolLayerUtils::createVendorOptionElement( doc, QStringLiteral( "height" ), QString::number( height ) ) );
  // Only the marker's own angle is exported; mLineAngle is left out.
  if ( !qFuzzyIsNull( mAngle ) )
    VlmSymbolLayerUtils::createRotationElement( doc, graphicElem, QString::number( mAngle ) );
  if ( !mOffset.isNull() )
    VlmSymbolLayerUtils::createDisplacementElement( doc, graphicElem, VlmSymbolLayerUtils::rescaleUom( mOffset, mOffsetUnit, props ) );
}

// Returns null if there is no graphic child or its mark cannot be read; otherwise the caller
// receives a new layer.
VlmSymbolLayer *VlmEllipseSymbolLayer::createFromSld( QDomElement &element )
{
  QDomElement graphic;
  // The tag matches with or without a namespace prefix. The loop does not stop at a match, so of
  // several graphics the last one counts.
  for ( QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
    if ( c.tagName() == QLatin1String( "Graphic" ) || c.tagName().endsWith( QLatin1String( ":Graphic" ) ) )
      graphic = c;
  if ( graphic.isNull() )
    return nullptr;
  QString name;
  QColor color, strokeColor;
  Qt::PenStyle strokeStyle;
  double strokeWidth = 0, size = 0;
  if ( !VlmSymbolLayerUtils::wellKnownMarkerFromSld( graphic, name, color, strokeColor, strokeStyle, strokeWidth, size ) )
    return nullptr;
  auto *layer = new VlmEllipseSymbolLayer();
  layer->setSymbolName( name == QLatin1String( "ellipse" ) ? QStringLiteral( "circle" ) : name );
  // An invalid colour means none was read, and the layer's default stays.
  if ( color.isValid() )
    layer->setColor( color );
  if ( strokeColor.isValid() )
    layer->setStrokeColor( strokeColor );
  layer->setStrokeStyle( strokeStyle );
  layer->setStrokeWidth( strokeWidth );
  // The size first sets both axes, then a height option replaces the second one: size 4 with
  // height 3 gives 4 by 3, without the option 4 by 4. The order matters, as the size would
  // otherwise overwrite the height.
  if ( size > 0 )
  {
    layer->setSymbolWidth( size );
    layer->setSymbolHeight( size );
  }
  const QMap<QString, QString> vendor = VlmSymbolLayerUtils::getVendorOptionList( graphic );
  bool ok = false;
  const double height = vendor.value( QStringLiteral( "height" ) ).toDouble( &ok );
  if ( ok && height > 0 )
    layer->setSymbolHeight( height );
  return layer;
}

void VlmEllipseSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  VlmMarkerSymbolLayer::setOutputUnit( unit );
  mSymbolWidthUnit = mSymbolHeightUnit = mStrokeWidthUnit = unit;
}

// Gives the unit only if the base class and the three lengths here agree; one differing unit makes
// the answer unknown.
VlmUnitTypes::RenderUnit VlmEllipseSymbolLayer::outputUnit() const
{
  const VlmUnitTypes::RenderUnit unit = VlmMarkerSymbolLayer::outputUnit();
  return unit == mSymbolWidthUnit && unit == mSymbolHeightUnit && unit == mStrokeWidthUnit ? unit : VlmUnitTypes::RenderUnknownUnit;
}

void VlmEllipseSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  VlmMarkerSymbolLayer::setMapUnitScale( scale );
  mSymbolWidthMapUnitScale = mSymbolHeightMapUnitScale = mStrokeWidthMapUnitScale = scale;
}

// Differing scales give a default-constructed one, so a default result can mean either a shared
// default or a mixture.
VlmMapUnitScale VlmEllipseSymbolLayer::mapUnitScale() const
{
  const VlmMapUnitScale s = VlmMarkerSymbolLayer::mapUnitScale();
  return s == mSymbolWidthMapUnitScale && s == mSymbolHeightMapUnitScale && s == mStrokeWidthMapUnitScale ? s : VlmMapUnitScale();
}
