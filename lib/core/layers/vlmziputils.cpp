#include "vlmziputils.h"
#include "vlmmessagelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QRandomGenerator>
#include <QSet>
#include <QStorageInfo>

#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace
{
  void reportError( const QString &message )
  {
    VlmMessageLog::logMessage( message, QStringLiteral( "Zip" ), Velm::Critical );
  }

  // The entry's path below the target folder, or an empty string when the entry name could
  // leave it (absolute, drive-qualified, ".." components).
  QString safeRelativePath( const QString &entryName )
  {
    QString name = entryName;
    if ( name.isEmpty() || name.startsWith( QLatin1Char( '/' ) ) || name.contains( QChar( 0 ) ) )
      return QString();
    if ( name.size() >= 2 && name.at( 1 ) == QLatin1Char( ':' ) )
      return QString();
    const QStringList parts = name.split( QLatin1Char( '/' ), Qt::SkipEmptyParts );
    QStringList kept;
    for ( const QString &part : parts )
    {
      if ( part == QLatin1String( ".." ) )
        return QString();
      if ( part != QLatin1String( "." ) )
        kept << part;
    }
    return kept.join( QLatin1Char( '/' ) );
  }

  // What the process may hold at once of one unpacked archive: the sum of the entries'
  // sizes and their number. A project archive holds a project file and its auxiliary
  // storage, a few megabytes as a rule; the limits leave room for very large projects
  // while keeping an archive of a few megabytes from filling the temporary location (a
  // deflated entry can be a thousand times its packed size).
  const quint64 MAX_UNPACKED_SIZE = Q_UINT64_C( 1 ) << 30; // 1 GiB
  const zip_int64_t MAX_ENTRIES = 10000;
  // What a file takes on the disk beyond its bytes, at most (one block).
  const quint64 BLOCK_SIZE = 4096;

  struct Entry
  {
    zip_uint64_t index;
    QString relative;
    bool directory;
    quint64 size;
  };

  // Lstat without following a final link; false when nothing is there.
  bool lstatPath( const QString &path, struct stat &st )
  {
    return ::lstat( QFile::encodeName( path ).constData(), &st ) == 0;
  }

  /**
   * Checks, without writing, that \a relative can be created under \a base as a folder
   * (\a directory) or a file: every folder on the way is a real folder or does not exist
   * yet, and a file does not replace a folder or a link. Returns an empty string when it
   * can, the reason otherwise.
   */
  QString checkPath( const QString &base, const QString &relative, bool directory )
  {
    const QStringList parts = relative.split( QLatin1Char( '/' ) );
    QString path = base;
    for ( int i = 0; i < parts.size(); ++i )
    {
      path += QLatin1Char( '/' ) + parts.at( i );
      struct stat st;
      if ( !lstatPath( path, st ) )
        return QString(); // nothing below a missing folder exists either
      if ( S_ISLNK( st.st_mode ) )
        return QStringLiteral( "'%1' is a symbolic link" ).arg( path );
      const bool last = i == parts.size() - 1;
      if ( ( !last || directory ) && !S_ISDIR( st.st_mode ) )
        return QStringLiteral( "'%1' is not a folder" ).arg( path );
      if ( last && !directory && !S_ISREG( st.st_mode ) )
        return QStringLiteral( "'%1' is not a file" ).arg( path );
    }
    return QString();
  }

  /**
   * What one unpacking has written so far, removed again when it fails: the files are
   * written under temporary names and take their own names only once every entry has been
   * written, so that a failure leaves the files that were in the folder before as they were.
   */
  class Unpacking
  {
    public:
      explicit Unpacking( const QString &base )
        : mBase( base )
      {}

      ~Unpacking()
      {
        if ( !mDone )
          rollBack();
      }

      // Makes the folders of \a relative one by one, refusing any that is not a real folder.
      bool makeFolders( const QString &relative, QString &error )
      {
        const QStringList parts = relative.split( QLatin1Char( '/' ) );
        QString path = mBase;
        for ( const QString &part : parts )
        {
          path += QLatin1Char( '/' ) + part;
          const QByteArray native = QFile::encodeName( path );
          if ( ::mkdir( native.constData(), 0777 ) == 0 )
            mFolders << path;
          else if ( errno != EEXIST )
          {
            error = QStringLiteral( "Error creating folder '%1': %2" ).arg( path, QString::fromLocal8Bit( strerror( errno ) ) );
            return false;
          }
          struct stat st;
          if ( !lstatPath( path, st ) || S_ISLNK( st.st_mode ) || !S_ISDIR( st.st_mode ) )
          {
            error = QStringLiteral( "Error creating folder '%1': it is not a folder" ).arg( path );
            return false;
          }
        }
        return true;
      }

      // Opens a new file next to \a target for its content; -1 on failure.
      int openPart( const QString &target, QString &partName )
      {
        const QFileInfo info( target );
        for ( int attempt = 0; attempt < 100; ++attempt )
        {
          // a short name of its own, whatever the length of the entry's name
          partName = info.absolutePath() + QStringLiteral( "/.vlm-unzip-%1.part" ).arg( QRandomGenerator::global()->generate(), 8, 16, QLatin1Char( '0' ) );
          const int fd = ::open( QFile::encodeName( partName ).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666 );
          if ( fd >= 0 )
          {
            mParts << qMakePair( partName, target );
            return fd;
          }
          if ( errno != EEXIST )
            return -1;
        }
        return -1;
      }

      // Gives every written file its own name.
      bool commit( QString &error )
      {
        for ( int i = 0; i < mParts.size(); ++i )
        {
          if ( ::rename( QFile::encodeName( mParts.at( i ).first ).constData(), QFile::encodeName( mParts.at( i ).second ).constData() ) != 0 )
          {
            error = QStringLiteral( "Error writing '%1': %2" ).arg( mParts.at( i ).second, QString::fromLocal8Bit( strerror( errno ) ) );
            // the files renamed already are new ones: removed with the rest
            for ( int j = 0; j < i; ++j )
              mParts[j].first = mParts.at( j ).second;
            return false;
          }
        }
        mDone = true;
        return true;
      }

    private:
      void rollBack()
      {
        for ( const auto &part : std::as_const( mParts ) )
          ::unlink( QFile::encodeName( part.first ).constData() );
        for ( auto it = mFolders.crbegin(); it != mFolders.crend(); ++it )
          ::rmdir( QFile::encodeName( *it ).constData() );
      }

      QString mBase;
      QList<QPair<QString, QString>> mParts; // temporary name, target
      QStringList mFolders;                  // created, outermost first
      bool mDone = false;
  };
}

bool VlmZipUtils::isZipFile( const QString &filename )
{
  return QFileInfo( filename ).suffix().compare( QLatin1String( "vlk" ), Qt::CaseInsensitive ) == 0;
}

bool VlmZipUtils::unzip( const QString &zipFilename, const QString &dir, QStringList &files )
{
  files.clear();

  if ( zipFilename.isEmpty() || !QFileInfo( zipFilename ).isFile() )
  {
    reportError( QStringLiteral( "Error zip file does not exist: '%1'" ).arg( zipFilename ) );
    return false;
  }
  // an empty file is no zip (libzip would take it for an empty archive)
  if ( QFileInfo( zipFilename ).size() == 0 )
  {
    reportError( QStringLiteral( "Error unzipping '%1': the file is empty" ).arg( zipFilename ) );
    return false;
  }
  const QFileInfo dirInfo( dir );
  if ( dir.isEmpty() || !dirInfo.isDir() || !dirInfo.isWritable() )
  {
    reportError( QStringLiteral( "Error output dir does not exist or is not writable: '%1'" ).arg( dir ) );
    return false;
  }
  const QString canonicalDir = dirInfo.canonicalFilePath();

  int rc = 0;
  zip_t *z = zip_open( QFile::encodeName( zipFilename ).constData(), ZIP_CHECKCONS | ZIP_RDONLY, &rc );
  if ( !z )
  {
    zip_error_t error;
    zip_error_init_with_code( &error, rc );
    reportError( QStringLiteral( "Error unzipping '%1': %2" ).arg( zipFilename, QString::fromUtf8( zip_error_strerror( &error ) ) ) );
    zip_error_fini( &error );
    return false;
  }
  std::unique_ptr<zip_t, void ( * )( zip_t * )> closer( z, zip_discard );

  const zip_int64_t count = zip_get_num_entries( z, 0 );
  if ( count > MAX_ENTRIES )
  {
    reportError( QStringLiteral( "Error unzipping '%1': it has %2 entries, more than the %3 an archive may have" ).arg( zipFilename ).arg( count ).arg( MAX_ENTRIES ) );
    return false;
  }

  // Check every entry before anything is written: its name, its kind, the folders on its
  // way and its size.
  QList<Entry> entries;
  QSet<QString> seen;
  QSet<QString> fileEntries;
  QSet<QString> folders;
  quint64 total = 0;
  quint64 room = 0;
  for ( zip_int64_t i = 0; i < count; ++i )
  {
    const zip_uint64_t index = static_cast<zip_uint64_t>( i );
    const char *rawName = zip_get_name( z, index, ZIP_FL_ENC_GUESS );
    const QString name = rawName ? QString::fromUtf8( rawName ) : QString();
    const QString relative = safeRelativePath( name );

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    bool isLink = false;
    if ( zip_file_get_external_attributes( z, index, 0, &opsys, &attributes ) == 0 && opsys == ZIP_OPSYS_UNIX )
      isLink = S_ISLNK( attributes >> 16 );

    if ( relative.isEmpty() || isLink )
    {
      reportError( QStringLiteral( "Error unzipping '%1': the entry '%2' would be written outside the output folder" ).arg( zipFilename, name ) );
      return false;
    }
    const bool directory = name.endsWith( QLatin1Char( '/' ) );
    const QString problem = checkPath( canonicalDir, relative, directory );
    if ( !problem.isEmpty() )
    {
      reportError( QStringLiteral( "Error unzipping '%1': the entry '%2' cannot be written: %3" ).arg( zipFilename, name, problem ) );
      return false;
    }

    quint64 size = 0;
    if ( !directory )
    {
      zip_stat_t st;
      zip_stat_init( &st );
      if ( zip_stat_index( z, index, 0, &st ) != 0 || !( st.valid & ZIP_STAT_SIZE ) )
      {
        reportError( QStringLiteral( "Error unzipping '%1': the size of '%2' is unknown" ).arg( zipFilename, name ) );
        return false;
      }
      size = st.size;
      if ( size > MAX_UNPACKED_SIZE || total + size > MAX_UNPACKED_SIZE )
      {
        reportError( QStringLiteral( "Error unzipping '%1': it unpacks to more than %2 bytes, the most an archive may hold" ).arg( zipFilename ).arg( MAX_UNPACKED_SIZE ) );
        return false;
      }
      total += size;
      room += ( size + BLOCK_SIZE - 1 ) / BLOCK_SIZE * BLOCK_SIZE + BLOCK_SIZE;
    }

    if ( seen.contains( relative ) )
      continue;
    seen.insert( relative );
    // An entry cannot be a file and a folder (of a deeper entry) at once.
    const QStringList parts = relative.split( QLatin1Char( '/' ) );
    for ( int p = 1; p < parts.size() + ( directory ? 1 : 0 ); ++p )
      folders.insert( parts.mid( 0, p ).join( QLatin1Char( '/' ) ) );
    if ( !directory )
      fileEntries.insert( relative );
    entries << Entry { index, relative, directory, size };
  }
  for ( const QString &file : std::as_const( fileEntries ) )
  {
    if ( folders.contains( file ) )
    {
      reportError( QStringLiteral( "Error unzipping '%1': '%2' is both a file and a folder" ).arg( zipFilename, file ) );
      return false;
    }
  }

  const QStorageInfo storage( canonicalDir );
  if ( storage.isValid() && storage.bytesAvailable() >= 0 && room > static_cast<quint64>( storage.bytesAvailable() ) )
  {
    reportError( QStringLiteral( "Error unzipping '%1': it needs %2 bytes, the disk has %3 left" ).arg( zipFilename ).arg( room ).arg( storage.bytesAvailable() ) );
    return false;
  }

  // Write, counting what is really unpacked: the sizes that an archive declares may be
  // false, and no entry may grow beyond its own.
  Unpacking unpacking( canonicalDir );
  QStringList written;
  QString error;
  quint64 unpacked = 0;
  for ( const Entry &entry : std::as_const( entries ) )
  {
    const QString target = canonicalDir + QLatin1Char( '/' ) + entry.relative;
    const int slash = entry.relative.lastIndexOf( QLatin1Char( '/' ) );
    const QString folder = entry.directory ? entry.relative : ( slash > 0 ? entry.relative.left( slash ) : QString() );
    if ( !folder.isEmpty() && !unpacking.makeFolders( folder, error ) )
    {
      reportError( error );
      return false;
    }
    if ( entry.directory )
      continue;

    zip_file_t *file = zip_fopen_index( z, entry.index, 0 );
    if ( !file )
    {
      reportError( QStringLiteral( "Error reading '%1' from '%2': %3" ).arg( entry.relative, zipFilename, QString::fromUtf8( zip_strerror( z ) ) ) );
      return false;
    }
    QString partName;
    const int fd = unpacking.openPart( target, partName );
    if ( fd < 0 )
    {
      reportError( QStringLiteral( "Error writing '%1': %2" ).arg( target, QString::fromLocal8Bit( strerror( errno ) ) ) );
      zip_fclose( file );
      return false;
    }
    char buffer[65536];
    quint64 entryWritten = 0;
    zip_int64_t read = 0;
    while ( ( read = zip_fread( file, buffer, sizeof( buffer ) ) ) > 0 )
    {
      entryWritten += static_cast<quint64>( read );
      unpacked += static_cast<quint64>( read );
      if ( entryWritten > entry.size || unpacked > MAX_UNPACKED_SIZE )
      {
        error = QStringLiteral( "Error unzipping '%1': '%2' unpacks to more than the %3 bytes it declares" ).arg( zipFilename, entry.relative ).arg( entry.size );
        break;
      }
      zip_int64_t done = 0;
      while ( done < read )
      {
        const ssize_t n = ::write( fd, buffer + done, static_cast<size_t>( read - done ) );
        if ( n < 0 && errno == EINTR )
          continue;
        if ( n <= 0 )
        {
          error = QStringLiteral( "Error writing '%1': %2" ).arg( target, QString::fromLocal8Bit( strerror( n < 0 ? errno : ENOSPC ) ) );
          break;
        }
        done += n;
      }
      if ( !error.isEmpty() )
        break;
    }
    if ( error.isEmpty() && read < 0 )
      error = QStringLiteral( "Error reading '%1' from '%2': %3" ).arg( entry.relative, zipFilename, QString::fromUtf8( zip_file_strerror( file ) ) );
    if ( error.isEmpty() && entryWritten != entry.size )
      error = QStringLiteral( "Error reading '%1' from '%2': it holds %3 bytes, not the %4 it declares" ).arg( entry.relative, zipFilename ).arg( entryWritten ).arg( entry.size );
    zip_fclose( file );
    if ( ::close( fd ) != 0 && error.isEmpty() )
      error = QStringLiteral( "Error writing '%1': %2" ).arg( target, QString::fromLocal8Bit( strerror( errno ) ) );
    if ( !error.isEmpty() )
    {
      reportError( error );
      return false;
    }
    written << target;
  }

  if ( !unpacking.commit( error ) )
  {
    reportError( error );
    return false;
  }
  files = written;
  return true;
}

bool VlmZipUtils::zip( const QString &zipFilename, const QStringList &files )
{
  QString error;
  const bool ok = zip( zipFilename, files, error );
  if ( !ok )
    reportError( error );
  return ok;
}

bool VlmZipUtils::zip( const QString &zipFilename, const QStringList &files, QString &errorMessage )
{
  auto fail = [&errorMessage]( const QString &message ) { errorMessage = message; };
  if ( zipFilename.isEmpty() )
  {
    fail( QStringLiteral( "Error zip filename is empty" ) );
    return false;
  }
  if ( QFileInfo::exists( zipFilename ) || QFileInfo( zipFilename ).isSymLink() )
  {
    fail( QStringLiteral( "Error zip file already exists: '%1'" ).arg( zipFilename ) );
    return false;
  }
  for ( const QString &file : files )
  {
    if ( !QFileInfo( file ).isFile() )
    {
      fail( QStringLiteral( "Error input file does not exist: '%1'" ).arg( file ) );
      return false;
    }
  }

  int rc = 0;
  zip_t *z = zip_open( QFile::encodeName( zipFilename ).constData(), ZIP_CREATE | ZIP_EXCL, &rc );
  if ( !z )
  {
    zip_error_t error;
    zip_error_init_with_code( &error, rc );
    fail( QStringLiteral( "Error creating zip '%1': %2" ).arg( zipFilename, QString::fromUtf8( zip_error_strerror( &error ) ) ) );
    zip_error_fini( &error );
    return false;
  }

  for ( const QString &file : files )
  {
    const QByteArray path = QFile::encodeName( QFileInfo( file ).absoluteFilePath() );
    const QByteArray entryName = QFileInfo( file ).fileName().toUtf8();
    zip_source_t *source = zip_source_file( z, path.constData(), 0, -1 );
    if ( !source )
    {
      fail( QStringLiteral( "Error adding '%1' to '%2': %3" ).arg( file, zipFilename, QString::fromUtf8( zip_strerror( z ) ) ) );
      zip_discard( z );
      return false;
    }
    if ( zip_file_add( z, entryName.constData(), source, ZIP_FL_ENC_UTF_8 ) < 0 )
    {
      fail( QStringLiteral( "Error adding '%1' to '%2': %3" ).arg( file, zipFilename, QString::fromUtf8( zip_strerror( z ) ) ) );
      zip_source_free( source );
      zip_discard( z );
      return false;
    }
  }

  if ( zip_close( z ) != 0 )
  {
    fail( QStringLiteral( "Error writing zip '%1': %2" ).arg( zipFilename, QString::fromUtf8( zip_strerror( z ) ) ) );
    zip_discard( z );
    QFile::remove( zipFilename );
    return false;
  }
  // an empty archive is not written by libzip: leave an empty, valid zip file
  if ( files.isEmpty() && !QFileInfo::exists( zipFilename ) )
  {
    QFile empty( zipFilename );
    if ( !empty.open( QIODevice::WriteOnly | QIODevice::NewOnly ) )
      return false;
    static const char endOfCentralDirectory[22] = { 'P', 'K', 5, 6 };
    empty.write( endOfCentralDirectory, sizeof( endOfCentralDirectory ) );
  }
  return true;
}
