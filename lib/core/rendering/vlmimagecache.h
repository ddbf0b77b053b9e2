#ifndef VLMIMAGECACHE_H
#define VLMIMAGECACHE_H

#include "velm_core.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>

/**
 * The application-wide cache of raster images read from files and scaled to a size.
 *
 * Paths are local files or "base64:" followed by the encoded image data. Web addresses are
 * not fetched while rendering: they and unreadable files give a null image. The cache is safe
 * to use from several threads.
 */
class VELM_CORE_EXPORT VlmImageCache : public QObject
{
    Q_OBJECT

  public:
    explicit VlmImageCache( QObject *parent = nullptr );

    //! The image at path scaled to size (the original size when size is empty), with opacity applied.
    QImage pathAsImage( const QString &path, const QSize size, const bool keepAspectRatio, const double opacity, bool &fitsInCache );
    //! The original size of the image at path; an invalid size when it cannot be read.
    QSize originalSize( const QString &path ) const;

  signals:
    void remoteImageFetched( const QString &url );

  private:
    Q_DISABLE_COPY( VlmImageCache )
    QImage original( const QString &path ) const;

    mutable QMutex mMutex;
    QHash<QString, QImage> mImages;
    qint64 mBytes = 0;
};

#endif // VLMIMAGECACHE_H
