/*
 * Keeps a list of file paths beside a temporary folder of its own: unzip() fills the folder and
 * the list, zip() packs what the list names, and files added with addFile() stay where they are.
 * Copying gives each archive its own folder, since a folder is deleted with its archive.
 */
#include "vlmarchive.h"
#include "vlmreplaceabletarget.h"
#include "vlmziputils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

VlmArchive::VlmArchive()
  : mDir( new QTemporaryDir() )
{
}

VlmArchive::VlmArchive( const VlmArchive &other )
  : mDir( new QTemporaryDir() )
{
  copyFrom( other );
}

VlmArchive &VlmArchive::operator=( const VlmArchive &other )
{
  if ( this != &other )
  {
    // Holds the old folder until the copy is done; leaving this block then deletes it.
    std::unique_ptr<QTemporaryDir> previous( mDir.release() );
    mDir.reset( new QTemporaryDir() );
    mFiles.clear();
    copyFrom( other );
  }
  return *this;
}

VlmArchive::~VlmArchive()
{
  mDir.reset();
  mFiles.clear();
}

void VlmArchive::copyFrom( const VlmArchive &other )
{
  // Files in the other's folder go when the other archive goes: copy them into ours.
  const QString otherDir = other.dir();
  for ( const QString &file : other.mFiles )
  {
    // The added slash keeps a sibling folder out: with /tmp/ab, the path /tmp/abc/x does not
    // match.
    if ( !otherDir.isEmpty() && file.startsWith( otherDir + QLatin1Char( '/' ) ) )
    {
      // mid() keeps the leading slash and any subfolders: /tmp/ab/sub/x becomes dir() plus /sub/x.
      const QString target = dir() + file.mid( otherDir.size() );
      QDir().mkpath( QFileInfo( target ).absolutePath() );
      if ( QFile::copy( file, target ) )
        mFiles << target;
    }
    else
    {
      mFiles << file;
    }
  }
}

bool VlmArchive::zip( const QString &zipFilename )
{
  if ( zipFilename.isEmpty() )
    return false;

  // Write a new zip beside the target, then put it in the target's place (never in the place
  // of a device, FIFO or socket).
  if ( !vlmTargetMayBeReplaced( zipFilename ) )
    return false;
  const QFileInfo target( zipFilename );
  QString tmpName;
  {
    // Created in the target's own folder, so the final rename stays within one file system.
    QTemporaryFile tmp( target.absolutePath() + QStringLiteral( "/XXXXXX.vlk" ) );
    if ( !tmp.open() )
      return false;
    tmpName = tmp.fileName();
  }
  QFile::remove( tmpName );

  if ( !VlmZipUtils::zip( tmpName, mFiles ) )
  {
    QFile::remove( tmpName );
    return false;
  }
  if ( QFileInfo::exists( zipFilename ) && !QFile::remove( zipFilename ) )
  {
    QFile::remove( tmpName );
    return false;
  }
  if ( !QFile::rename( tmpName, zipFilename ) )
  {
    QFile::remove( tmpName );
    return false;
  }
  return true;
}

bool VlmArchive::unzip( const QString &zipFilename )
{
  clear();
  return VlmZipUtils::unzip( zipFilename, mDir->path(), mFiles );
}

void VlmArchive::clear()
{
  mDir.reset( new QTemporaryDir() );
  mFiles.clear();
}

void VlmArchive::addFile( const QString &filename )
{
  mFiles << filename;
}

bool VlmArchive::removeFile( const QString &filename )
{
  bool removed = false;
  if ( !filename.isEmpty() && mFiles.contains( filename ) )
  {
    // The test above confines deletion to files of the archive; the entry leaves the list even
    // when the file cannot be deleted.
    removed = QFile::remove( filename );
    mFiles.removeAll( filename );
  }
  return removed;
}

QStringList VlmArchive::files() const
{
  return mFiles;
}

QString VlmArchive::dir() const
{
  return mDir ? mDir->path() : QString();
}
