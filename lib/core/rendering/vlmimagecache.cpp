/*
 * Loads images from local files or base64 text, scales and fades them, and keeps the small results
 * in a hash guarded by a mutex. pathAsImage looks up a key made of all its inputs, and on a miss
 * decodes through original(), which does not touch the cache. When the byte budget would be
 * exceeded, the whole hash is emptied.
 */
#include "vlmimagecache.h"

#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QImageReader>
#include <QBuffer>
#include <QMutexLocker>
#include <QPainter>

namespace
{
  // At 4 bytes per pixel, a result of 2000 x 1000 (8,000,000 bytes) is kept and one of 2000 x 1100
  // is not.
  constexpr qint64 MAX_IMAGE_BYTES = 8 * 1024 * 1024;
  constexpr qint64 MAX_CACHE_BYTES = 96 * 1024 * 1024;
  constexpr int MAX_SIDE = 20000;
}

VlmImageCache::VlmImageCache( QObject *parent )
  : QObject( parent )
{}

QImage VlmImageCache::original( const QString &path ) const
{
  if ( path.isEmpty() || path.startsWith( QLatin1String( "http://" ), Qt::CaseInsensitive )
       || path.startsWith( QLatin1String( "https://" ), Qt::CaseInsensitive ) )
    return QImage();
  QImage image;
  if ( path.startsWith( QLatin1String( "base64:" ) ) )
  {
    QByteArray data = QByteArray::fromBase64( path.mid( 7 ).toLatin1() );
    QBuffer buffer( &data );
    QImageReader reader( &buffer );
    // The size is checked before read(), so that an image declaring huge sides is refused before
    // its pixels are decoded.
    if ( reader.size().width() > MAX_SIDE || reader.size().height() > MAX_SIDE )
      return QImage();
    image = reader.read();
  }
  else
  {
    QString local = path.startsWith( QLatin1String( "file://" ) ) ? path.mid( 7 ) : path;
    QImageReader reader( local );
    if ( reader.size().width() > MAX_SIDE || reader.size().height() > MAX_SIDE )
      return QImage();
    image = reader.read();
  }
  return image;
}

QSize VlmImageCache::originalSize( const QString &path ) const
{
  // Decodes the full image on each call, as the cache holds only processed results.
  const QImage image = original( path );
  return image.isNull() ? QSize() : image.size();
}

QImage VlmImageCache::pathAsImage( const QString &path, const QSize size, const bool keepAspectRatio, const double opacity, bool &fitsInCache )
{
  fitsInCache = false;
  // A file that changes on disk is read again: its time and size are part of the key.
  QString stamp;
  if ( !path.startsWith( QLatin1String( "base64:" ) ) )
  {
    const QFileInfo info( path.startsWith( QLatin1String( "file://" ) ) ? path.mid( 7 ) : path );
    if ( info.exists() )
      stamp = QString::number( info.lastModified().toMSecsSinceEpoch() ) + ':' + QString::number( info.size() );
  }
  const QChar sep( '|' );
  const QString key = path + sep + stamp + sep + QString::number( size.width() ) + 'x' + QString::number( size.height() ) + sep
                      + ( keepAspectRatio ? '1' : '0' ) + sep + QString::number( opacity, 'g', 6 );
  {
    QMutexLocker locker( &mMutex );
    auto it = mImages.constFind( key );
    if ( it != mImages.constEnd() )
    {
      // Only images that passed the size limit are stored, so a hit implies this.
      fitsInCache = true;
      return it.value();
    }
  }
  // Decoding and scaling run without the lock, so a slow file does not block other threads. Two
  // threads may prepare the same image at once; the later insert replaces an equal entry.
  QImage image = original( path );
  if ( image.isNull() )
    return image;
  // With the aspect ratio kept, size is a bounding box: 400 x 200 asked for at 100 x 100 gives 100
  // x 50. An empty size or one beyond MAX_SIDE leaves the image unscaled.
  if ( size.isValid() && !size.isEmpty() && size.width() <= MAX_SIDE && size.height() <= MAX_SIDE && size != image.size() )
    image = image.scaled( size, keepAspectRatio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio, Qt::SmoothTransformation );
  image = image.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  if ( opacity < 1.0 )
  {
    QImage faded( image.size(), QImage::Format_ARGB32_Premultiplied );
    faded.fill( Qt::transparent );
    QPainter p( &faded );
    p.setOpacity( std::max( 0.0, opacity ) );
    p.drawImage( 0, 0, image );
    // The painter must finish before faded is shared with image.
    p.end();
    image = faded;
  }
  fitsInCache = image.sizeInBytes() <= MAX_IMAGE_BYTES;
  if ( fitsInCache )
  {
    QMutexLocker locker( &mMutex );
    // A single entry is far below the budget, so it fits once the hash is cleared.
    if ( mBytes + image.sizeInBytes() > MAX_CACHE_BYTES )
    {
      mImages.clear();
      mBytes = 0;
    }
    mImages.insert( key, image );
    mBytes += image.sizeInBytes();
  }
  return image;
}
