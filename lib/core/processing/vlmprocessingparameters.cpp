/*
 * Defines the input and destination parameters of processing algorithms and converts them to and
 * from other forms. Acceptance checks first let the definition's default stand in for an omitted
 * value, then test type, count or range. asScriptCode and the fromScriptCode functions are a pair:
 * one writes a line of bare and quoted tokens, the others read it through ScriptTokens, so a
 * change to one side needs the same change on the other. toVariantMap and fromVariantMap are a
 * second pair, in which derived classes call their base and then handle their own keys.
 * Destination kinds share free helpers for checking and for Python text.
 */
#include "vlmprocessingparameters.h"

#include "vlmapplication.h"
#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmmaplayer.h"
#include "vlmprocessingalgorithm.h"
#include "vlmprocessingcontext.h"
#include "vlmprocessingfeaturesource.h"
#include "vlmprocessingoutputs.h"
#include "vlmprocessingparametertype.h"
#include "vlmprocessingprovider.h"
#include "vlmprocessingregistry.h"
#include "vlmprocessingutils.h"
#include "vlmproject.h"
#include "vlmreferencedpointxy.h"
#include "vlmreferencedrectangle.h"
#include "vlmrasterlayer.h"
#include "vlmvectorlayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace
{
  QString tr( const char *text ) { return QCoreApplication::translate( "VlmProcessingParameters", text ); }

  // Python spells its booleans with a capital letter, unlike the script code, which uses
  // lower-case true and false.
  QString pythonBool( bool value ) { return value ? QStringLiteral( "True" ) : QStringLiteral( "False" ); }

  // The shortest text that reads back as the same (finite) double.
  QString shortestDoubleText( double value )
  {
    // Tries one significant digit, then two, and so on, and stops at the first text that parses
    // back to the same double. 0.1 stops at once with "0.1". NaN would not equal itself at any
    // precision, so the callers deal with it before they come here.
    for ( int precision = 1; precision < 17; ++precision )
    {
      const QString candidate = QString::number( value, 'g', precision );
      if ( candidate.toDouble() == value )
        return candidate;
    }
    // 17 significant digits are enough to restore any finite double, so no comparison is needed
    // here. The sum 0.1 + 0.2 gets this far and gives 0.30000000000000004, since 16 digits would
    // read back as 0.3.
    return QString::number( value, 'g', 17 );
  }

  // Writes a double as a Python expression that evaluates to a float.
  QString pythonDouble( double value )
  {
    // Python has no literal for NaN or the infinities, so they are written as calls to float().
    // They must be caught before shortestDoubleText, which expects a finite value.
    if ( std::isnan( value ) )
      return QStringLiteral( "float('nan')" );
    if ( std::isinf( value ) )
      return value > 0 ? QStringLiteral( "float('inf')" ) : QStringLiteral( "float('-inf')" );
    QString text = shortestDoubleText( value );
    // Without a point or an exponent Python would read an int. 5 becomes "5.0", while 100 arrives
    // as "1e+02" and stays as it is, because the exponent already makes it a float.
    if ( !text.contains( '.' ) && !text.contains( 'e' ) )
      text += QStringLiteral( ".0" );
    return text;
  }

  // Script code: "##name=[optional ]type definition", one line per parameter. Free text in the
  // definition (defaults, parent names, options) is written as a double-quoted token with
  // backslash escapes, so that no value can end the line, start a comment or pass for a
  // keyword; definitions written without quotes are still read as before.

  QString scriptQuoted( const QString &text )
  {
    // Each escape written here has its counterpart in ScriptTokens::readQuoted; a new one must be
    // added in both places. An empty text still gives two quotes, which is how an empty default
    // stays distinct from a missing one.
    QString out;
    out.reserve( text.size() + 2 );
    out += '"';
    for ( const QChar c : text )
    {
      // Works on single UTF-16 units. The two halves of a surrogate pair match no case below and
      // are copied unchanged, so characters beyond the basic plane survive.
      switch ( c.unicode() )
      {
        case '\\':
          out += QLatin1String( "\\\\" );
          break;
        case '"':
          out += QLatin1String( "\\\"" );
          break;
        case '\n':
          out += QLatin1String( "\\n" );
          break;
        case '\r':
          out += QLatin1String( "\\r" );
          break;
        case '\t':
          out += QLatin1String( "\\t" );
          break;
        default:
          // every other control or separator character that could end a line
          if ( c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph
               || c.unicode() == 0x85 )
            out += QStringLiteral( "\\u%1" ).arg( c.unicode(), 4, 16, QLatin1Char( '0' ) );
          else
            out += c;
      }
    }
    out += '"';
    return out;
  }

  // A name as the script code's pattern reads it: letters, digits and underscores only.
  QString scriptName( const QString &name )
  {
    // Replaces character by character, so the length stays the same: "my name" becomes "my_name".
    // The ranges are spelled out for ASCII because QChar::isLetter would also let accented letters
    // through.
    QString out = name;
    for ( QChar &c : out )
    {
      const ushort u = c.unicode();
      if ( !( ( u >= 'a' && u <= 'z' ) || ( u >= 'A' && u <= 'Z' ) || ( u >= '0' && u <= '9' ) || u == '_' ) )
        c = '_';
    }
    return out;
  }

  // A number as a bare token; a double keeps a decimal point so that it reads back as one.
  QString scriptNumber( double value, bool isDouble )
  {
    if ( std::isnan( value ) )
      return QStringLiteral( "nan" );
    if ( std::isinf( value ) )
      return value > 0 ? QStringLiteral( "inf" ) : QStringLiteral( "-inf" );
    QString text = shortestDoubleText( value );
    // The caller decides through isDouble whether a whole value gets a decimal point: 5 is written
    // "5.0" with it and "5" without it.
    if ( isDouble && !text.contains( '.' ) && !text.contains( 'e' ) )
      text += QStringLiteral( ".0" );
    return text;
  }

  // The line's head: "##name=[optional ]type".
  QString scriptHead( const QString &name, bool optional, const QString &type )
  {
    // The name is reduced to the allowed characters here, so callers pass the parameter's own
    // name. There is no trailing space; appendToken puts one in front of each token that follows.
    QString code = QStringLiteral( "##%1=" ).arg( scriptName( name ) );
    if ( optional )
      code += QLatin1String( "optional " );
    return code + type;
  }

  // A default value as a token: nothing for no value, a bare word for booleans and numbers,
  // a quoted token for everything else.
  QString scriptValue( const QVariant &value )
  {
    // The empty result means that there is no default, and appendToken then leaves the token out.
    // A text that is empty but not null goes on to the quoted form below and is written as two
    // quotes.
    if ( !value.isValid() || value.isNull() )
      return QString();
    // The bare forms hold no spaces, quotes or line breaks, so they need no escaping. Everything
    // else goes through scriptQuoted by way of its text form.
    switch ( value.type() )
    {
      case QVariant::Bool:
        return value.toBool() ? QStringLiteral( "true" ) : QStringLiteral( "false" );
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
        return value.toString();
      case QVariant::Double:
        return scriptNumber( value.toDouble(), true );
      default:
        return scriptQuoted( value.toString() );
    }
  }

  // Skipping empty tokens lets callers pass the result of scriptValue or scriptTypeKeyword
  // unchecked, without leaving stray spaces. An empty text that must be kept has to come already
  // quoted.
  void appendToken( QString &code, const QString &token )
  {
    if ( !token.isEmpty() )
      code += ' ' + token;
  }

  // Reads the tokens of a definition from left to right.
  class ScriptTokens
  {
    public:
      // Keeps its own copy of the text, so the reader does not depend on how long the caller's
      // string lives.
      explicit ScriptTokens( const QString &text ) : mText( text ) {}

      // Moves past leading spaces as a side effect, so a definition of blanks counts as finished.
      bool atEnd() { skipSpaces(); return mPos >= mText.size(); }
      // Looks only at the opening quote and does not consume it. The quoted token may still turn
      // out to have no end; take() then returns the whole remainder, so loops of the form "while
      // nextIsQuoted, take" come to an end either way.
      bool nextIsQuoted() { skipSpaces(); return mPos < mText.size() && mText.at( mPos ) == '"'; }

      // Consumes the next token when it is the bare word (any case).
      bool takeKeyword( const QString &word )
      {
        skipSpaces();
        // A quoted token is free text and must not pass for a keyword. An enum option written as
        // "default" in quotes therefore stays an option.
        if ( nextIsQuoted() )
          return false;
        // The whole word has to match, not a prefix: "pointer" is not taken for "point". At the
        // end of the text the word is empty and matches no keyword. The position moves only on a
        // match, so callers can try one keyword after another.
        const int end = wordEnd();
        if ( mText.midRef( mPos, end - mPos ).compare( word, Qt::CaseInsensitive ) != 0 )
          return false;
        mPos = end;
        return true;
      }

      // The next token: a quoted one unescaped (quoted is set), else the bare word.
      QString take( bool *quoted = nullptr )
      {
        skipSpaces();
        if ( quoted )
          *quoted = false;
        if ( mPos >= mText.size() )
          return QString();
        if ( mText.at( mPos ) == '"' )
        {
          // Works on a copy of the position, because mPos may move only when the closing quote has
          // been found. On failure the partly filled value is dropped and the raw text is used
          // instead.
          int pos = mPos;
          QString value;
          if ( readQuoted( pos, value ) )
          {
            mPos = pos;
            if ( quoted )
              *quoted = true;
            return value;
          }
          // an unterminated quote: the rest is one word
          const QString rest = mText.mid( mPos );
          mPos = mText.size();
          return rest;
        }
        // A bare word ends at white space only, so "0,2" is one token, and so is a word with a
        // quote in its middle.
        const int end = wordEnd();
        const QString word = mText.mid( mPos, end - mPos );
        mPos = end;
        return word;
      }

      // The rest as one value: a single quoted token unescaped, else the trimmed text, which
      // is how definitions without quotes were written.
      QString rest( bool *quoted = nullptr )
      {
        skipSpaces();
        if ( quoted )
          *quoted = false;
        int pos = mPos;
        QString value;
        // The quoted form counts only when nothing but white space follows the closing quote. For
        // "a" b, with quotes around the a alone, the test fails, and the text is returned as it
        // stands, quotes included. pos may have moved by then, but mPos has not.
        if ( pos < mText.size() && mText.at( pos ) == '"' && readQuoted( pos, value ) && mText.midRef( pos ).trimmed().isEmpty() )
        {
          mPos = mText.size();
          if ( quoted )
            *quoted = true;
          return value;
        }
        // Consumes everything, so atEnd() is true after either way out of this function.
        const QString text = mText.mid( mPos ).trimmed();
        mPos = mText.size();
        return text;
      }

    private:
      // The public readers call this first, so mPos may rest on white space between two calls.
      void skipSpaces()
      {
        while ( mPos < mText.size() && mText.at( mPos ).isSpace() )
          ++mPos;
      }

      // Expects mPos on the first character of a word. At a space or at the end of the text it
      // returns mPos itself, which makes an empty word.
      int wordEnd() const
      {
        int end = mPos;
        while ( end < mText.size() && !mText.at( end ).isSpace() )
          ++end;
        return end;
      }

      // Undoes scriptQuoted. pos must stand on the opening quote; on success it moves just past
      // the closing one, and on failure it is left alone while value may hold a partial text.
      bool readQuoted( int &pos, QString &value ) const
      {
        int i = pos + 1;
        value.clear();
        while ( i < mText.size() )
        {
          const QChar c = mText.at( i );
          if ( c == '"' )
          {
            pos = i + 1;
            return true;
          }
          // A backslash that is the very last character has nothing to escape and is kept as an
          // ordinary character; the loop then ends without a closing quote and the read fails.
          if ( c == '\\' && i + 1 < mText.size() )
          {
            const QChar e = mText.at( i + 1 );
            // Steps over the backslash and the escaped character together. An escaped quote is
            // thereby never seen by the test for the closing quote above.
            i += 2;
            switch ( e.unicode() )
            {
              case 'n':
                value += '\n';
                break;
              case 'r':
                value += '\r';
                break;
              case 't':
                value += '\t';
                break;
              case 'u':
              {
                bool ok = false;
                // Reads the four hexadecimal digits that scriptQuoted writes. midRef returns fewer
                // characters near the end of the text, hence the separate length test; without it
                // a shorter run such as "2f" would be accepted and i would jump past the end. If
                // the digits do not fit, the backslash and the u are kept as text.
                const ushort code = mText.midRef( i, 4 ).toUShort( &ok, 16 );
                if ( ok && i + 4 <= mText.size() )
                {
                  value += QChar( code );
                  i += 4;
                }
                else
                  value += QLatin1String( "\\u" );
                break;
              }
              default:
                // Covers the escaped quote and the escaped backslash. For a letter that is no
                // known escape the backslash is dropped and the letter kept.
                value += e;
            }
            continue;
          }
          value += c;
          ++i;
        }
        // The text ended before a closing quote was found.
        return false;
      }

      QString mText;
      // Index of the next unread character. It only moves forward, and equals the text's length
      // once all has been read.
      int mPos = 0;
  };

  // The keywords of the geometry types of vector parameters in script code; "table" (a layer
  // without geometry) only where the parameter takes it.
  QString scriptTypeKeyword( int type, bool withTable )
  {
    // Takes a plain int because the data types of the limited-type parameters are stored as a list
    // of int. An empty result means that the type has no keyword here; appendToken leaves it out
    // when writing and takeScriptType skips it when reading.
    switch ( type )
    {
      case VlmProcessing::TypeVectorPoint:
        return QStringLiteral( "point" );
      case VlmProcessing::TypeVectorLine:
        return QStringLiteral( "line" );
      case VlmProcessing::TypeVectorPolygon:
        return QStringLiteral( "polygon" );
      case VlmProcessing::TypeVector:
        return withTable ? QStringLiteral( "table" ) : QString();
      default:
        return QString();
    }
  }

  // Takes one geometry type keyword from the tokens into type; false when the next token is none.
  bool takeScriptType( ScriptTokens &tokens, bool withTable, VlmProcessing::SourceType &type )
  {
    // Uses scriptTypeKeyword for the words as well, so writing and reading cannot drift apart. A
    // new geometry type has to be added to this list and to that switch.
    for ( VlmProcessing::SourceType candidate : { VlmProcessing::TypeVectorPoint, VlmProcessing::TypeVectorLine,
                                                  VlmProcessing::TypeVectorPolygon, VlmProcessing::TypeVector } )
    {
      const QString keyword = scriptTypeKeyword( candidate, withTable );
      // The empty test comes first: without withTable, TypeVector has no keyword and must not be
      // looked for. type is written only on success, so a caller may preset it with a fallback.
      if ( !keyword.isEmpty() && tokens.takeKeyword( keyword ) )
      {
        type = candidate;
        return true;
      }
    }
    return false;
  }

  // Tells no default from an empty one: nothing written gives an invalid variant, while two quotes
  // with nothing between them give a valid empty string. Only the quoted flag makes the
  // difference, because text is empty in both cases.
  QVariant scriptDefault( const QString &text, bool quoted )
  {
    if ( text.isEmpty() && !quoted )
      return QVariant();
    return QVariant( text );
  }

  // The whole definition as a default value.
  QVariant scriptRestDefault( const QString &definition )
  {
    // For kinds whose definition is nothing but the default. Text without quotes is taken whole,
    // inner spaces included, so a path with spaces needs no quotes.
    ScriptTokens tokens( definition );
    bool quoted = false;
    const QString value = tokens.rest( &quoted );
    return scriptDefault( value, quoted );
  }

  // Returns null when the variant holds no object, a null object or an object that is not a map
  // layer, so callers can use the result as the test itself. The pointer is borrowed from the
  // variant.
  VlmMapLayer *layerFromVariant( const QVariant &value )
  {
    if ( value.canConvert<QObject *>() )
      return qobject_cast<VlmMapLayer *>( value.value<QObject *>() );
    return nullptr;
  }

  // False, 0 and an empty list are values, not missing ones. For lists the checks below therefore
  // test for emptiness themselves.
  bool isNullValue( const QVariant &value )
  {
    return !value.isValid() || value.isNull() || ( value.type() == QVariant::String && value.toString().isEmpty() );
  }

  // An omitted value (none, a null value or an empty text) stands for the definition's default,
  // as the evaluation functions read it.
  QVariant valueOrDefault( const QVariant &input, const QVariant &defaultValue )
  {
    // When the default is missing too, the input is returned unchanged. The caller then still sees
    // whether it got an invalid variant or an empty text, and decides by the optional flag.
    return isNullValue( input ) && !isNullValue( defaultValue ) ? defaultValue : input;
  }

  // A rectangle "xmin,xmax,ymin,ymax [authid]".
  bool parseExtent( const QString &text, VlmRectangle &rect, VlmCoordinateReferenceSystem &crs )
  {
    // The character class only finds the four pieces; it would also match something like "1-2", so
    // the conversions below have the last word. The pattern is static to be compiled once.
    static const QRegularExpression rx( QStringLiteral( "^\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*(?:\\[(.*)\\])?\\s*$" ) );
    const QRegularExpressionMatch m = rx.match( text );
    if ( !m.hasMatch() )
      return false;
    bool ok1, ok2, ok3, ok4;
    const double xmin = m.captured( 1 ).toDouble( &ok1 );
    const double xmax = m.captured( 2 ).toDouble( &ok2 );
    const double ymin = m.captured( 3 ).toDouble( &ok3 );
    const double ymax = m.captured( 4 ).toDouble( &ok4 );
    if ( !( ok1 && ok2 && ok3 && ok4 ) )
      return false;
    // The text has both x values first, while the rectangle takes the minimum corner and then the
    // maximum one. "0,10,5,20" becomes VlmRectangle( 0, 5, 10, 20 ), that is x from 0 to 10 and y
    // from 5 to 20.
    rect = VlmRectangle( xmin, ymin, xmax, ymax );
    // Without a bracketed part crs keeps what the caller passed in. An identifier that is not
    // known does not make the parse fail; the result is still true.
    if ( !m.captured( 5 ).trimmed().isEmpty() )
      crs = VlmCoordinateReferenceSystem( m.captured( 5 ).trimmed() );
    return true;
  }

  // A point "x,y [authid]".
  bool parsePoint( const QString &text, VlmPointXY &point, VlmCoordinateReferenceSystem &crs )
  {
    // Round brackets about the pair are optional, so "(3,4)" and "3,4" give the same point. The
    // square brackets for the reference system come after them.
    static const QRegularExpression rx( QStringLiteral( "^\\s*\\(?\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*\\)?\\s*(?:\\[(.*)\\])?\\s*$" ) );
    const QRegularExpressionMatch m = rx.match( text );
    if ( !m.hasMatch() )
      return false;
    bool okx, oky;
    const double x = m.captured( 1 ).toDouble( &okx );
    const double y = m.captured( 2 ).toDouble( &oky );
    if ( !okx || !oky )
      return false;
    point = VlmPointXY( x, y );
    if ( !m.captured( 3 ).trimmed().isEmpty() )
      crs = VlmCoordinateReferenceSystem( m.captured( 3 ).trimmed() );
    return true;
  }

  // Says whether a value can be used as a number. Text counts when it converts as a whole, so "12"
  // passes and "12 m" does not.
  bool isNumber( const QVariant &value )
  {
    bool ok = false;
    // QVariant would convert true to 1 and report success, so booleans are turned away before the
    // conversion.
    if ( value.type() == QVariant::Bool )
      return false;
    value.toDouble( &ok );
    return ok;
  }

  // Writes the types by their numeric values, for example "[0, 2]", and "[]" for an empty list.
  QString typesAsPython( const QList<int> &types )
  {
    QStringList parts;
    for ( int t : types )
      parts << QStringLiteral( "%1" ).arg( t );
    return QStringLiteral( "[%1]" ).arg( parts.join( QStringLiteral( ", " ) ) );
  }

  // Turns the typed list into a plain variant list, so that a variant map holds only basic types;
  // variantsToInts is the way back.
  QVariantList intsToVariants( const QList<int> &values )
  {
    QVariantList result;
    for ( int v : values )
      result << v;
    return result;
  }

  QList<int> variantsToInts( const QVariantList &values )
  {
    QList<int> result;
    for ( const QVariant &v : values )
      result << v.toInt();
    return result;
  }
}

//
// Feature source and output layer definitions
//

namespace
{
  // Registered under the classes' own names at load time, so that variants made from
  // either type (here or by the bindings) share one meta-type id.
  const int sFeatureSourceDefinitionType = qRegisterMetaType<VlmProcessingFeatureSourceDefinition>( "VlmProcessingFeatureSourceDefinition" );
  const int sOutputLayerDefinitionType = qRegisterMetaType<VlmProcessingOutputLayerDefinition>( "VlmProcessingOutputLayerDefinition" );
}

// Wraps the plain text in a VlmProperty, so that sink has one type whether it was given as text or
// as a property.
VlmProcessingOutputLayerDefinition::VlmProcessingOutputLayerDefinition( const QString &sink, VlmProject *destinationProject )
  : sink( VlmProperty::fromValue( sink ) )
  , destinationProject( destinationProject )
{}

VlmProcessingOutputLayerDefinition::VlmProcessingOutputLayerDefinition( const VlmProperty &sink, VlmProject *destinationProject )
  : sink( sink )
  , destinationProject( destinationProject )
{}

// destinationProject is a pointer to a live object and is not part of the map. A definition
// restored from the map needs its project set separately.
QVariant VlmProcessingOutputLayerDefinition::toVariant() const
{
  QVariantMap map;
  map.insert( QStringLiteral( "sink" ), sink.toVariant() );
  map.insert( QStringLiteral( "create_options" ), createOptions );
  map.insert( QStringLiteral( "destination_name" ), destinationName );
  return map;
}

// The sink is required; the other two keys become empty when absent. The property is loaded into a
// local first, so a failed load leaves this object as it was. destinationProject is not touched.
bool VlmProcessingOutputLayerDefinition::loadVariant( const QVariantMap &map )
{
  if ( !map.contains( QStringLiteral( "sink" ) ) )
    return false;
  VlmProperty property;
  if ( !property.loadVariant( map.value( QStringLiteral( "sink" ) ) ) )
    return false;
  sink = property;
  createOptions = map.value( QStringLiteral( "create_options" ) ).toMap();
  destinationName = map.value( QStringLiteral( "destination_name" ) ).toString();
  return true;
}

//
// VlmProcessingParameterDefinition
//

VlmProcessingParameterDefinition::VlmProcessingParameterDefinition( const QString &name, const QString &description,
    const QVariant &defaultValue, bool optional )
  : mName( name )
  , mDescription( description )
  , mDefault( defaultValue )
  , mFlags( optional ? FlagOptional : Flags() )
{}

// The general rule: any value that is not missing will do, and a missing one passes only for an
// optional parameter. A usable default counts as a value, so a required parameter with a default
// accepts an omitted input. The context is not needed here.
bool VlmProcessingParameterDefinition::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  if ( isNullValue( valueOrDefault( value, mDefault ) ) )
    return mFlags & FlagOptional;
  return true;
}

QString VlmProcessingParameterDefinition::valueAsPythonString( const QVariant &value, VlmProcessingContext & ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  // The exact type is compared as well, because canConvert alone would also accept types that can
  // merely be converted to a property.
  if ( value.canConvert<VlmProperty>() && value.userType() == qMetaTypeId<VlmProperty>() )
  {
    const VlmProperty property = value.value<VlmProperty>();
    if ( property.propertyType() == VlmProperty::StaticProperty )
    {
      VlmProcessingContext context;
      // A static property is only a wrapper, so its inner value is written instead. The call is
      // virtual and goes back to the derived class, which gives the inner value that class's own
      // form: a boolean parameter writes True, not a generic literal. The context argument of this
      // method is unnamed, hence the local one.
      return valueAsPythonString( property.staticValue(), context );
    }
    return QStringLiteral( "VlmProperty.fromExpression(%1)" ).arg( VlmProcessingUtils::stringToPythonLiteral( property.asExpression() ) );
  }
  return VlmProcessingUtils::variantToPythonLiteral( value );
}

// The general form of type word and default. Kinds with further keywords, options or a parent
// override it, and their token order is the one their fromScriptCode expects. The description is
// not part of the line.
QString VlmProcessingParameterDefinition::asScriptCode() const
{
  QString code = scriptHead( mName, mFlags & FlagOptional, type() );
  appendToken( code, scriptValue( mDefault ) );
  return code;
}

// Starts with a comma, so it can be put directly behind an argument in the generated call, and is
// empty for a required parameter.
QString VlmProcessingParameterDefinition::pythonFlagsSuffix() const
{
  return ( mFlags & FlagOptional ) ? QStringLiteral( ", optional=True" ) : QString();
}

// The result starts with a hash sign and is therefore a comment when placed in Python source, not
// a constructor call.
QString VlmProcessingParameterDefinition::asPythonString() const
{
  // kinds without their own form: a generic definition that names the type
  return QStringLiteral( "# %1 (%2) cannot be expressed in Python" ).arg( mName, type() );
}

// Derived classes start from this map and add their own keys, so those keys must differ from the
// ones used here.
QVariantMap VlmProcessingParameterDefinition::toVariantMap() const
{
  QVariantMap map;
  map.insert( QStringLiteral( "parameter_type" ), type() );
  map.insert( QStringLiteral( "name" ), mName );
  map.insert( QStringLiteral( "description" ), mDescription );
  map.insert( QStringLiteral( "default" ), mDefault );
  map.insert( QStringLiteral( "flags" ), static_cast<int>( mFlags ) );
  map.insert( QStringLiteral( "metadata" ), mMetadata );
  map.insert( QStringLiteral( "isDynamic" ), mIsDynamic );
  map.insert( QStringLiteral( "dynamicLayerParameterName" ), mDynamicLayerParameterName );
  return map;
}

// Overwrites every field listed, and a key that is absent resets its field to an empty value.
// "parameter_type" is not read: the object must already have been created as the right class
// before this is called.
bool VlmProcessingParameterDefinition::fromVariantMap( const QVariantMap &map )
{
  mName = map.value( QStringLiteral( "name" ) ).toString();
  mDescription = map.value( QStringLiteral( "description" ) ).toString();
  mDefault = map.value( QStringLiteral( "default" ) );
  mFlags = Flags( map.value( QStringLiteral( "flags" ) ).toInt() );
  mMetadata = map.value( QStringLiteral( "metadata" ) ).toMap();
  mIsDynamic = map.value( QStringLiteral( "isDynamic" ) ).toBool();
  mDynamicLayerParameterName = map.value( QStringLiteral( "dynamicLayerParameterName" ) ).toString();
  return true;
}

// Null as long as the definition belongs to no algorithm.
VlmProcessingProvider *VlmProcessingParameterDefinition::provider() const
{
  return mAlgorithm ? mAlgorithm->provider() : nullptr;
}

// The result is HTML, so the name and description are escaped; a description with "<" would
// otherwise be taken for markup. The italic tags are added around the name after it has been
// escaped.
QString VlmProcessingParameterDefinition::toolTip() const
{
  QString text = QStringLiteral( "<p><b>%1</b></p>" ).arg( mDescription.toHtmlEscaped() );
  text += tr( "<p>Python identifier: ‘%1’</p>" ).arg( QStringLiteral( "<i>%1</i>" ).arg( mName.toHtmlEscaped() ) );
  return text;
}

//
// Boolean
//

VlmProcessingParameterBoolean::VlmProcessingParameterBoolean( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

QString VlmProcessingParameterBoolean::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  // Must come before toBool(), since a property holds a rule or a wrapped value and not a truth
  // value. The base class unwraps a static one and calls back here with its content.
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
  return pythonBool( value.toBool() );
}

QString VlmProcessingParameterBoolean::asScriptCode() const
{
  QString code = scriptHead( mName, mFlags & FlagOptional, type() );
  // Writes a word in any case: an unset default converts to false and is written so. The base
  // version would have left the token out.
  appendToken( code, mDefault.toBool() ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  return code;
}

VlmProcessingParameterBoolean *VlmProcessingParameterBoolean::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  // Any text other than "true" means false, an empty definition included. In the fromScriptCode
  // functions the name and the optional flag arrive as arguments, and definition is the text
  // behind the type word. The new object is handed to the caller.
  return new VlmProcessingParameterBoolean( name, description, definition.trimmed().toLower() == QLatin1String( "true" ), isOptional );
}

//
// Crs
//

VlmProcessingParameterCrs::VlmProcessingParameterCrs( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterCrs::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext *context ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  // An invalid system held in a variant is still a valid variant, so the null test above does not
  // catch it. It counts as no value and passes only when the parameter is optional.
  if ( input.userType() == qMetaTypeId<VlmCoordinateReferenceSystem>() )
    return input.value<VlmCoordinateReferenceSystem>().isValid() || ( mFlags & FlagOptional ); // an unset system: none given
  if ( input.userType() == qMetaTypeId<VlmProperty>() || layerFromVariant( input ) )
    return true;
  if ( input.type() != QVariant::String )
    return false;
  // a reference system, the project's, or a layer whose system is taken
  const QString text = input.toString();
  // The tests run from cheap to costly, and the layer lookup comes last. Without a context there
  // are no layers to look in, so only the first two can succeed.
  return text.compare( QLatin1String( "ProjectCrs" ), Qt::CaseInsensitive ) == 0 || VlmCoordinateReferenceSystem( text ).isValid()
         || ( context && VlmProcessingUtils::mapLayerFromString( text, *context, false ) );
}

QString VlmProcessingParameterCrs::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmCoordinateReferenceSystem>() )
  {
    const VlmCoordinateReferenceSystem crs = value.value<VlmCoordinateReferenceSystem>();
    if ( !crs.isValid() )
      return QStringLiteral( "VlmCoordinateReferenceSystem()" );
    // The short identifier is preferred. A custom system may have none, and then its full WKT
    // description is written so that it is not lost.
    return QStringLiteral( "VlmCoordinateReferenceSystem(%1)" ).arg( VlmProcessingUtils::stringToPythonLiteral( crs.authid().isEmpty() ? crs.toWkt() : crs.authid() ) );
  }
  // A layer object has no literal form in Python, so its source text stands for it, which the
  // check above can resolve to a layer again.
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

VlmProcessingParameterCrs *VlmProcessingParameterCrs::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterCrs( name, description, scriptRestDefault( definition ), isOptional );
}

//
// Map layer
//

VlmProcessingParameterMapLayer::VlmProcessingParameterMapLayer( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterMapLayer::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext *context ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() || layerFromVariant( input ) )
    return true;
  if ( input.type() != QVariant::String )
    return false;
  // Without a context the text cannot be looked up. It is given the benefit of the doubt, and a
  // wrong name shows only when a context is at hand.
  if ( !context )
    return true;
  return VlmProcessingUtils::mapLayerFromString( input.toString(), *context ) != nullptr;
}

QString VlmProcessingParameterMapLayer::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  // Layers are handled before the base class sees the value, since a pointer cannot be written as
  // a literal. Values that are no layers, invalid ones included, take the general path.
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

VlmProcessingParameterMapLayer *VlmProcessingParameterMapLayer::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterMapLayer( name, description, scriptRestDefault( definition ), isOptional );
}

//
// Extent
//

VlmProcessingParameterExtent::VlmProcessingParameterExtent( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterExtent::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext *context ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmRectangle>() || input.userType() == qMetaTypeId<VlmReferencedRectangle>() )
    return true;
  if ( input.userType() == qMetaTypeId<VlmProperty>() || layerFromVariant( input ) )
    return true;
  if ( input.type() != QVariant::String )
    return false;
  VlmRectangle rect;
  VlmCoordinateReferenceSystem crs;
  // Coordinates are tried first, as this needs no context. rect and crs are thrown away; only the
  // success of the parse matters here.
  if ( parseExtent( input.toString(), rect, crs ) )
    return true;
  // Text that is no rectangle may name a layer whose extent is meant. Without a context it is
  // refused, unlike in the map layer check, because at this point it is known not to be
  // coordinates.
  return context && VlmProcessingUtils::mapLayerFromString( input.toString(), *context );
}

QString VlmProcessingParameterExtent::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmRectangle>() || value.userType() == qMetaTypeId<VlmReferencedRectangle>() )
  {
    const VlmRectangle r = value.value<VlmRectangle>();
    // Both x values come first and then both y values, which is the order parseExtent expects, not
    // the corner order of the rectangle's constructor.
    QString text = QStringLiteral( "%1,%2,%3,%4" ).arg( pythonDouble( r.xMinimum() ), pythonDouble( r.xMaximum() ), pythonDouble( r.yMinimum() ), pythonDouble( r.yMaximum() ) );
    if ( value.userType() == qMetaTypeId<VlmReferencedRectangle>() )
    {
      const VlmReferencedRectangle rr = value.value<VlmReferencedRectangle>();
      // The bracketed identifier is added only for a valid system. A plain rectangle carries no
      // system, so it ends after the four numbers.
      if ( rr.crs().isValid() )
        text += QStringLiteral( " [%1]" ).arg( rr.crs().authid() );
    }
    return VlmProcessingUtils::stringToPythonLiteral( text );
  }
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

VlmProcessingParameterExtent *VlmProcessingParameterExtent::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterExtent( name, description, scriptRestDefault( definition ), isOptional );
}

//
// Point
//

VlmProcessingParameterPoint::VlmProcessingParameterPoint( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterPoint::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  // Both point types are accepted as they are; only text has to be parsed. A layer is not taken
  // here, unlike for an extent.
  if ( input.userType() == qMetaTypeId<VlmPointXY>() || input.userType() == qMetaTypeId<VlmReferencedPointXY>() )
    return true;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  if ( input.type() != QVariant::String )
    return false;
  VlmPointXY point;
  VlmCoordinateReferenceSystem crs;
  return parsePoint( input.toString(), point, crs );
}

QString VlmProcessingParameterPoint::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmPointXY>() || value.userType() == qMetaTypeId<VlmReferencedPointXY>() )
  {
    const VlmPointXY p = value.value<VlmPointXY>();
    // The same "x,y [authid]" text that parsePoint reads, written as one string literal and not as
    // a Python tuple.
    QString text = QStringLiteral( "%1,%2" ).arg( pythonDouble( p.x() ), pythonDouble( p.y() ) );
    if ( value.userType() == qMetaTypeId<VlmReferencedPointXY>() )
    {
      const VlmReferencedPointXY rp = value.value<VlmReferencedPointXY>();
      if ( rp.crs().isValid() )
        text += QStringLiteral( " [%1]" ).arg( rp.crs().authid() );
    }
    return VlmProcessingUtils::stringToPythonLiteral( text );
  }
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

VlmProcessingParameterPoint *VlmProcessingParameterPoint::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterPoint( name, description, scriptRestDefault( definition ), isOptional );
}

//
// File
//

VlmProcessingParameterFile::VlmProcessingParameterFile( const QString &name, const QString &description, Behavior behavior,
    const QString &extension, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mBehavior( behavior )
  , mExtension( extension )
{}

bool VlmProcessingParameterFile::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  if ( input.type() != QVariant::String )
    return false;
  const QString text = input.toString();
  // The extension may be set with or without its leading dot; it is removed and put back once, so
  // "txt" and ".txt" both ask for ".txt", and "notes.TXT" passes because case is ignored. remove()
  // changes its string, hence the temporary copy. Whether the file exists is not tested.
  if ( mBehavior == File && !mExtension.isEmpty() )
    return text.endsWith( '.' + QString( mExtension ).remove( QRegularExpression( QStringLiteral( "^\\." ) ) ), Qt::CaseInsensitive );
  return true;
}

QString VlmProcessingParameterFile::asScriptCode() const
{
  // The type word carries the behavior, as one class serves for files and folders. The reader gets
  // it back through the behavior argument of fromScriptCode. The extension is not written.
  QString code = scriptHead( mName, mFlags & FlagOptional, mBehavior == File ? QStringLiteral( "file" ) : QStringLiteral( "folder" ) );
  appendToken( code, scriptValue( mDefault ) );
  return code;
}

QString VlmProcessingParameterFile::asPythonString() const
{
  QString code = QStringLiteral( "VlmProcessingParameterFile(%1, %2" ).arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ) );
  code += mBehavior == File ? QStringLiteral( ", behavior=VlmProcessingParameterFile.File" ) : QStringLiteral( ", behavior=VlmProcessingParameterFile.Folder" );
  if ( !mExtension.isEmpty() )
    code += QStringLiteral( ", extension=%1" ).arg( VlmProcessingUtils::stringToPythonLiteral( mExtension ) );
  // valueAsPythonString needs a context argument, but writing a default does not depend on the
  // caller's state, so an empty one will do.
  VlmProcessingContext context;
  code += QStringLiteral( "%1, defaultValue=%2)" ).arg( pythonFlagsSuffix(), valueAsPythonString( mDefault, context ) );
  return code;
}

QVariantMap VlmProcessingParameterFile::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "behavior" ), mBehavior );
  map.insert( QStringLiteral( "extension" ), mExtension );
  return map;
}

bool VlmProcessingParameterFile::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  // The behavior is stored as its number, so the order of the enum's values is part of the saved
  // form. A missing key reads as 0.
  mBehavior = static_cast<Behavior>( map.value( QStringLiteral( "behavior" ) ).toInt() );
  mExtension = map.value( QStringLiteral( "extension" ) ).toString();
  return true;
}

VlmProcessingParameterFile *VlmProcessingParameterFile::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition, Behavior behavior )
{
  // The script line has no place for an extension, so it stays empty and the check then accepts
  // any file name.
  return new VlmProcessingParameterFile( name, description, behavior, QString(), scriptRestDefault( definition ), isOptional );
}

//
// Matrix
//

VlmProcessingParameterMatrix::VlmProcessingParameterMatrix( const QString &name, const QString &description, int numberRows,
    bool hasFixedNumberRows, const QStringList &headers, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mHeaders( headers )
  , mNumberRows( numberRows )
  , mFixedNumberRows( hasFixedNumberRows )
{}

bool VlmProcessingParameterMatrix::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  // Tests only for an invalid variant, because empty texts and empty lists have their own branches
  // below.
  if ( !input.isValid() )
    return mFlags & FlagOptional;
  if ( input.type() == QVariant::String )
    return !input.toString().isEmpty() || ( mFlags & FlagOptional );
  if ( input.type() == QVariant::List )
  {
    if ( input.toList().isEmpty() )
      return mFlags & FlagOptional;
    // The table is a flat list of cells, row after row, so its length must be a multiple of the
    // number of columns. With three headers, 6 cells make two rows and 7 are refused. Without
    // headers the width is unknown and any length passes; the test also keeps the modulo from
    // dividing by zero.
    if ( !mHeaders.isEmpty() && input.toList().size() % mHeaders.size() != 0 )
      return false;
    return true;
  }
  return input.userType() == qMetaTypeId<VlmProperty>();
}

QString VlmProcessingParameterMatrix::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( value.type() == QVariant::List )
  {
    QStringList parts;
    const QVariantList list = value.toList();
    for ( const QVariant &v : list )
    {
      // Rows given as inner lists are flattened, since the parameter itself works with a flat
      // list: [[1,2],[3,4]] is written as [1,2,3,4].
      if ( v.type() == QVariant::List )
      {
        QStringList row;
        for ( const QVariant &cell : v.toList() )
          row << VlmProcessingUtils::variantToPythonLiteral( cell );
        parts << row.join( QStringLiteral( "," ) );
      }
      else
        parts << VlmProcessingUtils::variantToPythonLiteral( v );
    }
    return QStringLiteral( "[%1]" ).arg( parts.join( QStringLiteral( "," ) ) );
  }
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterMatrix::asPythonString() const
{
  // Each header is made a literal of its own before joining, so a comma or a quote inside a header
  // cannot split the list.
  QStringList headers;
  for ( const QString &h : mHeaders )
    headers << VlmProcessingUtils::stringToPythonLiteral( h );
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterMatrix(%1, %2, numberRows=%3, hasFixedNumberRows=%4, headers=[%5], defaultValue=%6%7)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ) )
         .arg( mNumberRows ).arg( pythonBool( mFixedNumberRows ), headers.join( QStringLiteral( ", " ) ),
                                  valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterMatrix::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "headers" ), mHeaders );
  map.insert( QStringLiteral( "rows" ), mNumberRows );
  map.insert( QStringLiteral( "fixed_number_rows" ), mFixedNumberRows );
  return map;
}

bool VlmProcessingParameterMatrix::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mHeaders = map.value( QStringLiteral( "headers" ) ).toStringList();
  // A map without "rows" gives 3, the same number that fromScriptCode uses.
  mNumberRows = map.value( QStringLiteral( "rows" ), 3 ).toInt();
  mFixedNumberRows = map.value( QStringLiteral( "fixed_number_rows" ) ).toBool();
  return true;
}

VlmProcessingParameterMatrix *VlmProcessingParameterMatrix::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  // Headers and row count have no tokens in the script line. The matrix starts with 3 rows, not
  // fixed, and no headers, so the check above puts no limit on the list's length.
  return new VlmProcessingParameterMatrix( name, description, 3, false, QStringList(), scriptRestDefault( definition ), isOptional );
}

//
// Multiple layers
//

VlmProcessingParameterMultipleLayers::VlmProcessingParameterMultipleLayers( const QString &name, const QString &description,
    VlmProcessing::SourceType layerType, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mLayerType( layerType )
{}

bool VlmProcessingParameterMultipleLayers::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext *context ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  if ( !input.isValid() )
    return mFlags & FlagOptional;
  // A single layer object counts as one input, which is enough unless two or more are asked for.
  if ( layerFromVariant( input ) )
    return mMinimumNumberInputs <= 1;
  if ( input.type() == QVariant::String )
  {
    if ( input.toString().isEmpty() )
      return mFlags & FlagOptional;
    if ( mMinimumNumberInputs > 1 )
      return false;
    // Without a context the text is accepted unseen. For file inputs it need not be a layer at
    // all, so a failed lookup does not matter then.
    return !context || VlmProcessingUtils::mapLayerFromString( input.toString(), *context ) || mLayerType == VlmProcessing::TypeFile;
  }
  if ( input.type() == QVariant::List || input.type() == QVariant::StringList )
  {
    const QVariantList list = input.toList();
    if ( list.isEmpty() )
      return mFlags & FlagOptional;
    if ( mMinimumNumberInputs > list.size() )
      return false;
    // Each entry has to be a layer or name one, and the first that does not ends the check. File
    // lists are judged by their length alone, and so is every list when there is no context.
    if ( context && mLayerType != VlmProcessing::TypeFile )
    {
      for ( const QVariant &v : list )
      {
        if ( layerFromVariant( v ) )
          continue;
        if ( v.type() != QVariant::String || !VlmProcessingUtils::mapLayerFromString( v.toString(), *context ) )
          return false;
      }
    }
    return true;
  }
  return false;
}

QString VlmProcessingParameterMultipleLayers::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  // A single layer is written as a list of one, because the parameter takes several.
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return QStringLiteral( "[%1]" ).arg( VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) ) );
  if ( value.type() == QVariant::List || value.type() == QVariant::StringList )
  {
    QStringList parts;
    for ( const QVariant &v : value.toList() )
    {
      if ( VlmMapLayer *layer = layerFromVariant( v ) )
        parts << VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
      else
        parts << VlmProcessingUtils::variantToPythonLiteral( v );
    }
    return QStringLiteral( "[%1]" ).arg( parts.join( QStringLiteral( "," ) ) );
  }
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterMultipleLayers::asScriptCode() const
{
  QString code = scriptHead( mName, mFlags & FlagOptional, QStringLiteral( "multiple" ) );
  // The kind word stands directly behind "multiple", where fromScriptCode looks for it. Types
  // other than raster and file are written as "vector".
  appendToken( code, mLayerType == VlmProcessing::TypeRaster ? QStringLiteral( "raster" ) : mLayerType == VlmProcessing::TypeFile ? QStringLiteral( "file" ) : QStringLiteral( "vector" ) );
  // each layer of the default its own quoted token
  if ( mDefault.type() == QVariant::StringList || mDefault.type() == QVariant::List )
  {
    for ( const QVariant &item : mDefault.toList() )
      appendToken( code, scriptQuoted( item.toString() ) );
  }
  else
    appendToken( code, scriptValue( mDefault ) );
  return code;
}

QString VlmProcessingParameterMultipleLayers::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterMultipleLayers(%1, %2, layerType=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ) )
         .arg( mLayerType ).arg( valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterMultipleLayers::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "layer_type" ), mLayerType );
  map.insert( QStringLiteral( "min_inputs" ), mMinimumNumberInputs );
  return map;
}

bool VlmProcessingParameterMultipleLayers::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  // The fallback matters because a missing key would otherwise read as 0, whatever type that
  // number happens to mean.
  mLayerType = static_cast<VlmProcessing::SourceType>( map.value( QStringLiteral( "layer_type" ), VlmProcessing::TypeVectorAnyGeometry ).toInt() );
  mMinimumNumberInputs = map.value( QStringLiteral( "min_inputs" ) ).toInt();
  return true;
}

VlmProcessingParameterMultipleLayers *VlmProcessingParameterMultipleLayers::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  ScriptTokens tokens( definition );
  VlmProcessing::SourceType type = VlmProcessing::TypeVectorAnyGeometry;
  // At most one kind word is taken. "vector" changes nothing, since it is the preset, but it must
  // be consumed so that it does not end up in the default.
  if ( tokens.takeKeyword( QStringLiteral( "raster" ) ) )
    type = VlmProcessing::TypeRaster;
  else if ( tokens.takeKeyword( QStringLiteral( "file" ) ) )
    type = VlmProcessing::TypeFile;
  else
    tokens.takeKeyword( QStringLiteral( "vector" ) );
  QVariant defaultValue;
  if ( tokens.nextIsQuoted() )
  {
    QStringList layers;
    // Quoted layers may contain commas or spaces, as each is a token of its own. Anything after
    // the last quoted token is not read.
    while ( tokens.nextIsQuoted() )
      layers << tokens.take();
    defaultValue = layers;
  }
  else
  {
    // written without quotes: a comma-separated list
    const QString def = tokens.rest();
    // "a.tif,b.tif" gives two layers. The test for empty text matters, because split() on an empty
    // string returns a list with one empty entry, which would count as a default.
    if ( !def.isEmpty() )
      defaultValue = def.split( ',' );
  }
  return new VlmProcessingParameterMultipleLayers( name, description, type, defaultValue, isOptional );
}

//
// Number
//

VlmProcessingParameterNumber::VlmProcessingParameterNumber( const QString &name, const QString &description, Type type,
    const QVariant &defaultValue, bool optional, double minValue, double maxValue )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mMin( minValue )
  , mMax( maxValue )
  , mDataType( type )
{}

bool VlmProcessingParameterNumber::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  const QVariant value = valueOrDefault( input, mDefault );
  if ( !value.isValid() )
    return mFlags & FlagOptional;
  // A property is worked out for each use, so its number is not known yet and the range cannot be
  // tested here.
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  if ( value.type() == QVariant::String && value.toString().isEmpty() )
    return mFlags & FlagOptional;
  // Numeric text such as "12" passes, booleans do not.
  if ( !isNumber( value ) )
    return false;
  bool ok = false;
  const double number = value.toDouble( &ok );
  // NaN is refused by name. An integer parameter would drop it below, since NaN differs from its
  // own floor, but this keeps the rule the same for both types.
  if ( !ok || std::isnan( number ) )
    return false;
  // 3.0 is fine for an integer parameter and 3.5 is not, so the variant itself may well hold a
  // double. An infinity equals its own floor and is left to the bounds: with mMax at DBL_MAX it
  // fails there.
  if ( mDataType == Integer && std::floor( number ) != number )
    return false;
  // Both bounds are included.
  return number >= mMin && number <= mMax;
}

QString VlmProcessingParameterNumber::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
  if ( isNumber( value ) )
  {
    const double number = value.toDouble();
    // An integer parameter writes 3.0 as "3". The limit keeps the cast exact and in range: it lies
    // below 2^53, up to which a double holds every whole number, and far below the largest
    // qlonglong. Larger values are written as floats.
    if ( mDataType == Integer && std::floor( number ) == number && std::fabs( number ) < 9e15 )
      return QString::number( static_cast<qlonglong>( number ) );
    return pythonDouble( number );
  }
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterNumber::toolTip() const
{
  QString text = VlmProcessingParameterDefinition::toolTip();
  QStringList parts;
  // Values at the far ends stand for no limit and are not shown. Adding 1 to -DBL_MAX is lost in
  // rounding, so the test is true for any minimum above -DBL_MAX itself.
  if ( mMin > -DBL_MAX + 1 )
    parts << tr( "Minimum value: %1" ).arg( mMin );
  if ( mMax < DBL_MAX )
    parts << tr( "Maximum value: %1" ).arg( mMax );
  if ( mDefault.isValid() )
    parts << tr( "Default value: %1" ).arg( mDataType == Integer ? QString::number( mDefault.toInt() ) : QString::number( mDefault.toDouble() ) );
  const QString extra = parts.join( QStringLiteral( "<br>" ) );
  if ( !extra.isEmpty() )
    text += QStringLiteral( "<p>%1</p>" ).arg( extra );
  return text;
}

QString VlmProcessingParameterNumber::asPythonString() const
{
  VlmProcessingContext context;
  QString code = QStringLiteral( "VlmProcessingParameterNumber(%1, %2, type=%3" )
                 .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
                       mDataType == Integer ? QStringLiteral( "VlmProcessingParameterNumber.Integer" ) : QStringLiteral( "VlmProcessingParameterNumber.Double" ) );
  // A bound is written only when it limits something, by the same test as in toolTip(). This keeps
  // huge numbers out of the generated call.
  if ( mMin > -DBL_MAX + 1 )
    code += QStringLiteral( ", minValue=%1" ).arg( pythonDouble( mMin ) );
  if ( mMax < DBL_MAX )
    code += QStringLiteral( ", maxValue=%1" ).arg( pythonDouble( mMax ) );
  code += QStringLiteral( "%1, defaultValue=%2)" ).arg( pythonFlagsSuffix(), valueAsPythonString( mDefault, context ) );
  return code;
}

QVariantMap VlmProcessingParameterNumber::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "min" ), mMin );
  map.insert( QStringLiteral( "max" ), mMax );
  map.insert( QStringLiteral( "data_type" ), mDataType );
  return map;
}

bool VlmProcessingParameterNumber::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mMin = map.value( QStringLiteral( "min" ), -DBL_MAX + 1 ).toDouble();
  mMax = map.value( QStringLiteral( "max" ), DBL_MAX ).toDouble();
  mDataType = static_cast<Type>( map.value( QStringLiteral( "data_type" ) ).toInt() );
  return true;
}

QString VlmProcessingParameterNumber::asScriptCode() const
{
  QString code = scriptHead( mName, mFlags & FlagOptional, type() );
  if ( mDefault.isValid() && !mDefault.isNull() )
  {
    bool ok = false;
    const double value = mDefault.toDouble( &ok );
    // The parameter's data type decides about the decimal point, not the type of the variant:
    // fromScriptCode stores every numeric default as a double, integer parameters included. A
    // default held as text goes through scriptValue and keeps its quotes.
    appendToken( code, ok && mDefault.type() != QVariant::String ? scriptNumber( value, mDataType == Double ) : scriptValue( mDefault ) );
  }
  return code;
}

namespace
{
  // A number token; isDouble tells whether it was written as a double (with a decimal point
  // or an exponent, or not a whole number).
  bool scriptNumberValue( const QString &text, double &value, bool &isDouble )
  {
    // On failure value has been set to 0 but isDouble is untouched, so callers must preset it or
    // look at the result first.
    bool ok = false;
    value = text.toDouble( &ok );
    if ( !ok )
      return false;
    // The form of the text counts, not only its value: "5" is whole, "5.0" and "1e3" are doubles
    // although their values are whole too. The words nan and inf need their own tests, because an
    // infinity equals its own floor.
    isDouble = text.contains( '.' ) || text.contains( 'e', Qt::CaseInsensitive ) || text.contains( QLatin1String( "nan" ), Qt::CaseInsensitive )
               || text.contains( QLatin1String( "inf" ), Qt::CaseInsensitive ) || std::floor( value ) != value;
    return true;
  }
}

VlmProcessingParameterNumber *VlmProcessingParameterNumber::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  ScriptTokens tokens( definition );
  const QString text = tokens.rest();
  double value = 0;
  bool isDouble = false;
  const bool ok = scriptNumberValue( text, value, isDouble );
  // The line names no number type, so it is taken from the default: "5" makes an integer parameter
  // and "5.5" one of doubles. With no readable number the type is Integer and there is no default.
  // Bounds are not part of the line.
  return new VlmProcessingParameterNumber( name, description, ok && isDouble ? Double : Integer,
         ok ? QVariant( value ) : QVariant(), isOptional );
}

//
// Distance
//

VlmProcessingParameterDistance::VlmProcessingParameterDistance( const QString &name, const QString &description,
    const QVariant &defaultValue, const QString &parentParameterName, bool optional, double minValue, double maxValue )
  : VlmProcessingParameterNumber( name, description, Double, defaultValue, optional, minValue, maxValue )
  , mParentParameterName( parentParameterName )
{}

// Names the parameter that must be known before this one. An empty name would be a dependency on
// nothing, so the list is left empty then.
QStringList VlmProcessingParameterDistance::dependsOnOtherParameters() const
{
  QStringList depends;
  if ( !mParentParameterName.isEmpty() )
    depends << mParentParameterName;
  return depends;
}

QString VlmProcessingParameterDistance::asPythonString() const
{
  VlmProcessingContext context;
  QString code = QStringLiteral( "VlmProcessingParameterDistance(%1, %2, parentParameterName=%3" )
                 .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
                       VlmProcessingUtils::stringToPythonLiteral( mParentParameterName ) );
  // Goes through the accessors of the number class for the bounds, with the same "no limit" tests
  // as there. No type argument is written, since a distance is constructed as Double.
  if ( minimum() > -DBL_MAX + 1 )
    code += QStringLiteral( ", minValue=%1" ).arg( pythonDouble( minimum() ) );
  if ( maximum() < DBL_MAX )
    code += QStringLiteral( ", maxValue=%1" ).arg( pythonDouble( maximum() ) );
  code += QStringLiteral( "%1, defaultValue=%2)" ).arg( pythonFlagsSuffix(), valueAsPythonString( mDefault, context ) );
  return code;
}

QString VlmProcessingParameterDistance::asScriptCode() const
{
  // the default as a double, then the parent parameter as a quoted name
  QString code = scriptHead( mName, mFlags & FlagOptional, type() );
  if ( mDefault.isValid() && !mDefault.isNull() )
  {
    bool ok = false;
    const double value = mDefault.toDouble( &ok );
    // Passes true in place of a data type, because a distance is a double by construction.
    appendToken( code, ok && mDefault.type() != QVariant::String ? scriptNumber( value, true ) : scriptValue( mDefault ) );
  }
  if ( !mParentParameterName.isEmpty() )
    appendToken( code, scriptQuoted( mParentParameterName ) );
  return code;
}

VlmProcessingParameterDistance *VlmProcessingParameterDistance::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  ScriptTokens tokens( definition );
  QVariant defaultValue;
  QString parent;
  // Sorts the tokens by their form and not by their place, so default and parent may come in
  // either order. If there are several of one kind, the last one wins.
  while ( !tokens.atEnd() )
  {
    bool quoted = false;
    const QString token = tokens.take( &quoted );
    double value = 0;
    bool isDouble = false;
    // Quotes mark a name, so a parent called "5" in quotes stays a parent. A bare word that is no
    // number is taken for the parent as well.
    if ( !quoted && scriptNumberValue( token, value, isDouble ) )
      defaultValue = value;
    else
      parent = token;
  }
  return new VlmProcessingParameterDistance( name, description, defaultValue, parent, isOptional );
}

QVariantMap VlmProcessingParameterDistance::toVariantMap() const
{
  // Builds on the number class's map, so bounds and data type are saved along with the keys added
  // here.
  QVariantMap map = VlmProcessingParameterNumber::toVariantMap();
  map.insert( QStringLiteral( "parent" ), mParentParameterName );
  map.insert( QStringLiteral( "default_unit" ), static_cast<int>( mDefaultUnit ) );
  return map;
}

bool VlmProcessingParameterDistance::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterNumber::fromVariantMap( map );
  mParentParameterName = map.value( QStringLiteral( "parent" ) ).toString();
  // The fallback is the unknown unit, since a missing key would otherwise read as 0, which may be
  // a real unit.
  mDefaultUnit = static_cast<VlmUnitTypes::DistanceUnit>( map.value( QStringLiteral( "default_unit" ), VlmUnitTypes::DistanceUnknownUnit ).toInt() );
  return true;
}

//
// Range
//

VlmProcessingParameterRange::VlmProcessingParameterRange( const QString &name, const QString &description,
    VlmProcessingParameterNumber::Type type, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mDataType( type )
{}

bool VlmProcessingParameterRange::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  if ( !input.isValid() )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  QVariantList parts;
  if ( input.type() == QVariant::String )
  {
    if ( input.toString().isEmpty() )
      return mFlags & FlagOptional;
    // split() keeps empty parts, so "5," gives "5" and an empty end. Trimming lets "1, 10" pass
    // and makes an end of blanks count as open.
    for ( const QString &p : input.toString().split( ',' ) )
      parts << p.trimmed();
  }
  else if ( input.type() == QVariant::List )
    parts = input.toList();
  else
    return false;
  // Exactly a lower and an upper end. A single number is not taken for a range.
  if ( parts.size() != 2 )
    return false;
  for ( const QVariant &p : parts )
  {
    // An empty text leaves that side without a limit; both sides may be open. The order of the two
    // ends is not compared.
    if ( p.type() == QVariant::String && p.toString().isEmpty() )
      continue; // an open end
    if ( !isNumber( p ) )
      return false;
  }
  return true;
}

QString VlmProcessingParameterRange::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( value.type() == QVariant::List )
  {
    QStringList parts;
    // Numbers are written as floats even for an integer range, and numeric text loses its quotes.
    // An open end, being an empty text, takes the general literal form.
    for ( const QVariant &v : value.toList() )
      parts << ( isNumber( v ) ? pythonDouble( v.toDouble() ) : VlmProcessingUtils::variantToPythonLiteral( v ) );
    return QStringLiteral( "[%1]" ).arg( parts.join( QStringLiteral( "," ) ) );
  }
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterRange::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterRange(%1, %2, type=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               mDataType == VlmProcessingParameterNumber::Integer ? QStringLiteral( "VlmProcessingParameterNumber.Integer" ) : QStringLiteral( "VlmProcessingParameterNumber.Double" ),
               valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterRange::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "data_type" ), mDataType );
  return map;
}

bool VlmProcessingParameterRange::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mDataType = static_cast<VlmProcessingParameterNumber::Type>( map.value( QStringLiteral( "data_type" ) ).toInt() );
  return true;
}

VlmProcessingParameterRange *VlmProcessingParameterRange::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  // The script line carries no number type, so a range read from it takes doubles.
  return new VlmProcessingParameterRange( name, description, VlmProcessingParameterNumber::Double, scriptRestDefault( definition ), isOptional );
}

//
// Raster layer
//

VlmProcessingParameterRasterLayer::VlmProcessingParameterRasterLayer( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterRasterLayer::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext *context ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  // The cast gives null for a layer of another kind, which turns into false. A vector layer is
  // thus refused at once and not looked up by its source.
  if ( VlmMapLayer *layer = layerFromVariant( input ) )
    return qobject_cast<VlmRasterLayer *>( layer );
  if ( input.type() != QVariant::String )
    return false;
  if ( !context )
    return true;
  // The raster hint is passed to the lookup, and the cast afterwards still makes sure that what
  // was found is a raster layer.
  return qobject_cast<VlmRasterLayer *>( VlmProcessingUtils::mapLayerFromString( input.toString(), *context, true, VlmProcessingUtils::Raster ) );
}

QString VlmProcessingParameterRasterLayer::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

VlmProcessingParameterRasterLayer *VlmProcessingParameterRasterLayer::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterRasterLayer( name, description, scriptRestDefault( definition ), isOptional );
}

//
// Enum
//

VlmProcessingParameterEnum::VlmProcessingParameterEnum( const QString &name, const QString &description, const QStringList &options,
    bool allowMultiple, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mOptions( options )
  , mAllowMultiple( allowMultiple )
{}

bool VlmProcessingParameterEnum::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  const QVariant value = valueOrDefault( input, mDefault );
  if ( !value.isValid() )
    return mFlags & FlagOptional;
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  // A choice is the index of an option, not its text. With three options 0, 1 and 2 are valid and
  // 3 is not; without options no index is. Numeric text such as "1" counts.
  auto validIndex = [this]( const QVariant &v ) {
    if ( v.type() == QVariant::Bool || !isNumber( v ) )
      return false;
    const double d = v.toDouble();
    return std::floor( d ) == d && d >= 0 && d < mOptions.size();
  };
  if ( value.type() == QVariant::List )
  {
    // A list is refused for a single choice, even when it holds one entry. The type of the value
    // decides, not its length.
    if ( !mAllowMultiple )
      return false;
    const QVariantList list = value.toList();
    if ( list.isEmpty() )
      return mFlags & FlagOptional;
    for ( const QVariant &v : list )
      if ( !validIndex( v ) )
        return false;
    return true;
  }
  if ( value.type() == QVariant::String )
  {
    // Several indexes may come as one text, "0,2". A text with one index works for single and
    // multiple choices alike; one invalid part refuses the whole.
    const QStringList parts = value.toString().split( ',' );
    if ( value.toString().isEmpty() )
      return mFlags & FlagOptional;
    if ( parts.size() > 1 && !mAllowMultiple )
      return false;
    for ( const QString &p : parts )
      if ( !validIndex( QVariant( p.trimmed() ) ) )
        return false;
    return true;
  }
  return validIndex( value );
}

QString VlmProcessingParameterEnum::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.type() == QVariant::List )
  {
    QStringList parts;
    for ( const QVariant &v : value.toList() )
      parts << QString::number( v.toInt() );
    return QStringLiteral( "[%1]" ).arg( parts.join( ',' ) );
  }
  // A text with a comma is a multiple choice and is written as a list of numbers: "0, 2" becomes
  // [0,2]. Text without a comma goes on to the number test below.
  if ( value.type() == QVariant::String && value.toString().contains( ',' ) )
  {
    QStringList parts;
    for ( const QString &p : value.toString().split( ',' ) )
      parts << QString::number( p.trimmed().toInt() );
    return QStringLiteral( "[%1]" ).arg( parts.join( ',' ) );
  }
  if ( isNumber( value ) )
    return QString::number( value.toInt() );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterEnum::asScriptCode() const
{
  QString code = scriptHead( mName, mFlags & FlagOptional, type() );
  // "multiple" is a bare word and the options are quoted, so an option with that very name cannot
  // be mistaken for it.
  if ( mAllowMultiple )
    appendToken( code, QStringLiteral( "multiple" ) );
  for ( const QString &option : mOptions )
    appendToken( code, scriptQuoted( option ) );
  if ( mDefault.isValid() && !mDefault.isNull() )
  {
    QString value;
    if ( mDefault.type() == QVariant::List || mDefault.type() == QVariant::StringList )
    {
      // the indexes of a multiple choice, as a bare list when they are numbers
      QStringList indexes;
      bool numbers = true;
      for ( const QVariant &item : mDefault.toList() )
      {
        bool ok = false;
        indexes << QString::number( item.toInt( &ok ) );
        // Numeric text does not count as a number here, so that a list of texts keeps its type as
        // text. One such item switches the whole list to the quoted form.
        numbers = numbers && ok && item.type() != QVariant::String;
      }
      // The bare form is joined without spaces, because the reader takes the default as one token:
      // the indexes 0 and 2 are written 0,2. The quoted form is read back as a text.
      value = numbers && !indexes.isEmpty() ? indexes.join( ',' ) : scriptQuoted( mDefault.toStringList().join( ',' ) );
    }
    else
      value = scriptValue( mDefault );
    // The bare word "default" ends the options. Without it a quoted default could not be told from
    // one more option.
    if ( !value.isEmpty() )
      code += QStringLiteral( " default " ) + value;
  }
  return code;
}

QString VlmProcessingParameterEnum::asPythonString() const
{
  QStringList options;
  for ( const QString &o : mOptions )
    options << VlmProcessingUtils::stringToPythonLiteral( o );
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterEnum(%1, %2, options=[%3], allowMultiple=%4, defaultValue=%5%6)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               options.join( ',' ), pythonBool( mAllowMultiple ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterEnum::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "options" ), mOptions );
  map.insert( QStringLiteral( "allow_multiple" ), mAllowMultiple );
  return map;
}

bool VlmProcessingParameterEnum::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mOptions = map.value( QStringLiteral( "options" ) ).toStringList();
  mAllowMultiple = map.value( QStringLiteral( "allow_multiple" ) ).toBool();
  return true;
}

VlmProcessingParameterEnum *VlmProcessingParameterEnum::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  ScriptTokens tokens( definition );
  const bool multiple = tokens.takeKeyword( QStringLiteral( "multiple" ) );
  bool hasDefault = false;
  // Decides between the two ways of writing. Nothing left, a quoted option or the word "default"
  // means the quoted form. The third test also consumes that word and records it in hasDefault; it
  // runs only if the first two fail, so the order of the tests matters.
  if ( tokens.atEnd() || tokens.nextIsQuoted() || ( hasDefault = tokens.takeKeyword( QStringLiteral( "default" ) ) ) )
  {
    // quoted options, then "default" and the default
    QStringList options;
    // If "default" was the first word it is already consumed and there are no options to read.
    if ( !hasDefault )
    {
      while ( tokens.nextIsQuoted() )
        options << tokens.take();
      hasDefault = tokens.takeKeyword( QStringLiteral( "default" ) );
    }
    QVariant defaultValue;
    if ( hasDefault )
    {
      bool quoted = false;
      const QString text = tokens.take( &quoted );
      if ( quoted )
        defaultValue = text;
      else if ( text.contains( ',' ) )
      {
        QVariantList indexes;
        for ( const QString &part : text.split( ',' ) )
          indexes << part.toInt();
        defaultValue = indexes;
      }
      else if ( !text.isEmpty() )
      {
        bool ok = false;
        const int index = text.toInt( &ok );
        defaultValue = ok ? QVariant( index ) : QVariant( text );
      }
    }
    return new VlmProcessingParameterEnum( name, description, options, multiple, defaultValue, isOptional );
  }
  // written without quotes: options separated by ';', then the default after the last space
  const QString def = tokens.rest();
  // For "a;b;c 1" the options are a, b and c and the default is 1. The default is kept as text,
  // which the check accepts because it looks at the numeric value.
  const int space = def.lastIndexOf( ' ' );
  QString defaultValue;
  QString values = def;
  if ( space > 0 )
  {
    values = def.left( space );
    defaultValue = def.mid( space + 1 );
  }
  return new VlmProcessingParameterEnum( name, description, values.split( ';' ), multiple, defaultValue.isEmpty() ? QVariant() : QVariant( defaultValue ), isOptional );
}

//
// String
//

VlmProcessingParameterString::VlmProcessingParameterString( const QString &name, const QString &description, const QVariant &defaultValue,
    bool multiLine, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mMultiLine( multiLine )
{}

QString VlmProcessingParameterString::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  // Tests for null as well, because a null string is a valid variant and would otherwise be
  // written as an empty literal instead of None.
  if ( !value.isValid() || value.isNull() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
  return VlmProcessingUtils::stringToPythonLiteral( value.toString() );
}

QString VlmProcessingParameterString::asScriptCode() const
{
  QString code = scriptHead( mName, mFlags & FlagOptional, type() );
  // "long" is a bare word in front of the default. The default itself is quoted, so a text that
  // begins with "long" is not mistaken for it.
  if ( mMultiLine )
    appendToken( code, QStringLiteral( "long" ) );
  appendToken( code, scriptValue( mDefault ) );
  return code;
}

QString VlmProcessingParameterString::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterString(%1, %2, multiLine=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               pythonBool( mMultiLine ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterString::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "multiline" ), mMultiLine );
  return map;
}

bool VlmProcessingParameterString::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mMultiLine = map.value( QStringLiteral( "multiline" ) ).toBool();
  return true;
}

VlmProcessingParameterString *VlmProcessingParameterString::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  ScriptTokens tokens( definition );
  // Must be taken before rest(), which consumes everything and would make the word part of the
  // default.
  const bool multiLine = tokens.takeKeyword( QStringLiteral( "long" ) );
  bool quoted = false;
  QString def = tokens.rest( &quoted );
  // Properly quoted text is final: its escapes are resolved, and quotes that belong to the text
  // must not be stripped below. It also keeps an empty text as a default, where the path below
  // turns empty text into none.
  if ( quoted )
    return new VlmProcessingParameterString( name, description, QVariant( def ), multiLine, isOptional );
  // written without quotes (or with quotes that are not escapes): taken as it stands, less
  // one pair of surrounding quotes
  if ( def.startsWith( '"' ) || def.startsWith( '\'' ) )
    def = def.mid( 1 );
  // Each end is looked at on its own, so a single quote mark on one side is removed too.
  if ( def.endsWith( '"' ) || def.endsWith( '\'' ) )
    def.chop( 1 );
  return new VlmProcessingParameterString( name, description, def.isEmpty() ? QVariant() : QVariant( def ), multiLine, isOptional );
}

//
// Expression
//

VlmProcessingParameterExpression::VlmProcessingParameterExpression( const QString &name, const QString &description, const QVariant &defaultValue,
    const QString &parentLayerParameterName, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mParentLayerParameterName( parentLayerParameterName )
{}

QString VlmProcessingParameterExpression::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
  // The expression is written as plain text, not wrapped in a property; the parameter itself knows
  // that its text is an expression.
  return VlmProcessingUtils::stringToPythonLiteral( value.toString() );
}

// The expression is written against the fields of this layer, so the layer's parameter has to be
// dealt with first.
QStringList VlmProcessingParameterExpression::dependsOnOtherParameters() const
{
  QStringList depends;
  if ( !mParentLayerParameterName.isEmpty() )
    depends << mParentLayerParameterName;
  return depends;
}

QString VlmProcessingParameterExpression::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterExpression(%1, %2, parentLayerParameterName=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               VlmProcessingUtils::stringToPythonLiteral( mParentLayerParameterName ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterExpression::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "parent_layer" ), mParentLayerParameterName );
  return map;
}

bool VlmProcessingParameterExpression::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mParentLayerParameterName = map.value( QStringLiteral( "parent_layer" ) ).toString();
  return true;
}

VlmProcessingParameterExpression *VlmProcessingParameterExpression::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  // The whole definition is the default, because an expression may hold spaces and names of its
  // own. That leaves no place for a parent layer, which stays empty.
  return new VlmProcessingParameterExpression( name, description, scriptRestDefault( definition ), QString(), isOptional );
}

//
// Vector layer
//

VlmProcessingParameterVectorLayer::VlmProcessingParameterVectorLayer( const QString &name, const QString &description, const QList<int> &types,
    const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , VlmProcessingParameterLimitedDataTypes( types )
{}

bool VlmProcessingParameterVectorLayer::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext *context ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  // A layer object of another kind casts to null and is refused. mDataTypes plays no part in this
  // check, so geometry types are not compared.
  if ( VlmMapLayer *layer = layerFromVariant( input ) )
    return qobject_cast<VlmVectorLayer *>( layer );
  if ( input.type() != QVariant::String )
    return false;
  if ( !context )
    return true;
  return qobject_cast<VlmVectorLayer *>( VlmProcessingUtils::mapLayerFromString( input.toString(), *context, true, VlmProcessingUtils::Vector ) );
}

QString VlmProcessingParameterVectorLayer::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterVectorLayer::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterVectorLayer(%1, %2, types=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               typesAsPython( mDataTypes ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterVectorLayer::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  // Stored as a variant list of numbers, so the values of the source type enum are part of the
  // saved form.
  map.insert( QStringLiteral( "data_types" ), intsToVariants( mDataTypes ) );
  return map;
}

bool VlmProcessingParameterVectorLayer::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mDataTypes = variantsToInts( map.value( QStringLiteral( "data_types" ) ).toList() );
  return true;
}

VlmProcessingParameterVectorLayer *VlmProcessingParameterVectorLayer::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  // The line names no types, so the list is empty. The default is the whole rest.
  return new VlmProcessingParameterVectorLayer( name, description, QList<int>(), scriptRestDefault( definition ), isOptional );
}

//
// Field
//

VlmProcessingParameterField::VlmProcessingParameterField( const QString &name, const QString &description, const QVariant &defaultValue,
    const QString &parentLayerParameterName, DataType type, bool allowMultiple, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mParentLayerParameterName( parentLayerParameterName )
  , mDataType( type )
  , mAllowMultiple( allowMultiple )
{}

bool VlmProcessingParameterField::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  if ( !input.isValid() )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  if ( input.type() == QVariant::List || input.type() == QVariant::StringList )
  {
    // As with enums, the list type itself asks for multiple choice, even with one field in it.
    if ( !mAllowMultiple )
      return false;
    if ( input.toList().isEmpty() && !( mFlags & FlagOptional ) )
      return false;
    return true;
  }
  if ( input.type() == QVariant::String )
  {
    if ( input.toString().isEmpty() )
      return mFlags & FlagOptional;
    // Several field names in one text are separated by semicolons: "a;b" needs mAllowMultiple and
    // "a" does not. Whether the fields exist in the parent layer is not tested, as that layer is
    // not known here.
    const QStringList parts = input.toString().split( ';' );
    return parts.size() <= 1 || mAllowMultiple;
  }
  return false;
}

QString VlmProcessingParameterField::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.type() == QVariant::List || value.type() == QVariant::StringList )
  {
    QStringList parts;
    for ( const QVariant &v : value.toList() )
      parts << VlmProcessingUtils::stringToPythonLiteral( v.toString() );
    return QStringLiteral( "[%1]" ).arg( parts.join( ',' ) );
  }
  // A text is written as it stands, semicolons included; it is not split into a list.
  if ( value.type() == QVariant::String )
    return VlmProcessingUtils::stringToPythonLiteral( value.toString() );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterField::asScriptCode() const
{
  QString code = scriptHead( mName, mFlags & FlagOptional, type() );
  // The type word comes first and "multiple" second, the fixed order in which fromScriptCode tries
  // them. Any has no word, and its absence is read back as Any.
  switch ( mDataType )
  {
    case Numeric:
      appendToken( code, QStringLiteral( "numeric" ) );
      break;
    case String:
      appendToken( code, QStringLiteral( "string" ) );
      break;
    case DateTime:
      appendToken( code, QStringLiteral( "datetime" ) );
      break;
    case Any:
      break;
  }
  if ( mAllowMultiple )
    appendToken( code, QStringLiteral( "multiple" ) );
  const QString value = scriptValue( mDefault );
  // The first quoted token is read as the parent. If there is a default but no parent, an empty
  // quoted token has to hold the place, or the default would be taken for the parent.
  if ( !mParentLayerParameterName.isEmpty() || !value.isEmpty() )
    appendToken( code, scriptQuoted( mParentLayerParameterName ) );
  appendToken( code, value );
  return code;
}

QString VlmProcessingParameterField::asPythonString() const
{
  // Indexed with mDataType + 1, so the table relies on Any being -1, with Numeric, String and
  // DateTime following from 0. A new type needs an entry at the matching place.
  static const char *types[] = { "Any", "Numeric", "String", "DateTime" };
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterField(%1, %2, parentLayerParameterName=%3, type=VlmProcessingParameterField.%4, allowMultiple=%5, defaultValue=%6%7)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               VlmProcessingUtils::stringToPythonLiteral( mParentLayerParameterName ), QLatin1String( types[mDataType + 1] ),
               pythonBool( mAllowMultiple ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QStringList VlmProcessingParameterField::dependsOnOtherParameters() const
{
  QStringList depends;
  if ( !mParentLayerParameterName.isEmpty() )
    depends << mParentLayerParameterName;
  return depends;
}

QVariantMap VlmProcessingParameterField::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "parent_layer" ), mParentLayerParameterName );
  map.insert( QStringLiteral( "data_type" ), mDataType );
  map.insert( QStringLiteral( "allow_multiple" ), mAllowMultiple );
  return map;
}

bool VlmProcessingParameterField::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mParentLayerParameterName = map.value( QStringLiteral( "parent_layer" ) ).toString();
  // The fallback is needed because a missing key would read as 0, which by the table in
  // asPythonString is Numeric and not Any.
  mDataType = static_cast<DataType>( map.value( QStringLiteral( "data_type" ), Any ).toInt() );
  mAllowMultiple = map.value( QStringLiteral( "allow_multiple" ) ).toBool();
  return true;
}

VlmProcessingParameterField *VlmProcessingParameterField::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  ScriptTokens tokens( definition );
  DataType type = Any;
  if ( tokens.takeKeyword( QStringLiteral( "numeric" ) ) )
    type = Numeric;
  else if ( tokens.takeKeyword( QStringLiteral( "string" ) ) )
    type = String;
  else if ( tokens.takeKeyword( QStringLiteral( "datetime" ) ) )
    type = DateTime;
  const bool multiple = tokens.takeKeyword( QStringLiteral( "multiple" ) );
  QString parent;
  QVariant defaultValue;
  if ( tokens.nextIsQuoted() )
  {
    parent = tokens.take();
    bool quoted = false;
    // What follows the parent is one value. The quoted flag keeps an empty default apart from
    // none.
    const QString value = tokens.rest( &quoted );
    defaultValue = scriptDefault( value, quoted );
  }
  else
  {
    // written without quotes: the parent up to the first space, then the default
    const QString def = tokens.rest();
    // For "LAYER name" the parent is LAYER and the default is name. Only the first space splits,
    // so the default may contain more of them. A single word is the parent.
    const int space = def.indexOf( ' ' );
    parent = space < 0 ? def : def.left( space );
    const QString value = space < 0 ? QString() : def.mid( space + 1 );
    defaultValue = value.isEmpty() ? QVariant() : QVariant( value );
  }
  return new VlmProcessingParameterField( name, description, defaultValue, parent, type, multiple, isOptional );
}

//
// Feature source
//

VlmProcessingParameterFeatureSource::VlmProcessingParameterFeatureSource( const QString &name, const QString &description, const QList<int> &types,
    const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , VlmProcessingParameterLimitedDataTypes( types )
{}

bool VlmProcessingParameterFeatureSource::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext *context ) const
{
  QVariant var = valueOrDefault( value, mDefault );
  if ( !var.isValid() )
    return mFlags & FlagOptional;
  // Unwraps in stages: a definition gives its property, a static property gives its value, and the
  // value is then tested like one passed directly. The default was applied to the outer value
  // only, so an empty source inside a definition is not replaced by it.
  if ( var.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() )
  {
    const VlmProcessingFeatureSourceDefinition fromVar = var.value<VlmProcessingFeatureSourceDefinition>();
    var = fromVar.source;
  }
  else if ( var.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
  {
    // an output of a preceding step used as input
    const VlmProcessingOutputLayerDefinition fromVar = var.value<VlmProcessingOutputLayerDefinition>();
    var = fromVar.sink;
  }
  if ( var.userType() == qMetaTypeId<VlmProperty>() )
  {
    const VlmProperty p = var.value<VlmProperty>();
    // A property that is not static yields its source only when evaluated, so it is accepted
    // without a lookup.
    if ( p.propertyType() != VlmProperty::StaticProperty )
      return true;
    var = p.staticValue();
  }
  if ( VlmMapLayer *layer = layerFromVariant( var ) )
    return qobject_cast<VlmVectorLayer *>( layer );
  if ( var.type() != QVariant::String || var.toString().isEmpty() )
    return mFlags & FlagOptional;
  if ( !context )
    return true;
  // The vector hint goes to the lookup, and the cast rejects a layer of another kind all the same.
  return qobject_cast<VlmVectorLayer *>( VlmProcessingUtils::mapLayerFromString( var.toString(), *context, true, VlmProcessingUtils::Vector ) );
}

QString VlmProcessingParameterFeatureSource::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() )
  {
    const VlmProcessingFeatureSourceDefinition fromVar = value.value<VlmProcessingFeatureSourceDefinition>();
    QString source;
    if ( fromVar.source.propertyType() == VlmProperty::StaticProperty )
      source = VlmProcessingUtils::stringToPythonLiteral( fromVar.source.staticValue().toString() );
    else
      source = QStringLiteral( "VlmProperty.fromExpression(%1)" ).arg( VlmProcessingUtils::stringToPythonLiteral( fromVar.source.asExpression() ) );
    // Without the selection flag a plain source needs no wrapper and is written as a simple
    // string. An expression keeps the wrapper. The prefix test tells them apart, because a Python
    // string literal cannot start with that word.
    if ( !fromVar.selectedFeaturesOnly )
      return source.startsWith( QLatin1String( "VlmProperty" ) ) ? QStringLiteral( "VlmProcessingFeatureSourceDefinition(%1)" ).arg( source ) : source;
    return QStringLiteral( "VlmProcessingFeatureSourceDefinition(%1, selectedFeaturesOnly=True)" ).arg( source );
  }
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterFeatureSource::asScriptCode() const
{
  QString code = scriptHead( mName, mFlags & FlagOptional, type() );
  // One word per geometry type, in the order of the list. Types without a keyword give an empty
  // token, which appendToken leaves out.
  for ( int type : mDataTypes )
    appendToken( code, scriptTypeKeyword( type, false ) );
  appendToken( code, scriptValue( mDefault ) );
  return code;
}

QString VlmProcessingParameterFeatureSource::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterFeatureSource(%1, %2, types=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               typesAsPython( mDataTypes ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterFeatureSource::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "data_types" ), intsToVariants( mDataTypes ) );
  return map;
}

bool VlmProcessingParameterFeatureSource::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mDataTypes = variantsToInts( map.value( QStringLiteral( "data_types" ) ).toList() );
  return true;
}

VlmProcessingParameterFeatureSource *VlmProcessingParameterFeatureSource::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  QList<int> types;
  ScriptTokens tokens( definition );
  VlmProcessing::SourceType type;
  // Takes words until one is no geometry type. type needs no preset, because it is read only after
  // a call that returned true and so has written it. The default must be quoted if it starts with
  // such a word.
  while ( takeScriptType( tokens, false, type ) )
    types << type;
  bool quoted = false;
  const QString value = tokens.rest( &quoted );
  return new VlmProcessingParameterFeatureSource( name, description, types, scriptDefault( value, quoted ), isOptional );
}

//
// Destinations
//

VlmProcessingDestinationParameter::VlmProcessingDestinationParameter( const QString &name, const QString &description,
    const QVariant &defaultValue, bool optional, bool createByDefault )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mCreateByDefault( createByDefault )
{}

QVariantMap VlmProcessingDestinationParameter::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "supports_non_file_outputs" ), mSupportsNonFileBasedOutputs );
  map.insert( QStringLiteral( "create_by_default" ), mCreateByDefault );
  return map;
}

bool VlmProcessingDestinationParameter::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  // Both flags are on unless the map says otherwise; a plain toBool() on a missing key would
  // switch them off.
  mSupportsNonFileBasedOutputs = map.value( QStringLiteral( "supports_non_file_outputs" ), true ).toBool();
  mCreateByDefault = map.value( QStringLiteral( "create_by_default" ), true ).toBool();
  return true;
}

QString VlmProcessingDestinationParameter::asPythonString() const
{
  return VlmProcessingParameterDefinition::asPythonString();
}

// Builds a file name from the parameter's name and the extension of the concrete kind: OUTPUT with
// gpkg asks for a temporary "OUTPUT.gpkg". An empty extension adds no dot.
QString VlmProcessingDestinationParameter::generateTemporaryDestination() const
{
  const QString extension = defaultFileExtension();
  return VlmProcessingUtils::generateTempFilename( mName + ( extension.isEmpty() ? QString() : '.' + extension ) );
}

namespace
{
  // Shared by the destination kinds, which pass in their protected flags and default because this
  // is a free function.
  bool destinationAcceptable( const QVariant &input, VlmProcessingParameterDefinition::Flags flags, const QVariant &defaultValue )
  {
    QVariant var = valueOrDefault( input, defaultValue );
    if ( !var.isValid() )
      return flags & VlmProcessingParameterDefinition::FlagOptional;
    if ( var.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
    {
      // First the definition is opened to its sink property, then a static property to its text.
      // What remains must be a text; a property that is not static is accepted because its target
      // is not known yet.
      const VlmProcessingOutputLayerDefinition fromVar = var.value<VlmProcessingOutputLayerDefinition>();
      var = fromVar.sink;
    }
    if ( var.userType() == qMetaTypeId<VlmProperty>() )
    {
      const VlmProperty p = var.value<VlmProperty>();
      if ( p.propertyType() != VlmProperty::StaticProperty )
        return true;
      var = p.staticValue();
    }
    if ( var.type() != QVariant::String )
      return false;
    // An empty target inside a definition is treated like an omitted one and passes only for an
    // optional output. Whether the place can be written to is not tested.
    if ( var.toString().isEmpty() )
      return flags & VlmProcessingParameterDefinition::FlagOptional;
    return true;
  }

  QString destinationAsPython( const QVariant &value, VlmProcessingContext &context, const VlmProcessingParameterDefinition *definition )
  {
    if ( !value.isValid() )
      return QStringLiteral( "None" );
    if ( value.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
    {
      const VlmProcessingOutputLayerDefinition fromVar = value.value<VlmProcessingOutputLayerDefinition>();
      // Only the sink is written; create options, name and project of the definition do not appear
      // in the Python text.
      if ( fromVar.sink.propertyType() == VlmProperty::StaticProperty )
        return VlmProcessingUtils::stringToPythonLiteral( fromVar.sink.staticValue().toString() );
      return QStringLiteral( "VlmProperty.fromExpression(%1)" ).arg( VlmProcessingUtils::stringToPythonLiteral( fromVar.sink.asExpression() ) );
    }
    // The qualified name switches off virtual dispatch. The destination classes forward their
    // valueAsPythonString to this function, so an ordinary call would come straight back and never
    // end.
    return definition->VlmProcessingParameterDefinition::valueAsPythonString( value, context );
  }

  QString destinationPython( const QString &className, const VlmProcessingDestinationParameter *p, const QString &extra )
  {
    VlmProcessingContext context;
    // extra is inserted as it is, so it must be empty or start with a comma and a space. The
    // closing bracket follows with the default value.
    QString code = QStringLiteral( "%1(%2, %3%4" ).arg( className, VlmProcessingUtils::stringToPythonLiteral( p->name() ),
                   VlmProcessingUtils::stringToPythonLiteral( p->description() ), extra );
    if ( p->flags() & VlmProcessingParameterDefinition::FlagOptional )
      code += QStringLiteral( ", optional=True" );
    // The folder class is left out because its constructor has no createByDefault argument, and
    // the generated call would fail in Python.
    if ( !p->createByDefault() && className != QLatin1String( "VlmProcessingParameterFolderDestination" ) )
      code += QStringLiteral( ", createByDefault=False" );
    code += QStringLiteral( ", defaultValue=%1)" ).arg( p->valueAsPythonString( p->defaultValue(), context ) );
    return code;
  }

  // The list for parameters without a provider. It contains gpkg and csv, the two extensions that
  // the classes below fall back to.
  QStringList vectorExtensions()
  {
    return QStringList() << QStringLiteral( "gpkg" ) << QStringLiteral( "shp" ) << QStringLiteral( "geojson" ) << QStringLiteral( "csv" )
           << QStringLiteral( "gml" ) << QStringLiteral( "kml" ) << QStringLiteral( "sqlite" );
  }
}

VlmProcessingParameterFeatureSink::VlmProcessingParameterFeatureSink( const QString &name, const QString &description,
    VlmProcessing::SourceType type, const QVariant &defaultValue, bool optional, bool createByDefault )
  : VlmProcessingDestinationParameter( name, description, defaultValue, optional, createByDefault )
  , mDataType( type )
{}

bool VlmProcessingParameterFeatureSink::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  return destinationAcceptable( value, mFlags, mDefault );
}

QString VlmProcessingParameterFeatureSink::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  return destinationAsPython( value, context, this );
}

QString VlmProcessingParameterFeatureSink::asScriptCode() const
{
  QString code = scriptHead( mName, mFlags & FlagOptional, type() );
  // Passes true for withTable, because a sink may be a layer without geometry; fromScriptCode
  // reads with the same flag.
  appendToken( code, scriptTypeKeyword( mDataType, true ) );
  appendToken( code, scriptValue( mDefault ) );
  return code;
}

QString VlmProcessingParameterFeatureSink::asPythonString() const
{
  return destinationPython( QStringLiteral( "VlmProcessingParameterFeatureSink" ), this, QStringLiteral( ", type=%1" ).arg( mDataType ) );
}

VlmProcessingOutputDefinition *VlmProcessingParameterFeatureSink::toOutputDefinition() const
{
  // A new object on each call, to which nothing here keeps a pointer, so the caller has to take it
  // over.
  return new VlmProcessingOutputVectorLayer( mName, mDescription, mDataType );
}

QString VlmProcessingParameterFeatureSink::defaultFileExtension() const
{
  // The provider knows which formats it can write and is asked first. Without one, layers with
  // geometry go to gpkg and plain tables to csv.
  if ( auto *p = originalProvider() )
    return p->defaultVectorFileExtension( hasGeometry() );
  return hasGeometry() ? QStringLiteral( "gpkg" ) : QStringLiteral( "csv" );
}

QString VlmProcessingParameterFeatureSink::generateTemporaryDestination() const
{
  // A memory layer needs no file, so it is preferred where the output may be something else than a
  // file. Its name is the description, which is what a user reads. Otherwise the base class makes
  // a temporary file name.
  if ( supportsNonFileBasedOutput() )
    return QStringLiteral( "memory:%1" ).arg( description() );
  return VlmProcessingDestinationParameter::generateTemporaryDestination();
}

QStringList VlmProcessingParameterFeatureSink::supportedOutputVectorLayerExtensions() const
{
  if ( auto *p = originalProvider() )
    return p->supportedOutputVectorLayerExtensions();
  return vectorExtensions();
}

bool VlmProcessingParameterFeatureSink::hasGeometry() const
{
  // Lists the types that have geometry and treats the rest as having none, so a new geometry type
  // must be added here or it would get the extension for tables.
  switch ( mDataType )
  {
    case VlmProcessing::TypeMapLayer:
    case VlmProcessing::TypeVectorAnyGeometry:
    case VlmProcessing::TypeVectorPoint:
    case VlmProcessing::TypeVectorLine:
    case VlmProcessing::TypeVectorPolygon:
      return true;
    default:
      return false;
  }
}

QVariantMap VlmProcessingParameterFeatureSink::toVariantMap() const
{
  QVariantMap map = VlmProcessingDestinationParameter::toVariantMap();
  map.insert( QStringLiteral( "data_type" ), mDataType );
  return map;
}

bool VlmProcessingParameterFeatureSink::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingDestinationParameter::fromVariantMap( map );
  mDataType = static_cast<VlmProcessing::SourceType>( map.value( QStringLiteral( "data_type" ), VlmProcessing::TypeVectorAnyGeometry ).toInt() );
  return true;
}

VlmProcessingParameterFeatureSink *VlmProcessingParameterFeatureSink::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  ScriptTokens tokens( definition );
  VlmProcessing::SourceType type = VlmProcessing::TypeVectorAnyGeometry;
  // The result is ignored on purpose: without a keyword, type keeps its preset of any geometry and
  // the text is read as the default.
  takeScriptType( tokens, true, type );
  bool quoted = false;
  const QString value = tokens.rest( &quoted );
  return new VlmProcessingParameterFeatureSink( name, description, type, scriptDefault( value, quoted ), isOptional );
}

VlmProcessingParameterVectorDestination::VlmProcessingParameterVectorDestination( const QString &name, const QString &description,
    VlmProcessing::SourceType type, const QVariant &defaultValue, bool optional, bool createByDefault )
  : VlmProcessingDestinationParameter( name, description, defaultValue, optional, createByDefault )
  , mDataType( type )
{}

bool VlmProcessingParameterVectorDestination::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  return destinationAcceptable( value, mFlags, mDefault );
}

QString VlmProcessingParameterVectorDestination::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  return destinationAsPython( value, context, this );
}

QString VlmProcessingParameterVectorDestination::asScriptCode() const
{
  // A fixed word instead of type(), which a reader of the line has to know as well.
  QString code = scriptHead( mName, mFlags & FlagOptional, QStringLiteral( "vectorDestination" ) );
  appendToken( code, scriptTypeKeyword( mDataType, false ) );
  appendToken( code, scriptValue( mDefault ) );
  return code;
}

QString VlmProcessingParameterVectorDestination::asPythonString() const
{
  return destinationPython( QStringLiteral( "VlmProcessingParameterVectorDestination" ), this, QStringLiteral( ", type=%1" ).arg( mDataType ) );
}

VlmProcessingOutputDefinition *VlmProcessingParameterVectorDestination::toOutputDefinition() const
{
  return new VlmProcessingOutputVectorLayer( mName, mDescription, mDataType );
}

QString VlmProcessingParameterVectorDestination::defaultFileExtension() const
{
  if ( auto *p = originalProvider() )
    return p->defaultVectorFileExtension( hasGeometry() );
  return hasGeometry() ? QStringLiteral( "gpkg" ) : QStringLiteral( "csv" );
}

QStringList VlmProcessingParameterVectorDestination::supportedOutputVectorLayerExtensions() const
{
  if ( auto *p = originalProvider() )
    return p->supportedOutputVectorLayerExtensions();
  return vectorExtensions();
}

bool VlmProcessingParameterVectorDestination::hasGeometry() const
{
  // Works by exclusion, the reverse of the sink's switch: any type that is not listed here counts
  // as having geometry.
  return mDataType != VlmProcessing::TypeVector && mDataType != VlmProcessing::TypeRaster && mDataType != VlmProcessing::TypeFile;
}

QVariantMap VlmProcessingParameterVectorDestination::toVariantMap() const
{
  QVariantMap map = VlmProcessingDestinationParameter::toVariantMap();
  map.insert( QStringLiteral( "data_type" ), mDataType );
  return map;
}

bool VlmProcessingParameterVectorDestination::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingDestinationParameter::fromVariantMap( map );
  mDataType = static_cast<VlmProcessing::SourceType>( map.value( QStringLiteral( "data_type" ), VlmProcessing::TypeVectorAnyGeometry ).toInt() );
  return true;
}

VlmProcessingParameterVectorDestination *VlmProcessingParameterVectorDestination::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  ScriptTokens tokens( definition );
  VlmProcessing::SourceType type = VlmProcessing::TypeVectorAnyGeometry;
  // Reads with withTable off, as asScriptCode writes. A leading word "table" is therefore not a
  // keyword here and belongs to the default.
  takeScriptType( tokens, false, type );
  bool quoted = false;
  const QString value = tokens.rest( &quoted );
  return new VlmProcessingParameterVectorDestination( name, description, type, scriptDefault( value, quoted ), isOptional );
}

VlmProcessingParameterRasterDestination::VlmProcessingParameterRasterDestination( const QString &name, const QString &description,
    const QVariant &defaultValue, bool optional, bool createByDefault )
  : VlmProcessingDestinationParameter( name, description, defaultValue, optional, createByDefault )
{}

bool VlmProcessingParameterRasterDestination::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  return destinationAcceptable( value, mFlags, mDefault );
}

QString VlmProcessingParameterRasterDestination::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  return destinationAsPython( value, context, this );
}

VlmProcessingOutputDefinition *VlmProcessingParameterRasterDestination::toOutputDefinition() const
{
  return new VlmProcessingOutputRasterLayer( mName, mDescription );
}

QString VlmProcessingParameterRasterDestination::defaultFileExtension() const
{
  // Same order as for vectors: the provider's choice first, then a fixed fallback, which is also
  // the first entry of the list below.
  if ( auto *p = originalProvider() )
    return p->defaultRasterFileExtension();
  return QStringLiteral( "tif" );
}

QStringList VlmProcessingParameterRasterDestination::supportedOutputRasterLayerExtensions() const
{
  if ( auto *p = originalProvider() )
    return p->supportedOutputRasterLayerExtensions();
  return QStringList() << QStringLiteral( "tif" ) << QStringLiteral( "png" ) << QStringLiteral( "jpg" );
}

VlmProcessingParameterRasterDestination *VlmProcessingParameterRasterDestination::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterRasterDestination( name, description, scriptRestDefault( definition ), isOptional );
}

VlmProcessingParameterFileDestination::VlmProcessingParameterFileDestination( const QString &name, const QString &description,
    const QString &fileFilter, const QVariant &defaultValue, bool optional, bool createByDefault )
  : VlmProcessingDestinationParameter( name, description, defaultValue, optional, createByDefault )
  , mFileFilter( fileFilter )
{}

bool VlmProcessingParameterFileDestination::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  return destinationAcceptable( value, mFlags, mDefault );
}

QString VlmProcessingParameterFileDestination::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  return destinationAsPython( value, context, this );
}

QString VlmProcessingParameterFileDestination::asScriptCode() const
{
  QString code = scriptHead( mName, mFlags & FlagOptional, QStringLiteral( "fileDestination" ) );
  appendToken( code, scriptValue( mDefault ) );
  return code;
}

QString VlmProcessingParameterFileDestination::asPythonString() const
{
  return destinationPython( QStringLiteral( "VlmProcessingParameterFileDestination" ), this,
                            QStringLiteral( ", fileFilter=%1" ).arg( VlmProcessingUtils::stringToPythonLiteral( mFileFilter ) ) );
}

VlmProcessingOutputDefinition *VlmProcessingParameterFileDestination::toOutputDefinition() const
{
  // The kind of output follows from the filter: one like "Pages (*.html)" or "*.HTM" gives an HTML
  // output, anything else a plain file.
  if ( mFileFilter.contains( QLatin1String( "htm" ), Qt::CaseInsensitive ) )
    return new VlmProcessingOutputHtml( mName, mDescription );
  return new VlmProcessingOutputFile( mName, mDescription );
}

QString VlmProcessingParameterFileDestination::defaultFileExtension() const
{
  // Takes the first pattern of the filter: "Text (*.txt *.csv)" gives txt. "*.*" has no letters or
  // digits after the dot and so does not match, and the neutral extension "file" is used, as it is
  // for an empty filter.
  static const QRegularExpression rx( QStringLiteral( "\\*\\.([a-zA-Z0-9]+)" ) );
  const QRegularExpressionMatch match = rx.match( mFileFilter );
  if ( !match.hasMatch() )
    return QStringLiteral( "file" );
  return match.captured( 1 );
}

QVariantMap VlmProcessingParameterFileDestination::toVariantMap() const
{
  QVariantMap map = VlmProcessingDestinationParameter::toVariantMap();
  map.insert( QStringLiteral( "file_filter" ), mFileFilter );
  return map;
}

bool VlmProcessingParameterFileDestination::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingDestinationParameter::fromVariantMap( map );
  mFileFilter = map.value( QStringLiteral( "file_filter" ) ).toString();
  return true;
}

VlmProcessingParameterFileDestination *VlmProcessingParameterFileDestination::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  // The filter has no token in the line and stays empty, so the default extension is "file" and
  // the output a plain file.
  return new VlmProcessingParameterFileDestination( name, description, QString(), scriptRestDefault( definition ), isOptional );
}

// Takes no createByDefault argument and leaves it to the base class's own default;
// destinationPython depends on this.
VlmProcessingParameterFolderDestination::VlmProcessingParameterFolderDestination( const QString &name, const QString &description,
    const QVariant &defaultValue, bool optional )
  : VlmProcessingDestinationParameter( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterFolderDestination::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  return destinationAcceptable( value, mFlags, mDefault );
}

VlmProcessingOutputDefinition *VlmProcessingParameterFolderDestination::toOutputDefinition() const
{
  return new VlmProcessingOutputFolder( mName, mDescription );
}

VlmProcessingParameterFolderDestination *VlmProcessingParameterFolderDestination::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterFolderDestination( name, description, scriptRestDefault( definition ), isOptional );
}

//
// Band
//

VlmProcessingParameterBand::VlmProcessingParameterBand( const QString &name, const QString &description, const QVariant &defaultValue,
    const QString &parentLayerParameterName, bool optional, bool allowMultiple )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mParentLayerParameterName( parentLayerParameterName )
  , mAllowMultiple( allowMultiple )
{}

bool VlmProcessingParameterBand::checkValueIsAcceptable( const QVariant &value, VlmProcessingContext * ) const
{
  const QVariant input = valueOrDefault( value, mDefault );
  if ( !input.isValid() )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  // Bands are whole numbers from 0 up. There is no upper limit here, because the raster that sets
  // it is known only through the parent parameter.
  auto validBand = []( const QVariant &v ) {
    if ( v.type() == QVariant::Bool || !isNumber( v ) )
      return false;
    const double d = v.toDouble();
    return std::floor( d ) == d && d >= 0;
  };
  if ( input.type() == QVariant::List )
  {
    // A list is accepted for multiple bands only, whatever its length, and an empty list counts as
    // no value.
    if ( !mAllowMultiple )
      return false;
    const QVariantList list = input.toList();
    if ( list.isEmpty() )
      return mFlags & FlagOptional;
    for ( const QVariant &v : list )
      if ( !validBand( v ) )
        return false;
    return true;
  }
  if ( input.type() == QVariant::String && input.toString().isEmpty() )
    return mFlags & FlagOptional;
  return validBand( input );
}

QString VlmProcessingParameterBand::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.type() == QVariant::List )
  {
    QStringList parts;
    for ( const QVariant &v : value.toList() )
      parts << QString::number( v.toInt() );
    return QStringLiteral( "[%1]" ).arg( parts.join( ',' ) );
  }
  // Numeric text is written as a plain number too, so "2" becomes 2 without quotes.
  if ( isNumber( value ) )
    return QString::number( value.toInt() );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterBand::asScriptCode() const
{
  QString code = scriptHead( mName, mFlags & FlagOptional, type() );
  if ( mAllowMultiple )
    appendToken( code, QStringLiteral( "multiple" ) );
  const QString value = mDefault.isValid() && !mDefault.isNull() ? QString::number( mDefault.toInt() ) : QString();
  // As with fields, an empty quoted token keeps the parent's place when there is only a default;
  // otherwise the number would be read as the parent.
  if ( !mParentLayerParameterName.isEmpty() || !value.isEmpty() )
    appendToken( code, scriptQuoted( mParentLayerParameterName ) );
  appendToken( code, value );
  return code;
}

QString VlmProcessingParameterBand::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterBand(%1, %2, parentLayerParameterName=%3, allowMultiple=%4, defaultValue=%5%6)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               VlmProcessingUtils::stringToPythonLiteral( mParentLayerParameterName ), pythonBool( mAllowMultiple ),
               valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

// The band belongs to a raster given by another parameter, which therefore has to be handled
// first.
QStringList VlmProcessingParameterBand::dependsOnOtherParameters() const
{
  QStringList depends;
  if ( !mParentLayerParameterName.isEmpty() )
    depends << mParentLayerParameterName;
  return depends;
}

QVariantMap VlmProcessingParameterBand::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "parent_layer" ), mParentLayerParameterName );
  map.insert( QStringLiteral( "allow_multiple" ), mAllowMultiple );
  return map;
}

bool VlmProcessingParameterBand::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mParentLayerParameterName = map.value( QStringLiteral( "parent_layer" ) ).toString();
  mAllowMultiple = map.value( QStringLiteral( "allow_multiple" ) ).toBool();
  return true;
}

VlmProcessingParameterBand *VlmProcessingParameterBand::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  ScriptTokens tokens( definition );
  const bool multiple = tokens.takeKeyword( QStringLiteral( "multiple" ) );
  QString parent;
  QString defaultValue;
  if ( tokens.nextIsQuoted() )
  {
    // The parent may contain spaces, since it is quoted. The rest is the band number.
    parent = tokens.take();
    defaultValue = tokens.rest();
  }
  else
  {
    // written without quotes: the parent up to the first space, then the default
    const QString def = tokens.rest();
    // For "LAYER 2" the parent is LAYER and the default is 2. A single word is the parent and
    // leaves no default.
    const int space = def.indexOf( ' ' );
    parent = space < 0 ? def : def.left( space );
    defaultValue = space < 0 ? QString() : def.mid( space + 1 );
  }
  // This constructor takes optional before allowMultiple, the reverse of the field parameter's.
  // Both are bool, so swapping them would compile without a warning. Empty text must become an
  // invalid variant here, because toInt() would turn it into band 0.
  return new VlmProcessingParameterBand( name, description, defaultValue.isEmpty() ? QVariant() : QVariant( defaultValue.toInt() ), parent, isOptional, multiple );
}
