/*
 * Holds the settings for cleaning up and checking geometries, applies the clean-up to a geometry
 * and stores the settings as XML. The setters compare before they assign, except the one for a
 * single check's configuration, so the other signals mean a real change. writeXml and readXml
 * mirror each other: plain settings are attributes, the checks are text elements, and the nested
 * check configuration goes through the recursive pair writeVariant and readVariant.
 */
#include "vlmgeometryoptions.h"

#include <QDomDocument>
#include <QDomElement>

namespace
{
  const int XML_VERSION = 1;

  // check configurations are stored as typed XML values so that they read back unchanged
  void writeVariant( QDomDocument &doc, QDomElement &parent, const QVariant &value );

  // Recurses through nested Option elements and picks the C++ type by the type attribute; an
  // unknown or absent type gives the value as a string.
  QVariant readVariant( const QDomElement &elem )
  {
    const QString type = elem.attribute( QStringLiteral( "type" ) );
    if ( type == QLatin1String( "map" ) )
    {
      QVariantMap map;
      for ( QDomElement child = elem.firstChildElement( QStringLiteral( "Option" ) ); !child.isNull(); child = child.nextSiblingElement( QStringLiteral( "Option" ) ) )
        map.insert( child.attribute( QStringLiteral( "name" ) ), readVariant( child ) );
      return map;
    }
    if ( type == QLatin1String( "list" ) )
    {
      QVariantList list;
      for ( QDomElement child = elem.firstChildElement( QStringLiteral( "Option" ) ); !child.isNull(); child = child.nextSiblingElement( QStringLiteral( "Option" ) ) )
        list << readVariant( child );
      return list;
    }
    if ( type == QLatin1String( "invalid" ) )
      return QVariant();
    const QString text = elem.attribute( QStringLiteral( "value" ) );
    if ( type == QLatin1String( "bool" ) )
      return text == QLatin1String( "1" );
    // The four integer types are written under one name, so an int 5 comes back as a long long 5.
    if ( type == QLatin1String( "int" ) )
      return text.toLongLong();
    if ( type == QLatin1String( "double" ) )
      return text.toDouble();
    return text;
  }

  // Fills in an element that the caller has made, so the same code serves the checkConfiguration
  // root and the Option children; the name attribute of a map entry is set by the caller.
  void writeVariant( QDomDocument &doc, QDomElement &elem, const QVariant &value )
  {
    switch ( value.type() )
    {
      case QVariant::Invalid:
        elem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "invalid" ) );
        break;
      case QVariant::Map:
      {
        elem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "map" ) );
        const QVariantMap map = value.toMap();
        for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
        {
          QDomElement child = doc.createElement( QStringLiteral( "Option" ) );
          child.setAttribute( QStringLiteral( "name" ), it.key() );
          writeVariant( doc, child, it.value() );
          elem.appendChild( child );
        }
        break;
      }
      case QVariant::List:
      // A string list is stored like a general list and is read back as a QVariantList of strings.
      case QVariant::StringList:
      {
        elem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "list" ) );
        for ( const QVariant &v : value.toList() )
        {
          QDomElement child = doc.createElement( QStringLiteral( "Option" ) );
          writeVariant( doc, child, v );
          elem.appendChild( child );
        }
        break;
      }
      case QVariant::Bool:
        elem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "bool" ) );
        elem.setAttribute( QStringLiteral( "value" ), value.toBool() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
        break;
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
        elem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "int" ) );
        elem.setAttribute( QStringLiteral( "value" ), value.toString() );
        break;
      case QVariant::Double:
        elem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "double" ) );
        elem.setAttribute( QStringLiteral( "value" ), QString::number( value.toDouble(), 'g', 17 ) );
        break;
      // Other types are kept as their text, so a date comes back as a string.
      default:
        elem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "string" ) );
        elem.setAttribute( QStringLiteral( "value" ), value.toString() );
        break;
    }
  }
}

bool VlmGeometryOptions::removeDuplicateNodes() const
{
  return mRemoveDuplicateNodes;
}

void VlmGeometryOptions::setRemoveDuplicateNodes( bool value )
{
  // The early return keeps listeners quiet on an unchanged value, also when readXml loads what is
  // already set.
  if ( mRemoveDuplicateNodes == value )
    return;
  mRemoveDuplicateNodes = value;
  emit removeDuplicateNodesChanged();
}

double VlmGeometryOptions::geometryPrecision() const
{
  return mGeometryPrecision;
}

void VlmGeometryOptions::setGeometryPrecision( double value )
{
  if ( mGeometryPrecision == value )
    return;
  mGeometryPrecision = value;
  emit geometryPrecisionChanged();
}

bool VlmGeometryOptions::isActive() const
{
  // Not zero is the test, the same as in apply, so a negative precision counts as active too.
  return mGeometryPrecision != 0.0 || mRemoveDuplicateNodes;
}

void VlmGeometryOptions::apply( VlmGeometry &geometry ) const
{
  if ( geometry.isNull() )
    return;
  // Snapping comes before the removal because it can create duplicates: on a grid of 1, neighbours
  // at 1.1 and 1.3 both land on 1.
  if ( mGeometryPrecision != 0.0 )
  {
    const VlmGeometry snapped = geometry.snappedToGrid( mGeometryPrecision, mGeometryPrecision );
    // If snapping gives null, the geometry stays as it was, and duplicate removal, if switched on,
    // still runs on it.
    if ( !snapped.isNull() )
      geometry = snapped;
  }
  if ( mRemoveDuplicateNodes )
    geometry.removeDuplicateNodes();
}

QStringList VlmGeometryOptions::geometryChecks() const
{
  return mGeometryChecks;
}

void VlmGeometryOptions::setGeometryChecks( const QStringList &geometryChecks )
{
  if ( mGeometryChecks == geometryChecks )
    return;
  mGeometryChecks = geometryChecks;
  emit geometryChecksChanged();
}

QVariantMap VlmGeometryOptions::checkConfiguration( const QString &checkId ) const
{
  // An unknown id gives an invalid variant and so an empty map; value() adds no entry.
  return mCheckConfiguration.value( checkId ).toMap();
}

void VlmGeometryOptions::setCheckConfiguration( const QString &checkId, const QVariantMap &checkConfiguration )
{
  // No comparison here: the signal follows even when the same map is set again.
  mCheckConfiguration[checkId] = checkConfiguration;
  emit checkConfigurationChanged();
}

void VlmGeometryOptions::writeXml( QDomNode &node ) const
{
  QDomDocument doc = node.ownerDocument();
  if ( doc.isNull() && node.isDocument() )
    doc = node.toDocument();
  QDomElement geometryOptionsElement = doc.createElement( QStringLiteral( "geometryOptions" ) );
  geometryOptionsElement.setAttribute( QStringLiteral( "version" ), XML_VERSION );
  geometryOptionsElement.setAttribute( QStringLiteral( "removeDuplicateNodes" ), mRemoveDuplicateNodes ? 1 : 0 );
  geometryOptionsElement.setAttribute( QStringLiteral( "geometryPrecision" ), QString::number( mGeometryPrecision, 'g', 17 ) );

  QDomElement activeChecks = doc.createElement( QStringLiteral( "activeChecks" ) );
  for ( const QString &check : mGeometryChecks )
  {
    QDomElement checkElement = doc.createElement( QStringLiteral( "check" ) );
    checkElement.appendChild( doc.createTextNode( check ) );
    activeChecks.appendChild( checkElement );
  }
  geometryOptionsElement.appendChild( activeChecks );

  QDomElement checkConfigurationElement = doc.createElement( QStringLiteral( "checkConfiguration" ) );
  // The whole map is passed as one variant, so the root element gets type "map", which readXml
  // needs to turn it back.
  writeVariant( doc, checkConfigurationElement, mCheckConfiguration );
  geometryOptionsElement.appendChild( checkConfigurationElement );

  node.appendChild( geometryOptionsElement );
}

void VlmGeometryOptions::readXml( const QDomNode &node )
{
  const QDomElement geometryOptionsElement = node.isElement() && node.toElement().tagName() == QLatin1String( "geometryOptions" )
      ? node.toElement() : node.firstChildElement( QStringLiteral( "geometryOptions" ) );
  // Without the element the current settings stay; with it, a missing attribute or child resets
  // its setting to zero, false or empty.
  if ( geometryOptionsElement.isNull() )
    return;
  // The setters emit one after another, so a directly connected slot on the first signal still
  // sees the old checks and configuration.
  setGeometryPrecision( geometryOptionsElement.attribute( QStringLiteral( "geometryPrecision" ), QStringLiteral( "0.0" ) ).toDouble() );
  setRemoveDuplicateNodes( geometryOptionsElement.attribute( QStringLiteral( "removeDuplicateNodes" ), QStringLiteral( "0" ) ).toInt() == 1 );

  QStringList checks;
  const QDomElement activeChecksElem = geometryOptionsElement.firstChildElement( QStringLiteral( "activeChecks" ) );
  for ( QDomElement check = activeChecksElem.firstChildElement( QStringLiteral( "check" ) ); !check.isNull(); check = check.nextSiblingElement( QStringLiteral( "check" ) ) )
    checks << check.text();
  setGeometryChecks( checks );

  const QDomElement checkConfigurationElem = geometryOptionsElement.firstChildElement( QStringLiteral( "checkConfiguration" ) );
  const QVariantMap config = checkConfigurationElem.isNull() ? QVariantMap() : readVariant( checkConfigurationElem ).toMap();
  // There is no setter for the whole configuration, so the comparison is repeated here. A root of
  // another type than map has become an empty map by now.
  if ( config != mCheckConfiguration )
  {
    mCheckConfiguration = config;
    emit checkConfigurationChanged();
  }
}
