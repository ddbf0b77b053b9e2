/*
 * Delivers a titled message on standard output through a short-lived object that the static
 * showMessage() creates, fills, shows and never touches again, because the object schedules its
 * own deletion.
 */
#include "vlmmessageoutput.h"

#include <QRegularExpression>
#include <QTextDocument>

#include <cstdio>

void VlmMessageOutput::showMessage( const QString &title, const QString &message, MessageType msgType )
{
  VlmMessageOutput *output = createMessageOutput();
  output->setTitle( title );
  output->setMessage( message, msgType );
  output->showMessage( true );
}

VlmMessageOutput *VlmMessageOutput::createMessageOutput()
{
  return new VlmMessageOutputConsole();
}

void VlmMessageOutputConsole::showMessage( bool )
{
  QString text = mMessage;
  if ( mMsgType == MessageHtml )
  {
    // Breaks and hard spaces are converted before the tag removal, which would otherwise swallow
    // "<br>" and join the lines.
    text.replace( QLatin1String( "<br>" ), QLatin1String( "\n" ) );
    text.replace( QLatin1String( "&nbsp;" ), QLatin1String( " " ) );
    text.remove( QRegularExpression( QStringLiteral( "</?[^>]+>" ) ) );
  }
  const QByteArray out = QStringLiteral( "%1:%2\n" ).arg( mTitle, text ).toLocal8Bit();
  fwrite( out.constData(), 1, static_cast<size_t>( out.size() ), stdout );
  fflush( stdout );
  emit destroyed();
  deleteLater();
}
