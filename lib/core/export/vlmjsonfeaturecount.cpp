#include "vlmjsonfeaturecount.h"

#include <QByteArray>
#include <QFile>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace
{
  //! The bytes of the literals outside strings: numbers, true, false, null, NaN, Infinity.
  struct LiteralBytes
  {
    bool table[256] = {};
    LiteralBytes()
    {
      for ( const char c : QByteArrayLiteral( "0123456789+-.eEtrufalsnNIiy" ) )
        table[static_cast<unsigned char>( c )] = true;
    }
    bool operator[]( unsigned char c ) const { return table[c]; }
  };
  const LiteralBytes literalByte;

  //! The bytes that end the plain run of a string's bytes: its end, an escape, a control byte.
  struct StringStops
  {
    bool table[256] = {};
    StringStops()
    {
      for ( int c = 0; c < 0x20; ++c )
        table[c] = true;
      table[static_cast<unsigned char>( '"' )] = true;
      table[static_cast<unsigned char>( '\\' )] = true;
    }
    bool operator[]( unsigned char c ) const { return table[c]; }
  };
  const StringStops stringStop;

  //! Whether \a t is a JSON number, or one of the literals JSON and GDAL write.
  bool isLiteral( const char *t, int n )
  {
    auto is = [&]( const char *word ) { return static_cast<int>( std::strlen( word ) ) == n && std::memcmp( t, word, n ) == 0; };
    if ( n > 0 && !( ( t[0] >= '0' && t[0] <= '9' ) || t[0] == '-' ) )
      return is( "true" ) || is( "false" ) || is( "null" ) || is( "NaN" ) || is( "Infinity" );
    if ( is( "-Infinity" ) )
      return true;
    int i = 0;
    if ( i < n && t[i] == '-' )
      ++i;
    if ( i >= n || t[i] < '0' || t[i] > '9' )
      return false;
    if ( t[i] == '0' )
      ++i;
    else
      while ( i < n && t[i] >= '0' && t[i] <= '9' )
        ++i;
    if ( i < n && t[i] == '.' )
    {
      ++i;
      if ( i >= n || t[i] < '0' || t[i] > '9' )
        return false;
      while ( i < n && t[i] >= '0' && t[i] <= '9' )
        ++i;
    }
    if ( i < n && ( t[i] == 'e' || t[i] == 'E' ) )
    {
      ++i;
      if ( i < n && ( t[i] == '+' || t[i] == '-' ) )
        ++i;
      if ( i >= n || t[i] < '0' || t[i] > '9' )
        return false;
      while ( i < n && t[i] >= '0' && t[i] <= '9' )
        ++i;
    }
    return i == n;
  }

  //! What the scan expects next.
  enum Expect
  {
    Value,        //!< a value (after ':' or ',' in an array, or at the top)
    ValueOrClose, //!< a value or ']' (after '[')
    KeyOrClose,   //!< a key or '}' (after '{')
    Key,          //!< a key (after ',' in an object)
    Colon,        //!< ':' (after a key)
    CommaOrClose, //!< ',' or the closing bracket (after a value)
  };
}

long long VlmJsonFeatureCount::count( const QString &path, bool sequence, QString &problem )
{
  QFile file( path );
  if ( !file.open( QIODevice::ReadOnly ) )
  {
    problem = QStringLiteral( "it cannot be opened: %1" ).arg( file.errorString() );
    return -1;
  }
  // the brackets open, innermost last
  QVector<char> open;
  open.reserve( 64 );
  Expect expect = Value;
  bool inString = false;
  bool escaped = false;
  int hexLeft = 0;
  // the string being read is a key
  bool isKey = false;
  // a key of the top object, while it is short enough to be "features"
  QByteArray key;
  bool collecting = false;
  bool featuresKey = false;
  // the depth of the "features" array once it is open (0: not open)
  int featuresDepth = 0;
  bool sawFeatures = false;
  bool sawTop = false;
  long long features = 0;
  // the literal being read (a number, true...), which may run over two blocks
  char literal[64];
  int literalLength = 0;
  qint64 offset = 0;
  QByteArray buffer;
  auto fail = [&]( const QString &what, qint64 at ) {
    problem = QStringLiteral( "%1 at byte %2 of its %3" ).arg( what ).arg( at ).arg( file.size() );
    return -1LL;
  };
  // a value has ended: what may follow it
  auto valueDone = [&]() {
    expect = open.isEmpty() ? Value : CommaOrClose;
  };
  auto endLiteral = [&]( qint64 at ) {
    if ( !isLiteral( literal, literalLength ) )
      return false;
    literalLength = 0;
    Q_UNUSED( at )
    valueDone();
    return true;
  };
  while ( true )
  {
    buffer = file.read( 1 << 20 );
    if ( buffer.isEmpty() )
    {
      if ( file.error() != QFileDevice::NoError )
      {
        problem = QStringLiteral( "it cannot be read: %1" ).arg( file.errorString() );
        return -1;
      }
      break;
    }
    const char *data = buffer.constData();
    const int size = buffer.size();
    for ( int i = 0; i < size; ++i )
    {
      if ( inString )
      {
        if ( !escaped && !hexLeft && !collecting )
        {
          // the bulk of a string: nothing to look at but its end, escapes and control bytes
          while ( i < size && !stringStop[static_cast<unsigned char>( data[i] )] )
            ++i;
          if ( i == size )
            break;
        }
        const unsigned char c = static_cast<unsigned char>( data[i] );
        if ( hexLeft )
        {
          if ( !( ( c >= '0' && c <= '9' ) || ( c >= 'a' && c <= 'f' ) || ( c >= 'A' && c <= 'F' ) ) )
            return fail( QStringLiteral( "a \\u escape that is not hexadecimal" ), offset + i );
          --hexLeft;
        }
        else if ( escaped )
        {
          escaped = false;
          if ( c == 'u' )
            hexLeft = 4;
          else if ( !std::strchr( "\"\\/bfnrt", c ) || c == 0 )
            return fail( QStringLiteral( "an escape that JSON does not know" ), offset + i );
        }
        else if ( c == '\\' )
          escaped = true;
        else if ( c == '"' )
        {
          inString = false;
          if ( isKey )
          {
            featuresKey = collecting && key == "features";
            expect = Colon;
          }
          else
            valueDone();
          collecting = false;
          continue;
        }
        else if ( c < 0x20 )
          return fail( QStringLiteral( "a control byte (%1) inside a string" ).arg( c ), offset + i );
        if ( collecting )
        {
          if ( key.size() < 8 )
            key.append( static_cast<char>( c ) );
          else
            collecting = false;
        }
        continue;
      }
      const unsigned char c = static_cast<unsigned char>( data[i] );
      // (the white space after each ',' and ':' of GDAL's output, before the dispatch below)
      if ( c == ' ' && literalLength == 0 )
        continue;
      if ( literalLength > 0 )
      {
        if ( literalByte[c] )
        {
          if ( literalLength == static_cast<int>( sizeof( literal ) ) )
            return fail( QStringLiteral( "a number too long" ), offset + i );
          literal[literalLength++] = static_cast<char>( c );
          continue;
        }
        if ( !endLiteral( offset + i ) )
          return fail( QStringLiteral( "'%1', which is no value" ).arg( QString::fromLatin1( literal, literalLength ) ), offset + i );
      }
      switch ( c )
      {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
          break;
        case 0x1e: // the record separator of RFC 8142 sequences, between their values
          if ( !sequence || !open.isEmpty() )
            return fail( QStringLiteral( "a record separator inside a value" ), offset + i );
          break;
        case '"':
          if ( expect == Key || expect == KeyOrClose )
          {
            isKey = true;
            collecting = open.size() == 1 && !sequence;
            key.clear();
          }
          else if ( expect == Value || expect == ValueOrClose )
            isKey = false;
          else
            return fail( QStringLiteral( "a string where none belongs" ), offset + i );
          inString = true;
          break;
        case ':':
          if ( expect != Colon )
            return fail( QStringLiteral( "a ':' where none belongs" ), offset + i );
          expect = Value;
          break;
        case ',':
          if ( expect != CommaOrClose )
            return fail( QStringLiteral( "a ',' where none belongs" ), offset + i );
          expect = open.last() == '{' ? Key : Value;
          featuresKey = false;
          break;
        case '{':
        case '[':
          if ( expect != Value && expect != ValueOrClose )
            return fail( QStringLiteral( "a '%1' where no value belongs" ).arg( QChar( c ) ), offset + i );
          if ( open.isEmpty() )
          {
            if ( sequence && c == '{' )
              ++features;
            else if ( !sequence && ( sawTop || c != '{' ) )
              return fail( QStringLiteral( "a second top-level value" ), offset + i );
            else if ( sequence )
              return fail( QStringLiteral( "a top-level value that is no object" ), offset + i );
            sawTop = true;
          }
          else if ( featuresDepth > 0 && open.size() == featuresDepth && c == '{' )
            ++features;
          if ( c == '[' && featuresKey && open.size() == 1 )
          {
            featuresDepth = 2;
            sawFeatures = true;
          }
          featuresKey = false;
          open.append( static_cast<char>( c ) );
          expect = c == '{' ? KeyOrClose : ValueOrClose;
          break;
        case '}':
        case ']':
          if ( open.isEmpty() || open.last() != ( c == '}' ? '{' : '[' ) )
            return fail( QStringLiteral( "a '%1' that closes nothing open" ).arg( QChar( c ) ), offset + i );
          if ( expect != CommaOrClose && expect != ( c == '}' ? KeyOrClose : ValueOrClose ) )
            return fail( QStringLiteral( "a '%1' where a value belongs" ).arg( QChar( c ) ), offset + i );
          if ( featuresDepth > 0 && open.size() == featuresDepth && c == ']' )
            featuresDepth = 0;
          open.removeLast();
          featuresKey = false;
          valueDone();
          break;
        default:
          // numbers, true, false, null (and the NaN and Infinity GDAL may write); anything
          // else (a zero byte) is no JSON
          if ( !literalByte[c] )
            return fail( QStringLiteral( "a byte (%1) that JSON does not allow" ).arg( c ), offset + i );
          if ( ( expect != Value && expect != ValueOrClose ) || open.isEmpty() )
            return fail( QStringLiteral( "a value where none belongs" ), offset + i );
          featuresKey = false;
          {
            // the literal's bytes, checked where they are unless the block ends inside them
            int end = i + 1;
            while ( end < size && literalByte[static_cast<unsigned char>( data[end] )] )
              ++end;
            if ( end < size )
            {
              if ( !isLiteral( data + i, end - i ) )
                return fail( QStringLiteral( "'%1', which is no value" ).arg( QString::fromLatin1( data + i, std::min( end - i, 64 ) ) ), offset + i );
              valueDone();
              i = end - 1;
            }
            else
            {
              if ( end - i > static_cast<int>( sizeof( literal ) ) )
                return fail( QStringLiteral( "a number too long" ), offset + i );
              std::memcpy( literal, data + i, end - i );
              literalLength = end - i;
              i = end - 1;
            }
          }
          break;
      }
    }
    offset += size;
  }
  if ( literalLength > 0 && !endLiteral( offset ) )
    return fail( QStringLiteral( "'%1', which is no value" ).arg( QString::fromLatin1( literal, literalLength ) ), offset );
  if ( inString )
    return fail( QStringLiteral( "a string not closed" ), offset );
  if ( !open.isEmpty() )
    return fail( QStringLiteral( "%1 brackets not closed" ).arg( open.size() ), offset );
  if ( !sequence && !sawTop )
  {
    problem = QStringLiteral( "it holds no object (%1 bytes)" ).arg( offset );
    return -1;
  }
  if ( !sequence && !sawFeatures )
  {
    problem = QStringLiteral( "its object has no features array (%1 bytes)" ).arg( offset );
    return -1;
  }
  return features;
}
