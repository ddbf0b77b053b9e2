#include "vlmstagedcommit.h"
#include "vlmfilereplacement.h"
#include "vlmmessagelog.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cpl_string.h>
#include <openssl/evp.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <cstring>
#include <vector>

#include <dirent.h>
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
  // The extensions of a CSV file that GDAL reads as CSV by its name; its .csvt types the columns
  // (a geometry in columns among them) and must change with them, its .prj names the system.
  const QStringList CSV_EXTENSIONS = { QStringLiteral( "csv" ), QStringLiteral( "tsv" ), QStringLiteral( "psv" ) };
  const QStringList CSV_COMPANIONS = { QStringLiteral( "csvt" ), QStringLiteral( "prj" ) };
  const char MARKER[] = "COMMIT";
  const char MARKER_VERSION[] = "velm-commit 2";
  const char OLD[] = "old";
  // the marker of a commit that failed and whose originals the next opening puts back
  const char UNDO[] = "UNDO";

  QByteArray native( const QString &path )
  {
    return VlmFileReplacement::native( path );
  }

  QString systemError( int error = errno )
  {
    return VlmFileReplacement::systemError( error );
  }

  QString stagingFolder( const QString &dir, const QString &name )
  {
    return dir + QStringLiteral( "/." ) + name + QStringLiteral( ".velm-commit" );
  }

  QString lockFile( const QString &dir, const QString &name )
  {
    return dir + QStringLiteral( "/." ) + name + QStringLiteral( ".velm-lock" );
  }

  QString in( const QString &folder, const QString &name )
  {
    return folder + QLatin1Char( '/' ) + name;
  }

  bool exists( const QString &path )
  {
    return VlmFileReplacement::exists( path );
  }

  qint64 mtimeNs( const struct stat &st )
  {
    return static_cast<qint64>( st.st_mtim.tv_sec ) * 1000000000LL + st.st_mtim.tv_nsec;
  }

  bool statEntry( const QString &path, VlmStagedCommit::Entry &entry )
  {
    struct stat st;
    if ( ::stat( native( path ).constData(), &st ) != 0 )
      return false;
    entry.size = st.st_size;
    entry.mtimeNs = mtimeNs( st );
    entry.inode = static_cast<qint64>( st.st_ino );
    return true;
  }

  bool syncPath( const QString &path, bool directory, QString &error )
  {
    if ( const int failure = VlmFileReplacement::sync( path, directory ) )
    {
      error = QStringLiteral( "Cannot write %1 to the disk: %2" ).arg( QFileInfo( path ).fileName(), systemError( failure ) );
      return false;
    }
    return true;
  }

  // SHA-1 of a file's content (OpenSSL's, which uses the processor's instructions for it)
  class ContentHash
  {
    public:
      ContentHash()
        : mContext( EVP_MD_CTX_new() )
      {
        EVP_DigestInit_ex( mContext, EVP_sha1(), nullptr );
      }
      ~ContentHash() { EVP_MD_CTX_free( mContext ); }
      ContentHash( const ContentHash & ) = delete;
      ContentHash &operator=( const ContentHash & ) = delete;
      void add( const char *data, size_t size ) { EVP_DigestUpdate( mContext, data, size ); }
      QByteArray result()
      {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex( mContext, digest, &size );
        return QByteArray( reinterpret_cast<const char *>( digest ), int( size ) ).toHex();
      }

    private:
      EVP_MD_CTX *mContext;
  };

  QByteArray hashFile( const QString &path )
  {
    QFile file( path );
    if ( !file.open( QIODevice::ReadOnly ) )
      return QByteArray();
    ContentHash hash;
    std::vector<char> buffer( 1 << 20 );
    for ( ;; )
    {
      const qint64 n = file.read( buffer.data(), qint64( buffer.size() ) );
      if ( n < 0 )
        return QByteArray();
      if ( n == 0 )
        break;
      hash.add( buffer.data(), size_t( n ) );
    }
    return hash.result();
  }

  // Copies \a from to the new file \a to, recording the original's size, time and content hash.
  bool copyFile( const QString &from, const QString &to, VlmStagedCommit::Entry &entry, struct stat &original, QString &error )
  {
    const int input = ::open( native( from ).constData(), O_RDONLY | O_CLOEXEC );
    struct stat st;
    if ( input < 0 || ::fstat( input, &st ) != 0 )
    {
      error = QStringLiteral( "Cannot read %1: %2" ).arg( entry.name, systemError() );
      if ( input >= 0 )
        ::close( input );
      return false;
    }
    entry.size = st.st_size;
    entry.mtimeNs = mtimeNs( st );
    entry.inode = static_cast<qint64>( st.st_ino );
    original = st;
    // private until it is installed, when it takes the original's mode, group and owner
    const int output = ::open( native( to ).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600 );
    if ( output < 0 )
    {
      error = QStringLiteral( "Cannot create the copy of %1: %2" ).arg( entry.name, systemError() );
      ::close( input );
      return false;
    }
    ContentHash hash;
    std::vector<char> buffer( 1 << 20 );
    bool ok = true;
    while ( ok )
    {
      const ssize_t n = ::read( input, buffer.data(), buffer.size() );
      if ( n < 0 && errno == EINTR )
        continue;
      if ( n < 0 )
      {
        error = QStringLiteral( "Cannot read %1: %2" ).arg( entry.name, systemError() );
        ok = false;
        break;
      }
      if ( n == 0 )
        break;
      hash.add( buffer.data(), size_t( n ) );
      ssize_t written = 0;
      while ( ok && written < n )
      {
        const ssize_t w = ::write( output, buffer.data() + written, static_cast<size_t>( n - written ) );
        if ( w < 0 && errno == EINTR )
          continue;
        if ( w <= 0 )
        {
          error = QStringLiteral( "Cannot write the copy of %1: %2" ).arg( entry.name, systemError( w < 0 ? errno : ENOSPC ) );
          ok = false;
        }
        else
          written += w;
      }
    }
    ::close( input );
    if ( ::close( output ) != 0 && ok )
    {
      error = QStringLiteral( "Cannot write the copy of %1: %2" ).arg( entry.name, systemError() );
      ok = false;
    }
    entry.hash = hash.result();
    return ok;
  }

  void removeFolder( const QString &path )
  {
    QDir( path ).removeRecursively();
  }

  bool parseMarker( const QString &path, QList<VlmStagedCommit::Entry> &added, QList<VlmStagedCommit::Entry> &originals )
  {
    QFile marker( path );
    if ( !marker.open( QIODevice::ReadOnly ) )
      return false;
    const QList<QByteArray> lines = marker.readAll().split( '\n' );
    if ( lines.isEmpty() || lines.first() != MARKER_VERSION )
      return false;
    for ( int i = 1; i < lines.size(); ++i )
    {
      if ( lines.at( i ).isEmpty() )
        continue;
      const QList<QByteArray> parts = lines.at( i ).split( '\t' );
      VlmStagedCommit::Entry e;
      bool ok = parts.size() >= 5;
      if ( ok && parts.at( 0 ) == "new" )
      {
        e.inode = parts.at( 1 ).toLongLong( &ok );
        e.size = ok ? parts.at( 2 ).toLongLong( &ok ) : -1;
        e.mtimeNs = ok ? parts.at( 3 ).toLongLong( &ok ) : 0;
        e.name = QString::fromUtf8( lines.at( i ).split( '\t' ).mid( 4 ).join( '\t' ) );
        if ( ok )
          added << e;
      }
      else if ( ok && parts.at( 0 ) == "old" )
      {
        e.size = parts.at( 1 ).toLongLong( &ok );
        e.mtimeNs = ok ? parts.at( 2 ).toLongLong( &ok ) : 0;
        e.hash = parts.at( 3 );
        e.name = QString::fromUtf8( parts.mid( 4 ).join( '\t' ) );
        if ( ok )
          originals << e;
      }
      else
        ok = false;
      if ( !ok )
        return false;
    }
    return !added.isEmpty();
  }

  const VlmStagedCommit::Entry *find( const QList<VlmStagedCommit::Entry> &entries, const QString &name )
  {
    for ( const VlmStagedCommit::Entry &e : entries )
      if ( e.name == name )
        return &e;
    return nullptr;
  }

  // Whether \a path is the new file the marker records (renamed into place: same inode, size and
  // time; the same size and time alone where the file system does not keep inode numbers, whose
  // number for the file may have changed since)
  bool isNew( const QString &path, const VlmStagedCommit::Entry *entry )
  {
    VlmStagedCommit::Entry now;
    return entry && statEntry( path, now ) && now.size == entry->size && now.mtimeNs == entry->mtimeNs
           && ( now.inode == entry->inode || !VlmFileReplacement::keepsInodeNumbers( path ) );
  }

  // Whether \a path is the original the marker records: same size, time and content.
  bool isOriginal( const QString &path, const VlmStagedCommit::Entry *entry )
  {
    VlmStagedCommit::Entry now;
    return entry && statEntry( path, now ) && now.size == entry->size && now.mtimeNs == entry->mtimeNs && hashFile( path ) == entry->hash;
  }

  bool isMain( const QString &name, const QString &mainName )
  {
    return name.compare( mainName, Qt::CaseInsensitive ) == 0;
  }

  /*
   * The files of a staged copy are written by GDAL through a file system of ours, "/vsivelmstaged"
   * followed by the real path, which passes every call to the system and records the first one
   * that fails in each folder. Drivers do not always look at what their writes return (a .dbf
   * rewritten for a deleted field on a full disk loses records and says nothing); the commit asks
   * the record instead.
   */
  const char VSI_PREFIX[] = "/vsivelmstaged";

  QMutex sFailureMutex;
  QHash<QString, QString> sFailures;

  // GDAL hands the callbacks the path after "/vsivelmstaged/": the absolute path without its first "/"
  std::string realPath( const char *path )
  {
    if ( strncmp( path, VSI_PREFIX, sizeof( VSI_PREFIX ) - 1 ) == 0 )
      path += sizeof( VSI_PREFIX ) - 1;
    return *path == '/' ? std::string( path ) : std::string( "/" ) + path;
  }

  void recordFailure( const char *path, const char *what, int error )
  {
    const QFileInfo info( QString::fromUtf8( realPath( path ).c_str() ) );
    QMutexLocker locker( &sFailureMutex );
    if ( !sFailures.contains( info.absolutePath() ) )
      sFailures.insert( info.absolutePath(), QStringLiteral( "%1 %2: %3" ).arg( QLatin1String( what ), info.fileName(), systemError( error ) ) );
  }

  struct StagedFile
  {
    FILE *file;
    std::string path;
  };

  void *vsiOpen( void *, const char *path, const char *access )
  {
    const bool writing = strpbrk( access, "wa+" ) != nullptr;
    FILE *f = nullptr;
    if ( strpbrk( access, "wa" ) )
    {
      // a file GDAL creates is private until the commit gives it the original's mode
      const int flags = ( strchr( access, '+' ) ? O_RDWR : O_WRONLY ) | O_CREAT | O_CLOEXEC | ( strchr( access, 'a' ) ? O_APPEND : O_TRUNC );
      const int fd = ::open( realPath( path ).c_str(), flags, 0600 );
      f = fd >= 0 ? ::fdopen( fd, access ) : nullptr;
      if ( fd >= 0 && !f )
      {
        const int failure = errno;
        ::close( fd );
        errno = failure;
      }
    }
    else
      f = ::fopen64( realPath( path ).c_str(), access );
    if ( !f )
    {
      if ( writing && errno != ENOENT )
        recordFailure( path, "Cannot open", errno );
      return nullptr;
    }
    return new StagedFile { f, realPath( path ) };
  }
  vsi_l_offset vsiTell( void *h )
  {
    return static_cast<vsi_l_offset>( ::ftello64( static_cast<StagedFile *>( h )->file ) );
  }
  int vsiSeek( void *h, vsi_l_offset offset, int whence )
  {
    return ::fseeko64( static_cast<StagedFile *>( h )->file, static_cast<off64_t>( offset ), whence ) == 0 ? 0 : -1;
  }
  size_t vsiRead( void *h, void *buffer, size_t size, size_t count )
  {
    return ::fread( buffer, size, count, static_cast<StagedFile *>( h )->file );
  }
  int vsiEof( void *h )
  {
    return ::feof( static_cast<StagedFile *>( h )->file );
  }
  size_t vsiWrite( void *h, const void *buffer, size_t size, size_t count )
  {
    StagedFile *f = static_cast<StagedFile *>( h );
    errno = 0;
    const size_t n = ::fwrite( buffer, size, count, f->file );
    // (a write of nothing, size 0, returns 0 too)
    if ( n < count && size > 0 )
      recordFailure( f->path.c_str(), "Cannot write", errno ? errno : EIO );
    return n;
  }
  int vsiFlush( void *h )
  {
    StagedFile *f = static_cast<StagedFile *>( h );
    const int r = ::fflush( f->file );
    if ( r != 0 )
      recordFailure( f->path.c_str(), "Cannot write", errno );
    return r;
  }
  int vsiTruncate( void *h, vsi_l_offset size )
  {
    StagedFile *f = static_cast<StagedFile *>( h );
    if ( ::fflush( f->file ) != 0 || ::ftruncate64( fileno( f->file ), static_cast<off64_t>( size ) ) != 0 )
    {
      recordFailure( f->path.c_str(), "Cannot resize", errno );
      return -1;
    }
    return 0;
  }
  int vsiClose( void *h )
  {
    StagedFile *f = static_cast<StagedFile *>( h );
    const int r = ::fclose( f->file );
    if ( r != 0 )
      recordFailure( f->path.c_str(), "Cannot write", errno );
    delete f;
    return r;
  }
  int vsiStat( void *, const char *path, VSIStatBufL *buffer, int )
  {
    return ::stat64( realPath( path ).c_str(), buffer );
  }
  int vsiUnlink( void *, const char *path )
  {
    const int r = ::unlink( realPath( path ).c_str() );
    if ( r != 0 && errno != ENOENT )
      recordFailure( path, "Cannot remove", errno );
    return r;
  }
  int vsiRename( void *, const char *from, const char *to )
  {
    const int r = ::rename( realPath( from ).c_str(), realPath( to ).c_str() );
    if ( r != 0 )
      recordFailure( to, "Cannot rename", errno );
    return r;
  }
  int vsiMkdir( void *, const char *path, long mode )
  {
    const int r = ::mkdir( realPath( path ).c_str(), static_cast<mode_t>( mode ) );
    if ( r != 0 && errno != EEXIST )
      recordFailure( path, "Cannot create", errno );
    return r;
  }
  int vsiRmdir( void *, const char *path )
  {
    return ::rmdir( realPath( path ).c_str() );
  }
  char **vsiReadDir( void *, const char *path, int maxFiles )
  {
    DIR *dir = ::opendir( realPath( path ).c_str() );
    if ( !dir )
      return nullptr;
    CPLStringList names;
    while ( const dirent *e = ::readdir( dir ) )
    {
      if ( strcmp( e->d_name, "." ) != 0 && strcmp( e->d_name, ".." ) != 0 )
        names.AddString( e->d_name );
      if ( maxFiles > 0 && names.size() >= maxFiles )
        break;
    }
    ::closedir( dir );
    return names.StealList();
  }

  void installFileSystem()
  {
    static std::once_flag once;
    std::call_once( once, [] {
      VSIFilesystemPluginCallbacksStruct *cb = VSIAllocFilesystemPluginCallbacksStruct();
      cb->open = vsiOpen;
      cb->tell = vsiTell;
      cb->seek = vsiSeek;
      cb->read = vsiRead;
      cb->eof = vsiEof;
      cb->write = vsiWrite;
      cb->flush = vsiFlush;
      cb->truncate = vsiTruncate;
      cb->close = vsiClose;
      cb->stat = vsiStat;
      cb->unlink = vsiUnlink;
      cb->rename = vsiRename;
      cb->mkdir = vsiMkdir;
      cb->rmdir = vsiRmdir;
      cb->read_dir = vsiReadDir;
      // no buffering of ours: every call reaches the system as GDAL makes it
      cb->nBufferSize = 0;
      cb->nCacheSize = 0;
      VSIInstallPluginHandler( "/vsivelmstaged/", cb );
      VSIFreeFilesystemPluginCallbacksStruct( cb );
    } );
  }
}

VlmStagedCommit::VlmStagedCommit( const QString &path, bool fileSet )
  : mFileSet( fileSet )
{
  const QFileInfo info( path );
  mDir = info.absolutePath();
  mName = info.fileName();
  mBase = info.completeBaseName();
  // A data set reached through a link is staged, locked and replaced where the link leads. A
  // shapefile's files are one set: its links are followed only where every file of the set is a
  // link (its .shp, .shx and .dbf among them), all into one folder under one name; otherwise
  // (a .shp alone a link, say) the links are replaced at the given names, and the files they
  // lead to, another data set's, stay as they are.
  mHome = mDir;
  mHomeName = mName;
  mHomeBase = mBase;
  if ( mFileSet )
    mExtensions = setExtensions( mName );
  const QString main = in( mDir, mName );
  const QFileInfo resolvedMain( VlmFileReplacement::resolved( main ) );
  if ( !mFileSet )
  {
    mHome = resolvedMain.absolutePath();
    mHomeName = resolvedMain.fileName();
    return;
  }
  if ( !QFileInfo( main ).isSymLink() || !resolvedMain.exists() )
    return;
  const QString homeBase = resolvedMain.completeBaseName();
  const QStringList parts = files( mDir );
  const QString suffix = mName.mid( mBase.size() + 1 ).toLower();
  QStringList required = suffix == QLatin1String( "shp" ) ? QStringList { QStringLiteral( "shp" ), QStringLiteral( "shx" ), QStringLiteral( "dbf" ) }
                         : QStringList { suffix };
  bool follow = true;
  for ( const QString &name : parts )
  {
    const QString file = in( mDir, name );
    required.removeAll( name.mid( mBase.size() + 1 ).toLower() );
    const QFileInfo real( VlmFileReplacement::resolved( file ) );
    if ( !QFileInfo( file ).isSymLink() || real.absolutePath() != resolvedMain.absolutePath() || real.fileName() != homeBase + name.mid( mBase.size() ) )
      follow = false;
  }
  if ( !follow || !required.isEmpty() )
    return;
  mFollowLinks = true;
  mHome = resolvedMain.absolutePath();
  mHomeName = resolvedMain.fileName();
  mHomeBase = homeBase;
}

VlmStagedCommit::~VlmStagedCommit()
{
  discard();
}

QString VlmStagedCommit::target( const QString &name ) const
{
  if ( !mFileSet )
    return in( mHome, mHomeName );
  // the file of the same kind in the set where the links lead, else the one of that name
  return mFollowLinks ? in( mHome, mHomeBase + name.mid( mBase.size() ) ) : in( mDir, name );
}

QString VlmStagedCommit::lockPath() const
{
  return lockFile( mHome, mHomeName );
}

bool VlmStagedCommit::isFileSet( const QString &path )
{
  const QString suffix = QFileInfo( path ).suffix().toLower();
  return suffix == QLatin1String( "shp" ) || CSV_EXTENSIONS.contains( suffix );
}

QStringList VlmStagedCommit::setExtensions( const QString &mainName )
{
  const QString suffix = QFileInfo( mainName ).suffix().toLower();
  if ( suffix == QLatin1String( "shp" ) )
    return SET_EXTENSIONS;
  return QStringList { suffix } + CSV_COMPANIONS;
}

QStringList VlmStagedCommit::filesWith( const QString &dir, const QString &base, const QStringList &extensions )
{
  QStringList files;
  const QStringList entries = QDir( dir ).entryList( QDir::Files | QDir::Hidden | QDir::System );
  for ( const QString &name : entries )
  {
    if ( name.size() > base.size() + 1 && name.startsWith( base ) && name.at( base.size() ) == QLatin1Char( '.' )
         && extensions.contains( name.mid( base.size() + 1 ).toLower() ) )
      files << name;
  }
  return files;
}

QStringList VlmStagedCommit::setFiles( const QString &dir, const QString &base )
{
  return filesWith( dir, base, SET_EXTENSIONS );
}

QStringList VlmStagedCommit::setFilesOf( const QString &path )
{
  const VlmStagedCommit commit( path, isFileSet( path ) );
  QStringList paths { commit.target( commit.mName ) };
  for ( const QString &name : commit.files( commit.mDir ) )
    if ( !isMain( name, commit.mName ) )
      paths << commit.target( name );
  return paths;
}

QStringList VlmStagedCommit::files( const QString &dir ) const
{
  if ( mFileSet && dir == mDir && mFollowLinks )
  {
    // the set where the links lead, by the names of the given set (what the staged copy is named)
    QStringList names;
    for ( const QString &name : filesWith( mHome, mHomeBase, mExtensions ) )
    {
      const QString suffix = name.mid( mHomeBase.size() );
      names << ( suffix.compare( mName.mid( mBase.size() ), Qt::CaseInsensitive ) == 0 ? mName : mBase + suffix );
    }
    return names;
  }
  if ( mFileSet )
    return filesWith( dir, mBase, mExtensions );
  return exists( in( dir, mName ) ) ? QStringList { mName } : QStringList();
}

QByteArray VlmStagedCommit::fingerprint( const QString &path, bool fileSet )
{
  const VlmStagedCommit commit( path, fileSet );
  QStringList names = commit.files( commit.mDir );
  names.sort();
  QByteArray print;
  for ( const QString &name : std::as_const( names ) )
  {
    struct stat st;
    const QString file = commit.target( name );
    if ( ::stat( native( file ).constData(), &st ) != 0 )
      continue;
    // (the change time too: a writer can put the modification time back, not the change time;
    // the inode number only where the file system keeps it, else the print would change while
    // the file does not)
    const qulonglong inode = VlmFileReplacement::keepsInodeNumbers( file ) ? qulonglong( st.st_ino ) : 0;
    print += name.toUtf8() + '\t' + QByteArray::number( qulonglong( st.st_dev ) ) + '\t' + QByteArray::number( inode ) + '\t'
             + QByteArray::number( qlonglong( st.st_size ) ) + '\t' + QByteArray::number( mtimeNs( st ) ) + '\t'
             + QByteArray::number( static_cast<qint64>( st.st_ctim.tv_sec ) * 1000000000LL + st.st_ctim.tv_nsec ) + '\n';
  }
  return print;
}

void VlmStagedCommit::recover( const QString &path, bool fileSet )
{
  VlmStagedCommit commit( path, fileSet );
  const QString staging = stagingFolder( commit.mHome, commit.mHomeName );
  const QString lock = commit.lockPath();
  if ( !exists( staging ) && !exists( lock ) )
    return;
  QString error;
  // a commit that holds the lock is running; in a folder that is not writable nothing can be done
  commit.mLockFd = VlmFileReplacement::lock( lock, commit.mName, 0, error );
  if ( commit.mLockFd < 0 )
    return;
  commit.mStaging = staging;
  commit.resolve();
  VlmFileReplacement::unlock( lock, commit.mLockFd );
}

bool VlmStagedCommit::stage( QString &error )
{
  mLockFd = VlmFileReplacement::lock( lockPath(), mName, LOCK_WAIT_MS, error );
  if ( mLockFd < 0 )
    return false;
  // what a killed commit left is completed, undone or moved aside first
  mStaging = stagingFolder( mHome, mHomeName );
  if ( exists( mStaging ) )
    resolve();
  mStaging = stagingFolder( mHome, mHomeName );
  if ( exists( mStaging ) )
  {
    error = QStringLiteral( "Cannot remove %1, which an interrupted commit left" ).arg( mStaging );
    mStaging.clear();
    VlmFileReplacement::unlock( lockPath(), mLockFd );
    return false;
  }
  if ( ::mkdir( native( mStaging ).constData(), 0700 ) != 0 )
  {
    error = QStringLiteral( "Cannot create %1 for the commit: %2" ).arg( mStaging, systemError() );
    mStaging.clear();
    VlmFileReplacement::unlock( lockPath(), mLockFd );
    return false;
  }
  // what the files are now: a writer that changes them before the commit ends is found
  mStagedFingerprint = fingerprint( in( mDir, mName ), mFileSet );
  const QStringList names = files( mDir );
  bool ok = names.contains( mName );
  if ( !ok )
    error = QStringLiteral( "%1 does not exist" ).arg( in( mDir, mName ) );
  mOriginals.clear();
  mOriginalStats.clear();
  mOriginalAcls.clear();
  for ( const QString &name : names )
  {
    Entry entry;
    entry.name = name;
    struct stat original;
    ok = ok && copyFile( target( name ), in( mStaging, name ), entry, original, error );
    // (a link replaced at its name passes on no more than a new file's mode)
    QByteArray acl;
    if ( ok && VlmFileReplacement::originalAttributes( target( name ), original, acl ) )
    {
      mOriginalStats.insert( name, original );
      mOriginalAcls.insert( name, acl );
    }
    mOriginals << entry;
  }
  if ( !ok )
  {
    discard();
    return false;
  }
  return true;
}

QString VlmStagedCommit::stagedPath() const
{
  return mStaging.isEmpty() ? QString() : in( mStaging, mName );
}

QString VlmStagedCommit::stagedGdalPath() const
{
  if ( mStaging.isEmpty() )
    return QString();
  installFileSystem();
  takeWriteFailure();
  // "/vsivelmstaged/" + the absolute path: what GDAL hands on after the prefix is a path the
  // system takes too (GDAL 3.6 passes it to the system's unlink() itself)
  return QLatin1String( VSI_PREFIX ) + QLatin1Char( '/' ) + stagedPath();
}

QString VlmStagedCommit::takeWriteFailure() const
{
  QMutexLocker locker( &sFailureMutex );
  return sFailures.take( mStaging );
}

bool VlmStagedCommit::writeMarker( const QList<Entry> &added, QString &error )
{
  QByteArray text = QByteArray( MARKER_VERSION ) + '\n';
  for ( const Entry &e : added )
    text += "new\t" + QByteArray::number( e.inode ) + '\t' + QByteArray::number( e.size ) + '\t' + QByteArray::number( e.mtimeNs ) + '\t'
            + e.name.toUtf8() + '\n';
  for ( const Entry &e : std::as_const( mOriginals ) )
    text += "old\t" + QByteArray::number( e.size ) + '\t' + QByteArray::number( e.mtimeNs ) + '\t' + e.hash + '\t' + e.name.toUtf8() + '\n';
  const QString partial = in( mStaging, QStringLiteral( "COMMIT.new" ) );
  const int fd = ::open( native( partial ).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600 );
  bool ok = fd >= 0;
  qint64 written = 0;
  while ( ok && written < text.size() )
  {
    const ssize_t w = ::write( fd, text.constData() + written, static_cast<size_t>( text.size() - written ) );
    if ( w < 0 && errno == EINTR )
      continue;
    ok = w > 0;
    written += ok ? w : 0;
  }
  ok = ok && ::fsync( fd ) == 0;
  const int reason = errno;
  if ( fd >= 0 && ::close( fd ) != 0 )
    ok = false;
  if ( !ok )
  {
    error = QStringLiteral( "Cannot write the commit marker of %1: %2" ).arg( mName, systemError( reason ? reason : ENOSPC ) );
    return false;
  }
  if ( ::rename( native( partial ).constData(), native( in( mStaging, QLatin1String( MARKER ) ) ).constData() ) != 0 )
  {
    error = QStringLiteral( "Cannot write the commit marker of %1: %2" ).arg( mName, systemError() );
    return false;
  }
  if ( !syncPath( mStaging, true, error ) )
  {
    // a marker that may not be on the disk makes no commit: without it the staged set is abandoned
    ::unlink( native( in( mStaging, QLatin1String( MARKER ) ) ).constData() );
    return false;
  }
  return true;
}

const struct stat *VlmStagedCommit::attributesFor( const QString &name ) const
{
  // a file the set did not have takes those of the main file
  auto it = mOriginalStats.constFind( name );
  if ( it == mOriginalStats.constEnd() )
    it = mOriginalStats.constFind( mName );
  return it == mOriginalStats.constEnd() ? nullptr : &it.value();
}

QByteArray VlmStagedCommit::aclFor( const QString &name ) const
{
  auto it = mOriginalAcls.constFind( name );
  if ( it == mOriginalAcls.constEnd() )
    it = mOriginalAcls.constFind( mName );
  return it == mOriginalAcls.constEnd() ? QByteArray() : it.value();
}

bool VlmStagedCommit::sameContentAsStaged()
{
  // a file whose time changed but not its bytes (touched, copied over with the same content by a
  // backup or sync tool) is the file the copy was made from: its new time is the one recorded
  const QStringList names = files( mDir );
  if ( names.size() != mOriginals.size() )
    return false;
  QList<Entry> now;
  for ( const QString &name : names )
  {
    const Entry *o = find( mOriginals, name );
    Entry e;
    e.name = name;
    if ( !o || !statEntry( target( name ), e ) || e.size != o->size || hashFile( target( name ) ) != o->hash )
      return false;
    e.hash = o->hash;
    now << e;
    struct stat st;
    QByteArray acl;
    if ( VlmFileReplacement::originalAttributes( target( name ), st, acl ) )
      mOriginalStats.insert( name, st );
    mOriginalAcls.insert( name, acl );
  }
  mOriginals = now;
  mStagedFingerprint = fingerprint( in( mDir, mName ), mFileSet );
  return true;
}

QByteArray VlmStagedCommit::contentPrint( const QString &path, bool fileSet )
{
  const VlmStagedCommit commit( path, fileSet );
  QStringList names = commit.files( commit.mDir );
  names.sort();
  QByteArray print;
  for ( const QString &name : std::as_const( names ) )
  {
    const QByteArray hash = hashFile( commit.target( name ) );
    if ( hash.isEmpty() )
      return QByteArray();
    print += name.toUtf8() + '\t' + hash + '\n';
  }
  return print;
}

bool VlmStagedCommit::install( QString &error )
{
  if ( mStaging.isEmpty() )
  {
    error = QStringLiteral( "Nothing is staged" );
    return false;
  }
  // the staged files reach the disk before the marker that makes them the data set
  const QStringList names = files( mStaging );
  if ( !names.contains( mName ) )
  {
    error = QStringLiteral( "The staged copy of %1 has no %1" ).arg( mName );
    discard();
    return false;
  }
  QList<Entry> added;
  for ( const QString &name : names )
  {
    Entry e;
    e.name = name;
    if ( !syncPath( in( mStaging, name ), false, error ) || !statEntry( in( mStaging, name ), e ) )
    {
      if ( error.isEmpty() )
        error = QStringLiteral( "Cannot read %1: %2" ).arg( name, systemError() );
      discard();
      return false;
    }
    added << e;
  }
  if ( fingerprint( in( mDir, mName ), mFileSet ) != mStagedFingerprint && !sameContentAsStaged() )
  {
    error = QStringLiteral( "%1 was changed by another program while the commit ran; nothing was written" ).arg( mName );
    discard();
    return false;
  }
  if ( !writeMarker( added, error ) )
  {
    // nothing is replaced yet: a marker left behind does not make the commit (the next opening
    // finds the originals untouched and removes the staged set)
    discard();
    return false;
  }

  // from here the commit is made; a failure before the new main file is in place puts the originals back
  const QString old = in( mStaging, QLatin1String( OLD ) );
  QStringList moved;
  // originals renamed into "old" where the file system makes no hard links (FAT, exFAT, SMB)
  QSet<QString> aside;
  bool ok = ::mkdir( native( old ).constData(), 0700 ) == 0;
  if ( !ok )
    error = QStringLiteral( "Cannot create %1: %2" ).arg( old, systemError() );
  // the main file first: a shapefile renamed aside leaves readers no shapefile rather than a mixed set
  QList<Entry> kept = mOriginals;
  std::stable_sort( kept.begin(), kept.end(), [this]( const Entry &a, const Entry &b ) { return isMain( a.name, mName ) && !isMain( b.name, mName ); } );
  for ( const Entry &o : std::as_const( kept ) )
  {
    if ( !ok )
      break;
    bool movedAside = false;
    const int failure = VlmFileReplacement::keep( target( o.name ), in( old, o.name ), mFileSet, movedAside );
    // a single file is replaced by one rename, after which nothing is ever put back
    if ( failure && !mFileSet && VlmFileReplacement::linksUnsupported( failure ) )
      continue;
    if ( failure )
    {
      error = QStringLiteral( "Cannot keep %1 until the commit ends: %2" ).arg( o.name, systemError( failure ) );
      ok = false;
    }
    else if ( movedAside )
      aside << o.name;
  }
  ok = ok && syncPath( old, true, error );
  // a shapefile's old .shp goes first: a reader finds no shapefile rather than a mixed set
  if ( ok && mFileSet && !aside.contains( mName ) && ::unlink( native( target( mName ) ).constData() ) != 0 )
  {
    error = QStringLiteral( "Cannot remove %1: %2" ).arg( mName, systemError() );
    ok = false;
  }
  for ( const Entry &n : std::as_const( added ) )
  {
    if ( ok && n.name != mName )
    {
      if ( const int failure = VlmFileReplacement::place( in( mStaging, n.name ), target( n.name ), attributesFor( n.name ), aclFor( n.name ) ) )
      {
        error = QStringLiteral( "Cannot move %1 into place: %2" ).arg( n.name, systemError( failure ) );
        ok = false;
      }
      else
        moved << n.name;
    }
  }
  // old companions that the new set lacks (an index OGR dropped) would not fit the new .shp
  for ( const Entry &o : std::as_const( mOriginals ) )
  {
    if ( ok && !find( added, o.name ) && !isMain( o.name, mName ) && !aside.contains( o.name )
         && ::unlink( native( target( o.name ) ).constData() ) != 0 )
    {
      error = QStringLiteral( "Cannot remove %1: %2" ).arg( o.name, systemError() );
      ok = false;
    }
  }
  if ( ok )
  {
    if ( const int failure = VlmFileReplacement::place( in( mStaging, mName ), target( mName ), attributesFor( mName ), aclFor( mName ) ) )
    {
      error = QStringLiteral( "Cannot move %1 into place: %2" ).arg( mName, systemError( failure ) );
      ok = false;
    }
    else
      moved << mName;
  }
  if ( ok )
  {
    // The new set is in place and is the data set: what fails from here is reported, not undone
    // (undoing it now could fail half way too, and the answer must be what the files hold).
    QStringList warnings;
    QStringList folders { mHome, mDir };
    for ( const Entry &n : std::as_const( added ) )
      folders << QFileInfo( target( n.name ) ).absolutePath();
    folders.removeDuplicates();
    for ( const QString &folder : std::as_const( folders ) )
      if ( const int failure = VlmFileReplacement::sync( folder, true ) )
        warnings << QStringLiteral( "the folder %1 could not be written to the disk (%2)" ).arg( folder, systemError( failure ) );
    ::unlink( native( in( mStaging, QLatin1String( MARKER ) ) ).constData() );
    QDir( mStaging ).removeRecursively();
    if ( exists( mStaging ) )
      warnings << QStringLiteral( "%1 could not be removed; the next opening removes it" ).arg( mStaging );
    if ( !warnings.isEmpty() )
      VlmMessageLog::logMessage( QStringLiteral( "%1: the commit is done, but %2" ).arg( in( mDir, mName ), warnings.join( QLatin1String( "; " ) ) ),
                                 QStringLiteral( "OGR" ), Velm::Warning );
    mStaging.clear();
    VlmFileReplacement::unlock( lockPath(), mLockFd );
    return true;
  }

  // the originals go back in place of the new files moved so far
  bool restored = true;
  for ( const QString &n : std::as_const( moved ) )
  {
    const bool original = find( mOriginals, n ) && exists( in( old, n ) );
    if ( ( original ? ::rename( native( in( old, n ) ).constData(), native( target( n ) ).constData() )
           : ::unlink( native( target( n ) ).constData() ) ) != 0 )
      restored = false;
  }
  for ( const Entry &o : std::as_const( mOriginals ) )
  {
    if ( !exists( target( o.name ) ) && ::rename( native( in( old, o.name ) ).constData(), native( target( o.name ) ).constData() ) != 0 )
      restored = false;
  }
  const int reason = errno;
  // (a folder that cannot be synced now holds the originals all the same: what a reader sees)
  QString ignored;
  syncPath( mHome, true, ignored );
  // The marker goes, or says that the commit is undone, so that no later opening completes a
  // commit that answered false (and a retry of its edits never applies them twice).
  const QString marker = in( mStaging, QLatin1String( MARKER ) );
  // (with originals still in "old", the folder must say what to do with them)
  const bool settled = ( restored && ::unlink( native( marker ).constData() ) == 0 )
                       || ::rename( native( marker ).constData(), native( in( mStaging, QLatin1String( UNDO ) ) ).constData() ) == 0;
  // With every original back in its place (or never moved) the data set is as it was: the answer
  // is false even where the marker could not be removed, since the next opening, finding the
  // originals untouched, removes the staged set rather than completing it.
  if ( restored )
  {
    discard();
    return false;
  }
  if ( !settled && plan( added, mOriginals, false ) == Plan::Forward )
  {
    // the marker stays, and with it the commit: the next opening of the data set completes it
    VlmMessageLog::logMessage( QStringLiteral( "%1: the commit is made but not yet complete (%2); the next opening of %3 completes it" )
                               .arg( in( mDir, mName ), error, mName ),
                               QStringLiteral( "OGR" ), Velm::Warning );
    mStaging.clear();
    VlmFileReplacement::unlock( lockPath(), mLockFd );
    return true;
  }
  // what could not be put back now is put back when the data set is opened again
  error += QStringLiteral( "; the files could not all be put back (%1): the next opening of %2 puts them back" )
           .arg( systemError( reason ), mName );
  mStaging.clear();
  VlmFileReplacement::unlock( lockPath(), mLockFd );
  return false;
}

void VlmStagedCommit::discard()
{
  if ( mLockFd >= 0 )
    resolve();
  mStaging.clear();
  VlmFileReplacement::unlock( lockPath(), mLockFd );
}

VlmStagedCommit::Plan VlmStagedCommit::plan( const QList<Entry> &added, const QList<Entry> &originals, bool undo, QString *why ) const
{
  const QString old = in( mStaging, QLatin1String( OLD ) );
  QString reason;
  // every file of the data set is one of the new set or an original: another writer changed none
  // (a link whose file the commit moved away names nothing for now)
  for ( const QString &name : files( mDir ) )
  {
    const QString file = target( name );
    if ( reason.isEmpty() && exists( file ) && !isNew( file, find( added, name ) ) && !isOriginal( file, find( originals, name ) ) )
      reason = QStringLiteral( "%1 changed since it started" ).arg( name );
  }
  // The replacement begins when the first original leaves its place (the old .shp removed, a
  // file renamed over). Until then the marker alone does not make the commit: a commit that could
  // not remove its marker answered false with the originals untouched, and its staged set goes.
  bool untouched = reason.isEmpty();
  for ( const Entry &o : originals )
    untouched = untouched && isOriginal( target( o.name ), &o );
  for ( const Entry &n : added )
    untouched = untouched && ( find( originals, n.name ) || !isNew( target( n.name ), &n ) );
  if ( untouched )
  {
    if ( why )
      *why = QStringLiteral( "its originals were never replaced" );
    return Plan::Back;
  }
  bool forward = reason.isEmpty() && !undo, back = reason.isEmpty();
  for ( const Entry &n : added )
    forward = forward && ( exists( in( mStaging, n.name ) ) || isNew( target( n.name ), &n ) );
  for ( const Entry &o : originals )
    back = back && ( isOriginal( target( o.name ), &o ) || isOriginal( in( old, o.name ), &o ) );
  if ( why )
    *why = reason.isEmpty() ? QStringLiteral( "the files it started from are gone" ) : reason;
  return forward ? Plan::Forward : back ? Plan::Back : Plan::Aside;
}

void VlmStagedCommit::resolve()
{
  if ( mStaging.isEmpty() )
    return;
  QString marker = in( mStaging, QLatin1String( MARKER ) );
  const bool undo = !exists( marker ) && exists( in( mStaging, QLatin1String( UNDO ) ) );
  if ( undo )
    marker = in( mStaging, QLatin1String( UNDO ) );
  if ( !exists( marker ) )
  {
    removeFolder( mStaging );  // before its marker a staged set is abandoned
    mStaging.clear();
    return;
  }
  // a commit that was made and not completed: completed, undone or moved aside
  QList<Entry> added, originals;
  const QString old = in( mStaging, QLatin1String( OLD ) );
  QString why;
  Plan next = Plan::Aside;
  if ( parseMarker( marker, added, originals ) )
    next = plan( added, originals, undo, &why );
  else
    why = QStringLiteral( "its marker cannot be read" );
  bool done = false;
  if ( next == Plan::Forward )
  {
    done = true;
    // the new files take the attributes of the originals they replace (kept in "old" by now)
    QByteArray acl;
    auto attributes = [&]( const QString &name, struct stat &st ) {
      for ( const QString &from : { in( old, name ), target( name ), in( old, mName ) } )
      {
        if ( VlmFileReplacement::originalAttributes( from, st, acl ) )
          return true;
      }
      return false;
    };
    struct stat st;
    const QString main = in( mStaging, mName );
    if ( mFileSet && exists( main ) && exists( target( mName ) ) )
      done = ::unlink( native( target( mName ) ).constData() ) == 0;
    for ( const Entry &n : std::as_const( added ) )
      if ( done && n.name != mName && exists( in( mStaging, n.name ) ) )
        done = VlmFileReplacement::place( in( mStaging, n.name ), target( n.name ), attributes( n.name, st ) ? &st : nullptr, acl ) == 0;
    for ( const Entry &o : std::as_const( originals ) )
      if ( done && !find( added, o.name ) && exists( target( o.name ) ) )
        done = ::unlink( native( target( o.name ) ).constData() ) == 0;
    if ( done && exists( main ) )
      done = VlmFileReplacement::place( main, target( mName ), attributes( mName, st ) ? &st : nullptr, acl ) == 0;
  }
  else if ( next == Plan::Back )
  {
    done = true;
    for ( const Entry &n : std::as_const( added ) )
    {
      const Entry *original = find( originals, n.name );
      // (a new file with the bytes of its original, a companion copied as it was, is told from it
      // by its inode number alone: where the file system keeps none, an original that never left
      // its place may look like the new file)
      if ( !done || !isNew( target( n.name ), &n ) || ( original && !exists( in( old, n.name ) ) && isOriginal( target( n.name ), original ) ) )
        continue;
      done = ( original ? ::rename( native( in( old, n.name ) ).constData(), native( target( n.name ) ).constData() )
               : ::unlink( native( target( n.name ) ).constData() ) ) == 0;
    }
    for ( const Entry &o : std::as_const( originals ) )
      if ( done && !exists( target( o.name ) ) )
        done = ::rename( native( in( old, o.name ) ).constData(), native( target( o.name ) ).constData() ) == 0;
  }
  else
    moveAside( why );
  QString ignored;
  if ( done && syncPath( mHome, true, ignored ) )
    removeFolder( mStaging );
  mStaging.clear();
}

void VlmStagedCommit::moveAside( const QString &why )
{
  const QString prefix = QStringLiteral( "." ) + mHomeName + QStringLiteral( ".velm-stale-" );
  QString aside = in( mHome, prefix + QDateTime::currentDateTimeUtc().toString( QStringLiteral( "yyyyMMddTHHmmss" ) ) );
  for ( int k = 2; exists( aside ); ++k )
    aside = aside.section( QLatin1Char( '~' ), 0, 0 ) + QStringLiteral( "~%1" ).arg( k );
  if ( ::rename( native( mStaging ).constData(), native( aside ).constData() ) != 0 )
  {
    VlmMessageLog::logMessage( QStringLiteral( "%1: an interrupted commit was not completed because %2; its staged files stay in %3 (%4)" )
                               .arg( in( mDir, mName ), why, mStaging, systemError() ),
                               QStringLiteral( "OGR" ), Velm::Warning );
    return;
  }
  // only the newest staged set of a data set is kept: each older one holds a whole copy of it
  QStringList removed;
  const QStringList entries = QDir( mHome ).entryList( QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot );
  for ( const QString &entry : entries )
  {
    const QString path = in( mHome, entry );
    if ( entry.startsWith( prefix ) && path != aside && QDir( path ).removeRecursively() )
      removed << entry;
  }
  VlmMessageLog::logMessage( QStringLiteral( "%1: an interrupted commit was not completed because %2; its staged files were moved to %3%4" )
                             .arg( in( mDir, mName ), why, aside,
                                   removed.isEmpty() ? QString()
                                   : QStringLiteral( " (older ones removed: %1)" ).arg( removed.join( QLatin1String( ", " ) ) ) ),
                             QStringLiteral( "OGR" ), Velm::Warning );
}
