#include "vlmserverlogger.h"
#include "vlmapplication.h"

#include <QDateTime>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>

namespace
{
  /**
   * The text with its control characters escaped (as \r, \n, \t, \xHH, and \uHHHH for the
   * line and paragraph separators), so that every message stays on its
   * own line: what a client sends (request values end up in messages) cannot start a line
   * that looks like one of the server's own.
   */
  QString escapeControlCharacters( const QString &text )
  {
    auto isControl = []( ushort c ) { return c < 0x20 || ( c >= 0x7f && c <= 0x9f ) || c == 0x2028 || c == 0x2029; };
    if ( std::none_of( text.cbegin(), text.cend(), [&isControl]( QChar c ) { return isControl( c.unicode() ); } ) )
      return text;
    QString escaped;
    escaped.reserve( text.size() + 16 );
    for ( const QChar c : text )
    {
      const ushort u = c.unicode();
      if ( !isControl( u ) )
        escaped += c;
      else if ( u == '\r' )
        escaped += QLatin1String( "\\r" );
      else if ( u == '\n' )
        escaped += QLatin1String( "\\n" );
      else if ( u == '\t' )
        escaped += QLatin1String( "\\t" );
      else if ( u <= 0xff )
        escaped += QStringLiteral( "\\x%1" ).arg( u, 2, 16, QLatin1Char( '0' ) );
      else
        escaped += QStringLiteral( "\\u%1" ).arg( u, 4, 16, QLatin1Char( '0' ) );
    }
    return escaped;
  }
}

VlmServerLogger::VlmServerLogger()
{
  // Messages of the application's log come from every thread of a request (its own, the
  // rendering job's workers), while the logger lives in the application's thread, whose event
  // loop a server need not run: a queued call would never arrive. They are written at once, on
  // the thread that logs them (logMessage() is safe on any thread).
  disconnect( VlmApplication::messageLog(), nullptr, this, nullptr );
  connect( VlmApplication::messageLog(),
           static_cast<void ( VlmMessageLog::* )( const QString &, const QString &, Velm::MessageLevel )>( &VlmMessageLog::messageReceived ),
           this, &VlmServerLogger::logMessage, Qt::DirectConnection );
}

VlmServerLogger *VlmServerLogger::instance()
{
  // made on demand, living in the application's thread whichever thread asks first
  static VlmServerLogger *sInstance = vlmMoveToApplicationThread( new VlmServerLogger() );
  return sInstance;
}

void VlmServerLogger::setLogLevel( Velm::MessageLevel level )
{
  mLogLevel = level;
}

void VlmServerLogger::setLogFile( const QString &filename )
{
  QMutexLocker locker( &mMutex );
  mTextStream.setDevice( nullptr );
  if ( mLogFile.isOpen() )
    mLogFile.close();
  if ( filename.isEmpty() )
    return;
  mLogFile.setFileName( filename );
  if ( mLogFile.open( QIODevice::Append | QIODevice::WriteOnly | QIODevice::Text ) )
    mTextStream.setDevice( &mLogFile );
}

void VlmServerLogger::setLogStderr()
{
  mLogStderr = true;
}

void VlmServerLogger::logMessage( const QString &message, const QString &tag, Velm::MessageLevel level )
{
  if ( mLogLevel == Velm::None || level < mLogLevel )
    return;
  static const char *const names[] = { "INFO", "WARNING", "CRITICAL", "SUCCESS", "NONE" };
  const int index = std::max( 0, std::min( 4, static_cast<int>( level ) ) );
  const QString line = QStringLiteral( "%1 %2 [%3] %4" ).arg( QDateTime::currentDateTime().toString( Qt::ISODateWithMs ),
                       QLatin1String( names[index] ), escapeControlCharacters( tag ), escapeControlCharacters( message ) );
  QMutexLocker locker( &mMutex );
  if ( mTextStream.device() )
  {
    mTextStream << line << '\n';
    mTextStream.flush();
  }
  if ( mLogStderr )
  {
    const QByteArray bytes = line.toLocal8Bit();
    std::fprintf( stderr, "%s\n", bytes.constData() );
    std::fflush( stderr );
  }
}
