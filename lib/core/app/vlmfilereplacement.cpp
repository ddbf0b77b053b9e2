#include "vlmfilereplacement.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
  // A lock file that names no process (one killed between creating and writing it) is taken
  // over when it is older than this.
  const qint64 UNNAMED_LOCK_AGE_MS = 10000;

  QByteArray lockOwner()
  {
    char host[256] = {};
    if ( ::gethostname( host, sizeof( host ) - 1 ) != 0 )
      host[0] = 0;
    return QByteArray::number( qlonglong( ::getpid() ) ) + ' ' + QByteArray( host ) + '\n';
  }

  /**
   * Whether the lock file open on \a fd (created exclusively by a holder on a file system without
   * flock()) was left by a process that is gone: one of this host whose process no longer runs,
   * or one that never wrote its name and is old.
   */
  bool staleLockFile( int fd )
  {
    char buffer[512] = {};
    ssize_t n = ::pread( fd, buffer, sizeof( buffer ) - 1, 0 );
    struct stat st;
    if ( n <= 0 )
      return ::fstat( fd, &st ) == 0 && QDateTime::currentMSecsSinceEpoch() - qint64( st.st_mtim.tv_sec ) * 1000 > UNNAMED_LOCK_AGE_MS;
    const QList<QByteArray> parts = QByteArray( buffer, int( n ) ).trimmed().split( ' ' );
    bool ok = false;
    const qlonglong pid = parts.value( 0 ).toLongLong( &ok );
    const QByteArray own = lockOwner().trimmed();
    const QByteArray host = own.mid( own.indexOf( ' ' ) + 1 );
    if ( !ok || pid <= 0 || parts.value( 1 ) != host )
      return false;
    return ::kill( static_cast<pid_t>( pid ), 0 ) != 0 && errno == ESRCH;
  }

  bool sameFile( int fd, const QString &path )
  {
    struct stat held, named;
    return ::fstat( fd, &held ) == 0 && ::stat( VlmFileReplacement::native( path ).constData(), &named ) == 0 && held.st_ino == named.st_ino
           && held.st_dev == named.st_dev;
  }

  // Copies \a from into the new file \a to (created private); the errno of the failure, 0 when done.
  int copyInto( const QString &from, const QString &to )
  {
    const int input = ::open( VlmFileReplacement::native( from ).constData(), O_RDONLY | O_CLOEXEC );
    if ( input < 0 )
      return errno;
    const int output = ::open( VlmFileReplacement::native( to ).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600 );
    if ( output < 0 )
    {
      const int error = errno;
      ::close( input );
      return error;
    }
    std::vector<char> buffer( 1 << 20 );
    int error = 0;
    for ( ;; )
    {
      const ssize_t n = ::read( input, buffer.data(), buffer.size() );
      if ( n < 0 && errno == EINTR )
        continue;
      if ( n < 0 )
      {
        error = errno;
        break;
      }
      if ( n == 0 )
        break;
      if ( !VlmFileReplacement::writeAll( output, QByteArray::fromRawData( buffer.data(), int( n ) ) ) )
      {
        error = errno;
        break;
      }
    }
    if ( !error && ::fsync( output ) != 0 )
      error = errno;
    if ( ::close( output ) != 0 && !error )
      error = errno;
    ::close( input );
    return error;
  }
}

bool VlmFileReplacement::writeAll( int fd, const QByteArray &data )
{
  qint64 done = 0;
  while ( done < data.size() )
  {
    const ssize_t n = ::write( fd, data.constData() + done, static_cast<size_t>( data.size() - done ) );
    if ( n < 0 && errno == EINTR )
      continue;
    if ( n <= 0 )
    {
      if ( n == 0 )
        errno = ENOSPC;
      return false;
    }
    done += n;
  }
  return true;
}

QByteArray VlmFileReplacement::native( const QString &path )
{
  return QFile::encodeName( path );
}

QString VlmFileReplacement::systemError( int error )
{
  return QString::fromLocal8Bit( std::strerror( error ) );
}

bool VlmFileReplacement::exists( const QString &path )
{
  struct stat st;
  return ::lstat( native( path ).constData(), &st ) == 0;
}

QString VlmFileReplacement::resolved( const QString &path )
{
  QString current = QFileInfo( path ).absoluteFilePath();
  // (a loop of links ends after as many steps as the system itself follows)
  for ( int step = 0; step < 40; ++step )
  {
    struct stat st;
    if ( ::lstat( native( current ).constData(), &st ) != 0 || !S_ISLNK( st.st_mode ) )
      return current;
    std::vector<char> buffer( 4096 );
    const ssize_t n = ::readlink( native( current ).constData(), buffer.data(), buffer.size() - 1 );
    if ( n <= 0 )
      return current;
    const QString link = QFile::decodeName( QByteArray( buffer.data(), int( n ) ) );
    current = QDir::cleanPath( QFileInfo( link ).isAbsolute() ? link : QFileInfo( current ).absolutePath() + QLatin1Char( '/' ) + link );
  }
  return current;
}

bool VlmFileReplacement::linksUnsupported( int error )
{
  return error == EPERM || error == EXDEV || error == EOPNOTSUPP || error == ENOTSUP || error == EMLINK || error == ENOSYS;
}

int VlmFileReplacement::keep( const QString &path, const QString &keep, bool mayMove, bool &moved )
{
  moved = false;
  if ( ::link( native( path ).constData(), native( keep ).constData() ) == 0 )
    return 0;
  const int error = errno;
  if ( !mayMove || !linksUnsupported( error ) )
    return error;
  if ( ::rename( native( path ).constData(), native( keep ).constData() ) != 0 )
    return errno;
  moved = true;
  return 0;
}

bool VlmFileReplacement::copyAttributes( const QString &path, const struct stat &original )
{
  const QByteArray file = native( path );
  struct stat now;
  if ( ::stat( file.constData(), &now ) != 0 )
    return false;
  const uid_t self = ::geteuid();
  if ( now.st_uid != original.st_uid || now.st_gid != original.st_gid )
  {
    // the owner only where the process may give it: as root, or its own
    const uid_t owner = ( self == 0 || original.st_uid == self ) ? original.st_uid : static_cast<uid_t>( -1 );
    if ( ::chown( file.constData(), owner, original.st_gid ) != 0 && owner != static_cast<uid_t>( -1 ) )
      ( void )::chown( file.constData(), static_cast<uid_t>( -1 ), original.st_gid );
    if ( ::stat( file.constData(), &now ) != 0 )
      return false;
  }
  mode_t mode = original.st_mode & 07777;
  // a group or owner not kept gets none of the rights that the original gave its own
  if ( now.st_gid != original.st_gid )
    mode &= ~static_cast<mode_t>( S_IRWXG | S_ISGID );
  if ( now.st_uid != original.st_uid )
    mode &= ~static_cast<mode_t>( S_ISUID );
  if ( ( now.st_mode & 07777 ) != mode && ( ::chmod( file.constData(), mode ) != 0 || ::stat( file.constData(), &now ) != 0 ) )
    ( void )::stat( file.constData(), &now );
  return ( now.st_mode & 0777 & ~mode ) == 0;
}

int VlmFileReplacement::place( const QString &from, const QString &to, const struct stat *original )
{
  // a new file that would be open to more people than the one it replaces is not put in its place
  if ( original && !copyAttributes( from, *original ) )
    return EPERM;
  if ( ::rename( native( from ).constData(), native( to ).constData() ) == 0 )
    return 0;
  if ( errno != EXDEV )
    return errno;
  // another file system (a target reached through a link): copied beside the target, then renamed
  const QFileInfo info( to );
  QByteArray pattern = native( info.absolutePath() + QStringLiteral( "/.%1.velm-new-XXXXXX" ).arg( info.fileName() ) );
  const int fd = ::mkstemp( pattern.data() );
  if ( fd < 0 )
    return errno;
  ::close( fd );
  ::unlink( pattern.constData() );
  const QString temporary = QFile::decodeName( pattern );
  int error = copyInto( from, temporary );
  if ( !error )
  {
    struct stat st;
    if ( original ? !copyAttributes( temporary, *original ) : ::stat( native( from ).constData(), &st ) == 0 && !copyAttributes( temporary, st ) )
      error = EPERM;
    else if ( ::rename( pattern.constData(), native( to ).constData() ) != 0 )
      error = errno;
  }
  if ( error )
  {
    ::unlink( pattern.constData() );
    return error;
  }
  ::unlink( native( from ).constData() );
  return 0;
}

int VlmFileReplacement::sync( const QString &path, bool folder )
{
  const int fd = ::open( native( path ).constData(), ( folder ? O_RDONLY | O_DIRECTORY : O_RDONLY ) | O_CLOEXEC );
  if ( fd < 0 )
    return errno;
  int error = ::fsync( fd ) == 0 ? 0 : errno;
  // a folder the file system cannot sync on its own (some FUSE file systems) is synced with it
  if ( folder && ( error == EINVAL || error == ENOSYS || error == ENOTSUP ) )
    error = 0;
  if ( ::close( fd ) != 0 && !error )
    error = errno;
  return error;
}

int VlmFileReplacement::lock( const QString &path, const QString &name, int waitMs, QString &error )
{
  const QByteArray file = native( path );
  QElapsedTimer timer;
  timer.start();
  for ( ;; )
  {
    int fd = ::open( file.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666 );
    const bool created = fd >= 0;
    if ( !created && errno == EEXIST )
      fd = ::open( file.constData(), O_RDWR | O_CLOEXEC );
    if ( fd < 0 )
    {
      if ( errno == ENOENT )
        continue;  // its holder removed it in the meantime
      error = QStringLiteral( "Cannot create the lock file %1: %2" ).arg( path, systemError( errno ) );
      return -1;
    }
    bool retry = false;
    if ( ::flock( fd, LOCK_EX | LOCK_NB ) == 0 )
    {
      // a lock taken on a file that its holder removed (or replaced) in the meantime is taken again
      if ( sameFile( fd, path ) )
        return fd;
      ::close( fd );
      continue;
    }
    const int reason = errno;
    if ( reason == EWOULDBLOCK || reason == EINTR )
      ::close( fd );
    else if ( created )
    {
      // no flock() here: the file created exclusively is the lock, and it names its process
      if ( VlmFileReplacement::writeAll( fd, lockOwner() ) )
        return fd;
      const int failure = errno;
      ::unlink( file.constData() );
      ::close( fd );
      error = QStringLiteral( "Cannot write the lock file %1: %2" ).arg( path, systemError( failure ) );
      return -1;
    }
    else
    {
      // the lock file of a holder without flock(): taken over once its process is gone
      if ( staleLockFile( fd ) && sameFile( fd, path ) && ::unlink( file.constData() ) == 0 )
        retry = true;
      ::close( fd );
    }
    if ( retry )
      continue;
    if ( timer.elapsed() >= waitMs )
    {
      error = QStringLiteral( "Another commit of %1 is running (waited %2 s for it to end)" ).arg( name ).arg( waitMs / 1000.0 );
      return -1;
    }
    ::usleep( 20000 );
  }
}

void VlmFileReplacement::unlock( const QString &path, int &handle )
{
  if ( handle < 0 )
    return;
  ::unlink( native( path ).constData() );
  ::close( handle );
  handle = -1;
}
