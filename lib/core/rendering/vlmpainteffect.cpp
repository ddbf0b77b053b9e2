#include "vlmpainteffect.h"

#include "vlmimageoperation.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

#include <QMutex>
#include <QPaintDevice>

#include <vector>

#include <cmath>

namespace
{
  // The resolution at which pictures record their drawing: that of QPicture itself.
  int pictureDpi()
  {
    static const int dpi = QPicture().logicalDpiX();
    return dpi > 0 ? dpi : 96;
  }

  // The largest source image an effect renders: beyond it the picture is cut to the area
  // around the painter's device, so that a drawing far outside the output never allocates
  // unbounded memory.
  constexpr double MAX_IMAGE_SIDE = 16384;
  constexpr double MAX_IMAGE_AREA = 64.0 * 1024 * 1024;

  // The painters that intercept drawing between begin() and end(). A render context may keep
  // pointing at one after its effect ended out of order or went away, so they are never freed:
  // ended painters return to a pool and are reused, and a stale pointer reaches an inactive
  // painter (drawing with it does nothing) instead of freed memory.
  QMutex sPainterPoolMutex;
  std::vector<QPainter *> sPainterPool;

  QPainter *acquireInterceptionPainter()
  {
    QMutexLocker locker( &sPainterPoolMutex );
    if ( sPainterPool.empty() )
      return new QPainter();
    QPainter *p = sPainterPool.back();
    sPainterPool.pop_back();
    return p;
  }

  void releaseInterceptionPainter( QPainter *painter )
  {
    if ( !painter )
      return;
    if ( painter->isActive() )
      painter->end();
    QMutexLocker locker( &sPainterPoolMutex );
    sPainterPool.push_back( painter );
  }
}

VlmPaintEffect::VlmPaintEffect( const VlmPaintEffect &other )
  : VlmDeletionNotice()
  , mEnabled( other.mEnabled )
  , mDrawMode( other.mDrawMode )
  , mRequiresQPainterDpiFix( other.mRequiresQPainterDpiFix )
{
}

VlmPaintEffect::~VlmPaintEffect()
{
  delete mSourceImage;
  // deleted between begin() and end(): the interception painter goes back to the pool
  releaseInterceptionPainter( mEffectPainter );
  delete mTempPicture;
}

void VlmPaintEffect::setEnabled( bool enabled )
{
  mEnabled = enabled;
}

void VlmPaintEffect::setDrawMode( DrawMode drawMode )
{
  mDrawMode = drawMode;
}

bool VlmPaintEffect::saveProperties( QDomDocument &doc, QDomElement &element ) const
{
  if ( element.isNull() )
    return false;
  QDomElement effectElement = doc.createElement( QStringLiteral( "effect" ) );
  effectElement.setAttribute( QStringLiteral( "type" ), type() );
  const QMap<QString, QString> props = properties();
  for ( auto it = props.constBegin(); it != props.constEnd(); ++it )
  {
    QDomElement prop = doc.createElement( QStringLiteral( "prop" ) );
    prop.setAttribute( QStringLiteral( "k" ), it.key() );
    prop.setAttribute( QStringLiteral( "v" ), it.value() );
    effectElement.appendChild( prop );
  }
  element.appendChild( effectElement );
  return true;
}

bool VlmPaintEffect::readProperties( const QDomElement &element )
{
  if ( element.isNull() )
    return false;
  QMap<QString, QString> props;
  for ( QDomElement prop = element.firstChildElement( QStringLiteral( "prop" ) ); !prop.isNull(); prop = prop.nextSiblingElement( QStringLiteral( "prop" ) ) )
    props.insert( prop.attribute( QStringLiteral( "k" ) ), prop.attribute( QStringLiteral( "v" ) ) );
  readProperties( props );
  return true;
}

void VlmPaintEffect::render( QPicture &picture, VlmRenderContext &context )
{
  // a new source: the image of the previous one is stale
  delete mSourceImage;
  mSourceImage = nullptr;
  mPicture = &picture;
  if ( context.painter() )
    draw( context );
  mPicture = nullptr;
  delete mSourceImage;
  mSourceImage = nullptr;
}

void VlmPaintEffect::begin( VlmRenderContext &context )
{
  if ( !mEnabled || mEffectPainter )
    return;
  mPrevPainter = context.painter();
  // handed out by source() to a Python draw(), deleted by end(): it tells of its deletion
  mTempPicture = new VlmNoticed<QPicture>();
  mEffectPainter = acquireInterceptionPainter();
  mEffectPainter->begin( mTempPicture );
  if ( mPrevPainter )
    mEffectPainter->setRenderHints( mPrevPainter->renderHints() );
  context.setPainter( mEffectPainter );
}

void VlmPaintEffect::end( VlmRenderContext &context )
{
  if ( !mEffectPainter )
    return;
  // only the context that begin() redirected gets its painter back and the result; another
  // context (begin() and end() given different ones) ends the interception without drawing
  const bool ours = context.painter() == mEffectPainter;
  releaseInterceptionPainter( mEffectPainter );
  mEffectPainter = nullptr;
  if ( !ours )
  {
    mPrevPainter = nullptr;
    delete mTempPicture;
    mTempPicture = nullptr;
    return;
  }
  context.setPainter( mPrevPainter );
  mPrevPainter = nullptr;
  QPicture *picture = mTempPicture;
  mTempPicture = nullptr;
  if ( context.painter() )
  {
    context.painter()->save();
    render( *picture, context );
    context.painter()->restore();
  }
  delete picture;
}

void VlmPaintEffect::fixQPictureDpi( QPainter *painter ) const
{
  // QPicture replays its drawing scaled from its own resolution to the device's; scaling the
  // painter by the inverse keeps one recorded unit one device pixel
  if ( !painter || !painter->device() )
    return;
  const int deviceX = painter->device()->logicalDpiX();
  const int deviceY = painter->device()->logicalDpiY();
  if ( deviceX <= 0 || deviceY <= 0 )
    return;
  painter->scale( static_cast<double>( pictureDpi() ) / deviceX, static_cast<double>( pictureDpi() ) / deviceY );
}

void VlmPaintEffect::drawSource( QPainter &painter )
{
  if ( !mPicture )
    return;
  if ( mRequiresQPainterDpiFix )
  {
    painter.save();
    fixQPictureDpi( &painter );
    painter.drawPicture( 0, 0, *mPicture );
    painter.restore();
  }
  else
    painter.drawPicture( 0, 0, *mPicture );
}

QRectF VlmPaintEffect::boundingRect( const QRectF &rect, const VlmRenderContext & ) const
{
  return rect;
}

QRectF VlmPaintEffect::imageBoundingRect( const VlmRenderContext &context ) const
{
  if ( !mPicture )
    return QRectF();
  return boundingRect( QRectF( mPicture->boundingRect() ), context );
}

QPointF VlmPaintEffect::imageOffset( const VlmRenderContext &context ) const
{
  if ( mSourceImage )
    return mSourceImageOffset;
  return imageBoundingRect( context ).topLeft();
}

QImage *VlmPaintEffect::sourceAsImage( VlmRenderContext &context )
{
  if ( mSourceImage )
    return mSourceImage;
  if ( !mPicture )
    return nullptr;
  QRectF bounds = imageBoundingRect( context ).toAlignedRect();
  if ( bounds.isEmpty() )
    return nullptr;
  if ( bounds.width() > MAX_IMAGE_SIDE || bounds.height() > MAX_IMAGE_SIDE || bounds.width() * bounds.height() > MAX_IMAGE_AREA )
  {
    // only the part near the output can show: keep the device area grown by half its size
    QRectF device;
    if ( const QPainter *p = context.painter() )
    {
      if ( p->device() )
      {
        const QRectF deviceRect( 0, 0, p->device()->width(), p->device()->height() );
        device = p->transform().inverted().mapRect( deviceRect );
        device.adjust( -device.width() / 2, -device.height() / 2, device.width() / 2, device.height() / 2 );
      }
    }
    bounds = bounds.intersected( device ).toAlignedRect();
    if ( bounds.isEmpty() || bounds.width() > MAX_IMAGE_SIDE || bounds.height() > MAX_IMAGE_SIDE
         || bounds.width() * bounds.height() > MAX_IMAGE_AREA )
      return nullptr;
  }
  // handed out to a Python draw(), deleted as the drawing ends: it tells of its deletion
  mSourceImage = new VlmNoticed<QImage>( static_cast<int>( bounds.width() ), static_cast<int>( bounds.height() ), QImage::Format_ARGB32_Premultiplied );
  mSourceImage->fill( Qt::transparent );
  mSourceImageOffset = bounds.topLeft();
  QPainter p( mSourceImage );
  p.setRenderHint( QPainter::Antialiasing );
  p.translate( -bounds.topLeft() );
  fixQPictureDpi( &p );
  p.drawPicture( 0, 0, *mPicture );
  p.end();
  return mSourceImage;
}

void VlmEffectPropertyReader::read( const char *key, int &target ) const
{
  bool ok = false;
  const int v = mProps.value( QLatin1String( key ) ).toInt( &ok );
  if ( ok )
    target = v;
}

void VlmEffectPropertyReader::read( const char *key, double &target ) const
{
  bool ok = false;
  const double v = mProps.value( QLatin1String( key ) ).toDouble( &ok );
  if ( ok )
    target = v;
}

void VlmEffectPropertyReader::read( const char *key, bool &target ) const
{
  bool ok = false;
  const int v = mProps.value( QLatin1String( key ) ).toInt( &ok );
  if ( ok )
    target = v != 0;
}

void VlmEffectPropertyReader::read( const char *key, QColor &target ) const
{
  if ( mProps.contains( QLatin1String( key ) ) )
    target = VlmSymbolLayerUtils::decodeColor( mProps.value( QLatin1String( key ) ) );
}

void VlmEffectPropertyReader::read( const char *key, QPainter::CompositionMode &target ) const
{
  int mode = static_cast<int>( target );
  read( key, mode );
  target = static_cast<QPainter::CompositionMode>( mode );
}

void VlmEffectPropertyReader::read( const char *key, VlmUnitTypes::RenderUnit &target ) const
{
  if ( mProps.contains( QLatin1String( key ) ) )
    target = VlmUnitTypes::decodeRenderUnit( mProps.value( QLatin1String( key ) ) );
}

void VlmEffectPropertyReader::read( const char *key, VlmMapUnitScale &target ) const
{
  if ( mProps.contains( QLatin1String( key ) ) )
    target = VlmSymbolLayerUtils::decodeMapUnitScale( mProps.value( QLatin1String( key ) ) );
}

void VlmEffectPropertyWriter::write( const char *key, int value )
{
  mProps.insert( QLatin1String( key ), QString::number( value ) );
}

void VlmEffectPropertyWriter::write( const char *key, double value )
{
  mProps.insert( QLatin1String( key ), QString::number( value ) );
}

void VlmEffectPropertyWriter::write( const char *key, bool value )
{
  mProps.insert( QLatin1String( key ), value ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
}

void VlmEffectPropertyWriter::write( const char *key, const QColor &value )
{
  mProps.insert( QLatin1String( key ), VlmSymbolLayerUtils::encodeColor( value ) );
}

void VlmEffectPropertyWriter::write( const char *key, QPainter::CompositionMode value )
{
  write( key, static_cast<int>( value ) );
}

void VlmEffectPropertyWriter::write( const char *key, VlmUnitTypes::RenderUnit value )
{
  mProps.insert( QLatin1String( key ), VlmUnitTypes::encodeUnit( value ) );
}

void VlmEffectPropertyWriter::write( const char *key, const VlmMapUnitScale &value )
{
  mProps.insert( QLatin1String( key ), VlmSymbolLayerUtils::encodeMapUnitScale( value ) );
}

void vlmDrawEffectImage( QPainter *painter, const QPointF &at, QImage &image, double opacity, QPainter::CompositionMode mode )
{
  VlmImageOperation::multiplyOpacity( image, opacity );
  painter->save();
  painter->setCompositionMode( mode );
  painter->drawImage( at, image );
  painter->restore();
}

void vlmWriteEffectBase( const VlmPaintEffect &effect, QMap<QString, QString> &props )
{
  props.insert( QStringLiteral( "enabled" ), effect.enabled() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  props.insert( QStringLiteral( "draw_mode" ), QString::number( static_cast<int>( effect.drawMode() ) ) );
}

void vlmReadEffectBase( VlmPaintEffect &effect, const QMap<QString, QString> &props )
{
  bool ok = false;
  const int enabled = props.value( QStringLiteral( "enabled" ) ).toInt( &ok );
  if ( ok )
    effect.setEnabled( enabled != 0 );
  const int mode = props.value( QStringLiteral( "draw_mode" ) ).toInt( &ok );
  if ( ok && mode >= VlmPaintEffect::Modifier && mode <= VlmPaintEffect::ModifyAndRender )
    effect.setDrawMode( static_cast<VlmPaintEffect::DrawMode>( mode ) );
}

//
// VlmDrawSourceEffect
//

VlmPaintEffect *VlmDrawSourceEffect::create( const QMap<QString, QString> &map )
{
  VlmDrawSourceEffect *effect = new VlmDrawSourceEffect();
  effect->readProperties( map );
  return effect;
}

VlmDrawSourceEffect *VlmDrawSourceEffect::clone() const
{
  return new VlmDrawSourceEffect( *this );
}

QMap<QString, QString> VlmDrawSourceEffect::properties() const
{
  QMap<QString, QString> props;
  vlmWriteEffectBase( *this, props );
  VlmEffectPropertyWriter w( props );
  w.write( "opacity", mOpacity );
  w.write( "blend_mode", mBlendMode );
  return props;
}

void VlmDrawSourceEffect::readProperties( const QMap<QString, QString> &props )
{
  vlmReadEffectBase( *this, props );
  const VlmEffectPropertyReader r( props );
  r.read( "opacity", mOpacity );
  r.read( "blend_mode", mBlendMode );
}

void VlmDrawSourceEffect::draw( VlmRenderContext &context )
{
  QPainter *painter = context.painter();
  if ( !painter || !source() )
    return;
  if ( mOpacity >= 1.0 && mBlendMode == QPainter::CompositionMode_SourceOver )
  {
    // nothing changes the picture: it is drawn as vectors
    drawSource( *painter );
    return;
  }
  QImage *image = sourceAsImage( context );
  if ( !image )
    return;
  QImage copy = *image;
  vlmDrawEffectImage( painter, imageOffset( context ), copy, mOpacity, mBlendMode );
}

//
// VlmEffectPainter
//

VlmEffectPainter::VlmEffectPainter( VlmRenderContext &renderContext )
  : mRenderContext( &renderContext )
{
  mPainter = renderContext.painter();
  if ( mPainter )
    mPainter->save();
}

VlmEffectPainter::VlmEffectPainter( VlmRenderContext &renderContext, VlmPaintEffect *effect )
  : mRenderContext( &renderContext )
  , mEffect( effect )
{
  mPainter = renderContext.painter();
  if ( mPainter )
    mPainter->save();
  if ( mEffect )
  {
    mEffect->begin( *mRenderContext );
    mBegan = mRenderContext->painter() != mPainter;
  }
}

VlmEffectPainter::VlmEffectPainter( const VlmEffectPainter &other )
  : mRenderContext( other.mRenderContext )
  , mEffect( other.mEffect )
  , mPainter( other.mPainter )
  , mOwnsState( false )
  , mBegan( false )
{
}

void VlmEffectPainter::setEffect( VlmPaintEffect *effect )
{
  if ( !mOwnsState || mEffect == effect )
    return;
  // only an interception this painter started is ended here (an effect already running on
  // the context belongs to whoever began it)
  if ( mEffect && mBegan )
    mEffect->end( *mRenderContext );
  // whatever the effect's end() did, the next effect starts from the context's own painter
  mRenderContext->setPainter( mPainter );
  mEffect = effect;
  mBegan = false;
  if ( mEffect )
  {
    mEffect->begin( *mRenderContext );
    mBegan = mRenderContext->painter() != mPainter;
  }
}

VlmEffectPainter::~VlmEffectPainter()
{
  // a copy refers to the same painter state but never ends the effect or restores twice
  if ( !mOwnsState )
    return;
  if ( mEffect && mBegan )
    mEffect->end( *mRenderContext );
  mRenderContext->setPainter( mPainter );
  if ( mPainter )
    mPainter->restore();
}
