/*
 * Shows a map in a print layout and draws it with its overviews and grids, straight onto the
 * output or through a cached image. The central state is mExtent, the region in map units:
 * zooming, moving, resizing, scale changes and atlas features rewrite it and emit extentChanged().
 * To draw, mapSettings() gathers CRS, layers, styles and output size, and renderMap() runs the
 * render job on them. Rotation and atlas margin exist twice, as set and as evaluated from
 * data-defined properties; drawing uses the evaluated values and the file stores the set ones.
 */
#include "vlmlayoutitemmap.h"
#include "vlmangularunit_p.h"
#include "velm.h"
#include "vlmapplication.h"
#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmlayertree.h"
#include "vlmlayertreelayer.h"
#include "vlmlayout.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmlayoutrendercontext.h"
#include "vlmlayoutreportcontext.h"
#include "vlmlayoututils.h"
#include "vlmmaplayer.h"
#include "vlmmaplayerstyle.h"
#include "vlmmaplayerstyleoverride.h"
#include "vlmmaprenderercustompainterjob.h"
#include "vlmmapthemecollection.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmscalecalculator.h"
#include "vlmvectorlayer.h"
#include "vlmextentaccumulator_p.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
  // A pixel count (or density) rounded from a double: at least 1, NaN gives 1 and values
  // beyond the int range are clamped, since converting those to int is undefined.
  int roundedPixels( double value )
  {
    // Written as a negation so that NaN, for which comparisons are false, ends up here too.
    // Examples for the whole function: 0.4 gives 1, 2.5 gives 3 and 3e9 gives 2147483647.
    if ( !( value >= 1 ) )
      return 1;
    if ( value >= static_cast<double>( std::numeric_limits<int>::max() ) )
      return std::numeric_limits<int>::max();
    return static_cast<int>( std::round( value ) );
  }
}

VlmLayoutItemMap::VlmLayoutItemMap( VlmLayout *layout )
  : VlmLayoutItem( layout )
{
  init();
}

VlmLayoutItemMap::~VlmLayoutItemMap()
{
  // the components go before the map item they refer to
  mOverviewStack.reset();
  mGridStack.reset();
}

void VlmLayoutItemMap::init()
{
  mGridStack = std::make_unique<VlmLayoutItemMapGridStack>( this );
  mOverviewStack = std::make_unique<VlmLayoutItemMapOverviewStack>( this );
  mCurrentRectangle = rect();
  // Runs on moves as well as resizes, with mCurrentRectangle still holding the size from before. A
  // move leaves the size, and so the extent, alone. If an item of 100 x 50 showing 1000 x 500 map
  // units grows to 200 x 50, the extent becomes 2000 x 500 about the same centre.
  connect( this, &VlmLayoutItem::sizePositionChanged, this, [this] {
    const QRectF current = rect();
    // a resized map keeps its scale: the extent grows or shrinks with the item
    if ( !mCurrentRectangle.isEmpty() && !current.isEmpty() && current.size() != mCurrentRectangle.size() && !mExtent.isEmpty() )
    {
      const VlmPointXY center = mExtent.center();
      const double width = mExtent.width() * current.width() / mCurrentRectangle.width();
      const double height = mExtent.height() * current.height() / mCurrentRectangle.height();
      mExtent = VlmRectangle::fromCenterAndSize( center, width, height );
      emitExtentChanged();
    }
    // Recorded in either case, so that the next resize is compared with the present size and not
    // with an older one.
    mCurrentRectangle = current;
    invalidateCache();
  } );
  if ( mLayout )
  {
    connect( mLayout->reportContext(), &VlmLayoutReportContext::changed, this, &VlmLayoutItemMap::atlasFeatureChanged );
    // A map without a CRS of its own uses the project's, so a change there makes the cached image
    // out of date.
    if ( mLayout->project() )
      connect( mLayout->project(), &VlmProject::crsChanged, this, &VlmLayoutItemMap::invalidateCache );
  }
}

int VlmLayoutItemMap::type() const
{
  return VlmLayoutItemRegistry::LayoutMap;
}

QIcon VlmLayoutItemMap::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mLayoutItemMap.svg" ) );
}

VlmLayoutItem::Flags VlmLayoutItemMap::itemFlags() const
{
  return VlmLayoutItem::itemFlags() | VlmLayoutItem::FlagOverridesPaint;
}

// Keeps the present id if it is set and no other item has it; otherwise takes the first free
// number. With Map 1 and Map 3 in use elsewhere, the id becomes Map 2.
void VlmLayoutItemMap::assignFreeId()
{
  if ( !mLayout )
    return;
  QSet<QString> usedIds;
  const QList<QGraphicsItem *> items = mLayout->items();
  for ( QGraphicsItem *graphicsItem : items )
  {
    VlmLayoutItem *item = dynamic_cast<VlmLayoutItem *>( graphicsItem );
    if ( item && item != this )
      usedIds.insert( item->id() );
  }
  if ( !id().isEmpty() && !usedIds.contains( id() ) )
    return;
  for ( int n = 1;; ++n )
  {
    const QString candidate = tr( "Map %1" ).arg( n );
    if ( !usedIds.contains( candidate ) )
    {
      setId( candidate );
      return;
    }
  }
}

QString VlmLayoutItemMap::displayName() const
{
  if ( !id().isEmpty() )
    return id();
  return tr( "<Map>" );
}

VlmLayoutItemMap *VlmLayoutItemMap::create( VlmLayout *layout )
{
  return new VlmLayoutItemMap( layout );
}

void VlmLayoutItemMap::refresh()
{
  VlmLayoutItem::refresh();
  invalidateCache();
}

void VlmLayoutItemMap::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  VlmLayoutItem::paint( painter, itemStyle, pWidget );
}

// Adds up background, rendered layers, grids, overviews and frame: a map with a background, three
// layers, one grid and a frame gives 6.
int VlmLayoutItemMap::numberExportLayers() const
{
  return ( hasBackground() ? 1 : 0 ) + layersToRender().count() + ( mGridStack->size() + mOverviewStack->size() ) + ( frameEnabled() ? 1 : 0 );
}

void VlmLayoutItemMap::setFrameStrokeWidth( VlmLayoutMeasurement width )
{
  VlmLayoutItem::setFrameStrokeWidth( width );
  updateBoundingRect();
}

VlmRectangle VlmLayoutItemMap::extent() const
{
  return mExtent;
}

// Takes the extent as given and fits the item to it: the width stays and the height follows. An
// item of 200 x 100 given a square extent becomes 200 x 200. zoomToExtent() works the other way
// round and leaves the item's size alone.
void VlmLayoutItemMap::setExtent( const VlmRectangle &extent )
{
  if ( extent == mExtent )
    return;
  mExtent = extent;
  // the item's height follows the extent's aspect ratio; the scale changes with the extent
  const QRectF current = rect();
  if ( current.width() > 0 && extent.width() > 0 && extent.height() > 0 )
  {
    const double newHeight = current.width() * extent.height() / extent.width();
    // The tolerance keeps rounding differences from resizing the item. For a real resize,
    // mCurrentRectangle gets the new size first, so that the handler connected in init() sees no
    // change in size and does not scale the extent that was just set.
    if ( std::fabs( newHeight - current.height() ) > 1e-9 )
    {
      // resizing through the layout item keeps the stored size in its units
      mCurrentRectangle = QRectF( 0, 0, current.width(), newHeight );
      const QPointF topLeft = mapToScene( QPointF( 0, 0 ) );
      attemptSetSceneRect( QRectF( topLeft, QSizeF( current.width(), newHeight ) ) );
      mCurrentRectangle = rect();
    }
  }
  emitExtentChanged();
}

// Enlarges one side of the extent about its centre until it has the item's shape, so the whole
// wanted region is visible. For an item of 200 x 100, an extent of 300 x 300 becomes 600 x 300.
void VlmLayoutItemMap::zoomToExtent( const VlmRectangle &extent )
{
  // An extent with neither width nor height is refused, as no scale follows from it. One with a
  // single zero side, such as that of a horizontal line, passes, and the missing side is derived
  // from the item's ratio.
  if ( extent.isEmpty() && !( extent.width() > 0 || extent.height() > 0 ) )
    return;
  const QRectF current = rect();
  VlmRectangle newExtent = extent;
  if ( current.width() > 0 && current.height() > 0 )
  {
    const double itemRatio = current.width() / current.height();
    double width = extent.width();
    double height = extent.height();
    if ( height <= 0 || width / height > itemRatio )
      height = width / itemRatio;
    else
      width = height * itemRatio;
    newExtent = VlmRectangle::fromCenterAndSize( extent.center(), width, height );
  }
  if ( newExtent == mExtent )
    return;
  mExtent = newExtent;
  emitExtentChanged();
}

// The cache is dropped before the signal goes out, so a listener that reacts by redrawing does not
// get the old image.
void VlmLayoutItemMap::emitExtentChanged()
{
  invalidateCache();
  emit extentChanged();
}

namespace
{
  // Item point relative to the centre -> map offset from the extent centre.
  QPointF rotateVector( QPointF v, double degrees )
  {
    // One formula serves both axis systems. Turning (1, 0) by 90 degrees gives (0, 1): upwards on
    // the map, so counter-clockwise, but downwards on the page, where y grows down, so clockwise.
    const double a = qDegreesToRadians( degrees );
    return QPointF( v.x() * std::cos( a ) - v.y() * std::sin( a ), v.x() * std::sin( a ) + v.y() * std::cos( a ) );
  }
}

QPolygonF VlmLayoutItemMap::visibleExtentPolygon() const
{
  const VlmRectangle e = mExtent;
  QPolygonF polygon;
  if ( vlmDoubleNear( mEvaluatedMapRotation, 0.0 ) )
  {
    polygon << QPointF( e.xMinimum(), e.yMaximum() ) << QPointF( e.xMaximum(), e.yMaximum() ) << QPointF( e.xMaximum(), e.yMinimum() ) << QPointF( e.xMinimum(), e.yMinimum() );
    return polygon;
  }
  const VlmPointXY c = e.center();
  const double hw = e.width() / 2.0;
  const double hh = e.height() / 2.0;
  // the content turns clockwise on the page, so the visible region turns counter-clockwise on the map
  const QList<QPointF> corners = { QPointF( -hw, hh ), QPointF( hw, hh ), QPointF( hw, -hh ), QPointF( -hw, -hh ) };
  for ( const QPointF &corner : corners )
  {
    // With an extent of 4 x 2 about the origin and a rotation of 90 degrees, the top left corner
    // (-2, 1) goes to (-1, -2).
    const QPointF r = rotateVector( corner, mEvaluatedMapRotation );
    polygon << QPointF( c.x() + r.x(), c.y() + r.y() );
  }
  return polygon;
}

// Measures the point from the extent's centre, scales, flips and turns it, and adds it to the
// item's centre. With an item of 100 x 50 showing 0..1000 by 0..500, the point (750, 250) lands on
// (75, 25), or on (50, 50) at a rotation of 90 degrees. Adding the preview offset makes points
// follow the content during a drag.
QPointF VlmLayoutItemMap::mapToItemCoords( QPointF mapCoords ) const
{
  const QRectF r = rect();
  if ( mExtent.width() <= 0 || r.width() <= 0 )
    return QPointF();
  // The widths alone give the scale for both directions, which relies on the extent and the item
  // having the same aspect ratio. Code that changes one of them has to keep the other in
  // proportion.
  const double unitsPerMapUnit = r.width() / mExtent.width();
  const VlmPointXY c = mExtent.center();
  // map vectors point up, item vectors down; a clockwise turn of the content on the page
  const QPointF v( ( mapCoords.x() - c.x() ) * unitsPerMapUnit, -( mapCoords.y() - c.y() ) * unitsPerMapUnit );
  const QPointF turned = rotateVector( v, mEvaluatedMapRotation );
  return QPointF( r.width() / 2.0 + turned.x() + mXOffset, r.height() / 2.0 + turned.y() + mYOffset );
}

// The map's own CRS comes first, then the project's. With neither, the result is an invalid CRS,
// which scale() treats as having metres for units.
VlmCoordinateReferenceSystem VlmLayoutItemMap::crs() const
{
  if ( mCrs.isValid() )
    return mCrs;
  if ( mLayout && mLayout->project() )
    return mLayout->project()->crs();
  return VlmCoordinateReferenceSystem();
}

void VlmLayoutItemMap::setCrs( const VlmCoordinateReferenceSystem &crs )
{
  mCrs = crs;
  invalidateCache();
}

QList<VlmMapLayer *> VlmLayoutItemMap::layers() const
{
  QList<VlmMapLayer *> result;
  for ( const QPointer<VlmMapLayer> &layer : mLayers )
  {
    if ( layer )
      result << layer.data();
  }
  return result;
}

// The ids kept from the file are cleared too, as they belong to the set being replaced; otherwise
// saving would bring unloaded layers of the old set back.
void VlmLayoutItemMap::setLayers( const QList<VlmMapLayer *> &layers )
{
  mLayers.clear();
  mReadLayerIds.clear();
  for ( VlmMapLayer *layer : layers )
  {
    if ( layer )
      mLayers << layer;
  }
  invalidateCache();
}

void VlmLayoutItemMap::setLayerStyleOverrides( const QMap<QString, QString> &overrides )
{
  if ( overrides == mLayerStyleOverrides )
    return;
  mLayerStyleOverrides = overrides;
  invalidateCache();
  emit layerStyleOverridesChanged();
}

// Takes a snapshot of the styles the layers have now, from the map's own layer set or, if that is
// empty, from the layers it would draw. Drawing uses the snapshot if mKeepLayerStyles is set and
// no map theme applies.
void VlmLayoutItemMap::storeCurrentLayerStyles()
{
  mLayerStyleOverrides.clear();
  const QList<VlmMapLayer *> stored = layers();
  const QList<VlmMapLayer *> source = stored.isEmpty() ? layersToRender() : stored;
  for ( VlmMapLayer *layer : source )
  {
    VlmMapLayerStyle style;
    style.readFromLayer( layer );
    if ( style.isValid() )
      mLayerStyleOverrides.insert( layer->id(), style.xmlData() );
  }
  emit layerStyleOverridesChanged();
}

// Shifts the extent by a drag given in layout units, after turning the drag back by the map
// rotation. With 100 units showing 1000 map units and no rotation, dx = 5 moves the extent by -50
// in x, and dy = 5, downwards on the page, moves it by +50 in y.
void VlmLayoutItemMap::moveContent( double dx, double dy )
{
  const QRectF r = rect();
  if ( r.width() <= 0 || mExtent.width() <= 0 )
    return;
  const double mapUnitsPerUnit = mExtent.width() / r.width();
  // dragging the content right shows what lies to the west
  const QPointF turned = rotateVector( QPointF( dx, dy ), -mEvaluatedMapRotation );
  const double mx = -turned.x() * mapUnitsPerUnit;
  const double my = turned.y() * mapUnitsPerUnit;
  mExtent = VlmRectangle( mExtent.xMinimum() + mx, mExtent.yMinimum() + my, mExtent.xMaximum() + mx, mExtent.yMaximum() + my );
  // The move is now part of the extent; a preview offset left in place would shift the content a
  // second time.
  mXOffset = 0;
  mYOffset = 0;
  emitExtentChanged();
}

// Shifts the picture during a drag without touching the extent or the cache, so the cached image
// can be reused. moveContent() then makes the move lasting.
void VlmLayoutItemMap::setMoveContentPreviewOffset( double dx, double dy )
{
  mXOffset = dx;
  mYOffset = dy;
  update();
}

// Divides the distances from the anchor to the four sides by factor. With x from 0 to 1000, an
// anchor at 250 and a factor of 2, the new range is 125 to 625, and the anchor is still a quarter
// of the way across. Factors below 1 zoom out; 0 and negative ones are ignored.
void VlmLayoutItemMap::zoomContent( double factor, QPointF point )
{
  if ( factor <= 0 || mExtent.width() <= 0 )
    return;
  const QRectF r = rect();
  const double mapUnitsPerUnit = mExtent.width() / r.width();
  const QPointF fromCenter = rotateVector( QPointF( point.x() - r.width() / 2.0, point.y() - r.height() / 2.0 ), -mEvaluatedMapRotation );
  const VlmPointXY c = mExtent.center();
  const VlmPointXY anchor( c.x() + fromCenter.x() * mapUnitsPerUnit, c.y() - fromCenter.y() * mapUnitsPerUnit );
  // zooming in by factor keeps the point under the cursor where it is
  mExtent = VlmRectangle( anchor.x() - ( anchor.x() - mExtent.xMinimum() ) / factor, anchor.y() - ( anchor.y() - mExtent.yMinimum() ) / factor,
                          anchor.x() + ( mExtent.xMaximum() - anchor.x() ) / factor, anchor.y() + ( mExtent.yMaximum() - anchor.y() ) / factor );
  emitExtentChanged();
}

bool VlmLayoutItemMap::containsWmsLayer() const
{
  for ( VlmMapLayer *layer : layersToRender() )
  {
    if ( VlmVectorLayer *vector = qobject_cast<VlmVectorLayer *>( layer ) )
    {
      if ( vector->providerType() == QLatin1String( "wms" ) )
        return true;
    }
  }
  return false;
}

bool VlmLayoutItemMap::requiresRasterization() const
{
  return VlmLayoutItem::requiresRasterization();
}

// Grids and overviews are asked as well, because they are drawn as part of this item.
bool VlmLayoutItemMap::containsAdvancedEffects() const
{
  return VlmLayoutItem::containsAdvancedEffects() || mGridStack->containsAdvancedEffects() || mOverviewStack->containsAdvancedEffects();
}

double VlmLayoutItemMap::layoutUnitsToMillimeters() const
{
  if ( !mLayout )
    return 1.0;
  return VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), mLayout->renderContext()->dpi() );
}

// At 300 dpi a centimetre layout gives 300 / 25.4 * 10, about 118 pixels per unit. Without a
// layout the resolution is taken as 300 dpi.
double VlmLayoutItemMap::pixelsPerLayoutUnit() const
{
  const double dpi = mLayout ? mLayout->renderContext()->dpi() : 300.0;
  return dpi / 25.4 * layoutUnitsToMillimeters();
}

// Returns the scale's denominator: a map 200 mm wide that shows 2000 m gives 2000 / 0.2 = 10000.
// The result is 0 while the item or the extent has no width, which setScale() tests for.
double VlmLayoutItemMap::scale() const
{
  const QRectF r = rect();
  if ( r.width() <= 0 || mExtent.width() <= 0 )
    return 0.0;
  const VlmCoordinateReferenceSystem mapCrs = crs();
  // at 25.4 dots per inch one dot is one millimetre of the page
  VlmScaleCalculator calculator( 25.4, mapCrs.isValid() ? mapCrs.mapUnits() : VlmUnitTypes::DistanceMeters );
  VlmRectangle extent = mExtent;
  const double unitMetres = mapCrs.isValid() ? mapCrs.mapUnitsInMeters() : 0.0;
  if ( mapCrs.isValid() && mapCrs.isGeographic() && unitMetres > 0 )
  {
    // a geographic system in another angle than degrees (grads): the extent in degrees
    const double unitDegrees = vlmDegreesPerMapUnit( mapCrs );
    extent = VlmRectangle( extent.xMinimum() * unitDegrees, extent.yMinimum() * unitDegrees,
                           extent.xMaximum() * unitDegrees, extent.yMaximum() * unitDegrees );
  }
  else if ( mapCrs.isValid() && !mapCrs.isGeographic() && unitMetres > 0 )
  {
    // a unit of the system's own length (a US survey foot is not a foot): the extent in metres
    extent = VlmRectangle( extent.xMinimum() * unitMetres, extent.yMinimum() * unitMetres,
                           extent.xMaximum() * unitMetres, extent.yMaximum() * unitMetres );
    // The extent has just been converted, so the calculator has to be told metres; left on the
    // system's own unit, it would convert the lengths a second time.
    calculator.setMapUnits( VlmUnitTypes::DistanceMeters );
  }
  return calculator.calculate( extent, r.width() * layoutUnitsToMillimeters() );
}

// Scales the extent by the ratio of wanted to present scale: going from 10000 to 5000 the factor
// is 0.5, and the map shows half the width. Zero, negative, infinite and NaN values are refused,
// and nothing happens while scale() is 0, as there is no ratio to form. The signal is sent
// whatever forceUpdate says.
void VlmLayoutItemMap::setScale( double scaleDenominator, bool forceUpdate )
{
  const double current = scale();
  if ( current <= 0 || scaleDenominator <= 0 || !std::isfinite( scaleDenominator ) )
    return;
  mExtent.scale( scaleDenominator / current );
  if ( forceUpdate )
    invalidateCache();
  emit extentChanged();
}

// The refresh derives the evaluated rotation, in which an active data-defined value takes
// precedence, signals a real change and clears the cache.
void VlmLayoutItemMap::setMapRotation( double rotation )
{
  mMapRotation = rotation;
  refreshDataDefinedProperty( VlmLayoutObject::MapRotation );
}

double VlmLayoutItemMap::mapRotation( VlmLayoutObject::PropertyValueType valueType ) const
{
  return valueType == VlmLayoutObject::OriginalValue ? mMapRotation : mEvaluatedMapRotation;
}

void VlmLayoutItemMap::setAtlasDriven( bool enabled )
{
  mAtlasDriven = enabled;
  if ( enabled )
    atlasFeatureChanged();
}

// Not const, because asking for the evaluated margin evaluates the property anew, which also
// clears the cached image.
double VlmLayoutItemMap::atlasMargin( VlmLayoutObject::PropertyValueType valueType )
{
  if ( valueType == VlmLayoutObject::OriginalValue )
    return mAtlasMargin;
  refreshDataDefinedProperty( VlmLayoutObject::MapAtlasMargin );
  return mEvaluatedAtlasMargin;
}

// Centres the map on the atlas feature. Fixed mode keeps the extent's size, predefined mode tries
// the report's scales, and the last branch fits the feature with a margin; predefined mode with an
// empty list of scales ends up there too.
void VlmLayoutItemMap::atlasFeatureChanged()
{
  if ( !mAtlasDriven || !mLayout )
    return;
  VlmLayoutReportContext *report = mLayout->reportContext();
  const VlmGeometry geometry = report->currentGeometry( crs() );
  if ( geometry.isNull() || geometry.isEmpty() )
    return;
  const VlmRectangle bounds = geometry.boundingBox();
  const VlmPointXY center = bounds.center();
  const QRectF r = rect();
  const double itemRatio = r.height() > 0 ? r.width() / r.height() : 1.0;
  VlmRectangle newExtent = mExtent;
  // A point has no size to fit and would lead to an extent without area, so the present size is
  // kept whatever the mode.
  const bool pointLike = bounds.width() <= 0 && bounds.height() <= 0;

  if ( mAtlasScalingMode == Fixed || pointLike )
  {
    newExtent = VlmRectangle::fromCenterAndSize( center, mExtent.width(), mExtent.height() );
  }
  else if ( mAtlasScalingMode == Predefined && !report->predefinedScales().isEmpty() )
  {
    // Scales are denominators, so ascending order goes from the closest view outwards. With 1000,
    // 5000 and 10000, a current scale of 2000 and an extent 400 wide, the first two tries are 200
    // and 1000 wide, and a feature 800 wide stops at the second. mExtent stays unchanged in the
    // loop, so the factors share one starting point.
    QVector<qreal> scales = report->predefinedScales();
    std::sort( scales.begin(), scales.end() );
    const double current = scale();
    for ( int i = 0; i < scales.count(); ++i )
    {
      const double factor = current > 0 ? scales.at( i ) / current : 1.0;
      newExtent = VlmRectangle::fromCenterAndSize( center, mExtent.width() * factor, mExtent.height() * factor );
      // the first (largest) scale at which the feature fits, else the smallest scale
      if ( newExtent.width() >= bounds.width() && newExtent.height() >= bounds.height() )
        break;
    }
  }
  else
  {
    // The margin is a fraction added on both sides: with 0.1, a feature 100 wide gets 120. One
    // side is then enlarged to reach the item's aspect ratio, so the room left there can be larger
    // than the margin.
    const double margin = atlasMargin( VlmLayoutObject::EvaluatedValue );
    double width = bounds.width() * ( 1.0 + 2.0 * margin );
    double height = bounds.height() * ( 1.0 + 2.0 * margin );
    if ( height <= 0 || width / height > itemRatio )
      height = width / itemRatio;
    else
      width = height * itemRatio;
    newExtent = VlmRectangle::fromCenterAndSize( center, width, height );
  }
  if ( !( newExtent == mExtent ) )
  {
    mExtent = newExtent;
    emitExtentChanged();
  }
  emit preparedForAtlas();
}

// Asking for the grid adds one to a map that has none, so the call can change the map. overview()
// works the same way.
VlmLayoutItemMapGrid *VlmLayoutItemMap::grid()
{
  if ( mGridStack->size() < 1 )
    mGridStack->addGrid( new VlmLayoutItemMapGrid( tr( "Grid %1" ).arg( 1 ), this ) );
  return mGridStack->grid( 0 );
}

VlmLayoutItemMapOverview *VlmLayoutItemMap::overview()
{
  if ( mOverviewStack->size() < 1 )
    mOverviewStack->addOverview( new VlmLayoutItemMapOverview( tr( "Overview %1" ).arg( 1 ), this ) );
  return mOverviewStack->overview( 0 );
}

QRectF VlmLayoutItemMap::boundingRect() const
{
  // grid frames and annotations may reach outside the map's rectangle
  double top = 0, right = 0, bottom = 0, left = 0;
  // The pointer is null while init() is still creating the stack and after the destructor has
  // dropped it; the extension then counts as 0.
  if ( mGridStack )
    mGridStack->calculateMaxGridExtension( top, right, bottom, left );
  const QRectF framed = rectWithFrame();
  const QRectF gridded = rect().adjusted( -left, -top, right, bottom );
  return framed.united( gridded );
}

void VlmLayoutItemMap::updateBoundingRect()
{
  prepareGeometryChange();
  update();
}

double VlmLayoutItemMap::mapUnitsToLayoutUnits() const
{
  const QRectF r = rect();
  if ( mExtent.width() <= 0 )
    return 1.0;
  return r.width() / mExtent.width();
}

// A theme's styles come first, then the stored ones if they are to be kept, else the layers' own.
// The theme is chosen by the same steps as in layersToRender(); the two must stay alike, or layers
// of one theme would appear in the styles of another.
QMap<QString, QString> VlmLayoutItemMap::styleOverridesToRender() const
{
  VlmProject *project = mLayout ? mLayout->project() : nullptr;
  QString presetName = mFollowVisibilityPreset ? mFollowVisibilityPresetName : QString();
  if ( mDataDefinedProperties.isActive( VlmLayoutObject::MapStylePreset ) )
    presetName = mDataDefinedProperties.valueAsString( VlmLayoutObject::MapStylePreset, createExpressionContext(), presetName );
  if ( !presetName.isEmpty() && project && project->mapThemeCollection() && project->mapThemeCollection()->hasMapTheme( presetName ) )
    return project->mapThemeCollection()->mapThemeStyleOverrides( presetName );
  if ( mKeepLayerStyles )
    return mLayerStyleOverrides;
  return QMap<QString, QString>();
}

// Takes the first source that applies: an existing map theme, the map's own layer set, or the
// layers visible in the project. A data-defined list then replaces that result, and the coverage
// layer is removed last, so that hiding it works on whichever list was chosen.
QList<VlmMapLayer *> VlmLayoutItemMap::layersToRender( const VlmExpressionContext *context ) const
{
  VlmProject *project = mLayout ? mLayout->project() : nullptr;
  const VlmExpressionContext evaluationContext = context ? *context : createExpressionContext();

  QList<VlmMapLayer *> result;
  QString presetName = mFollowVisibilityPreset ? mFollowVisibilityPresetName : QString();
  if ( mDataDefinedProperties.isActive( VlmLayoutObject::MapStylePreset ) )
    presetName = mDataDefinedProperties.valueAsString( VlmLayoutObject::MapStylePreset, evaluationContext, presetName );

  // A theme name the project does not know is passed over, so the map falls back to its layers
  // instead of staying blank.
  if ( !presetName.isEmpty() && project && project->mapThemeCollection() && project->mapThemeCollection()->hasMapTheme( presetName ) )
    result = project->mapThemeCollection()->mapThemeVisibleLayers( presetName );
  else if ( !layers().isEmpty() )
    result = layers();
  else if ( project && project->mapThemeCollection() )
    result = project->mapThemeCollection()->masterVisibleLayers();

  if ( mDataDefinedProperties.isActive( VlmLayoutObject::MapLayers ) && project )
  {
    // If the evaluation fails, the list from above stands. On success a text such as roads |
    // rivers is split at the bar and trimmed, and names that match no layer are dropped.
    bool ok = false;
    const QString names = mDataDefinedProperties.valueAsString( VlmLayoutObject::MapLayers, evaluationContext, QString(), &ok );
    if ( ok )
    {
      QList<VlmMapLayer *> named;
      for ( const QString &name : names.split( '|' ) )
      {
        if ( VlmMapLayer *layer = VlmLayoutUtils::mapLayerFromString( name.trimmed(), project ) )
          named << layer;
      }
      result = named;
    }
  }

  // an atlas may hide its coverage layer
  if ( mLayout && mLayout->renderContext()->testFlag( VlmLayoutRenderContext::FlagHideCoverageLayer ) )
    result.removeAll( mLayout->reportContext()->layer() );
  return result;
}

// Takes size in layout units and lets dpi decide the pixels: 100 mm at 254 dpi are 10 pixels per
// millimetre, so 1000 pixels. The extent is a parameter, so a caller can pass another one than
// mExtent, as draw() does. Without includeLayerSettings, layers and style overrides are left
// unset.
VlmMapSettings VlmLayoutItemMap::mapSettings( const VlmRectangle &extent, QSizeF size, double dpi, bool includeLayerSettings ) const
{
  VlmExpressionContext expressionContext = createExpressionContext();
  VlmMapSettings settings;
  settings.setDestinationCrs( crs() );
  settings.setOutputDpi( dpi );
  const double pixelsPerUnit = dpi / 25.4 * layoutUnitsToMillimeters();
  settings.setOutputSize( QSize( roundedPixels( size.width() * pixelsPerUnit ),
                                 roundedPixels( size.height() * pixelsPerUnit ) ) );
  settings.setExtent( extent );
  settings.setRotation( mEvaluatedMapRotation );
  settings.setBackgroundColor( QColor( 0, 0, 0, 0 ) );
  settings.setExpressionContext( expressionContext );
  if ( mLayout )
  {
    settings.setFlag( VlmMapSettings::Antialiasing, mLayout->renderContext()->testFlag( VlmLayoutRenderContext::FlagAntialiasing ) );
    settings.setFlag( VlmMapSettings::UseAdvancedEffects, mLayout->renderContext()->testFlag( VlmLayoutRenderContext::FlagUseAdvancedEffects ) );
    // an export that forces vector output draws every layer as vectors, also those whose
    // renderer asks for a raster
    settings.setFlag( VlmMapSettings::ForceVectorOutput, mLayout->renderContext()->testFlag( VlmLayoutRenderContext::FlagForceVectorOutput ) );
    settings.setSelectionColor( mLayout->renderContext()->selectionColor() );
    if ( mLayout->project() )
    {
      settings.setTransformContext( mLayout->project()->transformContext() );
      settings.setLabelingEngineSettings( mLayout->project()->labelingEngineSettings() );
    }
    // an export asking for text gets the map's labels as text too; asking for outlines leaves
    // them as the project's labeling settings have them
    if ( mLayout->renderContext()->textRenderFormat() == VlmRenderContext::TextFormatAlwaysText )
      settings.setTextRenderFormat( VlmRenderContext::TextFormatAlwaysText );
  }
  settings.setFlag( VlmMapSettings::DrawLabeling, mDrawAnnotations );
  if ( includeLayerSettings )
  {
    settings.setLayers( layersToRender( &expressionContext ) );
    settings.setLayerStyleOverrides( styleOverridesToRender() );
  }
  return settings;
}

// A side without an active property keeps its value from mExtent. The member itself is not
// changed, so the overrides affect what is drawn but not what is saved.
VlmRectangle VlmLayoutItemMap::evaluatedExtent() const
{
  VlmRectangle extent = mExtent;
  if ( mDataDefinedProperties.isActive( VlmLayoutObject::MapXMin ) || mDataDefinedProperties.isActive( VlmLayoutObject::MapYMin )
       || mDataDefinedProperties.isActive( VlmLayoutObject::MapXMax ) || mDataDefinedProperties.isActive( VlmLayoutObject::MapYMax ) )
  {
    const VlmExpressionContext context = createExpressionContext();
    extent = VlmRectangle( mDataDefinedProperties.valueAsDouble( VlmLayoutObject::MapXMin, context, extent.xMinimum() ),
                           mDataDefinedProperties.valueAsDouble( VlmLayoutObject::MapYMin, context, extent.yMinimum() ),
                           mDataDefinedProperties.valueAsDouble( VlmLayoutObject::MapXMax, context, extent.xMaximum() ),
                           mDataDefinedProperties.valueAsDouble( VlmLayoutObject::MapYMax, context, extent.yMaximum() ) );
  }
  return extent;
}

// Equal keys are taken to mean equal images. The key covers region, size, rotation, resolution,
// CRS, layer ids and style overrides; a change outside these, such as edited layer content, does
// not alter it and needs invalidateCache().
QString VlmLayoutItemMap::cacheKey( const VlmMapSettings &settings ) const
{
  QStringList parts;
  const VlmRectangle e = settings.extent();
  parts << QString::number( e.xMinimum(), 'g', 17 ) << QString::number( e.yMinimum(), 'g', 17 )
        << QString::number( e.xMaximum(), 'g', 17 ) << QString::number( e.yMaximum(), 'g', 17 )
        << QString::number( settings.outputSize().width() ) << QString::number( settings.outputSize().height() )
        << QString::number( settings.rotation(), 'g', 17 ) << QString::number( settings.outputDpi(), 'g', 17 )
        << settings.destinationCrs().authid() << settings.layerIds().join( ',' );
  // QMap iterates in the order of its keys, so equal overrides give equal text. Hashing the style
  // XML keeps the key short.
  const QMap<QString, QString> overrides = settings.layerStyleOverrides();
  for ( auto it = overrides.constBegin(); it != overrides.constEnd(); ++it )
    parts << it.key() << QString::fromLatin1( QCryptographicHash::hash( it.value().toUtf8(), QCryptographicHash::Md5 ).toHex() );
  return parts.join( '|' );
}

// Returns once the layers are drawn. The vector of overrides is declared before the job and so
// destroyed after it, which means the job does not outlive the styles it draws with.
void VlmLayoutItemMap::renderMap( QPainter *painter, const VlmMapSettings &settings )
{
  // the style overrides hold only while the job prepares and draws the layers
  std::vector<std::unique_ptr<VlmMapLayerStyleOverride>> styleOverrides;
  const QMap<QString, QString> overrides = settings.layerStyleOverrides();
  for ( VlmMapLayer *layer : settings.layers() )
  {
    if ( layer && overrides.contains( layer->id() ) )
    {
      auto styleOverride = std::make_unique<VlmMapLayerStyleOverride>( layer );
      styleOverride->setOverrideStyle( overrides.value( layer->id() ) );
      styleOverrides.push_back( std::move( styleOverride ) );
    }
  }
  VlmMapRendererCustomPainterJob job( settings, painter );
  job.renderSynchronously();
}

void VlmLayoutItemMap::draw( VlmLayoutItemRenderContext &context )
{
  QPainter *painter = context.renderContext().painter();
  // A draw started from within a draw, for instance by a slot reacting to the extent signal sent
  // below, returns at once.
  if ( !painter || mDrawing )
    return;
  const QRectF r = rect();
  if ( r.width() <= 0 || r.height() <= 0 )
    return;
  // Add no return between here and the last line: the flag would stay set and the map would not
  // draw again.
  mDrawing = true;

  if ( mExtent.isEmpty() )
  {
    // a new map shows the whole of its layers
    // a layer of points or of one line may have an extent of no width or height: it counts
    // all the same, and only a layer without features (the null rectangle) is left out
    VlmExtentAccumulator layersExtent;
    // The unit extent and the low resolution do not matter here; the settings serve to list the
    // layers and to transform their extents into the map's CRS.
    const VlmMapSettings probe = mapSettings( VlmRectangle( 0, 0, 1, 1 ), r.size(), 25.4, true );
    for ( VlmMapLayer *layer : probe.layers() )
    {
      const VlmRectangle layerExtent = probe.layerExtentToOutputExtent( layer, layer->extent() );
      if ( !layerExtent.isNull() && layerExtent.isFinite() )
        layersExtent.add( layerExtent );
    }
    const VlmRectangle full = layersExtent.extent();
    if ( !full.isEmpty() )
      zoomToExtent( full );
  }

  const double scaleFactor = context.renderContext().scaleFactor();
  const double pixelsPerUnit = scaleFactor * layoutUnitsToMillimeters();
  const double dpi = scaleFactor * 25.4;
  const VlmMapSettings settings = mapSettings( evaluatedExtent(), r.size(), dpi, true );
  // exports draw the layers straight onto the output: vector in PDF and SVG, and always the
  // layers' current state; the cached image serves previews and items drawn through an image
  // anyway (partial opacity, blend modes)
  const bool direct = mLayout && !mLayout->renderContext()->isPreviewRender() && !requiresRasterization();
  if ( direct )
  {
    painter->save();
    // The clip keeps content moved by the preview offset inside the item.
    painter->setClipRect( QRectF( 0, 0, r.width() * pixelsPerUnit, r.height() * pixelsPerUnit ) );
    painter->translate( mXOffset * pixelsPerUnit, mYOffset * pixelsPerUnit );
    renderMap( painter, settings );
    painter->restore();
  }
  // Direct drawing leaves the cached image and its key alone, so a preview that follows an export
  // can still use them.
  const QString key = direct ? mCacheKey : cacheKey( settings );
  if ( !direct && ( key != mCacheKey || mCacheImage.isNull() ) )
  {
    QImage image( settings.outputSize(), QImage::Format_ARGB32_Premultiplied );
    // A QImage is null if its memory could not be allocated. The key is not updated in that case,
    // so the next draw tries again.
    if ( !image.isNull() )
    {
      image.fill( Qt::transparent );
      // Converts dots per inch to dots per metre: 254 / 0.0254 gives 10000.
      image.setDotsPerMeterX( roundedPixels( dpi / 0.0254 ) );
      image.setDotsPerMeterY( roundedPixels( dpi / 0.0254 ) );
      QPainter imagePainter( &image );
      imagePainter.setRenderHint( QPainter::Antialiasing, settings.testFlag( VlmMapSettings::Antialiasing ) );
      renderMap( &imagePainter, settings );
      imagePainter.end();
      mCacheImage = image;
      mCacheKey = key;
    }
  }

  if ( !direct )
  {
    painter->save();
    painter->setClipRect( QRectF( 0, 0, r.width() * pixelsPerUnit, r.height() * pixelsPerUnit ) );
    painter->drawImage( QRectF( mXOffset * pixelsPerUnit, mYOffset * pixelsPerUnit, r.width() * pixelsPerUnit, r.height() * pixelsPerUnit ), mCacheImage );
    painter->restore();
  }

  // components draw in layout units of the item
  painter->save();
  // The clip has been lifted by now, so grid frames and annotations can reach past the item's
  // edge. Overviews are drawn first, and the grids lie on top of them.
  painter->scale( pixelsPerUnit, pixelsPerUnit );
  mOverviewStack->drawItems( painter );
  mGridStack->drawItems( painter );
  painter->restore();
  mDrawing = false;
}

void VlmLayoutItemMap::invalidateCache()
{
  mCacheKey.clear();
  mCacheImage = QImage();
  VlmLayoutItem::invalidateCache();
}

// Rotation and margin are evaluated into members of their own, which leaves the set values intact.
// The scale has no such member: an active property rewrites mExtent through setScale().
void VlmLayoutItemMap::refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property )
{
  const bool all = property == VlmLayoutObject::AllProperties;
  const VlmExpressionContext context = createExpressionContext();
  if ( all || property == VlmLayoutObject::MapRotation )
  {
    double rotation = mMapRotation;
    if ( mDataDefinedProperties.isActive( VlmLayoutObject::MapRotation ) )
      rotation = mDataDefinedProperties.valueAsDouble( VlmLayoutObject::MapRotation, context, mMapRotation );
    if ( !vlmDoubleNear( rotation, mEvaluatedMapRotation ) )
    {
      mEvaluatedMapRotation = rotation;
      emit mapRotationChanged( rotation );
    }
  }
  if ( all || property == VlmLayoutObject::MapAtlasMargin )
  {
    double margin = mAtlasMargin;
    // The property is a percentage and the member a fraction: 15 gives 0.15. The fallback is
    // multiplied by 100 first, so that the division brings it back.
    if ( mDataDefinedProperties.isActive( VlmLayoutObject::MapAtlasMargin ) )
      margin = mDataDefinedProperties.valueAsDouble( VlmLayoutObject::MapAtlasMargin, context, mAtlasMargin * 100.0 ) / 100.0;
    mEvaluatedAtlasMargin = margin;
  }
  if ( all || property == VlmLayoutObject::MapScale )
  {
    if ( mDataDefinedProperties.isActive( VlmLayoutObject::MapScale ) )
    {
      const double wanted = mDataDefinedProperties.valueAsDouble( VlmLayoutObject::MapScale, context, scale() );
      if ( wanted > 0 && !vlmDoubleNear( wanted, scale() ) )
        setScale( wanted );
    }
  }
  invalidateCache();
  VlmLayoutItem::refreshDataDefinedProperty( property );
}

// Gives the region as it will be once a drag in progress is finished. With 10 map units per layout
// unit, no rotation and an offset of 5 to the right, the polygon moves 50 to the west, matching
// the shift that moveContent() makes.
QPolygonF VlmLayoutItemMap::transformedMapPolygon() const
{
  QPolygonF polygon = visibleExtentPolygon();
  const QRectF r = rect();
  if ( r.width() <= 0 || mExtent.width() <= 0 )
    return polygon;
  // the preview offset moves the content; the visible region moves the other way
  const double mapUnitsPerUnit = mExtent.width() / r.width();
  const QPointF turned = rotateVector( QPointF( mXOffset, mYOffset ), -mEvaluatedMapRotation );
  polygon.translate( -turned.x() * mapUnitsPerUnit, turned.y() * mapUnitsPerUnit );
  return polygon;
}

// Returns the upright rectangle around the turned region: an extent of 4 x 2 at 90 degrees gives 2
// x 4. In QRectF, top() is the smaller y, which in map coordinates is the minimum, so the sides
// are passed in the right order.
VlmRectangle VlmLayoutItemMap::requestedExtent() const
{
  const QRectF bounds = visibleExtentPolygon().boundingRect();
  return VlmRectangle( bounds.left(), bounds.top(), bounds.right(), bounds.bottom() );
}

// The variables hold values from the moment of the call, so a context built before a change of
// extent or rotation keeps the old ones. The rotation is the evaluated one, while scale and size
// come from mExtent.
VlmExpressionContext VlmLayoutItemMap::createExpressionContext() const
{
  VlmExpressionContext context = VlmLayoutItem::createExpressionContext();
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( tr( "Map Settings" ) );
  scope->setVariable( QStringLiteral( "map_id" ), id(), true );
  scope->setVariable( QStringLiteral( "map_rotation" ), mEvaluatedMapRotation, true );
  scope->setVariable( QStringLiteral( "map_scale" ), scale(), true );
  scope->setVariable( QStringLiteral( "map_extent_width" ), mExtent.width(), true );
  scope->setVariable( QStringLiteral( "map_extent_height" ), mExtent.height(), true );
  const VlmPointXY center = mExtent.center();
  scope->setVariable( QStringLiteral( "map_extent_center_x" ), center.x(), true );
  scope->setVariable( QStringLiteral( "map_extent_center_y" ), center.y(), true );
  scope->setVariable( QStringLiteral( "map_crs" ), crs().authid(), true );
  context.appendScope( scope );
  return context;
}

void VlmLayoutItemMap::finalizeRestoreFromXml()
{
  VlmLayoutItem::finalizeRestoreFromXml();
  mGridStack->finalizeRestoreFromXml();
  mOverviewStack->finalizeRestoreFromXml();
}

bool VlmLayoutItemMap::writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  element.setAttribute( QStringLiteral( "keepLayerSet" ), mKeepLayerSet );
  element.setAttribute( QStringLiteral( "keepLayerStyles" ), mKeepLayerStyles );
  element.setAttribute( QStringLiteral( "followPreset" ), mFollowVisibilityPreset );
  element.setAttribute( QStringLiteral( "followPresetName" ), mFollowVisibilityPresetName );
  element.setAttribute( QStringLiteral( "drawCanvasItems" ), mDrawAnnotations );
  element.setAttribute( QStringLiteral( "mapRotation" ), QString::number( mMapRotation, 'g', 17 ) );

  QDomElement extentElem = document.createElement( QStringLiteral( "Extent" ) );
  extentElem.setAttribute( QStringLiteral( "xmin" ), QString::number( mExtent.xMinimum(), 'g', 17 ) );
  extentElem.setAttribute( QStringLiteral( "ymin" ), QString::number( mExtent.yMinimum(), 'g', 17 ) );
  extentElem.setAttribute( QStringLiteral( "xmax" ), QString::number( mExtent.xMaximum(), 'g', 17 ) );
  extentElem.setAttribute( QStringLiteral( "ymax" ), QString::number( mExtent.yMaximum(), 'g', 17 ) );
  element.appendChild( extentElem );

  if ( mCrs.isValid() )
  {
    QDomElement crsElem = document.createElement( QStringLiteral( "crs" ) );
    mCrs.writeXml( crsElem, document );
    element.appendChild( crsElem );
  }

  QDomElement layerSetElem = document.createElement( QStringLiteral( "LayerSet" ) );
  QStringList layerIds;
  for ( VlmMapLayer *layer : layers() )
    layerIds << layer->id();
  // the layers that the project could not load keep their places in the set
  const VlmProject *project = mLayout ? mLayout->project() : nullptr;
  // mReadLayerIds is filled when the file named layers that are in the project but unloaded. If a,
  // b and c were read and b is unloaded, layers() gives a and c, and the merge writes a, b, c
  // again. An id that is neither in the set nor unloaded, such as that of a layer deleted since,
  // is dropped.
  if ( project && !mReadLayerIds.isEmpty() )
  {
    QStringList ids;
    for ( const QString &id : mReadLayerIds )
      if ( !ids.contains( id ) && ( layerIds.contains( id ) || project->isUnloadedLayer( id ) ) )
        ids << id;
    for ( const QString &id : std::as_const( layerIds ) )
      if ( !ids.contains( id ) )
        ids << id;
    layerIds = ids;
  }
  for ( const QString &id : std::as_const( layerIds ) )
  {
    QDomElement layerElem = document.createElement( QStringLiteral( "Layer" ) );
    layerElem.setAttribute( QStringLiteral( "id" ), id );
    layerSetElem.appendChild( layerElem );
  }
  element.appendChild( layerSetElem );

  QDomElement stylesElem = document.createElement( QStringLiteral( "LayerStyles" ) );
  // The style is XML itself but is stored as a text node, so it is escaped on writing, and text()
  // returns the same string on reading.
  for ( auto it = mLayerStyleOverrides.constBegin(); it != mLayerStyleOverrides.constEnd(); ++it )
  {
    QDomElement styleElem = document.createElement( QStringLiteral( "LayerStyle" ) );
    styleElem.setAttribute( QStringLiteral( "layerid" ), it.key() );
    styleElem.appendChild( document.createTextNode( it.value() ) );
    stylesElem.appendChild( styleElem );
  }
  element.appendChild( stylesElem );

  QDomElement atlasElem = document.createElement( QStringLiteral( "AtlasMap" ) );
  atlasElem.setAttribute( QStringLiteral( "atlasDriven" ), mAtlasDriven );
  // Written as the number of the enum value, so reordering AtlasScalingMode would change the
  // meaning of saved layouts.
  atlasElem.setAttribute( QStringLiteral( "scalingMode" ), mAtlasScalingMode );
  atlasElem.setAttribute( QStringLiteral( "margin" ), QString::number( mAtlasMargin, 'g', 17 ) );
  element.appendChild( atlasElem );

  mGridStack->writeXml( element, document, context );
  mOverviewStack->writeXml( element, document, context );
  return true;
}

bool VlmLayoutItemMap::readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context )
{
  mKeepLayerSet = element.attribute( QStringLiteral( "keepLayerSet" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  mKeepLayerStyles = element.attribute( QStringLiteral( "keepLayerStyles" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  mFollowVisibilityPreset = element.attribute( QStringLiteral( "followPreset" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  mFollowVisibilityPresetName = element.attribute( QStringLiteral( "followPresetName" ) );
  mDrawAnnotations = element.attribute( QStringLiteral( "drawCanvasItems" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
  mMapRotation = element.attribute( QStringLiteral( "mapRotation" ), QStringLiteral( "0" ) ).toDouble();
  // Starts from the set value, so the map is turned even before the data-defined properties are
  // evaluated.
  mEvaluatedMapRotation = mMapRotation;

  const QDomElement extentElem = element.firstChildElement( QStringLiteral( "Extent" ) );
  if ( !extentElem.isNull() )
  {
    mExtent = VlmRectangle( extentElem.attribute( QStringLiteral( "xmin" ) ).toDouble(), extentElem.attribute( QStringLiteral( "ymin" ) ).toDouble(),
                            extentElem.attribute( QStringLiteral( "xmax" ) ).toDouble(), extentElem.attribute( QStringLiteral( "ymax" ) ).toDouble() );
  }

  const QDomElement crsElem = element.firstChildElement( QStringLiteral( "crs" ) );
  // Reset first, because a file without a crs element means that the project's CRS applies, and a
  // CRS set earlier must not survive.
  mCrs = VlmCoordinateReferenceSystem();
  if ( !crsElem.isNull() )
    mCrs.readXml( crsElem );

  mLayers.clear();
  mReadLayerIds.clear();
  VlmProject *project = mLayout ? mLayout->project() : nullptr;
  const QDomElement layerSetElem = element.firstChildElement( QStringLiteral( "LayerSet" ) );
  QStringList readIds;
  bool namesUnloaded = false;
  for ( QDomElement layerElem = layerSetElem.firstChildElement( QStringLiteral( "Layer" ) ); !layerElem.isNull();
        layerElem = layerElem.nextSiblingElement( QStringLiteral( "Layer" ) ) )
  {
    if ( !project )
      break;
    const QString id = layerElem.attribute( QStringLiteral( "id" ) );
    readIds << id;
    if ( VlmMapLayer *layer = project->mapLayer( id ) )
      mLayers << layer;
    else
      namesUnloaded = namesUnloaded || project->isUnloadedLayer( id );
  }
  // Kept only if an unloaded layer is among the ids; otherwise mLayers alone holds what saving
  // needs.
  if ( namesUnloaded )
    mReadLayerIds = readIds;

  mLayerStyleOverrides.clear();
  const QDomElement stylesElem = element.firstChildElement( QStringLiteral( "LayerStyles" ) );
  for ( QDomElement styleElem = stylesElem.firstChildElement( QStringLiteral( "LayerStyle" ) ); !styleElem.isNull();
        styleElem = styleElem.nextSiblingElement( QStringLiteral( "LayerStyle" ) ) )
    mLayerStyleOverrides.insert( styleElem.attribute( QStringLiteral( "layerid" ) ), styleElem.text() );

  const QDomElement atlasElem = element.firstChildElement( QStringLiteral( "AtlasMap" ) );
  if ( !atlasElem.isNull() )
  {
    mAtlasDriven = atlasElem.attribute( QStringLiteral( "atlasDriven" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
    mAtlasScalingMode = static_cast<AtlasScalingMode>( atlasElem.attribute( QStringLiteral( "scalingMode" ), QStringLiteral( "2" ) ).toInt() );
    mAtlasMargin = atlasElem.attribute( QStringLiteral( "margin" ), QStringLiteral( "0.1" ) ).toDouble();
    mEvaluatedAtlasMargin = mAtlasMargin;
  }

  mGridStack->readXml( element, document, context );
  mOverviewStack->readXml( element, document, context );

  // Makes the present size the baseline; with an outdated one, the next move or resize would scale
  // the extent that was just read.
  mCurrentRectangle = rect();
  invalidateCache();
  emit extentChanged();
  return true;
}
