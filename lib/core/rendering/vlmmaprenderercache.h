#ifndef VLMMAPRENDERERCACHE_H
#define VLMMAPRENDERERCACHE_H

#include "velm_core.h"
#include "vlmrectangle.h"

#include <QImage>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>

class VlmMapLayer;

/**
 * A cache of rendered layer images, shared between jobs and threads (it is thread-safe).
 * Each image is stored under a key (usually the id of the layer it renders) with the layers
 * it depends on; when one of them requests a repaint, the image is dropped.
 */
class VELM_CORE_EXPORT VlmMapRendererCache : public QObject
{
    Q_OBJECT

  public:
    VlmMapRendererCache();

    //! Removes every image.
    void clear();

    /**
     * Sets new parameters; clears the cache when the extent or the scale differs from the last
     * call. Returns whether both are the same as last time.
     */
    bool init( const VlmRectangle &extent, double scale );

    //! Stores \a image under \a cacheKey; it is dropped when one of \a dependentLayers requests a repaint.
    void setCacheImage( const QString &cacheKey, const QImage &image, const QList<VlmMapLayer *> &dependentLayers = QList<VlmMapLayer *>() );

    bool hasCacheImage( const QString &cacheKey ) const;
    //! The image under \a cacheKey, or a null image.
    QImage cacheImage( const QString &cacheKey ) const;
    //! The layers on which the image under \a cacheKey depends.
    QList<VlmMapLayer *> dependentLayers( const QString &cacheKey ) const;
    void clearCacheImage( const QString &cacheKey );

  private slots:
    void layerRequestedRepaint();

  private:
    struct CacheParameters
    {
      QImage cachedImage;
      QList<QPointer<VlmMapLayer>> dependentLayers;
    };

    void clearInternal();
    void dropUnusedConnections();
    //! Removes every image that depends on \a layer.
    void dropImagesOf( const VlmMapLayer *layer );

    mutable QMutex mMutex;
    VlmRectangle mExtent;
    double mScale = 0;
    QMap<QString, CacheParameters> mCachedImages;
    QList<QPointer<VlmMapLayer>> mConnectedLayers;
    //! The connections to the edit and provider signals of the connected vector layers.
    QHash<const VlmMapLayer *, QList<QMetaObject::Connection>> mDataConnections;
};

#endif // VLMMAPRENDERERCACHE_H
