/*
 * Converts the description of a data source between separate fields and text made of
 * space-separated key=value items. The constructor parses such text with readValue() and
 * readIdentifier(); uri() writes it, taking the connection part from connectionInfo() and putting
 * the SQL last, because the parser takes everything after "sql=" as SQL. Keys without a field of
 * their own go to the multi-map mParams, which the parameter methods share. encodedUri() and
 * setEncodedUri() handle a second form, a percent-encoded query holding only the parameters, user
 * name, password and authentication id.
 */
#include "vlmdatasourceuri.h"

#include "vlmmessagelog.h"

#include <algorithm>

#include <QUrl>
#include <QUrlQuery>

namespace
{
  QString escape( const QString &value )
  {
    QString v = value;
    // Backslashes are doubled before quotes are escaped; in the other order the backslash added
    // for a quote would be doubled as well. The value it's becomes 'it\'s', which readValue()
    // turns back into it's.
    v.replace( '\\', QLatin1String( "\\\\" ) );
    v.replace( '\'', QLatin1String( "\\'" ) );
    return QStringLiteral( "'%1'" ).arg( v );
  }

  // a value at position i: quoted (single or double, backslash escapes) or up to the next space
  QString readValue( const QString &text, int &i )
  {
    // The index i is moved past what was read, closing quote included, so the caller goes on from
    // there.
    QString value;
    if ( i < text.size() && ( text.at( i ) == '\'' || text.at( i ) == '"' ) )
    {
      const QChar quote = text.at( i++ );
      while ( i < text.size() && text.at( i ) != quote )
      {
        // The backslash is dropped and the next character taken literally, so an escaped quote
        // does not end the value.
        if ( text.at( i ) == '\\' && i + 1 < text.size() )
          ++i;
        value += text.at( i++ );
      }
      ++i; // the closing quote
      return value;
    }
    // Unquoted text is taken as it stands, and a backslash has no special meaning in it.
    while ( i < text.size() && !text.at( i ).isSpace() )
      value += text.at( i++ );
    return value;
  }

  QString quotedIdentifier( const QString &id )
  {
    QString v = id;
    // SQL doubles a quote inside a quoted identifier: a"b is written as "a""b".
    v.replace( '"', QLatin1String( "\"\"" ) );
    return QStringLiteral( "\"%1\"" ).arg( v );
  }

  // "schema"."table" or "table", doubled quotes inside identifiers
  QString readIdentifier( const QString &text, int &i )
  {
    QString id;
    if ( i < text.size() && text.at( i ) == '"' )
    {
      ++i;
      while ( i < text.size() )
      {
        if ( text.at( i ) == '"' )
        {
          // Two quotes in a row stand for one quote in the name, while a single one ends it.
          // Reading "a""b".c returns a"b and leaves i on the dot.
          if ( i + 1 < text.size() && text.at( i + 1 ) == '"' )
          {
            id += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        id += text.at( i++ );
      }
      return id;
    }
    // An unquoted name also ends at a dot, which is what separates schema from table; a name that
    // contains a dot must be quoted.
    while ( i < text.size() && !text.at( i ).isSpace() && text.at( i ) != '.' )
      id += text.at( i++ );
    return id;
  }
} // namespace

VlmDataSourceUri::VlmDataSourceUri( const QString &u )
{
  const QString uri = u;
  int i = 0;
  while ( i < uri.size() )
  {
    while ( i < uri.size() && uri.at( i ).isSpace() )
      ++i;
    if ( i >= uri.size() )
      break;
    QString key;
    while ( i < uri.size() && uri.at( i ) != '=' && !uri.at( i ).isSpace() )
      key += uri.at( i++ );
    if ( i >= uri.size() || uri.at( i ) != '=' )
      continue; // a word without a value: ignored
    ++i;

    // This test comes before any value is read, because SQL holds spaces and equal signs of its
    // own: "sql=a = 1 AND b = 2" must stay in one piece.
    if ( key == QLatin1String( "sql" ) )
    {
      // the SQL is the rest of the text
      mSql = uri.mid( i ).trimmed();
      break;
    }
    if ( key == QLatin1String( "table" ) )
    {
      // For table="public"."roads" (geom) the first identifier is public; the dot after it makes
      // that the schema, roads becomes the table and geom the geometry column.
      const QString first = readIdentifier( uri, i );
      if ( i < uri.size() && uri.at( i ) == '.' )
      {
        ++i;
        mSchema = first;
        mTable = readIdentifier( uri, i );
      }
      else
      {
        mSchema.clear();
        mTable = first;
      }
      // an optional geometry column in parentheses
      int j = i;
      // The search for a parenthesis uses its own index: i moves only when a complete pair is
      // found, otherwise parsing resumes right after the table name.
      while ( j < uri.size() && uri.at( j ).isSpace() )
        ++j;
      if ( j < uri.size() && uri.at( j ) == '(' )
      {
        const int close = uri.indexOf( ')', j );
        if ( close > j )
        {
          mGeometryColumn = uri.mid( j + 1, close - j - 1 );
          i = close + 1;
        }
      }
      continue;
    }

    const QString value = readValue( uri, i );
    // When a known key is repeated, the later item wins; host and hostaddr share one field in the
    // same way. An unknown key keeps all its values in mParams.
    if ( key == QLatin1String( "dbname" ) )
      mDatabase = value;
    else if ( key == QLatin1String( "host" ) )
      mHost = value;
    else if ( key == QLatin1String( "hostaddr" ) )
      mHost = value;
    else if ( key == QLatin1String( "port" ) )
      mPort = value;
    else if ( key == QLatin1String( "driver" ) )
      mDriver = value;
    else if ( key == QLatin1String( "service" ) )
      mService = value;
    else if ( key == QLatin1String( "user" ) || key == QLatin1String( "username" ) )
      mUsername = value;
    else if ( key == QLatin1String( "password" ) )
      mPassword = value;
    else if ( key == QLatin1String( "authcfg" ) )
      mAuthConfigId = value;
    else if ( key == QLatin1String( "sslmode" ) )
      mSSLmode = decodeSslMode( value );
    else if ( key == QLatin1String( "key" ) )
      mKeyColumn = value;
    else if ( key == QLatin1String( "srid" ) )
      mSrid = value;
    else if ( key == QLatin1String( "type" ) )
      mWkbType = VlmWkbTypes::parseType( value );
    else if ( key == QLatin1String( "estimatedmetadata" ) )
      mUseEstimatedMetadata = value == QLatin1String( "true" );
    else if ( key == QLatin1String( "selectatid" ) )
      mSelectAtIdDisabled = value == QLatin1String( "false" );
    else
      mParams.insert( key, value );
  }
}

QString VlmDataSourceUri::connectionInfo( bool expandAuthConfig ) const
{
  // An authentication configuration stays a reference: no text made here carries its
  // credentials, only the connection that needs them expands them (see uri()).
  Q_UNUSED( expandAuthConfig )
  QStringList items;
  if ( !mDatabase.isEmpty() )
    items << QStringLiteral( "dbname=" ) + escape( mDatabase );
  // A service name takes the place of host and port: with a service set, neither of them is
  // written even when filled in.
  if ( !mService.isEmpty() )
    items << QStringLiteral( "service=" ) + escape( mService );
  else if ( !mHost.isEmpty() )
    items << QStringLiteral( "host=" ) + mHost;
  if ( mService.isEmpty() && !mPort.isEmpty() )
    items << QStringLiteral( "port=" ) + mPort;
  if ( !mDriver.isEmpty() )
    items << QStringLiteral( "driver=" ) + escape( mDriver );
  if ( !mUsername.isEmpty() )
    items << QStringLiteral( "user=" ) + escape( mUsername );
  if ( !mPassword.isEmpty() )
    items << QStringLiteral( "password=" ) + escape( mPassword );
  // The mode is written only when it differs from prefer, which is also what decodeSslMode()
  // returns for an empty text.
  if ( mSSLmode != SslPrefer )
    items << QStringLiteral( "sslmode=" ) + encodeSslMode( mSSLmode );
  if ( !mAuthConfigId.isEmpty() )
    items << QStringLiteral( "authcfg=" ) + mAuthConfigId;
  return items.join( ' ' );
}

QString VlmDataSourceUri::uri( bool expandAuthConfig ) const
{
  QString text = connectionInfo( expandAuthConfig );
  // Puts a space before an item unless the text is still empty, so the result never begins with a
  // separator.
  auto add = [&text]( const QString & item )
  {
    if ( !text.isEmpty() )
      text += ' ';
    text += item;
  };
  if ( !mKeyColumn.isEmpty() )
    add( QStringLiteral( "key=" ) + escape( mKeyColumn ) );
  if ( mUseEstimatedMetadata )
    add( QStringLiteral( "estimatedmetadata=true" ) );
  if ( !mSrid.isEmpty() )
    add( QStringLiteral( "srid=" ) + mSrid );
  if ( mWkbType != VlmWkbTypes::Unknown && mWkbType != VlmWkbTypes::NoGeometry )
    add( QStringLiteral( "type=" ) + VlmWkbTypes::displayString( mWkbType ) );
  // The field holds the negation of the key: the constructor sets it on selectatid=false, and only
  // that form is written.
  if ( mSelectAtIdDisabled )
    add( QStringLiteral( "selectatid=false" ) );
  for ( const QString &key : mParams.uniqueKeys() )
  {
    // The parser ends a key at the first space or equal sign, so such a key could not be read
    // back.
    if ( key.contains( '=' ) || key.contains( ' ' ) )
      continue;
    // A key with several values is written once for each value, in the order they were added.
    for ( const QString &value : params( key ) )
      add( key + '=' + escape( value ) );
  }
  if ( !mTable.isEmpty() )
  {
    QString table = QStringLiteral( "table=" ) + quotedTablename();
    if ( !mGeometryColumn.isEmpty() )
      table += QStringLiteral( " (%1)" ).arg( mGeometryColumn );
    add( table );
  }
  // Once a table is named, "sql=" is written even with an empty filter. It must stay the last
  // item, since anything after it would be read back as SQL.
  if ( !mSql.isEmpty() || !mTable.isEmpty() )
    add( QStringLiteral( "sql=" ) + mSql );
  return text;
}

QByteArray VlmDataSourceUri::encodedUri() const
{
  QUrlQuery query;
  // Keys and values are percent-encoded before they enter the query, so that a delimiter inside
  // them does not split an item: the value a&b travels as a%26b.
  for ( const QString &key : mParams.uniqueKeys() )
    for ( const QString &value : params( key ) )
      query.addQueryItem( QString::fromUtf8( QUrl::toPercentEncoding( key ) ),
                          QString::fromUtf8( QUrl::toPercentEncoding( value ) ) );
  if ( !mUsername.isEmpty() )
    query.addQueryItem( QStringLiteral( "username" ), QString::fromUtf8( QUrl::toPercentEncoding( mUsername ) ) );
  if ( !mPassword.isEmpty() )
    query.addQueryItem( QStringLiteral( "password" ), QString::fromUtf8( QUrl::toPercentEncoding( mPassword ) ) );
  if ( !mAuthConfigId.isEmpty() )
    query.addQueryItem( QStringLiteral( "authcfg" ), QString::fromUtf8( QUrl::toPercentEncoding( mAuthConfigId ) ) );
  return query.toString( QUrl::FullyEncoded ).toLatin1();
}

void VlmDataSourceUri::setEncodedUri( const QByteArray &uri )
{
  // Only what encodedUri() writes is cleared and replaced; host, database, table and the other
  // fields keep their values.
  mParams.clear();
  mUsername.clear();
  mPassword.clear();
  mAuthConfigId.clear();
  const QUrlQuery query( QString::fromLatin1( uri ) );
  // The query is split into items before decoding, so a%26b comes back as the single value a&b.
  const auto items = query.queryItems( QUrl::FullyDecoded );
  for ( const auto &item : items )
  {
    if ( item.first == QLatin1String( "username" ) )
      mUsername = item.second;
    else if ( item.first == QLatin1String( "password" ) )
      mPassword = item.second;
    else if ( item.first == QLatin1String( "authcfg" ) )
      mAuthConfigId = item.second;
    else
      mParams.insert( item.first, item.second );
  }
}

void VlmDataSourceUri::setEncodedUri( const QString &uri )
{
  // Percent-encoded text is plain ASCII, which Latin-1 carries without loss.
  setEncodedUri( uri.toLatin1() );
}

QString VlmDataSourceUri::quotedTablename() const
{
  // Without a schema the name stays unqualified, instead of gaining an empty quoted part and a
  // dot.
  if ( mSchema.isEmpty() )
    return quotedIdentifier( mTable );
  return quotedIdentifier( mSchema ) + '.' + quotedIdentifier( mTable );
}

void VlmDataSourceUri::setParam( const QString &key, const QString &value )
{
  // a multi-map puts a new value in front of the key's older ones; params() reverses them,
  // so that the values of one key come back in the order they were added
  mParams.insert( key, value );
}

void VlmDataSourceUri::setParam( const QString &key, const QStringList &value )
{
  // The values are added to those the key already has; to replace them, call removeParam() first.
  for ( const QString &v : value )
    mParams.insert( key, v );
}

int VlmDataSourceUri::removeParam( const QString &key )
{
  // Drops all values of the key and returns how many there were, 0 for an unknown key.
  return mParams.remove( key );
}

QString VlmDataSourceUri::param( const QString &key ) const
{
  const QStringList values = params( key );
  // The first value is the one added earliest: after adding a and then b, this returns a. An
  // absent key gives a null string; hasParam() tells it apart from an empty value.
  return values.isEmpty() ? QString() : values.first();
}

QStringList VlmDataSourceUri::params( const QString &key ) const
{
  // a multi-map hands out the values of a key newest first
  QStringList values = mParams.values( key );
  std::reverse( values.begin(), values.end() );
  return values;
}

bool VlmDataSourceUri::hasParam( const QString &key ) const
{
  return mParams.contains( key );
}

void VlmDataSourceUri::setConnection( const QString &aHost, const QString &aPort, const QString &aDatabase,
                                      const QString &aUsername, const QString &aPassword,
                                      VlmDataSourceUri::SslMode sslmode, const QString &authConfigId )
{
  mHost = aHost;
  mPort = aPort;
  mDatabase = aDatabase;
  mUsername = aUsername;
  mPassword = aPassword;
  mSSLmode = sslmode;
  mAuthConfigId = authConfigId;
}

void VlmDataSourceUri::setConnection( const QString &aService, const QString &aDatabase, const QString &aUsername,
                                      const QString &aPassword, VlmDataSourceUri::SslMode sslmode,
                                      const QString &authConfigId )
{
  // Host and port are left alone, but connectionInfo() does not write them while a service is set.
  mService = aService;
  mDatabase = aDatabase;
  mUsername = aUsername;
  mPassword = aPassword;
  mSSLmode = sslmode;
  mAuthConfigId = authConfigId;
}

void VlmDataSourceUri::setDataSource( const QString &aSchema, const QString &aTable, const QString &aGeometryColumn,
                                      const QString &aSql, const QString &aKeyColumn )
{
  // Replaces the table part as a whole and leaves the connection fields alone; an empty argument
  // clears its field.
  mSchema = aSchema;
  mTable = aTable;
  mGeometryColumn = aGeometryColumn;
  mSql = aSql;
  mKeyColumn = aKeyColumn;
}

QString VlmDataSourceUri::removePassword( const QString &aUri )
{
  // password=value, the value quoted or not, wherever it stands
  QString result;
  int i = 0;
  while ( i < aUri.size() )
  {
    const int at = aUri.indexOf( QLatin1String( "password=" ), i );
    // The match counts only at the start of an item. In "mypassword=x" the letter before it shows
    // that it is the tail of another key, so the text is copied up to and including the equal
    // sign, 9 characters from the match, and the search goes on behind it.
    if ( at < 0 || ( at > 0 && !aUri.at( at - 1 ).isSpace() && aUri.at( at - 1 ) != '&' && aUri.at( at - 1 ) != '?' ) )
    {
      if ( at < 0 )
      {
        result += aUri.mid( i );
        break;
      }
      result += aUri.mid( i, at + 9 - i );
      i = at + 9;
      continue;
    }
    result += aUri.mid( i, at - i );
    int j = at + 9;
    // An '&' without any space marks the text as a URL query: "a=1&password=x&b=2" becomes
    // "a=1&b=2", the '&' after the value going with it.
    if ( aUri.contains( '&' ) && !aUri.contains( ' ' ) )
    {
      // a URL query: the item ends at the next '&'
      const int amp = aUri.indexOf( '&', j );
      j = amp < 0 ? aUri.size() : amp + 1;
    }
    else
    {
      // The value is read only to move j past it, with the same quoting rules as the parser. In
      // "user=u password='a b' port=1" the whole quoted part goes, then the spaces after it, which
      // leaves "user=u port=1".
      readValue( aUri, j );
      while ( j < aUri.size() && aUri.at( j ).isSpace() )
        ++j;
    }
    // The loop goes on after the removed item, so further password items are removed too.
    i = j;
  }
  return result.trimmed();
}

QString VlmDataSourceUri::encodeSslMode( VlmDataSourceUri::SslMode sslMode )
{
  switch ( sslMode )
  {
    case SslPrefer:
      return QStringLiteral( "prefer" );
    case SslDisable:
      return QStringLiteral( "disable" );
    case SslAllow:
      return QStringLiteral( "allow" );
    case SslRequire:
      return QStringLiteral( "require" );
    case SslVerifyCa:
      return QStringLiteral( "verify-ca" );
    case SslVerifyFull:
      return QStringLiteral( "verify-full" );
  }
  // Reached only for a number outside the enumeration; the result is then a null string.
  return QString();
}

VlmDataSourceUri::SslMode VlmDataSourceUri::decodeSslMode( const QString &sslMode )
{
  // Case and surrounding spaces do not matter, and each mode is known by two spellings:
  // "Verify-CA" and "SslVerifyCa" both give SslVerifyCa. The first spelling is the one
  // encodeSslMode() writes.
  const QString s = sslMode.trimmed().toLower();
  if ( s.isEmpty() )
    return SslPrefer;
  if ( s == QLatin1String( "prefer" ) || s == QLatin1String( "sslprefer" ) )
    return SslPrefer;
  if ( s == QLatin1String( "disable" ) || s == QLatin1String( "ssldisable" ) )
    return SslDisable;
  if ( s == QLatin1String( "allow" ) || s == QLatin1String( "sslallow" ) )
    return SslAllow;
  if ( s == QLatin1String( "require" ) || s == QLatin1String( "sslrequire" ) )
    return SslRequire;
  if ( s == QLatin1String( "verify-ca" ) || s == QLatin1String( "sslverifyca" ) )
    return SslVerifyCa;
  if ( s == QLatin1String( "verify-full" ) || s == QLatin1String( "sslverifyfull" ) )
    return SslVerifyFull;
  // a misspelled mode must not pass unnoticed as the weaker default
  VlmMessageLog::logMessage( QStringLiteral( "Unknown SSL mode \"%1\"; the connection uses \"prefer\"" ).arg( sslMode ),
                             QStringLiteral( "Data source" ), Velm::Warning );
  return SslPrefer;
}
