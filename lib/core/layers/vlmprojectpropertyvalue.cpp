/*
 * Converts one QVariant to and from an XML element whose "type" attribute steers the reading.
 * Lists recurse: their items are wrapped in temporary nodes of this same class, so a list may
 * contain further lists. The type names written and those recognised when reading have to be kept
 * in step, since an unmatched name falls back to plain text.
 */
#include "vlmprojectpropertyvalue.h"

#include <QDebug>
#include <QStringList>

#include <limits>

void VlmProjectPropertyValue::dump( int tabs ) const
{
  const QString indent = indentation( tabs );
  // A string list prints one line per string, so an empty list prints nothing.
  if ( mValue.type() == QVariant::StringList )
  {
    const QStringList values = mValue.toStringList();
    for ( const QString &v : values )
      qDebug( "%s[%s] ", indent.toUtf8().constData(), v.toUtf8().constData() );
  }
  else
  {
    qDebug( "%s%s", indent.toUtf8().constData(), mValue.toString().toUtf8().constData() );
  }
}

bool VlmProjectPropertyValue::readXml( const QDomNode &keyNode )
{
  const QDomElement element = keyNode.toElement();
  if ( element.isNull() )
    return false;

  const QString type = element.attribute( QStringLiteral( "type" ) );
  const QString text = element.text();
  // Stays true unless a number fails to parse or a list item reports failure. A failed number is
  // stored as 0.
  bool ok = true;
  if ( type == QLatin1String( "invalid" ) )
    mValue = QVariant();
  else if ( type == QLatin1String( "QString" ) )
    mValue = text;
  else if ( type == QLatin1String( "int" ) )
  {
    // Parsed as 64 bits and narrowed where it fits: "42" becomes an int, while "3000000000" is
    // above 2147483647 and stays a qlonglong.
    const qlonglong v = text.toLongLong( &ok );
    mValue = v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? QVariant( static_cast<int>( v ) ) : QVariant( v );
  }
  else if ( type == QLatin1String( "double" ) )
    mValue = text.toDouble( &ok );
  else if ( type == QLatin1String( "bool" ) )
    mValue = text == QLatin1String( "true" ) || text == QLatin1String( "1" );
  else if ( type == QLatin1String( "QStringList" ) )
  {
    QStringList values;
    for ( QDomElement v = element.firstChildElement( QStringLiteral( "value" ) ); !v.isNull(); v = v.nextSiblingElement( QStringLiteral( "value" ) ) )
      values << v.text();
    mValue = values;
  }
  else if ( type == QLatin1String( "QVariantList" ) )
  {
    QVariantList values;
    for ( QDomElement v = element.firstChildElement( QStringLiteral( "value" ) ); !v.isNull(); v = v.nextSiblingElement( QStringLiteral( "value" ) ) )
    {
      // Each item carries its own "type", so a temporary node decodes it, nested lists included. A
      // bad item makes the result false, but the loop goes on and the item keeps its place in the
      // list.
      VlmProjectPropertyValue item;
      ok = item.readXml( v ) && ok;
      values << item.value();
    }
    mValue = values;
  }
  else
  {
    // a type this version does not know: keep the text
    mValue = text;
  }
  return ok;
}

bool VlmProjectPropertyValue::writeXml( const QString &nodeName, QDomElement &element, QDomDocument &document )
{
  // Checked before the element is created; on this failure the parent element is left as it was.
  if ( !isValidNodeName( nodeName ) )
    return false;
  QDomElement valueElement = document.createElement( nodeName );
  if ( valueElement.isNull() )
    return false;

  switch ( mValue.type() )
  {
    // No text is written, since the type alone restores the invalid value.
    case QVariant::Invalid:
      valueElement.setAttribute( QStringLiteral( "type" ), QStringLiteral( "invalid" ) );
      break;
    case QVariant::StringList:
    {
      valueElement.setAttribute( QStringLiteral( "type" ), QStringLiteral( "QStringList" ) );
      const QStringList values = mValue.toStringList();
      for ( const QString &v : values )
      {
        // The strings carry no "type" of their own; the reader takes their text directly.
        QDomElement item = document.createElement( QStringLiteral( "value" ) );
        item.appendChild( document.createTextNode( v ) );
        valueElement.appendChild( item );
      }
      break;
    }
    case QVariant::List:
    {
      valueElement.setAttribute( QStringLiteral( "type" ), QStringLiteral( "QVariantList" ) );
      const QVariantList values = mValue.toList();
      for ( const QVariant &v : values )
      {
        VlmProjectPropertyValue item( v );
        item.writeXml( QStringLiteral( "value" ), valueElement, document );
      }
      break;
    }
    // The four integer types share one name, so the original width and signedness are not kept: a
    // UInt of 5 comes back as an int.
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
      valueElement.setAttribute( QStringLiteral( "type" ), QStringLiteral( "int" ) );
      valueElement.appendChild( document.createTextNode( mValue.toString() ) );
      break;
    case QVariant::Double:
      valueElement.setAttribute( QStringLiteral( "type" ), QStringLiteral( "double" ) );
      // 17 significant digits are enough to restore any finite double exactly; 0.1 is written as
      // 0.10000000000000001.
      valueElement.appendChild( document.createTextNode( QString::number( mValue.toDouble(), 'g', 17 ) ) );
      break;
    case QVariant::Bool:
      valueElement.setAttribute( QStringLiteral( "type" ), QStringLiteral( "bool" ) );
      valueElement.appendChild( document.createTextNode( mValue.toBool() ? QStringLiteral( "true" ) : QStringLiteral( "false" ) ) );
      break;
    // Types without a case above, such as dates, are stored as text and come back as strings.
    default:
      valueElement.setAttribute( QStringLiteral( "type" ), QStringLiteral( "QString" ) );
      valueElement.appendChild( document.createTextNode( mValue.toString() ) );
      break;
  }
  element.appendChild( valueElement );
  return true;
}
