/*
 * Fills a polygon by stamping a marker sub-symbol at the nodes of a regular grid, and converts
 * that fill to and from property maps and SLD. Two distances and two displacements define the
 * grid; each has its own unit and map unit scale, and renderPolygon() converts them to painter
 * units for each polygon. The layer owns the marker, so color, output unit and used attributes
 * take it into account. startRender() has to run before renderPolygon() and stopRender() after it,
 * because they start and stop the marker too.
 */
#include "vlmpointpatternfillsymbollayer.h"
#include "vlmmarkersymbol.h"
#include "vlmmarkersymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace
{
  // Markers drawn inside one polygon part at most.
  constexpr double MAX_MARKERS = 200000;
}

// Starts with a default simple marker, so a new layer has something to draw before setSubSymbol()
// is called.
VlmPointPatternFillSymbolLayer::VlmPointPatternFillSymbolLayer()
  : mMarkerSymbol( VlmMarkerSymbol::createSimple( QMap<QString, QString>() ) )
{
  mColor = mMarkerSymbol->color();
}

// Clones the marker instead of sharing it: each layer deletes its own marker, and renderPolygon()
// changes the marker's opacity while drawing, which must not show in a copy.
VlmPointPatternFillSymbolLayer::VlmPointPatternFillSymbolLayer( const VlmPointPatternFillSymbolLayer &other )
  : VlmImageFillSymbolLayer( other )
  , mMarkerSymbol( other.mMarkerSymbol ? other.mMarkerSymbol->clone() : nullptr )
  , mDistanceX( other.mDistanceX ), mDistanceXUnit( other.mDistanceXUnit ), mDistanceXMapUnitScale( other.mDistanceXMapUnitScale )
  , mDistanceY( other.mDistanceY ), mDistanceYUnit( other.mDistanceYUnit ), mDistanceYMapUnitScale( other.mDistanceYMapUnitScale )
  , mDisplacementX( other.mDisplacementX ), mDisplacementXUnit( other.mDisplacementXUnit ), mDisplacementXMapUnitScale( other.mDisplacementXMapUnitScale )
  , mDisplacementY( other.mDisplacementY ), mDisplacementYUnit( other.mDisplacementYUnit ), mDisplacementYMapUnitScale( other.mDisplacementYMapUnitScale )
{}

// Defaulted here and not in the header, because the unique_ptr needs the full VlmMarkerSymbol type
// to delete it and the header only forward-declares that class.
VlmPointPatternFillSymbolLayer::~VlmPointPatternFillSymbolLayer() = default;

// Reads the grid settings but no marker, so the result keeps the default marker until
// setSubSymbol() replaces it. The caller receives a newly allocated layer.
VlmSymbolLayer *VlmPointPatternFillSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmPointPatternFillSymbolLayer();
  auto num = [&props]( const char *key, double def )
  {
    bool ok = false;
    const double v = props.value( QString::fromLatin1( key ) ).toDouble( &ok );
    return ok && std::isfinite( v ) ? v : def;
  };
  auto unit = [&props]( const char *key )
  {
    return props.contains( QString::fromLatin1( key ) ) ? VlmUnitTypes::decodeRenderUnit( props.value( QString::fromLatin1( key ) ) ) : VlmUnitTypes::RenderMillimeters;
  };
  auto scale = [&props]( const char *key )
  {
    return VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QString::fromLatin1( key ) ) );
  };
  layer->setDistanceX( num( "distance_x", 15 ) );
  layer->setDistanceY( num( "distance_y", 15 ) );
  layer->setDisplacementX( num( "displacement_x", 0 ) );
  layer->setDisplacementY( num( "displacement_y", 0 ) );
  layer->setDistanceXUnit( unit( "distance_x_unit" ) );
  layer->setDistanceYUnit( unit( "distance_y_unit" ) );
  layer->setDisplacementXUnit( unit( "displacement_x_unit" ) );
  layer->setDisplacementYUnit( unit( "displacement_y_unit" ) );
  layer->setDistanceXMapUnitScale( scale( "distance_x_map_unit_scale" ) );
  layer->setDistanceYMapUnitScale( scale( "distance_y_map_unit_scale" ) );
  layer->setDisplacementXMapUnitScale( scale( "displacement_x_map_unit_scale" ) );
  layer->setDisplacementYMapUnitScale( scale( "displacement_y_map_unit_scale" ) );
  if ( props.contains( QStringLiteral( "outline_width_unit" ) ) )
    layer->setStrokeWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "outline_width_unit" ) ) ) );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

// Writes the keys that create() reads. A key renamed on one side only would make that setting fall
// back to its default when the map is loaded.
QMap<QString, QString> VlmPointPatternFillSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "distance_x" )] = QString::number( mDistanceX );
  map[QStringLiteral( "distance_y" )] = QString::number( mDistanceY );
  map[QStringLiteral( "displacement_x" )] = QString::number( mDisplacementX );
  map[QStringLiteral( "displacement_y" )] = QString::number( mDisplacementY );
  map[QStringLiteral( "distance_x_unit" )] = VlmUnitTypes::encodeUnit( mDistanceXUnit );
  map[QStringLiteral( "distance_y_unit" )] = VlmUnitTypes::encodeUnit( mDistanceYUnit );
  map[QStringLiteral( "displacement_x_unit" )] = VlmUnitTypes::encodeUnit( mDisplacementXUnit );
  map[QStringLiteral( "displacement_y_unit" )] = VlmUnitTypes::encodeUnit( mDisplacementYUnit );
  map[QStringLiteral( "distance_x_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mDistanceXMapUnitScale );
  map[QStringLiteral( "distance_y_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mDistanceYMapUnitScale );
  map[QStringLiteral( "displacement_x_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mDisplacementXMapUnitScale );
  map[QStringLiteral( "displacement_y_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mDisplacementYMapUnitScale );
  map[QStringLiteral( "outline_width_unit" )] = VlmUnitTypes::encodeUnit( mStrokeWidthUnit );
  return map;
}

VlmPointPatternFillSymbolLayer *VlmPointPatternFillSymbolLayer::clone() const
{
  return new VlmPointPatternFillSymbolLayer( *this );
}

bool VlmPointPatternFillSymbolLayer::setSubSymbol( VlmSymbol *symbol )
{
  // The layer's own sub-symbol given again stays as it is.
  if ( symbol && symbol == mMarkerSymbol.get() )
    return true;
  // The layer takes ownership even of a symbol it refuses, so the caller must not use the pointer
  // after a false result. Null is refused too, and the current marker stays in place.
  if ( !symbol || symbol->type() != VlmSymbol::Marker )
  {
    delete symbol;
    return false;
  }
  // Deletes the previous marker, so pointers obtained earlier from subSymbol() are no longer
  // valid. The static cast relies on the type test above.
  mMarkerSymbol.reset( static_cast<VlmMarkerSymbol *>( symbol ) );
  mColor = mMarkerSymbol->color();
  return true;
}

VlmSymbol *VlmPointPatternFillSymbolLayer::subSymbol()
{
  return mMarkerSymbol.get();
}

void VlmPointPatternFillSymbolLayer::setColor( const QColor &c )
{
  mColor = c;
  if ( mMarkerSymbol )
    mMarkerSymbol->setColor( c );
}

QColor VlmPointPatternFillSymbolLayer::color() const
{
  // The marker's color wins over mColor, because callers can recolor the marker through
  // subSymbol() without this layer noticing.
  return mMarkerSymbol ? mMarkerSymbol->color() : mColor;
}

void VlmPointPatternFillSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  prepareExpressions( context );
  if ( mMarkerSymbol )
    mMarkerSymbol->startRender( context.renderContext(), context.fields() );
}

void VlmPointPatternFillSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  if ( mMarkerSymbol )
    mMarkerSymbol->stopRender( context.renderContext() );
}

// Builds a clip path from the outline and rings, works out which grid columns and rows can reach
// the polygon, then draws the marker at those nodes. Without a painter or marker, or with fewer
// than three points, nothing is drawn.
void VlmPointPatternFillSymbolLayer::renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p || !mMarkerSymbol || points.size() < 3 )
    return;
  VlmRenderContext &rc = context.renderContext();
  const double dx = rc.convertToPainterUnits( mDistanceX, mDistanceXUnit, mDistanceXMapUnitScale );
  const double dy = rc.convertToPainterUnits( mDistanceY, mDistanceYUnit, mDistanceYMapUnitScale );
  const double shiftX = rc.convertToPainterUnits( mDisplacementX, mDisplacementXUnit, mDisplacementXMapUnitScale );
  const double shiftY = rc.convertToPainterUnits( mDisplacementY, mDisplacementYUnit, mDisplacementYMapUnitScale );
  // The form !( dx > 0 ) refuses NaN as well as zero and negative spacings. Both values are
  // divisors further down.
  if ( !( dx > 0 ) || !( dy > 0 ) || !std::isfinite( dx ) || !std::isfinite( dy ) )
    return;

  QPainterPath clip;
  // With the odd-even rule a point inside both the outline and a ring is crossed twice and falls
  // outside the clip, so rings become holes whatever their winding direction.
  clip.setFillRule( Qt::OddEvenFill );
  clip.addPolygon( points );
  clip.closeSubpath();
  if ( rings )
    for ( const QPolygonF &ring : *rings )
    {
      clip.addPolygon( ring );
      clip.closeSubpath();
    }

  // The grid starts at the painter's origin so that neighbouring polygons share one pattern;
  // every other row is shifted by the x displacement, every other column by the y displacement.
  double bleed = 0;
  // A marker centred outside the polygon can still reach into it, so the search box grows by the
  // largest bleed among the marker's layers.
  for ( VlmSymbolLayer *l : mMarkerSymbol->symbolLayers() )
    bleed = std::max( bleed, l->estimateMaxBleed( rc ) );
  // The displacements widen the box too, since they move a node after its column and row have been
  // chosen.
  const QRectF box = points.boundingRect().adjusted( -bleed - dx - std::abs( shiftX ), -bleed - dy - std::abs( shiftY ),
                     bleed + dx + std::abs( shiftX ), bleed + dy + std::abs( shiftY ) );
  // The indexes stay doubles so that a huge box cannot overflow an integer before the limit is
  // tested. With dx = 10 and a left side of -23, floor( -2.3 ) gives column -3, at x = -30.
  const double firstCol = std::floor( box.left() / dx );
  const double lastCol = std::ceil( box.right() / dx );
  const double firstRow = std::floor( box.top() / dy );
  const double lastRow = std::ceil( box.bottom() / dy );
  // 500 columns by 400 rows make exactly 200000 nodes and are drawn; 500 by 401 make 200500, and
  // the polygon gets no markers at all.
  if ( ( lastCol - firstCol + 1 ) * ( lastRow - firstRow + 1 ) > MAX_MARKERS )
    return;

  p->save();
  // Intersecting keeps a clip the painter already has; replacing it would let markers appear
  // outside that area.
  p->setClipPath( clip, Qt::IntersectClip );
  const double opacity = mMarkerSymbol->opacity();
  // The marker is reused for later polygons, so its own opacity is put back after the loop. With
  // 0.5 on the marker and 0.5 in the context it draws at 0.25; without the reset the next polygon
  // would get 0.125.
  mMarkerSymbol->setOpacity( opacity * context.opacity() );
  for ( double row = firstRow; row <= lastRow; ++row )
  {
    // The test is against 0 and not 1 because the remainder of a negative number is negative in
    // C++: -3 % 2 is -1, and row -3 still counts as odd.
    const bool oddRow = static_cast<long long>( row ) % 2 != 0;
    for ( double col = firstCol; col <= lastCol; ++col )
    {
      const bool oddCol = static_cast<long long>( col ) % 2 != 0;
      // With dx = dy = 10, shiftX = 5 and shiftY = 0, row 0 has markers at x = 0, 10, 20 and row 1
      // at x = 5, 15, 25.
      const QPointF pt( col * dx + ( oddRow ? shiftX : 0.0 ), row * dy + ( oddCol ? shiftY : 0.0 ) );
      mMarkerSymbol->renderPoint( pt, context.feature(), rc, -1, context.selected() );
    }
    // Cancelling is checked once per row. Leaving by break, not return, lets the opacity and the
    // painter state be restored below.
    if ( rc.renderingStopped() )
      break;
  }
  mMarkerSymbol->setOpacity( opacity );
  p->restore();
}

// Zero is enough because renderPolygon() clips the markers to the polygon, however large they are.
double VlmPointPatternFillSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  return 0.0;
}

void VlmPointPatternFillSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  if ( !mMarkerSymbol )
    return;
  QDomElement symbolizerElem = doc.createElement( QStringLiteral( "se:PolygonSymbolizer" ) );
  if ( !props.value( QStringLiteral( "uom" ) ).isEmpty() )
    symbolizerElem.setAttribute( QStringLiteral( "uom" ), props.value( QStringLiteral( "uom" ) ) );
  element.appendChild( symbolizerElem );
  QDomElement fillElem = doc.createElement( QStringLiteral( "se:Fill" ) );
  symbolizerElem.appendChild( fillElem );
  QDomElement graphicFillElem = doc.createElement( QStringLiteral( "se:GraphicFill" ) );
  fillElem.appendChild( graphicFillElem );
  for ( VlmSymbolLayer *l : mMarkerSymbol->symbolLayers() )
  {
    // SLD output takes the first marker layer only; the break leaves out those after it.
    if ( auto *ml = dynamic_cast<VlmMarkerSymbolLayer *>( l ) )
    {
      ml->writeSldMarker( doc, graphicFillElem, props );
      break;
    }
  }
  // The spacing of the grid travels as vendor options.
  graphicFillElem.appendChild( VlmSymbolLayerUtils::createVendorOptionElement( doc, QStringLiteral( "distance" ),
                               QStringLiteral( "%1,%2" ).arg( VlmSymbolLayerUtils::rescaleUom( mDistanceX, mDistanceXUnit, props ) )
                               .arg( VlmSymbolLayerUtils::rescaleUom( mDistanceY, mDistanceYUnit, props ) ) ) );
}

VlmSymbolLayer *VlmPointPatternFillSymbolLayer::createFromSld( QDomElement &element )
{
  // Ignores the namespace prefix: "Fill" matches both "Fill" and "se:Fill". A null parent has no
  // children, so a missing step in the nested lookups below ends in a null element.
  auto childNamed = []( const QDomElement & parent, const QString & name )
  {
    for ( QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      if ( c.tagName() == name || c.tagName().endsWith( ':' + name ) )
        return c;
    return QDomElement();
  };
  QDomElement graphicFill = childNamed( childNamed( element, QStringLiteral( "Fill" ) ), QStringLiteral( "GraphicFill" ) );
  QDomElement graphic = childNamed( graphicFill, QStringLiteral( "Graphic" ) );
  if ( graphic.isNull() )
    return nullptr;
  QString name;
  QColor color, strokeColor;
  Qt::PenStyle style;
  double width = 0, size = 0;
  if ( !VlmSymbolLayerUtils::wellKnownMarkerFromSld( graphic, name, color, strokeColor, style, width, size ) )
    return nullptr;
  auto *layer = new VlmPointPatternFillSymbolLayer();
  QMap<QString, QString> props;
  props[QStringLiteral( "name" )] = name;
  // Values that are absent or unusable are left out of the map, so createSimple() decides them.
  if ( color.isValid() )
    props[QStringLiteral( "color" )] = VlmSymbolLayerUtils::encodeColor( color );
  if ( strokeColor.isValid() )
    props[QStringLiteral( "outline_color" )] = VlmSymbolLayerUtils::encodeColor( strokeColor );
  if ( size > 0 )
    props[QStringLiteral( "size" )] = QString::number( size );
  layer->setSubSymbol( VlmMarkerSymbol::createSimple( props ) );
  // Reads back the "x,y" text written by toSld(). Without the option the split gives one empty
  // part, and the default distances stay. Both numbers must be positive: "20,0" changes neither.
  const QStringList distance = VlmSymbolLayerUtils::getVendorOptionList( graphicFill ).value( QStringLiteral( "distance" ) ).split( ',' );
  if ( distance.size() == 2 )
  {
    bool okX = false, okY = false;
    const double x = distance.at( 0 ).toDouble( &okX ), y = distance.at( 1 ).toDouble( &okY );
    if ( okX && okY && x > 0 && y > 0 )
    {
      layer->setDistanceX( x );
      layer->setDistanceY( y );
    }
  }
  return layer;
}

void VlmPointPatternFillSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  VlmImageFillSymbolLayer::setOutputUnit( unit );
  // Only the units change, not the numbers: a distance of 15 becomes 15 of the new unit.
  mDistanceXUnit = mDistanceYUnit = mDisplacementXUnit = mDisplacementYUnit = unit;
  if ( mMarkerSymbol )
    mMarkerSymbol->setOutputUnit( unit );
}

VlmUnitTypes::RenderUnit VlmPointPatternFillSymbolLayer::outputUnit() const
{
  const VlmUnitTypes::RenderUnit unit = VlmImageFillSymbolLayer::outputUnit();
  // A single unit is reported only when the base class and all four lengths agree; one differing
  // length gives RenderUnknownUnit.
  return unit == mDistanceXUnit && unit == mDistanceYUnit && unit == mDisplacementXUnit && unit == mDisplacementYUnit
         ? unit : VlmUnitTypes::RenderUnknownUnit;
}

void VlmPointPatternFillSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  VlmImageFillSymbolLayer::setMapUnitScale( scale );
  mDistanceXMapUnitScale = mDistanceYMapUnitScale = mDisplacementXMapUnitScale = mDisplacementYMapUnitScale = scale;
}

VlmMapUnitScale VlmPointPatternFillSymbolLayer::mapUnitScale() const
{
  const VlmMapUnitScale s = VlmImageFillSymbolLayer::mapUnitScale();
  // Mixed scales give a default-constructed scale, which a caller cannot tell from lengths that
  // all have the default one.
  return s == mDistanceXMapUnitScale && s == mDistanceYMapUnitScale && s == mDisplacementXMapUnitScale && s == mDisplacementYMapUnitScale
         ? s : VlmMapUnitScale();
}

QSet<QString> VlmPointPatternFillSymbolLayer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attrs = VlmImageFillSymbolLayer::usedAttributes( context );
  // The marker may need attributes of its own, so they are added to those of the base class.
  if ( mMarkerSymbol )
    attrs.unite( mMarkerSymbol->usedAttributes( context ) );
  return attrs;
}
