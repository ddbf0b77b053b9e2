/*
 * Fills polygons with a repeated SVG picture: the picture, its colours and its stroke width go to
 * the shared SVG cache, and the image that comes back becomes a texture brush. The picture comes
 * from a path or from raw data held in the layer, and one helper turns both into the string the
 * cache takes. The brush is built when rendering starts, before the outline symbol is started, and
 * is then reused. The layer can be saved to a property map or an SLD polygon symbolizer and
 * rebuilt from either; the SLD form carries only the picture, its size and its rotation.
 */
#include "vlmsvgfillsymbollayer.h"
#include "vlmapplication.h"
#include "vlmlinesymbol.h"
#include "vlmpathresolver.h"
#include "vlmrendercontext.h"
#include "vlmsvgcache.h"
#include "vlmsymbollayerutils.h"
#include "vlmrenderersld_p.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>

VlmSVGFillSymbolLayer::VlmSVGFillSymbolLayer( const QString &svgFilePath, double width, double rotation )
  : mPatternWidth( width )
{
  // Set before setSvgFilePath(), which replaces the colour only when the picture names a valid
  // default fill. Set afterwards, black would overwrite that default.
  mColor = QColor( 0, 0, 0 );
  mAngle = rotation;
  setSvgFilePath( svgFilePath );
  mStroke.reset( VlmLineSymbol::createSimple( QMap<QString, QString>() ) );
}

// Unlike the path constructor, this one does not ask the cache for the picture's default colours,
// so the fill stays black and the SVG stroke keeps its initial (35, 35, 35) until they are set.
// mSvgFilePath stays empty, which is how properties() knows that it must save the data.
VlmSVGFillSymbolLayer::VlmSVGFillSymbolLayer( const QByteArray &svgData, double width, double rotation )
  : mSvgData( svgData )
  , mPatternWidth( width )
{
  mColor = QColor( 0, 0, 0 );
  mAngle = rotation;
  mStroke.reset( VlmLineSymbol::createSimple( QMap<QString, QString>() ) );
}

VlmSVGFillSymbolLayer::~VlmSVGFillSymbolLayer() = default;

// Data held in the layer wins over the path. Base64 text is plain ASCII, so the Latin-1 conversion
// loses nothing: data starting with the three bytes "<sv" gives a string starting with
// "base64:PHN2".
QString VlmSVGFillSymbolLayer::sourcePath() const
{
  if ( !mSvgData.isEmpty() )
    return QStringLiteral( "base64:" ) + QString::fromLatin1( mSvgData.toBase64() );
  return mSvgFilePath;
}

void VlmSVGFillSymbolLayer::setSvgFilePath( const QString &svgPath )
{
  mSvgFilePath = svgPath;
  // Without this the old data would still be drawn, because sourcePath() prefers it to the path.
  mSvgData.clear();
  // The current colours go in as starting values and are replaced only when the picture has the
  // parameter with a valid default. Setting a path can therefore change colours chosen earlier, so
  // callers set the path first and the colours second, as create() does.
  QColor defaultFill = mColor, defaultStroke = mSvgStrokeColor;
  bool hasFill = false, hasStroke = false, hasWidth = false;
  Q_UNUSED( hasWidth )
  double defaultWidth = 0;
  VlmApplication::svgCache()->containsParams( svgPath, hasFill, defaultFill, hasStroke, defaultStroke, hasWidth, defaultWidth );
  if ( hasFill && defaultFill.isValid() )
    mColor = defaultFill;
  if ( hasStroke && defaultStroke.isValid() )
    mSvgStrokeColor = defaultStroke;
  // The picture's default stroke width is in its own units, not in the layer's: it is not taken.
}

// Rebuilds a layer from the map that properties() writes; the caller owns the result. Settings
// whose key is missing keep the values the constructor gave them.
VlmSymbolLayer *VlmSVGFillSymbolLayer::create( const QMap<QString, QString> &props )
{
  // A missing width gives 20, but one that is present and not a number converts to 0, which
  // applyPattern() treats as no pattern. A missing angle converts to 0, meaning no rotation.
  const double width = props.contains( QStringLiteral( "width" ) ) ? props.value( QStringLiteral( "width" ) ).toDouble() : 20.0;
  const double angle = props.value( QStringLiteral( "angle" ) ).toDouble();
  VlmSVGFillSymbolLayer *layer = nullptr;
  if ( props.contains( QStringLiteral( "svgFile" ) ) )
    layer = new VlmSVGFillSymbolLayer( props.value( QStringLiteral( "svgFile" ) ), width, angle );
  else
    layer = new VlmSVGFillSymbolLayer( QByteArray::fromHex( props.value( QStringLiteral( "data" ) ).toLatin1() ), width, angle );
  // Applied after construction so that saved colours replace the defaults taken from the picture.
  if ( props.contains( QStringLiteral( "svgFillColor" ) ) )
    layer->setSvgFillColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "svgFillColor" ) ) ) );
  if ( props.contains( QStringLiteral( "svgOutlineColor" ) ) )
    layer->setSvgStrokeColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "svgOutlineColor" ) ) ) );
  if ( props.contains( QStringLiteral( "svgOutlineWidth" ) ) )
    layer->setSvgStrokeWidth( props.value( QStringLiteral( "svgOutlineWidth" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "pattern_width_unit" ) ) )
    layer->setPatternWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "pattern_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "pattern_width_map_unit_scale" ) ) )
    layer->setPatternWidthMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "pattern_width_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "svg_outline_width_unit" ) ) )
    layer->setSvgStrokeWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "svg_outline_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "svg_outline_width_map_unit_scale" ) ) )
    layer->setSvgStrokeWidthMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "svg_outline_width_map_unit_scale" ) ) ) );
  // This unit belongs to the inherited outline of the polygon; svg_outline_width_unit above
  // measures the stroke inside the picture.
  if ( props.contains( QStringLiteral( "outline_width_unit" ) ) )
    layer->setStrokeWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "outline_width_unit" ) ) ) );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

// Works on a property map rather than on a layer, so it has to run on the map before create()
// reads it or after properties() has filled it. Inline "base64:" values are content, not a
// location, and must pass unchanged.
void VlmSVGFillSymbolLayer::resolvePaths( QMap<QString, QString> &properties, const VlmPathResolver &pathResolver, bool saving )
{
  auto it = properties.find( QStringLiteral( "svgFile" ) );
  if ( it == properties.end() || it.value().startsWith( QLatin1String( "base64:" ) ) )
    return;
  it.value() = saving ? pathResolver.writePath( it.value() ) : pathResolver.readPath( it.value() );
}

QMap<QString, QString> VlmSVGFillSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  // Just one of the two keys is written, and create() picks its constructor by the presence of
  // svgFile.
  if ( !mSvgFilePath.isEmpty() )
    map[QStringLiteral( "svgFile" )] = mSvgFilePath;
  else
    map[QStringLiteral( "data" )] = QString::fromLatin1( mSvgData.toHex() );
  // QString::number() keeps six significant digits by default, so a width of 12.3456789 is saved
  // as 12.3457.
  map[QStringLiteral( "width" )] = QString::number( mPatternWidth );
  map[QStringLiteral( "angle" )] = QString::number( mAngle );
  map[QStringLiteral( "svgFillColor" )] = VlmSymbolLayerUtils::encodeColor( mColor );
  map[QStringLiteral( "svgOutlineColor" )] = VlmSymbolLayerUtils::encodeColor( mSvgStrokeColor );
  map[QStringLiteral( "svgOutlineWidth" )] = QString::number( mSvgStrokeWidth );
  map[QStringLiteral( "pattern_width_unit" )] = VlmUnitTypes::encodeUnit( mPatternWidthUnit );
  map[QStringLiteral( "pattern_width_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mPatternWidthMapUnitScale );
  map[QStringLiteral( "svg_outline_width_unit" )] = VlmUnitTypes::encodeUnit( mSvgStrokeWidthUnit );
  map[QStringLiteral( "svg_outline_width_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mSvgStrokeWidthMapUnitScale );
  map[QStringLiteral( "outline_width_unit" )] = VlmUnitTypes::encodeUnit( mStrokeWidthUnit );
  return map;
}

// The copy constructor is private and defaulted, so code outside the class copies a layer through
// here. The caller owns the copy.
VlmSVGFillSymbolLayer *VlmSVGFillSymbolLayer::clone() const
{
  return new VlmSVGFillSymbolLayer( *this );
}

void VlmSVGFillSymbolLayer::applyPattern( VlmSymbolRenderContext &context )
{
  const VlmRenderContext &rc = context.renderContext();
  const double width = rc.convertToPainterUnits( mPatternWidth, mPatternWidthUnit, mPatternWidthMapUnitScale );
  // The negated comparison also rejects NaN, which would pass a plain "width < 1" test. Widths of
  // 0.5 or 12000 give no pattern, while 1 and 10000 are still drawn; the upper limit bounds the
  // image asked of the cache.
  if ( !( width >= 1 ) || width > 10000 )
  {
    mBrush = QBrush( Qt::NoBrush );
    return;
  }
  const double strokePx = rc.convertToPainterUnits( mSvgStrokeWidth, mSvgStrokeWidthUnit, mSvgStrokeWidthMapUnitScale );
  bool fits = false;
  // The answer in fits is not needed, since the brush holds the image itself whether or not the
  // cache keeps it.
  const QImage tile = VlmApplication::svgCache()->svgAsImage( sourcePath(), width, mColor, mSvgStrokeColor, strokePx, 1.0, fits );
  mBrush = tile.isNull() ? QBrush( Qt::NoBrush ) : QBrush( tile );
  // The rotation goes on the brush, not into the tile, so the whole grid of tiles turns and the
  // image requested from the cache is the same for every angle.
  if ( !qFuzzyIsNull( mAngle ) )
  {
    QTransform t;
    t.rotate( mAngle );
    mBrush.setTransform( t );
  }
}

void VlmSVGFillSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  prepareExpressions( context );
  applyPattern( context );
  if ( mStroke )
    mStroke->startRender( context.renderContext(), context.fields() );
}

void VlmSVGFillSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  if ( mStroke )
    mStroke->stopRender( context.renderContext() );
}

// A brush that exists is kept as it is; only an empty one, left by an unusable width or a null
// image, is tried again.
void VlmSVGFillSymbolLayer::applyDataDefinedSettings( VlmSymbolRenderContext &context )
{
  if ( mBrush.style() == Qt::NoBrush )
    applyPattern( context );
}

// Nests PolygonSymbolizer, Fill, GraphicFill and Graphic, the same path createFromSld() walks
// down. Inside Graphic the order is picture, size, rotation, as the Symbology Encoding schema
// expects.
void VlmSVGFillSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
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
  QDomElement extElem = doc.createElement( QStringLiteral( "se:ExternalGraphic" ) );
  QDomElement resElem = doc.createElement( QStringLiteral( "se:OnlineResource" ) );
  resElem.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
  // Inline data is written as a "base64:" string. createFromSld() passes it on as a path, so after
  // a round trip it sits in mSvgFilePath and is saved under svgFile.
  resElem.setAttribute( QStringLiteral( "xlink:href" ), mSvgFilePath.isEmpty() ? sourcePath() : mSvgFilePath );
  extElem.appendChild( resElem );
  QDomElement formatElem = doc.createElement( QStringLiteral( "se:Format" ) );
  formatElem.appendChild( doc.createTextNode( QStringLiteral( "image/svg+xml" ) ) );
  extElem.appendChild( formatElem );
  graphicElem.appendChild( extElem );
  QDomElement sizeElem = doc.createElement( QStringLiteral( "se:Size" ) );
  sizeElem.appendChild( doc.createTextNode( QString::number( VlmSymbolLayerUtils::rescaleUom( mPatternWidth, mPatternWidthUnit, props ) ) ) );
  graphicElem.appendChild( sizeElem );
  if ( !qFuzzyIsNull( mAngle ) )
    VlmSymbolLayerUtils::createRotationElement( doc, graphicElem, QString::number( mAngle ) );
}

VlmSymbolLayer *VlmSVGFillSymbolLayer::createFromSld( QDomElement &element )
{
  // Matches a child with or without a namespace prefix. The colon matters: "se:Fill" ends with
  // ":Fill", but "se:GraphicFill" does not and is not mistaken for it.
  auto childNamed = []( const QDomElement & parent, const QString & name )
  {
    for ( QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      if ( c.tagName() == name || c.tagName().endsWith( ':' + name ) )
        return c;
    return QDomElement();
  };
  // A missing level yields a null element, whose children are null too, so the chain needs only
  // the one check on ext below.
  const QDomElement graphic = childNamed( childNamed( childNamed( element, QStringLiteral( "Fill" ) ), QStringLiteral( "GraphicFill" ) ), QStringLiteral( "Graphic" ) );
  const QDomElement ext = childNamed( graphic, QStringLiteral( "ExternalGraphic" ) );
  if ( ext.isNull() || childNamed( ext, QStringLiteral( "Format" ) ).text().trimmed() != QLatin1String( "image/svg+xml" ) )
    return nullptr;
  const QDomElement res = childNamed( ext, QStringLiteral( "OnlineResource" ) );
  QString path = res.attribute( QStringLiteral( "xlink:href" ) );
  // Covers documents that bind the XLink namespace to another prefix.
  if ( path.isEmpty() )
    path = res.attributeNS( QStringLiteral( "http://www.w3.org/1999/xlink" ), QStringLiteral( "href" ) );
  bool ok = false;
  double size = childNamed( graphic, QStringLiteral( "Size" ) ).text().toDouble( &ok );
  // Missing, unreadable, zero, negative and NaN sizes all fall back to 20, which is then scaled
  // like a size that was read.
  if ( !ok || !( size > 0 ) )
    size = 20;
  const double angle = childNamed( graphic, QStringLiteral( "Rotation" ) ).text().trimmed().toDouble();
  // the pattern's width is in the symbolizer's unit of measure, pixels without one (as written)
  double scale = 1.0;
  const VlmUnitTypes::RenderUnit unit = vlmSldSizeUnit( element, scale );
  auto *layer = new VlmSVGFillSymbolLayer( path, size * scale, angle );
  // Needed because the constructor leaves the width in millimetres, while size * scale is
  // expressed in unit.
  layer->setPatternWidthUnit( unit );
  return layer;
}

void VlmSVGFillSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  VlmImageFillSymbolLayer::setOutputUnit( unit );
  mPatternWidthUnit = unit;
  mSvgStrokeWidthUnit = unit;
}

// Reports a unit only when the inherited one, the pattern width and the SVG stroke width agree.
// With millimetres for the first two and pixels for the stroke the answer is RenderUnknownUnit.
VlmUnitTypes::RenderUnit VlmSVGFillSymbolLayer::outputUnit() const
{
  const VlmUnitTypes::RenderUnit unit = VlmImageFillSymbolLayer::outputUnit();
  return unit == mPatternWidthUnit && unit == mSvgStrokeWidthUnit ? unit : VlmUnitTypes::RenderUnknownUnit;
}

void VlmSVGFillSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  VlmImageFillSymbolLayer::setMapUnitScale( scale );
  mPatternWidthMapUnitScale = scale;
  mSvgStrokeWidthMapUnitScale = scale;
}

// Differing scales give a default-constructed one, which callers cannot tell from three scales
// that are all at the default.
VlmMapUnitScale VlmSVGFillSymbolLayer::mapUnitScale() const
{
  const VlmMapUnitScale s = VlmImageFillSymbolLayer::mapUnitScale();
  return s == mPatternWidthMapUnitScale && s == mSvgStrokeWidthMapUnitScale ? s : VlmMapUnitScale();
}
