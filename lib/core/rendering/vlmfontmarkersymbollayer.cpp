/*
 * Draws a string in a font as a filled outline at a point, and converts such a marker to and from
 * a string map and SLD. For drawing, sizes are converted to painter units, glyphPath() turns the
 * string into a centred path, and renderPoint() moves, rotates, strokes and fills it; bounds()
 * measures that same path. properties() and create() are the two ends of one map, so a key changed
 * in one must change in the other. writeSldMarker() and createFromSld() pair up in the same way
 * over the mark's name, index and fill.
 */
#include "vlmfontmarkersymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QFont>
#include <functional>
#include <QPainter>
#include <QPainterPath>

VlmFontMarkerSymbolLayer::VlmFontMarkerSymbolLayer( const QString &fontFamily, QString chr, double pointSize, const QColor &color, double angle )
  : mFontFamily( fontFamily )
  , mString( chr )
{
  // These members belong to the base class, so they can't stand in the initializer list and are
  // set here.
  mSize = pointSize;
  mColor = color;
  mAngle = angle;
}

// Copies field by field, so a new member has to be added here by hand or it keeps its old value
// after an assignment. The copy constructor, and clone() with it, is defaulted and picks up new
// members by itself.
VlmFontMarkerSymbolLayer &VlmFontMarkerSymbolLayer::operator=( const VlmFontMarkerSymbolLayer &other )
{
  if ( this == &other )
    return *this;
  // The symbol layer state has no assignment of its own: copy its parts one by one.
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
  mFontFamily = other.mFontFamily;
  mString = other.mString;
  mStrokeColor = other.mStrokeColor;
  mStrokeWidth = other.mStrokeWidth;
  mStrokeWidthUnit = other.mStrokeWidthUnit;
  mStrokeWidthMapUnitScale = other.mStrokeWidthMapUnitScale;
  mPenJoinStyle = other.mPenJoinStyle;
  return *this;
}

VlmSymbolLayer *VlmFontMarkerSymbolLayer::create( const QMap<QString, QString> &props )
{
  // Starts from the constructor's defaults, and each key is applied only when present, so a
  // partial or empty map still gives a complete layer.
  auto *layer = new VlmFontMarkerSymbolLayer();
  if ( props.contains( QStringLiteral( "font" ) ) )
    layer->setFontFamily( props.value( QStringLiteral( "font" ) ) );
  if ( props.contains( QStringLiteral( "chr" ) ) )
    layer->setCharacter( props.value( QStringLiteral( "chr" ) ) );
  if ( props.contains( QStringLiteral( "color" ) ) )
    layer->setColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "color" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_color" ) ) )
    layer->setStrokeColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "outline_color" ) ) ) );
  // Text that is not a number converts to 0, which renderPoint() treats as no stroke.
  if ( props.contains( QStringLiteral( "outline_width" ) ) )
    layer->setStrokeWidth( props.value( QStringLiteral( "outline_width" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "outline_width_unit" ) ) )
    layer->setStrokeWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "outline_width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "outline_width_map_unit_scale" ) ) )
    layer->setStrokeWidthMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "outline_width_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "joinstyle" ) ) )
    layer->setPenJoinStyle( VlmSymbolLayerUtils::decodePenJoinStyle( props.value( QStringLiteral( "joinstyle" ) ) ) );
  // The settings shared by all markers go through the base class, as the counterpart of
  // saveMarkerProperties() in properties().
  layer->restoreMarkerProperties( props );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

QMap<QString, QString> VlmFontMarkerSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "font" )] = mFontFamily;
  map[QStringLiteral( "chr" )] = mString;
  map[QStringLiteral( "color" )] = VlmSymbolLayerUtils::encodeColor( mColor );
  map[QStringLiteral( "outline_color" )] = VlmSymbolLayerUtils::encodeColor( mStrokeColor );
  // The default number format keeps six significant digits, so a width of 0.1234567 is stored as
  // 0.123457.
  map[QStringLiteral( "outline_width" )] = QString::number( mStrokeWidth );
  map[QStringLiteral( "outline_width_unit" )] = VlmUnitTypes::encodeUnit( mStrokeWidthUnit );
  map[QStringLiteral( "outline_width_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mStrokeWidthMapUnitScale );
  map[QStringLiteral( "joinstyle" )] = VlmSymbolLayerUtils::encodePenJoinStyle( mPenJoinStyle );
  saveMarkerProperties( map );
  return map;
}

VlmFontMarkerSymbolLayer *VlmFontMarkerSymbolLayer::clone() const
{
  // The copy constructor does the work; the caller owns the new layer.
  return new VlmFontMarkerSymbolLayer( *this );
}

void VlmFontMarkerSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  VlmMarkerSymbolLayer::startRender( context );
}

void VlmFontMarkerSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  Q_UNUSED( context )
}

QPainterPath VlmFontMarkerSymbolLayer::glyphPath( double size ) const
{
  QPainterPath path;
  // Written as a negation so that NaN, which fails every comparison, is turned away along with
  // zero and negative sizes. The upper limit keeps an extreme scale from asking for a gigantic
  // font. The empty path tells renderPoint() that there is nothing to draw.
  if ( mString.isEmpty() || !( size > 0 ) || size > 100000 )
    return path;
  // Qt takes whole pixel sizes above zero only, so the size is rounded and held at 1 or more: 0.3
  // gives 1 and 12.6 gives 13.
  QFont font( mFontFamily );
  // The size is the font's em height in painter units.
  font.setPixelSize( std::max( 1, qRound( size ) ) );
  // The text starts on its baseline at the origin, so its outline lies mostly above and to the
  // right. Moving the centre of its bounding box to the origin makes the marker sit on its point
  // and turn about its middle. A box from (1, -9) that is 6 wide and 9 high has its centre at (4,
  // -4.5), and after the shift it spans -3 to 3 and -4.5 to 4.5.
  path.addText( 0, 0, font, mString );
  const QRectF r = path.boundingRect();
  path.translate( -r.center() );
  return path;
}

void VlmFontMarkerSymbolLayer::renderPoint( QPointF point, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  const VlmRenderContext &rc = context.renderContext();
  const double size = rc.convertToPainterUnits( mSize, mSizeUnit, mSizeMapUnitScale );
  const QPainterPath path = glyphPath( size );
  // Leaves before the painter's state is saved, so there is nothing to restore.
  if ( path.isEmpty() )
    return;
  double offsetX = 0, offsetY = 0;
  markerOffset( context, offsetX, offsetY );
  const double angle = mAngle + mLineAngle;
  // The offset turns with the marker, by the same total angle as the glyph, so it keeps its
  // direction relative to the character.
  const QPointF off = _rotatedOffset( QPointF( offsetX, offsetY ), angle );
  p->save();
  p->setRenderHint( QPainter::Antialiasing, context.renderContext().drawsAntialiased() );
  // Painter transforms act on the path in reverse order of these calls: it is first rotated about
  // its own centre, then moved to the point. Swapping the two would swing the marker around the
  // painter's origin.
  p->translate( point + off );
  if ( !qFuzzyIsNull( angle ) )
    p->rotate( angle );
  const double strokePx = rc.convertToPainterUnits( mStrokeWidth, mStrokeWidthUnit, mStrokeWidthMapUnitScale );
  // The width must be above zero because Qt draws a pen of width 0 as a one pixel line rather than
  // leaving it out.
  if ( strokePx > 0 )
  {
    QPen pen( context.withOpacity( mStrokeColor ) );
    pen.setWidthF( strokePx );
    pen.setJoinStyle( mPenJoinStyle );
    p->setPen( pen );
  }
  else
    p->setPen( Qt::NoPen );
  // Selection replaces the fill colour only; the stroke keeps its own.
  p->setBrush( context.withOpacity( context.selected() ? rc.selectionColor() : mColor ) );
  p->drawPath( path );
  p->restore();
}

QRectF VlmFontMarkerSymbolLayer::bounds( QPointF point, VlmSymbolRenderContext &context )
{
  const VlmRenderContext &rc = context.renderContext();
  const double size = rc.convertToPainterUnits( mSize, mSizeUnit, mSizeMapUnitScale );
  double offsetX = 0, offsetY = 0;
  markerOffset( context, offsetX, offsetY );
  QTransform t;
  t.translate( point.x() + offsetX, point.y() + offsetY );
  t.rotate( mAngle + mLineAngle );
  // Gives the upright rectangle that encloses the rotated glyph box: a box 10 wide and 4 high
  // turned by 90 degrees comes out 4 wide and 10 high.
  return t.mapRect( glyphPath( size ).boundingRect() );
}

void VlmFontMarkerSymbolLayer::writeSldMarker( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  QDomElement graphicElem = doc.createElement( QStringLiteral( "se:Graphic" ) );
  element.appendChild( graphicElem );
  const QString name = QStringLiteral( "ttf://%1" ).arg( mFontFamily );
  // The index is the character's code in decimal, so "A" is written as 65, which createFromSld()
  // reads back.
  const int index = mString.isEmpty() ? 0 : mString.at( 0 ).unicode();
  QDomElement markElem = doc.createElement( QStringLiteral( "se:Mark" ) );
  QDomElement nameElem = doc.createElement( QStringLiteral( "se:WellKnownName" ) );
  nameElem.appendChild( doc.createTextNode( name ) );
  markElem.appendChild( nameElem );
  QDomElement indexElem = doc.createElement( QStringLiteral( "se:MarkIndex" ) );
  indexElem.appendChild( doc.createTextNode( QString::number( index ) ) );
  markElem.appendChild( indexElem );
  QDomElement fillElem = doc.createElement( QStringLiteral( "se:Fill" ) );
  VlmSymbolLayerUtils::fillToSld( doc, fillElem, Qt::SolidPattern, mColor );
  markElem.appendChild( fillElem );
  graphicElem.appendChild( markElem );
  QDomElement sizeElem = doc.createElement( QStringLiteral( "se:Size" ) );
  sizeElem.appendChild( doc.createTextNode( QString::number( VlmSymbolLayerUtils::rescaleUom( mSize, mSizeUnit, props ) ) ) );
  graphicElem.appendChild( sizeElem );
  if ( !qFuzzyIsNull( mAngle ) )
    VlmSymbolLayerUtils::createRotationElement( doc, graphicElem, QString::number( mAngle ) );
}

VlmSymbolLayer *VlmFontMarkerSymbolLayer::createFromSld( QDomElement &element )
{
  // element: a point symbolizer (or its Graphic) whose mark is named "ttf://family".
  QDomElement mark;
  // Searches depth first for the first mark at any depth. It is a std::function because a lambda
  // held in auto could not call itself. The test of mark in the loop condition also ends the loops
  // of the outer calls once a mark is found. Matching ":Mark" accepts any namespace prefix without
  // catching MarkIndex.
  std::function<void( const QDomElement & )> find = [&]( const QDomElement & e )
  {
    for ( QDomElement c = e.firstChildElement(); !c.isNull() && mark.isNull(); c = c.nextSiblingElement() )
    {
      if ( c.tagName() == QLatin1String( "Mark" ) || c.tagName().endsWith( QLatin1String( ":Mark" ) ) )
        mark = c;
      else
        find( c );
    }
  };
  find( element );
  if ( mark.isNull() )
    return nullptr;
  QString name, index;
  for ( QDomElement c = mark.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
  {
    if ( c.tagName().endsWith( QLatin1String( "WellKnownName" ) ) )
      name = c.text().trimmed();
    else if ( c.tagName().endsWith( QLatin1String( "MarkIndex" ) ) )
      index = c.text().trimmed();
  }
  // Other marks, such as named shapes, have no font to load and are left to the caller as null.
  if ( !name.startsWith( QLatin1String( "ttf://" ) ) )
    return nullptr;
  bool ok = false;
  const uint code = index.toUInt( &ok );
  // Code points end at 0x10FFFF. A missing, unreadable, zero or larger index falls back to "A".
  // The result is a string because a code above 0xFFFF takes two UTF-16 units.
  const QString chr = ok && code > 0 && code < 0x110000 ? QString::fromUcs4( &code, 1 ) : QStringLiteral( "A" );
  auto *layer = new VlmFontMarkerSymbolLayer( name.mid( 6 ), chr );
  QDomElement fill = mark.firstChildElement();
  // Only the first fill counts; if no valid colour can be read from it, the layer keeps its
  // default colour.
  for ( ; !fill.isNull(); fill = fill.nextSiblingElement() )
    if ( fill.tagName().endsWith( QLatin1String( "Fill" ) ) )
    {
      Qt::BrushStyle style;
      QColor color;
      if ( VlmSymbolLayerUtils::fillFromSld( fill, style, color ) && color.isValid() )
        layer->setColor( color );
      break;
    }
  return layer;
}
