#include "vlmlogger.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace
{
  QMutex sLogMutex;

  void writeLog( const char *level, const QString &msg, bool toStderr )
  {
    const QByteArray text = QByteArray( level ) + ": " + msg.toUtf8() + '\n';
    QMutexLocker locker( &sLogMutex );
    if ( toStderr )
    {
      fwrite( text.constData(), 1, static_cast<size_t>( text.size() ), stderr );
      fflush( stderr );
    }
    const QByteArray logFile = qgetenv( "VELM_LOG_FILE" );
    if ( !logFile.isEmpty() )
    {
      QFile f( QString::fromLocal8Bit( logFile ) );
      if ( f.open( QIODevice::WriteOnly | QIODevice::Append ) )
        f.write( text );
    }
  }
}

void VlmLogger::critical( const QString &msg )
{
  writeLog( "Critical", msg, true );
}

void VlmLogger::warning( const QString &msg )
{
  writeLog( "Warning", msg, true );
}
