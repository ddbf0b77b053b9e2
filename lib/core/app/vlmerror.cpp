/*
 * Collects error messages in the order they are appended and renders them, on request, as plain
 * text or HTML.
 */
#include "vlmerror.h"

VlmErrorMessage::VlmErrorMessage( const QString &message, const QString &tag, const QString &file,
                                  const QString &function, int line )
  : mMessage( message )
  , mTag( tag )
  , mFile( file )
  , mFunction( function )
  , mLine( line )
{
}

VlmError::VlmError( const QString &message, const QString &tag )
{
  append( message, tag );
}

void VlmError::append( const QString &message, const QString &tag )
{
  // Only text and tag are passed on, so file and function stay empty and line is 0.
  mMessageList.append( VlmErrorMessage( message, tag ) );
}

void VlmError::append( const VlmErrorMessage &message )
{
  mMessageList.append( message );
}

QString VlmError::message( VlmErrorMessage::Format format ) const
{
  QString str;
  for ( const VlmErrorMessage &m : mMessageList )
  {
    if ( format == VlmErrorMessage::Text )
    {
      // Separates before a message, not after, so the report has no trailing newline.
      if ( !str.isEmpty() )
        str += QLatin1Char( '\n' );
      if ( !m.tag().isEmpty() )
        str += m.tag() + QLatin1Char( ' ' );
      str += m.message();
    }
    else
    {
      // The two-argument arg() substitutes in one pass, so a "%2" inside the tag stays literal.
      str += QStringLiteral( "<p><b>%1:</b> %2</p>" )
             .arg( m.tag().toHtmlEscaped(), m.message().toHtmlEscaped() );
    }
  }
  return str;
}

QString VlmError::summary() const
{
  // first() requires a non-empty list.
  if ( mMessageList.isEmpty() )
    return QString();
  return mMessageList.first().message();
}
