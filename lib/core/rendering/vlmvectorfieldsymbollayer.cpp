/*
 * Turns two numeric attributes of a feature into a two-vertex line that starts at the feature's
 * point, and has a line sub-symbol draw it. renderPoint reads the attributes, displacement
 * converts them to a painter offset, and the sub-symbol strokes the result. The layer owns that
 * sub-symbol and forwards startRender and stopRender to it, so renderPoint belongs between the
 * two. The unit and map unit scale exist twice, in the marker base class and here for the vector's
 * length; the setters at the end write both copies and the getters compare them.
 */
#include "vlmvectorfieldsymbollayer.h"
#include "vlmfeature.h"
#include "vlmlinesymbol.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>
#include <QtMath>

// An empty property map yields a default line symbol, so a new layer has something to draw with
// before setSubSymbol is called.
VlmVectorFieldSymbolLayer::VlmVectorFieldSymbolLayer()
  : mLineSymbol( VlmLineSymbol::createSimple( QMap<QString, QString>() ) )
{
  // color() asks the sub-symbol first and uses mColor only without one; copying it here makes both
  // start out equal.
  mColor = mLineSymbol->color();
}

// The line symbol is cloned because each layer owns its own and renderPoint changes its opacity
// while drawing. A field added to the class must be added to this list too, or clones silently get
// its default.
VlmVectorFieldSymbolLayer::VlmVectorFieldSymbolLayer( const VlmVectorFieldSymbolLayer &other )
  : VlmMarkerSymbolLayer( other )
  , mXAttribute( other.mXAttribute )
  , mYAttribute( other.mYAttribute )
  , mDistanceUnit( other.mDistanceUnit )
  , mDistanceMapUnitScale( other.mDistanceMapUnitScale )
  , mScale( other.mScale )
  , mVectorFieldType( other.mVectorFieldType )
  , mAngleOrientation( other.mAngleOrientation )
  , mAngleUnits( other.mAngleUnits )
  , mLineSymbol( other.mLineSymbol ? other.mLineSymbol->clone() : nullptr )
{}

// Defaulted here and not in the header, because destroying mLineSymbol needs the complete
// VlmLineSymbol type.
VlmVectorFieldSymbolLayer::~VlmVectorFieldSymbolLayer() = default;

VlmSymbolLayer *VlmVectorFieldSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmVectorFieldSymbolLayer();
  layer->restoreMarkerProperties( props );
  layer->setXAttribute( props.value( QStringLiteral( "x_attribute" ) ) );
  layer->setYAttribute( props.value( QStringLiteral( "y_attribute" ) ) );
  // Keys that are absent leave the member defaults in place.
  if ( props.contains( QStringLiteral( "distance_unit" ) ) )
    layer->setDistanceUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "distance_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "distance_map_unit_scale" ) ) )
    layer->setDistanceMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "distance_map_unit_scale" ) ) ) );
  // Without the contains check a missing key would be read as 0 and shrink every vector to
  // nothing, instead of keeping the default of 1.
  if ( props.contains( QStringLiteral( "scale" ) ) )
    layer->setScale( props.value( QStringLiteral( "scale" ) ).toDouble() );
  // A missing or non-numeric value reads as 0, which is Cartesian. A number outside the enum, such
  // as 7, also falls back to Cartesian, so the cast never produces an unlisted value.
  const int type = props.value( QStringLiteral( "vector_field_type" ) ).toInt();
  layer->setVectorFieldType( type >= Cartesian && type <= Height ? static_cast<VectorFieldType>( type ) : Cartesian );
  // Only 1 selects CounterclockwiseFromEast; anything else gives ClockwiseFromNorth. The angle
  // units below follow the same pattern.
  const int orientation = props.value( QStringLiteral( "angle_orientation" ) ).toInt();
  layer->setAngleOrientation( orientation == CounterclockwiseFromEast ? CounterclockwiseFromEast : ClockwiseFromNorth );
  const int units = props.value( QStringLiteral( "angle_units" ) ).toInt();
  layer->setAngleUnits( units == Radians ? Radians : Degrees );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

VlmSymbolLayer *VlmVectorFieldSymbolLayer::createFromSld( QDomElement &element )
{
  Q_UNUSED( element )
  return nullptr;
}

QMap<QString, QString> VlmVectorFieldSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  saveMarkerProperties( map );
  map[QStringLiteral( "x_attribute" )] = mXAttribute;
  map[QStringLiteral( "y_attribute" )] = mYAttribute;
  map[QStringLiteral( "distance_unit" )] = VlmUnitTypes::encodeUnit( mDistanceUnit );
  map[QStringLiteral( "distance_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mDistanceMapUnitScale );
  map[QStringLiteral( "scale" )] = QString::number( mScale );
  // The enums are stored as their integers, which create reads back, so renumbering them would
  // change the meaning of saved maps.
  map[QStringLiteral( "vector_field_type" )] = QString::number( mVectorFieldType );
  map[QStringLiteral( "angle_orientation" )] = QString::number( mAngleOrientation );
  map[QStringLiteral( "angle_units" )] = QString::number( mAngleUnits );
  return map;
}

VlmVectorFieldSymbolLayer *VlmVectorFieldSymbolLayer::clone() const
{
  return new VlmVectorFieldSymbolLayer( *this );
}

// Takes ownership of the symbol whether or not it is accepted: a symbol of another type is deleted
// here, so the caller must not use or delete it after a false result.
bool VlmVectorFieldSymbolLayer::setSubSymbol( VlmSymbol *symbol )
{
  // The layer's own sub-symbol given again stays as it is.
  if ( symbol && symbol == mLineSymbol.get() )
    return true;
  if ( !symbol || symbol->type() != VlmSymbol::Line )
  {
    delete symbol;
    return false;
  }
  // The type check above makes this cast valid. The previous symbol is deleted, so pointers
  // obtained earlier from subSymbol() become invalid.
  mLineSymbol.reset( static_cast<VlmLineSymbol *>( symbol ) );
  return true;
}

VlmSymbol *VlmVectorFieldSymbolLayer::subSymbol()
{
  return mLineSymbol.get();
}

void VlmVectorFieldSymbolLayer::setColor( const QColor &color )
{
  mColor = color;
  if ( mLineSymbol )
    mLineSymbol->setColor( color );
}

QColor VlmVectorFieldSymbolLayer::color() const
{
  return mLineSymbol ? mLineSymbol->color() : mColor;
}

void VlmVectorFieldSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  VlmMarkerSymbolLayer::startRender( context );
  if ( mLineSymbol )
    mLineSymbol->startRender( context.renderContext(), context.fields() );
}

void VlmVectorFieldSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  if ( mLineSymbol )
    mLineSymbol->stopRender( context.renderContext() );
}

// The scale is applied before the unit conversion, so x and y times mScale are lengths in
// mDistanceUnit. In Cartesian mode x = 3, y = 4 and a scale of 2 give (6, -8) before conversion:
// right and up.
QPointF VlmVectorFieldSymbolLayer::displacement( double x, double y, const VlmRenderContext &context ) const
{
  double dx = 0, dy = 0;
  switch ( mVectorFieldType )
  {
    case Cartesian:
      dx = x * mScale;
      dy = -y * mScale;   // attribute y points north, painter y points down
      break;
    case Polar:
    {
      const double length = x * mScale;
      // Only x is a length in Polar mode; y is the angle, is not scaled, and must be in radians
      // for the functions below.
      double angle = mAngleUnits == Degrees ? qDegreesToRadians( y ) : y;
      if ( mAngleOrientation == ClockwiseFromNorth )
      {
        // Length 10 at 90 degrees gives about (10, 0), pointing right; at 0 degrees it gives (0,
        // -10), pointing up.
        dx = length * std::sin( angle );
        dy = -length * std::cos( angle );
      }
      else
      {
        // Here length 10 at 90 degrees gives about (0, -10), pointing up, and 0 degrees points
        // right.
        dx = length * std::cos( angle );
        dy = -length * std::sin( angle );
      }
      break;
    }
    // dx stays 0, so the line is vertical: up for a positive product of y and scale, down for a
    // negative one.
    case Height:
      dy = -y * mScale;
      break;
  }
  return QPointF( context.convertToPainterUnits( dx, mDistanceUnit, mDistanceMapUnitScale ),
                  context.convertToPainterUnits( dy, mDistanceUnit, mDistanceMapUnitScale ) );
}

void VlmVectorFieldSymbolLayer::renderPoint( QPointF point, VlmSymbolRenderContext &context )
{
  if ( !mLineSymbol || !context.renderContext().painter() )
    return;
  const VlmFeature *f = context.feature();
  if ( !f )
    return;
  // Reports through ok whether the attribute gave a number, since the returned 0.0 alone could
  // also be a real value. An empty name, an unknown field, a null and text that is not a number
  // all leave ok false.
  auto value = [f]( const QString & name, bool & ok ) -> double
  {
    ok = false;
    if ( name.isEmpty() )
      return 0.0;
    const int idx = f->fields().indexFromName( name );
    if ( idx < 0 )
      return 0.0;
    const QVariant v = f->attribute( idx );
    return v.isNull() ? 0.0 : v.toDouble( &ok );
  };
  bool okX = true, okY = true;
  // Height does not read x, so okX keeps its initial true and an unset x attribute does not stop
  // the drawing.
  const double x = mVectorFieldType == Height ? 0.0 : value( mXAttribute, okX );
  const double y = value( mYAttribute, okY );
  // A feature without usable values draws nothing, rather than a zero-length line. The finite
  // check keeps NaN and infinity out of the line's coordinates.
  if ( ( mVectorFieldType != Height && !okX ) || !okY || !std::isfinite( x ) || !std::isfinite( y ) )
    return;
  double offsetX = 0, offsetY = 0;
  VlmRenderContext &rc = context.renderContext();
  const VlmRenderContext &crc = rc;
  offsetX = crc.convertToPainterUnits( mOffset.x(), mOffsetUnit, mOffsetMapUnitScale );
  offsetY = crc.convertToPainterUnits( mOffset.y(), mOffsetUnit, mOffsetMapUnitScale );
  const QPointF start( point.x() + offsetX, point.y() + offsetY );
  const QPointF d = displacement( x, y, crc );
  QPolygonF line;
  // Addition binds tighter than the stream operator, so the second vertex is start + d: from (100,
  // 50) with d = (6, -8) the line ends at (106, 42). The marker offset is already in start and so
  // moves both ends.
  line << start << start + d;
  const double opacity = mLineSymbol->opacity();
  // The opacity is changed only for this call. Without the restore below it would multiply up from
  // point to point: 0.8 with a context opacity of 0.5 gives 0.4, then 0.2.
  mLineSymbol->setOpacity( opacity * context.opacity() );
  mLineSymbol->renderPolyline( line, f, rc, -1, context.selected() );
  mLineSymbol->setOpacity( opacity );
}

void VlmVectorFieldSymbolLayer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  Q_UNUSED( props )
  element.appendChild( doc.createComment( QStringLiteral( "VectorField not implemented yet..." ) ) );
}

// Draws a level line across the icon at half its height, (0, 12) to (24, 12) for 24 by 24, as
// there is no feature to take a vector from. It starts and stops the sub-symbol itself.
void VlmVectorFieldSymbolLayer::drawPreviewIcon( VlmSymbolRenderContext &context, QSize size )
{
  if ( !mLineSymbol )
    return;
  mLineSymbol->startRender( context.renderContext(), context.fields() );
  QPolygonF line;
  line << QPointF( 0, size.height() / 2.0 ) << QPointF( size.width(), size.height() / 2.0 );
  mLineSymbol->renderPolyline( line, nullptr, context.renderContext() );
  mLineSymbol->stopRender( context.renderContext() );
}

// renderPoint looks the fields up by name, so both names must be reported for a request limited to
// the used attributes to fetch them. The x attribute is reported in Height mode too, although it
// is not read there.
QSet<QString> VlmVectorFieldSymbolLayer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attrs = VlmSymbolLayer::usedAttributes( context );
  if ( !mXAttribute.isEmpty() )
    attrs.insert( mXAttribute );
  if ( !mYAttribute.isEmpty() )
    attrs.insert( mYAttribute );
  if ( mLineSymbol )
    attrs.unite( mLineSymbol->usedAttributes( context ) );
  return attrs;
}

void VlmVectorFieldSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  VlmMarkerSymbolLayer::setOutputUnit( unit );
  mDistanceUnit = unit;
}

// Gives a unit only when the base class and the vector length agree; millimetres in one and map
// units in the other give RenderUnknownUnit.
VlmUnitTypes::RenderUnit VlmVectorFieldSymbolLayer::outputUnit() const
{
  const VlmUnitTypes::RenderUnit unit = VlmMarkerSymbolLayer::outputUnit();
  return unit == mDistanceUnit ? unit : VlmUnitTypes::RenderUnknownUnit;
}

void VlmVectorFieldSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  VlmMarkerSymbolLayer::setMapUnitScale( scale );
  mDistanceMapUnitScale = scale;
}

// Differing scales give a default-constructed one, which a caller cannot tell from both being left
// at the default.
VlmMapUnitScale VlmVectorFieldSymbolLayer::mapUnitScale() const
{
  const VlmMapUnitScale s = VlmMarkerSymbolLayer::mapUnitScale();
  return s == mDistanceMapUnitScale ? s : VlmMapUnitScale();
}
