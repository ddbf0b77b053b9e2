#ifndef VLMSVGCACHE_H
#define VLMSVGCACHE_H

#include "velm_core.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QPicture>
#include <QSizeF>

/**
 * The application-wide cache of images and pictures rendered from SVG files.
 *
 * Before rendering, parameters in the SVG text are replaced: an attribute or style value
 * "param(fill-color) default" (also "param(fill)") takes the fill colour, "param(pen-color)"
 * ("param(outline)", "param(stroke)") the stroke colour, "param(outline-width)" ("param(stroke-width)")
 * the stroke width and "param(fill-opacity)"/"param(outline-opacity)" the colours' opacity.
 * The default may follow the parentheses ("param(fill) #ff0000") or stand inside them
 * ("param(fill-color red)").
 *
 * Paths are local files, "base64:" followed by the encoded SVG data, or http/https addresses.
 * A web address is downloaded once, asynchronously, in the thread that owns the cache; until the
 * download has finished the cache answers with the placeholder picture, and afterwards with the
 * downloaded SVG. remoteSvgFetched() is emitted when a download has finished, whether it brought
 * an SVG or not. Downloads larger than maxRemoteSvgBytes(), HTTP errors, content that is not SVG
 * and redirects to schemes other than http/https give the placeholder for good, as do other
 * schemes (which are never fetched), missing files and unreadable SVG.
 * The cache is safe to use from several threads.
 */
class VELM_CORE_EXPORT VlmSvgCache : public QObject
{
    Q_OBJECT

  public:
    explicit VlmSvgCache( QObject *parent = nullptr );
    ~VlmSvgCache() override;

    //! The SVG rendered to an image size pixels wide; fitsInCache tells whether it is kept.
    QImage svgAsImage( const QString &path, double size, const QColor &fill, const QColor &stroke, double strokeWidth,
                       double widthScaleFactor, bool &fitsInCache, double fixedAspectRatio = 0 );
    //! The SVG rendered to a picture size units wide, centred on the origin.
    QPicture svgAsPicture( const QString &path, double size, const QColor &fill, const QColor &stroke, double strokeWidth,
                           double widthScaleFactor, bool forceVectorOutput = false, double fixedAspectRatio = 0 );
    //! The SVG text with its parameters replaced.
    QByteArray svgContent( const QString &path, double size, const QColor &fill, const QColor &stroke, double strokeWidth,
                           double widthScaleFactor, double fixedAspectRatio = 0 );
    //! The viewbox size of the SVG.
    QSizeF svgViewboxSize( const QString &path, double size, const QColor &fill, const QColor &stroke, double strokeWidth,
                           double widthScaleFactor, double fixedAspectRatio = 0 );

    //! Which parameters the SVG holds and the default values it gives them.
    void containsParams( const QString &path, bool &hasFillParam, QColor &defaultFillColor, bool &hasStrokeParam,
                         QColor &defaultStrokeColor, bool &hasStrokeWidthParam, double &defaultStrokeWidth ) const;
    void containsParams( const QString &path, bool &hasFillParam, bool &hasDefaultFillParam, QColor &defaultFillColor,
                         bool &hasFillOpacityParam, bool &hasDefaultFillOpacity, double &defaultFillOpacity,
                         bool &hasStrokeParam, bool &hasDefaultStrokeColor, QColor &defaultStrokeColor,
                         bool &hasStrokeWidthParam, bool &hasDefaultStrokeWidth, double &defaultStrokeWidth,
                         bool &hasStrokeOpacityParam, bool &hasDefaultStrokeOpacity, double &defaultStrokeOpacity ) const;

    //! The raw data of the SVG at path; the placeholder when it cannot be read.
    QByteArray getImageData( const QString &path ) const;

    //! The picture drawn for missing or unreadable SVG files.
    static QByteArray placeholderSvg();

    //! The number of images held (for tests and diagnostics).
    int cachedImageCount() const;

    //! The largest remote SVG downloaded, in bytes; larger downloads are aborted.
    static constexpr qint64 maxRemoteSvgBytes() { return 10 * 1024 * 1024; }

  signals:
    void remoteSvgFetched( const QString &url );
    void statusChanged( const QString &statusQString );

  private:
    Q_DISABLE_COPY( VlmSvgCache )

    struct Entry
    {
      QByteArray content;
      QSizeF viewbox;
      QImage image;
      //! False while the entry shows the placeholder of a pending download: it must not be kept.
      bool final = true;
    };

    enum class RemoteState
    {
      Pending,
      Fetched,
      Failed
    };

    struct RemoteSvg
    {
      RemoteState state = RemoteState::Pending;
      QByteArray content;
    };

    /**
     * The SVG data of path; ok tells whether it is a readable SVG and final whether the answer
     * stays (false while a remote download is pending, which this call may start).
     */
    QByteArray readSvg( const QString &path, bool *ok, bool *final = nullptr ) const;
    //! The remote data of url, starting its download when it was never requested.
    QByteArray remoteSvg( const QString &url, bool *ok, bool *final ) const;
    //! Runs in the cache's thread.
    void startDownload( const QString &url );
    void downloadDone( const QString &url, bool success, const QByteArray &content );

    QString key( const QString &path, double size, const QColor &fill, const QColor &stroke, double strokeWidth,
                 double widthScaleFactor, double fixedAspectRatio ) const;
    Entry entry( const QString &path, double size, const QColor &fill, const QColor &stroke, double strokeWidth,
                 double widthScaleFactor, double fixedAspectRatio );
    static QSizeF targetSize( QSizeF viewbox, double size, double fixedAspectRatio );

    mutable QMutex mMutex;
    QHash<QString, Entry> mEntries;
    mutable QHash<QString, RemoteSvg> mRemote;
    // the SVG files whose placeholder drawing was logged, so that each is logged once
    QSet<QString> mReportedUnreadable;
    qint64 mImageBytes = 0;
};

#endif // VLMSVGCACHE_H
