/*
 * Passes each message to the developer log and, if the application has a message log, on to
 * listeners through signals. One signal carries the text; a second, boolean one asks for the
 * user's attention and can be held back by blocker objects. The console class listens to the first
 * and prints to standard error.
 */
#include "vlmmessagelog.h"
#include "vlmapplication.h"
#include "vlmlogger.h"

#include <QDateTime>

#include <cstdio>

void VlmMessageLog::logMessage( const QString &message, const QString &tag, Velm::MessageLevel level, bool notifyUser )
{
  // Level 2 is above both built-in defaults, so this line appears only with VELM_DEBUG at 2 or
  // more.
  VlmLogger::debug( QStringLiteral( "%1 %2[%3] %4" )
                    .arg( QDateTime::currentDateTime().toString( Qt::ISODate ), tag )
                    .arg( static_cast<int>( level ) ).arg( message ), 2, nullptr );
  if ( VlmMessageLog *log = VlmApplication::messageLog() )
    log->emitMessage( message, tag, level, notifyUser );
}

void VlmMessageLog::emitMessage( const QString &message, const QString &tag, Velm::MessageLevel level, bool notifyUser )
{
  emit messageReceived( message, tag, level );
  // Blockers hold back just this notification; the text signal above has already gone out.
  if ( level != Velm::Info && notifyUser && mAdviseBlockCount.loadAcquire() == 0 )
    emit messageReceived( true );
}

VlmMessageLogNotifyBlocker::VlmMessageLogNotifyBlocker()
{
  // A counter lets blockers overlap: with two alive it is 2, and notifications resume only after
  // both are gone.
  VlmApplication::messageLog()->mAdviseBlockCount.ref();
}

VlmMessageLogNotifyBlocker::~VlmMessageLogNotifyBlocker()
{
  VlmApplication::messageLog()->mAdviseBlockCount.deref();
}

VlmMessageLogConsole::VlmMessageLogConsole()
{
  // The cast picks the overload that carries the text.
  connect( VlmApplication::messageLog(),
           static_cast<void ( VlmMessageLog::* )( const QString &, const QString &, Velm::MessageLevel )>( &VlmMessageLog::messageReceived ),
           this, &VlmMessageLogConsole::logMessage );
}

QString VlmMessageLogConsole::formatLogMessage( const QString &message, const QString &tag, Velm::MessageLevel level ) const
{
  const QString time = QDateTime::currentDateTime().toString( Qt::ISODate );
  const QString levelString = QString::number( static_cast<int>( level ) );
  if ( tag.isEmpty() )
    return QStringLiteral( "%1 %2 %3\n" ).arg( time, levelString, message );
  return QStringLiteral( "%1 %2 %3[%4] %5\n" ).arg( time, levelString, tag ).arg( static_cast<int>( level ) ).arg( message );
}

void VlmMessageLogConsole::logMessage( const QString &message, const QString &tag, Velm::MessageLevel level )
{
  const QByteArray line = formatLogMessage( message, tag, level ).toUtf8();
  fwrite( line.constData(), 1, static_cast<size_t>( line.size() ), stderr );
  fflush( stderr );
}
