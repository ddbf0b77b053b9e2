/*
 * Keeps rendered images for one extent and scale, and drops them when a layer they depend on
 * changes. Storing an image also connects the cache to the signals of its dependent layers; such a
 * signal removes the images that list the layer, then releases connections that no remaining image
 * needs. Public methods take the mutex themselves, while the internal helpers for clearing and for
 * dropping connections expect it to be held already. Call init() before using the images of a new
 * view, because the keys carry neither extent nor scale.
 */
#include "vlmmaprenderercache.h"
#include "vlmmaplayer.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"
#include "velm.h"

#include <QMutexLocker>

VlmMapRendererCache::VlmMapRendererCache()
{
  clear();
}

void VlmMapRendererCache::clear()
{
  QMutexLocker lock( &mMutex );
  // The locking is kept out of clearInternal() because init() calls it with the mutex already
  // held, and this mutex is not recursive.
  clearInternal();
}

void VlmMapRendererCache::clearInternal()
{
  mExtent.setMinimal();
  mScale = 0;
  for ( const QPointer<VlmMapLayer> &l : qAsConst( mConnectedLayers ) )
  {
    // The pointer is null once its layer has been destroyed; Qt has then removed the connections
    // itself.
    if ( l )
    {
      disconnect( l.data(), &VlmMapLayer::repaintRequested, this, &VlmMapRendererCache::layerRequestedRepaint );
      disconnect( l.data(), &VlmMapLayer::dataChanged, this, &VlmMapRendererCache::layerRequestedRepaint );
    }
  }
  // These connections lead to lambdas, which cannot be named in a disconnect call, so they are
  // ended through their stored handles.
  for ( const QList<QMetaObject::Connection> &connections : qAsConst( mDataConnections ) )
    for ( const QMetaObject::Connection &c : connections )
      QObject::disconnect( c );
  mDataConnections.clear();
  mCachedImages.clear();
  mConnectedLayers.clear();
}

// Brings the connections in line with the images still stored. The caller must hold the mutex and
// call this after removing images, not before.
void VlmMapRendererCache::dropUnusedConnections()
{
  QList<QPointer<VlmMapLayer>> stillUsed;
  for ( const CacheParameters &p : qAsConst( mCachedImages ) )
    for ( const QPointer<VlmMapLayer> &l : p.dependentLayers )
      if ( l && !stillUsed.contains( l ) )
        stillUsed.append( l );
  for ( const QPointer<VlmMapLayer> &l : qAsConst( mConnectedLayers ) )
  {
    if ( l && !stillUsed.contains( l ) )
    {
      disconnect( l.data(), &VlmMapLayer::repaintRequested, this, &VlmMapRendererCache::layerRequestedRepaint );
      disconnect( l.data(), &VlmMapLayer::dataChanged, this, &VlmMapRendererCache::layerRequestedRepaint );
    }
  }
  for ( auto it = mDataConnections.begin(); it != mDataConnections.end(); )
  {
    bool used = false;
    // The key is only compared as an address and never dereferenced, since its layer may be gone.
    // Destroyed layers are not in stillUsed, so their entries are dropped here.
    for ( const QPointer<VlmMapLayer> &l : qAsConst( stillUsed ) )
      used = used || l.data() == it.key();
    if ( used )
    {
      ++it;
      continue;
    }
    for ( const QMetaObject::Connection &c : qAsConst( it.value() ) )
      QObject::disconnect( c );
    it = mDataConnections.erase( it );
  }
  mConnectedLayers = stillUsed;
}

bool VlmMapRendererCache::init( const VlmRectangle &extent, double scale )
{
  QMutexLocker lock( &mMutex );
  if ( extent == mExtent && vlmDoubleNearSig( scale, mScale ) )
    return true;
  clearInternal();
  mExtent = extent;
  mScale = scale;
  return false;
}

void VlmMapRendererCache::setCacheImage( const QString &cacheKey, const QImage &image, const QList<VlmMapLayer *> &dependentLayers )
{
  QMutexLocker lock( &mMutex );
  CacheParameters params;
  // A deep copy, so the cached pixels are not shared with the caller's image.
  params.cachedImage = image.copy();
  for ( VlmMapLayer *l : dependentLayers )
  {
    if ( !l )
      continue;
    params.dependentLayers << QPointer<VlmMapLayer>( l );
    // The lambdas below hold this guarded pointer rather than the raw one: if the layer is gone it
    // yields null, which dropImagesOf() ignores.
    const QPointer<VlmMapLayer> guard( l );
    // Each layer is connected once, however many images use it. If layer A serves both its own
    // image and the label image, the second call finds A in the list and adds no connection.
    if ( !mConnectedLayers.contains( guard ) )
    {
      // a repaint request or a change of the layer's data makes the image stale
      connect( l, &VlmMapLayer::repaintRequested, this, &VlmMapRendererCache::layerRequestedRepaint, Qt::DirectConnection );
      // With a direct connection the images are removed before the emitting call returns, without
      // waiting for an event loop.
      connect( l, &VlmMapLayer::dataChanged, this, &VlmMapRendererCache::layerRequestedRepaint, Qt::DirectConnection );
      // edits of a vector layer and changes in its provider's data change what it draws too
      if ( VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( l ) )
      {
        QList<QMetaObject::Connection> &connections = mDataConnections[l];
        connections << connect( vl, &VlmVectorLayer::layerModified, this, [this, guard] { dropImagesOf( guard.data() ); }, Qt::DirectConnection );
        if ( vl->dataProvider() )
          connections << connect( vl->dataProvider(), &VlmDataProvider::dataChanged, this, [this, guard] { dropImagesOf( guard.data() ); }, Qt::DirectConnection );
      }
      mConnectedLayers.append( guard );
    }
  }
  mCachedImages[cacheKey] = params;
}

bool VlmMapRendererCache::hasCacheImage( const QString &cacheKey ) const
{
  QMutexLocker lock( &mMutex );
  return mCachedImages.contains( cacheKey );
}

QImage VlmMapRendererCache::cacheImage( const QString &cacheKey ) const
{
  QMutexLocker lock( &mMutex );
  // The returned image shares its pixels by reference count, so it stays usable after the cache
  // drops its entry.
  return mCachedImages.value( cacheKey ).cachedImage;
}

QList<VlmMapLayer *> VlmMapRendererCache::dependentLayers( const QString &cacheKey ) const
{
  QMutexLocker lock( &mMutex );
  QList<VlmMapLayer *> result;
  const auto it = mCachedImages.constFind( cacheKey );
  if ( it != mCachedImages.constEnd() )
  {
    for ( const QPointer<VlmMapLayer> &l : it->dependentLayers )
      if ( l )
        result << l.data();
  }
  return result;
}

void VlmMapRendererCache::clearCacheImage( const QString &cacheKey )
{
  QMutexLocker lock( &mMutex );
  mCachedImages.remove( cacheKey );
  dropUnusedConnections();
}

void VlmMapRendererCache::layerRequestedRepaint()
{
  dropImagesOf( qobject_cast<VlmMapLayer *>( sender() ) );
}

void VlmMapRendererCache::dropImagesOf( const VlmMapLayer *layer )
{
  if ( !layer )
    return;
  QMutexLocker lock( &mMutex );
  for ( auto it = mCachedImages.begin(); it != mCachedImages.end(); )
  {
    bool depends = false;
    for ( const QPointer<VlmMapLayer> &l : it->dependentLayers )
      if ( l.data() == layer )
        depends = true;
    if ( depends )
      it = mCachedImages.erase( it );
    else
      ++it;
  }
  // A layer may still be needed by nothing after this, or other layers may have lost their last
  // image with it, so all connections are checked again.
  dropUnusedConnections();
}
