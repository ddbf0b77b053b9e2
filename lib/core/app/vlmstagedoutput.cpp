#include "vlmstagedoutput.h"
#include "vlmreplaceabletarget.h"
#include "vlmfilereplacement.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
  QByteArray native( const QString &path )
  {
    return VlmFileReplacement::native( path );
  }

  bool exists( const QString &path )
  {
    return VlmFileReplacement::exists( path );
  }

  //! Syncs the file or folder \a path to disk; the errno of the failure, 0 on success.
  int syncPath( const QString &path, bool folder )
  {
    return VlmFileReplacement::sync( path, folder );
  }
}

VlmStagedOutput::~VlmStagedOutput()
{
  discard();
}

bool VlmStagedOutput::fail( const QString &what, const QString &path, int error )
{
  mFailedFile = path;
  mError = QStringLiteral( "%1 %2: %3" ).arg( what, QDir::toNativeSeparators( path ), QString::fromLocal8Bit( std::strerror( error ) ) );
  return false;
}

QString VlmStagedOutput::stage( const QString &target )
{
  const QFileInfo info( target );
  if ( target.isEmpty() || info.fileName().isEmpty() )
  {
    fail( QStringLiteral( "Cannot write" ), target, ENOENT );
    return QString();
  }
  // a file the user cannot write is not replaced behind its back, nor is a folder (a symbolic
  // link that leads to nothing yet is written as a new file where it leads)
  if ( exists( target ) && ::access( native( target ).constData(), W_OK ) != 0 && !( errno == ENOENT && QFileInfo( target ).isSymLink() ) )
  {
    fail( QStringLiteral( "Cannot write" ), target, errno );
    return QString();
  }
  if ( info.isDir() )
  {
    fail( QStringLiteral( "Cannot write" ), target, EISDIR );
    return QString();
  }
  // nor is a device, a FIFO or a socket: a file renamed over it would take its place
  QString notReplaced;
  if ( !vlmTargetMayBeReplaced( target, &notReplaced ) )
  {
    mFailedFile = target;
    mError = notReplaced;
    return QString();
  }
  const QString folder = info.absolutePath();
  for ( const Folder &f : std::as_const( mFolders ) )
    if ( f.target == folder )
      return f.staging + QLatin1Char( '/' ) + info.fileName();

  QByteArray pattern = native( folder + QStringLiteral( "/.%1.partial-XXXXXX" ).arg( info.fileName() ) );
  if ( !::mkdtemp( pattern.data() ) )
  {
    fail( QStringLiteral( "Cannot write in" ), folder, errno );
    return QString();
  }
  mFolders << Folder { folder, QFile::decodeName( pattern ) };
  return mFolders.last().staging + QLatin1Char( '/' ) + info.fileName();
}

bool VlmStagedOutput::write( const QString &target, const QByteArray &data )
{
  const QString path = stage( target );
  if ( path.isEmpty() )
    return false;
  const int fd = ::open( native( path ).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666 );
  if ( fd < 0 )
    return fail( QStringLiteral( "Cannot write" ), target, errno );
  if ( !VlmFileReplacement::writeAll( fd, data ) )
  {
    const int error = errno;
    ::close( fd );
    return fail( QStringLiteral( "Cannot write" ), target, error );
  }
  if ( ::close( fd ) != 0 )
    return fail( QStringLiteral( "Cannot write" ), target, errno );
  return true;
}

void VlmStagedOutput::replaces( const QString &path )
{
  const QString absolute = QFileInfo( path ).absoluteFilePath();
  if ( !mReplaced.contains( absolute ) )
    mReplaced << absolute;
}

void VlmStagedOutput::replacesFilesOf( const QString &dataset )
{
  if ( !QFileInfo( dataset ).isFile() )
    return;
  GDALAllRegister();
  CPLPushErrorHandler( CPLQuietErrorHandler );
  GDALDatasetH ds = GDALOpenEx( dataset.toUtf8().constData(), GDAL_OF_READONLY, nullptr, nullptr, nullptr );
  CPLPopErrorHandler();
  if ( !ds )
    return;
  char **files = GDALGetFileList( ds );
  for ( char **f = files; f && *f; ++f )
    replaces( QString::fromUtf8( *f ) );
  CSLDestroy( files );
  GDALClose( ds );
}

void VlmStagedOutput::keepsTogether( const QString &main, const QStringList &extensions, const QStringList &required )
{
  mSets << Set { QFileInfo( main ).absoluteFilePath(), extensions, required };
}

void VlmStagedOutput::placeSet( const Set &set, QList<Move> &moves )
{
  const QFileInfo main( set.main );
  const QString folder = main.absolutePath();
  const QString base = main.completeBaseName();
  auto extensionOf = [&]( const QString &path ) -> QString {
    const QFileInfo info( path );
    if ( info.absolutePath() != folder || !info.fileName().startsWith( base + QLatin1Char( '.' ) ) )
      return QString();
    const QString extension = info.fileName().mid( base.size() + 1 );
    return set.extensions.contains( extension.toLower() ) ? extension : QString();
  };
  QList<int> members;
  bool anyLink = false;
  bool follow = true;
  QStringList required = set.required;
  const QFileInfo realMain( VlmFileReplacement::resolved( set.main ) );
  const QString realFolder = realMain.absolutePath();
  const QString realBase = realMain.completeBaseName();
  for ( int i = 0; i < moves.size(); ++i )
  {
    const QString extension = extensionOf( moves.at( i ).to );
    if ( extension.isEmpty() )
      continue;
    members << i;
    const QFileInfo info( moves.at( i ).to );
    if ( !exists( info.filePath() ) )
      continue;
    const bool link = info.isSymLink();
    anyLink = anyLink || link;
    required.removeAll( extension.toLower() );
    const QFileInfo real( VlmFileReplacement::resolved( info.filePath() ) );
    if ( !link || real.absolutePath() != realFolder || real.fileName() != realBase + QLatin1Char( '.' ) + extension )
      follow = false;
  }
  if ( !anyLink )
    return;  // no links: the files are replaced where they are
  follow = follow && required.isEmpty() && realMain.exists();
  QStringList written;
  for ( int i : std::as_const( members ) )
  {
    Move &m = moves[i];
    if ( follow )
      m.to = realFolder + QLatin1Char( '/' ) + realBase + QFileInfo( m.to ).fileName().mid( base.size() );
    m.placed = true;
    written << m.to;
  }
  if ( !follow )
    return;
  // the side files of the set where the links lead that the new set does not have (a spatial
  // index of the old records, a code page) would be wrong beside it: they go too
  const QStringList entries = QDir( realFolder ).entryList( QDir::Files | QDir::Hidden | QDir::System );
  for ( const QString &entry : entries )
  {
    if ( !entry.startsWith( realBase + QLatin1Char( '.' ) ) || !set.extensions.contains( entry.mid( realBase.size() + 1 ).toLower() ) )
      continue;
    const QString path = realFolder + QLatin1Char( '/' ) + entry;
    if ( written.contains( path ) )
      continue;
    Move m;
    m.to = path;
    m.placed = true;
    moves << m;
  }
}

bool VlmStagedOutput::commit()
{
  mError.clear();
  QList<Move> moves;
  QStringList targets;
  for ( const Folder &f : std::as_const( mFolders ) )
  {
    const QStringList names = QDir( f.staging ).entryList( QDir::Files | QDir::Hidden | QDir::System, QDir::Name );
    for ( const QString &name : names )
    {
      Move m;
      m.from = f.staging + QLatin1Char( '/' ) + name;
      m.to = f.target + QLatin1Char( '/' ) + name;
      moves << m;
      targets << m.to;
    }
  }
  // old files that the new output does not overwrite but makes wrong: removed with the commit
  for ( const QString &path : std::as_const( mReplaced ) )
  {
    if ( targets.contains( path ) || !exists( path ) )
      continue;
    Move m;
    m.to = path;
    moves << m;
  }

  // The files of a set that must stay one (a shapefile) follow their links together or not at all.
  for ( const Set &set : std::as_const( mSets ) )
    placeSet( set, moves );

  // A target reached through symbolic links is written where they lead, and the links stay. A
  // new side file of a data set whose files are each a link (a new world file beside a link to
  // an image elsewhere) goes beside the file its main file's link leads to.
  const QList<Move> named = moves;
  for ( Move &m : moves )
  {
    if ( m.from.isEmpty() || m.placed )
      continue;
    const QFileInfo info( m.to );
    if ( !exists( m.to ) )
    {
      for ( const Move &other : named )
      {
        const QFileInfo link( other.to );
        const QString base = link.completeBaseName();
        if ( other.from.isEmpty() || !link.isSymLink() || link.absolutePath() != info.absolutePath() || base.isEmpty()
             || !info.fileName().startsWith( base + QLatin1Char( '.' ) ) )
          continue;
        const QFileInfo real( VlmFileReplacement::resolved( other.to ) );
        m.to = real.absolutePath() + QLatin1Char( '/' ) + real.completeBaseName() + info.fileName().mid( base.size() );
        break;
      }
    }
    m.to = VlmFileReplacement::resolved( m.to );
  }

  // every byte on disk before anything is replaced
  for ( const Move &m : std::as_const( moves ) )
  {
    if ( m.from.isEmpty() )
      continue;
    if ( const int error = syncPath( m.from, false ) )
    {
      fail( QStringLiteral( "Cannot write" ), m.to, error );
      discard();
      return false;
    }
  }

  // A file replaced passes its mode, group and owner on to the new one; a new side file of a data
  // set replaced takes those of the first file replaced, so that no file of the new output is
  // open to more people than the output it replaces.
  const struct stat *firstOriginal = nullptr;
  QByteArray firstAcl;
  for ( Move &m : moves )
  {
    // (a link replaced at its name passes on no more than a new file's mode)
    if ( !m.from.isEmpty() && VlmFileReplacement::originalAttributes( m.to, m.original, m.acl ) )
    {
      m.hasOriginal = true;
      if ( !firstOriginal )
      {
        firstOriginal = &m.original;
        firstAcl = m.acl;
      }
    }
  }

  // Each old file is kept under a second name (a hard link, or where the file system makes none,
  // the file itself renamed aside) until all the new ones are in place, so that a failure part
  // way restores the old set. A single file on a file system without hard links is replaced by
  // one rename, which needs no copy.
  const bool single = moves.size() == 1 && !moves.first().from.isEmpty();
  bool unguarded = false;
  for ( int i = 0; i < moves.size(); ++i )
  {
    Move &m = moves[i];
    if ( !exists( m.to ) )
      continue;
    const QString folder = QFileInfo( m.to ).absolutePath();
    QString staging;
    for ( const Folder &f : std::as_const( mFolders ) )
      if ( f.target == folder )
        staging = f.staging;
    QString backup;
    if ( staging.isEmpty() )
    {
      // a target in a folder of its own (where a link leads) is kept beside it
      backup = folder + QStringLiteral( "/.%1.velm-previous-%2" ).arg( QFileInfo( m.to ).fileName() ).arg( ::getpid() );
    }
    else
    {
      const QString previous = staging + QStringLiteral( "/.previous" );
      if ( !QFileInfo( previous ).isDir() && ::mkdir( native( previous ).constData(), 0700 ) != 0 )
      {
        fail( QStringLiteral( "Cannot keep the previous version of" ), m.to, errno );
        rollBack( moves );
        discard();
        return false;
      }
      backup = previous + QStringLiteral( "/%1-" ).arg( i ) + QFileInfo( m.to ).fileName();
    }
    bool movedAside = false;
    if ( const int error = VlmFileReplacement::keep( m.to, backup, !single, movedAside ) )
    {
      if ( single && VlmFileReplacement::linksUnsupported( error ) )
      {
        unguarded = true;
        continue;
      }
      fail( QStringLiteral( "Cannot keep the previous version of" ), m.to, error );
      rollBack( moves );
      discard();
      return false;
    }
    m.backup = backup;
    m.besideTarget = staging.isEmpty();
    // (a file renamed aside is out of place already: put back on a failure like a replaced one)
    m.done = movedAside;
  }

  for ( Move &m : moves )
  {
    if ( m.from.isEmpty() && m.done )
      continue;  // a file to remove that was renamed aside
    int error = 0;
    if ( m.from.isEmpty() )
      error = ::unlink( native( m.to ).constData() ) == 0 ? 0 : errno;
    else
      error = VlmFileReplacement::place( m.from, m.to, m.hasOriginal ? &m.original : firstOriginal, m.hasOriginal ? m.acl : firstAcl );
    if ( error )
    {
      fail( m.from.isEmpty() ? QStringLiteral( "Cannot remove" ) : QStringLiteral( "Cannot replace" ), m.to, error );
      rollBack( moves );
      discard();
      return false;
    }
    m.done = true;
  }

  // the renames themselves on disk
  QStringList synced;
  for ( const Move &m : std::as_const( moves ) )
  {
    const QString folder = QFileInfo( m.to ).absolutePath();
    if ( synced.contains( folder ) )
      continue;
    synced << folder;
    // (a replaced file that could not be kept stays replaced: it is complete on disk)
    if ( const int error = syncPath( folder, true ); error && !unguarded )
    {
      fail( QStringLiteral( "Cannot write in" ), folder, error );
      rollBack( moves );
      discard();
      return false;
    }
  }
  for ( const Move &m : std::as_const( moves ) )
    if ( m.besideTarget )
      ::unlink( native( m.backup ).constData() );
  removeStaging();
  mReplaced.clear();
  mSets.clear();
  return true;
}

void VlmStagedOutput::rollBack( QList<Move> &moves )
{
  for ( int i = moves.size() - 1; i >= 0; --i )
  {
    Move &m = moves[i];
    if ( m.done && !m.backup.isEmpty() )
      ::rename( native( m.backup ).constData(), native( m.to ).constData() );
    else if ( m.done && !m.from.isEmpty() )
      ::unlink( native( m.to ).constData() );
    else if ( !m.done && m.besideTarget && !m.backup.isEmpty() )
      ::unlink( native( m.backup ).constData() );  // a second name of a file never replaced
    m.backup.clear();
    m.done = false;
  }
}

void VlmStagedOutput::removeStaging()
{
  for ( const Folder &f : std::as_const( mFolders ) )
    QDir( f.staging ).removeRecursively();
  mFolders.clear();
}

void VlmStagedOutput::discard()
{
  removeStaging();
  mReplaced.clear();
  mSets.clear();
}
