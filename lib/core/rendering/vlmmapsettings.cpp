/*
 * Turns the raw inputs of a map view (extent, pixel size, dpi, rotation, destination system) into
 * what a renderer works with: visible extent, map units per pixel, scale and the map-to-pixel
 * matrix. The setters for those inputs store their value and then run updateDerived(), which
 * computes the derived members and decides whether the settings are valid. readXml() stores
 * several inputs directly and recomputes once at the end. Conversions between layer and map
 * coordinates start from layerTransform() and hand their input back when no transform applies or
 * it fails.
 */
#include "vlmmapsettings.h"
#include "vlmangularunit_p.h"
#include "vlmdistancearea.h"
#include "vlmellipsoidutils.h"
#include "vlmexception.h"
#include "vlmmaplayer.h"
#include "vlmextentaccumulator_p.h"

#include <QDomDocument>
#include <QDomElement>

#include <cmath>

// A default QSize is -1 by -1, so this first pass takes the fallback branch of updateDerived() and
// the object starts out invalid.
VlmMapSettings::VlmMapSettings()
{
  updateDerived();
}

// With magnified false the rectangle is divided by the current factor before it is stored: at
// factor 2 an extent 100 wide is kept as 50 wide, and extent() returns that smaller one.
void VlmMapSettings::setExtent( const VlmRectangle &rect, bool magnified )
{
  VlmRectangle r = rect;
  if ( !magnified && mMagnificationFactor > 0 && std::isfinite( mMagnificationFactor ) )
    r.scale( 1.0 / mMagnificationFactor );
  mExtent = r;
  updateDerived();
}

void VlmMapSettings::setOutputSize( QSize size )
{
  mSize = size;
  updateDerived();
}

// The product is cut toward zero, not rounded: 101 pixels at ratio 1.5 give 151. updateDerived()
// works with mSize alone, so map units per pixel and scale refer to logical pixels.
QSize VlmMapSettings::deviceOutputSize() const
{
  return QSize( static_cast<int>( mSize.width() * mDevicePixelRatio ), static_cast<int>( mSize.height() * mDevicePixelRatio ) );
}

void VlmMapSettings::setDevicePixelRatio( float dpr )
{
  mDevicePixelRatio = dpr;
  updateDerived();
}

void VlmMapSettings::setRotation( double rotation )
{
  // NaN is unequal to itself, so a NaN rotation passes this test and reaches updateDerived(),
  // which marks the settings invalid.
  if ( rotation == mRotation )
    return;
  mRotation = rotation;
  updateDerived();
}

void VlmMapSettings::setOutputDpi( double dpi )
{
  mDpi = dpi;
  updateDerived();
}

void VlmMapSettings::setMagnificationFactor( double factor )
{
  // The negated comparison rejects NaN as well as zero and negative factors. A rejected factor
  // leaves both the factor and the extent as they were.
  if ( !( factor > 0 ) || !std::isfinite( factor ) )
    return;
  // Old over new, because mExtent already carries the old factor: going from 1 to 2 scales by 0.5,
  // and going back from 2 to 1 scales by 2 and restores the size.
  const double ratio = mMagnificationFactor / factor;
  mMagnificationFactor = factor;
  // the requested extent shrinks around its centre when the magnification grows
  if ( !mExtent.isNull() )
    mExtent.scale( ratio );
  updateDerived();
}

// A QPointer becomes null when its layer is deleted, so the result can be shorter than the stored
// list; the order is kept.
QList<VlmMapLayer *> VlmMapSettings::layers() const
{
  QList<VlmMapLayer *> result;
  for ( const QPointer<VlmMapLayer> &l : mLayers )
    if ( l )
      result << l.data();
  return result;
}

void VlmMapSettings::setLayers( const QList<VlmMapLayer *> &layers )
{
  mLayers.clear();
  for ( VlmMapLayer *l : layers )
  {
    // Null and non-spatial entries are dropped silently, so an index into layers() need not match
    // the list passed in.
    if ( l && l->isSpatial() )
      mLayers << QPointer<VlmMapLayer>( l );
  }
}

QStringList VlmMapSettings::layerIds() const
{
  QStringList ids;
  for ( VlmMapLayer *l : layers() )
    ids << l->id();
  return ids;
}

void VlmMapSettings::setDestinationCrs( const VlmCoordinateReferenceSystem &crs )
{
  mDestCRS = crs;
  updateDerived();
}

// The current ellipsoid stays in place when this returns false. No updateDerived() is needed,
// because the scale is measured on the destination system's own ellipsoid and not on mEllipsoid.
bool VlmMapSettings::setEllipsoid( const QString &ellipsoid )
{
  if ( ellipsoid.compare( QLatin1String( "NONE" ), Qt::CaseInsensitive ) == 0 )
  {
    mEllipsoid = QStringLiteral( "NONE" );
    return true;
  }
  if ( !VlmEllipsoidUtils::ellipsoidParameters( ellipsoid ).valid )
    return false;
  mEllipsoid = ellipsoid;
  return true;
}

void VlmMapSettings::setFlag( VlmMapSettings::Flag flag, bool on )
{
  if ( on )
    mFlags |= flag;
  else
    mFlags &= ~Flags( flag );
}

bool VlmMapSettings::hasValidSettings() const
{
  return mValid;
}

VlmUnitTypes::DistanceUnit VlmMapSettings::mapUnits() const
{
  return mDestCRS.isValid() ? mDestCRS.mapUnits() : VlmUnitTypes::DistanceUnknownUnit;
}

// Has to run after a change to the extent, size, dpi, rotation or destination system. The order
// matters: the inputs are checked first, then the extent is fitted, and the scale is taken from
// the fitted extent.
void VlmMapSettings::updateDerived()
{
  const double w = mSize.width();
  const double h = mSize.height();
  mValid = false;
  // The pixel count is taken in 64 bits because 65536 by 65536 would overflow an int. The !( x > 0
  // ) form also catches NaN. One side of the extent may be zero: 100 by 0 units on 200 by 100
  // pixels still gives 0.5 units per pixel.
  if ( !( w > 0 && h > 0 ) || qint64( mSize.width() ) * qint64( mSize.height() ) > MAXIMUM_OUTPUT_PIXELS
       || mExtent.isNull() || !mExtent.isFinite() || !( mExtent.width() > 0 || mExtent.height() > 0 )
       || !( mDpi > 0 ) || !std::isfinite( mDpi ) || !std::isfinite( mRotation ) )
  {
    // Neutral values replace those of an earlier valid state, so the getters do not return stale
    // results. The size is clamped to 0 because a QSize can be negative.
    mVisibleExtent = mExtent;
    mMapUnitsPerPixel = 1.0;
    mScale = 1.0;
    mMapToPixel = VlmMapToPixel( 1.0, mExtent.isNull() ? 0.0 : mExtent.center().x(), mExtent.isNull() ? 0.0 : mExtent.center().y(),
                                 std::max( 0, mSize.width() ), std::max( 0, mSize.height() ), std::isfinite( mRotation ) ? mRotation : 0.0 );
    return;
  }

  // fit the requested extent into the output, keeping its centre
  const double mupX = mExtent.width() / w;
  const double mupY = mExtent.height() / h;
  // The coarser resolution wins so that the whole extent fits: 200 by 100 units on 400 by 400
  // pixels give 0.5 and 0.25, so 0.5 is used and the visible extent becomes 200 by 200.
  const double mup = std::max( mupX, mupY );
  const double cx = mExtent.center().x();
  const double cy = mExtent.center().y();
  mMapUnitsPerPixel = mup;
  mVisibleExtent = VlmRectangle( cx - mup * w / 2.0, cy - mup * h / 2.0, cx + mup * w / 2.0, cy + mup * h / 2.0 );

  // the scale: the width of the visible extent on the ground against the width of the output
  const double outputWidthMetres = w / mDpi * 0.0254;
  double groundWidthMetres = 0.0;
  const VlmUnitTypes::DistanceUnit units = mapUnits();
  if ( mDestCRS.isValid() && mDestCRS.isGeographic() )
  {
    // along the middle parallel of the view, on the system's ellipsoid: the parallel is a circle
    // of radius N(lat) cos(lat), so the ground width is that radius times the width in radians
    VlmDistanceArea da;
    QString ellps = mDestCRS.ellipsoidAcronym();
    // A system that names no ellipsoid, or one that is not accepted, is measured on EPSG:7030
    // instead.
    if ( ellps.isEmpty() || !da.setEllipsoid( ellps ) )
      da.setEllipsoid( QStringLiteral( "EPSG:7030" ) );
    double a = da.ellipsoidSemiMajor();
    // Without a positive inverse flattening, f comes from the two axes as (a - b) / a; equal axes
    // give 0, a sphere.
    double f = da.ellipsoidInverseFlattening() > 0 ? 1.0 / da.ellipsoidInverseFlattening()
               : ( a > 0 && da.ellipsoidSemiMinor() > 0 ? ( a - da.ellipsoidSemiMinor() ) / a : 0.0 );
    if ( !( a > 0 ) || !std::isfinite( a ) || !std::isfinite( f ) )
    {
      a = 6378137.0;
      f = 1.0 / 298.257223563;
    }
    // the axes may be in another angular unit than degrees (grads)
    const double unitDegrees = vlmDegreesPerMapUnit( mDestCRS );
    // The centre of the view can lie beyond a pole. Clamping, for example 95 to 90 degrees, keeps
    // the cosine from turning negative and the scale with it.
    const double latDeg = std::max( -90.0, std::min( 90.0, cy * unitDegrees ) );
    const double lat = latDeg * M_PI / 180.0;
    const double e2 = f * ( 2.0 - f );
    const double s = std::sin( lat );
    // At 60 degrees on WGS 84 this is about 3197 km against 6378 km at the equator, so the same
    // width in degrees gives about half the scale denominator.
    const double parallelRadius = a * std::cos( lat ) / std::sqrt( 1.0 - e2 * s * s );
    groundWidthMetres = parallelRadius * mVisibleExtent.width() * unitDegrees * M_PI / 180.0;
  }
  else
  {
    // a unit's own length in metres where the system defines it (a US survey foot is not a foot)
    const double own = mDestCRS.isValid() ? mDestCRS.mapUnitsInMeters() : 0.0;
    // The generic unit factor is used only when the system gives no positive length of its own;
    // unknown units count as metres.
    const double factor = own > 0 ? own : ( units == VlmUnitTypes::DistanceUnknownUnit ? 1.0 : VlmUnitTypes::fromUnitToUnitFactor( units, VlmUnitTypes::DistanceMeters ) );
    groundWidthMetres = mVisibleExtent.width() * ( factor > 0 ? factor : 1.0 );
  }
  // 960 pixels at 96 dpi are 10 inches or 0.254 m, so 2540 m of ground across them give a scale of
  // 10000.
  mScale = outputWidthMetres > 0 ? groundWidthMetres / outputWidthMetres : 1.0;

  mMapToPixel.setParameters( mup, cx, cy, mSize.width(), mSize.height(), mRotation );
  // Finite corners can still be so far apart that the width overflows to infinity, hence this last
  // check on the result.
  mValid = std::isfinite( mup ) && mup > 0;
}

// The corners run top left, top right, bottom right, bottom left, and the first is not repeated at
// the end. The rotation comes from the inverse of the map-to-pixel matrix; visibleExtent() does
// not include it.
QPolygonF VlmMapSettings::visiblePolygon() const
{
  const double w = std::max( 0, mSize.width() );
  const double h = std::max( 0, mSize.height() );
  QPolygonF poly;
  const QPointF corners[4] = { QPointF( 0, 0 ), QPointF( w, 0 ), QPointF( w, h ), QPointF( 0, h ) };
  for ( const QPointF &c : corners )
  {
    const VlmPointXY p = mMapToPixel.toMapCoordinates( c.x(), c.y() );
    poly << QPointF( p.x(), p.y() );
  }
  return poly;
}

VlmRectangle VlmMapSettings::fullExtent() const
{
  VlmExtentAccumulator layersExtent;
  for ( VlmMapLayer *l : layers() )
  {
    // a layer without features reports the null rectangle
    const VlmRectangle e = layerExtentToOutputExtent( l, l->extent() );
    // One infinite or NaN extent would spoil the union for the other layers, so such layers are
    // left out.
    if ( !e.isNull() && e.isFinite() )
      layersExtent.add( e );
  }
  if ( !layersExtent.hasExtent() )
    return VlmRectangle();
  VlmRectangle full = layersExtent.extent();
  if ( full.width() == 0 || full.height() == 0 )
  {
    // a single point or a line: pad it so that it can be shown
    const double pad = std::max( std::max( full.width(), full.height() ) * 0.05, full.isNull() ? 1.0 : std::max( 1e-6, std::fabs( full.xMinimum() ) * 0.01 ) );
    full = full.buffered( pad );
  }
  return full;
}

// The invalid transform stands for "same system" and also for a null layer or an undefined system,
// so callers that test isValid() treat both cases as coordinates that need no conversion.
VlmCoordinateTransform VlmMapSettings::layerTransform( const VlmMapLayer *layer ) const
{
  if ( !layer || !layer->crs().isValid() || !mDestCRS.isValid() || layer->crs() == mDestCRS )
    return VlmCoordinateTransform();
  return VlmCoordinateTransform( layer->crs(), mDestCRS, mTransformContext );
}

double VlmMapSettings::layerToMapUnits( const VlmMapLayer *layer, const VlmRectangle &referenceExtent ) const
{
  if ( !layer )
    return 1.0;
  const VlmCoordinateTransform ct = layerTransform( layer );
  if ( !ct.isValid() )
    return 1.0;
  VlmRectangle extent = referenceExtent.isEmpty() ? layer->extent() : referenceExtent;
  if ( extent.isNull() || !extent.isFinite() )
    return 1.0;
  if ( extent.width() <= 0 || extent.height() <= 0 )
    extent = extent.buffered( std::max( 1e-6, std::max( extent.width(), extent.height() ) / 2.0 ) ); // a point or a line: measure around it
  try
  {
    const double f = ct.scaleFactor( extent );
    return std::isfinite( f ) && f > 0 ? f : 1.0;
  }
  catch ( ... )
  {
    // Catches everything, unlike the conversions below, so that an estimate which cannot be made
    // ends as the neutral factor 1.
    return 1.0;
  }
}

// Coordinate conversions: a failed transformation leaves the value as it was.
VlmPointXY VlmMapSettings::layerToMapCoordinates( const VlmMapLayer *layer, VlmPointXY point ) const
{
  const VlmCoordinateTransform ct = layerTransform( layer );
  if ( !ct.isValid() )
    return point;
  try
  {
    // The caller cannot tell a failed conversion from one that was not needed, since both return
    // the input point.
    return ct.transform( point );
  }
  catch ( const VlmCsException & )
  {
    return point;
  }
}

VlmRectangle VlmMapSettings::layerToMapCoordinates( const VlmMapLayer *layer, VlmRectangle rect ) const
{
  const VlmCoordinateTransform ct = layerTransform( layer );
  if ( !ct.isValid() )
    return rect;
  try
  {
    return ct.transform( rect );
  }
  catch ( const VlmCsException & )
  {
    return rect;
  }
}

VlmPointXY VlmMapSettings::mapToLayerCoordinates( const VlmMapLayer *layer, VlmPointXY point ) const
{
  const VlmCoordinateTransform ct = layerTransform( layer );
  if ( !ct.isValid() )
    return point;
  try
  {
    // The layer-to-map transform is run backwards, so both directions share layerTransform() and
    // its rules.
    return ct.transform( point, VlmCoordinateTransform::ReverseTransform );
  }
  catch ( const VlmCsException & )
  {
    return point;
  }
}

VlmRectangle VlmMapSettings::mapToLayerCoordinates( const VlmMapLayer *layer, VlmRectangle rect ) const
{
  const VlmCoordinateTransform ct = layerTransform( layer );
  if ( !ct.isValid() )
    return rect;
  try
  {
    return ct.transform( rect, VlmCoordinateTransform::ReverseTransform );
  }
  catch ( const VlmCsException & )
  {
    return rect;
  }
}

VlmRectangle VlmMapSettings::layerExtentToOutputExtent( const VlmMapLayer *layer, VlmRectangle extent ) const
{
  const VlmCoordinateTransform ct = layerTransform( layer );
  if ( !ct.isValid() )
    return extent;
  try
  {
    return ct.transformBoundingBox( extent );
  }
  catch ( const VlmCsException & )
  {
    return extent;
  }
}

VlmRectangle VlmMapSettings::outputExtentToLayerExtent( const VlmMapLayer *layer, VlmRectangle extent ) const
{
  const VlmCoordinateTransform ct = layerTransform( layer );
  if ( !ct.isValid() )
    return extent;
  try
  {
    return ct.transformBoundingBox( extent, VlmCoordinateTransform::ReverseTransform );
  }
  catch ( const VlmCsException & )
  {
    return extent;
  }
}

namespace
{
  // A missing child yields a null element, which readXml() takes as "keep the current value".
  QDomElement firstChild( const QDomNode &node, const QString &name )
  {
    return node.firstChildElement( name );
  }
}

void VlmMapSettings::readXml( QDomNode &node )
{
  const QDomElement crsElem = firstChild( node, QStringLiteral( "destinationsrs" ) );
  if ( !crsElem.isNull() )
  {
    VlmCoordinateReferenceSystem crs;
    crs.readXml( crsElem );
    mDestCRS = crs;
  }
  const QDomElement extentElem = firstChild( node, QStringLiteral( "extent" ) );
  if ( !extentElem.isNull() )
  {
    // A missing or unreadable attribute converts to 0, so a damaged element changes the extent
    // instead of leaving it alone.
    mExtent = VlmRectangle( extentElem.attribute( QStringLiteral( "xmin" ) ).toDouble(), extentElem.attribute( QStringLiteral( "ymin" ) ).toDouble(),
                            extentElem.attribute( QStringLiteral( "xmax" ) ).toDouble(), extentElem.attribute( QStringLiteral( "ymax" ) ).toDouble() );
  }
  const QDomElement rotElem = firstChild( node, QStringLiteral( "rotation" ) );
  if ( !rotElem.isNull() )
    mRotation = rotElem.text().toDouble();
  const QDomElement sizeElem = firstChild( node, QStringLiteral( "outputsize" ) );
  if ( !sizeElem.isNull() )
    mSize = QSize( sizeElem.attribute( QStringLiteral( "width" ) ).toInt(), sizeElem.attribute( QStringLiteral( "height" ) ).toInt() );
  const QDomElement dpiElem = firstChild( node, QStringLiteral( "outputdpi" ) );
  if ( !dpiElem.isNull() )
    mDpi = dpiElem.text().toDouble();
  const QDomElement ellElem = firstChild( node, QStringLiteral( "ellipsoid" ) );
  // An unknown acronym is refused by setEllipsoid() and the previous ellipsoid stays.
  if ( !ellElem.isNull() )
    setEllipsoid( ellElem.text() );
  const QDomElement flagsElem = firstChild( node, QStringLiteral( "flags" ) );
  // The flags are stored as a plain integer, so renumbering the Flag values would change the
  // meaning of saved settings.
  if ( !flagsElem.isNull() )
    mFlags = Flags( flagsElem.text().toInt() );
  const QDomElement bgElem = firstChild( node, QStringLiteral( "background" ) );
  if ( !bgElem.isNull() )
    mBackgroundColor = QColor( bgElem.text() );
  const QDomElement selElem = firstChild( node, QStringLiteral( "selection" ) );
  if ( !selElem.isNull() )
    mSelectionColor = QColor( selElem.text() );
  // The fields above were assigned without their setters, so the derived values are stale until
  // this call.
  updateDerived();
}

// Layers, magnification factor, device pixel ratio and transform context are not written, and
// readXml() leaves them untouched. The elements are looked up by name, so their order is free.
void VlmMapSettings::writeXml( QDomNode &node, QDomDocument &doc )
{
  QDomElement extentElem = doc.createElement( QStringLiteral( "extent" ) );
  // 17 significant digits let a double survive the round trip through text unchanged. The
  // requested extent is saved, not the visible one, which is recomputed on reading.
  extentElem.setAttribute( QStringLiteral( "xmin" ), QString::number( mExtent.xMinimum(), 'g', 17 ) );
  extentElem.setAttribute( QStringLiteral( "ymin" ), QString::number( mExtent.yMinimum(), 'g', 17 ) );
  extentElem.setAttribute( QStringLiteral( "xmax" ), QString::number( mExtent.xMaximum(), 'g', 17 ) );
  extentElem.setAttribute( QStringLiteral( "ymax" ), QString::number( mExtent.yMaximum(), 'g', 17 ) );
  node.appendChild( extentElem );

  QDomElement rotElem = doc.createElement( QStringLiteral( "rotation" ) );
  rotElem.appendChild( doc.createTextNode( QString::number( mRotation, 'g', 17 ) ) );
  node.appendChild( rotElem );

  QDomElement sizeElem = doc.createElement( QStringLiteral( "outputsize" ) );
  sizeElem.setAttribute( QStringLiteral( "width" ), mSize.width() );
  sizeElem.setAttribute( QStringLiteral( "height" ), mSize.height() );
  node.appendChild( sizeElem );

  QDomElement dpiElem = doc.createElement( QStringLiteral( "outputdpi" ) );
  dpiElem.appendChild( doc.createTextNode( QString::number( mDpi, 'g', 17 ) ) );
  node.appendChild( dpiElem );

  QDomElement ellElem = doc.createElement( QStringLiteral( "ellipsoid" ) );
  ellElem.appendChild( doc.createTextNode( mEllipsoid ) );
  node.appendChild( ellElem );

  QDomElement flagsElem = doc.createElement( QStringLiteral( "flags" ) );
  flagsElem.appendChild( doc.createTextNode( QString::number( static_cast<int>( mFlags ) ) ) );
  node.appendChild( flagsElem );

  QDomElement bgElem = doc.createElement( QStringLiteral( "background" ) );
  // HexArgb keeps the alpha channel, which the default colour name would drop.
  bgElem.appendChild( doc.createTextNode( mBackgroundColor.name( QColor::HexArgb ) ) );
  node.appendChild( bgElem );

  QDomElement selElem = doc.createElement( QStringLiteral( "selection" ) );
  selElem.appendChild( doc.createTextNode( mSelectionColor.name( QColor::HexArgb ) ) );
  node.appendChild( selElem );

  QDomElement crsElem = doc.createElement( QStringLiteral( "destinationsrs" ) );
  mDestCRS.writeXml( crsElem, doc );
  node.appendChild( crsElem );
}
