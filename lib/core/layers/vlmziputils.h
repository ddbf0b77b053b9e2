#ifndef VLMZIPUTILS_H
#define VLMZIPUTILS_H

#include "velm_core.h"

#include <QString>
#include <QStringList>

/**
 * Zip functions of the zipped project files.
 *
 * Errors are reported to the message log (tag "Zip") and by the functions' results.
 */
namespace VlmZipUtils
{

  //! Returns true when \a filename is a zipped project file, that is one with the ".vlk" extension.
  VELM_CORE_EXPORT bool isZipFile( const QString &filename );

  /**
   * Unpacks the zip file \a zip into the folder \a dir and appends the absolute paths of the
   * unpacked files to \a files.
   *
   * Every entry stays inside \a dir: an archive with an entry that is an absolute path, that
   * climbs out with "..", that is a symbolic link, or that would be written through a
   * symbolic link is refused as a whole, before anything is written.
   *
   * An archive is unpacked only within limits, checked before anything is written: at most
   * 10 000 entries, at most 1 GiB of unpacked content in all, and no more than the disk
   * holding \a dir has room for. What is really unpacked is counted as it is written: an
   * entry that grows beyond the size it declares ends the unpacking.
   *
   * Unpacking is all or nothing: when it fails, the files and folders it created are removed
   * again and the files that were in \a dir before are left as they were.
   *
   * Returns false when the zip file does not exist or cannot be read, when the output
   * folder does not exist or is not writable, or when the archive is refused.
   */
  VELM_CORE_EXPORT bool unzip( const QString &zip, const QString &dir, QStringList &files );

  /**
   * Zips the \a files (absolute paths) into the zip file \a zip, each under its file name.
   * Returns false when the zip file already exists or its name is empty, or when an input
   * file does not exist.
   */
  VELM_CORE_EXPORT bool zip( const QString &zip, const QStringList &files );

  //! As zip(), but the reason of a failure goes to \a error instead of the message log.
  VELM_CORE_EXPORT bool zip( const QString &zip, const QStringList &files, QString &error );

}

#endif // VLMZIPUTILS_H
