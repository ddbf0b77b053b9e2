/*
 * Implements the layout item that draws a scale bar, usually measured against a linked map.
 * Setters change mSettings, remeasure the segment with refreshSegmentMillimeters() where its
 * length may change, and then fit the box with resizeToMinimumWidth(); the order matters because
 * the box is computed from the measured width in mSegmentMillimeters. Drawing hands the settings,
 * that width and the item size to the current style renderer. On loading, only the map's uuid is
 * read, and finalizeRestoreFromXml() turns it into a link.
 */
#include "vlmlayoutitemscalebar.h"
#include "vlmapplication.h"
#include "vlmdoubleboxscalebarrenderer.h"
#include "vlmexpressioncontext.h"
#include "vlmlayout.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmnumericscalebarrenderer.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsingleboxscalebarrenderer.h"
#include "vlmsymbollayerutils.h"
#include "vlmticksscalebarrenderer.h"

#include <QDomDocument>
#include <cmath>

// The map item lives in its own files; the scale bar measures it when it is built in.
#if __has_include( "vlmlayoutitemmap.h" )
#include "vlmlayoutitemmap.h"
#include "vlmdistancearea.h"
#include "vlmproject.h"
// Without this macro the map code is left out: linkedMap() gives null, the scale is 0 and the
// segment keeps its stored width.
#define VLM_SCALEBAR_HAS_MAP_ITEM 1
#endif

namespace
{
  // Turns a style name, as set by a caller or read from XML, into a new renderer. Matching is
  // exact and case sensitive; an unknown name gives null, which callers take as a reason to keep
  // the style they have.
  std::unique_ptr<VlmScaleBarRenderer> createStyle( const QString &name )
  {
    if ( name == QLatin1String( "Single Box" ) )
      return std::make_unique<VlmSingleBoxScaleBarRenderer>();
    if ( name == QLatin1String( "Double Box" ) )
      return std::make_unique<VlmDoubleBoxScaleBarRenderer>();
    if ( name == QLatin1String( "Numeric" ) )
      return std::make_unique<VlmNumericScaleBarRenderer>();
    // The three tick styles share one renderer class and differ only in tick position, so the
    // position has to be set here.
    const struct
    {
      const char *name;
      VlmTicksScaleBarRenderer::TickPosition position;
    } ticks[] = { { "Line Ticks Middle", VlmTicksScaleBarRenderer::TicksMiddle },
      { "Line Ticks Down", VlmTicksScaleBarRenderer::TicksDown },
      { "Line Ticks Up", VlmTicksScaleBarRenderer::TicksUp } };
    for ( const auto &t : ticks )
    {
      if ( name == QLatin1String( t.name ) )
      {
        auto style = std::make_unique<VlmTicksScaleBarRenderer>();
        style->setTickPosition( t.position );
        return style;
      }
    }
    return nullptr;
  }

  // A "nice" number (1, 2 or 5 times a power of ten) at least as large as value.
  double niceNumberAbove( double value )
  {
    // The logarithm below needs a positive, finite number.
    if ( value <= 0 || !std::isfinite( value ) )
      return 0;
    // For 37 the magnitude is 10, so 10 and 20 are too small and 50 is returned. For 0.8 it is
    // 0.1, and the last step gives 1.
    const double magnitude = std::pow( 10.0, std::floor( std::log10( value ) ) );
    for ( double step : { 1.0, 2.0, 5.0, 10.0 } )
    {
      // The small tolerance absorbs rounding: 2.0000000001 still gives 2 instead of jumping to 5.
      if ( step * magnitude >= value * ( 1 - 1e-9 ) )
        return step * magnitude;
    }
    return 10 * magnitude;
  }

  void writeTextFormat( QDomElement &parent, QDomDocument &document, const VlmTextFormat &format )
  {
    QDomElement element = document.createElement( QStringLiteral( "text-style" ) );
    element.setAttribute( QStringLiteral( "font" ), format.font().toString() );
    element.setAttribute( QStringLiteral( "fontSize" ), QString::number( format.size() ) );
    element.setAttribute( QStringLiteral( "fontSizeUnit" ), VlmUnitTypes::encodeUnit( format.sizeUnit() ) );
    element.setAttribute( QStringLiteral( "textColor" ), VlmSymbolLayerUtils::encodeColor( format.color() ) );
    parent.appendChild( element );
  }

  // Without a text-style child the format passed in stays as it is.
  void readTextFormat( const QDomElement &parent, VlmTextFormat &format )
  {
    const QDomElement element = parent.firstChildElement( QStringLiteral( "text-style" ) );
    if ( element.isNull() )
      return;
    QFont font;
    font.fromString( element.attribute( QStringLiteral( "font" ) ) );
    format.setFont( font );
    format.setSize( element.attribute( QStringLiteral( "fontSize" ), QStringLiteral( "12" ) ).toDouble() );
    bool ok = false;
    const VlmUnitTypes::RenderUnit unit = VlmUnitTypes::decodeRenderUnit( element.attribute( QStringLiteral( "fontSizeUnit" ) ), &ok );
    // A missing or unknown unit name is read as points.
    format.setSizeUnit( ok ? unit : VlmUnitTypes::RenderPoints );
    format.setColor( VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "textColor" ), QStringLiteral( "0,0,0,255" ) ) ) );
  }
}

// A renderer is set from the start, so the item can be sized and drawn before any style is chosen.
VlmLayoutItemScaleBar::VlmLayoutItemScaleBar( VlmLayout *layout )
  : VlmLayoutItem( layout )
  , mStyle( createStyle( QStringLiteral( "Single Box" ) ) )
{
  setBackgroundEnabled( false );
}

VlmLayoutItemScaleBar::~VlmLayoutItemScaleBar() = default;

VlmLayoutItemScaleBar *VlmLayoutItemScaleBar::create( VlmLayout *layout )
{
  return new VlmLayoutItemScaleBar( layout );
}

int VlmLayoutItemScaleBar::type() const
{
  return VlmLayoutItemRegistry::LayoutScaleBar;
}

QIcon VlmLayoutItemScaleBar::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mLayoutItemScaleBar.svg" ) );
}

void VlmLayoutItemScaleBar::repaint()
{
  // The base class is named on purpose: this class's own update() resizes the item and ends in
  // repaint(), so a plain call would recurse without end.
  QGraphicsRectItem::update();
}

// Collects what the renderers need, in millimetres whatever the layout's units are. Without a
// layout the item's rectangle is taken to be in millimetres already.
VlmScaleBarRenderer::ScaleBarContext VlmLayoutItemScaleBar::scaleContext() const
{
  VlmScaleBarRenderer::ScaleBarContext context;
  context.segmentWidth = mSegmentMillimeters;
  const double toMm = mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), 96.0 ) : 1.0;
  context.size = QSizeF( rect().width() * toMm, rect().height() * toMm );
  context.scale = mapScale();
  return context;
}

VlmLayoutSize VlmLayoutItemScaleBar::minimumSize() const
{
  if ( !mStyle )
    return VlmLayoutSize();
  VlmScaleBarRenderer::ScaleBarContext context = scaleContext();
  // The current item size is taken out, so that the minimum follows from the settings and segment
  // width and not from the box being resized.
  context.size = QSizeF();
  const QSizeF box = mStyle->calculateBoxSize( mSettings, context );
  return VlmLayoutSize( box.width(), box.height(), VlmUnitTypes::LayoutMillimeters );
}

// The width of one segment does not depend on how many there are, so only the box is recalculated,
// not the measurement.
void VlmLayoutItemScaleBar::setNumberOfSegments( int segments )
{
  mSettings.setNumberOfSegments( segments );
  resizeToMinimumWidth();
}

void VlmLayoutItemScaleBar::setNumberOfSegmentsLeft( int segments )
{
  mSettings.setNumberOfSegmentsLeft( segments );
  resizeToMinimumWidth();
}

// In fit-width mode with a measurable map, the refresh replaces the value given here with one it
// picks itself.
void VlmLayoutItemScaleBar::setUnitsPerSegment( double units )
{
  mSettings.setUnitsPerSegment( units );
  refreshSegmentMillimeters();
  resizeToMinimumWidth();
}

void VlmLayoutItemScaleBar::setSegmentSizeMode( VlmScaleBarSettings::SegmentSizeMode mode )
{
  mSettings.setSegmentSizeMode( mode );
  refreshSegmentMillimeters();
  resizeToMinimumWidth();
}

// The minimum and maximum widths are limits for one segment, not for the whole bar, and matter
// only in fit-width mode.
void VlmLayoutItemScaleBar::setMinimumBarWidth( double minWidth )
{
  mSettings.setMinimumBarWidth( minWidth );
  refreshSegmentMillimeters();
  resizeToMinimumWidth();
}

void VlmLayoutItemScaleBar::setMaximumBarWidth( double maxWidth )
{
  mSettings.setMaximumBarWidth( maxWidth );
  refreshSegmentMillimeters();
  resizeToMinimumWidth();
}

VlmTextFormat VlmLayoutItemScaleBar::textFormat() const
{
  return mSettings.textFormat();
}

void VlmLayoutItemScaleBar::setTextFormat( const VlmTextFormat &format )
{
  mSettings.setTextFormat( format );
  resizeToMinimumWidth();
}

QFont VlmLayoutItemScaleBar::font() const
{
  return mSettings.font();
}

void VlmLayoutItemScaleBar::setFont( const QFont &font )
{
  mSettings.setFont( font );
  resizeToMinimumWidth();
}

QColor VlmLayoutItemScaleBar::fontColor() const
{
  return mSettings.fontColor();
}

// Colour has no effect on the box size, so a repaint is enough.
void VlmLayoutItemScaleBar::setFontColor( const QColor &color )
{
  mSettings.setFontColor( color );
  repaint();
}

void VlmLayoutItemScaleBar::setBoxContentSpace( double space )
{
  mSettings.setBoxContentSpace( space );
  resizeToMinimumWidth();
}

void VlmLayoutItemScaleBar::setAlignment( VlmScaleBarSettings::Alignment alignment )
{
  mSettings.setAlignment( alignment );
  repaint();
}

// The unit label is not changed here; applyDefaultSize() is the method that sets unit and label
// together.
void VlmLayoutItemScaleBar::setUnits( VlmUnitTypes::DistanceUnit units )
{
  mSettings.setUnits( units );
  refreshSegmentMillimeters();
  resizeToMinimumWidth();
}

void VlmLayoutItemScaleBar::setLineJoinStyle( Qt::PenJoinStyle style )
{
  mSettings.setLineJoinStyle( style );
  repaint();
}

void VlmLayoutItemScaleBar::setLineCapStyle( Qt::PenCapStyle style )
{
  mSettings.setLineCapStyle( style );
  repaint();
}

// An unknown name leaves the current renderer in place.
void VlmLayoutItemScaleBar::setStyle( const QString &name )
{
  std::unique_ptr<VlmScaleBarRenderer> style = createStyle( name );
  if ( !style )
    return;
  mStyle = std::move( style );
  resizeToMinimumWidth();
}

// Takes ownership of the renderer and deletes the previous one.
void VlmLayoutItemScaleBar::setStyle( VlmScaleBarRenderer *style )
{
  // Passing the current renderer must stop here, since resetting the pointer to itself would
  // delete the object still in use.
  if ( !style || style == mStyle.get() )
    return;
  mStyle.reset( style );
  resizeToMinimumWidth();
}

QString VlmLayoutItemScaleBar::style() const
{
  return mStyle ? mStyle->name() : QString();
}

// Sets the width to exactly what the content needs, so the box may shrink as well as grow
// sideways, while the height only grows. With a box 20 mm high and a minimum of 12 mm the height
// stays 20; with a minimum of 25 mm it becomes 25.
void VlmLayoutItemScaleBar::resizeToMinimumWidth()
{
  if ( !mStyle )
    return;
  const VlmLayoutSize minimum = minimumSize();
  const double toLayout = mLayout ? 1.0 / VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), 96.0 ) : 1.0;
  const double width = minimum.width() * toLayout;
  const double height = std::max( rect().height(), minimum.height() * toLayout );
  // The size is worked out in layout units but requested in the item's own units, so the item
  // keeps the unit it was given.
  attemptResize( fromLayoutUnits( QSizeF( width, height ), sizeWithUnits().units() ) );
  repaint();
  emit changed();
}

void VlmLayoutItemScaleBar::update()
{
  // The box follows its content, as resizing to the minimum width does.
  refreshSegmentMillimeters();
  resizeToMinimumWidth();
}

// Resets all settings and the style but keeps the linked map, which then decides the units and
// segment length.
void VlmLayoutItemScaleBar::applyDefaultSettings()
{
  const QRectF geometry = rect();
  mSettings = VlmScaleBarSettings();
  mStyle = createStyle( QStringLiteral( "Single Box" ) );
  mSettings.setNumberOfSegments( 2 );
  mSettings.setNumberOfSegmentsLeft( 0 );
  Q_UNUSED( geometry )
  applyDefaultSize( guessUnits() );
}

// Picks metric or imperial from the map's own units; a map in degrees therefore gets metric, and
// no map gives metres.
VlmUnitTypes::DistanceUnit VlmLayoutItemScaleBar::guessUnits() const
{
#ifdef VLM_SCALEBAR_HAS_MAP_ITEM
  const VlmLayoutItemMap *map = linkedMap();
  if ( !map )
    return VlmUnitTypes::DistanceMeters;
  const VlmUnitTypes::DistanceUnit mapUnits = map->crs().mapUnits();
  const bool imperial = mapUnits == VlmUnitTypes::DistanceFeet || mapUnits == VlmUnitTypes::DistanceYards
                        || mapUnits == VlmUnitTypes::DistanceMiles;
  // A fifth of the map's width, in metres or feet, decides between the small and large unit.
  const double widthMm = map->rect().width() * ( mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), 96.0 ) : 1.0 );
  // A map 200 mm wide at 1:50000 gives 200 / 5 / 1000 * 50000 = 2000 m, so kilometres are chosen;
  // at 1:20000 it is 800 m and metres are kept. For an imperial map 2000 m is about 6562 ft, more
  // than a mile, so miles are chosen.
  const double groundMetres = widthMm / 5.0 / 1000.0 * map->scale();
  if ( imperial )
    return groundMetres / 0.3048 > 5280 ? VlmUnitTypes::DistanceMiles : VlmUnitTypes::DistanceFeet;
  return groundMetres > 1000 ? VlmUnitTypes::DistanceKilometers : VlmUnitTypes::DistanceMeters;
#else
  return VlmUnitTypes::DistanceMeters;
#endif
}

void VlmLayoutItemScaleBar::applyDefaultSize( VlmUnitTypes::DistanceUnit units )
{
  mSettings.setUnits( units );
  mSettings.setUnitLabel( VlmUnitTypes::toAbbreviatedString( units ) );
#ifdef VLM_SCALEBAR_HAS_MAP_ITEM
  if ( const VlmLayoutItemMap *map = linkedMap() )
  {
    // One segment of a nice length; the whole bar about a fifth of the map's width.
    mSettings.setUnitsPerSegment( 1.0 );
    // With fixed-size segments of one unit, this measurement leaves the millimetres per unit in
    // mSegmentMillimeters, which the division below relies on.
    refreshSegmentMillimeters();
    const double widthMm = map->rect().width() * ( mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), 96.0 ) : 1.0 );
    // At least one segment, to avoid dividing by zero. For a 200 mm map, two segments and 25 mm
    // per kilometre, 200 / 5 / 2 / 25 = 0.8 is rounded up to 1 km, making a bar of 50 mm.
    const int segments = std::max( 1, mSettings.numberOfSegments() );
    if ( mSegmentMillimeters > 0 )
      mSettings.setUnitsPerSegment( niceNumberAbove( widthMm / 5.0 / segments / mSegmentMillimeters ) );
  }
#endif
  // Measured again because the stored width still belongs to a segment of one unit.
  refreshSegmentMillimeters();
  resizeToMinimumWidth();
}

// Zero means that no map is linked.
double VlmLayoutItemScaleBar::mapScale() const
{
#ifdef VLM_SCALEBAR_HAS_MAP_ITEM
  if ( const VlmLayoutItemMap *map = linkedMap() )
    return map->scale();
#endif
  return 0.0;
}

// Computes the paper width of one segment in three steps: map units per millimetre of paper, map
// units per scale bar unit, and from these millimetres per scale bar unit. In fit-width mode it
// also chooses the units per segment. It only measures; resizing the box is left to the caller.
void VlmLayoutItemScaleBar::refreshSegmentMillimeters()
{
  // Without a map (or with an empty one) the last measured width stays.
#ifdef VLM_SCALEBAR_HAS_MAP_ITEM
  const VlmLayoutItemMap *map = linkedMap();
  if ( !map )
    return;
  const VlmRectangle extent = map->extent();
  const double widthMm = map->rect().width() * ( mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), 96.0 ) : 1.0 );
  // Both widths are used as divisors or scale factors below, so an empty map has to stop here.
  if ( widthMm <= 0 || extent.width() <= 0 )
    return;
  // An extent 10000 map units wide on 200 mm of paper gives 50 map units per millimetre.
  const double mapUnitsPerMm = extent.width() / widthMm;

  // Map units covered by one scale bar unit.
  double mapUnitsPerUnit = mSettings.mapUnitsPerScaleBarUnit();
  const VlmUnitTypes::DistanceUnit units = mSettings.units();
  // With an unknown unit there is nothing to convert, and the ratio stored in the settings is used
  // as it stands.
  if ( units != VlmUnitTypes::DistanceUnknownUnit )
  {
    const VlmCoordinateReferenceSystem crs = map->crs();
    if ( crs.isGeographic() && units != VlmUnitTypes::DistanceDegrees )
    {
      // Degrees differ in length: measure the map's width on the ellipsoid at its centre.
      VlmDistanceArea distance;
      if ( mLayout && mLayout->project() )
      {
        distance.setSourceCrs( crs, mLayout->project()->transformContext() );
        distance.setEllipsoid( mLayout->project()->ellipsoid() );
      }
      if ( !distance.willUseEllipsoid() )
      {
        // without an ellipsoid the measure would be in degrees: the system's own ellipsoid
        distance.setSourceCrs( crs, mLayout && mLayout->project() ? mLayout->project()->transformContext() : VlmCoordinateTransformContext() );
        if ( !distance.setEllipsoid( crs.ellipsoidAcronym() ) )
          distance.setEllipsoid( QStringLiteral( "WGS84" ) );
      }
      // over the middle hundredth of the width: the edges of a whole-world map are one meridian
      const VlmPointXY c = extent.center();
      // Each end lies 1/200 of the width from the centre, so the line spans a hundredth of the map
      // and the result is multiplied by 100.
      const double metres = 100.0 * distance.measureLine( VlmPointXY( c.x() - extent.width() / 200.0, c.y() ),
                                                          VlmPointXY( c.x() + extent.width() / 200.0, c.y() ) );
      if ( metres <= 0 )
        return;
      // For a map 10 degrees wide at the equator, about 1113 km on the ground, one kilometre
      // covers 1000 * 10 / 1113000, or roughly 0.009 degrees.
      mapUnitsPerUnit = VlmUnitTypes::fromUnitToUnitFactor( units, VlmUnitTypes::DistanceMeters ) * extent.width() / metres;
    }
    else
    {
      // a map without a reference system has its scale computed as if its units were metres:
      // the bar measures them so too
      const VlmUnitTypes::DistanceUnit own = crs.mapUnits() == VlmUnitTypes::DistanceUnknownUnit ? VlmUnitTypes::DistanceMeters : crs.mapUnits();
      // First estimate from the named units alone; the steps below replace it where something more
      // exact is known.
      mapUnitsPerUnit = VlmUnitTypes::fromUnitToUnitFactor( units, own );
      // a map in grads, which the unit type calls degrees, has 1 / 0.9 of its units to a degree;
      // a unit of the system's own length (a US survey foot) has its own count to a metre
      const double ownMetres = crs.isValid() ? crs.mapUnitsInMeters() : 0.0;
      // When bar and projected map use the same named unit the factor stays 1. For a metre bar on
      // a map in US survey feet it becomes 1 / 0.3048006, about 3.28083 map units.
      if ( ownMetres > 0 && ( crs.isGeographic() || units != crs.mapUnits() ) )
        mapUnitsPerUnit = VlmUnitTypes::fromUnitToUnitFactor( units, VlmUnitTypes::DistanceMeters ) / ownMetres;
      // With an ellipsoid set, a projected map is measured on it: the ground length of the
      // map's horizontal centre line, followed in short pieces, against its length in map units.
      const double unitMetres = VlmUnitTypes::fromUnitToUnitFactor( units, VlmUnitTypes::DistanceMeters );
      // Degrees are not a ground length, so a bar in degrees keeps the flat factor. The project is
      // needed for its ellipsoid and transform context.
      if ( crs.isValid() && !crs.isGeographic() && units != VlmUnitTypes::DistanceDegrees && unitMetres > 0
           && mLayout && mLayout->project() )
      {
        VlmDistanceArea distance;
        distance.setSourceCrs( crs, mLayout->project()->transformContext() );
        // If the project has no usable ellipsoid, the flat factor from above remains.
        if ( distance.setEllipsoid( mLayout->project()->ellipsoid() ) && distance.willUseEllipsoid() )
        {
          // 256 pieces need 257 points. A single line between the two ends could take a shorter
          // way over the ellipsoid than the straight line drawn on the map.
          const int pieces = 256;
          const VlmPointXY c = extent.center();
          QVector<VlmPointXY> line;
          line.reserve( pieces + 1 );
          for ( int i = 0; i <= pieces; ++i )
            line << VlmPointXY( extent.xMinimum() + extent.width() * i / pieces, c.y() );
          double metres = 0.0;
          try
          {
            metres = distance.measureLine( line );
          }
          catch ( ... )
          {
            // A point that cannot be transformed must not stop the refresh; zero makes the check
            // below keep the flat factor.
            metres = 0.0;
          }
          // If 10000 map metres cover only 8000 m of ground, a kilometre takes 1000 * 10000 / 8000
          // = 1250 map units instead of 1000.
          if ( metres > 0 && std::isfinite( metres ) )
            mapUnitsPerUnit = unitMetres * extent.width() / metres;
        }
      }
    }
  }
  // With 1250 map units per kilometre and 50 per millimetre, one kilometre is 25 mm long on paper.
  const double mmPerUnit = mapUnitsPerUnit / mapUnitsPerMm;
  if ( mSettings.segmentSizeMode() == VlmScaleBarSettings::SegmentSizeFitWidth && mmPerUnit > 0 )
  {
    // The segment takes a nice length that keeps its width between the two limits.
    double perSegment = niceNumberAbove( mSettings.minimumBarWidth() / mmPerUnit );
    // The maximum wins over a round number. At 20 mm per unit and a minimum of 50 mm, 2.5 is
    // rounded up to 5 units or 100 mm; with a maximum of 80 mm that is too wide, so the segment
    // falls back to 2.5 units and exactly 50 mm.
    if ( perSegment * mmPerUnit > mSettings.maximumBarWidth() )
      perSegment = mSettings.minimumBarWidth() / mmPerUnit;
    // Stored in the settings so that the labels drawn match the width chosen.
    mSettings.setUnitsPerSegment( perSegment );
  }
  mSegmentMillimeters = mSettings.unitsPerSegment() * mmPerUnit;
#endif
}

void VlmLayoutItemScaleBar::draw( VlmLayoutItemRenderContext &context )
{
  if ( !mStyle || !context.renderContext().painter() )
    return;
  // Data defined values go into a copy, so an expression result is never saved as the item's own
  // setting. The box size is calculated from mSettings and does not follow these overrides.
  VlmScaleBarSettings settings = mSettings;
  const VlmExpressionContext expressionContext = createExpressionContext();
  // The item's own value is passed as the fallback for an expression that gives no usable result.
  if ( mDataDefinedProperties.isActive( ScalebarFillColor ) )
    settings.setFillColor( mDataDefinedProperties.valueAsColor( ScalebarFillColor, expressionContext, settings.fillColor() ) );
  if ( mDataDefinedProperties.isActive( ScalebarFillColor2 ) )
    settings.setFillColor2( mDataDefinedProperties.valueAsColor( ScalebarFillColor2, expressionContext, settings.fillColor2() ) );
  if ( mDataDefinedProperties.isActive( ScalebarLineColor ) )
    settings.setLineColor( mDataDefinedProperties.valueAsColor( ScalebarLineColor, expressionContext, settings.lineColor() ) );
  if ( mDataDefinedProperties.isActive( ScalebarLineWidth ) )
    settings.setLineWidth( mDataDefinedProperties.valueAsDouble( ScalebarLineWidth, expressionContext, settings.lineWidth() ) );
  mStyle->draw( context.renderContext(), settings, scaleContext() );
}

// The overrides are evaluated again at each draw, so a repaint is enough to show a new value.
void VlmLayoutItemScaleBar::refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property )
{
  VlmLayoutItem::refreshDataDefinedProperty( property );
  repaint();
}

// Linked map: the map item is reached through its own class only where it is built in.

void VlmLayoutItemScaleBar::setLinkedMap( VlmLayoutItemMap *map )
{
  // Must come before the pointer changes, or the old map would go on triggering measurements. It
  // also prevents double connections when the same map is set again.
  disconnectCurrentMap();
#ifdef VLM_SCALEBAR_HAS_MAP_ITEM
  mMap = map;
#else
  Q_UNUSED( map )
  mMap = nullptr;
#endif
  // Kept as text beside the pointer so the link can be written even while no map object is
  // attached. Passing null clears it and so ends the link for good.
  mMapUuid = mMap ? mMap->uuid() : QString();
  if ( mMap )
  {
    // By signature, so that this file needs nothing of the map item's declaration.
    connect( mMap.data(), SIGNAL( extentChanged() ), this, SLOT( refreshSegmentMillimeters() ) );
    // When the map is deleted the pointer is dropped, and the bar keeps its last measured width.
    connect( mMap.data(), SIGNAL( destroyed() ), this, SLOT( disconnectCurrentMap() ) );
  }
  refreshSegmentMillimeters();
  resizeToMinimumWidth();
}

VlmLayoutItemMap *VlmLayoutItemScaleBar::linkedMap() const
{
#ifdef VLM_SCALEBAR_HAS_MAP_ITEM
  // Gives null both when nothing is linked and when the linked object is not a map item.
  return qobject_cast<VlmLayoutItemMap *>( mMap.data() );
#else
  return nullptr;
#endif
}

// Removes every connection from the map to this item, whatever made it. mMapUuid is left alone, so
// the map's identity outlasts the pointer.
void VlmLayoutItemScaleBar::disconnectCurrentMap()
{
  if ( mMap )
    disconnect( mMap.data(), nullptr, this, nullptr );
  mMap = nullptr;
}

void VlmLayoutItemScaleBar::finalizeRestoreFromXml()
{
  VlmLayoutItem::finalizeRestoreFromXml();
#ifdef VLM_SCALEBAR_HAS_MAP_ITEM
  if ( mLayout && !mMapUuid.isEmpty() )
  {
    // Taken before linking, because setLinkedMap() resizes the box to its minimum width.
    const QSizeF size = rect().size();
    // If no map item is found for the uuid, null is linked, which also clears the stored uuid.
    setLinkedMap( qobject_cast<VlmLayoutItemMap *>( mLayout->itemByUuid( mMapUuid, true ) ) );
    // The restored size stands; linking only measured the map.
    attemptResize( fromLayoutUnits( size, sizeWithUnits().units() ) );
  }
#endif
}

bool VlmLayoutItemScaleBar::writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext & ) const
{
  element.setAttribute( QStringLiteral( "height" ), QString::number( mSettings.height() ) );
  element.setAttribute( QStringLiteral( "labelBarSpace" ), QString::number( mSettings.labelBarSpace() ) );
  element.setAttribute( QStringLiteral( "boxContentSpace" ), QString::number( mSettings.boxContentSpace() ) );
  element.setAttribute( QStringLiteral( "numSegments" ), mSettings.numberOfSegments() );
  element.setAttribute( QStringLiteral( "numSegmentsLeft" ), mSettings.numberOfSegmentsLeft() );
  // Seventeen significant digits bring a double back exactly; the default of six would change the
  // segment length a little after saving and loading.
  element.setAttribute( QStringLiteral( "numUnitsPerSegment" ), QString::number( mSettings.unitsPerSegment(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "segmentSizeMode" ), mSettings.segmentSizeMode() );
  element.setAttribute( QStringLiteral( "minBarWidth" ), QString::number( mSettings.minimumBarWidth() ) );
  element.setAttribute( QStringLiteral( "maxBarWidth" ), QString::number( mSettings.maximumBarWidth() ) );
  // The measured width is saved too, so a bar without a reachable map can still be drawn at its
  // last size.
  element.setAttribute( QStringLiteral( "segmentMillimeters" ), QString::number( mSegmentMillimeters, 'g', 17 ) );
  element.setAttribute( QStringLiteral( "numMapUnitsPerScaleBarUnit" ), QString::number( mSettings.mapUnitsPerScaleBarUnit(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "unitLabel" ), mSettings.unitLabel() );
  element.setAttribute( QStringLiteral( "unitType" ), VlmUnitTypes::encodeUnit( mSettings.units() ) );
  element.setAttribute( QStringLiteral( "lineJoinStyle" ), VlmSymbolLayerUtils::encodePenJoinStyle( mSettings.lineJoinStyle() ) );
  element.setAttribute( QStringLiteral( "lineCapStyle" ), VlmSymbolLayerUtils::encodePenCapStyle( mSettings.lineCapStyle() ) );
  element.setAttribute( QStringLiteral( "outlineWidth" ), QString::number( mSettings.lineWidth() ) );
  element.setAttribute( QStringLiteral( "alignment" ), QString::number( mSettings.alignment() ) );
  element.setAttribute( QStringLiteral( "style" ), mStyle ? mStyle->name() : QString() );
  // Falls back to the stored uuid, so saving before the link is restored does not lose it.
  element.setAttribute( QStringLiteral( "mapUuid" ), mMap ? mMap->uuid() : mMapUuid );
  writeTextFormat( element, document, mSettings.textFormat() );

  const auto writeColor = [&]( const QString &name, const QColor &color ) {
    QDomElement e = document.createElement( name );
    e.setAttribute( QStringLiteral( "red" ), color.red() );
    e.setAttribute( QStringLiteral( "green" ), color.green() );
    e.setAttribute( QStringLiteral( "blue" ), color.blue() );
    e.setAttribute( QStringLiteral( "alpha" ), color.alpha() );
    element.appendChild( e );
  };
  writeColor( QStringLiteral( "fillColor" ), mSettings.fillColor() );
  writeColor( QStringLiteral( "fillColor2" ), mSettings.fillColor2() );
  writeColor( QStringLiteral( "strokeColor" ), mSettings.lineColor() );
  return true;
}

// Fills a fresh settings object in which each absent attribute gets a default, so nothing from the
// item's earlier settings remains. Only the map's uuid is read here; linking waits for
// finalizeRestoreFromXml(), so the map need not exist yet.
bool VlmLayoutItemScaleBar::readPropertiesFromElement( const QDomElement &element, const QDomDocument &, const VlmReadWriteContext & )
{
  VlmScaleBarSettings settings;
  settings.setHeight( element.attribute( QStringLiteral( "height" ), QStringLiteral( "3.0" ) ).toDouble() );
  settings.setLabelBarSpace( element.attribute( QStringLiteral( "labelBarSpace" ), QStringLiteral( "3.0" ) ).toDouble() );
  settings.setBoxContentSpace( element.attribute( QStringLiteral( "boxContentSpace" ), QStringLiteral( "1.0" ) ).toDouble() );
  settings.setNumberOfSegments( element.attribute( QStringLiteral( "numSegments" ), QStringLiteral( "2" ) ).toInt() );
  settings.setNumberOfSegmentsLeft( element.attribute( QStringLiteral( "numSegmentsLeft" ), QStringLiteral( "0" ) ).toInt() );
  settings.setUnitsPerSegment( element.attribute( QStringLiteral( "numUnitsPerSegment" ), QStringLiteral( "1.0" ) ).toDouble() );
  // Only 1 selects fit-width mode; any other number or unreadable text means a fixed segment size.
  settings.setSegmentSizeMode( element.attribute( QStringLiteral( "segmentSizeMode" ), QStringLiteral( "0" ) ).toInt() == 1
                               ? VlmScaleBarSettings::SegmentSizeFitWidth : VlmScaleBarSettings::SegmentSizeFixed );
  settings.setMinimumBarWidth( element.attribute( QStringLiteral( "minBarWidth" ), QStringLiteral( "50" ) ).toDouble() );
  settings.setMaximumBarWidth( element.attribute( QStringLiteral( "maxBarWidth" ), QStringLiteral( "150" ) ).toDouble() );
  mSegmentMillimeters = element.attribute( QStringLiteral( "segmentMillimeters" ), QStringLiteral( "0" ) ).toDouble();
  settings.setMapUnitsPerScaleBarUnit( element.attribute( QStringLiteral( "numMapUnitsPerScaleBarUnit" ), QStringLiteral( "1.0" ) ).toDouble() );
  settings.setUnitLabel( element.attribute( QStringLiteral( "unitLabel" ) ) );
  bool ok = false;
  const VlmUnitTypes::DistanceUnit units = VlmUnitTypes::decodeDistanceUnit( element.attribute( QStringLiteral( "unitType" ) ), &ok );
  // A missing or unknown unit name is read as metres.
  settings.setUnits( ok ? units : VlmUnitTypes::DistanceMeters );
  settings.setLineJoinStyle( VlmSymbolLayerUtils::decodePenJoinStyle( element.attribute( QStringLiteral( "lineJoinStyle" ), QStringLiteral( "miter" ) ) ) );
  settings.setLineCapStyle( VlmSymbolLayerUtils::decodePenCapStyle( element.attribute( QStringLiteral( "lineCapStyle" ), QStringLiteral( "square" ) ) ) );
  settings.setLineWidth( element.attribute( QStringLiteral( "outlineWidth" ), QStringLiteral( "0.3" ) ).toDouble() );
  const int alignment = element.attribute( QStringLiteral( "alignment" ), QStringLiteral( "0" ) ).toInt();
  // 1 is middle and 2 is right; anything else, such as 7, falls back to left.
  settings.setAlignment( alignment == 1 ? VlmScaleBarSettings::AlignMiddle : alignment == 2 ? VlmScaleBarSettings::AlignRight : VlmScaleBarSettings::AlignLeft );
  // Changes the text format inside the local settings directly, so it has to run before they are
  // copied to mSettings.
  readTextFormat( element, settings.textFormat() );

  // An absent colour element keeps the default colour. In an element that is present, a missing
  // red, green or blue counts as 0 and a missing alpha as fully opaque.
  const auto readColor = [&element]( const QString &name, const QColor &fallback ) {
    const QDomElement e = element.firstChildElement( name );
    if ( e.isNull() )
      return fallback;
    return QColor( e.attribute( QStringLiteral( "red" ) ).toInt(), e.attribute( QStringLiteral( "green" ) ).toInt(),
                   e.attribute( QStringLiteral( "blue" ) ).toInt(), e.attribute( QStringLiteral( "alpha" ), QStringLiteral( "255" ) ).toInt() );
  };
  settings.setFillColor( readColor( QStringLiteral( "fillColor" ), settings.fillColor() ) );
  settings.setFillColor2( readColor( QStringLiteral( "fillColor2" ), settings.fillColor2() ) );
  settings.setLineColor( readColor( QStringLiteral( "strokeColor" ), settings.lineColor() ) );
  mSettings = settings;

  // An unknown or absent style name keeps the current renderer, so reading never leaves the item
  // without one.
  if ( std::unique_ptr<VlmScaleBarRenderer> style = createStyle( element.attribute( QStringLiteral( "style" ) ) ) )
    mStyle = std::move( style );
  // The old link is dropped first; otherwise the previous map would go on driving the bar, and its
  // uuid would be written in place of the one just read.
  disconnectCurrentMap();
  mMapUuid = element.attribute( QStringLiteral( "mapUuid" ) );
  repaint();
  return true;
}
