/*
 * Implements the state shared by layout objects: overrides of their properties, free custom
 * properties and the context for evaluating expressions. Both kinds of properties are saved under
 * one "LayoutObject" element and restored from it. The overrides are written and read against the
 * same table of definitions, while custom values pass through writeVariant() and readVariant(),
 * whose type names must stay in agreement. The layout is held weakly, so code here has to cope
 * with its absence.
 */
#include "vlmlayoutobject.h"
#include "vlmlayoutscenepaintscope.h"
#include "vlmlayout.h"
#include "vlmexpressioncontextutils.h"
#include "vlmreadwritecontext.h"

#include <QBuffer>
#include <QDataStream>
#include <limits>

const VlmPropertiesDefinition &VlmLayoutObject::propertyDefinitions()
{
  // The lambda runs once, on the first call, and C++ makes that initialisation thread-safe. The
  // tr() texts are therefore fixed in the language active at that moment; a translator installed
  // later does not change them.
  static const VlmPropertiesDefinition definitions = []
  {
    VlmPropertiesDefinition d;
    const QString origin = QStringLiteral( "composer" );
    // Every key gets a definition except NoProperty and AllProperties, which name no single
    // property. A new enumerator needs its own line below.
    auto add = [&d, &origin]( DataDefinedProperty key, const char *name, const QString &description, VlmPropertyDefinition::StandardPropertyTemplate type )
    {
      d.insert( key, VlmPropertyDefinition( QString::fromLatin1( name ), description, type, origin ) );
    };
    add( TestProperty, "dataDefinedProperty", QObject::tr( "Test property" ), VlmPropertyDefinition::String );
    add( PresetPaperSize, "dataDefinedPaperSize", QObject::tr( "Paper size" ), VlmPropertyDefinition::String );
    add( PaperWidth, "dataDefinedPaperWidth", QObject::tr( "Page width" ), VlmPropertyDefinition::DoublePositive );
    add( PaperHeight, "dataDefinedPaperHeight", QObject::tr( "Page height" ), VlmPropertyDefinition::DoublePositive );
    add( NumPages, "dataDefinedNumPages", QObject::tr( "Number of pages" ), VlmPropertyDefinition::IntegerPositive );
    add( PaperOrientation, "dataDefinedPaperOrientation", QObject::tr( "Symbol size" ), VlmPropertyDefinition::String );
    add( PageNumber, "dataDefinedPageNumber", QObject::tr( "Page number" ), VlmPropertyDefinition::IntegerPositive );
    add( PositionX, "dataDefinedPositionX", QObject::tr( "Position (X)" ), VlmPropertyDefinition::Double );
    add( PositionY, "dataDefinedPositionY", QObject::tr( "Position (Y)" ), VlmPropertyDefinition::Double );
    // The names do not always follow the enumerators: ItemWidth is "dataDefinedWidth" and
    // PictureSource is "dataDefinedSource". Look them up here instead of deriving them.
    add( ItemWidth, "dataDefinedWidth", QObject::tr( "Width" ), VlmPropertyDefinition::DoublePositive );
    add( ItemHeight, "dataDefinedHeight", QObject::tr( "Height" ), VlmPropertyDefinition::DoublePositive );
    add( ItemRotation, "dataDefinedRotation", QObject::tr( "Rotation angle" ), VlmPropertyDefinition::Rotation );
    add( Transparency, "dataDefinedTransparency", QObject::tr( "Transparency" ), VlmPropertyDefinition::Opacity );
    add( Opacity, "dataDefinedOpacity", QObject::tr( "Opacity" ), VlmPropertyDefinition::Opacity );
    add( BlendMode, "dataDefinedBlendMode", QObject::tr( "Blend mode" ), VlmPropertyDefinition::BlendMode );
    add( ExcludeFromExports, "dataDefinedExcludeExports", QObject::tr( "Exclude item from exports" ), VlmPropertyDefinition::Boolean );
    add( FrameColor, "dataDefinedFrameColor", QObject::tr( "Frame color" ), VlmPropertyDefinition::ColorWithAlpha );
    add( BackgroundColor, "dataDefinedBackgroundColor", QObject::tr( "Background color" ), VlmPropertyDefinition::ColorWithAlpha );
    add( MapRotation, "dataDefinedMapRotation", QObject::tr( "Map rotation" ), VlmPropertyDefinition::Rotation );
    add( MapScale, "dataDefinedMapScale", QObject::tr( "Map scale" ), VlmPropertyDefinition::DoublePositive );
    add( MapXMin, "dataDefinedMapXMin", QObject::tr( "Extent minimum X" ), VlmPropertyDefinition::Double );
    add( MapYMin, "dataDefinedMapYMin", QObject::tr( "Extent minimum Y" ), VlmPropertyDefinition::Double );
    add( MapXMax, "dataDefinedMapXMax", QObject::tr( "Extent maximum X" ), VlmPropertyDefinition::Double );
    add( MapYMax, "dataDefinedMapYMax", QObject::tr( "Extent maximum Y" ), VlmPropertyDefinition::Double );
    add( MapAtlasMargin, "dataDefinedMapAtlasMargin", QObject::tr( "Atlas margin" ), VlmPropertyDefinition::DoublePositive );
    add( MapLayers, "dataDefinedMapLayers", QObject::tr( "Map layers" ), VlmPropertyDefinition::String );
    add( MapStylePreset, "dataDefinedMapStylePreset", QObject::tr( "Map theme" ), VlmPropertyDefinition::String );
    add( PictureSource, "dataDefinedSource", QObject::tr( "Picture source (URL)" ), VlmPropertyDefinition::String );
    add( PictureSvgBackgroundColor, "dataDefinedSvgBackgroundColor", QObject::tr( "SVG background color" ), VlmPropertyDefinition::ColorWithAlpha );
    add( PictureSvgStrokeColor, "dataDefinedSvgStrokeColor", QObject::tr( "SVG stroke color" ), VlmPropertyDefinition::ColorWithAlpha );
    add( PictureSvgStrokeWidth, "dataDefinedSvgStrokeWidth", QObject::tr( "SVG stroke width" ), VlmPropertyDefinition::StrokeWidth );
    add( SourceUrl, "dataDefinedSourceUrl", QObject::tr( "HTML source URL" ), VlmPropertyDefinition::String );
    add( LegendTitle, "dataDefinedLegendTitle", QObject::tr( "Legend title" ), VlmPropertyDefinition::String );
    add( LegendColumnCount, "dataDefinedLegendColumns", QObject::tr( "Number of columns" ), VlmPropertyDefinition::IntegerPositiveGreaterZero );
    add( ScalebarFillColor, "dataDefinedScalebarFill", QObject::tr( "Fill color" ), VlmPropertyDefinition::ColorWithAlpha );
    add( ScalebarFillColor2, "dataDefinedScalebarFill2", QObject::tr( "Secondary fill color" ), VlmPropertyDefinition::ColorWithAlpha );
    add( ScalebarLineColor, "dataDefinedScalebarLineColor", QObject::tr( "Line color" ), VlmPropertyDefinition::ColorWithAlpha );
    add( ScalebarLineWidth, "dataDefinedScalebarLineWidth", QObject::tr( "Line width" ), VlmPropertyDefinition::StrokeWidth );
    add( AttributeTableSourceLayer, "dataDefinedAttributeTableSourceLayer", QObject::tr( "Table source layer" ), VlmPropertyDefinition::String );
    return d;
  }();
  return definitions;
}

VlmLayoutObject::VlmLayoutObject( VlmLayout *layout )
  : QObject( nullptr )
  , mLayout( layout )
{
}

void VlmLayoutObject::setCustomProperty( const QString &key, const QVariant &value )
{
  // An existing value under the key is replaced. changed() is not emitted, so a caller that needs
  // the notification has to send it.
  mCustomProperties.insert( key, value );
}

QVariant VlmLayoutObject::customProperty( const QString &key, const QVariant &defaultValue ) const
{
  // The default is returned only when the key is absent; a stored invalid variant comes back as it
  // is.
  return mCustomProperties.value( key, defaultValue );
}

void VlmLayoutObject::removeCustomProperty( const QString &key )
{
  mCustomProperties.remove( key );
}

QStringList VlmLayoutObject::customProperties() const
{
  // QVariantMap is sorted, so the keys come in ascending order and not in the order of insertion.
  return mCustomProperties.keys();
}

VlmExpressionContext VlmLayoutObject::createExpressionContext() const
{
  if ( mLayout )
  {
    // while an export renders a page, its items start from the layout's context built once
    if ( const VlmExpressionContext *layoutContext = VlmLayoutScenePaintScope::layoutContext( mLayout ) )
      return *layoutContext;
    return mLayout->createExpressionContext();
  }
  // Without a layout, or after it has been destroyed, only the global scope remains, and project
  // or layout variables are not available.
  VlmExpressionContext context;
  context.appendScope( VlmExpressionContextUtils::globalScope() );
  return context;
}

void VlmLayoutObject::writeVariant( QDomElement &parent, QDomDocument &document, const QString &key, const QVariant &value )
{
  QDomElement element = document.createElement( QStringLiteral( "property" ) );
  element.setAttribute( QStringLiteral( "key" ), key );
  switch ( value.type() )
  {
    case QVariant::Invalid:
      // No value attribute is written. readVariant() has no branch for this type and reaches its
      // final return, which yields an invalid variant again.
      element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "invalid" ) );
      break;
    case QVariant::String:
      element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "string" ) );
      element.setAttribute( QStringLiteral( "value" ), value.toString() );
      break;
    case QVariant::Bool:
      element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "bool" ) );
      element.setAttribute( QStringLiteral( "value" ), value.toBool() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
      break;
    case QVariant::Int:
    // Both widths share one type name, and readVariant() picks the width from the value. Unsigned
    // integers are not included and take the stream branch.
    case QVariant::LongLong:
      element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "int" ) );
      element.setAttribute( QStringLiteral( "value" ), QString::number( value.toLongLong() ) );
      break;
    case QVariant::Double:
      element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "double" ) );
      // Seventeen significant digits restore the same double: 0.1 is written as
      // 0.10000000000000001 and reads back as 0.1.
      element.setAttribute( QStringLiteral( "value" ), QString::number( value.toDouble(), 'g', 17 ) );
      break;
    default:
    {
      // Everything else keeps its exact Qt type through the data stream.
      QByteArray bytes;
      QDataStream stream( &bytes, QIODevice::WriteOnly );
      // The version is pinned so that the bytes do not depend on the Qt release in use.
      // readVariant() sets the same one; changing either alone could make stored values
      // unreadable. A custom type also needs stream operators registered with QMetaType.
      stream.setVersion( QDataStream::Qt_5_12 );
      stream << value;
      element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "stream" ) );
      // Base64 turns the binary data into plain ASCII, which an XML attribute can hold.
      element.setAttribute( QStringLiteral( "value" ), QString::fromLatin1( bytes.toBase64() ) );
      break;
    }
  }
  parent.appendChild( element );
}

QVariant VlmLayoutObject::readVariant( const QDomElement &element )
{
  const QString type = element.attribute( QStringLiteral( "type" ) );
  const QString value = element.attribute( QStringLiteral( "value" ) );
  if ( type == QLatin1String( "string" ) )
    return value;
  // Only the exact text "1" is true; other values, including a missing attribute, give false.
  if ( type == QLatin1String( "bool" ) )
    return value == QLatin1String( "1" );
  if ( type == QLatin1String( "int" ) )
  {
    const qlonglong v = value.toLongLong();
    // Values that fit become int, the rest stay 64-bit. A qlonglong of 5 thus returns as an int,
    // while 3000000000 remains a qlonglong. Text that is not a number gives 0.
    if ( v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() )
      return static_cast<int>( v );
    return v;
  }
  if ( type == QLatin1String( "double" ) )
    return value.toDouble();
  if ( type == QLatin1String( "stream" ) )
  {
    QByteArray bytes = QByteArray::fromBase64( value.toLatin1() );
    QDataStream stream( &bytes, QIODevice::ReadOnly );
    stream.setVersion( QDataStream::Qt_5_12 );
    QVariant v;
    stream >> v;
    return v;
  }
  // Unknown or missing type names end here, so an unrecognised entry becomes an invalid variant
  // and does not stop the reading.
  return QVariant();
}

bool VlmLayoutObject::writeObjectPropertiesToElement( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext & ) const
{
  // An element cannot be appended to a null parent, so false tells the caller that nothing was
  // stored.
  if ( parentElement.isNull() )
    return false;
  QDomElement objectElement = document.createElement( QStringLiteral( "LayoutObject" ) );
  QDomElement ddElement = document.createElement( QStringLiteral( "dataDefinedProperties" ) );
  // Both child elements are written even when their collection is empty. Their tag names,
  // "dataDefinedProperties" and the all-lowercase "customproperties", are case-sensitive and must
  // match those used for reading.
  mDataDefinedProperties.writeXml( ddElement, propertyDefinitions() );
  objectElement.appendChild( ddElement );
  QDomElement customElement = document.createElement( QStringLiteral( "customproperties" ) );
  for ( auto it = mCustomProperties.constBegin(); it != mCustomProperties.constEnd(); ++it )
    writeVariant( customElement, document, it.key(), it.value() );
  objectElement.appendChild( customElement );
  parentElement.appendChild( objectElement );
  return true;
}

bool VlmLayoutObject::readObjectPropertiesFromElement( const QDomElement &parentElement, const QDomDocument &, const VlmReadWriteContext & )
{
  if ( parentElement.isNull() )
    return false;
  // Only direct children are searched, so a "LayoutObject" nested deeper in another element is not
  // mistaken for this one.
  const QDomElement objectElement = parentElement.firstChildElement( QStringLiteral( "LayoutObject" ) );
  // Returning before anything is cleared leaves the current overrides and custom properties intact
  // when the element is missing.
  if ( objectElement.isNull() )
    return false;
  const QDomElement ddElement = objectElement.firstChildElement( QStringLiteral( "dataDefinedProperties" ) );
  // From here on the stored state replaces the current one. Clearing first keeps old overrides
  // from surviving when the element is absent or lacks them.
  mDataDefinedProperties.clear();
  if ( !ddElement.isNull() )
    mDataDefinedProperties.readXml( ddElement, propertyDefinitions() );
  mCustomProperties.clear();
  const QDomElement customElement = objectElement.firstChildElement( QStringLiteral( "customproperties" ) );
  // Without a "customproperties" element the first child is null, the loop does not run and the
  // map stays empty. If a key occurs twice, the later entry wins.
  for ( QDomElement e = customElement.firstChildElement( QStringLiteral( "property" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "property" ) ) )
    mCustomProperties.insert( e.attribute( QStringLiteral( "key" ) ), readVariant( e ) );
  return true;
}
