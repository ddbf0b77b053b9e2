/*
 * Holds the state that annotation kinds have in common and draws the frame around content that a
 * subclass supplies. Setters change one property and emit signals, so that views can move or
 * repaint the item. render() paints the fill, then hands the area inside the margins to the
 * subclass through renderAnnotation(), and drawDocument() helps with rich text there. _writeXml()
 * and _readXml() store and restore the shared state, while copyCommonProperties() carries it to
 * another annotation. Frame sizes are kept in 96 dpi pixels, but margins are multiplied by the
 * context's scale factor directly.
 */
#include "vlmannotation.h"

#include "vlmmaplayer.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

#include <QDomDocument>
#include <QDomElement>
#include <QPainter>
#include <QTextDocument>

// Both symbols exist from the start: the marker uses the defaults of an empty property map, the
// frame an opaque white fill with a solid black outline.
VlmAnnotation::VlmAnnotation( QObject *parent )
  : QObject( parent )
  , mMarkerSymbol( VlmMarkerSymbol::createSimple( QMap<QString, QString>() ) )
{
  QMap<QString, QString> props;
  props.insert( QStringLiteral( "color" ), QStringLiteral( "255,255,255,255" ) );
  props.insert( QStringLiteral( "style" ), QStringLiteral( "solid" ) );
  props.insert( QStringLiteral( "outline_style" ), QStringLiteral( "solid" ) );
  props.insert( QStringLiteral( "outline_color" ), QStringLiteral( "0,0,0,255" ) );
  mFillSymbol.reset( VlmFillSymbol::createSimple( props ) );
}

// Setting the current value again emits nothing, unlike the position setters, which emit moved()
// on each call.
void VlmAnnotation::setVisible( bool visible )
{
  if ( mVisible == visible )
    return;
  mVisible = visible;
  emit appearanceChanged();
}

void VlmAnnotation::setHasFixedMapPosition( bool fixed )
{
  mHasFixedMapPosition = fixed;
  emit moved();
}

void VlmAnnotation::setMapPosition( const VlmPointXY &position )
{
  mMapPosition = position;
  emit moved();
}

void VlmAnnotation::setMapPositionCrs( const VlmCoordinateReferenceSystem &crs )
{
  mMapPositionCrs = crs;
  emit moved();
}

void VlmAnnotation::setRelativePosition( QPointF position )
{
  mRelativePosition = position;
  emit moved();
}

// Emits both signals, since the offset shifts the frame and also changes how it looks relative to
// its reference point.
void VlmAnnotation::setFrameOffsetFromReferencePoint( QPointF offset )
{
  mOffsetFromReferencePoint = offset;
  emit moved();
  emit appearanceChanged();
}

// Each dimension is raised to the subclass's minimum separately. With the default minimum of 0 by
// 0, a request of -5 by 20 is stored as 0 by 20. An invalid minimum counts as zero, so a stored
// dimension does not go negative through this setter.
void VlmAnnotation::setFrameSize( QSizeF size )
{
  const QSizeF minSize = minimumFrameSize();
  mFrameSize = QSizeF( std::max( size.width(), minSize.isValid() ? minSize.width() : 0.0 ),
                       std::max( size.height(), minSize.isValid() ? minSize.height() : 0.0 ) );
  emit appearanceChanged();
}

void VlmAnnotation::setContentsMargin( const VlmMargins &margins )
{
  mContentsMargins = margins;
  emit appearanceChanged();
}

void VlmAnnotation::setFillSymbol( VlmFillSymbol *symbol )
{
  // Resetting a unique_ptr to the pointer it already holds would delete the symbol and leave it
  // dangling, so the same symbol is ignored. A null symbol is accepted, and render() then draws no
  // background.
  if ( symbol == mFillSymbol.get() )
    return;
  mFillSymbol.reset( symbol );
  emit appearanceChanged();
}

void VlmAnnotation::setMarkerSymbol( VlmMarkerSymbol *symbol )
{
  // The same guard as for the fill symbol: the annotation owns the marker and must not delete it
  // while keeping its address.
  if ( symbol == mMarkerSymbol.get() )
    return;
  mMarkerSymbol.reset( symbol );
  emit appearanceChanged();
}

// The layer is held weakly and not owned; when it is deleted, the pointer becomes null by itself.
void VlmAnnotation::setMapLayer( VlmMapLayer *layer )
{
  mMapLayer = layer;
  emit mapLayerChanged();
}

// Emits no signal. It is virtual, so a subclass that derives content from the feature can override
// it.
void VlmAnnotation::setAssociatedFeature( const VlmFeature &feature )
{
  mFeature = feature;
}

QSizeF VlmAnnotation::minimumFrameSize() const
{
  return QSizeF( 0, 0 );
}

// Draws from the painter's current origin and does nothing without a painter. Neither mVisible nor
// the marker symbol is consulted here.
void VlmAnnotation::render( VlmRenderContext &context ) const
{
  QPainter *painter = context.painter();
  if ( !painter )
    return;

  painter->save();
  // the frame size is kept in pixels at 96 dpi; scale it to the device
  const double scale = context.scaleFactor() > 0 ? context.scaleFactor() * 25.4 / 96.0 : 1.0;
  // At 300 dpi the scale factor is about 11.81 dots per millimetre, so scale is 3.125 and a 50
  // pixel frame becomes 156.25 device units wide.
  const QSizeF size( mFrameSize.width() * scale, mFrameSize.height() * scale );
  if ( mFillSymbol && size.width() > 0 && size.height() > 0 )
  {
    const QPolygonF frame( QRectF( QPointF( 0, 0 ), size ) );
    // The symbol has to be started before it renders and stopped afterwards, with the same
    // context.
    mFillSymbol->startRender( context );
    mFillSymbol->renderPolygon( frame, nullptr, nullptr, context );
    mFillSymbol->stopRender( context );
  }

  // Margins use the plain factor without the 25.4 / 96 conversion. With a factor of 4, a 50 pixel
  // frame is about 52.9 units wide, and margins of 5 on both sides take 40, leaving about 12.9.
  const double f = context.scaleFactor() > 0 ? context.scaleFactor() : 1.0;
  const double left = mContentsMargins.left() * f;
  const double top = mContentsMargins.top() * f;
  const QSizeF inner( size.width() - left - mContentsMargins.right() * f,
                      size.height() - top - mContentsMargins.bottom() * f );
  // Margins that use up the frame leave no content area, so the subclass is not called; the
  // background has been drawn by then.
  if ( inner.width() > 0 && inner.height() > 0 )
  {
    // Translating first puts the subclass's origin at the content corner, and the clip rectangle
    // is given in those coordinates. Intersecting keeps a clip that the caller had already set.
    painter->translate( left, top );
    painter->setClipRect( QRectF( QPointF( 0, 0 ), inner ), Qt::IntersectClip );
    renderAnnotation( context, inner );
  }
  painter->restore();
}

void VlmAnnotation::_writeXml( QDomElement &itemElem, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  if ( itemElem.isNull() )
    return;
  QDomElement annotationElem = doc.createElement( QStringLiteral( "AnnotationItem" ) );
  annotationElem.setAttribute( QStringLiteral( "mapPositionFixed" ), mHasFixedMapPosition );
  // Seventeen significant digits let a double survive the trip through text unchanged.
  annotationElem.setAttribute( QStringLiteral( "mapPosX" ), QString::number( mMapPosition.x(), 'g', 17 ) );
  annotationElem.setAttribute( QStringLiteral( "mapPosY" ), QString::number( mMapPosition.y(), 'g', 17 ) );
  if ( mMapPositionCrs.isValid() )
    mMapPositionCrs.writeXml( annotationElem, doc );
  // The order is left, top, right, bottom, and _readXml() relies on it. arg() writes a decimal
  // point whatever the locale, so the commas stay unambiguous.
  annotationElem.setAttribute( QStringLiteral( "contentsMargin" ),
                               QStringLiteral( "%1,%2,%3,%4" ).arg( mContentsMargins.left() ).arg( mContentsMargins.top() )
                               .arg( mContentsMargins.right() ).arg( mContentsMargins.bottom() ) );
  annotationElem.setAttribute( QStringLiteral( "offsetX" ), mOffsetFromReferencePoint.x() );
  annotationElem.setAttribute( QStringLiteral( "offsetY" ), mOffsetFromReferencePoint.y() );
  annotationElem.setAttribute( QStringLiteral( "frameWidth" ), mFrameSize.width() );
  annotationElem.setAttribute( QStringLiteral( "frameHeight" ), mFrameSize.height() );
  annotationElem.setAttribute( QStringLiteral( "relativePosX" ), mRelativePosition.x() );
  annotationElem.setAttribute( QStringLiteral( "relativePosY" ), mRelativePosition.y() );
  annotationElem.setAttribute( QStringLiteral( "visible" ), mVisible );
  // Only the id is stored; without a living layer the attribute is absent and reads back as no
  // layer.
  if ( mMapLayer )
    annotationElem.setAttribute( QStringLiteral( "mapLayer" ), mMapLayer->id() );
  if ( mMarkerSymbol )
  {
    QDomElement symbolElem = VlmSymbolLayerUtils::saveSymbol( QStringLiteral( "marker symbol" ), mMarkerSymbol.get(), doc, context );
    if ( !symbolElem.isNull() )
      annotationElem.appendChild( symbolElem );
  }
  if ( mFillSymbol )
  {
    // The wrapper keeps the fill apart from the marker, which _readXml() finds as a direct
    // "symbol" child.
    QDomElement fillElem = doc.createElement( QStringLiteral( "fillSymbol" ) );
    QDomElement symbolElem = VlmSymbolLayerUtils::saveSymbol( QStringLiteral( "fill symbol" ), mFillSymbol.get(), doc, context );
    if ( !symbolElem.isNull() )
    {
      fillElem.appendChild( symbolElem );
      annotationElem.appendChild( fillElem );
    }
  }
  itemElem.appendChild( annotationElem );
}

// Assigns members directly rather than through the setters, so the signals wait until the whole
// state is in place. The stored frame size is therefore not raised to minimumFrameSize().
void VlmAnnotation::_readXml( const QDomElement &annotationElem, const VlmReadWriteContext &context )
{
  if ( annotationElem.isNull() )
    return;
  mMapPosition = VlmPointXY( annotationElem.attribute( QStringLiteral( "mapPosX" ), QStringLiteral( "0" ) ).toDouble(),
                             annotationElem.attribute( QStringLiteral( "mapPosY" ), QStringLiteral( "0" ) ).toDouble() );
  const QDomElement crsElem = annotationElem.firstChildElement( QStringLiteral( "spatialrefsys" ) );
  // Reset first, so that an element without a reference system does not leave the previous one in
  // place.
  mMapPositionCrs = VlmCoordinateReferenceSystem();
  if ( !crsElem.isNull() )
    mMapPositionCrs.readXml( annotationElem );

  const QStringList margins = annotationElem.attribute( QStringLiteral( "contentsMargin" ) ).split( ',' );
  // Anything but four parts, including a missing attribute, falls back to default margins.
  if ( margins.size() == 4 )
    mContentsMargins = VlmMargins( margins[0].toDouble(), margins[1].toDouble(), margins[2].toDouble(), margins[3].toDouble() );
  else
    mContentsMargins = VlmMargins();
  mFrameSize = QSizeF( annotationElem.attribute( QStringLiteral( "frameWidth" ), QStringLiteral( "50" ) ).toDouble(),
                       annotationElem.attribute( QStringLiteral( "frameHeight" ), QStringLiteral( "50" ) ).toDouble() );
  mOffsetFromReferencePoint = QPointF( annotationElem.attribute( QStringLiteral( "offsetX" ), QStringLiteral( "0" ) ).toDouble(),
                                       annotationElem.attribute( QStringLiteral( "offsetY" ), QStringLiteral( "0" ) ).toDouble() );
  mRelativePosition = QPointF( annotationElem.attribute( QStringLiteral( "relativePosX" ), QStringLiteral( "0" ) ).toDouble(),
                               annotationElem.attribute( QStringLiteral( "relativePosY" ), QStringLiteral( "0" ) ).toDouble() );
  mHasFixedMapPosition = annotationElem.attribute( QStringLiteral( "mapPositionFixed" ), QStringLiteral( "1" ) ).toInt();
  mVisible = annotationElem.attribute( QStringLiteral( "visible" ), QStringLiteral( "1" ) ).toInt();
  const QString layerId = annotationElem.attribute( QStringLiteral( "mapLayer" ) );
  // the layer is looked up in the project that holds the annotation, else in the open project
  const VlmProject *project = nullptr;
  // Walks up the parent chain, for example from the annotation through its manager to the project.
  // This works only if the parent is set before reading.
  for ( QObject *o = parent(); o && !project; o = o->parent() )
    project = qobject_cast<VlmProject *>( o );
  if ( !project )
    project = VlmProject::instance();
  mMapLayer = layerId.isEmpty() || !project ? nullptr : project->mapLayer( layerId );

  // marker symbol
  const QDomElement symbolElem = annotationElem.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !symbolElem.isNull() )
  {
    // The loaded symbol belongs to this function until a member takes it. One of the wrong type is
    // deleted, and the current marker stays.
    VlmSymbol *symbol = VlmSymbolLayerUtils::loadSymbol( symbolElem, context );
    if ( VlmMarkerSymbol *marker = dynamic_cast<VlmMarkerSymbol *>( symbol ) )
      mMarkerSymbol.reset( marker );
    else
      delete symbol;
  }
  const QDomElement fillElem = annotationElem.firstChildElement( QStringLiteral( "fillSymbol" ) );
  if ( !fillElem.isNull() )
  {
    VlmSymbol *symbol = VlmSymbolLayerUtils::loadSymbol( fillElem.firstChildElement( QStringLiteral( "symbol" ) ), context );
    if ( VlmFillSymbol *fill = dynamic_cast<VlmFillSymbol *>( symbol ) )
      mFillSymbol.reset( fill );
    else
      delete symbol;
  }

  // Emitted last, so that slots see the fully restored annotation.
  emit mapLayerChanged();
  emit moved();
  emit appearanceChanged();
}

// Writes the target's members directly and emits none of its signals. The target's parent is left
// alone.
void VlmAnnotation::copyCommonProperties( VlmAnnotation *target ) const
{
  if ( !target )
    return;
  target->mVisible = mVisible;
  target->mHasFixedMapPosition = mHasFixedMapPosition;
  target->mMapPosition = mMapPosition;
  target->mMapPositionCrs = mMapPositionCrs;
  target->mRelativePosition = mRelativePosition;
  target->mOffsetFromReferencePoint = mOffsetFromReferencePoint;
  target->mFrameSize = mFrameSize;
  // Symbols are cloned because each annotation deletes its own; sharing a pointer would free it
  // twice.
  target->mMarkerSymbol.reset( mMarkerSymbol ? mMarkerSymbol->clone() : nullptr );
  target->mContentsMargins = mContentsMargins;
  target->mFillSymbol.reset( mFillSymbol ? mFillSymbol->clone() : nullptr );
  target->mMapLayer = mMapLayer;
  target->mFeature = mFeature;
}

void VlmAnnotation::drawDocument( QTextDocument *document, VlmRenderContext &context, QSizeF size )
{
  QPainter *painter = context.painter();
  if ( !document || !painter )
    return;
  // the document is laid out in pixels at 96 dpi; scale it to the device
  const double scale = context.scaleFactor() > 0 ? context.scaleFactor() * 25.4 / 96.0 : 1.0;
  // The width goes back to layout pixels before wrapping: 312.5 painter units at scale 3.125 wrap
  // at 100 pixels. The painter's scaling then enlarges the result to fill the area. This changes
  // the text width of the document passed in.
  document->setTextWidth( size.width() / scale );
  painter->save();
  painter->scale( scale, scale );
  document->drawContents( painter, QRectF( 0, 0, size.width() / scale, size.height() / scale ) );
  painter->restore();
}
