/*
 * Supplies the shared base behaviour of symbol layers: the table that names the data-defined
 * properties, the evaluation of those properties for the feature being drawn, and neutral defaults
 * for DXF export. A concrete layer passes its kind to the constructor, has its expressions
 * prepared through prepareExpressions(), and then asks dataDefinedColor(), dataDefinedDouble() or
 * dataDefinedString() for values while drawing. These helpers and isEnabledFor() evaluate against
 * the render context's expression context, which featureExpressionContext() first brings up to
 * date with the feature. A property that is inactive or fails to evaluate falls back to the value
 * the caller passed in, so a bad expression leaves the layer's own setting in force.
 */
#include "vlmsymbollayer.h"

#include <cmath>

#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmfeature.h"
#include "vlmrendercontext.h"
#include "vlmsymbolrendercontext.h"

namespace
{
  // Builds the table that maps each Property key to its name, translated description and value
  // template. The names serve as lookup keys as well: restoreOldDataDefinedProperties() derives
  // the keys of the older string map from them, so renaming one stops its old entries from being
  // found.
  VlmPropertiesDefinition buildDefinitions()
  {
    const QString origin = QStringLiteral( "symbol" );
    VlmPropertiesDefinition d;
    // Captures the table and the origin by reference, so each call inserts straight into d. The
    // key is the enum value, which means a second add() with the same key would replace the first
    // entry.
    auto add = [&]( VlmSymbolLayer::Property key, const QString &name, const QString &description, VlmPropertyDefinition::StandardPropertyTemplate t )
    {
      d.insert( key, VlmPropertyDefinition( name, description, t, origin ) );
    };
    add( VlmSymbolLayer::PropertySize, QStringLiteral( "size" ), QObject::tr( "Symbol size" ), VlmPropertyDefinition::Size );
    add( VlmSymbolLayer::PropertyAngle, QStringLiteral( "angle" ), QObject::tr( "Rotation" ), VlmPropertyDefinition::Rotation );
    add( VlmSymbolLayer::PropertyName, QStringLiteral( "name" ), QObject::tr( "Symbol name" ), VlmPropertyDefinition::String );
    add( VlmSymbolLayer::PropertyFillColor, QStringLiteral( "fillColor" ), QObject::tr( "Symbol fill color" ), VlmPropertyDefinition::ColorWithAlpha );
    // The stroke properties go by "outline" names, so a stroke colour is found under
    // "outlineColor" and not "strokeColor". Enum name and string name are independent; only the
    // string ends up in stored keys.
    add( VlmSymbolLayer::PropertyStrokeColor, QStringLiteral( "outlineColor" ), QObject::tr( "Symbol stroke color" ), VlmPropertyDefinition::ColorWithAlpha );
    add( VlmSymbolLayer::PropertyStrokeWidth, QStringLiteral( "outlineWidth" ), QObject::tr( "Symbol stroke width" ), VlmPropertyDefinition::StrokeWidth );
    add( VlmSymbolLayer::PropertyStrokeStyle, QStringLiteral( "outlineStyle" ), QObject::tr( "Symbol stroke style" ), VlmPropertyDefinition::LineStyle );
    add( VlmSymbolLayer::PropertyOffset, QStringLiteral( "offset" ), QObject::tr( "Symbol offset" ), VlmPropertyDefinition::Offset );
    add( VlmSymbolLayer::PropertyCharacter, QStringLiteral( "char" ), QObject::tr( "Marker character(s)" ), VlmPropertyDefinition::String );
    add( VlmSymbolLayer::PropertyWidth, QStringLiteral( "width" ), QObject::tr( "Symbol width" ), VlmPropertyDefinition::DoublePositive );
    add( VlmSymbolLayer::PropertyHeight, QStringLiteral( "height" ), QObject::tr( "Symbol height" ), VlmPropertyDefinition::DoublePositive );
    add( VlmSymbolLayer::PropertyPreserveAspectRatio, QStringLiteral( "preserveAspectRatio" ), QObject::tr( "Preserve aspect ratio" ), VlmPropertyDefinition::Boolean );
    add( VlmSymbolLayer::PropertyFillStyle, QStringLiteral( "fillStyle" ), QObject::tr( "Symbol fill style" ), VlmPropertyDefinition::FillStyle );
    add( VlmSymbolLayer::PropertyJoinStyle, QStringLiteral( "joinStyle" ), QObject::tr( "Outline join style" ), VlmPropertyDefinition::PenJoinStyle );
    add( VlmSymbolLayer::PropertySecondaryColor, QStringLiteral( "color2" ), QObject::tr( "Secondary fill color" ), VlmPropertyDefinition::ColorWithAlpha );
    add( VlmSymbolLayer::PropertyLineAngle, QStringLiteral( "lineAngle" ), QObject::tr( "Angle for line fills" ), VlmPropertyDefinition::Rotation );
    add( VlmSymbolLayer::PropertyLineDistance, QStringLiteral( "lineDistance" ), QObject::tr( "Spacing for line fills" ), VlmPropertyDefinition::DoublePositive );
    add( VlmSymbolLayer::PropertyBlurRadius, QStringLiteral( "blurRadius" ), QObject::tr( "Blur radius" ), VlmPropertyDefinition::IntegerPositive );
    add( VlmSymbolLayer::PropertyFile, QStringLiteral( "file" ), QObject::tr( "Symbol file path" ), VlmPropertyDefinition::SvgPath );
    add( VlmSymbolLayer::PropertyDistanceX, QStringLiteral( "distanceX" ), QObject::tr( "Horizontal distance between markers" ), VlmPropertyDefinition::DoublePositive );
    add( VlmSymbolLayer::PropertyDistanceY, QStringLiteral( "distanceY" ), QObject::tr( "Vertical distance between markers" ), VlmPropertyDefinition::DoublePositive );
    add( VlmSymbolLayer::PropertyDisplacementX, QStringLiteral( "displacementX" ), QObject::tr( "Horizontal displacement between rows" ), VlmPropertyDefinition::DoublePositive );
    add( VlmSymbolLayer::PropertyDisplacementY, QStringLiteral( "displacementY" ), QObject::tr( "Vertical displacement between columns" ), VlmPropertyDefinition::DoublePositive );
    // Opacity is another property whose string differs from its enum name: its older expression is
    // looked up as "alpha_expression".
    add( VlmSymbolLayer::PropertyOpacity, QStringLiteral( "alpha" ), QObject::tr( "Opacity" ), VlmPropertyDefinition::Opacity );
    add( VlmSymbolLayer::PropertyCustomDash, QStringLiteral( "customDash" ), QObject::tr( "Custom dash pattern" ), VlmPropertyDefinition::String );
    add( VlmSymbolLayer::PropertyCapStyle, QStringLiteral( "capStyle" ), QObject::tr( "Line cap style" ), VlmPropertyDefinition::CapStyle );
    add( VlmSymbolLayer::PropertyPlacement, QStringLiteral( "placement" ), QObject::tr( "Marker placement" ), VlmPropertyDefinition::String );
    add( VlmSymbolLayer::PropertyInterval, QStringLiteral( "interval" ), QObject::tr( "Marker interval" ), VlmPropertyDefinition::DoublePositive );
    add( VlmSymbolLayer::PropertyOffsetAlongLine, QStringLiteral( "offsetAlongLine" ), QObject::tr( "Offset along line" ), VlmPropertyDefinition::DoublePositive );
    add( VlmSymbolLayer::PropertyHorizontalAnchor, QStringLiteral( "hAnchor" ), QObject::tr( "Horizontal anchor point" ), VlmPropertyDefinition::HorizontalAnchor );
    add( VlmSymbolLayer::PropertyVerticalAnchor, QStringLiteral( "vAnchor" ), QObject::tr( "Vertical anchor point" ), VlmPropertyDefinition::VerticalAnchor );
    add( VlmSymbolLayer::PropertyLayerEnabled, QStringLiteral( "enabled" ), QObject::tr( "Layer enabled" ), VlmPropertyDefinition::Boolean );
    add( VlmSymbolLayer::PropertyArrowWidth, QStringLiteral( "arrowWidth" ), QObject::tr( "Arrow line width" ), VlmPropertyDefinition::StrokeWidth );
    add( VlmSymbolLayer::PropertyArrowStartWidth, QStringLiteral( "arrowStartWidth" ), QObject::tr( "Arrow line start width" ), VlmPropertyDefinition::StrokeWidth );
    add( VlmSymbolLayer::PropertyArrowHeadLength, QStringLiteral( "arrowHeadLength" ), QObject::tr( "Arrow head length" ), VlmPropertyDefinition::DoublePositive );
    add( VlmSymbolLayer::PropertyArrowHeadThickness, QStringLiteral( "arrowHeadThickness" ), QObject::tr( "Arrow head thickness" ), VlmPropertyDefinition::DoublePositive );
    add( VlmSymbolLayer::PropertyArrowHeadType, QStringLiteral( "arrowHeadType" ), QObject::tr( "Arrow head type" ), VlmPropertyDefinition::Integer );
    add( VlmSymbolLayer::PropertyArrowType, QStringLiteral( "arrowType" ), QObject::tr( "Arrow type" ), VlmPropertyDefinition::Integer );
    // Keys and names are paired by position in the two arrays, so an entry added to one needs its
    // partner at the same index in the other, and the loop bound has to grow with them.
    const int gradientKeys[] = { VlmSymbolLayer::PropertyGradientType, VlmSymbolLayer::PropertyCoordinateMode, VlmSymbolLayer::PropertyGradientSpread };
    const char *gradientNames[] = { "gradientType", "gradientMode", "gradientSpread" };
    for ( int i = 0; i < 3; ++i )
      add( static_cast<VlmSymbolLayer::Property>( gradientKeys[i] ), QString::fromLatin1( gradientNames[i] ), QObject::tr( "Gradient setting" ), VlmPropertyDefinition::String );
    const char *refNames[] = { "gradientRef1X", "gradientRef1Y", "gradientRef2X", "gradientRef2Y" };
    // Relies on the four reference coordinates being consecutive in the enum, in the order 1X, 1Y,
    // 2X, 2Y. With i = 2 the key is PropertyGradientReference1X + 2, which is
    // PropertyGradientReference2X, and the name is "gradientRef2X". Inserting or reordering enum
    // values between them would attach names to the wrong keys.
    for ( int i = 0; i < 4; ++i )
      add( static_cast<VlmSymbolLayer::Property>( VlmSymbolLayer::PropertyGradientReference1X + i ), QString::fromLatin1( refNames[i] ), QObject::tr( "Gradient reference point" ), VlmPropertyDefinition::Double0To1 );
    add( VlmSymbolLayer::PropertyGradientReference1IsCentroid, QStringLiteral( "gradientRef1Centroid" ), QObject::tr( "Reference point 1 follows feature centroid" ), VlmPropertyDefinition::Boolean );
    add( VlmSymbolLayer::PropertyGradientReference2IsCentroid, QStringLiteral( "gradientRef2Centroid" ), QObject::tr( "Reference point 2 follows feature centroid" ), VlmPropertyDefinition::Boolean );
    add( VlmSymbolLayer::PropertyShapeburstUseWholeShape, QStringLiteral( "shapeburstWholeShape" ), QObject::tr( "Shade whole shape" ), VlmPropertyDefinition::Boolean );
    add( VlmSymbolLayer::PropertyShapeburstMaxDistance, QStringLiteral( "shapeburstMaxDist" ), QObject::tr( "Maximum distance for shapeburst fill" ), VlmPropertyDefinition::DoublePositive );
    add( VlmSymbolLayer::PropertyShapeburstIgnoreRings, QStringLiteral( "shapeburstIgnoreRings" ), QObject::tr( "Ignore rings in feature" ), VlmPropertyDefinition::Boolean );
    return d;
  }
}

const VlmPropertiesDefinition &VlmSymbolLayer::propertyDefinitions()
{
  // Built once, on the first call, and shared by all layers afterwards. The descriptions pass
  // through tr() at that moment, so they keep the language in force at the first call.
  static const VlmPropertiesDefinition definitions = buildDefinitions();
  return definitions;
}

VlmSymbolLayer::VlmSymbolLayer( VlmSymbol::SymbolType type, bool locked )
  : mType( type )
  , mLocked( locked )
  , mDataDefinedProperties( QStringLiteral( "symbol" ) )
{
}

VlmSymbolLayer::~VlmSymbolLayer() = default;

// The base rule is an equal kind, plus line layers in fill symbols. The exception runs one way: a
// Line layer fits a Fill symbol, but a Fill layer does not fit a Line symbol. A null symbol is
// compatible with nothing.
bool VlmSymbolLayer::isCompatibleWithSymbol( VlmSymbol *symbol ) const
{
  if ( !symbol )
    return false;
  // Line layers also stroke the outlines of fill symbols.
  return symbol->type() == mType || ( mType == VlmSymbol::Line && symbol->type() == VlmSymbol::Fill );
}

// Reports only fields referenced by this layer's data-defined properties. A subclass that reads
// attributes in some other way, such as through a sub-symbol, has to add those in its override.
QSet<QString> VlmSymbolLayer::usedAttributes( const VlmRenderContext &context ) const
{
  return mDataDefinedProperties.referencedFields( context.expressionContext() );
}

// Virtual, so a subclass can react to a single property being set. Replacing the whole collection
// with setDataDefinedProperties() does not pass through here.
void VlmSymbolLayer::setDataDefinedProperty( Property key, const VlmProperty &property )
{
  mDataDefinedProperties.setProperty( key, property );
}

// Goes through the virtual color(), so a subclass that overrides it is reflected here.
// Data-defined colours are not evaluated by this default.
QColor VlmSymbolLayer::dxfColor( VlmSymbolRenderContext &context ) const
{
  Q_UNUSED( context )
  return color();
}

double VlmSymbolLayer::dxfAngle( VlmSymbolRenderContext &context ) const
{
  Q_UNUSED( context )
  return 0.0;
}

// An empty pattern means no custom dashes, and unit is left as the caller set it. An override that
// returns a pattern can use unit to report what the lengths are measured in.
QVector<qreal> VlmSymbolLayer::dxfCustomDashPattern( VlmUnitTypes::RenderUnit &unit ) const
{
  Q_UNUSED( unit )
  return QVector<qreal>();
}

Qt::PenStyle VlmSymbolLayer::dxfPenStyle() const
{
  return Qt::SolidLine;
}

// Returns the same colour as dxfColor(), but the default dxfBrushStyle() is NoBrush, so a layer
// that wants a filled area has to override the style as well.
QColor VlmSymbolLayer::dxfBrushColor( VlmSymbolRenderContext &context ) const
{
  Q_UNUSED( context )
  return color();
}

Qt::BrushStyle VlmSymbolLayer::dxfBrushStyle() const
{
  return Qt::NoBrush;
}

// Uses the expression context as it stands, without placing a feature in it; that happens later,
// when a value is evaluated.
void VlmSymbolLayer::prepareExpressions( const VlmSymbolRenderContext &context )
{
  mDataDefinedProperties.prepare( context.renderContext().expressionContext() );
}

void VlmSymbolLayer::restoreOldDataDefinedProperties( const QMap<QString, QString> &stringMap )
{
  // The older form kept one expression per property under "<name>_expression".
  const VlmPropertiesDefinition &defs = propertyDefinitions();
  // Walks the known definitions rather than the map, so unrelated entries in stringMap are
  // ignored. For the property named "size" the key is "size_expression"; if that entry holds a
  // non-empty text, it becomes the expression of PropertySize. A missing or empty entry leaves the
  // property as it was.
  for ( auto it = defs.constBegin(); it != defs.constEnd(); ++it )
  {
    const QString key = it.value().name() + QStringLiteral( "_expression" );
    // Writes to the collection directly, so overrides of setDataDefinedProperty() are not called
    // for restored properties.
    if ( stringMap.contains( key ) && !stringMap.value( key ).isEmpty() )
      mDataDefinedProperties.setProperty( it.key(), VlmProperty::fromExpression( stringMap.value( key ) ) );
  }
}

// Replaces the destination's whole collection instead of merging, so properties set only on
// destLayer are lost.
void VlmSymbolLayer::copyDataDefinedProperties( VlmSymbolLayer *destLayer ) const
{
  if ( !destLayer )
    return;
  destLayer->setDataDefinedProperties( mDataDefinedProperties );
}

// A layer owns its effect, so the destination gets a clone; handing over the same pointer would
// give it two owners. A source without an effect clears the destination's. Copying a layer onto
// itself is skipped, as it would only swap the effect for its own clone.
void VlmSymbolLayer::copyPaintEffect( VlmSymbolLayer *destLayer ) const
{
  if ( !destLayer || destLayer == this )
    return;
  destLayer->setPaintEffect( mPaintEffect.get() ? mPaintEffect.get()->clone() : nullptr );
}

// An override should return true only once it has written its entities, because false is what
// makes the exporter write the geometry itself.
bool VlmSymbolLayer::writeDxf( VlmDxfExport &e, double mmMapUnitScaleFactor, const QString &layerName, VlmSymbolRenderContext &context, QPointF shift ) const
{
  Q_UNUSED( e )
  Q_UNUSED( mmMapUnitScaleFactor )
  Q_UNUSED( layerName )
  Q_UNUSED( context )
  Q_UNUSED( shift )
  return false;
}

double VlmSymbolLayer::dxfWidth( const VlmDxfExport &e, VlmSymbolRenderContext &context ) const
{
  Q_UNUSED( e )
  Q_UNUSED( context )
  return 0.0;
}

double VlmSymbolLayer::dxfOffset( const VlmDxfExport &e, VlmSymbolRenderContext &context ) const
{
  Q_UNUSED( e )
  Q_UNUSED( context )
  return 0.0;
}

namespace
{
  // The expression context for evaluating the properties of the feature being drawn: the
  // render context's, given that feature when a caller drew it without setting it there.
  VlmExpressionContext &featureExpressionContext( VlmSymbolRenderContext &context )
  {
    // A reference to the render context's own object, so a scope or feature added below stays
    // there for later evaluations.
    VlmExpressionContext &expressionContext = context.renderContext().expressionContext();
    // Without a feature in the symbol render context, the expression context is returned
    // untouched, along with whatever feature it already holds.
    if ( const VlmFeature *feature = context.feature() )
    {
      // A context without scopes has nowhere to keep the feature.
      if ( expressionContext.scopeCount() == 0 )
        expressionContext.appendScope( new VlmExpressionContextScope() );
      const VlmFeature current = expressionContext.feature();
      // Skips the update when the right feature is already set. The id alone is not enough: if the
      // context holds id 7 with attributes (1) and the feature drawn is id 7 with attributes (2),
      // the attributes differ and the feature is set again.
      if ( !current.isValid() || current.id() != feature->id() || current.attributes() != feature->attributes() )
        expressionContext.setFeature( *feature );
    }
    return expressionContext;
  }
}

QColor VlmSymbolLayer::dataDefinedColor( Property key, VlmSymbolRenderContext &context, const QColor &defaultValue ) const
{
  // Leaving early for an inactive property also avoids touching the expression context.
  if ( !mDataDefinedProperties.isActive( key ) )
    return defaultValue;
  bool ok = false;
  const QColor value = mDataDefinedProperties.valueAsColor( key, featureExpressionContext( context ), defaultValue, &ok );
  // Evaluation can succeed and still yield an invalid QColor, so both checks are needed before the
  // value replaces the default.
  return ok && value.isValid() ? value : defaultValue;
}

double VlmSymbolLayer::dataDefinedDouble( Property key, VlmSymbolRenderContext &context, double defaultValue ) const
{
  if ( !mDataDefinedProperties.isActive( key ) )
    return defaultValue;
  bool ok = false;
  const double value = mDataDefinedProperties.valueAsDouble( key, featureExpressionContext( context ), defaultValue, &ok );
  // Infinity and NaN are rejected even when evaluation reports success, since they would spread
  // through any size or offset computed from them. Zero and negative numbers pass, so a caller
  // that needs a positive value has to check for it.
  return ok && std::isfinite( value ) ? value : defaultValue;
}

QString VlmSymbolLayer::dataDefinedString( Property key, VlmSymbolRenderContext &context, const QString &defaultValue ) const
{
  if ( !mDataDefinedProperties.isActive( key ) )
    return defaultValue;
  bool ok = false;
  const QString value = mDataDefinedProperties.valueAsString( key, featureExpressionContext( context ), defaultValue, &ok );
  // An empty string counts as a value when evaluation succeeds, so an expression can deliberately
  // blank the default.
  return ok ? value : defaultValue;
}

bool VlmSymbolLayer::isEnabledFor( VlmSymbolRenderContext &context ) const
{
  // The layer's own switch comes first: a data-defined "enabled" property can turn an enabled
  // layer off for a feature, but cannot turn a disabled layer on.
  if ( !mEnabled )
    return false;
  if ( !mDataDefinedProperties.isActive( PropertyLayerEnabled ) )
    return true;
  bool ok = false;
  const bool enabled = mDataDefinedProperties.valueAsBool( PropertyLayerEnabled, featureExpressionContext( context ), true, &ok );
  // A failed evaluation counts as enabled, so a broken expression does not hide the layer. Only a
  // successful result of false does: ok = true with enabled = false gives false, while ok = false
  // gives true whatever enabled holds.
  return !ok || enabled;
}
