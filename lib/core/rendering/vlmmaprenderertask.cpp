#include "vlmmaprenderertask.h"

#include "vlmannotation.h"
#include "vlmcoordinatetransform.h"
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
#include <QTextStream>

VlmMapRendererTask::VlmMapRendererTask( const VlmMapSettings &ms, const QString &fileName, const QString &fileFormat, bool forceRaster )
  : VlmTask( tr( "Saving as image" ) )
  , mMapSettings( ms )
  , mFileName( fileName )
  , mFileFormat( fileFormat.isEmpty() ? QStringLiteral( "PNG" ) : fileFormat )
  , mForceRaster( forceRaster )
{
}

VlmMapRendererTask::VlmMapRendererTask( const VlmMapSettings &ms, QPainter *p )
  : VlmTask( tr( "Rendering to painter" ) )
  , mMapSettings( ms )
  , mPainter( p )
{
}

VlmMapRendererTask::~VlmMapRendererTask() = default;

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
  if ( mAnnotations.isEmpty() )
    return;
  VlmRenderContext context = VlmRenderContext::fromMapSettings( mMapSettings );
  context.setPainter( painter );
  const QList<VlmMapLayer *> layers = mMapSettings.layers();
  const QSize size = mMapSettings.outputSize();
  // frame sizes and offsets are kept in pixels at 96 dpi
  const double pxScale = mMapSettings.outputDpi() / 96.0;
  for ( VlmAnnotation *annotation : qAsConst( mAnnotations ) )
  {
    if ( isCanceled() )
      return;
    if ( !annotation || !annotation->isVisible() )
      continue;
    // an annotation tied to a layer follows that layer's visibility in the map
    if ( annotation->mapLayer() && !layers.contains( annotation->mapLayer() ) )
      continue;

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
}

bool VlmMapRendererTask::run()
{
  QImage image;
  std::unique_ptr<QPainter> ownPainter;
  QPainter *painter = mPainter;
  if ( !painter )
  {
    const QSize size = mMapSettings.deviceOutputSize();
    if ( mMapSettings.hasValidSettings() && size.width() > 0 && size.height() > 0 )
      image = QImage( size, QImage::Format_ARGB32 );
    if ( image.isNull() )
    {
      mError = ImageAllocationFail;
      emit errorOccurred( ImageAllocationFail );
      return false;
    }
    image.setDevicePixelRatio( mMapSettings.devicePixelRatio() );
    image.setDotsPerMeterX( static_cast<int>( mMapSettings.outputDpi() / 0.0254 ) );
    image.setDotsPerMeterY( static_cast<int>( mMapSettings.outputDpi() / 0.0254 ) );
    image.fill( mMapSettings.backgroundColor().rgba() );
    ownPainter = std::make_unique<QPainter>( &image );
    painter = ownPainter.get();
  }

  {
    QMutexLocker lock( &mJobMutex );
    mJob = std::make_unique<VlmMapRendererCustomPainterJob>( mMapSettings, painter );
  }
  mJob->renderSynchronously();
  {
    QMutexLocker lock( &mJobMutex );
    mJob.reset();
  }
  if ( isCanceled() )
    return false;

  drawAnnotations( painter );
  drawDecorations( painter );

  if ( !ownPainter )
    return true;

  ownPainter->end();
  ownPainter.reset();
  QImageWriter writer( mFileName, mFileFormat.toLocal8Bit() );
  if ( !writer.write( image ) )
  {
    mError = ImageSaveFail;
    emit errorOccurred( ImageSaveFail );
    return false;
  }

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
