/*
 * Draws an SVG picture as a point marker: the path, size, colours and stroke width go to the
 * shared SVG cache, and the image it returns is painted centred on the point, shifted by the
 * offset and rotated. The height follows from the width through an aspect ratio, either fixed by
 * the user or measured from the picture's viewbox whenever the path is set. Drawing and bounds
 * take that ratio from the same method, so both work with one marker size. The layer can be saved
 * to a property map or an SLD graphic and rebuilt from either.
 */
#include "vlmsvgmarkersymbollayer.h"
#include "vlmapplication.h"
#include "vlmpathresolver.h"
#include "vlmrendercontext.h"
#include "vlmsvgcache.h"
#include "vlmsymbollayerutils.h"
#include "vlmrenderersld_p.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>

// The red fill has to be in place before setPath(), which may replace it with the picture's own
// default fill.
VlmSvgMarkerSymbolLayer::VlmSvgMarkerSymbolLayer( const QString &path, double size, double angle, VlmSymbol::ScaleMethod scaleMethod )
{
  mSize = size;
  mAngle = angle;
  mScaleMethod = scaleMethod;
  mColor = QColor( 255, 0, 0 );
  setPath( path );
}

void VlmSvgMarkerSymbolLayer::setPath( const QString &path )
{
  // Stored first because updateDefaultAspectRatio() at the end of this method measures the picture
  // at mPath.
  mPath = path;
  QColor defaultFill = mColor;
  QColor defaultStroke = mStrokeColor;
  bool hasFill = false, hasStroke = false, hasWidth = false;
  Q_UNUSED( hasWidth )
  double defaultWidth = 0;
  VlmApplication::svgCache()->containsParams( path, hasFill, defaultFill, hasStroke, defaultStroke, hasWidth, defaultWidth );
  // The flag and the validity are both checked: a picture can have the parameter without giving a
  // usable default, and then the layer's present colour stays. Colours set before the path may be
  // replaced here.
  if ( hasFill && defaultFill.isValid() )
    mColor = defaultFill;
  if ( hasStroke && defaultStroke.isValid() )
    mStrokeColor = defaultStroke;
  // The picture's default stroke width is in its own units, not in the layer's: it is not taken.
  updateDefaultAspectRatio();
}

// Measures the picture's height relative to its width: a viewbox of 200 by 50 gives 0.25. An empty
// viewbox gives 0, which renderPoint() and bounds() read as unknown and draw as a square; the
// check also keeps a zero width out of the division.
double VlmSvgMarkerSymbolLayer::updateDefaultAspectRatio()
{
  const QSizeF vb = VlmApplication::svgCache()->svgViewboxSize( mPath, 100, mColor, mStrokeColor, mStrokeWidth, 1.0 );
  mDefaultAspectRatio = vb.isEmpty() ? 0.0 : vb.height() / vb.width();
  return mDefaultAspectRatio;
}

// A fixed ratio of 0 stands for "use the picture's own". Turning preservation off freezes the
// present default, so a later setPath() no longer changes the proportions. If that default is 0,
// no ratio becomes fixed, which is why the state is asked for again instead of returning par.
bool VlmSvgMarkerSymbolLayer::setPreservedAspectRatio( bool par )
{
  if ( !par )
    mFixedAspectRatio = mDefaultAspectRatio;
  else
    mFixedAspectRatio = 0.0;
  return preservedAspectRatio();
}

// The constructor loads the picture first and may take its default colours; the saved values are
// applied on top. A missing key therefore leaves the picture's default or the constructor's value
// in place. The caller owns the result.
VlmSymbolLayer *VlmSvgMarkerSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmSvgMarkerSymbolLayer( props.value( QStringLiteral( "name" ) ) );
  layer->restoreMarkerProperties( props );
  // Text that is not a number converts to 0, which means the picture's own ratio.
  if ( props.contains( QStringLiteral( "fixedAspectRatio" ) ) )
    layer->setFixedAspectRatio( props.value( QStringLiteral( "fixedAspectRatio" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "color" ) ) )
    layer->setColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "color" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_color" ) ) )
    layer->setStrokeColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "outline_color" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_width" ) ) )
    layer->setStrokeWidth( props.value( QStringLiteral( "outline_width" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "outline_width_unit" ) ) )
    layer->setStrokeWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "outline_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_width_map_unit_scale" ) ) )
    layer->setStrokeWidthMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "outline_width_map_unit_scale" ) ) ) );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

// The measured default ratio is not saved, because create() measures it again when it sets the
// path. Numbers are written with six significant digits.
QMap<QString, QString> VlmSvgMarkerSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "name" )] = mPath;
  saveMarkerProperties( map );
  map[QStringLiteral( "fixedAspectRatio" )] = QString::number( mFixedAspectRatio );
  map[QStringLiteral( "color" )] = VlmSymbolLayerUtils::encodeColor( mColor );
  map[QStringLiteral( "outline_color" )] = VlmSymbolLayerUtils::encodeColor( mStrokeColor );
  map[QStringLiteral( "outline_width" )] = QString::number( mStrokeWidth );
  map[QStringLiteral( "outline_width_unit" )] = VlmUnitTypes::encodeUnit( mStrokeWidthUnit );
  map[QStringLiteral( "outline_width_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mStrokeWidthMapUnitScale );
  return map;
}

// Changes the map, not a layer, so it must run before create() reads the map or after properties()
// has filled it. Embedded "base64:" pictures have no location to convert and are left untouched.
void VlmSvgMarkerSymbolLayer::resolvePaths( QMap<QString, QString> &properties, const VlmPathResolver &pathResolver, bool saving )
{
  auto it = properties.find( QStringLiteral( "name" ) );
  if ( it == properties.end() || it.value().startsWith( QLatin1String( "base64:" ) ) )
    return;
  it.value() = saving ? pathResolver.writePath( it.value() ) : pathResolver.readPath( it.value() );
}

// Copies through the copy constructor, and the caller owns the copy.
VlmSvgMarkerSymbolLayer *VlmSvgMarkerSymbolLayer::clone() const
{
  return new VlmSvgMarkerSymbolLayer( *this );
}

void VlmSvgMarkerSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  VlmMarkerSymbolLayer::startRender( context );
}

// There is nothing to release: renderPoint() asks the cache for the image each time and keeps none
// in the layer.
void VlmSvgMarkerSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  Q_UNUSED( context )
}

double VlmSvgMarkerSymbolLayer::calculateAspectRatio( VlmSymbolRenderContext &context, double scaledSize, bool &hasDataDefinedAspectRatio ) const
{
  Q_UNUSED( context ) Q_UNUSED( scaledSize )
  hasDataDefinedAspectRatio = false;
  // A positive fixed ratio wins; otherwise the measured one is returned, which may be 0, so
  // callers must handle that before multiplying by it.
  return mFixedAspectRatio > 0 ? mFixedAspectRatio : mDefaultAspectRatio;
}

void VlmSvgMarkerSymbolLayer::renderPoint( QPointF point, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  const VlmRenderContext &rc = context.renderContext();
  const double width = rc.convertToPainterUnits( mSize, mSizeUnit, mSizeMapUnitScale );
  // Rejects NaN as well as zero and negative widths.
  if ( !( width > 0 ) )
    return;
  bool ddRatio = false;
  const double ratio = calculateAspectRatio( context, width, ddRatio );
  // A width of 20 with a ratio of 0.5 gives a height of 10; with an unknown ratio the height is 20
  // too.
  const double height = ratio > 0 ? width * ratio : width;
  double offsetX = 0, offsetY = 0;
  // The size goes in unconverted, in the layer's own unit, unlike width and height above, which
  // are already in painter units.
  markerOffset( context, mSize, mSize * ( ratio > 0 ? ratio : 1.0 ), offsetX, offsetY );
  // The angle of the line is added to the marker's own, and the offset is turned by the sum, so
  // that it keeps its direction relative to the picture.
  const double angle = mAngle + mLineAngle;
  const QPointF off = _rotatedOffset( QPointF( offsetX, offsetY ), angle );

  // Selection replaces the fill only; the stroke keeps its colour. Opacity is put into the colours
  // before the request, so it is part of what the cache renders.
  const QColor fill = context.withOpacity( context.selected() ? rc.selectionColor() : mColor );
  const QColor stroke = context.withOpacity( mStrokeColor );
  const double strokePx = rc.convertToPainterUnits( mStrokeWidth, mStrokeWidthUnit, mStrokeWidthMapUnitScale );
  bool fits = false;
  // The fixed ratio is passed, not the ratio computed above: 0 leaves the proportions to the
  // picture. The value of fits does not matter here, since the image is used at once.
  const QImage image = VlmApplication::svgCache()->svgAsImage( mPath, width, fill, stroke, strokePx, 1.0, fits, mFixedAspectRatio );
  if ( image.isNull() )
    return;
  p->save();
  p->setRenderHint( QPainter::SmoothPixmapTransform, true );
  // Moving before rotating makes the picture turn around its own shifted centre. In the other
  // order the shift itself would be rotated.
  p->translate( point + off );
  if ( !qFuzzyIsNull( angle ) )
    p->rotate( angle );
  // The target rectangle is centred on the origin and has fractional sides, while an image has
  // whole pixels, so drawing may resample it; the smooth transform hint above serves that and the
  // rotation.
  p->drawImage( QRectF( -width / 2.0, -height / 2.0, width, height ), image );
  p->restore();
}

// Uses the same width, ratio and angle as renderPoint(), so a change to the size rules there
// belongs here too.
QRectF VlmSvgMarkerSymbolLayer::bounds( QPointF point, VlmSymbolRenderContext &context )
{
  const VlmRenderContext &rc = context.renderContext();
  const double width = rc.convertToPainterUnits( mSize, mSizeUnit, mSizeMapUnitScale );
  bool dd = false;
  const double ratio = calculateAspectRatio( context, width, dd );
  const double height = ratio > 0 ? width * ratio : width;
  double offsetX = 0, offsetY = 0;
  markerOffset( context, mSize, mSize * ( ratio > 0 ? ratio : 1.0 ), offsetX, offsetY );
  const double angle = mAngle + mLineAngle;
  QTransform t;
  t.translate( point.x() + offsetX, point.y() + offsetY );
  t.rotate( angle );
  // Gives the upright box around the turned rectangle: a 20 by 10 marker rotated by 90 degrees
  // occupies 10 by 20.
  return t.mapRect( QRectF( -width / 2.0, -height / 2.0, width, height ) );
}

// Writes the picture, size, rotation and displacement in the order the Symbology Encoding schema
// expects. Colours, stroke width and a fixed ratio are not written, so createFromSld() ends up
// with the picture's defaults.
void VlmSvgMarkerSymbolLayer::writeSldMarker( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  QDomElement graphicElem = doc.createElement( QStringLiteral( "se:Graphic" ) );
  element.appendChild( graphicElem );
  QDomElement extElem = doc.createElement( QStringLiteral( "se:ExternalGraphic" ) );
  QDomElement resElem = doc.createElement( QStringLiteral( "se:OnlineResource" ) );
  resElem.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
  resElem.setAttribute( QStringLiteral( "xlink:href" ), mPath );
  extElem.appendChild( resElem );
  QDomElement formatElem = doc.createElement( QStringLiteral( "se:Format" ) );
  formatElem.appendChild( doc.createTextNode( QStringLiteral( "image/svg+xml" ) ) );
  extElem.appendChild( formatElem );
  graphicElem.appendChild( extElem );
  QDomElement sizeElem = doc.createElement( QStringLiteral( "se:Size" ) );
  sizeElem.appendChild( doc.createTextNode( QString::number( VlmSymbolLayerUtils::rescaleUom( mSize, mSizeUnit, props ) ) ) );
  graphicElem.appendChild( sizeElem );
  if ( !qFuzzyIsNull( mAngle ) )
    VlmSymbolLayerUtils::createRotationElement( doc, graphicElem, QString::number( mAngle ) );
  // The offset is rescaled with the same props as the size, so both end up in one unit of measure.
  if ( !mOffset.isNull() )
    VlmSymbolLayerUtils::createDisplacementElement( doc, graphicElem, VlmSymbolLayerUtils::rescaleUom( mOffset, mOffsetUnit, props ) );
}

VlmSymbolLayer *VlmSvgMarkerSymbolLayer::createFromSld( QDomElement &element )
{
  QDomElement graphic = element.localName() == QLatin1String( "Graphic" ) ? element : element.firstChildElement();
  // Find the Graphic element whatever namespace prefix the document uses.
  if ( graphic.localName() != QLatin1String( "Graphic" ) )
  {
    // Cleared so that a search without a match leaves a null element, which the check below turns
    // into a null result.
    graphic = QDomElement();
    for ( QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      if ( c.localName() == QLatin1String( "Graphic" ) || c.tagName().endsWith( QLatin1String( "Graphic" ) ) )
      {
        graphic = c;
        break;
      }
  }
  if ( graphic.isNull() )
    return nullptr;
  auto childNamed = []( const QDomElement & parent, const QString & name )
  {
    for ( QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
    {
      const QString tag = c.tagName();
      // The local name is empty when the document was parsed without namespace processing, so the
      // tag is compared as well, bare and after a prefix.
      if ( c.localName() == name || tag == name || tag.endsWith( ':' + name ) )
        return c;
    }
    return QDomElement();
  };
  const QDomElement ext = childNamed( graphic, QStringLiteral( "ExternalGraphic" ) );
  // Null tells the caller that this is not an SVG marker; other image formats end here too.
  if ( ext.isNull() || childNamed( ext, QStringLiteral( "Format" ) ).text().trimmed() != QLatin1String( "image/svg+xml" ) )
    return nullptr;
  const QDomElement res = childNamed( ext, QStringLiteral( "OnlineResource" ) );
  QString path = res.attribute( QStringLiteral( "xlink:href" ) );
  if ( path.isEmpty() )
    path = res.attributeNS( QStringLiteral( "http://www.w3.org/1999/xlink" ), QStringLiteral( "href" ) );
  // Used when Size is missing, unreadable or not positive, and scaled below like a size that was
  // read.
  double size = 4.0;
  const QDomElement sizeElem = childNamed( graphic, QStringLiteral( "Size" ) );
  bool ok = false;
  const double s = sizeElem.text().toDouble( &ok );
  if ( ok && s > 0 )
    size = s;
  double angle = 0;
  const QDomElement rot = childNamed( graphic, QStringLiteral( "Rotation" ) );
  if ( !rot.isNull() )
    angle = rot.text().trimmed().toDouble();
  // SE sizes are in the symbolizer's unit of measure, pixels without one (as the writer gives them)
  double scale = 1.0;
  // The unit is looked up from the element passed in, not from the Graphic inside it. The same
  // scale serves size and offset: with a scale of 2, a size of 10 becomes 20 and a displacement of
  // (3, 4) becomes (6, 8).
  const VlmUnitTypes::RenderUnit unit = vlmSldSizeUnit( element, scale );
  auto *layer = new VlmSvgMarkerSymbolLayer( path, size * scale, angle );
  layer->setSizeUnit( unit );
  QPointF offset;
  if ( VlmSymbolLayerUtils::displacementFromSldElement( graphic, offset ) )
  {
    layer->setOffset( offset * scale );
    layer->setOffsetUnit( unit );
  }
  return layer;
}

void VlmSvgMarkerSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  VlmMarkerSymbolLayer::setOutputUnit( unit );
  mStrokeWidthUnit = unit;
}

// The inherited unit is reported only when the stroke width shares it; mixed units give
// RenderUnknownUnit.
VlmUnitTypes::RenderUnit VlmSvgMarkerSymbolLayer::outputUnit() const
{
  const VlmUnitTypes::RenderUnit unit = VlmMarkerSymbolLayer::outputUnit();
  return unit == mStrokeWidthUnit ? unit : VlmUnitTypes::RenderUnknownUnit;
}

void VlmSvgMarkerSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  VlmMarkerSymbolLayer::setMapUnitScale( scale );
  mStrokeWidthMapUnitScale = scale;
}

// When the stroke's scale differs from the inherited one, a default-constructed scale is returned,
// which looks the same as a common default scale.
VlmMapUnitScale VlmSvgMarkerSymbolLayer::mapUnitScale() const
{
  const VlmMapUnitScale s = VlmMarkerSymbolLayer::mapUnitScale();
  return s == mStrokeWidthMapUnitScale ? s : VlmMapUnitScale();
}
