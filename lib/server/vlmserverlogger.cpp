#include "vlmserverlogger.h"

#include <QDateTime>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>

VlmServerLogger::VlmServerLogger() = default;

VlmServerLogger *VlmServerLogger::instance()
{
  static VlmServerLogger *sInstance = new VlmServerLogger();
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
                       QLatin1String( names[index] ), tag, message );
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
