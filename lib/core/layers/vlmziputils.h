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
   * Returns false when the zip file does not exist or cannot be read, or when the output
   * folder does not exist or is not writable.
   */
  VELM_CORE_EXPORT bool unzip( const QString &zip, const QString &dir, QStringList &files );

  /**
   * Zips the \a files (absolute paths) into the zip file \a zip, each under its file name.
   * Returns false when the zip file already exists or its name is empty, or when an input
   * file does not exist.
   */
  VELM_CORE_EXPORT bool zip( const QString &zip, const QStringList &files );

}

#endif // VLMZIPUTILS_H
