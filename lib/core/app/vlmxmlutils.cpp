#include "vlmxmlutils.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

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
