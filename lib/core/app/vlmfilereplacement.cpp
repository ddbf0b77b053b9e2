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
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
  // A lock file that names no process (one killed between creating and writing it) is taken
  // over when it is older than this.
  const qint64 UNNAMED_LOCK_AGE_MS = 10000;
  // The extended attribute that holds a file's access control list (POSIX ACL entries beyond
  // the mode's owner, group and others).
  const char ACL_ATTRIBUTE[] = "system.posix_acl_access";

  QByteArray lockOwner()
  {
    char host[256] = {};
    if ( ::gethostname( host, sizeof( host ) - 1 ) != 0 )
      host[0] = 0;
    return QByteArray::number( qlonglong( ::getpid() ) ) + ' ' + QByteArray( host ) + '\n';
  }

  //! What a lock file names: its holder's process and host, and since when it is held.
  struct LockHolder
  {
    qlonglong pid = 0;
    QByteArray host;
    qint64 sinceMs = 0;
    bool named = false;
  };

  LockHolder lockHolder( int fd )
  {
    LockHolder holder;
    char buffer[512] = {};
    const ssize_t n = ::pread( fd, buffer, sizeof( buffer ) - 1, 0 );
    struct stat st;
    if ( ::fstat( fd, &st ) == 0 )
      holder.sinceMs = qint64( st.st_mtim.tv_sec ) * 1000 + st.st_mtim.tv_nsec / 1000000;
    if ( n <= 0 )
      return holder;
    const QList<QByteArray> parts = QByteArray( buffer, int( n ) ).trimmed().split( ' ' );
    bool ok = false;
    holder.pid = parts.value( 0 ).toLongLong( &ok );
    holder.host = parts.value( 1 );
    holder.named = ok && holder.pid > 0;
    return holder;
  }

  QByteArray ownHost()
  {
    const QByteArray own = lockOwner().trimmed();
    return own.mid( own.indexOf( ' ' ) + 1 );
  }

  /**
   * Whether the lock file open on \a fd (created exclusively by a holder on a file system without
   * flock()) was left by a process that is gone: one of this host whose process no longer runs,
   * or one that never wrote its name and is old.
   */
  bool holderGone( const LockHolder &holder );

  bool staleLockFile( int fd )
  {
    return holderGone( lockHolder( fd ) );
  }

  bool sameFile( int fd, const QString &path )
  {
    struct stat held, named;
    return ::fstat( fd, &held ) == 0 && ::stat( VlmFileReplacement::native( path ).constData(), &named ) == 0 && held.st_ino == named.st_ino
           && held.st_dev == named.st_dev;
  }

  // The most takeover files of one stale lock file tried in turn (each left by a process that
  // ended while it took the lock over).
  const int MAX_TAKEOVERS = 64;

  /**
   * What names one lock file among all that ever had its name: its inode and its time (written
   * once, when its holder names itself). A lock file that is gone never comes back under it.
   */
  QString lockInstance( int fd )
  {
    struct stat st;
    if ( ::fstat( fd, &st ) != 0 )
      return QString();
    return QStringLiteral( "%1-%2-%3" ).arg( qulonglong( st.st_ino ), 0, 16 ).arg( qlonglong( st.st_mtim.tv_sec ), 0, 16 ).arg( qlonglong( st.st_mtim.tv_nsec ), 0, 16 );
  }

  QString takeoverPrefix( const QString &path )
  {
    return QFileInfo( path ).fileName() + QStringLiteral( ".takeover" );
  }

  QString takeoverFile( const QString &path, const QString &instance, int turn )
  {
    return path + QStringLiteral( ".takeover-" ) + instance + ( turn > 1 ? QStringLiteral( ".%1" ).arg( turn ) : QString() );
  }

  //! Whether the process that made the lock or takeover file \a holder (of its file's age) has ended.
  bool holderGone( const LockHolder &holder )
  {
    if ( !holder.named )
      return holder.sinceMs > 0 && QDateTime::currentMSecsSinceEpoch() - holder.sinceMs > UNNAMED_LOCK_AGE_MS;
    if ( holder.host != ownHost() )
      return false;
    return ::kill( static_cast<pid_t>( holder.pid ), 0 ) != 0 && errno == ESRCH;
  }

  /**
   * Removes the takeover files beside the lock file \a path that belong to lock files no longer
   * there: the directory is read first, the lock file looked at after, so that a takeover file
   * of the lock file now there (made in the meantime) is never taken for an old one.
   */
  void removeOldTakeovers( const QString &path )
  {
    const QFileInfo info( path );
    const QString prefix = takeoverPrefix( path );
    QStringList names;
    // (compared as text: a name may hold what a wildcard would read as a pattern)
    for ( const QString &entry : QDir( info.absolutePath() ).entryList( QDir::Files | QDir::Hidden | QDir::System ) )
      if ( entry.startsWith( prefix ) )
        names << entry;
    if ( names.isEmpty() )
      return;
    QString current;
    const int fd = ::open( VlmFileReplacement::native( path ).constData(), O_RDONLY | O_CLOEXEC );
    if ( fd >= 0 )
    {
      current = lockInstance( fd );
      ::close( fd );
    }
    else if ( errno != ENOENT )
      return;
    for ( const QString &name : names )
    {
      const QString instance = name.mid( prefix.size() + 1 ).section( QLatin1Char( '.' ), 0, 0 );
      if ( current.isEmpty() || instance != current )
        ::unlink( VlmFileReplacement::native( info.absolutePath() + QLatin1Char( '/' ) + name ).constData() );
    }
  }

  /**
   * Removes the stale lock file \a path that \a stale is open on, unless another process took it
   * over first. A takeover runs under a file created exclusively whose name is that of the lock
   * file instance it takes over ("PATH.takeover-INSTANCE"): holding it, a process checks again
   * that the lock file is still the stale one, then removes it. No process removes such a file
   * while its lock file is there, so no process ever removes a lock that another one has just
   * taken. A takeover file whose process ended before it was done is not removed either: the
   * next one, "PATH.takeover-INSTANCE.2" (and so on), is made instead. Once the stale lock file
   * is gone, every takeover file of it is left over and removed. \a blocked says what holds the
   * takeover when it is not taken.
   */
  bool takeOverStaleLock( const QString &path, int stale, QString &blocked )
  {
    const QByteArray file = VlmFileReplacement::native( path );
    const QString instance = lockInstance( stale );
    if ( instance.isEmpty() )
      return false;
    for ( int turn = 1; turn <= MAX_TAKEOVERS; ++turn )
    {
      const QString guardPath = takeoverFile( path, instance, turn );
      const QByteArray guard = VlmFileReplacement::native( guardPath );
      const int g = ::open( guard.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600 );
      if ( g < 0 )
      {
        if ( errno != EEXIST )
        {
          blocked = QStringLiteral( "the takeover file %1 cannot be created (%2)" ).arg( guardPath, VlmFileReplacement::systemError( errno ) );
          return false;
        }
        const int held = ::open( guard.constData(), O_RDONLY | O_CLOEXEC );
        if ( held < 0 )
        {
          // (removed: its lock file is gone, and the lock is free again)
          if ( errno == ENOENT )
            return !sameFile( stale, path );
          return false;
        }
        const LockHolder holder = lockHolder( held );
        ::close( held );
        if ( holderGone( holder ) )
          continue;  // left by a process that ended while it took the lock over: the next one
        if ( holder.named )
          blocked = QStringLiteral( "process %1 on host %2 takes it over since %3 (the takeover file %4)" )
                    .arg( holder.pid )
                    .arg( QString::fromUtf8( holder.host ), QDateTime::fromMSecsSinceEpoch( holder.sinceMs, Qt::UTC ).toString( Qt::ISODate ), guardPath );
        else
          blocked = QStringLiteral( "the takeover file %1 names no process (one that ended as it made it, or one that is making it); it is "
                                    "taken over from %2 on" )
                    .arg( guardPath, QDateTime::fromMSecsSinceEpoch( holder.sinceMs + UNNAMED_LOCK_AGE_MS, Qt::UTC ).toString( Qt::ISODate ) );
        return false;
      }
      // (a lock file gone already was removed by its holder or taken over: the lock is free again)
      const bool removed = VlmFileReplacement::writeAll( g, lockOwner() )
                           && ( ( sameFile( stale, path ) && staleLockFile( stale ) && ::unlink( file.constData() ) == 0 ) || !sameFile( stale, path ) );
      ::close( g );
      if ( removed )
      {
        // the lock file they were made for is gone: this takeover file and those before it are left over
        for ( int k = turn; k >= 1; --k )
          ::unlink( VlmFileReplacement::native( takeoverFile( path, instance, k ) ).constData() );
      }
      else
        ::unlink( guard.constData() );  // its own: the lock file it was made for is still there
      return removed;
    }
    blocked = QStringLiteral( "%1 takeover files of it were left by processes that ended" ).arg( MAX_TAKEOVERS );
    return false;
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

bool VlmFileReplacement::keepsInodeNumbers( const QString &path )
{
  // the kinds of file system (statfs's f_type) that number files only while they are cached
  const unsigned long MSDOS = 0x4d44;     // FAT (vfat, msdos)
  const unsigned long EXFAT = 0x2011bab0; // exFAT, the kernel's driver
  const unsigned long FUSE = 0x65735546;  // FUSE, fuseblk too (exFAT's and NTFS's drivers of user space)
  struct statfs fs;
  if ( ::statfs( native( path ).constData(), &fs ) != 0 && ::statfs( native( QFileInfo( path ).absolutePath() ).constData(), &fs ) != 0 )
    return true;
  const unsigned long kind = static_cast<unsigned long>( fs.f_type ) & 0xffffffffUL;
  return kind != MSDOS && kind != EXFAT && kind != FUSE;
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

QByteArray VlmFileReplacement::acl( const QString &path )
{
  const QByteArray file = native( path );
  const ssize_t size = ::getxattr( file.constData(), ACL_ATTRIBUTE, nullptr, 0 );
  if ( size <= 0 )
    return QByteArray();
  QByteArray value( int( size ), Qt::Uninitialized );
  const ssize_t n = ::getxattr( file.constData(), ACL_ATTRIBUTE, value.data(), size_t( value.size() ) );
  return n > 0 ? value.left( int( n ) ) : QByteArray();
}

mode_t VlmFileReplacement::newFileMode()
{
  // the umask is read, not set and set back: umask() would change it for every thread meanwhile
  QFile status( QStringLiteral( "/proc/self/status" ) );
  if ( status.open( QIODevice::ReadOnly ) )
  {
    for ( const QByteArray &line : status.readAll().split( '\n' ) )
    {
      if ( !line.startsWith( "Umask:" ) )
        continue;
      bool ok = false;
      const uint mask = line.mid( 6 ).trimmed().toUInt( &ok, 8 );
      if ( ok )
        return static_cast<mode_t>( 0666 & ~mask );
    }
  }
  // unknown: the most private mode that still lets the owner work with the file
  return 0600;
}

bool VlmFileReplacement::originalAttributes( const QString &path, struct stat &st, QByteArray &acl )
{
  const QByteArray file = native( path );
  if ( ::stat( file.constData(), &st ) != 0 )
    return false;
  struct stat link;
  if ( ::lstat( file.constData(), &link ) == 0 && S_ISLNK( link.st_mode ) )
  {
    st.st_mode = ( st.st_mode & ~static_cast<mode_t>( 07777 ) ) | ( st.st_mode & newFileMode() );
    acl.clear();
  }
  else
    acl = VlmFileReplacement::acl( path );
  return true;
}

bool VlmFileReplacement::copyAttributes( const QString &path, const struct stat &original, const QByteArray &acl )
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
  // The entries of the original's access control list (named users and groups) are kept with its
  // mode; they set the group's bits of the mode too. Where the group could not be kept the list
  // would give the new group the old one's rights, so it is left out (the file is less open).
  if ( !acl.isEmpty() && now.st_gid == original.st_gid
       && ::setxattr( file.constData(), ACL_ATTRIBUTE, acl.constData(), size_t( acl.size() ), 0 ) == 0 )
  {
    ( void )::stat( file.constData(), &now );
    return ( now.st_mode & 0777 & ~( original.st_mode & 0777 ) ) == 0;
  }
  return ( now.st_mode & 0777 & ~mode ) == 0;
}

int VlmFileReplacement::place( const QString &from, const QString &to, const struct stat *original, const QByteArray &acl )
{
  // a new file that would be open to more people than the one it replaces is not put in its place
  if ( original && !copyAttributes( from, *original, acl ) )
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
    if ( original && !copyAttributes( temporary, *original, acl ) )
      error = EPERM;
    // a new file (no original) takes the mode it was written with, never more open than a new
    // file of the process: a file system that keeps no modes (exFAT) reports 0777 for every file
    else if ( !original && ::stat( native( from ).constData(), &st ) == 0 )
      ( void )::chmod( native( temporary ).constData(), st.st_mode & newFileMode() );
    if ( !error && ::rename( pattern.constData(), native( to ).constData() ) != 0 )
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
  // who holds the lock, as its lock file says (where the file system has no flock())
  QString holderText;
  // whether the holder is a process that has ended, whose lock is being taken over
  bool holderEnded = false;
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
    if ( ::flock( fd, LOCK_EX | LOCK_NB ) == 0 )
    {
      // a lock taken on a file that its holder removed (or replaced) in the meantime is taken again
      if ( sameFile( fd, path ) )
      {
        removeOldTakeovers( path );
        return fd;
      }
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
      {
        // what takeovers that ended half way left beside it goes (their lock files are gone)
        removeOldTakeovers( path );
        return fd;
      }
      const int failure = errno;
      ::unlink( file.constData() );
      ::close( fd );
      error = QStringLiteral( "Cannot write the lock file %1: %2" ).arg( path, systemError( failure ) );
      return -1;
    }
    else
    {
      // the lock file of a holder without flock(): taken over once its process is gone
      const LockHolder holder = lockHolder( fd );
      QString blocked;
      const bool stale = staleLockFile( fd ) && sameFile( fd, path );
      if ( stale && takeOverStaleLock( path, fd, blocked ) )
      {
        ::close( fd );
        continue;
      }
      holderEnded = stale;
      const QString since = QDateTime::fromMSecsSinceEpoch( holder.sinceMs, Qt::UTC ).toString( Qt::ISODate );
      if ( stale && holder.named )
        holderText = QStringLiteral( "the lock file %1 was left by process %2 on host %3, which has ended; %4" )
                     .arg( path ).arg( holder.pid ).arg( QString::fromUtf8( holder.host ), blocked );
      else if ( stale )
        holderText = QStringLiteral( "the lock file %1 names no process; %2" ).arg( path, blocked );
      else if ( holder.named )
        holderText = QStringLiteral( "the lock file %1 is held by process %2 on host %3 since %4. If that process is known to have "
                                     "ended, remove %1 and commit again" )
                     .arg( path )
                     .arg( holder.pid )
                     .arg( QString::fromUtf8( holder.host ), since );
      else
        holderText = QStringLiteral( "the lock file %1 names no process yet (since %2); it is taken over from %3 on if it names none by then" )
                     .arg( path, since, QDateTime::fromMSecsSinceEpoch( holder.sinceMs + UNNAMED_LOCK_AGE_MS, Qt::UTC ).toString( Qt::ISODate ) );
      ::close( fd );
    }
    if ( timer.elapsed() >= waitMs )
    {
      if ( holderEnded )
        error = QStringLiteral( "The lock of %1 is being taken over from a commit that ended (waited %2 s)" ).arg( name ).arg( waitMs / 1000.0 );
      else
        error = QStringLiteral( "Another commit of %1 is running (waited %2 s for it to end)" ).arg( name ).arg( waitMs / 1000.0 );
      error += holderText.isEmpty() ? QStringLiteral( ": it holds the lock on %1" ).arg( path ) : QStringLiteral( ": " ) + holderText;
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
