#include "vlmxmlutils.h"

#include <QDate>
#include <QDateTime>
#include <QDomNamedNodeMap>
#include <QMap>
#include <QStringList>
#include <QTime>

#include <algorithm>

QDomElement VlmXmlUtils::writeVariant( const QVariant &value, QDomDocument &doc )
{
  QDomElement element = doc.createElement( QStringLiteral( "Option" ) );
  switch ( value.type() )
  {
    case QVariant::Invalid:
      element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "invalid" ) );
      break;

    case QVariant::Map:
    {
      const QVariantMap map = value.toMap();
      for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
      {
        QDomElement child = writeVariant( it.value(), doc );
        child.setAttribute( QStringLiteral( "name" ), it.key() );
        element.appendChild( child );
      }
      element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "Map" ) );
      break;
    }

    case QVariant::List:
    {
      const QVariantList list = value.toList();
      for ( const QVariant &v : list )
        element.appendChild( writeVariant( v, doc ) );
      element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "List" ) );
      break;
    }

    case QVariant::StringList:
    {
      const QStringList list = value.toStringList();
      for ( const QString &s : list )
        element.appendChild( writeVariant( s, doc ) );
      element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "StringList" ) );
      break;
    }

    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::Bool:
    case QVariant::Double:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::String:
    case QVariant::Date:
    case QVariant::Time:
    case QVariant::DateTime:
      element.setAttribute( QStringLiteral( "type" ), QString::fromLatin1( value.typeName() ) );
      if ( value.type() == QVariant::Double )
        element.setAttribute( QStringLiteral( "value" ), QString::number( value.toDouble(), 'g', 17 ) );
      else if ( value.type() == QVariant::Date )
        element.setAttribute( QStringLiteral( "value" ), value.toDate().toString( Qt::ISODate ) );
      else if ( value.type() == QVariant::Time )
        element.setAttribute( QStringLiteral( "value" ), value.toTime().toString( Qt::ISODateWithMs ) );
      else if ( value.type() == QVariant::DateTime )
        element.setAttribute( QStringLiteral( "value" ), value.toDateTime().toString( Qt::ISODateWithMs ) );
      else
        element.setAttribute( QStringLiteral( "value" ), value.toString() );
      if ( value.isNull() )
        element.setAttribute( QStringLiteral( "null" ), QStringLiteral( "1" ) );
      break;

    default:
      // A value of a kind that has no XML form: written as "invalid" so that it reads back
      // as no value rather than as a wrong one.
      element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "invalid" ) );
      break;
  }
  return element;
}

QVariant VlmXmlUtils::readVariant( const QDomElement &element )
{
  const QString type = element.attribute( QStringLiteral( "type" ) );
  const bool isNull = element.attribute( QStringLiteral( "null" ) ) == QLatin1String( "1" );
  const QString value = element.attribute( QStringLiteral( "value" ) );

  if ( type == QLatin1String( "invalid" ) )
    return QVariant();
  if ( type == QLatin1String( "int" ) )
    return isNull ? QVariant( QVariant::Int ) : QVariant( value.toInt() );
  if ( type == QLatin1String( "uint" ) )
    return isNull ? QVariant( QVariant::UInt ) : QVariant( value.toUInt() );
  if ( type == QLatin1String( "qlonglong" ) )
    return isNull ? QVariant( QVariant::LongLong ) : QVariant( value.toLongLong() );
  if ( type == QLatin1String( "qulonglong" ) )
    return isNull ? QVariant( QVariant::ULongLong ) : QVariant( value.toULongLong() );
  if ( type == QLatin1String( "double" ) )
    return isNull ? QVariant( QVariant::Double ) : QVariant( value.toDouble() );
  if ( type == QLatin1String( "bool" ) )
    return isNull ? QVariant( QVariant::Bool ) : QVariant( value == QLatin1String( "true" ) );
  if ( type == QLatin1String( "QString" ) )
    return isNull ? QVariant( QVariant::String ) : QVariant( value );
  if ( type == QLatin1String( "QDate" ) )
    return isNull ? QVariant( QVariant::Date ) : QVariant( QDate::fromString( value, Qt::ISODate ) );
  if ( type == QLatin1String( "QTime" ) )
    return isNull ? QVariant( QVariant::Time ) : QVariant( QTime::fromString( value, Qt::ISODateWithMs ) );
  if ( type == QLatin1String( "QDateTime" ) )
    return isNull ? QVariant( QVariant::DateTime ) : QVariant( QDateTime::fromString( value, Qt::ISODateWithMs ) );

  if ( type == QLatin1String( "Map" ) )
  {
    QVariantMap map;
    for ( QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
      map.insert( child.attribute( QStringLiteral( "name" ) ), readVariant( child ) );
    return map;
  }
  if ( type == QLatin1String( "List" ) )
  {
    QVariantList list;
    for ( QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
      list.append( readVariant( child ) );
    return list;
  }
  if ( type == QLatin1String( "StringList" ) )
  {
    QStringList list;
    for ( QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
      list.append( readVariant( child ).toString() );
    return list;
  }
  return QVariant();
}

VlmUnitTypes::DistanceUnit VlmXmlUtils::readMapUnits( const QDomElement &element )
{
  // Older files name degrees in several ways.
  const QString text = element.text().trimmed();
  if ( text == QLatin1String( "dd" ) || text == QLatin1String( "degrees" ) )
    return VlmUnitTypes::DistanceDegrees;
  bool ok = false;
  const VlmUnitTypes::DistanceUnit unit = VlmUnitTypes::decodeDistanceUnit( text, &ok );
  return ok ? unit : VlmUnitTypes::DistanceUnknownUnit;
}

VlmRectangle VlmXmlUtils::readRectangle( const QDomElement &element )
{
  auto number = [&element]( const char *name )
  {
    return element.firstChildElement( QLatin1String( name ) ).text().toDouble();
  };
  VlmRectangle rect( number( "xmin" ), number( "ymin" ), number( "xmax" ), number( "ymax" ) );
  return rect;
}

QDomElement VlmXmlUtils::writeMapUnits( VlmUnitTypes::DistanceUnit units, QDomDocument &doc )
{
  QDomElement element = doc.createElement( QStringLiteral( "units" ) );
  element.appendChild( doc.createTextNode( VlmUnitTypes::encodeUnit( units ) ) );
  return element;
}

QDomElement VlmXmlUtils::writeRectangle( const VlmRectangle &rect, QDomDocument &doc )
{
  QDomElement extent = doc.createElement( QStringLiteral( "extent" ) );
  auto add = [&doc, &extent]( const char *name, double value )
  {
    QDomElement e = doc.createElement( QLatin1String( name ) );
    e.appendChild( doc.createTextNode( QString::number( value, 'g', 17 ) ) );
    extent.appendChild( e );
  };
  add( "xmin", rect.xMinimum() );
  add( "ymin", rect.yMinimum() );
  add( "xmax", rect.xMaximum() );
  add( "ymax", rect.yMaximum() );
  return extent;
}

namespace
{
  QString escapedText( const QString &text, bool attribute )
  {
    QString out;
    out.reserve( text.size() );
    for ( const QChar c : text )
    {
      switch ( c.unicode() )
      {
        case '&':
          out += QLatin1String( "&amp;" );
          break;
        case '<':
          out += QLatin1String( "&lt;" );
          break;
        case '>':
          out += QLatin1String( "&gt;" );
          break;
        case '"':
          out += attribute ? QLatin1String( "&quot;" ) : QLatin1String( "\"" );
          break;
        case '\r':
          out += QLatin1String( "&#xd;" );
          break;
        case '\n':
          out += attribute ? QLatin1String( "&#xa;" ) : QLatin1String( "\n" );
          break;
        case '\t':
          out += attribute ? QLatin1String( "&#x9;" ) : QLatin1String( "\t" );
          break;
        default:
          out += c;
      }
    }
    return out;
  }

  // The namespace prefixes declared by the enclosing elements, prefix -> URI.
  using Namespaces = QMap<QString, QString>;

  void writeNode( const QDomNode &node, QString &out, int indent, int depth, Namespaces namespaces );

  void writeElement( const QDomElement &element, QString &out, int indent, int depth, Namespaces namespaces )
  {
    const QString pad = indent > 0 ? QString( indent * depth, QLatin1Char( ' ' ) ) : QString();
    out += pad + QLatin1Char( '<' ) + element.tagName();

    QMap<QString, QString> attributes;
    const QDomNamedNodeMap map = element.attributes();
    for ( int i = 0; i < map.count(); ++i )
    {
      const QDomAttr attr = map.item( i ).toAttr();
      attributes.insert( attr.name(), attr.value() );
    }
    // declarations of the namespaces of the element and its attributes not declared above it
    auto declare = [&attributes, &namespaces]( const QString &prefix, const QString &uri )
    {
      if ( uri.isEmpty() || ( namespaces.contains( prefix ) && namespaces.value( prefix ) == uri ) )
        return;
      const QString name = prefix.isEmpty() ? QStringLiteral( "xmlns" ) : QStringLiteral( "xmlns:" ) + prefix;
      if ( !attributes.contains( name ) )
        attributes.insert( name, uri );
      namespaces.insert( prefix, uri );
    };
    declare( element.prefix(), element.namespaceURI() );
    for ( int i = 0; i < map.count(); ++i )
    {
      const QDomAttr attr = map.item( i ).toAttr();
      if ( !attr.prefix().isEmpty() )
        declare( attr.prefix(), attr.namespaceURI() );
    }
    // declarations written as plain attributes count for the children too
    for ( auto it = attributes.constBegin(); it != attributes.constEnd(); ++it )
    {
      if ( it.key() == QLatin1String( "xmlns" ) )
        namespaces.insert( QString(), it.value() );
      else if ( it.key().startsWith( QLatin1String( "xmlns:" ) ) )
        namespaces.insert( it.key().mid( 6 ), it.value() );
    }
    for ( auto it = attributes.constBegin(); it != attributes.constEnd(); ++it )
      out += QLatin1Char( ' ' ) + it.key() + QLatin1String( "=\"" ) + escapedText( it.value(), true ) + QLatin1Char( '"' );

    const QDomNodeList children = element.childNodes();
    if ( children.isEmpty() )
    {
      out += QLatin1String( "/>" );
      if ( indent >= 0 )
        out += QLatin1Char( '\n' );
      return;
    }
    bool textOnly = true;
    for ( int i = 0; i < children.count() && textOnly; ++i )
      textOnly = children.at( i ).isText() || children.at( i ).isCDATASection();
    out += QLatin1Char( '>' );
    if ( textOnly )
    {
      for ( int i = 0; i < children.count(); ++i )
        writeNode( children.at( i ), out, indent, depth + 1, namespaces );
    }
    else
    {
      if ( indent >= 0 )
        out += QLatin1Char( '\n' );
      for ( int i = 0; i < children.count(); ++i )
        writeNode( children.at( i ), out, indent, depth + 1, namespaces );
      out += pad;
    }
    out += QLatin1String( "</" ) + element.tagName() + QLatin1Char( '>' );
    if ( indent >= 0 )
      out += QLatin1Char( '\n' );
  }

  void writeNode( const QDomNode &node, QString &out, int indent, int depth, Namespaces namespaces )
  {
    switch ( node.nodeType() )
    {
      case QDomNode::ElementNode:
        writeElement( node.toElement(), out, indent, depth, namespaces );
        break;
      case QDomNode::TextNode:
        out += escapedText( node.toText().data(), false );
        break;
      case QDomNode::CDATASectionNode:
      {
        // a "]]>" inside the data ends one section and starts the next
        QString data = node.toCDATASection().data();
        data.replace( QLatin1String( "]]>" ), QLatin1String( "]]]]><![CDATA[>" ) );
        out += QLatin1String( "<![CDATA[" ) + data + QLatin1String( "]]>" );
        break;
      }
      case QDomNode::CommentNode:
        out += QLatin1String( "<!--" ) + node.toComment().data() + QLatin1String( "-->" );
        if ( indent >= 0 )
          out += QLatin1Char( '\n' );
        break;
      case QDomNode::ProcessingInstructionNode:
      {
        const QDomProcessingInstruction pi = node.toProcessingInstruction();
        out += QLatin1String( "<?" ) + pi.target() + QLatin1Char( ' ' ) + pi.data() + QLatin1String( "?>" );
        if ( indent >= 0 )
          out += QLatin1Char( '\n' );
        break;
      }
      case QDomNode::EntityReferenceNode:
        out += QLatin1Char( '&' ) + node.nodeName() + QLatin1Char( ';' );
        break;
      default:
        break;
    }
  }
}

QByteArray VlmXmlUtils::toByteArray( const QDomDocument &document, int indent )
{
  QString out;
  const QDomDocumentType type = document.doctype();
  const QDomNodeList children = document.childNodes();
  bool typeWritten = type.isNull() || type.name().isEmpty();
  for ( int i = 0; i < children.count(); ++i )
  {
    const QDomNode child = children.at( i );
    if ( child.isDocumentType() )
      continue;
    // the document type follows the XML declaration and comes before the root element
    if ( !typeWritten && !( child.isProcessingInstruction() && child.toProcessingInstruction().target() == QLatin1String( "xml" ) ) )
    {
      out += QLatin1String( "<!DOCTYPE " ) + type.name() + QLatin1Char( '>' );
      if ( indent >= 0 )
        out += QLatin1Char( '\n' );
      typeWritten = true;
    }
    writeNode( child, out, indent, 0, Namespaces() );
  }
  return out.toUtf8();
}
