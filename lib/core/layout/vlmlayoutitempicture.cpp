/*
 * Loads an SVG or raster file into a layout item, sizes it against the item's frame and paints it,
 * optionally turned to follow a linked map. A new path, SVG colour or data-defined source goes
 * through refreshPicture to loadPicture, which fills mImage or mSvg and sets the flags that draw
 * reads. Natural sizes are worked out in millimetres and converted to layout units; only draw
 * turns them into pixels. In two resize modes recalculateSize changes the frame to suit the
 * picture instead. Signals of a linked map arrive at updateMapRotation, which feeds
 * setPictureRotation.
 */
#include "vlmlayoutitempicture.h"
#include "velm.h"
#include "vlmapplication.h"
#include "vlmexpressioncontext.h"
#include "vlmlayout.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmpathresolver.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsvgcache.h"
#include "vlmsymbollayerutils.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <cmath>

// The map item lives in its own files; the north arrow links to it when it is built in.
#if __has_include( "vlmlayoutitemmap.h" )
#include "vlmlayoutitemmap.h"
#include "vlmbearingutils.h"
#include "vlmproject.h"
// Marks code that needs VlmLayoutItemMap as a complete type. Without it linkedMap returns null and
// updateMapRotation leaves the picture's angle alone.
#define VLM_PICTURE_HAS_MAP_ITEM 1
#endif

namespace
{
  bool isRemoteSource( const QString &path )
  {
    return path.startsWith( QLatin1String( "http://" ), Qt::CaseInsensitive )
           || path.startsWith( QLatin1String( "https://" ), Qt::CaseInsensitive )
           || path.startsWith( QLatin1String( "ftp://" ), Qt::CaseInsensitive );
  }

  // Layout units per millimetre of the item's layout.
  double mmToLayoutUnits( const VlmLayout *layout )
  {
    // Inverts the converter's factor: a layout in centimetres has 10 mm to the unit, so one
    // millimetre becomes 0.1 units. Without a layout, millimetres are used unchanged.
    return layout ? 1.0 / VlmLayoutMeasurementConverter::toMillimetersFactor( layout->units(), 96.0 ) : 1.0;
  }
}

VlmLayoutItemPicture::VlmLayoutItemPicture( VlmLayout *layout )
  : VlmLayoutItem( layout )
{
  setBackgroundEnabled( false );
  // loadPicture passes the evaluated colours and width to the SVG cache, not the base ones, so
  // they need usable values before any data-defined refresh has run.
  mEvaluatedFillColor = mSvgFillColor;
  mEvaluatedStrokeColor = mSvgStrokeColor;
  mEvaluatedStrokeWidth = mSvgStrokeWidth;
  // A frame that changes size re-fits a picture whose frame follows it.
  connect( this, &VlmLayoutItem::sizePositionChanged, this, [this] { update(); } );
}

VlmLayoutItemPicture::~VlmLayoutItemPicture() = default;

VlmLayoutItemPicture *VlmLayoutItemPicture::create( VlmLayout *layout )
{
  return new VlmLayoutItemPicture( layout );
}

int VlmLayoutItemPicture::type() const
{
  return VlmLayoutItemRegistry::LayoutPicture;
}

QIcon VlmLayoutItemPicture::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mLayoutItemPicture.svg" ) );
}

void VlmLayoutItemPicture::setPicturePath( const QString &path )
{
  mSourcePath = path;
  refreshPicture();
}

QString VlmLayoutItemPicture::picturePath() const
{
  return mSourcePath;
}

void VlmLayoutItemPicture::refreshPicture( const VlmExpressionContext *context )
{
  QString source = mSourcePath;
  if ( mDataDefinedProperties.isActive( PictureSource ) )
  {
    const VlmExpressionContext itemContext = createExpressionContext();
    const VlmExpressionContext *evalContext = context ? context : &itemContext;
    bool ok = false;
    // If the evaluation fails, ok stays false and the stored path stands. A successful but blank
    // result is an empty path after trimming and clears the picture.
    const QString value = mDataDefinedProperties.valueAsString( PictureSource, *evalContext, source, &ok ).trimmed();
    if ( ok )
      source = value;
  }
  loadPicture( source );
}

// Drops the state of the previous picture first, so a failed load cannot leave an old image
// behind. Afterwards mLoaded is true for a decoded file, mPlaceholder for a source that failed,
// and neither for an empty path, in which case draw paints nothing.
void VlmLayoutItemPicture::loadPicture( const QString &path )
{
  mEvaluatedPath = path;
  mImage = QImage();
  mSvgContent.clear();
  mSvg.load( QByteArray() );
  mLoaded = false;
  mPlaceholder = false;
  mMode = FormatUnknown;

  if ( path.isEmpty() )
  {
    update();
    return;
  }

  // Web addresses are never fetched while a layout renders: they draw the placeholder.
  if ( !isRemoteSource( path ) )
  {
    QString local = path;
    if ( local.startsWith( QLatin1String( "file://" ) ) )
      local = local.mid( 7 );
    const QFileInfo info( local );
    if ( info.isFile() && info.isReadable() )
    {
      const bool svgName = info.suffix().compare( QLatin1String( "svg" ), Qt::CaseInsensitive ) == 0;
      if ( svgName )
      {
        // Colours and stroke width go into the SVG content itself, so a change to one of them
        // needs a reload, not just a repaint.
        mSvgContent = VlmApplication::svgCache()->svgContent( local, 100, mEvaluatedFillColor, mEvaluatedStrokeColor,
                      mEvaluatedStrokeWidth, 1.0 );
        if ( mSvg.load( mSvgContent ) && mSvg.isValid() )
        {
          mMode = FormatSVG;
          mLoaded = true;
        }
      }
      // Also reached by an .svg file that the SVG renderer rejected; the image reader then gets a
      // try at it.
      if ( !mLoaded )
      {
        QImageReader reader( local );
        reader.setAutoTransform( true );
        const QImage image = reader.read();
        if ( !image.isNull() )
        {
          mImage = image;
          mMode = FormatRaster;
          mLoaded = true;
        }
      }
    }
  }

  if ( !mLoaded )
  {
    // A missing, unreadable or remote source draws the placeholder picture.
    mPlaceholder = true;
    // The placeholder shares the renderer of real SVG files. As mImage is null here, draw falls
    // through to its SVG branch.
    mSvg.load( VlmSvgCache::placeholderSvg() );
    mMode = FormatUnknown;
  }
  // These modes size the frame from the picture, so this has to wait until mImage or mSvg holds
  // the new content.
  if ( mResizeMode == ZoomResizeFrame || mResizeMode == FrameToImageSize )
    recalculateSize();
  update();
  emit changed();
}

QSizeF VlmLayoutItemPicture::pictureSizeMm() const
{
  if ( mMode == FormatRaster && !mImage.isNull() )
  {
    // Images without a resolution are taken at 96 dots per inch.
    const double dpmX = mImage.dotsPerMeterX() > 0 ? mImage.dotsPerMeterX() : 96.0 / 0.0254;
    const double dpmY = mImage.dotsPerMeterY() > 0 ? mImage.dotsPerMeterY() : 96.0 / 0.0254;
    // Pixels divided by pixels per metre give metres: 192 pixels at 96 dots per inch are 0.0508 m,
    // returned as 50.8 mm.
    return QSizeF( mImage.width() / dpmX * 1000.0, mImage.height() / dpmY * 1000.0 );
  }
  if ( mSvg.isValid() )
  {
    QSizeF size = mSvg.defaultSize();
    if ( size.isEmpty() )
      size = mSvg.viewBoxF().size();
    // SVG user units are pixels at 96 dots per inch.
    return QSizeF( size.width() * 25.4 / 96.0, size.height() * 25.4 / 96.0 );
  }
  return QSizeF();
}

QSizeF VlmLayoutItemPicture::pictureSizeIn( QSizeF frame ) const
{
  const QSizeF natural = pictureSizeMm() * mmToLayoutUnits( mLayout );
  if ( natural.isEmpty() )
    return QSizeF();
  switch ( mResizeMode )
  {
    case Stretch:
      return frame;
    case Clip:
    case FrameToImageSize:
      return natural;
    case Zoom:
    case ZoomResizeFrame:
    {
      // The rotated picture's bounds fit the frame.
      QTransform rotation;
      rotation.rotate( mPictureRotation );
      const QRectF rotated = rotation.mapRect( QRectF( QPointF( 0, 0 ), natural ) );
      // The turned bounds are fitted, but the unturned size is scaled. A 40 x 20 picture at 90
      // degrees has bounds of 20 x 40; in a 100 x 100 frame the scale is min(5, 2.5) = 2.5, giving
      // 100 x 50, which fills the height once turned.
      const double scale = std::min( frame.width() / rotated.width(), frame.height() / rotated.height() );
      return natural * scale;
    }
  }
  return natural;
}

QSizeF VlmLayoutItemPicture::applyItemSizeConstraint( QSizeF targetSize )
{
  const QSizeF natural = pictureSizeMm() * mmToLayoutUnits( mLayout );
  if ( natural.isEmpty() )
    return targetSize;
  QTransform rotation;
  rotation.rotate( mPictureRotation );
  const QSizeF rotated = rotation.mapRect( QRectF( QPointF( 0, 0 ), natural ) ).size();
  if ( mResizeMode == FrameToImageSize )
    return rotated;
  if ( mResizeMode == ZoomResizeFrame && !rect().isEmpty() && !targetSize.isEmpty() )
  {
    // The frame keeps the picture's aspect ratio: the longer side of the request counts.
    const double ratio = rotated.width() / rotated.height();
    // With a ratio of 2, a request of 100 x 20 is too wide and becomes 100 x 50, while 60 x 60 is
    // too narrow and becomes 120 x 60. The missing side grows, so neither side ends up smaller
    // than requested.
    if ( targetSize.width() / targetSize.height() > ratio )
      return QSizeF( targetSize.width(), targetSize.width() / ratio );
    return QSizeF( targetSize.height() * ratio, targetSize.height() );
  }
  return targetSize;
}

void VlmLayoutItemPicture::recalculateSize()
{
  const QSizeF natural = pictureSizeMm() * mmToLayoutUnits( mLayout );
  if ( natural.isEmpty() )
    return;
  // The current frame is the starting point, except where it is empty or the picture alone decides
  // the size.
  QSizeF target = rect().size();
  if ( mResizeMode == FrameToImageSize || target.isEmpty() )
    target = natural;
  const QSizeF size = applyItemSizeConstraint( target );
  attemptResize( fromLayoutUnits( size, sizeWithUnits().units() ) );
  update();
}

// Whole turns are dropped and the sign is kept: 370 becomes 10 and -450 becomes -90. The new angle
// is stored before recalculateSize runs, because applyItemSizeConstraint reads it.
void VlmLayoutItemPicture::setPictureRotation( double rotation )
{
  const double old = mPictureRotation;
  mPictureRotation = std::fmod( rotation, 360.0 );
  if ( mResizeMode == ZoomResizeFrame || mResizeMode == FrameToImageSize )
    recalculateSize();
  update();
  if ( !vlmDoubleNear( old, mPictureRotation ) )
    emit pictureRotationChanged( mPictureRotation );
}

void VlmLayoutItemPicture::setResizeMode( ResizeMode mode )
{
  mResizeMode = mode;
  if ( mode == ZoomResizeFrame || mode == FrameToImageSize )
    recalculateSize();
  update();
}

void VlmLayoutItemPicture::setPictureAnchor( VlmLayoutItem::ReferencePoint anchor )
{
  mPictureAnchor = anchor;
  update();
}

// Leaves the evaluated colour to the data-defined refresh: an active override is evaluated with
// the new colour as its fallback, and the SVG is then rebuilt. The stroke setters work the same
// way.
void VlmLayoutItemPicture::setSvgFillColor( const QColor &color )
{
  mSvgFillColor = color;
  refreshDataDefinedProperty( PictureSvgBackgroundColor );
}

void VlmLayoutItemPicture::setSvgStrokeColor( const QColor &color )
{
  mSvgStrokeColor = color;
  refreshDataDefinedProperty( PictureSvgStrokeColor );
}

void VlmLayoutItemPicture::setSvgStrokeWidth( double width )
{
  mSvgStrokeWidth = width;
  refreshDataDefinedProperty( PictureSvgStrokeWidth );
}

// Colours and width are evaluated before the picture is refreshed, since loadPicture reads the
// evaluated values; the other order would build the SVG with stale ones.
void VlmLayoutItemPicture::refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property )
{
  const VlmExpressionContext context = createExpressionContext();
  const bool all = property == AllProperties;
  if ( all || property == PictureSvgBackgroundColor )
    mEvaluatedFillColor = mDataDefinedProperties.valueAsColor( PictureSvgBackgroundColor, context, mSvgFillColor );
  if ( all || property == PictureSvgStrokeColor )
    mEvaluatedStrokeColor = mDataDefinedProperties.valueAsColor( PictureSvgStrokeColor, context, mSvgStrokeColor );
  if ( all || property == PictureSvgStrokeWidth )
    mEvaluatedStrokeWidth = mDataDefinedProperties.valueAsDouble( PictureSvgStrokeWidth, context, mSvgStrokeWidth );
  if ( all || property == PictureSource || property == PictureSvgBackgroundColor || property == PictureSvgStrokeColor
       || property == PictureSvgStrokeWidth )
    refreshPicture( &context );
  VlmLayoutItem::refreshDataDefinedProperty( property );
}

void VlmLayoutItemPicture::setNorthMode( NorthMode mode )
{
  mNorthMode = mode;
  updateMapRotation();
}

void VlmLayoutItemPicture::setNorthOffset( double offset )
{
  mNorthOffset = offset;
  updateMapRotation();
}

void VlmLayoutItemPicture::draw( VlmLayoutItemRenderContext &context )
{
  QPainter *painter = context.renderContext().painter();
  if ( !painter || ( !mLoaded && !mPlaceholder ) )
    return;

  // The scale factor is in pixels per millimetre, so 25.4 times it is dots per inch. At 300 dpi it
  // is about 11.81, and a layout in centimetres gets about 118.1 pixels per unit.
  const double dpi = context.renderContext().scaleFactor() * 25.4;
  const double toPixels = context.renderContext().scaleFactor()
                          * ( mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), dpi ) : 1.0 );
  const QSizeF frame = rect().size();

  QSizeF picture;
  if ( mPlaceholder )
  {
    // The placeholder is a square as large as the frame allows, in its middle.
    const double side = std::min( frame.width(), frame.height() );
    picture = QSizeF( side, side );
  }
  else
  {
    picture = pictureSizeIn( frame );
  }
  if ( picture.isEmpty() )
    return;

  // The anchor places the picture in the frame; rotation turns it around its centre.
  double x = 0;
  double y = 0;
  // Stretch and FrameToImageSize start at the frame's origin. In a frame 100 wide, a picture 60
  // wide starts at x = 20 when centred and at 40 when anchored right. In Clip mode a centred
  // picture 140 wide starts at -20, so both sides are cut equally.
  if ( mPlaceholder || mResizeMode == Zoom || mResizeMode == ZoomResizeFrame || mResizeMode == Clip )
  {
    const ReferencePoint anchor = mPlaceholder ? Middle : mPictureAnchor;
    switch ( anchor )
    {
      case UpperMiddle:
      case Middle:
      case LowerMiddle:
        x = ( frame.width() - picture.width() ) / 2.0;
        break;
      case UpperRight:
      case MiddleRight:
      case LowerRight:
        x = frame.width() - picture.width();
        break;
      default:
        break;
    }
    switch ( anchor )
    {
      case MiddleLeft:
      case Middle:
      case MiddleRight:
        y = ( frame.height() - picture.height() ) / 2.0;
        break;
      case LowerLeft:
      case LowerMiddle:
      case LowerRight:
        y = frame.height() - picture.height();
        break;
      default:
        break;
    }
  }
  // pictureSizeIn made the turned bounds just fit the frame, which holds only while both centres
  // coincide. An anchor offset could push a corner into the clip, so the anchor counts only
  // without rotation.
  if ( ( mResizeMode == Zoom || mResizeMode == ZoomResizeFrame ) && !vlmDoubleNear( mPictureRotation, 0.0 ) )
  {
    // A rotated picture turns around the frame's centre.
    x = ( frame.width() - picture.width() ) / 2.0;
    y = ( frame.height() - picture.height() ) / 2.0;
  }

  painter->save();
  // Set before the painter is rotated, so the clip is the upright frame and not a turned one.
  if ( mResizeMode == Clip || mResizeMode == Zoom || mResizeMode == ZoomResizeFrame )
    painter->setClipRect( QRectF( 0, 0, frame.width() * toPixels, frame.height() * toPixels ) );
  const QRectF target( x * toPixels, y * toPixels, picture.width() * toPixels, picture.height() * toPixels );
  // The painter rotates about its origin, so the origin moves to the picture's centre and the
  // picture is drawn around it.
  painter->translate( target.center() );
  painter->rotate( mPictureRotation );
  const QRectF centred( -target.width() / 2.0, -target.height() / 2.0, target.width(), target.height() );
  if ( mMode == FormatRaster && !mImage.isNull() )
  {
    painter->setRenderHint( QPainter::SmoothPixmapTransform, true );
    painter->drawImage( centred, mImage );
  }
  else if ( mSvg.isValid() )
  {
    mSvg.render( painter, centred );
  }
  painter->restore();
}

// Reading the properties keeps only the map's uuid, as the map itself may not exist at that point;
// the link is made here. If no map matches, setLinkedMap gets null, clears the uuid and leaves the
// rotation that was read.
void VlmLayoutItemPicture::finalizeRestoreFromXml()
{
  VlmLayoutItem::finalizeRestoreFromXml();
  if ( !mRotationMapUuid.isEmpty() && mLayout )
  {
#ifdef VLM_PICTURE_HAS_MAP_ITEM
    setLinkedMap( qobject_cast<VlmLayoutItemMap *>( mLayout->itemByUuid( mRotationMapUuid, true ) ) );
#endif
  }
}

// Writes the base path and colours, not the evaluated ones, so a data-defined result is not baked
// into the saved item. Modes and anchor are stored as enum numbers, which makes the order of the
// enum values part of the format.
bool VlmLayoutItemPicture::writePropertiesToElement( QDomElement &element, QDomDocument &, const VlmReadWriteContext &context ) const
{
  element.setAttribute( QStringLiteral( "file" ), context.pathResolver().writePath( mSourcePath ) );
  element.setAttribute( QStringLiteral( "pictureWidth" ), QString::number( rect().width() ) );
  element.setAttribute( QStringLiteral( "pictureHeight" ), QString::number( rect().height() ) );
  element.setAttribute( QStringLiteral( "resizeMode" ), QString::number( mResizeMode ) );
  element.setAttribute( QStringLiteral( "anchorPoint" ), QString::number( mPictureAnchor ) );
  element.setAttribute( QStringLiteral( "svgFillColor" ), VlmSymbolLayerUtils::encodeColor( mSvgFillColor ) );
  element.setAttribute( QStringLiteral( "svgBorderColor" ), VlmSymbolLayerUtils::encodeColor( mSvgStrokeColor ) );
  element.setAttribute( QStringLiteral( "svgBorderWidth" ), QString::number( mSvgStrokeWidth ) );
  element.setAttribute( QStringLiteral( "pictureRotation" ), QString::number( mPictureRotation ) );
  element.setAttribute( QStringLiteral( "northMode" ), mNorthMode );
  element.setAttribute( QStringLiteral( "northOffset" ), QString::number( mNorthOffset ) );
  element.setAttribute( QStringLiteral( "mapUuid" ), mRotationMap ? mRotationMap->uuid() : QString() );
  return true;
}

// Sets the fields directly, since the colour setters would each reload the picture. The single
// refreshPicture comes last because loadPicture may size the frame from the resize mode and
// rotation read here.
bool VlmLayoutItemPicture::readPropertiesFromElement( const QDomElement &element, const QDomDocument &, const VlmReadWriteContext &context )
{
  const int resize = element.attribute( QStringLiteral( "resizeMode" ), QStringLiteral( "0" ) ).toInt();
  // Guards the cast: a number outside the enum, such as 9, becomes Zoom, and text that is not a
  // number reads as 0, which is Zoom too.
  mResizeMode = ( resize >= Zoom && resize <= FrameToImageSize ) ? static_cast<ResizeMode>( resize ) : Zoom;
  const int anchor = element.attribute( QStringLiteral( "anchorPoint" ), QString::number( UpperLeft ) ).toInt();
  mPictureAnchor = ( anchor >= UpperLeft && anchor <= LowerRight ) ? static_cast<ReferencePoint>( anchor ) : UpperLeft;
  mSvgFillColor = VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "svgFillColor" ), QStringLiteral( "255,255,255,255" ) ) );
  mSvgStrokeColor = VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "svgBorderColor" ), QStringLiteral( "0,0,0,255" ) ) );
  mSvgStrokeWidth = element.attribute( QStringLiteral( "svgBorderWidth" ), QStringLiteral( "0.2" ) ).toDouble();
  mPictureRotation = element.attribute( QStringLiteral( "pictureRotation" ), QStringLiteral( "0" ) ).toDouble();
  mNorthMode = element.attribute( QStringLiteral( "northMode" ), QStringLiteral( "0" ) ).toInt() == TrueNorth ? TrueNorth : GridNorth;
  mNorthOffset = element.attribute( QStringLiteral( "northOffset" ), QStringLiteral( "0" ) ).toDouble();
  mRotationMapUuid = element.attribute( QStringLiteral( "mapUuid" ) );
  disconnectFromMap();
  mRotationMap = nullptr;

  mEvaluatedFillColor = mSvgFillColor;
  mEvaluatedStrokeColor = mSvgStrokeColor;
  mEvaluatedStrokeWidth = mSvgStrokeWidth;
  mSourcePath = context.pathResolver().readPath( element.attribute( QStringLiteral( "file" ) ) );
  refreshPicture();
  return true;
}

// Linked map: the map item is reached through its own class only where it is built in.

void VlmLayoutItemPicture::setLinkedMap( VlmLayoutItemMap *map )
{
  // The old map has to be let go while mRotationMap still points to it, or its signals would go on
  // turning this picture.
  disconnectFromMap();
#ifdef VLM_PICTURE_HAS_MAP_ITEM
  mRotationMap = map;
#else
  Q_UNUSED( map )
  mRotationMap = nullptr;
#endif
  mRotationMapUuid = mRotationMap ? mRotationMap->uuid() : QString();
  connectToMap();
  updateMapRotation();
}

VlmLayoutItemMap *VlmLayoutItemPicture::linkedMap() const
{
#ifdef VLM_PICTURE_HAS_MAP_ITEM
  return qobject_cast<VlmLayoutItemMap *>( mRotationMap.data() );
#else
  return nullptr;
#endif
}

void VlmLayoutItemPicture::connectToMap()
{
  if ( !mRotationMap )
    return;
  // By signature, so that this file needs nothing of the map item's declaration.
  connect( mRotationMap.data(), SIGNAL( mapRotationChanged( double ) ), this, SLOT( updateMapRotation() ) );
  // True north depends on the map's centre, so a moved extent can change the angle even when the
  // map's rotation stays the same.
  connect( mRotationMap.data(), SIGNAL( extentChanged() ), this, SLOT( updateMapRotation() ) );
}

void VlmLayoutItemPicture::disconnectFromMap()
{
  if ( mRotationMap )
    disconnect( mRotationMap.data(), nullptr, this, nullptr );
}

void VlmLayoutItemPicture::updateMapRotation()
{
#ifdef VLM_PICTURE_HAS_MAP_ITEM
  VlmLayoutItemMap *map = linkedMap();
  if ( !map )
    return;
  double rotation = map->mapRotation();
  if ( mNorthMode == TrueNorth && mLayout && mLayout->project() )
  {
    // The arrow points to the pole at the map's centre, not up the grid.
    // Where no bearing can be found (no reference system, a point outside its area) the
    // arrow keeps to grid north rather than letting the failure leave this slot.
    try
    {
      // If this throws, the addition has not taken place and rotation still holds the map's own
      // angle.
      rotation += VlmBearingUtils::bearingTrueNorth( map->crs(), mLayout->project()->transformContext(), map->extent().center() );
    }
    catch ( ... )
    {
    }
  }
  // A map at 30 degrees with a bearing of -2 and an offset of 5 gives 33. This replaces an angle
  // set by hand, and setPictureRotation drops whole turns and resizes the frame where the mode
  // asks for it.
  setPictureRotation( rotation + mNorthOffset );
#endif
}
