/*
 * Builds a map of feature classes, each with its fields and geometry attributes, from an XML
 * schema or, lacking one, from the GML data itself. Both entry points first reset the map and the
 * error, so the accessors reflect the latest call only. parseXSD() keys the classes by element
 * name, while guessSchema() keys them by "layer.feature" path, and a lookup needs the key as
 * typeNames() returns it. Either one fails with an error if the text can't be parsed or no class
 * is found.
 */
#include "vlmgmlschema.h"

#include <QDomDocument>
#include <QDomElement>

namespace
{
  // Without a colon the whole name is returned, so "xs:element" and "element" are treated alike.
  QString local( const QString &name )
  {
    return name.section( ':', -1 );
  }

  // Looks at direct children only; an empty localName selects them all. Compare descendants(),
  // which searches the full depth.
  QList<QDomElement> childElementsOf( const QDomElement &e, const QString &localName = QString() )
  {
    QList<QDomElement> out;
    for ( QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      if ( localName.isEmpty() || local( c.tagName() ) == localName )
        out << c;
    return out;
  }

  //! All descendants named \a localName.
  void descendants( const QDomElement &e, const QString &localName, QList<QDomElement> &out )
  {
    for ( QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
    {
      if ( local( c.tagName() ) == localName )
        out << c;
      // Recurses into matching elements too, so results come in document order with an outer match
      // ahead of those nested in it. The element e itself is not tested.
      descendants( c, localName, out );
    }
  }

  // Compares in lower case without the prefix, so "xs:dateTime" is tested as "datetime". Anything
  // not listed, including an empty type, becomes a string.
  QVariant::Type xsdType( const QString &type )
  {
    const QString t = local( type ).toLower();
    if ( t == QLatin1String( "int" ) || t == QLatin1String( "integer" ) || t == QLatin1String( "short" ) || t == QLatin1String( "byte" )
         || t == QLatin1String( "positiveinteger" ) || t == QLatin1String( "nonnegativeinteger" ) || t == QLatin1String( "unsignedint" ) )
      return QVariant::Int;
    if ( t == QLatin1String( "long" ) || t == QLatin1String( "unsignedlong" ) )
      return QVariant::LongLong;
    if ( t == QLatin1String( "double" ) || t == QLatin1String( "decimal" ) || t == QLatin1String( "float" ) )
      return QVariant::Double;
    if ( t == QLatin1String( "boolean" ) )
      return QVariant::Bool;
    if ( t == QLatin1String( "date" ) )
      return QVariant::Date;
    if ( t == QLatin1String( "datetime" ) )
      return QVariant::DateTime;
    if ( t == QLatin1String( "time" ) )
      return QVariant::Time;
    return QVariant::String;
  }

  // For example "gml:PointPropertyType" is a geometry and "xs:string" is not. The prefix is
  // compared literally, so this must be given the type name before local() strips it.
  bool isGeometryType( const QString &type )
  {
    return type.startsWith( QLatin1String( "gml:" ) ) && type.endsWith( QLatin1String( "PropertyType" ) );
  }
}

bool VlmGmlSchema::parseXSD( const QByteArray &xml )
{
  mFeatureClassMap.clear();
  mError = VlmError();
  QDomDocument doc;
  QString message;
  int line = 0;
  // Namespace processing is switched off, so tagName() still carries the prefix. That is why names
  // are compared through local() and prefixes can be tested as text.
  if ( !doc.setContent( xml, false, &message, &line ) )
  {
    mError.append( tr( "Cannot parse the schema: %1 at line %2" ).arg( message ).arg( line ), QStringLiteral( "GML schema" ) );
    return false;
  }
  const QDomElement root = doc.documentElement();
  if ( local( root.tagName() ) != QLatin1String( "schema" ) )
  {
    mError.append( tr( "The document is no XML schema" ), QStringLiteral( "GML schema" ) );
    return false;
  }
  // Named types are collected first because an element may refer to a complexType that is declared
  // further down in the document.
  QMap<QString, QDomElement> types;
  for ( const QDomElement &ct : childElementsOf( root, QStringLiteral( "complexType" ) ) )
    types.insert( ct.attribute( QStringLiteral( "name" ) ), ct );

  for ( const QDomElement &el : childElementsOf( root, QStringLiteral( "element" ) ) )
  {
    const QString name = el.attribute( QStringLiteral( "name" ) );
    if ( name.isEmpty() )
      continue;
    QDomElement type = el.firstChildElement();
    // The type is either written inline as the first child element or named by the type attribute:
    // type="ns:RoadType" is looked up as "RoadType". An unknown name gives a null element, which
    // is skipped below.
    if ( local( type.tagName() ) != QLatin1String( "complexType" ) )
      type = types.value( local( el.attribute( QStringLiteral( "type" ) ) ) );
    if ( type.isNull() )
      continue;
    // A feature type extends a GML feature type.
    QList<QDomElement> ext;
    descendants( type, QStringLiteral( "extension" ), ext );
    // Only the first extension in document order counts. A base such as "gml:AbstractFeatureType"
    // qualifies because it contains "Feature"; types without such a base are left out.
    const bool isFeature = !ext.isEmpty() && ext.first().attribute( QStringLiteral( "base" ) ).contains( QLatin1String( "Feature" ) );
    if ( !isFeature )
      continue;
    VlmGmlFeatureClass fc( name, name );
    QList<QDomElement> attrs;
    // Collects the elements at any depth inside the type, so those of nested types end up in the
    // same flat list. Properties declared by the base type are not among them.
    descendants( type, QStringLiteral( "element" ), attrs );
    for ( const QDomElement &a : attrs )
    {
      const QString an = a.attribute( QStringLiteral( "name" ) );
      if ( an.isEmpty() )
        continue;
      QString t = a.attribute( QStringLiteral( "type" ) );
      // An element without a type attribute may hold an inline restriction, whose base is used
      // instead: base="xs:string" gives a string field. With no restriction either, t stays empty
      // and the field falls back to a string.
      if ( t.isEmpty() )
      {
        QList<QDomElement> restriction;
        descendants( a, QStringLiteral( "restriction" ), restriction );
        if ( !restriction.isEmpty() )
          t = restriction.first().attribute( QStringLiteral( "base" ) );
      }
      if ( isGeometryType( t ) )
        fc.geometryAttributes() << an;
      else
        fc.fields() << VlmField( an, xsdType( t ), local( t ) );
    }
    mFeatureClassMap.insert( name, fc );
  }
  if ( mFeatureClassMap.isEmpty() )
  {
    mError.append( tr( "The schema defines no feature type" ), QStringLiteral( "GML schema" ) );
    return false;
  }
  return true;
}

// Expects layer elements ending in "_layer" directly below the root and feature elements ending in
// "_feature" directly below those; other elements are ignored.
bool VlmGmlSchema::guessSchema( const QByteArray &data )
{
  mFeatureClassMap.clear();
  mError = VlmError();
  QDomDocument doc;
  QString message;
  int line = 0;
  if ( !doc.setContent( data, false, &message, &line ) )
  {
    mError.append( tr( "Cannot parse the GML data: %1 at line %2" ).arg( message ).arg( line ), QStringLiteral( "GML schema" ) );
    return false;
  }
  // <msGMLOutput><NAME_layer><NAME_feature>...</NAME_feature></NAME_layer></msGMLOutput>
  for ( const QDomElement &layer : childElementsOf( doc.documentElement() ) )
  {
    const QString layerTag = local( layer.tagName() );
    if ( !layerTag.endsWith( QLatin1String( "_layer" ) ) )
      continue;
    for ( const QDomElement &feature : childElementsOf( layer ) )
    {
      const QString featureTag = local( feature.tagName() );
      if ( !featureTag.endsWith( QLatin1String( "_feature" ) ) )
        continue;
      const QString path = layerTag + '.' + featureTag;
      // Cuts off "_feature", which is 8 characters long: "roads_feature" has 13, leaving "roads".
      const QString name = featureTag.left( featureTag.size() - 8 );
      if ( !mFeatureClassMap.contains( path ) )
        mFeatureClassMap.insert( path, VlmGmlFeatureClass( name, path ) );
      // Features with the same path share one class. Its fields become the union over all of them,
      // in order of first appearance, so a property missing from the first feature is still found.
      VlmGmlFeatureClass &fc = mFeatureClassMap[path];
      for ( const QDomElement &attr : childElementsOf( feature ) )
      {
        const QString an = local( attr.tagName() );
        if ( attr.tagName().startsWith( QLatin1String( "gml:" ) ) )
          continue; // boundedBy and the like
        const QDomElement inner = attr.firstChildElement();
        // A property whose first child element has the gml: prefix is taken as a geometry.
        // Everything else becomes a field.
        if ( !inner.isNull() && inner.tagName().startsWith( QLatin1String( "gml:" ) ) )
        {
          if ( !fc.geometryAttributes().contains( an ) )
            fc.geometryAttributes() << an;
          continue;
        }
        // The check prevents a field from being added again for every further feature. The data
        // carries no type information, so each field is a string.
        if ( fc.fieldIndex( an ) < 0 )
          fc.fields() << VlmField( an, QVariant::String, QStringLiteral( "string" ) );
      }
    }
  }
  if ( mFeatureClassMap.isEmpty() )
  {
    mError.append( tr( "No feature class found in the GML data" ), QStringLiteral( "GML schema" ) );
    return false;
  }
  return true;
}

QStringList VlmGmlSchema::typeNames() const
{
  return mFeatureClassMap.keys();
}

QList<VlmField> VlmGmlSchema::fields( const QString &typeName )
{
  // operator[] would insert an empty class under an unknown name, which typeNames() would then
  // list; hence the test beforehand. geometryAttributes() does the same.
  if ( !mFeatureClassMap.contains( typeName ) )
    return QList<VlmField>();
  return mFeatureClassMap[typeName].fields();
}

QStringList VlmGmlSchema::geometryAttributes( const QString &typeName )
{
  if ( !mFeatureClassMap.contains( typeName ) )
    return QStringList();
  return mFeatureClassMap[typeName].geometryAttributes();
}
