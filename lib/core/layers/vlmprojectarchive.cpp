/*
 * Unpacks through the base class and then looks up members of the archive by file suffix, so
 * unpacking succeeds only when a project file turns up among them.
 */
#include "vlmprojectarchive.h"

#include <QFileInfo>

bool VlmProjectArchive::unzip( const QString &zipFilename )
{
  if ( !VlmArchive::unzip( zipFilename ) )
    return false;
  return !projectFile().isEmpty();
}

QString VlmProjectArchive::fileWithSuffix( const QString &suffix ) const
{
  const QStringList members = files();
  for ( const QString &file : members )
  {
    // The text after the last dot counts, in either case, so "a.b.VLM" matches "vlm"; the first
    // match wins.
    if ( QFileInfo( file ).suffix().compare( suffix, Qt::CaseInsensitive ) == 0 )
      return file;
  }
  return QString();
}

QString VlmProjectArchive::projectFile() const
{
  return fileWithSuffix( QStringLiteral( "vlm" ) );
}

bool VlmProjectArchive::clearProjectFile()
{
  const QString file = projectFile();
  return !file.isEmpty() && removeFile( file );
}

QString VlmProjectArchive::auxiliaryStorageFile() const
{
  return fileWithSuffix( QStringLiteral( "vlx" ) );
}
