/*
 * Applies literal find-and-replace rules to text, stores such rule lists as XML attributes, and
 * offers stateless helpers for changing case, comparing strings, linking addresses and wrapping
 * lines. A collection feeds its input through its rules in turn, so list order affects the result.
 * For storage each rule becomes a string map, which is written as one element and rebuilt from
 * that element's attributes. The helpers keep nothing between calls apart from constant word lists
 * and patterns, and they return new strings or numbers without changing their input.
 */
#include "vlmstringutils.h"

#include <QDomDocument>
#include <QDomElement>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>

#include <algorithm>

VlmStringReplacement::VlmStringReplacement( const QString &match, const QString &replacement, bool caseSensitive, bool wholeWordOnly )
  : mMatch( match )
  , mReplacement( replacement )
  , mCaseSensitive( caseSensitive )
  , mWholeWordOnly( wholeWordOnly )
{
  // The pattern is built once here, and only whole-word rules use it. Escaping keeps characters
  // such as a dot or a bracket in the search text literal.
  if ( mWholeWordOnly )
    mRx = QRegExp( QStringLiteral( "\\b%1\\b" ).arg( QRegExp::escape( mMatch ) ),
                   mCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive );
}

QString VlmStringReplacement::process( const QString &input ) const
{
  QString result = input;
  // An empty search text turns the rule into a no-op. QString::replace would otherwise insert the
  // replacement around every character.
  if ( mMatch.isEmpty() )
    return result;
  if ( !mWholeWordOnly )
    return result.replace( mMatch, mReplacement, mCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive );
  // QRegExp::replace treats backslashes in the replacement as back references; the rule's
  // replacement is literal text.
  QRegExp rx( mRx );
  // Output is collected separately and the search runs on the unchanged input, so inserted text is
  // never matched again. Replacing "a" with "a a" in "a b a" copies nothing plus "a a", then " b "
  // plus "a a", giving "a a b a a".
  QString out;
  int pos = 0;
  int last = 0;
  while ( ( pos = rx.indexIn( result, pos ) ) != -1 )
  {
    out += result.mid( last, pos - last ) + mReplacement;
    // The search resumes behind the matched text. The lower bound of 1 makes the loop advance on
    // each pass.
    pos += std::max( 1, rx.matchedLength() );
    last = pos;
  }
  // Adds the text behind the last match, which is the whole input when nothing matched.
  out += result.mid( last );
  return out;
}

// Flags are stored as "1" or "0", the form fromProperties() compares against. The keys become XML
// attribute names in writeXml(), so renaming one makes stored rules lose that value.
QMap<QString, QString> VlmStringReplacement::properties() const
{
  QMap<QString, QString> map;
  map.insert( QStringLiteral( "match" ), mMatch );
  map.insert( QStringLiteral( "replace" ), mReplacement );
  map.insert( QStringLiteral( "caseSensitive" ), mCaseSensitive ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  map.insert( QStringLiteral( "wholeWord" ), mWholeWordOnly ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  return map;
}

// Missing keys fall back to empty text and false flags, so a map without "match" yields a rule
// that changes nothing. Only the exact text "1" counts as true; "true" reads as false.
VlmStringReplacement VlmStringReplacement::fromProperties( const QMap<QString, QString> &properties )
{
  return VlmStringReplacement( properties.value( QStringLiteral( "match" ) ),
                               properties.value( QStringLiteral( "replace" ) ),
                               properties.value( QStringLiteral( "caseSensitive" ), QStringLiteral( "0" ) ) == QLatin1String( "1" ),
                               properties.value( QStringLiteral( "wholeWord" ), QStringLiteral( "0" ) ) == QLatin1String( "1" ) );
}

QString VlmStringReplacementCollection::process( const QString &input ) const
{
  QString result = input;
  // Each rule sees the output of the one before: with a to b followed by b to c, the input "a"
  // ends as "c".
  for ( const VlmStringReplacement &r : mReplacements )
    result = r.process( result );
  return result;
}

void VlmStringReplacementCollection::writeXml( QDomElement &elem, QDomDocument &doc ) const
{
  for ( const VlmStringReplacement &r : mReplacements )
  {
    QDomElement child = doc.createElement( QStringLiteral( "replacement" ) );
    const QMap<QString, QString> props = r.properties();
    for ( auto it = props.constBegin(); it != props.constEnd(); ++it )
      child.setAttribute( it.key(), it.value() );
    // Children are appended and existing ones stay, so writing twice into the same element stores
    // the rules twice.
    elem.appendChild( child );
  }
}

void VlmStringReplacementCollection::readXml( const QDomElement &elem )
{
  // The old rules go first, so an element without any "replacement" entries leaves the collection
  // empty. Entries are then read in document order, which keeps the order in which the rules
  // apply.
  mReplacements.clear();
  const QDomNodeList nodes = elem.elementsByTagName( QStringLiteral( "replacement" ) );
  for ( int i = 0; i < nodes.count(); ++i )
  {
    const QDomNamedNodeMap attrs = nodes.at( i ).toElement().attributes();
    QMap<QString, QString> props;
    for ( int j = 0; j < attrs.count(); ++j )
    {
      const QDomAttr a = attrs.item( j ).toAttr();
      props.insert( a.name(), a.value() );
    }
    mReplacements.append( VlmStringReplacement::fromProperties( props ) );
  }
}

QString VlmStringUtils::capitalize( const QString &string, Capitalization capitalization )
{
  if ( string.isEmpty() )
    return QString();

  switch ( capitalization )
  {
    case MixedCase:
      return string;
    case AllUppercase:
      return string.toUpper();
    case AllLowercase:
      return string.toLower();
    case ForceFirstLetterToCapital:
    {
      // The first letter of each word becomes a capital; the rest is left alone.
      QString temp = string;
      // Any character that is neither letter nor number ends a word. A digit can open one, so
      // "map_unit 2a" becomes "Map_Unit 2a": the 2 uses up the word start and the a stays small.
      bool wordStart = true;
      for ( int i = 0; i < temp.length(); ++i )
      {
        if ( temp.at( i ).isLetterOrNumber() )
        {
          if ( wordStart )
            temp[i] = temp.at( i ).toUpper();
          wordStart = false;
        }
        else
          wordStart = true;
      }
      return temp;
    }
    case TitleCase:
    {
      // Words become capitalised except short connecting words inside the text.
      static const QStringList smallWords = { QStringLiteral( "a" ), QStringLiteral( "an" ), QStringLiteral( "and" ),
                                              QStringLiteral( "as" ), QStringLiteral( "at" ), QStringLiteral( "but" ),
                                              QStringLiteral( "by" ), QStringLiteral( "for" ), QStringLiteral( "if" ),
                                              QStringLiteral( "in" ), QStringLiteral( "nor" ), QStringLiteral( "of" ),
                                              QStringLiteral( "on" ), QStringLiteral( "or" ), QStringLiteral( "the" ),
                                              QStringLiteral( "to" ), QStringLiteral( "vs" ), QStringLiteral( "via" ) };
      // Splitting keeps the empty parts between neighbouring spaces, so joining with a space at
      // the end restores the original spacing.
      const QStringList parts = string.split( QLatin1Char( ' ' ) );
      QStringList out;
      for ( int i = 0; i < parts.size(); ++i )
      {
        const QString word = parts.at( i );
        // The first and last parts are capitalised even when they are small words. "lord OF the
        // rings" gives "Lord of the Rings". Only the first letter of other words changes, so an
        // acronym keeps its capitals.
        const bool isFirstOrLast = i == 0 || i == parts.size() - 1;
        if ( !isFirstOrLast && smallWords.contains( word.toLower() ) )
          out << word.toLower();
        else if ( !word.isEmpty() )
          out << word.at( 0 ).toUpper() + word.mid( 1 );
        else
          out << word;
      }
      return out.join( QLatin1Char( ' ' ) );
    }
  }
  // Reached only for a value outside the cases above, which leaves the text unchanged.
  return string;
}

// Works in a single pass, so the ampersands it inserts are not encoded again, while text that is
// already encoded gets encoded a second time. Characters above 160 become decimal references, for
// example 233 for é; 160 itself is copied as it is.
QString VlmStringUtils::ampersandEncode( const QString &string )
{
  QString encoded;
  for ( const QChar ch : string )
  {
    if ( ch.unicode() > 160 )
      encoded += QStringLiteral( "&#%1;" ).arg( static_cast<int>( ch.unicode() ) );
    else if ( ch.unicode() == 38 )
      encoded += QLatin1String( "&amp;" );
    else if ( ch.unicode() == 60 )
      encoded += QLatin1String( "&lt;" );
    else if ( ch.unicode() == 62 )
      encoded += QLatin1String( "&gt;" );
    else if ( ch.unicode() == 34 )
      encoded += QLatin1String( "&quot;" );
    else if ( ch.unicode() == 39 )
      encoded += QLatin1String( "&apos;" );
    else
      encoded += ch;
  }
  return encoded;
}

int VlmStringUtils::levenshteinDistance( const QString &string1, const QString &string2, bool caseSensitive )
{
  const QString s1 = caseSensitive ? string1 : string1.toLower();
  const QString s2 = caseSensitive ? string2 : string2.toLower();
  const int n = s1.length();
  const int m = s2.length();
  if ( n == 0 )
    return m;
  if ( m == 0 )
    return n;
  // Two rows replace the full distance table. While row i is computed, prev[j] holds the distance
  // between the first i - 1 characters of s1 and the first j of s2. Row 0 is j, the insertions
  // needed to build j characters from nothing.
  QVector<int> prev( m + 1 );
  QVector<int> cur( m + 1 );
  for ( int j = 0; j <= m; ++j )
    prev[j] = j;
  for ( int i = 1; i <= n; ++i )
  {
    cur[0] = i;
    for ( int j = 1; j <= m; ++j )
    {
      const int cost = s1.at( i - 1 ) == s2.at( j - 1 ) ? 0 : 1;
      // Takes the cheapest of deletion, insertion and substitution. For "cat" and "cut" at i = 2,
      // j = 2 the candidates are 2, 2 and 0 + 1, so the differing letter costs 1, and the matching
      // t carries that 1 to the result.
      cur[j] = std::min( { prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost } );
    }
    std::swap( prev, cur );
  }
  // The swap after each row leaves the finished last row in prev, not in cur.
  return prev[m];
}

QString VlmStringUtils::longestCommonSubstring( const QString &string1, const QString &string2, bool caseSensitive )
{
  if ( string1.isEmpty() || string2.isEmpty() )
    return QString();
  const QString s1 = caseSensitive ? string1 : string1.toLower();
  const QString s2 = caseSensitive ? string2 : string2.toLower();
  const int n = s1.length();
  const int m = s2.length();
  QVector<int> prev( m + 1, 0 );
  QVector<int> cur( m + 1, 0 );
  int best = 0;
  int bestEnd = 0;
  for ( int i = 1; i <= n; ++i )
  {
    for ( int j = 1; j <= m; ++j )
    {
      if ( s1.at( i - 1 ) == s2.at( j - 1 ) )
      {
        // cur[j] is the length of the common run ending at both current characters, so it extends
        // the diagonal entry; a mismatch resets it to 0. The strict comparison below keeps the run
        // that ends first in string1 when lengths tie.
        cur[j] = prev[j - 1] + 1;
        if ( cur[j] > best )
        {
          best = cur[j];
          bestEnd = i;
        }
      }
      else
        cur[j] = 0;
    }
    std::swap( prev, cur );
    std::fill( cur.begin(), cur.end(), 0 );
  }
  // Cuts from the original string1, so its letter case survives a case-insensitive search.
  // "ABCxyz" and "zabc" give best 3 and bestEnd 3, hence "ABC". Without a common character both
  // are 0 and the result is empty.
  return string1.mid( bestEnd - best, best );
}

int VlmStringUtils::hammingDistance( const QString &string1, const QString &string2, bool caseSensitive )
{
  // The value -1 cannot be mistaken for a count; two empty strings have distance 0.
  if ( string1.length() != string2.length() )
    return -1;
  const QString s1 = caseSensitive ? string1 : string1.toLower();
  const QString s2 = caseSensitive ? string2 : string2.toLower();
  int distance = 0;
  for ( int i = 0; i < s1.length(); ++i )
    if ( s1.at( i ) != s2.at( i ) )
      ++distance;
  return distance;
}

QString VlmStringUtils::soundex( const QString &string )
{
  if ( string.isEmpty() )
    return QString();

  QString tmp = string.toUpper();
  // Only the letters A to Z take part. Text without any gives an empty result instead of a code
  // made of padding.
  tmp.remove( QRegularExpression( QStringLiteral( "[^A-Z]" ) ) );
  if ( tmp.isEmpty() )
    return QString();

  auto code = []( QChar c ) -> QChar
  {
    switch ( c.toLatin1() )
    {
      case 'B': case 'F': case 'P': case 'V':
        return QLatin1Char( '1' );
      case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z':
        return QLatin1Char( '2' );
      case 'D': case 'T':
        return QLatin1Char( '3' );
      case 'L':
        return QLatin1Char( '4' );
      case 'M': case 'N':
        return QLatin1Char( '5' );
      case 'R':
        return QLatin1Char( '6' );
      case 'H': case 'W':
        return QLatin1Char( 'h' );
      default:
        return QLatin1Char( '0' );
    }
  };

  QString result( tmp.at( 0 ) );
  // The first letter's own code counts as already used, so in "Pfister" the f, which shares code 1
  // with P, adds nothing and the result is "P236".
  QChar last = code( tmp.at( 0 ) );
  for ( int i = 1; i < tmp.length() && result.length() < 4; ++i )
  {
    const QChar c = code( tmp.at( i ) );
    if ( c == QLatin1Char( 'h' ) )
      continue; // H and W do not separate equal codes
    if ( c != QLatin1Char( '0' ) && c != last )
      result += c;
    // Vowels set this to 0, so equal codes on both sides of a vowel both count: "Tutt" gives
    // "T300". In "Ashcraft" the skipped h leaves the 2 of s in place, c adds nothing, and the
    // result is "A261".
    last = c;
  }
  while ( result.length() < 4 )
    result += QLatin1Char( '0' );
  return result;
}

QString VlmStringUtils::insertLinks( const QString &string, bool *foundLinks )
{
  QString converted = string;
  bool found = false;

  static const QRegularExpression urlRegEx( QStringLiteral( "(\\b(([\\w-]+://?|www[.])[^\\s()<>]+(?:\\([\\w\\d]+\\)|([^!\"#$%&'()*+,\\-./:;<=>?@[\\\\\\]^_`{|}~\\s]|/))))" ) );
  static const QRegularExpression emailRegEx( QStringLiteral( "([\\w._%+-]+@[\\w.-]+\\.[A-Za-z]+)" ) );

  int offset = 0;
  QRegularExpressionMatch match;
  while ( ( match = urlRegEx.match( converted, offset ) ).hasMatch() )
  {
    found = true;
    const QString url = match.captured( 1 );
    QString protoUrl = url;
    if ( match.captured( 3 ) == QLatin1String( "www." ) )
      protoUrl = QStringLiteral( "http://%1" ).arg( url );
    // Passing both values in one arg() call fills the markers together, so a percent sequence
    // inside the address is not mistaken for the second marker.
    const QString anchor = QStringLiteral( "<a href=\"%1\">%2</a>" ).arg( protoUrl.toHtmlEscaped(), url.toHtmlEscaped() );
    converted.replace( match.capturedStart( 1 ), url.length(), anchor );
    // Continues behind the new anchor. Searching inside it would find the same address again in
    // the href and never finish.
    offset = match.capturedStart( 1 ) + anchor.length();
  }

  // The second pass starts from the beginning again, as mail addresses may stand before web
  // addresses.
  offset = 0;
  while ( ( match = emailRegEx.match( converted, offset ) ).hasMatch() )
  {
    const QString email = match.captured( 1 );
    // Skip addresses that already sit inside a link inserted above.
    const int start = match.capturedStart( 1 );
    // The address lies inside a link when the nearest opening tag before it comes later than the
    // nearest closing one. Anchors already present in the input count too.
    const int lastOpen = converted.lastIndexOf( QLatin1String( "<a " ), start );
    const int lastClose = converted.lastIndexOf( QLatin1String( "</a>" ), start );
    if ( lastOpen != -1 && lastOpen > lastClose )
    {
      offset = start + email.length();
      continue;
    }
    found = true;
    const QString anchor = QStringLiteral( "<a href=\"mailto:%1\">%1</a>" ).arg( email.toHtmlEscaped() );
    converted.replace( start, email.length(), anchor );
    offset = start + anchor.length();
  }

  // The flag is optional, and is written as false when no link was inserted.
  if ( foundLinks )
    *foundLinks = found;
  return converted;
}

QString VlmStringUtils::wordWrap( const QString &string, int length, bool useMaxLineLength, const QString &customDelimiter )
{
  if ( string.isEmpty() || length == 0 )
    return string;

  QString newstr;
  QRegularExpression rx;
  int delimiterLength = 0;
  if ( !customDelimiter.isEmpty() )
  {
    // Escaping makes the custom delimiter match literally, even if it contains pattern characters.
    rx.setPattern( QRegularExpression::escape( customDelimiter ) );
    delimiterLength = customDelimiter.length();
  }
  else
  {
    // Matches one whitespace character or a zero width space, hence the delimiter length of 1.
    rx.setPattern( QStringLiteral( "[\\s\\x{200B}]" ) );
    delimiterLength = 1;
  }

  // Each existing line is wrapped on its own, so its length count starts afresh.
  const QStringList lines = string.split( QLatin1Char( '\n' ) );
  for ( int i = 0; i < lines.size(); ++i )
  {
    const QString line = lines.at( i );
    int strLength = line.length();
    // Where the search for the next delimiter starts: |length| characters on, computed
    // without overflowing for the extreme lengths (INT_MIN has no int magnitude).
    auto searchFrom = [strLength, length]( int from )
    {
      return static_cast<int>( std::min<qint64>( from + std::abs( static_cast<qint64>( length ) ), strLength ) );
    };
    int strCurrent = 0;
    int strHit = 0;
    int lastHit = 0;

    while ( strCurrent < strLength )
    {
      if ( useMaxLineLength )
      {
        // Find the last delimiter before the maximum length.
        if ( static_cast<qint64>( strCurrent ) + length >= strLength )
        {
          newstr.append( line.mid( strCurrent ) );
          break;
        }
        // The search runs backwards from the limit and includes it, so a line may be exactly the
        // maximum long. "ab cd ef" at 5 finds the space at index 5 and gives "ab cd" and "ef".
        strHit = line.lastIndexOf( rx, strCurrent + length );
        if ( strHit == lastHit || strHit == -1 || strHit < strCurrent )
        {
          // No delimiter before the limit: break at the next one.
          strHit = line.indexOf( rx, searchFrom( strCurrent ) );
        }
        // Remembered so that finding the same delimiter again counts as finding none.
        lastHit = strHit;
      }
      else
      {
        // In minimum mode the line breaks at the first delimiter at or after the given length: "ab
        // cd ef" at 3 skips the space at 2 and breaks at 5.
        strHit = line.indexOf( rx, searchFrom( strCurrent ) );
      }
      if ( strHit > -1 )
      {
        newstr.append( line.mid( strCurrent, strHit - strCurrent ) );
        newstr.append( QLatin1Char( '\n' ) );
        // The delimiter is replaced by the line break, so its full length is skipped.
        strCurrent = strHit + delimiterLength;
      }
      else
      {
        newstr.append( line.mid( strCurrent ) );
        strCurrent = strLength;
      }
    }
    // Restores the breaks removed by the split, without adding one after the last line.
    if ( i < lines.size() - 1 )
      newstr.append( QLatin1Char( '\n' ) );
  }
  return newstr;
}
