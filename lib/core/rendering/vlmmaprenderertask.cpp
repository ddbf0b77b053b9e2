#include "vlmmaprenderertask.h"

#include "vlmannotation.h"
#include "vlmannotationcopies.h"
#include "vlmcoordinatetransform.h"
#include "vlmlayoutsvgdevice.h"
#include "vlmmarkersymbol.h"
#include <cmath>
#include "vlmmapdecoration.h"
#include "vlmmaprenderercustompainterjob.h"
#include "vlmmapsettingsutils.h"
#include "vlmrendercontext.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMutexLocker>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTextStream>
#include <QThread>

#include <algorithm>

VlmMapRendererTask::VlmMapRendererTask( const VlmMapSettings &ms, const QString &fileName, const QString &fileFormat, bool forceRaster )
  : VlmTask( tr( "Saving as image" ) )
  , mMapSettings( ms )
  , mFileName( fileName )
  , mFileFormat( fileFormat.isEmpty() ? QStringLiteral( "PNG" ) : fileFormat )
  , mForceRaster( forceRaster )
{
  const QString format = mFileFormat.toUpper();
  const bool vectorFile = format == QLatin1String( "PDF" ) || format == QLatin1String( "SVG" );
  prepareJob( vectorFile && !mForceRaster );
}

VlmMapRendererTask::VlmMapRendererTask( const VlmMapSettings &ms, QPainter *p )
  : VlmTask( tr( "Rendering to painter" ) )
  , mMapSettings( ms )
  , mPainter( p )
{
  prepareJob( VlmMapRendererJob::isVectorOutput( p ) );
}

void VlmMapRendererTask::prepareJob( bool vectorOutput )
{
  // The layers' renderers are taken here, on the thread that makes the task, as the parallel
  // job takes them: run() on the worker then never touches a layer or its renderer, which may
  // be edited, rolled back, restyled or removed meanwhile.
  mJob = std::make_unique<VlmMapRendererCustomPainterJob>( mMapSettings, nullptr );
  mJob->prepareAhead( vectorOutput );
}

VlmMapRendererTask::~VlmMapRendererTask() = default;

bool VlmMapRendererTask::holdsCopy( const VlmAnnotation *annotation )
{
  QMutexLocker lock( &mAnnotationsMutex );
  return std::any_of( mAnnotations.begin(), mAnnotations.end(),
                      [annotation]( const std::unique_ptr<VlmAnnotation> &taken ) { return taken.get() == annotation; } );
}

void VlmMapRendererTask::addAnnotations( const QList<VlmAnnotation *> &annotations )
{
  // Copies, made on the calling thread (the thread of the annotations): the worker never
  // reads an annotation that its owner may change or delete meanwhile. Whether an annotation
  // tied to a layer is drawn is decided here, against the layers the map shows, so that the
  // copy does not point to the layer either.
  const QList<VlmMapLayer *> layers = mMapSettings.layers();
  // A clone() that gives nothing, or an object that is not a new one (the annotation itself,
  // another annotation given, one taken already) or that another object keeps, breaks its
  // contract: the object is left to whoever holds it and the annotation is not drawn. A copy
  // with a plain parent leaves it, so that only the task deletes it. A clone() may also
  // delete annotations given that are not copied yet (remove them from their manager, clear
  // it): those are left out.
  const QList<VlmAnnotation *> made = VlmAnnotationCopies::copiesOf( annotations, [&layers]( const VlmAnnotation *annotation )
  {
    return annotation->isVisible() && ( !annotation->mapLayer() || layers.contains( annotation->mapLayer() ) );
  }, [this]( const VlmAnnotation *object ) { return holdsCopy( object ); } );
  std::vector<std::unique_ptr<VlmAnnotation>> copies;
  for ( VlmAnnotation *m : made )
  {
    std::unique_ptr<VlmAnnotation> copy( m );
    copy->setMapLayer( nullptr );
    // the copy and its children (its document) belong to no thread until one draws them
    copy->moveToThread( nullptr );
    copies.push_back( std::move( copy ) );
  }
  QMutexLocker lock( &mAnnotationsMutex );
  for ( std::unique_ptr<VlmAnnotation> &copy : copies )
    mAnnotations.push_back( std::move( copy ) );
}

void VlmMapRendererTask::cancel()
{
  {
    QMutexLocker lock( &mJobMutex );
    if ( mJob )
      mJob->cancelWithoutBlocking();
  }
  VlmTask::cancel();
}

void VlmMapRendererTask::drawDecorations( QPainter *painter )
{
  if ( mDecorations.isEmpty() )
    return;
  VlmRenderContext context = VlmRenderContext::fromMapSettings( mMapSettings );
  context.setPainter( painter );
  for ( VlmMapDecoration *decoration : qAsConst( mDecorations ) )
  {
    if ( isCanceled() )
      return;
    if ( !decoration )
      continue;
    painter->save();
    decoration->render( mMapSettings, context );
    painter->restore();
  }
}

void VlmMapRendererTask::drawAnnotations( QPainter *painter )
{
  std::vector<std::unique_ptr<VlmAnnotation>> annotations;
  {
    QMutexLocker lock( &mAnnotationsMutex );
    annotations.swap( mAnnotations );
  }
  if ( annotations.empty() )
    return;
  VlmRenderContext context = VlmRenderContext::fromMapSettings( mMapSettings );
  context.setPainter( painter );
  const QSize size = mMapSettings.outputSize();
  // frame sizes and offsets are kept in pixels at 96 dpi
  const double pxScale = mMapSettings.outputDpi() / 96.0;
  for ( const std::unique_ptr<VlmAnnotation> &copy : annotations )
  {
    if ( isCanceled() )
      break;
    VlmAnnotation *annotation = copy.get();
    // the copy belongs to this thread while it is drawn and deleted here
    annotation->moveToThread( QThread::currentThread() );

    QPointF reference;
    if ( annotation->hasFixedMapPosition() )
    {
      VlmPointXY mapPos = annotation->mapPosition();
      const VlmCoordinateReferenceSystem crs = annotation->mapPositionCrs();
      if ( crs.isValid() && mMapSettings.destinationCrs().isValid() && crs != mMapSettings.destinationCrs() )
      {
        const VlmCoordinateTransform ct( crs, mMapSettings.destinationCrs(), mMapSettings.transformContext() );
        mapPos = ct.transform( mapPos );
      }
      const VlmPointXY px = mMapSettings.mapToPixel().transform( mapPos );
      reference = QPointF( px.x(), px.y() );
    }
    else
    {
      reference = QPointF( annotation->relativePosition().x() * size.width(),
                           annotation->relativePosition().y() * size.height() );
    }
    if ( !std::isfinite( reference.x() ) || !std::isfinite( reference.y() ) )
      continue;

    painter->save();
    if ( annotation->hasFixedMapPosition() && annotation->markerSymbol() )
    {
      VlmMarkerSymbol *marker = annotation->markerSymbol();
      marker->startRender( context );
      marker->renderPoint( reference, nullptr, context );
      marker->stopRender( context );
    }
    const QPointF offset = annotation->hasFixedMapPosition() ? annotation->frameOffsetFromReferencePoint() * pxScale : QPointF();
    painter->translate( reference + offset );
    annotation->render( context );
    painter->restore();
  }
  // the copies that were not drawn (a cancel) are moved here as well before they go
  for ( const std::unique_ptr<VlmAnnotation> &copy : annotations )
  {
    if ( copy->thread() != QThread::currentThread() )
      copy->moveToThread( QThread::currentThread() );
  }
}

bool VlmMapRendererTask::renderWithPainter( QPainter *painter )
{
  VlmMapRendererCustomPainterJob *job = nullptr;
  {
    QMutexLocker lock( &mJobMutex );
    job = mJob.get();
  }
  // the layers were prepared once, with the task: the map is drawn once
  if ( !job || !job->renderPrepared( painter ) )
    return false;
  {
    QMutexLocker lock( &mJobMutex );
    mJob.reset();
  }
  if ( isCanceled() )
    return false;

  drawAnnotations( painter );
  drawDecorations( painter );
  return !isCanceled();
}

QImage VlmMapRendererTask::renderToImage()
{
  QImage image;
  const QSize size = mMapSettings.deviceOutputSize();
  if ( mMapSettings.hasValidSettings() && size.width() > 0 && size.height() > 0 )
    image = QImage( size, QImage::Format_ARGB32 );
  if ( image.isNull() )
  {
    mError = ImageAllocationFail;
    emit errorOccurred( ImageAllocationFail );
    return QImage();
  }
  image.setDevicePixelRatio( mMapSettings.devicePixelRatio() );
  image.setDotsPerMeterX( static_cast<int>( mMapSettings.outputDpi() / 0.0254 ) );
  image.setDotsPerMeterY( static_cast<int>( mMapSettings.outputDpi() / 0.0254 ) );
  image.fill( mMapSettings.backgroundColor().rgba() );
  QPainter painter( &image );
  const bool ok = renderWithPainter( &painter );
  painter.end();
  return ok ? image : QImage();
}

bool VlmMapRendererTask::renderVectorFile( bool pdf )
{
  const QSize size = mMapSettings.outputSize();
  if ( !mMapSettings.hasValidSettings() || size.width() <= 0 || size.height() <= 0 )
  {
    mError = ImageAllocationFail;
    emit errorOccurred( ImageAllocationFail );
    return false;
  }
  {
    // the writers report an unwritable file only by failing later: test first
    QFile test( mFileName );
    const bool existed = test.exists();
    if ( mFileName.isEmpty() || !test.open( QIODevice::WriteOnly | QIODevice::Append ) )
    {
      mError = ImageSaveFail;
      emit errorOccurred( ImageSaveFail );
      return false;
    }
    test.close();
    if ( !existed )
      test.remove();
  }

  // with forced raster output the whole map, annotations and decorations included, is one
  // image at the output's resolution placed on the page
  QImage image;
  if ( mForceRaster )
  {
    image = renderToImage();
    if ( image.isNull() )
      return false;
  }

  const double dpi = mMapSettings.outputDpi();
  const int resolution = std::max( 1, static_cast<int>( std::round( dpi ) ) );
  std::unique_ptr<QPdfWriter> pdfWriter;
  // the SVG is drawn on a device that keeps the painter's clips (patterns inside their
  // polygons, annotations inside their frames), which Qt's generator alone drops, and
  // written once complete
  std::unique_ptr<VlmLayoutSvgDevice> svgDevice;
  QPaintDevice *device = nullptr;
  if ( pdf )
  {
    pdfWriter = std::make_unique<QPdfWriter>( mFileName );
    pdfWriter->setResolution( resolution );
    pdfWriter->setCreator( QStringLiteral( "Velm" ) );
    const QSizeF pageMm( size.width() / dpi * 25.4, size.height() / dpi * 25.4 );
    pdfWriter->setPageSize( QPageSize( pageMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch ) );
    pdfWriter->setPageMargins( QMarginsF( 0, 0, 0, 0 ) );
    device = pdfWriter.get();
  }
  else
  {
    svgDevice = std::make_unique<VlmLayoutSvgDevice>();
    QSvgGenerator &generator = svgDevice->generator();
    generator.setSize( size );
    generator.setViewBox( QRect( QPoint( 0, 0 ), size ) );
    generator.setResolution( resolution );
    device = svgDevice.get();
  }

  QPainter painter;
  if ( !painter.begin( device ) )
  {
    mError = ImageSaveFail;
    emit errorOccurred( ImageSaveFail );
    return false;
  }
  // the map is laid out in output pixels; the page may differ by the rounding of its size
  if ( device->width() > 0 && device->height() > 0 )
    painter.scale( static_cast<double>( device->width() ) / size.width(), static_cast<double>( device->height() ) / size.height() );
  const QRectF target( 0, 0, size.width(), size.height() );
  bool ok = true;
  if ( mForceRaster )
  {
    painter.drawImage( target, image );
  }
  else
  {
    painter.fillRect( target, mMapSettings.backgroundColor() );
    ok = renderWithPainter( &painter );
  }
  painter.end();
  if ( ok && svgDevice )
  {
    // a document that cannot be read back or written is a failure to save, and an existing
    // file stays as it was
    const QByteArray document = svgDevice->document();
    QSaveFile file( mFileName );
    // a file that can be written in a folder that cannot is written in place
    file.setDirectWriteFallback( true );
    if ( document.isEmpty() || !file.open( QIODevice::WriteOnly ) || file.write( document ) != document.size() || !file.commit() )
    {
      mError = ImageSaveFail;
      emit errorOccurred( ImageSaveFail );
      return false;
    }
  }
  return ok;
}

bool VlmMapRendererTask::run()
{
  if ( mPainter )
    return renderWithPainter( mPainter );

  const QString format = mFileFormat.toUpper();
  bool ok = false;
  if ( format == QLatin1String( "PDF" ) || format == QLatin1String( "SVG" ) )
  {
    ok = renderVectorFile( format == QLatin1String( "PDF" ) );
  }
  else
  {
    const QImage image = renderToImage();
    if ( image.isNull() )
      return false;
    QImageWriter writer( mFileName, mFileFormat.toLocal8Bit() );
    if ( !writer.write( image ) )
    {
      mError = ImageSaveFail;
      emit errorOccurred( ImageSaveFail );
      return false;
    }
    ok = true;
  }
  if ( !ok )
    return false;

  if ( mSaveWorldFile )
  {
    // the world file sits beside the image: "map.png" gets "map.pgw"
    const QFileInfo info( mFileName );
    const QString suffix = info.suffix();
    const QString worldSuffix = suffix.isEmpty() ? QStringLiteral( "wld" ) : QString( suffix.at( 0 ) ) + suffix.at( suffix.size() - 1 ) + QLatin1Char( 'w' );
    const QString worldFileName = info.absolutePath() + QLatin1Char( '/' ) + info.completeBaseName() + QLatin1Char( '.' ) + worldSuffix;
    QFile worldFile( worldFileName );
    if ( !worldFile.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    {
      mError = ImageSaveFail;
      emit errorOccurred( ImageSaveFail );
      return false;
    }
    QTextStream out( &worldFile );
    out << VlmMapSettingsUtils::worldFileContent( mMapSettings );
  }
  return true;
}

void VlmMapRendererTask::finished( bool result )
{
  if ( result )
    emit renderingComplete();
}
