/*
 * Converts the definition of a virtual layer to a URL and back: the file path is the URL's path,
 * and sources, query, geometry and fields are items of its query string. Both directions depend on
 * the same order: parts are encoded one by one before they are joined with ":" and "&", and
 * decoded only after splitting.
 */
#include "vlmvirtuallayerdefinition.h"

#include "vlmfield.h"

#include <QStringList>

namespace
{
  // Encodes the separators too: "a:b&c" becomes "a%3Ab%26c", so a name or source may contain them
  // without breaking the item apart.
  QString encodePart( const QString &text )
  {
    return QString::fromLatin1( QUrl::toPercentEncoding( text ) );
  }

  QString decodePart( const QString &text )
  {
    return QUrl::fromPercentEncoding( text.toUtf8() );
  }

  // Accepts the number that toUrl() writes as well as a type name; a number is cast without
  // checking that it is a known type.
  VlmWkbTypes::Type parseGeometryType( const QString &text )
  {
    bool isCode = false;
    const int code = text.toInt( &isCode );
    if ( isCode )
      return static_cast<VlmWkbTypes::Type>( code );
    // a type name in any case: "point", "MultiPolygon", "LINESTRING Z"
    return VlmWkbTypes::parseType( text );
  }
} // namespace

VlmVirtualLayerDefinition::VlmVirtualLayerDefinition( const QString &filePath )
  : mFilePath( filePath )
{
}

// Sources are appended as given, even under a name already in use; hasSourceLayer() tells
// beforehand.
void VlmVirtualLayerDefinition::addSource( const QString &name, const QString &ref )
{
  mSourceLayers.append( SourceLayer( name, ref ) );
}

void VlmVirtualLayerDefinition::addSource( const QString &name, const QString &source, const QString &provider, const QString &encoding )
{
  mSourceLayers.append( SourceLayer( name, source, provider, encoding ) );
}

bool VlmVirtualLayerDefinition::hasSourceLayer( const QString &name ) const
{
  for ( const SourceLayer &l : mSourceLayers )
  {
    if ( l.name() == name )
      return true;
  }
  return false;
}

bool VlmVirtualLayerDefinition::hasReferencedLayers() const
{
  for ( const SourceLayer &l : mSourceLayers )
  {
    if ( l.isReferenced() )
      return true;
  }
  return false;
}

// Layer and field items add up in the order they appear; for the other keys the last one wins.
// Unknown keys and items with too few parts are skipped without an error.
VlmVirtualLayerDefinition VlmVirtualLayerDefinition::fromUrl( const QUrl &url )
{
  VlmVirtualLayerDefinition def;
  if ( url.isLocalFile() )
    def.setFilePath( url.toLocalFile() );
  else
    def.setFilePath( url.path() );

  VlmFields fields;
  // The query is taken fully encoded, so an encoded "&" or ":" within a value is not mistaken for
  // a separator.
  const QStringList items = url.query( QUrl::FullyEncoded ).split( QLatin1Char( '&' ), Qt::SkipEmptyParts );
  for ( const QString &item : items )
  {
    const int eq = item.indexOf( QLatin1Char( '=' ) );
    const QString key = decodePart( eq < 0 ? item : item.left( eq ) );
    const QString value = eq < 0 ? QString() : item.mid( eq + 1 );
    const QStringList parts = value.split( QLatin1Char( ':' ) );
    if ( key == QLatin1String( "layer_ref" ) )
    {
      const QString ref = decodePart( parts.value( 0 ) );
      if ( ref.isEmpty() )
        continue;
      const QString name = parts.size() > 1 ? decodePart( parts.at( 1 ) ) : ref;
      def.addSource( name, ref );
    }
    else if ( key == QLatin1String( "layer" ) )
    {
      if ( parts.size() < 2 )
        continue;
      const QString provider = decodePart( parts.at( 0 ) );
      const QString source = decodePart( parts.at( 1 ) );
      // The number counts all sources so far, referenced ones included: an unnamed third source
      // becomes "vtab3".
      const QString name = parts.size() > 2 ? decodePart( parts.at( 2 ) ) : QStringLiteral( "vtab%1" ).arg( def.sourceLayers().size() + 1 );
      const QString encoding = parts.size() > 3 ? decodePart( parts.at( 3 ) ) : QString();
      def.addSource( name, source, provider, encoding );
    }
    else if ( key == QLatin1String( "geometry" ) )
    {
      def.setGeometryField( decodePart( parts.value( 0 ) ) );
      // Type and SRID are read only together: "geometry=geom:1:4326" sets all three, while
      // "geometry=geom" sets just the field name.
      if ( parts.size() > 2 )
      {
        def.setGeometryWkbType( parseGeometryType( decodePart( parts.at( 1 ) ) ) );
        def.setGeometrySrid( decodePart( parts.at( 2 ) ).toLongLong() );
      }
    }
    else if ( key == QLatin1String( "uid" ) )
      def.setUid( decodePart( value ) );
    else if ( key == QLatin1String( "nogeometry" ) )
      def.setGeometryWkbType( VlmWkbTypes::NoGeometry );
    else if ( key == QLatin1String( "query" ) )
      def.setQuery( decodePart( value ) );
    else if ( key == QLatin1String( "field" ) )
    {
      if ( parts.size() < 2 )
        continue;
      const QString name = decodePart( parts.at( 0 ) );
      const QString type = decodePart( parts.at( 1 ) ).toLower();
      // Whole numbers come back as LongLong, so an Int or Bool field does not keep its exact type
      // through toUrl() and fromUrl().
      if ( type == QLatin1String( "int" ) )
        fields.append( VlmField( name, QVariant::LongLong, QStringLiteral( "int" ) ) );
      else if ( type == QLatin1String( "real" ) )
        fields.append( VlmField( name, QVariant::Double, QStringLiteral( "real" ) ) );
      else if ( type == QLatin1String( "text" ) )
        fields.append( VlmField( name, QVariant::String, QStringLiteral( "text" ) ) );
    }
    else if ( key == QLatin1String( "lazy" ) )
      def.setLazy( true );
  }
  def.setFields( fields );
  return def;
}

QUrl VlmVirtualLayerDefinition::toUrl() const
{
  QUrl url;
  if ( !mFilePath.isEmpty() )
    url = QUrl::fromLocalFile( mFilePath );

  QStringList items;
  for ( const SourceLayer &l : mSourceLayers )
  {
    // Both parts go into one arg() call. With chained calls, a "%20" in the first encoded part
    // could be taken for a place marker by the second.
    if ( l.isReferenced() )
      items << QStringLiteral( "layer_ref=%1:%2" ).arg( encodePart( l.reference() ), encodePart( l.name() ) );
    else
    {
      QString item = QStringLiteral( "layer=%1:%2:%3" ).arg( encodePart( l.provider() ), encodePart( l.source() ), encodePart( l.name() ) );
      if ( !l.encoding().isEmpty() )
        item += QLatin1Char( ':' ) + encodePart( l.encoding() );
      items << item;
    }
  }
  if ( !mQuery.isEmpty() )
    items << QStringLiteral( "query=" ) + encodePart( mQuery );
  if ( !mUid.isEmpty() )
    items << QStringLiteral( "uid=" ) + encodePart( mUid );
  // A layer without geometry is written as such even if a geometry field name is set.
  if ( mGeometryWkbType == VlmWkbTypes::NoGeometry )
    items << QStringLiteral( "nogeometry" );
  else if ( !mGeometryField.isEmpty() )
  {
    // The encoded name is joined with + and kept out of the chained arg() calls, which handle only
    // the two numbers.
    QString item = QStringLiteral( "geometry=" ) + encodePart( mGeometryField );
    if ( hasDefinedGeometry() )
      item += QStringLiteral( ":%1:%2" ).arg( static_cast<int>( mGeometryWkbType ) ).arg( mGeometrySrid );
    items << item;
  }
  for ( int fi = 0; fi < mFields.count(); ++fi )
  {
    const VlmField f = mFields.at( fi );
    QString type;
    switch ( f.type() )
    {
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
      case QVariant::Bool:
        type = QStringLiteral( "int" );
        break;
      case QVariant::Double:
        type = QStringLiteral( "real" );
        break;
      // Types without a case, such as dates, are written as text, since the format knows only int,
      // real and text.
      default:
        type = QStringLiteral( "text" );
        break;
    }
    items << QStringLiteral( "field=%1:%2" ).arg( encodePart( f.name() ), type );
  }
  if ( mLazy )
    items << QStringLiteral( "lazy" );
  // The items are already encoded, so strict parsing is used instead of the tolerant mode that
  // would try to correct them.
  url.setQuery( items.join( QLatin1Char( '&' ) ), QUrl::StrictMode );
  return url;
}

QString VlmVirtualLayerDefinition::toString() const
{
  return QString::fromUtf8( toUrl().toEncoded() );
}
