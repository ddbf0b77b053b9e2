/*
 * Turns the stored command of an action into a started process, a Python run or an opened URL, and
 * moves actions to and from XML. Each run ends in the run() that takes only a context, which
 * refuses invalid or foreign-platform actions and then picks a substitution by type. The three
 * substitutions share substitute(), which finds and evaluates the templates, and differ in how
 * they write a value into the result. A template that does not parse or evaluate stays in the
 * result as text, so a bad expression does not stop the run.
 */
#include "vlmaction.h"
#include "vlmvectorlayer.h"
#include "vlmfeature.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextutils.h"
#include "vlmpythonrunner.h"
#include "vlmrunprocess.h"
#include "vlmmessagelog.h"

#include <QDesktopServices>
#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>
#include <QUrl>

namespace
{
  //! Evaluates the expression of one [% %] template; false when it does not parse or evaluate.
  bool evaluateTemplate( const QString &text, const VlmExpressionContext *context, QVariant &value )
  {
    VlmExpression exp( text );
    if ( exp.hasParserError() )
      return false;
    // prepare() and evaluate() get a private copy because the caller's context is const; a null
    // context becomes an empty one.
    VlmExpressionContext copy = context ? *context : VlmExpressionContext();
    exp.prepare( &copy );
    value = exp.evaluate( &copy );
    // value has been assigned even when this returns false, so it may be used only after true.
    return !exp.hasEvalError();
  }

  //! Replaces each [% expression %] of \a text through \a replace, which receives the value.
  template<typename F>
  QString substitute( const QString &text, const VlmExpressionContext *context, F replace )
  {
    // With "a[%1+1%]b", start is 1 and end is 6, the expression is the 3 characters "1+1", and pos
    // goes on at 8, giving "a2b".
    QString out;
    int pos = 0;
    while ( pos < text.length() )
    {
      const int start = text.indexOf( QLatin1String( "[%" ), pos );
      if ( start < 0 )
        break;
      // The search begins after the opening mark, so the "%]" inside "[%]" does not close it. The
      // first "%]" found ends the template, even when it stands in a quoted string of the
      // expression.
      const int end = text.indexOf( QLatin1String( "%]" ), start + 2 );
      if ( end < 0 )
        break;
      out += text.midRef( pos, start - pos );
      QVariant value;
      if ( evaluateTemplate( text.mid( start + 2, end - start - 2 ), context, value ) )
        out += replace( value, start );
      else
        out += text.midRef( start, end + 2 - start ); // left as it was
      // Scanning goes on in the source text, not in out, so a value that itself contains "[% %]"
      // is not evaluated again.
      pos = end + 2;
    }
    // Copies the text after the last template, including an opening mark that has no end.
    out += text.midRef( pos );
    return out;
  }

  QString plainText( const QVariant &value )
  {
    // Tested first because a null QVariant of a number type would convert to "0".
    return value.isNull() ? QString() : value.toString();
  }
}

// The platform is fixed at compile time: a Unix action is runable on Linux but not in a Windows
// build. A missing Python runner does not count here; run() deals with that.
bool VlmAction::runable() const
{
  return mType == Generic || mType == GenericPython || mType == OpenUrl ||
#if defined(Q_OS_WIN)
         mType == Windows
#elif defined(Q_OS_MAC)
         mType == Mac
#else
         mType == Unix
#endif
         ;
}

// Works in two steps: a character scan cuts the command into templates, then each is substituted
// on its own. For prog "a b" [% 'x y' %] the result is three arguments, prog, a b and x y,
// although the last value contains a space.
QStringList VlmAction::commandArguments( const QString &command, const VlmExpressionContext *context )
{
  // split the command as written, quotes grouping words, with each [% %] template kept whole;
  // the values then go into the argument their template stands in
  QStringList templates;
  QString current;
  // Kept apart from current being empty, so that a quoted empty string still counts as an
  // argument.
  bool inArgument = false;
  QChar quote;
  for ( int i = 0; i < command.length(); ++i )
  {
    const QChar c = command.at( i );
    // Tested before quotes and spaces, inside quotes too, because those characters within a
    // template belong to the expression. Without a closing mark the bracket is handled as an
    // ordinary character.
    if ( c == '[' && i + 1 < command.length() && command.at( i + 1 ) == '%' )
    {
      const int end = command.indexOf( QLatin1String( "%]" ), i + 2 );
      if ( end >= 0 )
      {
        current += command.midRef( i, end + 2 - i );
        inArgument = true;
        // Index of the closing bracket; the loop's own increment steps past it.
        i = end + 1;
        continue;
      }
    }
    if ( !quote.isNull() )
    {
      // A closing quote ends the grouping, not the argument: a"b c"d gives ab cd. Within double
      // quotes a backslash escapes only a double quote or another backslash, so "C:\dir" keeps its
      // backslash; within single quotes it is plain text.
      if ( c == quote )
        quote = QChar();
      else if ( c == '\\' && quote == '"' && i + 1 < command.length() && ( command.at( i + 1 ) == '"' || command.at( i + 1 ) == '\\' ) )
        current += command.at( ++i );
      else
        current += c;
      continue;
    }
    if ( c == '"' || c == '\'' )
    {
      quote = c;
      inArgument = true;
    }
    else if ( c == '\\' && i + 1 < command.length() )
    {
      current += command.at( ++i );
      inArgument = true;
    }
    else if ( c.isSpace() )
    {
      // Further spaces in a row find inArgument false and add nothing.
      if ( inArgument )
        templates << current;
      current.clear();
      inArgument = false;
    }
    else
    {
      current += c;
      inArgument = true;
    }
  }
  // The last argument has no space after it to end it; text after an unclosed quote is also kept
  // here.
  if ( inArgument )
    templates << current;

  QStringList arguments;
  // Each template yields exactly one argument, an empty one for a null value, so the arguments
  // after it keep their positions.
  for ( const QString &t : qAsConst( templates ) )
    arguments << substitute( t, context, []( const QVariant & v, int ) { return plainText( v ); } );
  return arguments;
}

// A first pass records which literal each position lies in, and substitute() then asks for that
// state at each template's start. With name O"K and n 3, print("[% name %]", [% n %]) becomes
// print("O\"K", 3).
QString VlmAction::substitutePythonCode( const QString &code, const VlmExpressionContext *context )
{
  // the string state at each position of the code: outside, or inside a literal with its quote
  QVector<QString> quoteAt( code.length() + 1 );
  QString quote;
  bool comment = false;
  for ( int i = 0; i < code.length(); ++i )
  {
    quoteAt[i] = quote;
    const QChar c = code.at( i );
    // Quotes in a comment open no literal; otherwise the apostrophe in "# don't" would reverse the
    // state of the code after it.
    if ( comment )
    {
      if ( c == '\n' )
        comment = false;
      continue;
    }
    if ( c == '[' && i + 1 < code.length() && code.at( i + 1 ) == '%' )
    {
      const int end = code.indexOf( QLatin1String( "%]" ), i + 2 );
      if ( end >= 0 )
      {
        // The template is stepped over with the state unchanged, because quotes in its expression
        // are not quotes of the Python code.
        for ( int j = i; j <= end + 1; ++j )
          quoteAt[j] = quote;
        i = end + 1;
        continue;
      }
    }
    if ( quote.isEmpty() )
    {
      if ( c == '#' )
        comment = true;
      else if ( c == '"' || c == '\'' )
      {
        // The triple quote is tried first, since its first character alone would look like a
        // one-character quote.
        const QString triple( 3, c );
        quote = code.midRef( i, 3 ) == triple ? triple : QString( c );
        i += quote.length() - 1;
      }
    }
    else if ( c == '\\' )
      ++i;
    else if ( code.midRef( i, quote.length() ) == quote )
    {
      // The whole quote has to match, so a single " inside a """ literal does not close it.
      i += quote.length() - 1;
      quote.clear();
    }
  }

  auto escaped = []( const QString & text, const QString & q )
  {
    // Each character is looked at once, so added backslashes are not escaped again. Comparing with
    // the first character of q is enough, as a triple quote repeats it. A tab, code 9, becomes
    // \x09.
    QString out;
    for ( const QChar c : text )
    {
      if ( c == '\\' )
        out += QLatin1String( "\\\\" );
      else if ( !q.isEmpty() && c == q.at( 0 ) )
        out += QStringLiteral( "\\" ) + c;
      else if ( c == '\n' )
        out += QLatin1String( "\\n" );
      else if ( c == '\r' )
        out += QLatin1String( "\\r" );
      else if ( c.unicode() < 0x20 )
        out += QStringLiteral( "\\x%1" ).arg( c.unicode(), 2, 16, QChar( '0' ) );
      else
        out += c;
    }
    return out;
  };

  return substitute( code, context, [&]( const QVariant & value, int position )
  {
    // position counts in the original code, as quoteAt does. Inside a literal the value adds no
    // quotes of its own.
    const QString &q = quoteAt.at( position );
    if ( !q.isEmpty() )
      return escaped( plainText( value ), q );
    // Comes before the switch because a null value still has a type and would otherwise be written
    // as a number or string.
    if ( value.isNull() )
      return QStringLiteral( "None" );
    switch ( value.type() )
    {
      case QVariant::Bool:
        return value.toBool() ? QStringLiteral( "True" ) : QStringLiteral( "False" );
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
        return value.toString();
      case QVariant::Double:
        // 17 significant digits are enough to restore the same double: 0.1 is written as
        // 0.10000000000000001.
        return QString::number( value.toDouble(), 'g', 17 );
      default:
        // Other types, dates among them, become quoted strings: O'Brien gives 'O\'Brien'.
        return QStringLiteral( "'%1'" ).arg( escaped( value.toString(), QStringLiteral( "'" ) ) );
    }
  } );
}

QString VlmAction::substituteUrl( const QString &url, const VlmExpressionContext *context )
{
  // Only values are encoded: "a b&c" becomes a%20b%26c. A slash becomes %2F, so one value cannot
  // supply several path segments.
  return substitute( url, context, []( const QVariant & value, int )
  {
    return QString::fromLatin1( QUrl::toPercentEncoding( plainText( value ) ) );
  } );
}

void VlmAction::run( VlmVectorLayer *layer, const VlmFeature &feature, const VlmExpressionContext &expressionContext ) const
{
  VlmExpressionContext context( expressionContext );
  // The standard scopes are added only when the caller's context has none; a context with scopes
  // is used as given.
  if ( layer && context.scopeCount() == 0 )
    context.appendScopes( VlmExpressionContextUtils::globalProjectLayerScopes( layer ) );
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( mExpressionContextScope );
  scope->setFeature( feature );
  context.appendScope( scope );
  context.setFeature( feature );
  if ( layer )
    context.setFields( layer->fields() );
  run( context );
}

void VlmAction::run( const VlmExpressionContext &expressionContext ) const
{
  // Returns without a message. An action from the default constructor has a null id and stops
  // here.
  if ( !isValid() || !runable() )
    return;
  VlmExpressionContext context( expressionContext );
  context.appendScope( new VlmExpressionContextScope( mExpressionContextScope ) );

  switch ( mType )
  {
    case OpenUrl:
    {
      const QString text = substituteUrl( mCommand, &context );
      const QFileInfo finfo( text );
      // An existing path is opened as a local file, since QUrl would read the drive letter of C:/x
      // as a scheme.
      QDesktopServices::openUrl( finfo.exists() ? QUrl::fromLocalFile( text ) : QUrl( text, QUrl::TolerantMode ) );
      break;
    }
    case GenericPython:
    {
      // runs only when an action is run explicitly; values enter the code as literals
      const QString code = substitutePythonCode( mCommand, &context );
      if ( VlmPythonRunner::isValid() )
        VlmPythonRunner::run( code );
      else
        VlmMessageLog::logMessage( QObject::tr( "No Python runner: the action \"%1\" cannot run" ).arg( mDescription ), QObject::tr( "Actions" ) );
      break;
    }
    // Reached by Generic and the current platform's own type; runable() has turned away the other
    // platforms.
    default:
    {
      const QStringList arguments = commandArguments( mCommand, &context );
      // A blank command yields no arguments, so there is no program to start.
      if ( !arguments.isEmpty() )
        VlmRunProcess::start( arguments, mCaptureOutput );
      break;
    }
  }
}

QSet<QString> VlmAction::actionScopes() const
{
  return mActionScopes;
}

void VlmAction::setActionScopes( const QSet<QString> &actionScopes )
{
  mActionScopes = actionScopes;
}

void VlmAction::setExpressionContextScope( const VlmExpressionContextScope &scope )
{
  mExpressionContextScope = scope;
}

VlmExpressionContextScope VlmAction::expressionContextScope() const
{
  return mExpressionContextScope;
}

void VlmAction::readXml( const QDomNode &actionNode )
{
  const QDomElement actionElement = actionNode.toElement();
  const QDomNodeList actionScopeNodes = actionElement.elementsByTagName( QStringLiteral( "actionScope" ) );
  mActionScopes.clear();
  for ( int j = 0; j < actionScopeNodes.length(); ++j )
    mActionScopes << actionScopeNodes.item( j ).toElement().attribute( QStringLiteral( "id" ) );

  // The enum's number is what the XML holds, so reordering ActionType changes the meaning of saved
  // actions. A missing attribute reads as 0, Generic.
  mType = static_cast<ActionType>( actionElement.attribute( QStringLiteral( "type" ) ).toInt() );
  mDescription = actionElement.attribute( QStringLiteral( "name" ) );
  mCommand = actionElement.attribute( QStringLiteral( "action" ) );
  mIcon = actionElement.attribute( QStringLiteral( "icon" ) );
  mCaptureOutput = actionElement.attribute( QStringLiteral( "capture" ) ).toInt() != 0;
  mShortTitle = actionElement.attribute( QStringLiteral( "shortTitle" ) );
  mNotificationMessage = actionElement.attribute( QStringLiteral( "notificationMessage" ) );
  mIsEnabledOnlyWhenEditable = actionElement.attribute( QStringLiteral( "isEnabledOnlyWhenEditable" ) ).toInt() != 0;
  mId = QUuid( actionElement.attribute( QStringLiteral( "id" ) ) );
  // A missing or malformed id parses to null, which would make the action invalid, so it gets a
  // new one.
  if ( mId.isNull() )
    mId = QUuid::createUuid();
}

void VlmAction::writeXml( QDomNode &actionsNode ) const
{
  if ( actionsNode.isNull() || actionsNode.ownerDocument().isNull() )
    return;
  QDomElement actionSetting = actionsNode.ownerDocument().createElement( QStringLiteral( "actionsetting" ) );
  actionSetting.setAttribute( QStringLiteral( "type" ), mType );
  actionSetting.setAttribute( QStringLiteral( "name" ), mDescription );
  actionSetting.setAttribute( QStringLiteral( "shortTitle" ), mShortTitle );
  actionSetting.setAttribute( QStringLiteral( "icon" ), mIcon );
  actionSetting.setAttribute( QStringLiteral( "action" ), mCommand );
  actionSetting.setAttribute( QStringLiteral( "capture" ), mCaptureOutput );
  actionSetting.setAttribute( QStringLiteral( "notificationMessage" ), mNotificationMessage );
  actionSetting.setAttribute( QStringLiteral( "isEnabledOnlyWhenEditable" ), mIsEnabledOnlyWhenEditable );
  actionSetting.setAttribute( QStringLiteral( "id" ), mId.toString() );
  // QSet has no fixed order; sorting gives equal scopes the same XML on each save.
  QStringList scopes = mActionScopes.values();
  scopes.sort();
  for ( const QString &scope : qAsConst( scopes ) )
  {
    QDomElement actionScopeElem = actionsNode.ownerDocument().createElement( QStringLiteral( "actionScope" ) );
    actionScopeElem.setAttribute( QStringLiteral( "id" ), scope );
    actionSetting.appendChild( actionScopeElem );
  }
  actionsNode.appendChild( actionSetting );
}
