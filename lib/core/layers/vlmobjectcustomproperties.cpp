/*
 * Saves a map of variants as nested "property" elements and reads it back. Writing and reading are
 * a matched pair of recursive functions: the type name stored by one decides how the other
 * rebuilds the value, so a change to one needs the same change in the other. Lists and maps
 * recurse into child elements, while other values go through their string form.
 */
#include "vlmobjectcustomproperties.h"

#include <QDomElement>

namespace
{
  void writeVariant( QDomElement &parent, QDomDocument &doc, const QString &key, const QVariant &value )
  {
    QDomElement e = doc.createElement( QStringLiteral( "property" ) );
    e.setAttribute( QStringLiteral( "key" ), key );
    switch ( value.type() )
    {
      case QVariant::Invalid:
        e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "invalid" ) );
        break;
      case QVariant::List:
      case QVariant::StringList:
      {
        // The type name tells a string list from a variant list on reading, although both are
        // written alike.
        e.setAttribute( QStringLiteral( "type" ), QString::fromLatin1( value.typeName() ) );
        const QVariantList list = value.toList();
        // The position is written as the key, but reading ignores it and relies on the order of
        // the elements.
        for ( int i = 0; i < list.size(); ++i )
          writeVariant( e, doc, QString::number( i ), list.at( i ) );
        break;
      }
      case QVariant::Map:
      {
        e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "QVariantMap" ) );
        const QVariantMap map = value.toMap();
        for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
          writeVariant( e, doc, it.key(), it.value() );
        break;
      }
      default:
        e.setAttribute( QStringLiteral( "type" ), QString::fromLatin1( value.typeName() ) );
        // The flag keeps a null value of a type apart from an empty one, which would otherwise
        // both read back as empty text.
        if ( value.isNull() )
          e.setAttribute( QStringLiteral( "null" ), 1 );
        else
          e.setAttribute( QStringLiteral( "value" ), value.toString() );
        break;
    }
    parent.appendChild( e );
  }

  QVariant readVariant( const QDomElement &e )
  {
    const QString type = e.attribute( QStringLiteral( "type" ) );
    if ( type == QLatin1String( "invalid" ) || type.isEmpty() )
      return QVariant();
    if ( type == QLatin1String( "QVariantList" ) || type == QLatin1String( "QStringList" ) )
    {
      QVariantList list;
      for ( QDomElement c = e.firstChildElement( QStringLiteral( "property" ) ); !c.isNull(); c = c.nextSiblingElement( QStringLiteral( "property" ) ) )
        list << readVariant( c );
      if ( type == QLatin1String( "QStringList" ) )
        return QVariant( list ).toStringList();
      return list;
    }
    if ( type == QLatin1String( "QVariantMap" ) )
    {
      QVariantMap map;
      for ( QDomElement c = e.firstChildElement( QStringLiteral( "property" ) ); !c.isNull(); c = c.nextSiblingElement( QStringLiteral( "property" ) ) )
        map.insert( c.attribute( QStringLiteral( "key" ) ), readVariant( c ) );
      return map;
    }
    const int typeId = QVariant::nameToType( type.toLatin1().constData() );
    // A type name unknown to Qt still gives the stored text rather than losing the value.
    if ( typeId == QVariant::Invalid )
      return e.attribute( QStringLiteral( "value" ) );
    if ( e.attribute( QStringLiteral( "null" ) ) == QLatin1String( "1" ) )
      return QVariant( static_cast<QVariant::Type>( typeId ) );
    QVariant v( e.attribute( QStringLiteral( "value" ) ) );
    // A failed convert() clears the variant, so the text is fetched from the attribute again.
    if ( typeId != QVariant::String && !v.convert( typeId ) )
      return e.attribute( QStringLiteral( "value" ) );
    return v;
  }
}

void VlmObjectCustomProperties::readXml( const QDomNode &parentNode, const QString &keyStartsWith )
{
  const QDomNode propsNode = parentNode.namedItem( QStringLiteral( "customproperties" ) );
  // Without the element the stored properties stay as they are, since the clearing comes after
  // this test.
  if ( propsNode.isNull() )
    return;

  if ( keyStartsWith.isEmpty() )
    mMap.clear();
  else
  {
    for ( auto it = mMap.begin(); it != mMap.end(); )
    {
      // erase() returns the next entry, so the iterator moves on only when nothing was removed.
      if ( it.key().startsWith( keyStartsWith ) )
        it = mMap.erase( it );
      else
        ++it;
    }
  }

  const QDomElement propsElement = propsNode.toElement();
  for ( QDomElement e = propsElement.firstChildElement( QStringLiteral( "property" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "property" ) ) )
  {
    const QString key = e.attribute( QStringLiteral( "key" ) );
    // An empty prefix matches each key. With the prefix "a/", "a/x" is read and "b/x" is skipped,
    // so properties outside the prefix are neither dropped above nor overwritten here.
    if ( key.isEmpty() || !key.startsWith( keyStartsWith ) )
      continue;
    mMap.insert( key, readVariant( e ) );
  }
}

void VlmObjectCustomProperties::writeXml( QDomNode &parentNode, QDomDocument &doc ) const
{
  // a node holds one "customproperties" element: the old one goes
  QDomNode old = parentNode.namedItem( QStringLiteral( "customproperties" ) );
  if ( !old.isNull() )
    parentNode.removeChild( old );

  QDomElement propsElement = doc.createElement( QStringLiteral( "customproperties" ) );
  // The map is sorted by key, so equal contents are written in the same order.
  for ( auto it = mMap.constBegin(); it != mMap.constEnd(); ++it )
    writeVariant( propsElement, doc, it.key(), it.value() );
  parentNode.appendChild( propsElement );
}
