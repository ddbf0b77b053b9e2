/*
 * Small helpers for text about files: sizes for display, file names made to fit a dialog's filter
 * or the file system, and the nearest folder that exists. They keep no state between calls. Only
 * the path search looks at the disk; the others work on their strings alone.
 */
#include "vlmfileutils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

QString VlmFileUtils::representFileSize( qint64 bytes )
{
  static const QStringList units = { QStringLiteral( "KB" ), QStringLiteral( "MB" ), QStringLiteral( "GB" ), QStringLiteral( "TB" ) };
  if ( bytes < 1024 )
    return QStringLiteral( "%1 B" ).arg( bytes );

  // At least 1024 here, so the loop runs once or more and unit ends at 0 or above: 1536 becomes
  // 1.5 with unit 0, shown as "1.50 KB". Sizes past the last unit stay in TB.
  double size = static_cast<double>( bytes );
  int unit = -1;
  while ( size >= 1024.0 && unit < units.size() - 1 )
  {
    size /= 1024.0;
    ++unit;
  }
  return QStringLiteral( "%1 %2" ).arg( QString::number( size, 'f', size >= 100 ? 0 : ( size >= 10 ? 1 : 2 ) ), units.at( unit ) );
}

QStringList VlmFileUtils::extensionsFromFilter( const QString &filter )
{
  // A pattern such as "*.*" captures nothing, so a filter of that kind alone leaves a file name
  // unchanged in addExtensionFromFilter().
  const QRegularExpression rx( QStringLiteral( "\\*\\.([a-zA-Z0-9_]+)" ) );
  QStringList extensions;
  QRegularExpressionMatchIterator it = rx.globalMatch( filter );
  while ( it.hasNext() )
  {
    const QString ext = it.next().captured( 1 );
    if ( !ext.isEmpty() )
      extensions << ext;
  }
  return extensions;
}

QString VlmFileUtils::ensureFileNameHasExtension( const QString &f, const QStringList &extensions )
{
  if ( extensions.isEmpty() || f.isEmpty() )
    return f;

  QString fileName = f;
  for ( const QString &extension : extensions )
  {
    const QString extWithDot = extension.startsWith( QLatin1Char( '.' ) ) ? extension : QLatin1Char( '.' ) + extension;
    if ( fileName.endsWith( extWithDot, Qt::CaseInsensitive ) )
      return fileName;
  }
  // No listed extension matched, so the first is appended and nothing replaced: "map.txt" with png
  // and jpg becomes "map.txt.png".
  const QString first = extensions.constFirst();
  return fileName + ( first.startsWith( QLatin1Char( '.' ) ) ? first : QLatin1Char( '.' ) + first );
}

QString VlmFileUtils::addExtensionFromFilter( const QString &fileName, const QString &filter )
{
  return ensureFileNameHasExtension( fileName, extensionsFromFilter( filter ) );
}

QString VlmFileUtils::stringToSafeFilename( const QString &string )
{
  QString s = string;
  s.replace( QRegularExpression( QStringLiteral( "[/\\\\\\?%\\*\\:\\|\"<>]" ) ), QStringLiteral( "_" ) );
  return s;
}

QString VlmFileUtils::findClosestExistingPath( const QString &path )
{
  if ( path.isEmpty() )
    return QString();

  QDir currentPath;
  QFileInfo fi( path );
  // A file that does not exist yet is taken as a folder; the climb below then drops its name.
  if ( fi.isFile() )
    currentPath = fi.dir();
  else
    currentPath = QDir( path );

  QSet<QString> visited;
  while ( !currentPath.exists() )
  {
    // A parent met before means the climb gets no higher, and the search ends empty instead of
    // looping.
    const QString parentPath = QDir::cleanPath( currentPath.absolutePath() + QStringLiteral( "/.." ) );
    if ( visited.contains( parentPath ) )
      return QString();
    if ( parentPath.isEmpty() || parentPath == QLatin1String( "." ) )
      return QString();
    currentPath = QDir( parentPath );
    visited << parentPath;
  }

  const QString res = QDir::cleanPath( currentPath.absolutePath() );
  if ( res == QDir::currentPath() )
    return QString(); // the relative path did not reach an existing folder of its own
  return res == QLatin1String( "." ) ? QString() : res;
}
