/*
 * Formats log messages and writes them to standard output, standard error or a file, as the
 * environment settings direct. debug() drops messages by level and source file before formatting;
 * warnings and critical messages skip that filtering. Settings are loaded on first use, and one
 * mutex serializes the writes, including those made through logMessageToFile().
 */
#include "vlmlogger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <cstdio>
#include <mutex>

// Stands until init() stores the real level; debug() and debugLevel() call init() before reading
// it.
int VlmLogger::sDebugLevel = -999;
QString VlmLogger::sLogFile;
QString VlmLogger::sFileFilter;

namespace
{
  QMutex sLogMutex;
  std::once_flag sInitFlag;

  void writeTo( FILE *stream, const QByteArray &text )
  {
    fwrite( text.constData(), 1, static_cast<size_t>( text.size() ), stream );
    // Flushed per message so that the text is not left in the buffer if the process aborts.
    fflush( stream );
  }

  // Writes one line: to the log file when one is set, otherwise to standard output;
  // warnings and critical messages reach standard error in any case.
  void writeLine( const QByteArray &text, bool toStderr )
  {
    const QString logFile = VlmLogger::logFile();
    QMutexLocker locker( &sLogMutex );
    if ( toStderr )
      writeTo( stderr, text );
    if ( !logFile.isEmpty() )
    {
      QFile f( logFile );
      if ( f.open( QIODevice::WriteOnly | QIODevice::Append ) )
        f.write( text );
    }
    else if ( !toStderr )
    {
      writeTo( stdout, text );
    }
  }
}

void VlmLogger::init()
{
  // call_once makes concurrent first callers wait until the settings are complete.
  std::call_once( sInitFlag, []
  {
    bool ok = false;
    const int level = qEnvironmentVariableIntValue( "VELM_DEBUG", &ok );
    // A value that is not an integer counts as unset and falls through to the build's default.
    if ( ok )
      sDebugLevel = level;
    else
    {
#ifdef VELMDEBUG
      sDebugLevel = 1;
#else
      sDebugLevel = 0;
#endif
    }
    const QByteArray logFile = qgetenv( "VELM_LOG_FILE" );
    if ( !logFile.isEmpty() )
      sLogFile = QString::fromLocal8Bit( logFile );
    sFileFilter = QString::fromLocal8Bit( qgetenv( "VELM_DEBUG_FILE" ) );
  } );
}

void VlmLogger::debug( const QString &msg, int debuglevel, const char *file, const char *function, int line )
{
  init();
  if ( debuglevel > sDebugLevel )
    return;

  const QString fileName = file ? QString::fromLatin1( file ) : QString();
  // Compares bare file names, so a filter of foo.cpp accepts src/foo.cpp; with such a filter set,
  // a message without a file is dropped.
  if ( !sFileFilter.isEmpty() && QFileInfo( fileName ).fileName() != QFileInfo( sFileFilter ).fileName() )
    return;

  QString text = QStringLiteral( "Debug[%1]: " ).arg( debuglevel );
  if ( file )
  {
    text += fileName;
    if ( line >= 0 )
      text += QStringLiteral( ":%1" ).arg( line );
    text += QLatin1Char( ' ' );
  }
  if ( function )
    text += QStringLiteral( "(%1) " ).arg( QString::fromLatin1( function ) );
  text += msg;
  writeLine( text.toUtf8() + '\n', false );
}

void VlmLogger::debug( const QString &var, int val, int debuglevel, const char *file, const char *function, int line )
{
  debug( QStringLiteral( "%1: %2" ).arg( var ).arg( val ), debuglevel, file, function, line );
}

void VlmLogger::warning( const QString &msg )
{
  writeLine( QByteArray( "Warning: " ) + msg.toUtf8() + '\n', true );
}

void VlmLogger::critical( const QString &msg )
{
  writeLine( QByteArray( "Critical: " ) + msg.toUtf8() + '\n', true );
}

void VlmLogger::fatal( const QString &msg )
{
  // Must come first, because qFatal() normally ends the process.
  logMessageToFile( QStringLiteral( "Fatal: " ) + msg );
  qFatal( "%s", msg.toLocal8Bit().constData() );
}

void VlmLogger::logMessageToFile( const QString &message )
{
  const QString logFile = VlmLogger::logFile();
  if ( logFile.isEmpty() )
    return;
  QMutexLocker locker( &sLogMutex );
  QFile f( logFile );
  if ( f.open( QIODevice::WriteOnly | QIODevice::Append ) )
  {
    f.write( message.toUtf8() );
    f.write( "\n" );
  }
}
