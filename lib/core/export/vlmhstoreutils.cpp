/*
 * Converts between a variant map and hstore text. build() quotes every key and non-null value,
 * while parse() also accepts bare words and spaces between tokens. The parser moves one shared
 * position through the string by way of readToken() and skipSpace(), and stops at the first thing
 * it can't read, keeping the pairs found so far.
 */
#include "vlmhstoreutils.h"

#include <QStringList>

namespace
{
  QString quote( const QString &s )
  {
    QString out = s;
    // Backslashes must be doubled first; in the other order the ones added before quotes would be
    // doubled as well. The text a"b becomes a\"b.
    out.replace( '\\', QLatin1String( "\\\\" ) ).replace( '"', QLatin1String( "\\\"" ) );
    return '"' + out + '"';
  }

  //! Reads one token at \a pos: a quoted string (\a quoted set) or a bare word.
  bool readToken( const QString &s, int &pos, QString &token, bool &quoted )
  {
    const int n = s.size();
    while ( pos < n && s.at( pos ).isSpace() )
      ++pos;
    if ( pos >= n )
      return false;
    token.clear();
    if ( s.at( pos ) == '"' )
    {
      quoted = true;
      ++pos;
      while ( pos < n )
      {
        const QChar c = s.at( pos );
        // A backslash makes the next character literal, whatever it is, which undoes quote().
        if ( c == '\\' && pos + 1 < n )
        {
          token += s.at( pos + 1 );
          pos += 2;
          continue;
        }
        if ( c == '"' )
        {
          ++pos;
          return true;
        }
        token += c;
        ++pos;
      }
      return false; // unterminated
    }
    quoted = false;
    while ( pos < n )
    {
      const QChar c = s.at( pos );
      // A single '=' belongs to a bare word; only "=>" ends it, so a=b=>c reads as key a=b and
      // value c.
      if ( c.isSpace() || c == ',' || ( c == '=' && pos + 1 < n && s.at( pos + 1 ) == '>' ) )
        break;
      token += c;
      ++pos;
    }
    return !token.isEmpty();
  }

  void skipSpace( const QString &s, int &pos )
  {
    while ( pos < s.size() && s.at( pos ).isSpace() )
      ++pos;
  }
}

QString VlmHstoreUtils::build( const QVariantMap &map )
{
  QStringList pairs;
  for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
  {
    const QVariant &v = it.value();
    // The two-argument arg() replaces both places in one pass, so a "%2" inside a key is left
    // alone.
    pairs << QStringLiteral( "%1=>%2" ).arg( quote( it.key() ), ( !v.isValid() || v.isNull() ) ? QStringLiteral( "NULL" ) : quote( v.toString() ) );
  }
  return pairs.join( ',' );
}

QVariantMap VlmHstoreUtils::parse( const QString &string )
{
  QVariantMap map;
  int pos = 0;
  const int n = string.size();
  while ( pos < n )
  {
    QString key, value;
    bool keyQuoted = false, valueQuoted = false;
    if ( !readToken( string, pos, key, keyQuoted ) )
      break;
    skipSpace( string, pos );
    if ( !string.midRef( pos ).startsWith( QLatin1String( "=>" ) ) )
      break;
    pos += 2;
    if ( !readToken( string, pos, value, valueQuoted ) )
      break;
    // Only a bare NULL, in any case, means null; a quoted "NULL" is ordinary text. For a repeated
    // key the last pair wins.
    if ( !valueQuoted && value.compare( QLatin1String( "NULL" ), Qt::CaseInsensitive ) == 0 )
      map.insert( key, QVariant() );
    else
      map.insert( key, value );
    skipSpace( string, pos );
    if ( pos < n )
    {
      if ( string.at( pos ) != ',' )
        break;
      ++pos;
    }
  }
  return map;
}
