/*
 * Replaces a shapefile's file set through a locked staging folder next to it. The calls run in
 * order: stage() clears up after earlier commits with recover() and copies the set, the caller
 * writes to stagedShpPath(), and install() syncs the copy, writes the marker and hands over to
 * rollForward(). recover() runs the same rollForward() when it finds a marker, which is why its
 * steps must bear repeating. mStaging and mLockFd describe the commit in progress and are reset
 * together by install() and discard().
 */
#include "vlmshapefilecommit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
  // The companions of a .shp that belong to its set (compared in lower case).
  const QStringList SET_EXTENSIONS = { QStringLiteral( "shp" ), QStringLiteral( "shx" ), QStringLiteral( "dbf" ), QStringLiteral( "prj" ),
                                       QStringLiteral( "cpg" ), QStringLiteral( "qix" ), QStringLiteral( "sbn" ), QStringLiteral( "sbx" ),
                                       QStringLiteral( "qpj" ), QStringLiteral( "shp.xml" ) };
  // Holds the names of the staged files, one to a line in UTF-8.
  const char MARKER[] = "COMMIT";
  const char LOCK[] = "lock";

  QByteArray native( const QString &path )
  {
    return QFile::encodeName( path );
  }

  // For roads.shp in /data this is /data/.roads.shp.velm-commit. The name is fixed so that
  // recover() can find the folder and two commits of one shapefile collide on it.
  QString stagingFolder( const QString &dir, const QString &shpName )
  {
    return dir + QStringLiteral( "/." ) + shpName + QStringLiteral( ".velm-commit" );
  }

  // Flushes a file or, with directory set, a folder's entries: a rename is durable once the folder
  // that holds the name is synced.
  bool syncPath( const QString &path, bool directory = false )
  {
    const int fd = ::open( native( path ).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY );
    if ( fd < 0 )
      return false;
    const bool ok = ::fsync( fd ) == 0;
    ::close( fd );
    return ok;
  }

  // Copies as many bytes as the source had when it was opened, into a file that must not exist yet
  // (O_EXCL). A failed copy leaves a partial target behind, which stage() removes with its folder.
  bool copyFile( const QString &from, const QString &to )
  {
    const int in = ::open( native( from ).constData(), O_RDONLY );
    if ( in < 0 )
      return false;
    struct stat st;
    if ( ::fstat( in, &st ) != 0 )
    {
      ::close( in );
      return false;
    }
    const int out = ::open( native( to ).constData(), O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 0777 );
    if ( out < 0 )
    {
      ::close( in );
      return false;
    }
    // the kernel copies (sharing the blocks where the file system can), else a buffer does
    bool ok = true;
    // Bytes still to copy: both loops count it down, and success requires that it ends at exactly
    // zero.
    off_t left = st.st_size;
    bool kernel = true;
    while ( left > 0 && kernel )
    {
      const ssize_t n = ::copy_file_range( in, nullptr, out, nullptr, static_cast<size_t>( left ), 0 );
      if ( n > 0 )
        left -= n;
      else if ( n == 0 )
        break;
      else if ( errno == EINTR )
        continue;
      else
        kernel = false;
    }
    // Reached when the kernel copy was refused or stopped early; the buffer carries on from there.
    // With 100000 bytes of which 60000 are done, left is 40000 and both files are set to offset
    // 60000.
    if ( left > 0 )
    {
      ::lseek( in, st.st_size - left, SEEK_SET );
      ::lseek( out, st.st_size - left, SEEK_SET );
      char buffer[1 << 16];
      while ( ok && left > 0 )
      {
        const ssize_t n = ::read( in, buffer, sizeof( buffer ) );
        if ( n < 0 && errno == EINTR )
          continue;
        // The end of the file or a read error leaves left above zero, so the copy counts as
        // failed.
        if ( n <= 0 )
          break;
        ssize_t written = 0;
        // write() may take fewer bytes than it is offered, so the rest is offered again until the
        // block is out.
        while ( ok && written < n )
        {
          const ssize_t w = ::write( out, buffer + written, static_cast<size_t>( n - written ) );
          if ( w < 0 && errno == EINTR )
            continue;
          ok = w > 0;
          written += w > 0 ? w : 0;
        }
        left -= n;
      }
    }
    ok = ok && left == 0;
    ::close( in );
    // close() can report a late write error, so its result counts. It stands before ok so that the
    // file is closed even after a failure.
    ok = ::close( out ) == 0 && ok;
    return ok;
  }

  void removeFolder( const QString &path )
  {
    QDir( path ).removeRecursively();
  }

  // A lock on the staging folder's lock file: held while its commit runs, released by the
  // system when the process that holds it ends, however it ends.
  int lockFolder( const QString &folder, bool create )
  {
    const int fd = ::open( native( folder + QLatin1Char( '/' ) + QLatin1String( LOCK ) ).constData(),
                           create ? O_RDWR | O_CREAT : O_RDWR, 0600 );
    if ( fd < 0 )
      return -1;
    // LOCK_NB fails at once instead of waiting. Callers get -1 for a held lock and for a missing
    // lock file alike, so recover() checks whether the file exists to tell them apart.
    if ( ::flock( fd, LOCK_EX | LOCK_NB ) != 0 )
    {
      ::close( fd );
      return -1;
    }
    // The open descriptor carries the lock; closing it gives the lock up.
    return fd;
  }

  /**
   * Moves the staged set listed in the staging folder's marker into place (see the class
   * description for the order). Every step can be run again after an interruption.
   */
  bool rollForward( const QString &dir, const QString &base, const QString &staging, QString &error )
  {
    QFile marker( staging + QLatin1Char( '/' ) + QLatin1String( MARKER ) );
    if ( !marker.open( QIODevice::ReadOnly ) )
    {
      error = QStringLiteral( "Cannot read %1" ).arg( marker.fileName() );
      return false;
    }
    const QStringList names = QString::fromUtf8( marker.readAll() ).split( QLatin1Char( '\n' ), Qt::SkipEmptyParts );
    marker.close();
    QString shpName;
    for ( const QString &n : names )
    {
      // The extension starts after the base and its dot: with the base "roads", mid( 6 ) of
      // "roads.shp" is "shp".
      if ( n.mid( base.size() + 1 ).compare( QLatin1String( "shp" ), Qt::CaseInsensitive ) == 0 )
        shpName = n;
    }
    if ( shpName.isEmpty() )
    {
      error = QStringLiteral( "The staged set in %1 has no .shp" ).arg( staging );
      return false;
    }
    auto inStaging = [&]( const QString &n ) { return staging + QLatin1Char( '/' ) + n; };
    auto inDir = [&]( const QString &n ) { return dir + QLatin1Char( '/' ) + n; };
    auto move = [&]( const QString &n ) {
      if ( !QFileInfo::exists( inStaging( n ) ) )
        return true;  // moved already
      // The staging folder lies inside the target folder, so a rename is enough, and it replaces
      // an old companion in one step.
      if ( ::rename( native( inStaging( n ) ).constData(), native( inDir( n ) ).constData() ) != 0 )
      {
        error = QStringLiteral( "Cannot move %1 into place: %2" ).arg( n, QString::fromLocal8Bit( std::strerror( errno ) ) );
        return false;
      }
      return true;
    };
    // False when an earlier run already moved the new .shp. The one in the target folder is then
    // the new one and must not be unlinked.
    const bool newShpStaged = QFileInfo::exists( inStaging( shpName ) );
    // the old .shp goes first: a reader finds no shapefile rather than a mixed set
    if ( newShpStaged )
    {
      for ( const QString &n : VlmShapefileCommit::setFiles( dir, base ) )
      {
        // The extension is compared without case, so an old roads.SHP goes as well. A file that is
        // already gone (ENOENT) counts as removed.
        if ( n.mid( base.size() + 1 ).compare( QLatin1String( "shp" ), Qt::CaseInsensitive ) == 0 && ::unlink( native( inDir( n ) ).constData() ) != 0 && errno != ENOENT )
        {
          error = QStringLiteral( "Cannot remove %1: %2" ).arg( n, QString::fromLocal8Bit( std::strerror( errno ) ) );
          return false;
        }
      }
    }
    for ( const QString &n : names )
    {
      if ( n != shpName && !move( n ) )
        return false;
    }
    // old companions that the new set lacks (an index OGR dropped) would not fit the new .shp
    const QSet<QString> kept( names.begin(), names.end() );
    for ( const QString &n : VlmShapefileCommit::setFiles( dir, base ) )
    {
      if ( !kept.contains( n ) && n.mid( base.size() + 1 ).compare( QLatin1String( "shp" ), Qt::CaseInsensitive ) != 0 )
        ::unlink( native( inDir( n ) ).constData() );
    }
    if ( !move( shpName ) )
      return false;
    // Syncs the moved names before the callers delete the staging folder, and with it the marker
    // that allows the steps to be repeated.
    syncPath( dir, true );
    return true;
  }

  // Together with the process id it keeps apart the names of copies made by one process; atomic,
  // since commits may be staged from several threads.
  std::atomic<int> sCounter { 0 };
}

VlmShapefileCommit::VlmShapefileCommit( const QString &shpPath )
{
  const QFileInfo info( shpPath );
  mDir = info.absolutePath();
  mShpName = info.fileName();
  // Cuts at the last dot: "roads.v2.shp" gives "roads.v2", and companions are matched against
  // that.
  mBase = info.completeBaseName();
}

VlmShapefileCommit::~VlmShapefileCommit()
{
  // install() clears mStaging even when it fails after the marker, so such a folder is left for
  // recover() and not discarded here.
  if ( !mStaging.isEmpty() )
    discard();
}

QStringList VlmShapefileCommit::setFiles( const QString &dir, const QString &base )
{
  QStringList files;
  const QStringList entries = QDir( dir ).entryList( QDir::Files | QDir::Hidden | QDir::System );
  for ( const QString &name : entries )
  {
    // For the base "roads" this takes roads.dbf and roads.shp.xml, but not roads_old.shp, which
    // has no dot after the base, nor roads.old.shp, whose remainder "old.shp" is not a set
    // extension.
    if ( name.size() > base.size() + 1 && name.startsWith( base ) && name.at( base.size() ) == QLatin1Char( '.' )
         && SET_EXTENSIONS.contains( name.mid( base.size() + 1 ).toLower() ) )
      files << name;
  }
  return files;
}

void VlmShapefileCommit::recover( const QString &shpPath )
{
  const QFileInfo info( shpPath );
  const QString dir = info.absolutePath();
  const QString shpName = info.fileName();
  const QString base = info.completeBaseName();
  // copies that never became the staging folder
  const QStringList partial = QDir( dir ).entryList( QStringList() << QStringLiteral( "." ) + shpName + QStringLiteral( ".velm-new-*" ),
                              QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot );
  for ( const QString &name : partial )
  {
    const QString folder = dir + QLatin1Char( '/' ) + name;
    // Passing false avoids creating a lock file in a folder that has none.
    const int fd = lockFolder( folder, false );
    // A lock that can be taken means that the process which made the copy has ended; a lock that
    // is held means that the copy is still in use, and the folder stays.
    if ( fd >= 0 || !QFileInfo::exists( folder + QLatin1Char( '/' ) + QLatin1String( LOCK ) ) )
      removeFolder( folder );
    if ( fd >= 0 )
      ::close( fd );
  }
  const QString staging = stagingFolder( dir, shpName );
  if ( !QFileInfo( staging ).isDir() )
    return;
  const int fd = lockFolder( staging, false );
  if ( fd < 0 && QFileInfo::exists( staging + QLatin1Char( '/' ) + QLatin1String( LOCK ) ) )
    return;  // a commit of a running process
  QString error;
  // When the roll-forward fails the folder stays with its marker, so that a later call can try
  // again.
  if ( !QFileInfo::exists( staging + QLatin1Char( '/' ) + QLatin1String( MARKER ) ) || rollForward( dir, base, staging, error ) )
    removeFolder( staging );  // before its marker a staged set is abandoned; after it, in place now
  if ( fd >= 0 )
    ::close( fd );
}

bool VlmShapefileCommit::stage( QString &error )
{
  // An interrupted commit is settled first, so that the copy starts from a complete set.
  recover( mDir + QLatin1Char( '/' ) + mShpName );
  const QString staging = stagingFolder( mDir, mShpName );
  // the copy is made under a name of its own, with its lock, and then becomes the staging folder
  // in one rename, which fails while another commit's folder is there
  const QString copy = mDir + QStringLiteral( "/." ) + mShpName + QStringLiteral( ".velm-new-%1-%2" ).arg( ::getpid() ).arg( ++sCounter );
  if ( ::mkdir( native( copy ).constData(), 0700 ) != 0 )
  {
    error = QStringLiteral( "Cannot create %1: %2" ).arg( copy, QString::fromLocal8Bit( std::strerror( errno ) ) );
    return false;
  }
  // The lock belongs to the open file and not to its path, so it stays in force when the folder is
  // renamed below.
  mLockFd = lockFolder( copy, true );
  bool ok = mLockFd >= 0;
  if ( !ok )
    error = QStringLiteral( "Cannot lock %1" ).arg( copy );
  for ( const QString &name : setFiles( mDir, mBase ) )
  {
    if ( ok && !copyFile( mDir + QLatin1Char( '/' ) + name, copy + QLatin1Char( '/' ) + name ) )
    {
      error = QStringLiteral( "Cannot copy %1: %2" ).arg( name, QString::fromLocal8Bit( std::strerror( errno ) ) );
      ok = false;
    }
  }
  // rename() replaces a directory only when it is empty, and the folder of a running commit holds
  // at least its lock file.
  if ( ok && ::rename( native( copy ).constData(), native( staging ).constData() ) != 0 )
  {
    error = QStringLiteral( "Another commit of %1 is running" ).arg( mShpName );
    ok = false;
  }
  if ( !ok )
  {
    removeFolder( copy );
    if ( mLockFd >= 0 )
      ::close( mLockFd );
    mLockFd = -1;
    return false;
  }
  mStaging = staging;
  return true;
}

QString VlmShapefileCommit::stagedShpPath() const
{
  return mStaging.isEmpty() ? QString() : mStaging + QLatin1Char( '/' ) + mShpName;
}

bool VlmShapefileCommit::install( QString &error )
{
  if ( mStaging.isEmpty() )
  {
    error = QStringLiteral( "Nothing is staged" );
    return false;
  }
  // the staged files reach the disk before the marker that makes them the shapefile
  const QStringList names = setFiles( mStaging, mBase );
  // rollForward() refuses a set without the .shp, so this is checked before the marker is written.
  bool ok = names.contains( mShpName );
  for ( const QString &name : names )
    ok = ok && syncPath( mStaging + QLatin1Char( '/' ) + name );
  const QString marker = mStaging + QLatin1Char( '/' ) + QLatin1String( MARKER );
  if ( ok )
  {
    // Written under another name, synced and then renamed, so that a marker found by recover() is
    // complete.
    QFile file( marker + QStringLiteral( ".new" ) );
    ok = file.open( QIODevice::WriteOnly ) && file.write( names.join( QLatin1Char( '\n' ) ).toUtf8() + '\n' ) >= 0 && file.flush();
    ok = ok && ::fsync( file.handle() ) == 0;
    file.close();
    ok = ok && ::rename( native( marker + QStringLiteral( ".new" ) ).constData(), native( marker ).constData() ) == 0;
    ok = ok && syncPath( mStaging, true );
  }
  if ( !ok )
  {
    error = QStringLiteral( "The staged copy of %1 could not be written to disk" ).arg( mShpName );
    discard();
    return false;
  }
  // from here the commit is made: what an interruption leaves, recover() completes
  ok = rollForward( mDir, mBase, mStaging, error );
  // After a failed step the folder keeps its marker and the remaining files. The lock is released
  // below, which lets a later recover() finish the replacement.
  if ( ok )
    removeFolder( mStaging );
  ::close( mLockFd );
  mLockFd = -1;
  mStaging.clear();
  return ok;
}

void VlmShapefileCommit::discard()
{
  // Both members are tested, so a second call, or one after install(), does nothing.
  if ( !mStaging.isEmpty() )
    removeFolder( mStaging );
  if ( mLockFd >= 0 )
    ::close( mLockFd );
  mLockFd = -1;
  mStaging.clear();
}
