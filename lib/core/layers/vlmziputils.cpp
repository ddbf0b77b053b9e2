#include "vlmziputils.h"
#include "vlmmessagelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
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

  bool isInside( const QString &canonicalDir, const QString &path )
  {
    return path == canonicalDir || path.startsWith( canonicalDir + QLatin1Char( '/' ) );
  }

  struct Entry
  {
    zip_uint64_t index;
    QString relative;
    bool directory;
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

  // Check every entry before anything is written.
  QList<Entry> entries;
  QSet<QString> seen;
  const zip_int64_t count = zip_get_num_entries( z, 0 );
  for ( zip_int64_t i = 0; i < count; ++i )
  {
    const char *rawName = zip_get_name( z, static_cast<zip_uint64_t>( i ), ZIP_FL_ENC_GUESS );
    const QString name = rawName ? QString::fromUtf8( rawName ) : QString();
    const QString relative = safeRelativePath( name );

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    bool isLink = false;
    if ( zip_file_get_external_attributes( z, static_cast<zip_uint64_t>( i ), 0, &opsys, &attributes ) == 0 && opsys == ZIP_OPSYS_UNIX )
      isLink = S_ISLNK( attributes >> 16 );

    if ( relative.isEmpty() || isLink )
    {
      reportError( QStringLiteral( "Error unzipping '%1': the entry '%2' would be written outside the output folder" ).arg( zipFilename, name ) );
      zip_discard( z );
      return false;
    }
    if ( seen.contains( relative ) )
      continue;
    seen.insert( relative );
    entries << Entry { static_cast<zip_uint64_t>( i ), relative, name.endsWith( QLatin1Char( '/' ) ) };
  }

  bool ok = true;
  for ( const Entry &entry : qAsConst( entries ) )
  {
    const QString target = canonicalDir + QLatin1Char( '/' ) + entry.relative;
    const QString parent = entry.directory ? target : QFileInfo( target ).absolutePath();
    if ( !QDir().mkpath( parent ) )
    {
      reportError( QStringLiteral( "Error creating folder '%1'" ).arg( parent ) );
      ok = false;
      break;
    }
    // A folder of the path that is a link (left in the output folder before) could lead out.
    if ( !isInside( canonicalDir, QFileInfo( parent ).canonicalFilePath() ) || QFileInfo( target ).isSymLink() )
    {
      reportError( QStringLiteral( "Error unzipping '%1': the entry '%2' would be written outside the output folder" ).arg( zipFilename, entry.relative ) );
      ok = false;
      break;
    }
    if ( entry.directory )
      continue;

    zip_file_t *file = zip_fopen_index( z, entry.index, 0 );
    if ( !file )
    {
      reportError( QStringLiteral( "Error reading '%1' from '%2': %3" ).arg( entry.relative, zipFilename, QString::fromUtf8( zip_strerror( z ) ) ) );
      ok = false;
      break;
    }
    QFile out( target );
    if ( !out.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    {
      reportError( QStringLiteral( "Error writing '%1': %2" ).arg( target, out.errorString() ) );
      zip_fclose( file );
      ok = false;
      break;
    }
    char buffer[65536];
    zip_int64_t read = 0;
    while ( ( read = zip_fread( file, buffer, sizeof( buffer ) ) ) > 0 )
    {
      if ( out.write( buffer, read ) != read )
      {
        read = -1;
        break;
      }
    }
    if ( read < 0 )
    {
      reportError( QStringLiteral( "Error reading '%1' from '%2': %3" ).arg( entry.relative, zipFilename, QString::fromUtf8( zip_file_strerror( file ) ) ) );
      zip_fclose( file );
      out.close();
      out.remove();
      ok = false;
      break;
    }
    zip_fclose( file );
    out.close();
    files << target;
  }

  zip_discard( z );
  return ok;
}

bool VlmZipUtils::zip( const QString &zipFilename, const QStringList &files )
{
  if ( zipFilename.isEmpty() )
  {
    reportError( QStringLiteral( "Error zip filename is empty" ) );
    return false;
  }
  if ( QFileInfo::exists( zipFilename ) || QFileInfo( zipFilename ).isSymLink() )
  {
    reportError( QStringLiteral( "Error zip file already exists: '%1'" ).arg( zipFilename ) );
    return false;
  }
  for ( const QString &file : files )
  {
    if ( !QFileInfo( file ).isFile() )
    {
      reportError( QStringLiteral( "Error input file does not exist: '%1'" ).arg( file ) );
      return false;
    }
  }

  int rc = 0;
  zip_t *z = zip_open( QFile::encodeName( zipFilename ).constData(), ZIP_CREATE | ZIP_EXCL, &rc );
  if ( !z )
  {
    zip_error_t error;
    zip_error_init_with_code( &error, rc );
    reportError( QStringLiteral( "Error creating zip '%1': %2" ).arg( zipFilename, QString::fromUtf8( zip_error_strerror( &error ) ) ) );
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
      reportError( QStringLiteral( "Error adding '%1' to '%2': %3" ).arg( file, zipFilename, QString::fromUtf8( zip_strerror( z ) ) ) );
      zip_discard( z );
      return false;
    }
    if ( zip_file_add( z, entryName.constData(), source, ZIP_FL_ENC_UTF_8 ) < 0 )
    {
      reportError( QStringLiteral( "Error adding '%1' to '%2': %3" ).arg( file, zipFilename, QString::fromUtf8( zip_strerror( z ) ) ) );
      zip_source_free( source );
      zip_discard( z );
      return false;
    }
  }

  if ( zip_close( z ) != 0 )
  {
    reportError( QStringLiteral( "Error writing zip '%1': %2" ).arg( zipFilename, QString::fromUtf8( zip_strerror( z ) ) ) );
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
