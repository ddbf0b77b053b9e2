#ifndef VLMPNGWRITER_H
#define VLMPNGWRITER_H

#include "velm_core.h"

#include <QString>

class QImage;
class QIODevice;

/**
 * Writes images as PNG files through libpng with settings chosen for map images: rows that are
 * mostly runs of repeated pixels are left unfiltered (deflate compresses them best so), other
 * rows take libpng's adaptive choice among the row filters, and the data is compressed at
 * COMPRESSION_LEVEL. An image without a transparent pixel is written as 24-bit RGB, one with
 * transparency as 32-bit RGBA; the pixels are unchanged. The 32-bit ARGB images that map jobs
 * draw are converted row by row as they are written, without a copy of the whole image. The
 * image's resolution and text keys are written as with Qt's writer.
 */
class VELM_CORE_EXPORT VlmPngWriter
{
  public:
    //! The zlib level: map tiles come out smaller than mapnik's PNGs in less time.
    static constexpr int COMPRESSION_LEVEL = 4;

    //! Writes \a image to the file at \a path; false when the file cannot be written.
    static bool write( const QImage &image, const QString &path );
    //! Writes \a image to \a device, which must be open for writing.
    static bool write( const QImage &image, QIODevice *device );
};

#endif // VLMPNGWRITER_H
