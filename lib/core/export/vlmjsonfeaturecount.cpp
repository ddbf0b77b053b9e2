#include "vlmjsonfeaturecount.h"

#include <QByteArray>
#include <QFile>
#include <QVector>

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

  //! The bytes outside strings that change no state: white space and the literals' bytes.
  struct QuietBytes
  {
    bool table[256] = {};
    QuietBytes()
    {
      for ( const char c : QByteArrayLiteral( "0123456789+-.eEtrufalsnNIiy \t\n\r" ) )
        table[static_cast<unsigned char>( c )] = true;
    }
    bool operator[]( unsigned char c ) const { return table[c]; }
  };
  const QuietBytes quietByte;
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
  bool inString = false;
  bool escaped = false;
  // the text of the last string closed at the top object's level (a key there), while it is short
  QByteArray lastKey;
  bool keyComplete = false;
  bool collectingKey = false;
  bool featuresKey = false;
  // the depth of the "features" array once it is open (0: not open)
  int featuresDepth = 0;
  bool sawFeatures = false;
  bool sawTop = false;
  long long features = 0;
  qint64 offset = 0;
  QByteArray buffer;
  auto fail = [&]( const QString &what, qint64 at ) {
    problem = QStringLiteral( "%1 at byte %2 of its %3" ).arg( what ).arg( at ).arg( file.size() );
    return -1LL;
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
      if ( inString && !escaped && !collectingKey )
      {
        // the bulk of a string: nothing to look at but its end, escapes and control bytes
        while ( i < size && static_cast<unsigned char>( data[i] ) >= 0x20 && data[i] != '"' && data[i] != '\\' )
          ++i;
        if ( i == size )
          break;
      }
      else if ( !inString && !open.isEmpty() )
      {
        // numbers and white space between the structure's bytes
        while ( i < size && quietByte[static_cast<unsigned char>( data[i] )] )
          ++i;
        if ( i == size )
          break;
        // (a number or literal sets nothing but the key's state, which only ',' and ':' read)
      }
      const unsigned char c = static_cast<unsigned char>( data[i] );
      if ( inString )
      {
        if ( escaped )
          escaped = false;
        else if ( c == '\\' )
          escaped = true;
        else if ( c == '"' )
        {
          inString = false;
          if ( collectingKey )
          {
            keyComplete = true;
            collectingKey = false;
          }
        }
        else if ( c < 0x20 )
          return fail( QStringLiteral( "a control byte (%1) inside a string" ).arg( c ), offset + i );
        if ( collectingKey && inString && !escaped && c != '\\' )
        {
          if ( lastKey.size() < 16 )
            lastKey.append( static_cast<char>( c ) );
          else
            collectingKey = false;
        }
        continue;
      }
      switch ( c )
      {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case 0x1e: // the record separator of RFC 8142 sequences
          break;
        case '"':
          inString = true;
          // a key of the top object: the only one of interest is "features"
          collectingKey = !sequence && open.size() == 1 && open.last() == '{';
          keyComplete = false;
          lastKey.clear();
          break;
        case ':':
          featuresKey = !sequence && open.size() == 1 && keyComplete && lastKey == "features";
          keyComplete = false;
          break;
        case '{':
        case '[':
          if ( open.isEmpty() )
          {
            if ( sequence && c == '{' )
              ++features;
            else if ( !sequence && ( sawTop || c != '{' ) )
              return fail( QStringLiteral( "a second top-level value" ), offset + i );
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
          break;
        case '}':
        case ']':
          if ( open.isEmpty() || open.last() != ( c == '}' ? '{' : '[' ) )
            return fail( QStringLiteral( "a '%1' that closes nothing open" ).arg( QChar( c ) ), offset + i );
          if ( featuresDepth > 0 && open.size() == featuresDepth && c == ']' )
            featuresDepth = 0;
          open.removeLast();
          featuresKey = false;
          break;
        case ',':
          featuresKey = false;
          keyComplete = false;
          break;
        default:
          // numbers, true, false, null (and the NaN and Infinity GDAL may write); anything
          // else (a zero byte) is no JSON
          if ( !literalByte[c] )
            return fail( QStringLiteral( "a byte (%1) that JSON does not allow" ).arg( c ), offset + i );
          if ( open.isEmpty() )
            return fail( QStringLiteral( "a value outside any object" ), offset + i );
          featuresKey = false;
          keyComplete = false;
          break;
      }
    }
    offset += size;
  }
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
