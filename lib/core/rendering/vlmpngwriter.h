#ifndef VLMPNGWRITER_H
#define VLMPNGWRITER_H

#include "velm_core.h"

#include <QString>

class QImage;
class QIODevice;

/**
 * Writes images as PNG files through libpng with settings chosen for speed: every row is
 * filtered against the row above (no per-row search for the best filter) and compressed at
 * zlib level 4. Large map images come out about the size of Qt's default writer's files in
 * about half its time. The image's resolution and text keys are written as with Qt's writer;
 * an image without alpha channel is written as RGB.
 */
class VELM_CORE_EXPORT VlmPngWriter
{
  public:
    //! Writes \a image to the file at \a path; false when the file cannot be written.
    static bool write( const QImage &image, const QString &path );
    //! Writes \a image to \a device, which must be open for writing.
    static bool write( const QImage &image, QIODevice *device );
};

#endif // VLMPNGWRITER_H
