/*
 * Fills polygons with a repeated raster image by turning the image file into a brush and placing
 * that brush for each polygon. startRender() prepares the expressions, builds the brush and then
 * starts the stroke if there is one; stopRender() ends the stroke. brushTransform() then decides
 * where the tiles begin and how they are turned. The settings travel as a string map: properties()
 * writes it, create() reads it, and resolvePaths() rewrites the image path inside such a map.
 */
#include "vlmrasterfillsymbollayer.h"
#include "vlmapplication.h"
#include "vlmimagecache.h"
#include "vlmlinesymbol.h"
#include "vlmpathresolver.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>

VlmRasterFillSymbolLayer::VlmRasterFillSymbolLayer( const QString &imageFilePath )
  : mImageFilePath( imageFilePath )
{}

VlmRasterFillSymbolLayer::~VlmRasterFillSymbolLayer() = default;

// A key that is absent leaves the member at its default, so a partial map is fine. The caller
// receives a newly allocated layer.
VlmSymbolLayer *VlmRasterFillSymbolLayer::create( const QMap<QString, QString> &props )
{
  auto *layer = new VlmRasterFillSymbolLayer( props.value( QStringLiteral( "imageFile" ) ) );
  // Only the number of Viewport selects that mode. Other numbers, and text that toInt() reads as
  // 0, fall back to Feature.
  if ( props.contains( QStringLiteral( "coordinate_mode" ) ) )
    layer->setCoordinateMode( props.value( QStringLiteral( "coordinate_mode" ) ).toInt() == Viewport ? Viewport : Feature );
  if ( props.contains( QStringLiteral( "alpha" ) ) )
    layer->setOpacity( props.value( QStringLiteral( "alpha" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "offset" ) ) )
    layer->setOffset( VlmSymbolLayerUtils::decodePoint( props.value( QStringLiteral( "offset" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    layer->setOffsetUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    layer->setOffsetMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "width" ) ) )
    layer->setWidth( props.value( QStringLiteral( "width" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "width_unit" ) ) )
    layer->setWidthUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "width_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "width_map_unit_scale" ) ) )
    layer->setWidthMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "width_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "angle" ) ) )
    layer->setAngle( props.value( QStringLiteral( "angle" ) ).toDouble() );
  // Runs after the plain settings have been read, on the same map.
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

void VlmRasterFillSymbolLayer::resolvePaths( QMap<QString, QString> &properties, const VlmPathResolver &pathResolver, bool saving )
{
  auto it = properties.find( QStringLiteral( "imageFile" ) );
  // Image data embedded in the property after "base64:" is not a file path, so it must stay as it
  // is in both directions. The map is edited in place.
  if ( it == properties.end() || it.value().startsWith( QLatin1String( "base64:" ) ) )
    return;
  it.value() = saving ? pathResolver.writePath( it.value() ) : pathResolver.readPath( it.value() );
}

QMap<QString, QString> VlmRasterFillSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  map[QStringLiteral( "imageFile" )] = mImageFilePath;
  // The mode is stored as its enum number, 0 for Feature and 1 for Viewport, which is what
  // create() compares against.
  map[QStringLiteral( "coordinate_mode" )] = QString::number( mCoordinateMode );
  map[QStringLiteral( "alpha" )] = QString::number( mOpacity );
  map[QStringLiteral( "offset" )] = VlmSymbolLayerUtils::encodePoint( mOffset );
  map[QStringLiteral( "offset_unit" )] = VlmUnitTypes::encodeUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetMapUnitScale );
  map[QStringLiteral( "angle" )] = QString::number( mAngle );
  map[QStringLiteral( "width" )] = QString::number( mWidth );
  map[QStringLiteral( "width_unit" )] = VlmUnitTypes::encodeUnit( mWidthUnit );
  map[QStringLiteral( "width_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mWidthMapUnitScale );
  return map;
}

VlmRasterFillSymbolLayer *VlmRasterFillSymbolLayer::clone() const
{
  return new VlmRasterFillSymbolLayer( *this );
}

bool VlmRasterFillSymbolLayer::setSubSymbol( VlmSymbol *symbol )
{
  // The call takes ownership of the symbol even though it is refused, so the caller must not use
  // or delete it afterwards.
  delete symbol;
  return false;
}

void VlmRasterFillSymbolLayer::setImageFilePath( const QString &imagePath )
{
  mImageFilePath = imagePath;
}

void VlmRasterFillSymbolLayer::setCoordinateMode( FillCoordinateMode mode )
{
  mCoordinateMode = mode;
}

void VlmRasterFillSymbolLayer::setOpacity( double opacity )
{
  // Keeps the opacity in 0-1: 1.7 becomes 1 and -0.2 becomes 0.
  mOpacity = std::min( 1.0, std::max( 0.0, opacity ) );
}

void VlmRasterFillSymbolLayer::applyPattern( VlmSymbolRenderContext &context )
{
  const VlmRenderContext &rc = context.renderContext();
  // An empty size stands for the image's own size. It stays empty when no width is set, when the
  // original size is unknown, or when the converted width falls outside the range accepted below.
  QSize size;
  if ( mWidth > 0 )
  {
    const QSize original = VlmApplication::imageCache()->originalSize( mImageFilePath );
    const double w = rc.convertToPainterUnits( mWidth, mWidthUnit, mWidthMapUnitScale );
    // The height follows from the proportions of the original: a 400 x 100 image drawn 50 wide
    // becomes 50 x 13, as 12.5 is rounded up. A very flat image, say 1000 x 2 drawn 100 wide,
    // would round to height 0, so at least one row is kept.
    if ( original.isValid() && w >= 1 && w < 20000 )
      size = QSize( qRound( w ), std::max( 1, qRound( w * original.height() / original.width() ) ) );
  }
  bool fits = false;
  const QImage image = VlmApplication::imageCache()->pathAsImage( mImageFilePath, size, true, mOpacity, fits );
  // A missing or unreadable image draws no fill; the stroke is still drawn.
  mBrush = image.isNull() ? QBrush( Qt::NoBrush ) : QBrush( image );
}

void VlmRasterFillSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  prepareExpressions( context );
  // The brush is built here because the width can be converted to painter units only with a render
  // context at hand.
  applyPattern( context );
  if ( mStroke )
    mStroke->startRender( context.renderContext(), context.fields() );
}

void VlmRasterFillSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  if ( mStroke )
    mStroke->stopRender( context.renderContext() );
}

void VlmRasterFillSymbolLayer::applyDataDefinedSettings( VlmSymbolRenderContext &context )
{
  if ( mBrush.style() == Qt::NoBrush && !mImageFilePath.isEmpty() )
    applyPattern( context );
}

QTransform VlmRasterFillSymbolLayer::brushTransform( const QPolygonF &points, VlmSymbolRenderContext &context ) const
{
  const VlmRenderContext &rc = context.renderContext();
  QPointF origin( rc.convertToPainterUnits( mOffset.x(), mOffsetUnit, mOffsetMapUnitScale ),
                  rc.convertToPainterUnits( mOffset.y(), mOffsetUnit, mOffsetMapUnitScale ) );
  // Feature mode ties the tiles to the polygon, Viewport mode to the painter's origin. With an
  // offset of (3, 2) painter units and a polygon whose bounding box starts at (100, 50), the
  // origin is (103, 52) in Feature mode and (3, 2) in Viewport mode.
  if ( mCoordinateMode == Feature )
    origin += points.boundingRect().topLeft();
  QTransform t;
  // The order matters: with translate() called before rotate(), the image turns about its own
  // origin and is then moved there. The other way round the offset itself would be rotated about
  // the painter's origin.
  t.translate( origin.x(), origin.y() );
  if ( !qFuzzyIsNull( mAngle ) )
    t.rotate( mAngle );
  return t;
}

double VlmRasterFillSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  return VlmImageFillSymbolLayer::estimateMaxBleed( context );
}
