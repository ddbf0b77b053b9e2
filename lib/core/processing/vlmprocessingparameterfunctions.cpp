// The static evaluation functions of VlmProcessingParameters and the factories of
// parameter definitions from maps and script code.

#include "vlmprocessingparameters.h"

#include "vlmapplication.h"
#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmmaplayer.h"
#include "vlmprocessingcontext.h"
#include "vlmprocessingfeaturesource.h"
#include "vlmprocessingparametertype.h"
#include "vlmprocessingregistry.h"
#include "vlmprocessingutils.h"
#include "vlmproject.h"
#include "vlmrasterlayer.h"
#include "vlmreferencedpointxy.h"
#include "vlmreferencedrectangle.h"
#include "vlmvectorlayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace
{
  // Gets a map layer out of a variant that holds a QObject pointer. A variant of another kind, a
  // null pointer and an object that is not a layer all give null, so callers can use the result
  // directly as a test.
  VlmMapLayer *layerOf( const QVariant &value )
  {
    if ( value.canConvert<QObject *>() )
      return qobject_cast<VlmMapLayer *>( value.value<QObject *>() );
    return nullptr;
  }

  // Resolves a value that may be wrapped in a VlmProperty. A static property yields its stored
  // value; another kind of property is computed against the expression context, so its result can
  // change when that context does. A value that is not a property passes through unchanged.
  QVariant staticOrEvaluated( const QVariant &value, VlmProcessingContext &context )
  {
    if ( value.userType() == qMetaTypeId<VlmProperty>() )
    {
      const VlmProperty property = value.value<VlmProperty>();
      if ( property.propertyType() == VlmProperty::StaticProperty )
        return property.staticValue();
      return property.value( context.expressionContext() );
    }
    return value;
  }

  // Reads four comma-separated numbers and an optional CRS in square brackets. When the text does
  // not match, it returns false and leaves rect and crs untouched. On a match without a CRS, crs
  // keeps what the caller passed in, so callers start with an invalid one.
  bool parseRect( const QString &text, VlmRectangle &rect, VlmCoordinateReferenceSystem &crs )
  {
    // The pattern is static so that it is built once, and anchored at both ends so that longer
    // text which merely contains four numbers is not taken for an extent.
    static const QRegularExpression rx( QStringLiteral( "^\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*(?:\\[(.*)\\])?\\s*$" ) );
    const QRegularExpressionMatch m = rx.match( text );
    if ( !m.hasMatch() )
      return false;
    // The text gives both x values and then both y values, while the constructor takes the
    // captures in the order 1, 3, 2, 4. For example, "0,10,20,30" becomes VlmRectangle( 0, 20, 10,
    // 30 ).
    rect = VlmRectangle( m.captured( 1 ).toDouble(), m.captured( 3 ).toDouble(), m.captured( 2 ).toDouble(), m.captured( 4 ).toDouble() );
    // Blank brackets such as "[ ]" count as no CRS.
    if ( !m.captured( 5 ).trimmed().isEmpty() )
      crs = VlmCoordinateReferenceSystem( m.captured( 5 ).trimmed() );
    return true;
  }

  // Works like parseRect() for two numbers. The parentheses are optional, and a bracketed CRS has
  // to follow the closing one: "3,4", "(3,4)" and "( 3, 4 ) [EPSG:4326]" all match, but "(3,4
  // [EPSG:4326])" does not.
  bool parsePointText( const QString &text, VlmPointXY &point, VlmCoordinateReferenceSystem &crs )
  {
    static const QRegularExpression rx( QStringLiteral( "^\\s*\\(?\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*\\)?\\s*(?:\\[(.*)\\])?\\s*$" ) );
    const QRegularExpressionMatch m = rx.match( text );
    if ( !m.hasMatch() )
      return false;
    point = VlmPointXY( m.captured( 1 ).toDouble(), m.captured( 2 ).toDouble() );
    // As in parseRect(), the caller's crs is replaced only when the brackets hold some text.
    if ( !m.captured( 3 ).trimmed().isEmpty() )
      crs = VlmCoordinateReferenceSystem( m.captured( 3 ).trimmed() );
    return true;
  }

  // Reduces the forms in which a layer can be given to the text that identifies it. For the two
  // definition types this reads the static value of the wrapped property; no expression is
  // evaluated here.
  QString layerSourceString( const QVariant &value )
  {
    if ( value.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() )
      return value.value<VlmProcessingFeatureSourceDefinition>().source.staticValue().toString();
    if ( value.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
      return value.value<VlmProcessingOutputLayerDefinition>().sink.staticValue().toString();
    return value.toString();
  }
}

// A null definition and a name missing from the map both give an invalid variant. Where there is a
// definition, evaluated() then answers an invalid variant with the default value.
QVariant VlmProcessingParameters::valueOf( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters )
{
  if ( !definition )
    return QVariant();
  return parameters.value( definition->name() );
}

// First step of many conversions below: it resolves the value and then, if nothing usable came
// out, the default. The test runs after evaluation, so an expression that yields an empty string
// also ends up with the default. Without a definition there is no default to fall back on.
QVariant VlmProcessingParameters::evaluated( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  QVariant v = staticOrEvaluated( value, context );
  // Only an invalid variant or an empty string counts as unset. The type check matters: an empty
  // list also has an empty text form but must be kept, as must 0 and false.
  if ( ( !v.isValid() || ( v.type() == QVariant::String && v.toString().isEmpty() ) ) && definition )
    v = staticOrEvaluated( definition->defaultValue(), context );
  return v;
}

// Looks only at the kind of the stored value and evaluates nothing. A missing name and a plain
// value both give false, as does a static property.
bool VlmProcessingParameters::isDynamic( const QVariantMap &parameters, const QString &name )
{
  const QVariant value = parameters.value( name );
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return value.value<VlmProperty>().propertyType() != VlmProperty::StaticProperty;
  return false;
}

// Many functions below come in pairs like this one. The map overload fetches the value by the
// definition's name, and the variant overload does the conversion, so a change to the conversion
// belongs in the latter.
QString VlmProcessingParameters::parameterAsString( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsString( definition, valueOf( definition, parameters ), context );
}

// Text conversion follows QVariant: the number 5 gives "5", while a value without a text form,
// such as a list of several items, gives an empty string.
QString VlmProcessingParameters::parameterAsString( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  if ( !definition )
    return QString();
  return evaluated( definition, value, context ).toString();
}

QString VlmProcessingParameters::parameterAsExpression( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsExpression( definition, valueOf( definition, parameters ), context );
}

// Only the last line can reach the default value: an expression property returns before that,
// whatever it would evaluate to.
QString VlmProcessingParameters::parameterAsExpression( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  if ( !definition )
    return QString();
  // a property that is an expression yields its text, not its value
  if ( value.userType() == qMetaTypeId<VlmProperty>() && value.value<VlmProperty>().propertyType() == VlmProperty::ExpressionBasedProperty )
    return value.value<VlmProperty>().asExpression();
  return parameterAsString( definition, value, context );
}

double VlmProcessingParameters::parameterAsDouble( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsDouble( definition, valueOf( definition, parameters ), context );
}

// Numeric text is converted too, so "2.5" gives 2.5. A value that is not a number gives 0, just as
// a null definition does, and callers cannot tell either from a real 0.
double VlmProcessingParameters::parameterAsDouble( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  if ( !definition )
    return 0;
  return evaluated( definition, value, context ).toDouble();
}

int VlmProcessingParameters::parameterAsInt( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsInt( definition, valueOf( definition, parameters ), context );
}

int VlmProcessingParameters::parameterAsInt( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  if ( !definition )
    return 0;
  const QVariant v = evaluated( definition, value, context );
  bool ok = false;
  // Going through double lets text with a fraction count as a number: "3.7" gives 3 and "-3.7"
  // gives -3, whereas a direct conversion of such text to int fails and gives 0.
  const double d = v.toDouble( &ok );
  // What double cannot represent gets a last try as an int, which gives 0 if that fails as well.
  if ( !ok )
    return v.toInt();
  // truncated toward zero; NaN gives 0 and values beyond the int range are clamped, since
  // converting those to int is undefined
  if ( std::isnan( d ) )
    return 0;
  // The limits of a 32-bit int are exact as doubles, so these comparisons suffer no rounding. An
  // input of 1e12 stops here and gives 2147483647.
  if ( d >= static_cast<double>( std::numeric_limits<int>::max() ) )
    return std::numeric_limits<int>::max();
  if ( d <= static_cast<double>( std::numeric_limits<int>::min() ) )
    return std::numeric_limits<int>::min();
  return static_cast<int>( d );
}

QList<int> VlmProcessingParameters::parameterAsInts( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsInts( definition, valueOf( definition, parameters ), context );
}

// Takes a list, comma-separated text or a single value, which becomes a list of one. An unset
// value without a default gives an empty list.
QList<int> VlmProcessingParameters::parameterAsInts( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  QList<int> result;
  if ( !definition )
    return result;
  const QVariant v = evaluated( definition, value, context );
  if ( v.type() == QVariant::List || v.type() == QVariant::StringList )
  {
    for ( const QVariant &item : v.toList() )
      result << item.toInt();
  }
  else if ( v.type() == QVariant::String )
  {
    // Empty parts are skipped, so "1, 2,,5" gives 1, 2 and 5. A part that is not a whole number is
    // not dropped but becomes 0.
    for ( const QString &part : v.toString().split( ',', Qt::SkipEmptyParts ) )
      result << part.trimmed().toInt();
  }
  else if ( v.isValid() )
    result << v.toInt();
  return result;
}

int VlmProcessingParameters::parameterAsEnum( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsEnum( definition, valueOf( definition, parameters ), context );
}

// Reads the value as an index into the options of the enum. The range is checked only when the
// definition really is an enum parameter; for another definition the number is returned as it is.
int VlmProcessingParameters::parameterAsEnum( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  if ( !definition )
    return 0;
  int index = parameterAsInt( definition, value, context );
  if ( const auto *e = dynamic_cast<const VlmProcessingParameterEnum *>( definition ) )
  {
    // With three options the valid indexes are 0 to 2, so 3 or -1 is replaced by the default.
    if ( index < 0 || index >= e->options().size() )
      index = definition->defaultValue().toInt();
  }
  return index;
}

QList<int> VlmProcessingParameters::parameterAsEnums( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsEnums( definition, valueOf( definition, parameters ), context );
}

// Unlike parameterAsEnum(), this drops an index outside the options instead of replacing it: with
// three options, "0,5,2" gives 0 and 2. Order and duplicates are kept. A null definition needs no
// check here, because parameterAsInts() then returns an empty list.
QList<int> VlmProcessingParameters::parameterAsEnums( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  QList<int> result;
  const QList<int> all = parameterAsInts( definition, value, context );
  const auto *e = dynamic_cast<const VlmProcessingParameterEnum *>( definition );
  for ( int i : all )
  {
    // Without an enum definition there are no options to check against, so the numbers all pass.
    if ( !e || ( i >= 0 && i < e->options().size() ) )
      result << i;
  }
  return result;
}

bool VlmProcessingParameters::parameterAsBool( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsBool( definition, valueOf( definition, parameters ), context );
}

// Text follows the QVariant rule: "false" and "0" are false, and other non-empty text is true,
// even "no". An empty string does not get that far if there is a default, since evaluated()
// replaces it first.
bool VlmProcessingParameters::parameterAsBool( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  if ( !definition )
    return false;
  return evaluated( definition, value, context ).toBool();
}

QString VlmProcessingParameters::parameterAsFile( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsFile( definition, valueOf( definition, parameters ), context );
}

// A file value is plain text here. It is not checked for existence or turned into an absolute
// path.
QString VlmProcessingParameters::parameterAsFile( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  return parameterAsString( definition, value, context );
}

QVariantList VlmProcessingParameters::parameterAsMatrix( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsMatrix( definition, valueOf( definition, parameters ), context );
}

// Returns the cells as one flat list, row after row: the rows [1, 2] and [3, 4] become 1, 2, 3, 4.
// The row width is lost, so the caller has to know the number of columns.
QVariantList VlmProcessingParameters::parameterAsMatrix( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  QVariantList result;
  if ( !definition )
    return result;
  const QVariant v = evaluated( definition, value, context );
  if ( v.type() == QVariant::List || v.type() == QVariant::StringList )
  {
    for ( const QVariant &row : v.toList() )
    {
      // Appending a list to a QVariantList adds its items one by one, which is what flattens the
      // row. A value that is not a list is taken as a single cell, so a table that is already flat
      // passes through unchanged.
      if ( row.type() == QVariant::List )
        result.append( row.toList() );
      else
        result << row;
    }
  }
  else if ( v.type() == QVariant::String && !v.toString().isEmpty() )
  {
    // Empty parts are kept here, in contrast to parameterAsInts(): each part stands for a cell,
    // and dropping one would shift all the cells after it. "1,,3" gives three cells, the second
    // one empty. Cells read from text remain strings.
    for ( const QString &part : v.toString().split( ',' ) )
      result << part.trimmed();
  }
  return result;
}

QList<double> VlmProcessingParameters::parameterAsRange( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsRange( definition, valueOf( definition, parameters ), context );
}

// The result is either empty or exactly two numbers, so callers must check the size before they
// index it. The two are returned in the order given, with no check that the first is the smaller.
QList<double> VlmProcessingParameters::parameterAsRange( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  QList<double> result;
  if ( !definition )
    return result;
  const QVariant v = evaluated( definition, value, context );
  QVariantList parts;
  if ( v.type() == QVariant::List )
    parts = v.toList();
  else if ( v.type() == QVariant::String )
  {
    for ( const QString &p : v.toString().split( ',' ) )
      parts << p.trimmed();
  }
  // A single number such as "7" is not a range, and neither are three numbers; both give an empty
  // list.
  if ( parts.size() != 2 )
    return result;
  for ( const QVariant &p : parts )
  {
    bool ok = false;
    const double d = p.toDouble( &ok );
    // NaN holds the place of a bound that is not a number, so "3,abc" gives 3 and NaN. That keeps
    // a missing bound apart from a real 0, but callers have to test for it with std::isnan(), as
    // NaN equals nothing.
    result << ( ok ? d : std::numeric_limits<double>::quiet_NaN() );
  }
  return result;
}

QStringList VlmProcessingParameters::parameterAsFields( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsFields( definition, valueOf( definition, parameters ), context );
}

// Takes field names from a list, skipping empty items, or from text separated by semicolons.
// Commas and spaces do not separate names, so "pop 2020;area,km" gives two fields.
QStringList VlmProcessingParameters::parameterAsFields( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  QStringList result;
  if ( !definition )
    return result;
  const QVariant v = evaluated( definition, value, context );
  if ( v.type() == QVariant::List || v.type() == QVariant::StringList )
  {
    for ( const QVariant &item : v.toList() )
      if ( !item.toString().isEmpty() )
        result << item.toString();
  }
  else if ( !v.toString().isEmpty() )
    result = v.toString().split( ';' );
  return result;
}

VlmMapLayer *VlmProcessingParameters::parameterAsLayer( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsLayer( definition, valueOf( definition, parameters ), context );
}

// Tries the value as a layer object, then as text, and turns to the default only if the value
// holds neither. Text that is present but finds no layer does not lead to the default.
VlmMapLayer *VlmProcessingParameters::parameterAsLayer( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  if ( !definition )
    return nullptr;
  // evaluated() would not do here: a feature source definition with an empty source is a valid
  // variant and not an empty string, so the default would be missed. The emptiness test is made on
  // the extracted text instead.
  QVariant v = staticOrEvaluated( value, context );
  if ( VlmMapLayer *layer = layerOf( v ) )
    return layer;
  QString text = layerSourceString( v );
  if ( text.isEmpty() )
  {
    // The default goes through the same two steps as the value, so it can also be a property, a
    // layer object or a definition.
    const QVariant def = staticOrEvaluated( definition->defaultValue(), context );
    if ( VlmMapLayer *layer = layerOf( def ) )
      return layer;
    text = layerSourceString( def );
  }
  if ( text.isEmpty() )
    return nullptr;
  // The hint tells the lookup which kind of layer the parameter expects. A type not named here,
  // such as "layer", keeps UnknownType.
  VlmProcessingUtils::LayerHint hint = VlmProcessingUtils::UnknownType;
  if ( definition->type() == QLatin1String( "raster" ) )
    hint = VlmProcessingUtils::Raster;
  else if ( definition->type() == QLatin1String( "vector" ) || definition->type() == QLatin1String( "source" ) )
    hint = VlmProcessingUtils::Vector;
  return VlmProcessingUtils::mapLayerFromString( text, context, true, hint );
}

VlmRasterLayer *VlmProcessingParameters::parameterAsRasterLayer( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  // The cast turns a layer of another kind into null, so a vector layer given to a raster
  // parameter counts as no layer. A null from parameterAsLayer() passes through the cast
  // unchanged.
  return qobject_cast<VlmRasterLayer *>( parameterAsLayer( definition, parameters, context ) );
}

VlmRasterLayer *VlmProcessingParameters::parameterAsRasterLayer( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  return qobject_cast<VlmRasterLayer *>( parameterAsLayer( definition, value, context ) );
}

VlmVectorLayer *VlmProcessingParameters::parameterAsVectorLayer( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  // As with raster layers, null means either that no layer was found or that it was of another
  // kind.
  return qobject_cast<VlmVectorLayer *>( parameterAsLayer( definition, parameters, context ) );
}

VlmVectorLayer *VlmProcessingParameters::parameterAsVectorLayer( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  return qobject_cast<VlmVectorLayer *>( parameterAsLayer( definition, value, context ) );
}

QList<VlmMapLayer *> VlmProcessingParameters::parameterAsLayerList( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsLayerList( definition, valueOf( definition, parameters ), context );
}

// Keeps the order of the input and any duplicates. An item that finds no layer is skipped without
// notice, so the result can be shorter than the input and positions need not match.
QList<VlmMapLayer *> VlmProcessingParameters::parameterAsLayerList( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  QList<VlmMapLayer *> layers;
  if ( !definition )
    return layers;
  QVariant v = staticOrEvaluated( value, context );
  // The default replaces only a value that is missing as a whole; an empty list is a value and
  // gives an empty result.
  if ( !v.isValid() || ( v.type() == QVariant::String && v.toString().isEmpty() ) )
    v = staticOrEvaluated( definition->defaultValue(), context );
  // A single value is wrapped in a list of one so that the loop below handles both forms.
  QVariantList items;
  if ( v.type() == QVariant::List || v.type() == QVariant::StringList )
    items = v.toList();
  else if ( v.isValid() )
    items << v;
  for ( const QVariant &item : qAsConst( items ) )
  {
    // Items can be of mixed kinds: layer objects are used directly, while strings and definitions
    // are looked up by their text.
    if ( VlmMapLayer *layer = layerOf( item ) )
      layers << layer;
    else if ( VlmMapLayer *layer = VlmProcessingUtils::mapLayerFromString( layerSourceString( item ), context ) )
      layers << layer;
  }
  return layers;
}

VlmProcessingFeatureSource *VlmProcessingParameters::parameterAsSource( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsSource( definition, valueOf( definition, parameters ), context );
}

// The value is passed on unresolved, with the default beside it. Unwrapping a feature source
// definition here would lose the settings it carries next to the source, such as
// selectedFeaturesOnly.
VlmProcessingFeatureSource *VlmProcessingParameters::parameterAsSource( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  if ( !definition )
    return nullptr;
  return VlmProcessingUtils::variantToSource( value, context, definition->defaultValue() );
}

VlmFeatureSink *VlmProcessingParameters::parameterAsSink( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters,
    const VlmFields &fields, VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs,
    VlmProcessingContext &context, QString &destinationIdentifier, VlmFeatureSink::SinkFlags sinkFlags )
{
  // A null definition or a missing entry leaves the value invalid, and the overload below deals
  // with that.
  QVariant value;
  if ( definition && parameters.contains( definition->name() ) )
    value = parameters.value( definition->name() );
  return parameterAsSink( definition, value, fields, geometryType, crs, context, destinationIdentifier, sinkFlags );
}

// Works out the destination text, creates the sink for it and, if a destination project was given,
// registers the layer for loading. destinationIdentifier is written only once a destination is
// known, so after an early null return it still holds the caller's text.
VlmFeatureSink *VlmProcessingParameters::parameterAsSink( const VlmProcessingParameterDefinition *definition, const QVariant &value,
    const VlmFields &fields, VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs,
    VlmProcessingContext &context, QString &destinationIdentifier, VlmFeatureSink::SinkFlags sinkFlags )
{
  QVariant val = value;
  VlmProject *destinationProject = nullptr;
  QString destName;
  QVariantMap createOptions;
  if ( val.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
  {
    // The project, the layer name and the creation options are taken out first, because from here
    // on val stands for the sink alone.
    const VlmProcessingOutputLayerDefinition fromVar = val.value<VlmProcessingOutputLayerDefinition>();
    destinationProject = fromVar.destinationProject;
    createOptions = fromVar.createOptions;
    destName = fromVar.destinationName;
    val = fromVar.sink;
  }
  QString dest = staticOrEvaluated( val, context ).toString();
  if ( definition && val.userType() != qMetaTypeId<VlmProperty>() && ( dest.isEmpty() || dest == QLatin1String( "TEMPORARY_OUTPUT" ) ) )
  {
    const QVariant def = staticOrEvaluated( definition->defaultValue(), context );
    if ( dest.isEmpty() && def.isValid() && !def.toString().isEmpty() && def.toString() != QLatin1String( "TEMPORARY_OUTPUT" ) )
      dest = def.toString();
    else if ( const auto *destParam = dynamic_cast<const VlmProcessingDestinationParameter *>( definition ) )
    {
      // An optional destination that is not created by default gives no sink when it has neither a
      // value nor a real default path. Null is then a normal result that means the output was not
      // asked for, so callers must allow for it.
      if ( dest.isEmpty() && !destParam->createByDefault() && ( definition->flags() & VlmProcessingParameterDefinition::FlagOptional ) )
        return nullptr;
      dest = destParam->generateTemporaryDestination();
    }
  }
  if ( dest.isEmpty() )
    return nullptr;

  // The unique_ptr owns the sink while the layer is being registered, so an exception there would
  // not leak it. release() at the end passes ownership to the caller, who has to delete the sink.
  std::unique_ptr<VlmFeatureSink> sink( VlmProcessingUtils::createFeatureSink( dest, context, fields, geometryType, crs, createOptions, sinkFlags ) );
  destinationIdentifier = dest;

  if ( destinationProject )
  {
    // Without a name of its own, the layer is given the parameter's description.
    if ( destName.isEmpty() && definition )
      destName = definition->description();
    VlmProcessingContext::LayerDetails details( destName, destinationProject, definition ? definition->name() : QString(), VlmProcessingUtils::Vector );
    // The layer is registered under the same identifier that the caller receives, so the two can
    // be matched later.
    context.addLayerToLoadOnCompletion( destinationIdentifier, details );
  }
  return sink.release();
}

QString VlmProcessingParameters::parameterAsOutputLayer( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsOutputLayer( definition, valueOf( definition, parameters ), context );
}

// Works out where an output layer should go and returns that text; it creates no layer. The order
// matters: the default or temporary path comes first, then the extension, then the registration,
// which needs the finished text.
QString VlmProcessingParameters::parameterAsOutputLayer( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  QVariant val = value;
  VlmProject *destinationProject = nullptr;
  QString destName;
  if ( val.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
  {
    const VlmProcessingOutputLayerDefinition fromVar = val.value<VlmProcessingOutputLayerDefinition>();
    destinationProject = fromVar.destinationProject;
    destName = fromVar.destinationName;
    val = fromVar.sink;
  }
  QString dest = staticOrEvaluated( val, context ).toString();
  const auto *destParam = dynamic_cast<const VlmProcessingDestinationParameter *>( definition );
  // An empty value tries the default first, while "TEMPORARY_OUTPUT" skips the default and asks
  // for a generated path. If the definition is not a destination parameter, nothing can be
  // generated and the text stays as it is.
  if ( definition && ( dest.isEmpty() || dest == QLatin1String( "TEMPORARY_OUTPUT" ) ) )
  {
    const QVariant def = definition->defaultValue();
    if ( dest.isEmpty() && def.isValid() && !def.toString().isEmpty() && def.toString() != QLatin1String( "TEMPORARY_OUTPUT" ) )
      dest = def.toString();
    else if ( destParam )
      dest = destParam->generateTemporaryDestination();
  }
  // A path without a suffix gets the parameter's default one: with "gpkg" as the default,
  // "/data/roads" becomes "/data/roads.gpkg". Text that starts with "memory:" does not name a file
  // and is left alone.
  if ( destParam && !dest.isEmpty() && QFileInfo( dest ).suffix().isEmpty() && !dest.startsWith( QLatin1String( "memory:" ) ) )
    dest += '.' + destParam->defaultFileExtension();
  // This comes after the extension is added, so that the registered text equals the returned one.
  // An empty destination has nothing to load.
  if ( destinationProject && !dest.isEmpty() )
  {
    if ( destName.isEmpty() && definition )
      destName = definition->description();
    // Only a raster destination is registered as raster; another type, or no definition at all,
    // counts as vector.
    VlmProcessingUtils::LayerHint hint = definition && definition->type() == QLatin1String( "rasterDestination" ) ? VlmProcessingUtils::Raster : VlmProcessingUtils::Vector;
    context.addLayerToLoadOnCompletion( dest, VlmProcessingContext::LayerDetails( destName, destinationProject, definition ? definition->name() : QString(), hint ) );
  }
  return dest;
}

QString VlmProcessingParameters::parameterAsFileOutput( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsFileOutput( definition, valueOf( definition, parameters ), context );
}

// Differs from parameterAsOutputLayer() in that it adds no extension and registers nothing for
// loading. From an output layer definition it takes only the sink; the project and the layer name
// are ignored.
QString VlmProcessingParameters::parameterAsFileOutput( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  QVariant val = value;
  if ( val.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
    val = val.value<VlmProcessingOutputLayerDefinition>().sink;
  QString dest = staticOrEvaluated( val, context ).toString();
  if ( definition && ( dest.isEmpty() || dest == QLatin1String( "TEMPORARY_OUTPUT" ) ) )
  {
    const QVariant def = definition->defaultValue();
    // A real default path is used only for an empty value. In the other cases a destination
    // parameter generates a path, and for another kind of definition the text stays unchanged.
    if ( dest.isEmpty() && def.isValid() && !def.toString().isEmpty() && def.toString() != QLatin1String( "TEMPORARY_OUTPUT" ) )
      dest = def.toString();
    else if ( const auto *destParam = dynamic_cast<const VlmProcessingDestinationParameter *>( definition ) )
      dest = destParam->generateTemporaryDestination();
  }
  return dest;
}

// Finds the vector layer and leaves it to convertToCompatibleFormat() to supply the path. The
// result is an empty string when there is no definition, no layer, or a layer that is not a vector
// layer.
QString VlmProcessingParameters::parameterAsCompatibleSourceLayerPath( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters,
    VlmProcessingContext &context, const QStringList &compatibleFormats, const QString &preferredFormat, VlmProcessingFeedback *feedback )
{
  if ( !definition )
    return QString();
  QVariant val = parameters.value( definition->name() );
  bool selectedFeaturesOnly = false;
  if ( val.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() )
  {
    const VlmProcessingFeatureSourceDefinition fromVar = val.value<VlmProcessingFeatureSourceDefinition>();
    // The flag has to be read before val is reduced to the source, which no longer carries it.
    selectedFeaturesOnly = fromVar.selectedFeaturesOnly;
    val = fromVar.source;
  }
  // The source is itself a property, so it is resolved before the lookup. Since the definition is
  // passed along, parameterAsLayer() can still use the default when the source is empty.
  VlmVectorLayer *layer = qobject_cast<VlmVectorLayer *>( parameterAsLayer( definition, staticOrEvaluated( val, context ), context ) );
  if ( !layer )
    return QString();
  // An empty preferred format means "shp".
  return VlmProcessingUtils::convertToCompatibleFormat( layer, selectedFeaturesOnly, definition->name(), compatibleFormats,
         preferredFormat.isEmpty() ? QStringLiteral( "shp" ) : preferredFormat, context, feedback );
}

VlmCoordinateReferenceSystem VlmProcessingParameters::parameterAsCrs( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  return parameterAsCrs( definition, valueOf( definition, parameters ), context );
}

// Accepts a CRS object, a layer or a definition that names one, the word "ProjectCrs", text that
// finds a layer, and finally the text of a CRS. The order decides what ambiguous text means, so a
// new form has to be placed with care.
VlmCoordinateReferenceSystem VlmProcessingParameters::parameterAsCrs( const VlmProcessingParameterDefinition *definition, const QVariant &value, VlmProcessingContext &context )
{
  if ( !definition )
    return VlmCoordinateReferenceSystem();
  QVariant v = evaluated( definition, value, context );
  if ( v.userType() == qMetaTypeId<VlmCoordinateReferenceSystem>() )
    return v.value<VlmCoordinateReferenceSystem>();
  // Definitions have no text form of their own, so they are replaced by their source text for the
  // lookups below.
  if ( v.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() || v.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
    v = layerSourceString( v );
  if ( VlmMapLayer *layer = layerOf( v ) )
    return layer->crs();
  const QString text = v.toString();
  if ( text.isEmpty() )
    return VlmCoordinateReferenceSystem();
  // The keyword is tested before the layer lookup, so it wins over a layer of that name. Without a
  // project it gives an invalid CRS.
  if ( text.compare( QLatin1String( "ProjectCrs" ), Qt::CaseInsensitive ) == 0 )
    return context.project() ? context.project()->crs() : VlmCoordinateReferenceSystem();
  if ( VlmMapLayer *layer = VlmProcessingUtils::mapLayerFromString( text, context, false ) )
    return layer->crs();
  // Only text that found no layer gets here, such as "EPSG:4326".
  return VlmCoordinateReferenceSystem( text );
}

VlmRectangle VlmProcessingParameters::parameterAsExtent( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters,
    VlmProcessingContext &context, const VlmCoordinateReferenceSystem &crs )
{
  return parameterAsExtent( definition, valueOf( definition, parameters ), context, crs );
}

// Accepts a rectangle with or without a CRS, a layer, text with four numbers, or text that finds a
// layer. A rectangle whose CRS is not known is returned untransformed even when crs is given:
// "0,10,0,5" keeps its coordinates, while "0,10,0,5 [EPSG:4326]" can be transformed.
VlmRectangle VlmProcessingParameters::parameterAsExtent( const VlmProcessingParameterDefinition *definition, const QVariant &value,
    VlmProcessingContext &context, const VlmCoordinateReferenceSystem &crs )
{
  if ( !definition )
    return VlmRectangle();
  const QVariant v = evaluated( definition, value, context );
  VlmRectangle rect;
  VlmCoordinateReferenceSystem sourceCrs;
  if ( v.userType() == qMetaTypeId<VlmReferencedRectangle>() )
  {
    const VlmReferencedRectangle rr = v.value<VlmReferencedRectangle>();
    rect = rr;
    sourceCrs = rr.crs();
  }
  else if ( v.userType() == qMetaTypeId<VlmRectangle>() )
    rect = v.value<VlmRectangle>();
  else if ( VlmMapLayer *layer = layerOf( v ) )
  {
    rect = layer->extent();
    sourceCrs = layer->crs();
  }
  else if ( !parseRect( v.toString(), rect, sourceCrs ) )
  {
    // Text that is not a rectangle may still name a layer. Parsing comes first, so no layer is
    // searched for when the text holds four numbers.
    if ( VlmMapLayer *layer = VlmProcessingUtils::mapLayerFromString( v.toString(), context ) )
    {
      rect = layer->extent();
      sourceCrs = layer->crs();
    }
    else
      return VlmRectangle();
  }
  // A transform needs two known systems that differ; otherwise the rectangle is returned as it is.
  if ( crs.isValid() && sourceCrs.isValid() && crs != sourceCrs )
  {
    try
    {
      const VlmCoordinateTransform ct( sourceCrs, crs, context.transformContext() );
      return ct.transformBoundingBox( rect );
    }
    catch ( const VlmCsException & )
    {
      // The untransformed rectangle is not returned here, because the caller would take its
      // coordinates to be in the requested CRS.
      return VlmRectangle();
    }
  }
  return rect;
}

VlmGeometry VlmProcessingParameters::parameterAsExtentGeometry( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters,
    VlmProcessingContext &context, const VlmCoordinateReferenceSystem &crs )
{
  // The target CRS is left out on purpose of the steps below: they reproject the outline itself,
  // which can follow the true shape more closely than a transformed bounding box.
  const VlmRectangle rect = parameterAsExtent( definition, parameters, context );
  // For a null rectangle the function ends here, before the CRS lookup and the transform.
  if ( rect.isNull() )
    return VlmGeometry();
  VlmGeometry g = VlmGeometry::fromRect( rect );
  // The CRS comes from a separate call that reads the same parameter again, so both calls have to
  // see the same map and context.
  const VlmCoordinateReferenceSystem sourceCrs = parameterAsExtentCrs( definition, parameters, context );
  if ( crs.isValid() && sourceCrs.isValid() && crs != sourceCrs )
  {
    try
    {
      // A straight edge can become a curve in the target CRS. Extra vertices along the edges let
      // the outline follow that curve, which the four corners alone could not do, so this must
      // come before the transform.
      g = g.densifyByCount( 20 );
      const VlmCoordinateTransform ct( sourceCrs, crs, context.transformContext() );
      g.transform( ct );
    }
    catch ( const VlmCsException & )
    {
      // As in parameterAsExtent(), a failed transform gives an empty result and not coordinates in
      // the wrong CRS.
      return VlmGeometry();
    }
  }
  return g;
}

// Companion of parameterAsExtent() that gives the CRS of the value. Both have to recognise the
// same kinds of value, because parameterAsExtentGeometry() combines the rectangle of one with the
// CRS of the other.
VlmCoordinateReferenceSystem VlmProcessingParameters::parameterAsExtentCrs( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  if ( !definition )
    return VlmCoordinateReferenceSystem();
  const QVariant v = evaluated( definition, parameters.value( definition->name() ), context );
  if ( v.userType() == qMetaTypeId<VlmReferencedRectangle>() )
    return v.value<VlmReferencedRectangle>().crs();
  if ( VlmMapLayer *layer = layerOf( v ) )
    return layer->crs();
  VlmRectangle rect;
  VlmCoordinateReferenceSystem crs;
  if ( parseRect( v.toString(), rect, crs ) )
    return crs;
  if ( VlmMapLayer *layer = VlmProcessingUtils::mapLayerFromString( v.toString(), context ) )
    return layer->crs();
  // Reached by a value that carries no CRS and is not rectangle text, such as a plain
  // VlmRectangle. It is taken to be in the CRS of the project, if there is one.
  return context.project() ? context.project()->crs() : VlmCoordinateReferenceSystem();
}

VlmPointXY VlmProcessingParameters::parameterAsPoint( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters,
    VlmProcessingContext &context, const VlmCoordinateReferenceSystem &crs )
{
  return parameterAsPoint( definition, valueOf( definition, parameters ), context, crs );
}

// Accepts a point with or without a CRS, or text such as "3,4" or "(3,4) [EPSG:4326]". Other input
// gives a default point, so callers that need to tell failure from a real location must check the
// value themselves.
VlmPointXY VlmProcessingParameters::parameterAsPoint( const VlmProcessingParameterDefinition *definition, const QVariant &value,
    VlmProcessingContext &context, const VlmCoordinateReferenceSystem &crs )
{
  if ( !definition )
    return VlmPointXY();
  const QVariant v = evaluated( definition, value, context );
  VlmPointXY point;
  VlmCoordinateReferenceSystem sourceCrs;
  if ( v.userType() == qMetaTypeId<VlmReferencedPointXY>() )
  {
    const VlmReferencedPointXY rp = v.value<VlmReferencedPointXY>();
    point = rp;
    sourceCrs = rp.crs();
  }
  else if ( v.userType() == qMetaTypeId<VlmPointXY>() )
    point = v.value<VlmPointXY>();
  else if ( !parsePointText( v.toString(), point, sourceCrs ) )
    return VlmPointXY();
  // The same rule as for extents: a point whose CRS is not known keeps its coordinates even when
  // crs is given.
  if ( crs.isValid() && sourceCrs.isValid() && crs != sourceCrs )
  {
    try
    {
      const VlmCoordinateTransform ct( sourceCrs, crs, context.transformContext() );
      return ct.transform( point );
    }
    catch ( const VlmCsException & )
    {
      // A failed transform gives a default point, so that source coordinates are not mistaken for
      // coordinates in the requested CRS.
      return VlmPointXY();
    }
  }
  return point;
}

VlmCoordinateReferenceSystem VlmProcessingParameters::parameterAsPointCrs( const VlmProcessingParameterDefinition *definition, const QVariantMap &parameters, VlmProcessingContext &context )
{
  if ( !definition )
    return VlmCoordinateReferenceSystem();
  const QVariant v = evaluated( definition, parameters.value( definition->name() ), context );
  if ( v.userType() == qMetaTypeId<VlmReferencedPointXY>() )
    return v.value<VlmReferencedPointXY>().crs();
  VlmPointXY point;
  VlmCoordinateReferenceSystem crs;
  // Text without a CRS, or with one that is not valid, goes on to the project's CRS: "3,4" gets
  // that of the project, "3,4 [EPSG:4326]" its own.
  if ( parsePointText( v.toString(), point, crs ) && crs.isValid() )
    return crs;
  return context.project() ? context.project()->crs() : VlmCoordinateReferenceSystem();
}

// Creates a definition by its type name and lets it read the rest from the map. The result is null
// for an unknown type or a map that the definition rejects; otherwise the caller owns it.
VlmProcessingParameterDefinition *VlmProcessingParameters::parameterFromVariantMap( const QVariantMap &map )
{
  const QString type = map.value( QStringLiteral( "parameter_type" ) ).toString();
  const QString name = map.value( QStringLiteral( "name" ) ).toString();
  std::unique_ptr<VlmProcessingParameterDefinition> def;
  // The registry supplies the factory, so the types accepted here are those registered, and not
  // the fixed list that parameterFromScriptCode() knows.
  if ( VlmProcessingParameterType *paramType = VlmApplication::processingRegistry()->parameterType( type ) )
    def.reset( paramType->create( name ) );

  if ( !def )
    return nullptr;
  // When loading fails, the unique_ptr deletes the half-filled definition on return.
  if ( !def->fromVariantMap( map ) )
    return nullptr;
  return def.release();
}

// Splits one line of script into its parts and passes them to the factory of the named type.
// "##max_dist=optional number 5" gives the name "max_dist", the optional flag, the type "number",
// the definition "5" and the description "Max dist".
VlmProcessingParameterDefinition *VlmProcessingParameters::parameterFromScriptCode( const QString &code )
{
  // ##name=[optional ]type definition
  static const QRegularExpression re( QStringLiteral( "^#*\\s*(\\w+)\\s*=\\s*(optional\\s+)?(\\w+)\\s*(.*)$" ), QRegularExpression::DotMatchesEverythingOption );
  const QRegularExpressionMatch m = re.match( code );
  if ( !m.hasMatch() )
    return nullptr;
  const QString name = m.captured( 1 );
  // The word is recognised only in lower case and with something after it; in "##a=optional" it is
  // read as the type, which is unknown and gives null.
  const bool isOptional = !m.captured( 2 ).isEmpty();
  // Lower case makes the type match in any spelling, so "Number" works. The names compared below
  // must therefore be written in lower case, such as "vectordestination".
  const QString type = m.captured( 3 ).toLower();
  // The rest of the text is handed over without being interpreted here; each type reads it in its
  // own way. It can span several lines, since the dot in the pattern also matches line breaks.
  const QString definition = m.captured( 4 ).trimmed();
  const QString description = descriptionFromName( name );
  // The comparisons are on the whole word, so their order does not matter, even for "vector" and
  // "vectordestination". A new script type needs a branch here.
  if ( type == QLatin1String( "boolean" ) )
    return VlmProcessingParameterBoolean::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "crs" ) )
    return VlmProcessingParameterCrs::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "layer" ) )
    return VlmProcessingParameterMapLayer::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "extent" ) )
    return VlmProcessingParameterExtent::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "point" ) )
    return VlmProcessingParameterPoint::fromScriptCode( name, description, isOptional, definition );
  // Files and folders share one parameter class, and the last argument sets which of the two it
  // asks for.
  if ( type == QLatin1String( "file" ) )
    return VlmProcessingParameterFile::fromScriptCode( name, description, isOptional, definition, VlmProcessingParameterFile::File );
  if ( type == QLatin1String( "folder" ) )
    return VlmProcessingParameterFile::fromScriptCode( name, description, isOptional, definition, VlmProcessingParameterFile::Folder );
  if ( type == QLatin1String( "matrix" ) )
    return VlmProcessingParameterMatrix::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "multiple" ) )
    return VlmProcessingParameterMultipleLayers::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "number" ) )
    return VlmProcessingParameterNumber::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "distance" ) )
    return VlmProcessingParameterDistance::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "range" ) )
    return VlmProcessingParameterRange::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "raster" ) )
    return VlmProcessingParameterRasterLayer::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "enum" ) )
    return VlmProcessingParameterEnum::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "string" ) )
    return VlmProcessingParameterString::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "expression" ) )
    return VlmProcessingParameterExpression::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "field" ) )
    return VlmProcessingParameterField::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "vector" ) )
    return VlmProcessingParameterVectorLayer::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "source" ) )
    return VlmProcessingParameterFeatureSource::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "sink" ) )
    return VlmProcessingParameterFeatureSink::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "vectordestination" ) )
    return VlmProcessingParameterVectorDestination::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "rasterdestination" ) )
    return VlmProcessingParameterRasterDestination::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "filedestination" ) )
    return VlmProcessingParameterFileDestination::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "folderdestination" ) )
    return VlmProcessingParameterFolderDestination::fromScriptCode( name, description, isOptional, definition );
  if ( type == QLatin1String( "band" ) )
    return VlmProcessingParameterBand::fromScriptCode( name, description, isOptional, definition );
  // A line that is well formed but names an unknown type gives null, as does one that does not
  // match the pattern.
  return nullptr;
}

// Makes a readable label from a parameter name: "INPUT_LAYER" becomes "Input layer".
QString VlmProcessingParameters::descriptionFromName( const QString &name )
{
  // An empty name has to leave here, because the code below reads the first character.
  if ( name.isEmpty() )
    return name;
  QString desc = name;
  desc.replace( '_', ' ' );
  // The whole text is lowered first and the first letter raised afterwards; the other way round,
  // the capital would be lost.
  desc = desc.toLower();
  desc[0] = desc.at( 0 ).toUpper();
  return desc;
}
