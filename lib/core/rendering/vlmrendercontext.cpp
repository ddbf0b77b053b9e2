/*
 * Carries the settings of one rendering operation to the code that draws, and converts sizes
 * between render units. A context starts from defaults, map settings or a painter, and setters
 * then adapt it, for instance to a layer's coordinate transform. Conversions rest on two factors:
 * the scale factor links physical units to pixels, and the map-to-pixel transform links pixels to
 * map units. Metres take their map units from the coordinate transform or, when that is invalid,
 * from the distance area. Copies get their own clone of the filter provider but share the painter,
 * the geometry and a seam already worked out.
 */
#include "vlmrendercontext.h"
#include "vlmangularunit_p.h"
#include "vlmmapseam.h"
#include "vlmfeaturefilterprovider.h"
#include "vlmmapsettings.h"

#include <QPainter>
#include <QPaintDevice>

#include <cmath>

namespace
{
  // A point is 1/72 inch, so 12 points come to about 4.23 mm.
  constexpr double POINT_TO_MM = 25.4 / 72.0;
  constexpr double INCH_TO_MM = 25.4;
  // Length of one degree of latitude (and of longitude at the equator) on the WGS 84 sphere.
  constexpr double METRES_PER_DEGREE = 111319.49079327357;
}

// Antialiasing is absent from these flags, yet such a context still draws antialiased, because
// mFromMapSettings stays false.
VlmRenderContext::VlmRenderContext()
  : mFlags( DrawEditingInfo | UseAdvancedEffects | DrawSelection | UseRenderingOptimization )
{
  // a context draws geometries as they come until a layer renderer hands it the layer's settings
  mVectorSimplifyMethod.setSimplifyHints( VlmVectorSimplifyMethod::NoSimplification );
}

// Spelled out because an atomic cannot be copied and the provider must be cloned: two contexts
// holding one pointer would both delete it. A new member has to be added here and in operator=, or
// copies lose it. The stop flag is a snapshot, so stopping the original later does not stop the
// copy.
VlmRenderContext::VlmRenderContext( const VlmRenderContext &other )
  : mPainter( other.mPainter )
  , mCoordTransform( other.mCoordTransform )
  , mMapToPixel( other.mMapToPixel )
  , mExtent( other.mExtent )
  , mScaleFactor( other.mScaleFactor )
  , mRendererScale( other.mRendererScale )
  , mExpressionContext( other.mExpressionContext )
  , mSelectionColor( other.mSelectionColor )
  , mRenderingStopped( other.renderingStopped() )
  , mFlags( other.mFlags )
  , mFromMapSettings( other.mFromMapSettings )
  , mDistanceArea( other.mDistanceArea )
  , mHasDistanceArea( other.mHasDistanceArea )
  , mTransformContext( other.mTransformContext )
  , mPathResolver( other.mPathResolver )
  , mVectorSimplifyMethod( other.mVectorSimplifyMethod )
  , mTextRenderFormat( other.mTextRenderFormat )
  , mSegmentationTolerance( other.mSegmentationTolerance )
  , mSegmentationToleranceType( other.mSegmentationToleranceType )
  , mGeometry( other.mGeometry )
  , mFeatureFilterProvider( other.mFeatureFilterProvider ? other.mFeatureFilterProvider->clone() : nullptr )
  , mMapSeam( other.mMapSeam )
{
}

VlmRenderContext &VlmRenderContext::operator=( const VlmRenderContext &other )
{
  if ( this == &other )
    return *this;
  mPainter = other.mPainter;
  mCoordTransform = other.mCoordTransform;
  mMapToPixel = other.mMapToPixel;
  mExtent = other.mExtent;
  mScaleFactor = other.mScaleFactor;
  mRendererScale = other.mRendererScale;
  mExpressionContext = other.mExpressionContext;
  mSelectionColor = other.mSelectionColor;
  setRenderingStopped( other.renderingStopped() );
  mFlags = other.mFlags;
  mFromMapSettings = other.mFromMapSettings;
  mDistanceArea = other.mDistanceArea;
  mHasDistanceArea = other.mHasDistanceArea;
  mTransformContext = other.mTransformContext;
  mPathResolver = other.mPathResolver;
  mVectorSimplifyMethod = other.mVectorSimplifyMethod;
  mTextRenderFormat = other.mTextRenderFormat;
  mSegmentationTolerance = other.mSegmentationTolerance;
  mSegmentationToleranceType = other.mSegmentationToleranceType;
  mGeometry = other.mGeometry;
  // The setter clones the provider and deletes the one held so far.
  setFeatureFilterProvider( other.mFeatureFilterProvider );
  // Taken over together with the transform it was worked out for, so the copy need not compute it
  // again.
  mMapSeam = other.mMapSeam;
  return *this;
}

void VlmRenderContext::setCoordinateTransform( const VlmCoordinateTransform &t )
{
  mCoordTransform = t;
  // The cached seam belongs to the previous transform. Copies that share it keep it alive, while
  // this context works out a new one on the next mapSeam() call.
  mMapSeam.reset();
}

// Fills the cache on first use, without a lock, so the first call on a context must not run in two
// threads at once. A copy made before that call works out a seam of its own.
const VlmMapSeam &VlmRenderContext::mapSeam() const
{
  if ( !mMapSeam )
    mMapSeam = std::make_shared<const VlmMapSeam>( mCoordTransform );
  return *mMapSeam;
}

VlmRenderContext::~VlmRenderContext()
{
  VlmFeatureFilterProvider *ffp = mFeatureFilterProvider;
  mFeatureFilterProvider = nullptr;
  delete ffp;
}

// Leaves the other bits alone: switching 0x08 off in the default 0x1D gives 0x15.
void VlmRenderContext::setFlag( VlmRenderContext::Flag flag, bool on )
{
  if ( on )
    mFlags |= flag;
  else
    mFlags &= ~Flags( flag );
}

void VlmRenderContext::setFeatureFilterProvider( const VlmFeatureFilterProvider *ffp )
{
  // The clone is made before the old provider is deleted, so passing the context's own provider
  // works too. Null removes the filter.
  VlmFeatureFilterProvider *old = mFeatureFilterProvider;
  mFeatureFilterProvider = ffp ? ffp->clone() : nullptr;
  delete old;
}

// Leaves the painter null and the coordinate transform at its default; the caller sets both as
// needed.
VlmRenderContext VlmRenderContext::fromMapSettings( const VlmMapSettings &mapSettings )
{
  VlmRenderContext ctx;
  ctx.setMapToPixel( mapSettings.mapToPixel() );
  ctx.setExtent( mapSettings.visibleExtent() );
  // Dots per inch become dots per millimetre: 96 / 25.4 is about 3.78.
  ctx.setScaleFactor( mapSettings.outputDpi() / INCH_TO_MM );
  ctx.setRendererScale( mapSettings.scale() );
  ctx.setExpressionContext( mapSettings.expressionContext() );
  ctx.setSelectionColor( mapSettings.selectionColor() );
  ctx.setTransformContext( mapSettings.transformContext() );
  ctx.setPathResolver( mapSettings.pathResolver() );
  ctx.setTextRenderFormat( mapSettings.textRenderFormat() );
  ctx.setSegmentationTolerance( mapSettings.segmentationTolerance() );
  ctx.setSegmentationToleranceType( mapSettings.segmentationToleranceType() );
  // The map's destination system is the source here, which lets convertMetersToMapUnits find the
  // map's units before a coordinate transform is set.
  VlmDistanceArea da;
  da.setSourceCrs( mapSettings.destinationCrs(), mapSettings.transformContext() );
  da.setEllipsoid( mapSettings.ellipsoid() );
  ctx.setDistanceArea( da );
  // The two classes have separate flag enums, so each flag is carried over by name, and one that
  // is off in the settings also clears the default.
  const VlmMapSettings::Flags f = mapSettings.flags();
  ctx.setFlag( DrawEditingInfo, f.testFlag( VlmMapSettings::DrawEditingInfo ) );
  ctx.setFlag( ForceVectorOutput, f.testFlag( VlmMapSettings::ForceVectorOutput ) );
  ctx.setFlag( UseAdvancedEffects, f.testFlag( VlmMapSettings::UseAdvancedEffects ) );
  ctx.setFlag( UseRenderingOptimization, f.testFlag( VlmMapSettings::UseRenderingOptimization ) );
  ctx.setFlag( DrawSelection, f.testFlag( VlmMapSettings::DrawSelection ) );
  ctx.setFlag( DrawSymbolBounds, f.testFlag( VlmMapSettings::DrawSymbolBounds ) );
  ctx.setFlag( RenderMapTile, f.testFlag( VlmMapSettings::RenderMapTile ) );
  ctx.setFlag( Antialiasing, f.testFlag( VlmMapSettings::Antialiasing ) );
  ctx.setFlag( RenderPartialOutput, f.testFlag( VlmMapSettings::RenderPartialOutput ) );
  ctx.setFlag( RenderPreviewJob, f.testFlag( VlmMapSettings::RenderPreviewJob ) );
  // From now on drawsAntialiased() obeys the Antialiasing flag.
  ctx.mFromMapSettings = true;
  return ctx;
}

VlmRenderContext VlmRenderContext::fromQPainter( QPainter *painter )
{
  VlmRenderContext ctx;
  ctx.setPainter( painter );
  // A painter that is not active has no device. The horizontal resolution serves for both axes.
  if ( painter && painter->device() )
    ctx.setScaleFactor( painter->device()->logicalDpiX() / INCH_TO_MM );
  else
    ctx.setScaleFactor( 88.0 / INCH_TO_MM );
  return ctx;
}

double VlmRenderContext::convertMetersToMapUnits( double meters ) const
{
  const bool geographic = mCoordTransform.isValid() ? mCoordTransform.destinationCrs().isGeographic()
                         : ( mHasDistanceArea && mDistanceArea.sourceCrs().isValid() && mDistanceArea.sourceCrs().isGeographic() );
  const VlmCoordinateReferenceSystem crs = mCoordTransform.isValid() ? mCoordTransform.destinationCrs()
      : ( mHasDistanceArea ? mDistanceArea.sourceCrs() : VlmCoordinateReferenceSystem() );
  // the length of one map unit in metres where the system defines one of its own (a foot, a
  // grad as an arc of the equator); 0 for metres and degrees
  const double unitMetres = crs.isValid() ? crs.mapUnitsInMeters() : 0.0;
  if ( geographic )
  {
    // Degrees (or the system's own angle) along the parallel through the centre of the extent.
    const double unitDegrees = vlmDegreesPerMapUnit( crs );
    // Without an extent the equator is assumed, where a degree of longitude is longest.
    const double lat = mExtent.isNull() ? 0.0 : mExtent.center().y() * unitDegrees;
    const double c = std::cos( lat * M_PI / 180.0 );
    // At latitude 60 the cosine is 0.5, so with plain degrees 1000 m give about 0.018. The lower
    // bound keeps the divisor positive at the poles and beyond.
    return meters / ( METRES_PER_DEGREE * unitDegrees * ( c > 1e-12 ? c : 1e-12 ) );
  }
  // With a unit of 0.3048 m, 100 m become about 328.08 units. With no known system metres pass
  // unchanged.
  return unitMetres > 0 ? meters / unitMetres : meters;
}

double VlmRenderContext::convertToPainterUnits( double size, VlmUnitTypes::RenderUnit unit, const VlmMapUnitScale &scale ) const
{
  double result = size;
  switch ( unit )
  {
    case VlmUnitTypes::RenderMillimeters:
      return size * mScaleFactor;
    case VlmUnitTypes::RenderPoints:
      // At 96 dpi, 72 points give 72 * 3.78 * 0.353, about 96 pixels.
      return size * mScaleFactor * POINT_TO_MM;
    case VlmUnitTypes::RenderInches:
      return size * mScaleFactor * INCH_TO_MM;
    case VlmUnitTypes::RenderPixels:
    case VlmUnitTypes::RenderPercentage:
    case VlmUnitTypes::RenderUnknownUnit:
      return size;
    case VlmUnitTypes::RenderMetersInMapUnits:
    case VlmUnitTypes::RenderMapUnits:
    {
      const double mapUnits = unit == VlmUnitTypes::RenderMetersInMapUnits ? convertMetersToMapUnits( size ) : size;
      const double mup = scale.computeMapUnitsPerPixel( *this );
      // 50 map units at 2 per pixel make 25 pixels; the check avoids dividing by zero.
      result = mup > 0 ? mapUnits / mup : 0.0;
      // The limits are in millimetres and apply to map-based units only. The maximum comes last,
      // so it wins if the two conflict.
      if ( scale.minSizeMMEnabled )
        result = std::max( result, scale.minSizeMM * mScaleFactor );
      if ( scale.maxSizeMMEnabled )
        result = std::min( result, scale.maxSizeMM * mScaleFactor );
      return result;
    }
  }
  return result;
}

double VlmRenderContext::convertToMapUnits( double size, VlmUnitTypes::RenderUnit unit, const VlmMapUnitScale &scale ) const
{
  const double mup = mMapToPixel.mapUnitsPerPixel();
  switch ( unit )
  {
    case VlmUnitTypes::RenderMapUnits:
      return size;
    case VlmUnitTypes::RenderMetersInMapUnits:
      return convertMetersToMapUnits( size );
    default:
      // Goes by way of pixels: 1 mm at 3.78 pixels per millimetre and 2 map units per pixel gives
      // 7.56.
      return convertToPainterUnits( size, unit, scale ) * mup;
  }
}

double VlmRenderContext::convertFromMapUnits( double sizeInMapUnits, VlmUnitTypes::RenderUnit outputUnit ) const
{
  const double mup = mMapToPixel.mapUnitsPerPixel();
  const double pixels = mup > 0 ? sizeInMapUnits / mup : 0.0;
  switch ( outputUnit )
  {
    case VlmUnitTypes::RenderMapUnits:
      return sizeInMapUnits;
    case VlmUnitTypes::RenderMetersInMapUnits:
    {
      // The conversion is linear, so the map units in one metre are enough to invert it.
      const double onePerMetre = convertMetersToMapUnits( 1.0 );
      return onePerMetre != 0 ? sizeInMapUnits / onePerMetre : 0.0;
    }
    case VlmUnitTypes::RenderMillimeters:
      return mScaleFactor != 0 ? pixels / mScaleFactor : 0.0;
    case VlmUnitTypes::RenderPoints:
      // Undoes convertToPainterUnits step by step: 96 pixels at 96 dpi are 25.4 mm, then 72
      // points.
      return mScaleFactor != 0 ? pixels / mScaleFactor / POINT_TO_MM : 0.0;
    case VlmUnitTypes::RenderInches:
      return mScaleFactor != 0 ? pixels / mScaleFactor / INCH_TO_MM : 0.0;
    default:
      return pixels;
  }
}
