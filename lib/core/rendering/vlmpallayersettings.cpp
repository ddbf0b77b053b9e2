/*
 * Holds the label settings of a layer and turns single features into label candidates.
 * registerFeature() is the centre: it filters the feature, builds its text, applies data-defined
 * overrides to the format, brings the geometry to pixels, measures the lines and fills a
 * VlmLabelFeature with all a placement step needs. Free helpers above it clip and convert
 * geometry, split it into parts and find interior points. Parsed expression, shared format and
 * line measures are cached in the object, so whatever changes the settings must drop the caches it
 * makes stale. readXml() and writeXml() store the same settings under matching element and
 * attribute names.
 */
#include "vlmpallayersettings.h"
#include "vlmlabelfeature.h"
#include "vlmmaptopixel.h"
#include "vlmpallabeling.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmtextsettingsio_p.h"

#include <QFontMetricsF>
#include <QTransform>

#include <cmath>

using namespace vlmtextio;

namespace
{
  //! The most lines whose measures registerFeature() keeps (then it starts again).
  constexpr int MAX_MEASURED_LINES = 20000;
}

// Names the collection of data-defined overrides; its keys are described by propertyDefinitions().
VlmPalLayerSettings::VlmPalLayerSettings()
  : mDataDefinedProperties( QStringLiteral( "labeling" ) )
{
}

// Copies by way of operator=, so there is one list of members to keep up to date. The base class
// is default-constructed on purpose of the initialiser, so nothing it holds for the source is
// carried into the copy.
VlmPalLayerSettings::VlmPalLayerSettings( const VlmPalLayerSettings &s )
  : VlmDeletionNotice()
{
  *this = s;
}

VlmPalLayerSettings::~VlmPalLayerSettings() = default;

// Copies the settings member by member, so a setting added to the class must be added here too or
// copies will silently lose it. Caches derived from the settings are reset rather than copied. The
// line measures are left alone: registerFeature() compares their font with the feature's font
// before it uses them, so they cannot be applied to a wrong font.
VlmPalLayerSettings &VlmPalLayerSettings::operator=( const VlmPalLayerSettings &s )
{
  // Without this test a self-assignment would throw away the cached expression and format and the
  // last error.
  if ( this == &s )
    return *this;
  drawLabels = s.drawLabels;
  fieldName = s.fieldName;
  isExpression = s.isExpression;
  previewBkgrdColor = s.previewBkgrdColor;
  substitutions = s.substitutions;
  useSubstitutions = s.useSubstitutions;
  wrapChar = s.wrapChar;
  autoWrapLength = s.autoWrapLength;
  useMaxLineLengthForAutoWrap = s.useMaxLineLengthForAutoWrap;
  multilineAlign = s.multilineAlign;
  addDirectionSymbol = s.addDirectionSymbol;
  leftDirectionSymbol = s.leftDirectionSymbol;
  rightDirectionSymbol = s.rightDirectionSymbol;
  placeDirectionSymbol = s.placeDirectionSymbol;
  reverseDirectionSymbol = s.reverseDirectionSymbol;
  formatNumbers = s.formatNumbers;
  decimals = s.decimals;
  plusSign = s.plusSign;
  placement = s.placement;
  placementFlags = s.placementFlags;
  centroidWhole = s.centroidWhole;
  centroidInside = s.centroidInside;
  fitInPolygonOnly = s.fitInPolygonOnly;
  dist = s.dist;
  distUnits = s.distUnits;
  distMapUnitScale = s.distMapUnitScale;
  offsetType = s.offsetType;
  repeatDistance = s.repeatDistance;
  repeatDistanceUnit = s.repeatDistanceUnit;
  repeatDistanceMapUnitScale = s.repeatDistanceMapUnitScale;
  quadOffset = s.quadOffset;
  xOffset = s.xOffset;
  yOffset = s.yOffset;
  offsetUnits = s.offsetUnits;
  labelOffsetMapUnitScale = s.labelOffsetMapUnitScale;
  angleOffset = s.angleOffset;
  preserveRotation = s.preserveRotation;
  maxCurvedCharAngleIn = s.maxCurvedCharAngleIn;
  maxCurvedCharAngleOut = s.maxCurvedCharAngleOut;
  priority = s.priority;
  scaleVisibility = s.scaleVisibility;
  maximumScale = s.maximumScale;
  minimumScale = s.minimumScale;
  fontLimitPixelSize = s.fontLimitPixelSize;
  fontMinPixelSize = s.fontMinPixelSize;
  fontMaxPixelSize = s.fontMaxPixelSize;
  displayAll = s.displayAll;
  upsidedownLabels = s.upsidedownLabels;
  labelPerPart = s.labelPerPart;
  mergeLines = s.mergeLines;
  limitNumLabels = s.limitNumLabels;
  maxNumLabels = s.maxNumLabels;
  minFeatureSize = s.minFeatureSize;
  obstacle = s.obstacle;
  obstacleFactor = s.obstacleFactor;
  obstacleType = s.obstacleType;
  zIndex = s.zIndex;
  mCurFeat = s.mCurFeat;
  mCurFields = s.mCurFields;
  fieldIndex = s.fieldIndex;
  xform = s.xform;
  ct = s.ct;
  ptZero = s.ptZero;
  ptOne = s.ptOne;
  extentGeom = s.extentGeom;
  mFeaturesToLabel = s.mFeaturesToLabel;
  mFeatsSendingToPal = s.mFeatsSendingToPal;
  mFeatsRegPal = s.mFeatsRegPal;
  mDataDefinedProperties = s.mDataDefinedProperties;
  mFormat = s.mFormat;
  // The next feature without overrides builds a new shared format from the mFormat just copied.
  // Label features that already hold the former one keep it alive through their own shared
  // pointer.
  mSharedFormat.reset();
  // the parsed expression is rebuilt on demand from fieldName
  mExpression.reset();
  // The error describes the last registerFeature() call on one object, so it is not taken over
  // from the source.
  mLastError.clear();
  return *this;
}

// Gives the table that ties each property key to its name, its description and the kind of value
// it takes. readXml() and writeXml() both pass this table on, so the two directions agree on it;
// changing an entry's name affects settings that are already saved. Some settings have two similar
// keys, such as MinScale and MinimumScale: registerFeature() reads MinimumScale and MaximumScale.
const VlmPropertiesDefinition &VlmPalLayerSettings::propertyDefinitions()
{
  // A function-local static is built on the first call and reused afterwards; C++ guarantees that
  // concurrent first calls initialise it once. The returned reference therefore stays valid for
  // the rest of the program.
  static const VlmPropertiesDefinition sDefinitions
  {
    { VlmPalLayerSettings::Size, VlmPropertyDefinition( QStringLiteral( "Size" ), QStringLiteral( "Size" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::Bold, VlmPropertyDefinition( QStringLiteral( "Bold" ), QStringLiteral( "Bold" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::Italic, VlmPropertyDefinition( QStringLiteral( "Italic" ), QStringLiteral( "Italic" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::Underline, VlmPropertyDefinition( QStringLiteral( "Underline" ), QStringLiteral( "Underline" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::Color, VlmPropertyDefinition( QStringLiteral( "Color" ), QStringLiteral( "Color" ), VlmPropertyDefinition::ColorNoAlpha ) },
    { VlmPalLayerSettings::Strikeout, VlmPropertyDefinition( QStringLiteral( "Strikeout" ), QStringLiteral( "Strikeout" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::Family, VlmPropertyDefinition( QStringLiteral( "Family" ), QStringLiteral( "Family" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::BufferSize, VlmPropertyDefinition( QStringLiteral( "BufferSize" ), QStringLiteral( "Buffer size" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::BufferColor, VlmPropertyDefinition( QStringLiteral( "BufferColor" ), QStringLiteral( "Buffer color" ), VlmPropertyDefinition::ColorNoAlpha ) },
    { VlmPalLayerSettings::PositionX, VlmPropertyDefinition( QStringLiteral( "PositionX" ), QStringLiteral( "Position x" ), VlmPropertyDefinition::Double ) },
    { VlmPalLayerSettings::PositionY, VlmPropertyDefinition( QStringLiteral( "PositionY" ), QStringLiteral( "Position y" ), VlmPropertyDefinition::Double ) },
    { VlmPalLayerSettings::Hali, VlmPropertyDefinition( QStringLiteral( "Hali" ), QStringLiteral( "Hali" ), VlmPropertyDefinition::HorizontalAnchor ) },
    { VlmPalLayerSettings::Vali, VlmPropertyDefinition( QStringLiteral( "Vali" ), QStringLiteral( "Vali" ), VlmPropertyDefinition::VerticalAnchor ) },
    { VlmPalLayerSettings::LabelDistance, VlmPropertyDefinition( QStringLiteral( "LabelDistance" ), QStringLiteral( "Label distance" ), VlmPropertyDefinition::Double ) },
    { VlmPalLayerSettings::Rotation, VlmPropertyDefinition( QStringLiteral( "Rotation" ), QStringLiteral( "Rotation" ), VlmPropertyDefinition::Rotation ) },
    { VlmPalLayerSettings::Show, VlmPropertyDefinition( QStringLiteral( "Show" ), QStringLiteral( "Show" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::MinScale, VlmPropertyDefinition( QStringLiteral( "MinScale" ), QStringLiteral( "Min scale" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::MaxScale, VlmPropertyDefinition( QStringLiteral( "MaxScale" ), QStringLiteral( "Max scale" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::FontTransp, VlmPropertyDefinition( QStringLiteral( "FontTransp" ), QStringLiteral( "Font transp" ), VlmPropertyDefinition::Opacity ) },
    { VlmPalLayerSettings::BufferTransp, VlmPropertyDefinition( QStringLiteral( "BufferTransp" ), QStringLiteral( "Buffer transp" ), VlmPropertyDefinition::Opacity ) },
    { VlmPalLayerSettings::AlwaysShow, VlmPropertyDefinition( QStringLiteral( "AlwaysShow" ), QStringLiteral( "Always show" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::FontStyle, VlmPropertyDefinition( QStringLiteral( "FontStyle" ), QStringLiteral( "Font style" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::FontSizeUnit, VlmPropertyDefinition( QStringLiteral( "FontSizeUnit" ), QStringLiteral( "Font size unit" ), VlmPropertyDefinition::RenderUnits ) },
    { VlmPalLayerSettings::ScaleVisibility, VlmPropertyDefinition( QStringLiteral( "ScaleVisibility" ), QStringLiteral( "Scale visibility" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::FontLimitPixel, VlmPropertyDefinition( QStringLiteral( "FontLimitPixel" ), QStringLiteral( "Font limit pixel" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::FontMinPixel, VlmPropertyDefinition( QStringLiteral( "FontMinPixel" ), QStringLiteral( "Font min pixel" ), VlmPropertyDefinition::IntegerPositive ) },
    { VlmPalLayerSettings::FontMaxPixel, VlmPropertyDefinition( QStringLiteral( "FontMaxPixel" ), QStringLiteral( "Font max pixel" ), VlmPropertyDefinition::IntegerPositive ) },
    { VlmPalLayerSettings::FontCase, VlmPropertyDefinition( QStringLiteral( "FontCase" ), QStringLiteral( "Font case" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::FontLetterSpacing, VlmPropertyDefinition( QStringLiteral( "FontLetterSpacing" ), QStringLiteral( "Font letter spacing" ), VlmPropertyDefinition::Double ) },
    { VlmPalLayerSettings::FontWordSpacing, VlmPropertyDefinition( QStringLiteral( "FontWordSpacing" ), QStringLiteral( "Font word spacing" ), VlmPropertyDefinition::Double ) },
    { VlmPalLayerSettings::FontBlendMode, VlmPropertyDefinition( QStringLiteral( "FontBlendMode" ), QStringLiteral( "Font blend mode" ), VlmPropertyDefinition::BlendMode ) },
    { VlmPalLayerSettings::MultiLineWrapChar, VlmPropertyDefinition( QStringLiteral( "MultiLineWrapChar" ), QStringLiteral( "Multi line wrap char" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::MultiLineHeight, VlmPropertyDefinition( QStringLiteral( "MultiLineHeight" ), QStringLiteral( "Multi line height" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::MultiLineAlignment, VlmPropertyDefinition( QStringLiteral( "MultiLineAlignment" ), QStringLiteral( "Multi line alignment" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::DirSymbDraw, VlmPropertyDefinition( QStringLiteral( "DirSymbDraw" ), QStringLiteral( "Dir symb draw" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::DirSymbLeft, VlmPropertyDefinition( QStringLiteral( "DirSymbLeft" ), QStringLiteral( "Dir symb left" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::DirSymbRight, VlmPropertyDefinition( QStringLiteral( "DirSymbRight" ), QStringLiteral( "Dir symb right" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::DirSymbPlacement, VlmPropertyDefinition( QStringLiteral( "DirSymbPlacement" ), QStringLiteral( "Dir symb placement" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::DirSymbReverse, VlmPropertyDefinition( QStringLiteral( "DirSymbReverse" ), QStringLiteral( "Dir symb reverse" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::NumFormat, VlmPropertyDefinition( QStringLiteral( "NumFormat" ), QStringLiteral( "Num format" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::NumDecimals, VlmPropertyDefinition( QStringLiteral( "NumDecimals" ), QStringLiteral( "Num decimals" ), VlmPropertyDefinition::IntegerPositive ) },
    { VlmPalLayerSettings::NumPlusSign, VlmPropertyDefinition( QStringLiteral( "NumPlusSign" ), QStringLiteral( "Num plus sign" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::BufferDraw, VlmPropertyDefinition( QStringLiteral( "BufferDraw" ), QStringLiteral( "Buffer draw" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::BufferUnit, VlmPropertyDefinition( QStringLiteral( "BufferUnit" ), QStringLiteral( "Buffer unit" ), VlmPropertyDefinition::RenderUnits ) },
    { VlmPalLayerSettings::BufferJoinStyle, VlmPropertyDefinition( QStringLiteral( "BufferJoinStyle" ), QStringLiteral( "Buffer join style" ), VlmPropertyDefinition::PenJoinStyle ) },
    { VlmPalLayerSettings::BufferBlendMode, VlmPropertyDefinition( QStringLiteral( "BufferBlendMode" ), QStringLiteral( "Buffer blend mode" ), VlmPropertyDefinition::BlendMode ) },
    { VlmPalLayerSettings::ShapeDraw, VlmPropertyDefinition( QStringLiteral( "ShapeDraw" ), QStringLiteral( "Shape draw" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::ShapeKind, VlmPropertyDefinition( QStringLiteral( "ShapeKind" ), QStringLiteral( "Shape kind" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::ShapeSVGFile, VlmPropertyDefinition( QStringLiteral( "ShapeSVGFile" ), QStringLiteral( "Shape s v g file" ), VlmPropertyDefinition::SvgPath ) },
    { VlmPalLayerSettings::ShapeSizeType, VlmPropertyDefinition( QStringLiteral( "ShapeSizeType" ), QStringLiteral( "Shape size type" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::ShapeSizeX, VlmPropertyDefinition( QStringLiteral( "ShapeSizeX" ), QStringLiteral( "Shape size x" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::ShapeSizeUnits, VlmPropertyDefinition( QStringLiteral( "ShapeSizeUnits" ), QStringLiteral( "Shape size units" ), VlmPropertyDefinition::RenderUnits ) },
    { VlmPalLayerSettings::ShapeRotationType, VlmPropertyDefinition( QStringLiteral( "ShapeRotationType" ), QStringLiteral( "Shape rotation type" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::ShapeRotation, VlmPropertyDefinition( QStringLiteral( "ShapeRotation" ), QStringLiteral( "Shape rotation" ), VlmPropertyDefinition::Rotation ) },
    { VlmPalLayerSettings::ShapeOffset, VlmPropertyDefinition( QStringLiteral( "ShapeOffset" ), QStringLiteral( "Shape offset" ), VlmPropertyDefinition::Offset ) },
    { VlmPalLayerSettings::ShapeOffsetUnits, VlmPropertyDefinition( QStringLiteral( "ShapeOffsetUnits" ), QStringLiteral( "Shape offset units" ), VlmPropertyDefinition::RenderUnits ) },
    { VlmPalLayerSettings::ShapeRadii, VlmPropertyDefinition( QStringLiteral( "ShapeRadii" ), QStringLiteral( "Shape radii" ), VlmPropertyDefinition::Size2D ) },
    { VlmPalLayerSettings::ShapeRadiiUnits, VlmPropertyDefinition( QStringLiteral( "ShapeRadiiUnits" ), QStringLiteral( "Shape radii units" ), VlmPropertyDefinition::RenderUnits ) },
    { VlmPalLayerSettings::ShapeFillColor, VlmPropertyDefinition( QStringLiteral( "ShapeFillColor" ), QStringLiteral( "Shape fill color" ), VlmPropertyDefinition::ColorWithAlpha ) },
    { VlmPalLayerSettings::ShapeStrokeColor, VlmPropertyDefinition( QStringLiteral( "ShapeStrokeColor" ), QStringLiteral( "Shape stroke color" ), VlmPropertyDefinition::ColorWithAlpha ) },
    { VlmPalLayerSettings::ShapeStrokeWidth, VlmPropertyDefinition( QStringLiteral( "ShapeStrokeWidth" ), QStringLiteral( "Shape stroke width" ), VlmPropertyDefinition::StrokeWidth ) },
    { VlmPalLayerSettings::ShapeStrokeWidthUnits, VlmPropertyDefinition( QStringLiteral( "ShapeStrokeWidthUnits" ), QStringLiteral( "Shape stroke width units" ), VlmPropertyDefinition::RenderUnits ) },
    { VlmPalLayerSettings::ShapeJoinStyle, VlmPropertyDefinition( QStringLiteral( "ShapeJoinStyle" ), QStringLiteral( "Shape join style" ), VlmPropertyDefinition::PenJoinStyle ) },
    { VlmPalLayerSettings::ShapeTransparency, VlmPropertyDefinition( QStringLiteral( "ShapeTransparency" ), QStringLiteral( "Shape transparency" ), VlmPropertyDefinition::Opacity ) },
    { VlmPalLayerSettings::ShapeBlendMode, VlmPropertyDefinition( QStringLiteral( "ShapeBlendMode" ), QStringLiteral( "Shape blend mode" ), VlmPropertyDefinition::BlendMode ) },
    { VlmPalLayerSettings::ShadowDraw, VlmPropertyDefinition( QStringLiteral( "ShadowDraw" ), QStringLiteral( "Shadow draw" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::ShadowUnder, VlmPropertyDefinition( QStringLiteral( "ShadowUnder" ), QStringLiteral( "Shadow under" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::ShadowOffsetAngle, VlmPropertyDefinition( QStringLiteral( "ShadowOffsetAngle" ), QStringLiteral( "Shadow offset angle" ), VlmPropertyDefinition::Rotation ) },
    { VlmPalLayerSettings::ShadowOffsetDist, VlmPropertyDefinition( QStringLiteral( "ShadowOffsetDist" ), QStringLiteral( "Shadow offset dist" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::ShadowOffsetUnits, VlmPropertyDefinition( QStringLiteral( "ShadowOffsetUnits" ), QStringLiteral( "Shadow offset units" ), VlmPropertyDefinition::RenderUnits ) },
    { VlmPalLayerSettings::ShadowRadius, VlmPropertyDefinition( QStringLiteral( "ShadowRadius" ), QStringLiteral( "Shadow radius" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::ShadowRadiusUnits, VlmPropertyDefinition( QStringLiteral( "ShadowRadiusUnits" ), QStringLiteral( "Shadow radius units" ), VlmPropertyDefinition::RenderUnits ) },
    { VlmPalLayerSettings::ShadowTransparency, VlmPropertyDefinition( QStringLiteral( "ShadowTransparency" ), QStringLiteral( "Shadow transparency" ), VlmPropertyDefinition::Opacity ) },
    { VlmPalLayerSettings::ShadowScale, VlmPropertyDefinition( QStringLiteral( "ShadowScale" ), QStringLiteral( "Shadow scale" ), VlmPropertyDefinition::IntegerPositive ) },
    { VlmPalLayerSettings::ShadowColor, VlmPropertyDefinition( QStringLiteral( "ShadowColor" ), QStringLiteral( "Shadow color" ), VlmPropertyDefinition::ColorNoAlpha ) },
    { VlmPalLayerSettings::ShadowBlendMode, VlmPropertyDefinition( QStringLiteral( "ShadowBlendMode" ), QStringLiteral( "Shadow blend mode" ), VlmPropertyDefinition::BlendMode ) },
    { VlmPalLayerSettings::CentroidWhole, VlmPropertyDefinition( QStringLiteral( "CentroidWhole" ), QStringLiteral( "Centroid whole" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::OffsetQuad, VlmPropertyDefinition( QStringLiteral( "OffsetQuad" ), QStringLiteral( "Offset quad" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::OffsetXY, VlmPropertyDefinition( QStringLiteral( "OffsetXY" ), QStringLiteral( "Offset x y" ), VlmPropertyDefinition::Offset ) },
    { VlmPalLayerSettings::OffsetUnits, VlmPropertyDefinition( QStringLiteral( "OffsetUnits" ), QStringLiteral( "Offset units" ), VlmPropertyDefinition::RenderUnits ) },
    { VlmPalLayerSettings::DistanceUnits, VlmPropertyDefinition( QStringLiteral( "DistanceUnits" ), QStringLiteral( "Distance units" ), VlmPropertyDefinition::RenderUnits ) },
    { VlmPalLayerSettings::OffsetRotation, VlmPropertyDefinition( QStringLiteral( "OffsetRotation" ), QStringLiteral( "Offset rotation" ), VlmPropertyDefinition::Rotation ) },
    { VlmPalLayerSettings::CurvedCharAngleInOut, VlmPropertyDefinition( QStringLiteral( "CurvedCharAngleInOut" ), QStringLiteral( "Curved char angle in out" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::RepeatDistance, VlmPropertyDefinition( QStringLiteral( "RepeatDistance" ), QStringLiteral( "Repeat distance" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::ShapeSizeY, VlmPropertyDefinition( QStringLiteral( "ShapeSizeY" ), QStringLiteral( "Shape size y" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::RepeatDistanceUnit, VlmPropertyDefinition( QStringLiteral( "RepeatDistanceUnit" ), QStringLiteral( "Repeat distance unit" ), VlmPropertyDefinition::RenderUnits ) },
    { VlmPalLayerSettings::Priority, VlmPropertyDefinition( QStringLiteral( "Priority" ), QStringLiteral( "Priority" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::IsObstacle, VlmPropertyDefinition( QStringLiteral( "IsObstacle" ), QStringLiteral( "Is obstacle" ), VlmPropertyDefinition::Boolean ) },
    { VlmPalLayerSettings::ObstacleFactor, VlmPropertyDefinition( QStringLiteral( "ObstacleFactor" ), QStringLiteral( "Obstacle factor" ), VlmPropertyDefinition::Double ) },
    { VlmPalLayerSettings::ZIndex, VlmPropertyDefinition( QStringLiteral( "ZIndex" ), QStringLiteral( "Z index" ), VlmPropertyDefinition::Double ) },
    { VlmPalLayerSettings::PredefinedPositionOrder, VlmPropertyDefinition( QStringLiteral( "PredefinedPositionOrder" ), QStringLiteral( "Predefined position order" ), VlmPropertyDefinition::String ) },
    { VlmPalLayerSettings::FontOpacity, VlmPropertyDefinition( QStringLiteral( "FontOpacity" ), QStringLiteral( "Font opacity" ), VlmPropertyDefinition::Opacity ) },
    { VlmPalLayerSettings::ShapeOpacity, VlmPropertyDefinition( QStringLiteral( "ShapeOpacity" ), QStringLiteral( "Shape opacity" ), VlmPropertyDefinition::Opacity ) },
    { VlmPalLayerSettings::BufferOpacity, VlmPropertyDefinition( QStringLiteral( "BufferOpacity" ), QStringLiteral( "Buffer opacity" ), VlmPropertyDefinition::Opacity ) },
    { VlmPalLayerSettings::ShadowOpacity, VlmPropertyDefinition( QStringLiteral( "ShadowOpacity" ), QStringLiteral( "Shadow opacity" ), VlmPropertyDefinition::Opacity ) },
    { VlmPalLayerSettings::LabelRotation, VlmPropertyDefinition( QStringLiteral( "LabelRotation" ), QStringLiteral( "Label rotation" ), VlmPropertyDefinition::Rotation ) },
    { VlmPalLayerSettings::MinimumScale, VlmPropertyDefinition( QStringLiteral( "MinimumScale" ), QStringLiteral( "Minimum scale" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::MaximumScale, VlmPropertyDefinition( QStringLiteral( "MaximumScale" ), QStringLiteral( "Maximum scale" ), VlmPropertyDefinition::DoublePositive ) },
    { VlmPalLayerSettings::AutoWrapLength, VlmPropertyDefinition( QStringLiteral( "AutoWrapLength" ), QStringLiteral( "Auto wrap length" ), VlmPropertyDefinition::IntegerPositive ) },
  };
  return sDefinitions;
}

// Returns the parsed form of fieldName, or null when the settings name a plain field or nothing.
// The object stays owned by the settings and is replaced when fieldName changes, so callers must
// not delete it or keep the pointer. An expression that failed to parse is returned as well:
// registerFeature() checks hasParserError() itself.
VlmExpression *VlmPalLayerSettings::getLabelExpression()
{
  if ( !isExpression || fieldName.isEmpty() )
  {
    mExpression.reset();
    return nullptr;
  }
  // Comparing the texts means fieldName can be assigned directly, with no call to announce the
  // change. Many features with one expression then share a single parse.
  if ( !mExpression || mExpression->expression() != fieldName )
    mExpression = std::make_unique<VlmExpression>( fieldName );
  return mExpression.get();
}

// Measures a text with the given metrics and the fixed settings, without data-defined overrides:
// the width is that of the longest wrapped line, the height covers all lines. Both results are 0
// when there are no metrics, no text or no usable fonts.
void VlmPalLayerSettings::calculateLabelSize( const QFontMetricsF *fm, const QString &text, double &labelX, double &labelY, const VlmFeature *, VlmRenderContext * ) const
{
  labelX = 0;
  labelY = 0;
  if ( !fm || text.isEmpty() || !fontsAvailable() )
    return;
  // The text is cut to the same maximum length as in registerFeature(), so the size never includes
  // characters a label would not show.
  const QStringList lines = VlmPalLabeling::splitToLines( text.left( MAXIMUM_LABEL_TEXT_LENGTH ), wrapChar, autoWrapLength, useMaxLineLengthForAutoWrap );
  double w = 0;
  for ( const QString &line : lines )
    w = std::max( w, fm->horizontalAdvance( line ) );
  const double lh = vlmtextio::lineHeightFactor( mFormat.lineHeight() );
  labelX = w;
  // The first line counts with its full font height and each further line adds one scaled line
  // spacing. With a height of 16, a spacing of 18, a factor of 1.5 and 3 lines this is 16 + 2 * 18
  // * 1.5 = 70.
  labelY = fm->height() + ( lines.count() - 1 ) * fm->lineSpacing() * lh;
}

namespace
{
  /**
   * The geometry of a feature as the labeling places on it: in the map's system and in pixels.
   * Lines and polygons reaching far out of the view are cut to it (with a margin), so that
   * labels are placed on the visible part. Null when nothing of it remains.
   */
  VlmGeometry pixelGeometry( const VlmGeometry &geom, VlmRenderContext &context, const VlmCoordinateTransform &transform )
  {
    // Left null, this tells prepareGeometry() not to cut anything.
    VlmGeometry clip;
    // Points have nothing to cut, an empty extent sets no view to cut to, and a shape whose
    // bounding box lies inside the extent is already visible as a whole. prepareGeometry() cuts
    // before it reprojects, so the extent and the geometry are compared in the geometry's own
    // system, not in the map's.
    if ( geom.type() != VlmWkbTypes::PointGeometry && !context.extent().isEmpty() && !context.extent().contains( geom.boundingBox() ) )
    {
      VlmRectangle r = context.extent();
      // The margin is 5 % of the longer side, so an extent of 1000 by 400 is grown by 50. The cut
      // edges thus lie a little outside the view instead of on its border.
      r.grow( std::max( r.width(), r.height() ) * 0.05 );
      clip = VlmGeometry::fromRect( r );
    }
    // A failed reprojection also comes back as a null geometry, so such a feature is dropped in
    // the same way as one that lies outside the clip.
    VlmGeometry prepared = VlmPalLabeling::prepareGeometry( geom, context, transform, clip );
    if ( prepared.isNull() || prepared.isEmpty() )
      return VlmGeometry();
    // The step to pixels comes last because the map-to-pixel transform expects map coordinates,
    // which exist only after the reprojection. Everything computed from the result, such as
    // lengths, areas and interior points, is in pixels.
    prepared.transform( context.mapToPixel().transform() );
    return prepared;
  }

  //! The polygons of a geometry's parts (exterior and holes) in device coordinates.
  void collectParts( const VlmGeometry &g, VlmLabelFeature &lf )
  {
    // Sets the kind of the label feature and appends its parts. A geometry of any other type adds
    // no part, which is why the callers test parts for being empty afterwards.
    const VlmWkbTypes::GeometryType type = g.type();
    auto toPoly = []( const VlmPolylineXY &line )
    {
      QPolygonF poly;
      poly.reserve( line.size() );
      for ( const VlmPointXY &p : line )
        poly << QPointF( p.x(), p.y() );
      return poly;
    };
    if ( type == VlmWkbTypes::PointGeometry )
    {
      // Each point becomes a polygon of a single vertex, so that code reading the parts can treat
      // points, lines and polygons alike.
      lf.kind = VlmLabelFeature::PointGeometry;
      if ( g.isMultipart() )
      {
        for ( const VlmPointXY &p : g.asMultiPoint() )
          lf.parts << QPolygonF( QVector<QPointF>{ QPointF( p.x(), p.y() ) } );
      }
      else
      {
        const VlmPointXY p = g.asPoint();
        lf.parts << QPolygonF( QVector<QPointF>{ QPointF( p.x(), p.y() ) } );
      }
    }
    else if ( type == VlmWkbTypes::LineGeometry )
    {
      lf.kind = VlmLabelFeature::LineGeometry;
      if ( g.isMultipart() )
      {
        for ( const VlmPolylineXY &l : g.asMultiPolyline() )
          lf.parts << toPoly( l );
      }
      else
        lf.parts << toPoly( g.asPolyline() );
    }
    else if ( type == VlmWkbTypes::PolygonGeometry )
    {
      lf.kind = VlmLabelFeature::PolygonGeometry;
      // A single polygon is wrapped into a list of one, so that the loop below serves both cases.
      VlmMultiPolygonXY polys;
      if ( g.isMultipart() )
        polys = g.asMultiPolygon();
      else
        polys << g.asPolygon();
      for ( const VlmPolygonXY &poly : polys )
      {
        // A polygon without rings is skipped before either list grows. This keeps parts and holes
        // paired by index, which addInteriorPoints() relies on when it reads holes.at( i ) for
        // parts.at( i ).
        if ( poly.isEmpty() )
          continue;
        // The first ring is the exterior and the rings after it are holes.
        lf.parts << toPoly( poly.first() );
        QVector<QPolygonF> holes;
        for ( int i = 1; i < poly.size(); ++i )
          holes << toPoly( poly.at( i ) );
        // Appended even when the polygon has no holes: an empty entry keeps the index of the parts
        // that follow in step.
        lf.holes << holes;
      }
    }
  }

  //! Whether labels of polygons with \a placement start from a point inside the polygon.
  bool startsInside( int placement )
  {
    // For these three placements registerFeature() skips addInteriorPoints() and with it the cost
    // of the pole search. The parameter is a plain int, so a new placement that needs no interior
    // point has to be added to this list by hand; otherwise its polygons still get one.
    return placement != VlmPalLayerSettings::Line && placement != VlmPalLayerSettings::Curved
           && placement != VlmPalLayerSettings::PerimeterCurved;
  }

  /**
   * The interior points of a polygon feature's parts: the pole of inaccessibility (to a pixel)
   * of each part that is labelled (every part with \a perPart, else the largest), the centre
   * of its bounding box for the others. The pole is the costly part of registering a polygon,
   * so the many small islands of a country never pay for it.
   */
  void addInteriorPoints( VlmLabelFeature &lf, bool perPart )
  {
    // Found once before the loop, since it is the same for all parts. Without perPart this is the
    // one part that gets an exact point.
    const int largest = lf.largestPart();
    lf.interiorPoints.reserve( lf.parts.size() );
    for ( int i = 0; i < lf.parts.size(); ++i )
    {
      const QPolygonF &ring = lf.parts.at( i );
      // The cheap answer, kept for parts that are not labelled and as the fallback when no pole is
      // found. For a concave part it may lie outside the ring.
      QPointF point = ring.boundingRect().center();
      if ( perPart || i == largest )
      {
        VlmPolygonXY poly;
        auto toLine = []( const QPolygonF &p )
        {
          VlmPolylineXY line;
          line.reserve( p.size() );
          for ( const QPointF &pt : p )
            line << VlmPointXY( pt.x(), pt.y() );
          return line;
        };
        // The exterior goes in first and the holes after it, the ring order that collectParts()
        // also reads. Leaving out the holes could put the point inside one of them.
        poly << toLine( ring );
        for ( const QPolygonF &hole : lf.holes.at( i ) )
          poly << toLine( hole );
        // The rings are in device coordinates, so the tolerance of 1.0 is one pixel. A smaller
        // value would search longer for a difference that can hardly be seen.
        const VlmGeometry pole = VlmGeometry::fromPolygonXY( poly ).poleOfInaccessibility( 1.0 );
        if ( !pole.isNull() && !pole.isEmpty() )
        {
          const VlmPointXY pp = pole.asPoint();
          point = QPointF( pp.x(), pp.y() );
        }
      }
      // One point is added per part in any case, so interiorPoints can be indexed like parts.
      lf.interiorPoints << point;
    }
  }

  // Adds up the distances between neighbouring vertices, in the unit of the input, which is pixels
  // here. Fewer than two vertices give 0. The points (0,0), (3,4) and (3,10) give 5 + 6 = 11.
  double polylineLength( const QPolygonF &p )
  {
    double l = 0;
    for ( int i = 1; i < p.size(); ++i )
      l += std::hypot( p[i].x() - p[i - 1].x(), p[i].y() - p[i - 1].y() );
    return l;
  }

  // Uses the shoelace formula on the ring. The corners (0,0), (4,0), (4,3) and (0,3) give the
  // terms 0 + 12 + 12 + 0 = 24, halved to 12. The absolute value makes the result independent of
  // the ring's direction, and an empty ring gives 0.
  double polygonArea( const QPolygonF &p )
  {
    double a = 0;
    for ( int i = 0, n = p.size(); i < n; ++i )
    {
      const QPointF &p1 = p[i];
      // The index wraps round to close a ring whose last vertex differs from its first. If the
      // first vertex is repeated at the end, the extra term is 0 and does no harm.
      const QPointF &p2 = p[( i + 1 ) % n];
      a += p1.x() * p2.y() - p2.x() * p1.y();
    }
    return std::fabs( a ) / 2.0;
  }
}

namespace
{
  // Registers a feature of a layer that draws no labels as an obstacle to the others' labels:
  // its geometry in device coordinates and its obstacle settings, no text.
  void registerObstacleOnly( const VlmPalLayerSettings &s, const VlmPropertyCollection &properties, const VlmFeature &f,
                             VlmRenderContext &context, VlmLabelFeature **labelFeature )
  {
    VlmExpressionContext &exprContext = context.expressionContext();
    // A data-defined value decides for the single feature; the layer's own setting is the
    // fallback. A feature that is no obstacle leaves the caller's pointer null, as
    // registerFeature() set it.
    if ( !properties.valueAsBool( VlmPalLayerSettings::IsObstacle, exprContext, s.obstacle ) )
      return;
    const VlmGeometry geom = f.geometry();
    if ( geom.isNull() || geom.isEmpty() )
      return;
    // A valid transform stored in the settings takes precedence over the one of the render
    // context, by the same rule as in registerFeature(), so that obstacles and labels land in the
    // same coordinates.
    const VlmCoordinateTransform transform = s.ct.isValid() ? s.ct : context.coordinateTransform();
    const VlmGeometry prepared = pixelGeometry( geom, context, transform );
    if ( prepared.isNull() )
      return;
    auto lf = std::make_unique<VlmLabelFeature>();
    lf->id = f.id();
    collectParts( prepared, *lf );
    if ( lf->parts.isEmpty() )
      return;
    // This is a plain pointer to the settings, so they must outlive the label feature.
    lf->settings = &s;
    lf->obstacleOnly = true;
    lf->isObstacle = true;
    lf->obstacleFactor = properties.valueAsDouble( VlmPalLayerSettings::ObstacleFactor, exprContext, s.obstacleFactor );
    lf->obstacleType = s.obstacleType;
    // Ownership passes to the caller. Without an output pointer the unique_ptr deletes the feature
    // on return.
    if ( labelFeature )
      *labelFeature = lf.release();
  }
}

// Works from cheap tests to costly steps: visibility and scale, text, format, wrapping, geometry,
// and measuring last. Each failed test returns early and leaves the output null; mLastError is set
// only for missing fonts, an unknown field or a faulty expression. Features rejected for their
// scale, an empty text, the pixel limits or their small size are not registered at all, not even
// as obstacles. On success the caller owns the new label feature, which points back to these
// settings.
void VlmPalLayerSettings::registerFeature( const VlmFeature &f, VlmRenderContext &context, VlmLabelFeature **labelFeature, const VlmGeometry & )
{
  // Cleared before any return, so a caller can tell from a null pointer that nothing was
  // registered.
  if ( labelFeature )
    *labelFeature = nullptr;
  // Errors do not pile up from feature to feature: the text always belongs to the latest call.
  mLastError.clear();
  if ( !drawLabels )
  {
    // no label of its own, but the feature may still keep other labels off
    registerObstacleOnly( *this, mDataDefinedProperties, f, context, labelFeature );
    return;
  }
  // This check follows the obstacle path because an obstacle has no text and needs no fonts. From
  // here on fonts are measured, which Qt allows only with a QGuiApplication.
  if ( !fontsAvailable() )
  {
    mLastError = QStringLiteral( "Labels need a QGuiApplication (fonts cannot be used without one)" );
    return;
  }
  // Counts the features that are considered for a label, including those that a later test turns
  // away. The two counters at the end of the method count the ones that were registered.
  ++mFeaturesToLabel;
  VlmExpressionContext &exprContext = context.expressionContext();
  if ( !mDataDefinedProperties.valueAsBool( Show, exprContext, true ) )
    return;

  // scale limits (0 means no limit)
  const bool useScale = mDataDefinedProperties.valueAsBool( ScaleVisibility, exprContext, scaleVisibility );
  // The values are compared as scale denominators, so the minimum scale is the larger number. With
  // a minimum of 50000 and a maximum of 1000, a renderer scale of 100000 or of 500 gives no label,
  // while 50000 and 1000 themselves still do.
  if ( useScale )
  {
    const double minScale = mDataDefinedProperties.valueAsDouble( MinimumScale, exprContext, minimumScale );
    const double maxScale = mDataDefinedProperties.valueAsDouble( MaximumScale, exprContext, maximumScale );
    const double scale = context.rendererScale();
    if ( minScale > 0 && scale > minScale )
      return;
    if ( maxScale > 0 && scale < maxScale )
      return;
  }

  // the label text
  QString text;
  if ( isExpression )
  {
    // Null means here that fieldName is empty. That is treated as nothing to label, not as an
    // error.
    VlmExpression *exp = getLabelExpression();
    if ( !exp )
      return;
    if ( exp->hasParserError() )
    {
      mLastError = QStringLiteral( "Expression parser error: %1" ).arg( exp->parserErrorString() );
      return;
    }
    const QVariant v = exp->evaluate( &exprContext );
    if ( exp->hasEvalError() )
    {
      mLastError = QStringLiteral( "Expression evaluation error: %1" ).arg( exp->evalErrorString() );
      return;
    }
    // A null result means no label, whereas an evaluation error is reported above. The errors are
    // tested first because a failed evaluation may also yield a null value.
    if ( v.isNull() )
      return;
    text = v.toString();
    // Only values of these numeric types are formatted. An expression that returns the string
    // "007" keeps it unchanged instead of turning into a number.
    if ( formatNumbers && ( v.type() == QVariant::Double || v.type() == QVariant::Int || v.type() == QVariant::LongLong ) )
    {
      const double d = v.toDouble();
      // The number of decimals is held between 0 and 20. With 2 decimals 12.5 becomes "12.50", and
      // "+12.50" with the plus sign; zero gets no sign and negative numbers keep their own.
      text = QString::number( d, 'f', std::max( 0, std::min( decimals, 20 ) ) );
      if ( plusSign && d > 0 )
        text.prepend( QLatin1Char( '+' ) );
    }
  }
  else
  {
    const int idx = f.fields().lookupField( fieldName );
    if ( idx < 0 )
    {
      // An empty field name is a layer that has no label field set, so only a name that was given
      // and is missing from the feature's fields counts as an error.
      if ( !fieldName.isEmpty() )
        mLastError = QStringLiteral( "Field \"%1\" not found" ).arg( fieldName );
      return;
    }
    const QVariant v = f.attribute( idx );
    if ( v.isNull() )
      return;
    text = v.toString();
    bool isNumber = false;
    const double d = v.toDouble( &isNumber );
    // A text attribute may convert to a number too, so the type is tested as well: a code stored
    // as the string "0123" must not lose its leading zero.
    if ( formatNumbers && isNumber && v.type() != QVariant::String )
    {
      text = QString::number( d, 'f', std::max( 0, std::min( decimals, 20 ) ) );
      if ( plusSign && d > 0 )
        text.prepend( QLatin1Char( '+' ) );
    }
  }
  // Substitutions work on the finished text, after number formatting, so they also see the
  // formatted digits.
  if ( useSubstitutions )
    text = substitutions.process( text );
  // Cut after the substitutions, since a replacement can make the text longer than it was.
  text.truncate( MAXIMUM_LABEL_TEXT_LENGTH );
  if ( text.trimmed().isEmpty() )
    return;

  // the format, with its data-defined overrides
  VlmTextFormat format = mFormat;
  // Records whether the format may differ from the layer's. Every override below must set it,
  // because a feature without it is given the shared format and would lose its own changes.
  bool overridden = false;
  if ( mDataDefinedProperties.isActive( Size ) )
  {
    // a size of 0 or less hides the label (as a fixed size does); a value that is no number
    // (NULL, text, not finite) leaves the label at its fixed size
    bool ok = false;
    // The fixed size is the fallback value, and ok tells whether the property gave a usable
    // number.
    const double size = mDataDefinedProperties.valueAsDouble( Size, exprContext, format.size(), &ok );
    if ( ok && std::isfinite( size ) )
    {
      overridden = true;
      format.setSize( size );
    }
  }
  // text of no size, or of an endless one, cannot be drawn: no label (the feature still keeps
  // other labels off)
  if ( !std::isfinite( format.size() ) || format.size() <= 0 )
  {
    registerObstacleOnly( *this, mDataDefinedProperties, f, context, labelFeature );
    return;
  }
  if ( mDataDefinedProperties.isActive( Color ) )
  {
    overridden = true;
    format.setColor( mDataDefinedProperties.valueAsColor( Color, exprContext, format.color() ) );
  }
  if ( mDataDefinedProperties.isActive( FontOpacity ) )
  {
    overridden = true;
    // The property is a percentage while the format keeps a fraction. A format opacity of 0.5 is
    // offered as the fallback 50 and comes back as 0.5.
    format.setOpacity( mDataDefinedProperties.valueAsDouble( FontOpacity, exprContext, format.opacity() * 100 ) / 100.0 );
  }
  // The font overrides are collected in a copy and put back with one setFont() call after the last
  // of them. An override added after that call would have no effect.
  QFont baseFont = format.font();
  if ( mDataDefinedProperties.isActive( Family ) )
  {
    overridden = true;
    baseFont.setFamily( mDataDefinedProperties.valueAsString( Family, exprContext, baseFont.family() ) );
  }
  if ( mDataDefinedProperties.isActive( Bold ) )
  {
    overridden = true;
    baseFont.setBold( mDataDefinedProperties.valueAsBool( Bold, exprContext, baseFont.bold() ) );
  }
  if ( mDataDefinedProperties.isActive( Italic ) )
  {
    overridden = true;
    baseFont.setItalic( mDataDefinedProperties.valueAsBool( Italic, exprContext, baseFont.italic() ) );
  }
  if ( mDataDefinedProperties.isActive( Underline ) )
  {
    overridden = true;
    baseFont.setUnderline( mDataDefinedProperties.valueAsBool( Underline, exprContext, baseFont.underline() ) );
  }
  format.setFont( baseFont );
  if ( mDataDefinedProperties.isActive( BufferDraw ) )
  {
    overridden = true;
    // The buffer overrides must be settled before the margins are worked out, since both whether
    // it is enabled and its size decide how much room the label takes.
    format.buffer().setEnabled( mDataDefinedProperties.valueAsBool( BufferDraw, exprContext, format.buffer().enabled() ) );
  }
  if ( mDataDefinedProperties.isActive( BufferSize ) )
  {
    overridden = true;
    format.buffer().setSize( mDataDefinedProperties.valueAsDouble( BufferSize, exprContext, format.buffer().size() ) );
  }
  if ( mDataDefinedProperties.isActive( BufferColor ) )
  {
    overridden = true;
    format.buffer().setColor( mDataDefinedProperties.valueAsColor( BufferColor, exprContext, format.buffer().color() ) );
  }
  if ( mDataDefinedProperties.isActive( ShapeDraw ) )
  {
    overridden = true;
    format.background().setEnabled( mDataDefinedProperties.valueAsBool( ShapeDraw, exprContext, format.background().enabled() ) );
  }
  if ( mDataDefinedProperties.isActive( ShadowDraw ) )
  {
    overridden = true;
    format.shadow().setEnabled( mDataDefinedProperties.valueAsBool( ShadowDraw, exprContext, format.shadow().enabled() ) );
  }

  // Made after all overrides, because this font and its metrics are the basis of every width,
  // height and margin below. The size is already scaled for the context, so the measures come out
  // in painter units.
  const QFont font = format.scaledFont( context );
  const QFontMetricsF fm( font );
  if ( fontLimitPixelSize || mDataDefinedProperties.isActive( FontLimitPixel ) )
  {
    // The outer test spares the lookup when neither the setting nor the property is in use. A
    // data-defined false lifts a limit that the layer has switched on.
    if ( mDataDefinedProperties.valueAsBool( FontLimitPixel, exprContext, fontLimitPixelSize ) )
    {
      const int px = font.pixelSize();
      const int minPx = mDataDefinedProperties.valueAsInt( FontMinPixel, exprContext, fontMinPixelSize );
      const int maxPx = mDataDefinedProperties.valueAsInt( FontMaxPixel, exprContext, fontMaxPixelSize );
      // Both limits are inclusive: with 8 and 20, fonts of 8 and of 20 pixels are labelled, while
      // 7 and 21 are not.
      if ( px < minPx || px > maxPx )
        return;
    }
  }

  const QString wrap = mDataDefinedProperties.valueAsString( MultiLineWrapChar, exprContext, wrapChar );
  // a curved label is drawn as one run of text along its line: it is not wrapped (the lines
  // it would wrap into would be joined again, with a space at each hyphen or soft hyphen)
  const bool curved = placement == Curved || placement == PerimeterCurved;
  const int autoWrap = curved ? 0 : mDataDefinedProperties.valueAsInt( AutoWrapLength, exprContext, autoWrapLength );
  // Splitting takes place after the text is final. The direction symbol is added to the result, so
  // it does not count towards the wrap length and cannot be wrapped away from its text.
  QStringList lines = VlmPalLabeling::splitToLines( text, wrap, autoWrap, useMaxLineLengthForAutoWrap );
  // A text of several lines gets no symbol. With "<" and ">" as symbols, "Main" becomes "Main>",
  // or "<Main" when reversed.
  if ( addDirectionSymbol && ( placement == Line || placement == Curved ) && lines.size() == 1 )
  {
    // the direction of the line is not known here: the arrow points along the text
    lines[0] = reverseDirectionSymbol ? leftDirectionSymbol + lines[0] : lines[0] + rightDirectionSymbol;
  }

  // the geometry in device coordinates
  VlmGeometry geom = f.geometry();
  if ( geom.isNull() || geom.isEmpty() )
    return;
  // The same transform is used again below for a data-defined position, so that the geometry and a
  // fixed position go through one projection.
  const VlmCoordinateTransform transform = ct.isValid() ? ct : context.coordinateTransform();
  const VlmGeometry prepared = pixelGeometry( geom, context, transform );
  // Also reached when the feature lies wholly outside the clip or cannot be reprojected.
  if ( prepared.isNull() )
    return;

  auto lf = std::make_unique<VlmLabelFeature>();
  lf->id = f.id();
  collectParts( prepared, *lf );
  if ( lf->parts.isEmpty() )
    return;

  // the smallest feature that gets a label, in millimetres
  if ( minFeatureSize > 0 && lf->kind != VlmLabelFeature::PointGeometry )
  {
    // Falls back to 1 when the context has no scale factor, which avoids a division by zero; the
    // limit is then compared with pixels directly.
    const double pxPerMm = context.scaleFactor() > 0 ? context.scaleFactor() : 1.0;
    double size = 0;
    for ( const QPolygonF &p : lf->parts )
      size = std::max( size, lf->kind == VlmLabelFeature::LineGeometry ? polylineLength( p ) : std::sqrt( polygonArea( p ) ) );
    if ( size / pxPerMm < minFeatureSize )
      return;
  }

  // This is the text before wrapping and without the direction symbol; lines holds what was split
  // from it, symbol included.
  lf->text = text;
  lf->lines = lines;
  // features without overrides share the settings' format, and those of one font its data
  if ( overridden )
    lf->format = std::make_shared<const VlmTextFormat>( format );
  else
  {
    // Built by the first feature that needs it and handed to all later ones without overrides. It
    // is dropped in operator= and readXml(), where mFormat changes.
    if ( !mSharedFormat )
      mSharedFormat = std::make_shared<const VlmTextFormat>( mFormat );
    lf->format = mSharedFormat;
  }
  // QFont shares its data implicitly, so taking the stored font instead of an equal one lets the
  // features refer to a single set of font data.
  lf->font = font == mMeasuredFont ? mMeasuredFont : font;
  // the lines' measures in this font, kept for the texts that come again (bounded: the
  // settings may register features for a long time)
  if ( !( font == mMeasuredFont ) || mMeasured.size() > MAX_MEASURED_LINES )
  {
    // The measures are keyed by the line's text alone, so they hold for one font at a time. The
    // limit is tested once per feature, before its lines are added, so the cache can pass it by
    // the lines of one label.
    mMeasured.clear();
    mMeasuredFont = font;
  }
  // Looks a line up and measures it on first use. The tight rectangle is worked out only when
  // asked for, since most of the measuring needs just the advance. The result is returned as a
  // copy, so entries added later cannot disturb it.
  auto measured = [&]( const QString & line, bool tight )
  {
    auto it = mMeasured.find( line );
    if ( it == mMeasured.end() )
    {
      LineMeasure m;
      m.advance = fm.horizontalAdvance( line );
      it = mMeasured.insert( line, m );
    }
    // The line may have been stored by an earlier call that wanted its advance only, so the tight
    // rectangle has its own flag.
    if ( tight && !it->tightKnown )
    {
      it->tight = fm.tightBoundingRect( line );
      it->tightKnown = true;
    }
    return *it;
  };
  double w = 0;
  lf->lineWidths.reserve( lines.size() );
  for ( const QString &line : lines )
  {
    lf->lineWidths << measured( line, false ).advance;
    w = std::max( w, lf->lineWidths.last() );
  }
  // The distance from one baseline to the next, with the format's line height factor applied.
  lf->lineHeight = fm.lineSpacing() * vlmtextio::lineHeightFactor( format.lineHeight() );
  lf->ascent = fm.ascent();
  lf->width = w;
  // The same rule as in calculateLabelSize(): a font height of 16 and a line height of 18 give 16
  // + 2 * 18 = 52 for three lines.
  lf->height = fm.height() + ( lines.count() - 1 ) * lf->lineHeight;
  // buffers and background shapes take room that other labels must not cover
  // (the room of the buffer as it is drawn)
  const double margin = format.buffer().enabled() ? vlmtextio::bufferPixels( context, format.buffer() ) : 0.0;
  // All four sides start from the room of the buffer, or from 0 without one. The two blocks below
  // adjust them, the first when there is no background and the second when there is one, so they
  // never both apply.
  lf->marginLeft = lf->marginRight = lf->marginTop = lf->marginBottom = margin;
  if ( !format.background().enabled() && !lines.isEmpty() )
  {
    // the letters' own extent: labels without descenders or tall letters pack closer
    // (a single line is measured once)
    const QRectF first = measured( lines.first(), true ).tight;
    // Only the first line can leave space free at the top and only the last one at the bottom, so
    // the lines between them are not measured.
    const QRectF last = lines.size() == 1 ? first : measured( lines.last(), true ).tight;
    // A blank line has an empty rectangle that says nothing about the letters; the plain margins
    // then stay.
    if ( !first.isEmpty() && !last.isEmpty() )
    {
      // The rectangle is relative to the baseline, with negative values above it. With an ascent
      // of 12 and letters reaching up to -8, 4 pixels are free, so a margin of 2 becomes -2: a
      // negative margin makes the occupied box smaller than the text box. The lower bound of 0
      // keeps letters taller than the ascent from widening the margin.
      lf->marginTop = margin - std::max( 0.0, fm.ascent() + first.top() );
      lf->marginBottom = margin - std::max( 0.0, fm.descent() - last.bottom() );
      // The sides are trimmed for a single line only. With several lines the first and the last
      // say nothing about how far the others reach.
      if ( lines.size() == 1 )
      {
        lf->marginLeft = margin - std::max( 0.0, first.left() );
        lf->marginRight = margin - std::max( 0.0, w - first.right() );
      }
    }
  }
  if ( format.background().enabled() )
  {
    const VlmTextBackgroundSettings &bg = format.background();
    double bx = 0, by = 0;
    if ( bg.sizeType() == VlmTextBackgroundSettings::SizeBuffer )
    {
      // In this mode the size is the room added on each side of the text, so it is used as it is.
      bx = context.convertToPainterUnits( bg.size().width(), bg.sizeUnit(), bg.sizeMapUnitScale() );
      by = context.convertToPainterUnits( bg.size().height(), bg.sizeUnit(), bg.sizeMapUnitScale() );
    }
    else if ( bg.sizeType() == VlmTextBackgroundSettings::SizeFixed )
    {
      // Here the size is that of the whole shape, so half of what exceeds the text goes to each
      // side. A shape 100 wide round a text 60 wide gives 20. The value is negative for a shape
      // smaller than the text, and the limits below then bring it back to at least the buffer's
      // margin.
      bx = ( context.convertToPainterUnits( bg.size().width(), bg.sizeUnit(), bg.sizeMapUnitScale() ) - lf->width ) / 2;
      by = ( context.convertToPainterUnits( bg.size().height(), bg.sizeUnit(), bg.sizeMapUnitScale() ) - lf->height ) / 2;
    }
    // A stroke is drawn centred on the outline, so half of its width lies outside the shape.
    const double stroke = context.convertToPainterUnits( bg.strokeWidth(), bg.strokeWidthUnit(), bg.strokeWidthMapUnitScale() ) / 2;
    // The shape's share is capped at 500 pixels, so an oversized background cannot claim the whole
    // map, and it never falls below the buffer's margin. For the 20 above and a stroke 2 wide the
    // result is 21.
    const double mx = std::max( margin, std::min( 500.0, bx + stroke ) );
    const double my = std::max( margin, std::min( 500.0, by + stroke ) );
    lf->marginLeft = lf->marginRight = mx;
    lf->marginTop = lf->marginBottom = my;
  }
  // A plain pointer, as for obstacles: the settings must stay alive and in place as long as the
  // label feature is used.
  lf->settings = this;
  lf->placement = placement;
  lf->placementFlags = placementFlags;
  lf->quadrant = mDataDefinedProperties.valueAsInt( OffsetQuad, exprContext, quadOffset );
  // The property replaces the number only; its unit and map unit scale are still those of the
  // settings. The repeat distance below works the same way.
  lf->distance = context.convertToPainterUnits( mDataDefinedProperties.valueAsDouble( LabelDistance, exprContext, dist ), distUnits, distMapUnitScale );
  lf->xOffset = context.convertToPainterUnits( xOffset, offsetUnits, labelOffsetMapUnitScale );
  lf->yOffset = context.convertToPainterUnits( yOffset, offsetUnits, labelOffsetMapUnitScale );
  lf->repeatDistance = context.convertToPainterUnits( mDataDefinedProperties.valueAsDouble( RepeatDistance, exprContext, repeatDistance ), repeatDistanceUnit, repeatDistanceMapUnitScale );
  // An angle that is not finite would spoil every position computed from it, so it counts as no
  // rotation.
  lf->angle = std::isfinite( angleOffset ) ? angleOffset : 0.0;
  if ( mDataDefinedProperties.isActive( LabelRotation ) || mDataDefinedProperties.isActive( Rotation ) )
  {
    // (a rotation that is not a finite number is no rotation: the placement's own angles)
    bool ok = false;
    // LabelRotation wins when both properties are active. The ok flag separates a real 0, which
    // fixes the angle at 0, from a value that is no number, which leaves the layer's angle in
    // force.
    const double a = mDataDefinedProperties.valueAsDouble( mDataDefinedProperties.isActive( LabelRotation ) ? LabelRotation : Rotation, exprContext, 0, &ok );
    if ( ok && std::isfinite( a ) )
    {
      lf->angle = a;
      lf->hasFixedAngle = true;
    }
  }
  // Both coordinates have to be defined: one alone does not fix a position.
  if ( mDataDefinedProperties.isActive( PositionX ) && mDataDefinedProperties.isActive( PositionY ) )
  {
    bool okx = false, oky = false;
    const double x = mDataDefinedProperties.valueAsDouble( PositionX, exprContext, 0, &okx );
    const double y = mDataDefinedProperties.valueAsDouble( PositionY, exprContext, 0, &oky );
    // (a position that is not a finite point leaves the label on its feature)
    if ( okx && oky && std::isfinite( x ) && std::isfinite( y ) )
    {
      VlmPointXY p( x, y );
      // the position is in the layer's system: bring it to the map and then to the device
      if ( transform.isValid() )
      {
        try
        {
          p = transform.transform( p );
        }
        catch ( ... )
        {
          // okx stands for the whole point from here on. A position that cannot be reprojected is
          // ignored and the label is placed by its feature as usual.
          okx = false;
        }
      }
      // Tested once more because a reprojection can return infinite coordinates without throwing.
      if ( okx && std::isfinite( p.x() ) && std::isfinite( p.y() ) )
      {
        const VlmPointXY d = context.mapToPixel().transform( p );
        if ( std::isfinite( d.x() ) && std::isfinite( d.y() ) )
        {
          lf->hasFixedPosition = true;
          lf->fixedPosition = QPointF( d.x(), d.y() );
        }
      }
    }
  }
  const int prio = mDataDefinedProperties.valueAsInt( Priority, exprContext, priority );
  // The setting runs from 0 to 10 and the label feature takes 0 to 1: 5 becomes 0.5, and 12 is
  // first limited to 10 and becomes 1.0.
  lf->priority = std::min( 10, std::max( 0, prio ) ) / 10.0;
  lf->alwaysShow = mDataDefinedProperties.valueAsBool( AlwaysShow, exprContext, displayAll );
  lf->isObstacle = mDataDefinedProperties.valueAsBool( IsObstacle, exprContext, obstacle );
  lf->obstacleFactor = mDataDefinedProperties.valueAsDouble( ObstacleFactor, exprContext, obstacleFactor );
  lf->obstacleType = obstacleType;
  lf->zIndex = mDataDefinedProperties.valueAsDouble( ZIndex, exprContext, zIndex );
  lf->multilineAlign = multilineAlign;
  lf->upsideDown = upsidedownLabels;
  lf->maxCurvedAngleIn = maxCurvedCharAngleIn;
  lf->maxCurvedAngleOut = maxCurvedCharAngleOut;
  lf->fitInPolygonOnly = fitInPolygonOnly;
  // Has to come after the fixed position is settled and the parts are collected. A label with a
  // fixed position needs no interior point, so it does not pay for the pole search.
  if ( lf->kind == VlmLabelFeature::PolygonGeometry && !lf->hasFixedPosition && startsInside( placement ) )
    addInteriorPoints( *lf, labelPerPart );

  ++mFeatsSendingToPal;
  ++mFeatsRegPal;
  // Ownership goes to the caller. With no output pointer the label feature is deleted here, though
  // it has been counted.
  if ( labelFeature )
    *labelFeature = lf.release();
}

// Restores the settings from the element written by writeXml(). The text format, fieldName and
// isExpression keep their present values when they are absent; the other settings fall back to the
// defaults given here, so nothing from an earlier state remains. A default changed here alters how
// files without that attribute are read.
void VlmPalLayerSettings::readXml( const QDomElement &elem, const VlmReadWriteContext &context )
{
  const QDomElement textStyle = elem.firstChildElement( QStringLiteral( "text-style" ) );
  // Without a text-style element the current format is left as it is.
  if ( !textStyle.isNull() )
    mFormat.readXml( textStyle, context );
  // mFormat may have just changed, and the shared copy would otherwise go on giving new labels the
  // former format.
  mSharedFormat.reset();
  // The label's own attributes sit on the same element as the text format, where writeXml() puts
  // them.
  fieldName = textStyle.attribute( QStringLiteral( "fieldName" ), fieldName );
  isExpression = readBool( textStyle, "isExpression", isExpression );
  previewBkgrdColor = readColor( textStyle, "previewBkgrdColor", Qt::white );
  useSubstitutions = readBool( textStyle, "useSubstitutions", false );
  const QDomElement subs = textStyle.firstChildElement( QStringLiteral( "substitutions" ) );
  substitutions.readXml( subs );

  const QDomElement fmt = elem.firstChildElement( QStringLiteral( "text-format" ) );
  // A missing attribute gives an empty string, which means no wrap character.
  wrapChar = fmt.attribute( QStringLiteral( "wrapChar" ) );
  autoWrapLength = readInt( fmt, "autoWrapLength", 0 );
  useMaxLineLengthForAutoWrap = readBool( fmt, "useMaxLineLengthForAutoWrap", true );
  multilineAlign = static_cast<MultiLineAlign>( readInt( fmt, "multilineAlign", MultiFollowPlacement ) );
  addDirectionSymbol = readBool( fmt, "addDirectionSymbol", false );
  leftDirectionSymbol = fmt.attribute( QStringLiteral( "leftDirectionSymbol" ), QStringLiteral( "<" ) );
  rightDirectionSymbol = fmt.attribute( QStringLiteral( "rightDirectionSymbol" ), QStringLiteral( ">" ) );
  placeDirectionSymbol = static_cast<DirectionSymbols>( readInt( fmt, "placeDirectionSymbol", SymbolLeftRight ) );
  reverseDirectionSymbol = readBool( fmt, "reverseDirectionSymbol", false );
  formatNumbers = readBool( fmt, "formatNumbers", false );
  decimals = readInt( fmt, "decimals", 3 );
  plusSign = readBool( fmt, "plussign", false );

  const QDomElement pl = elem.firstChildElement( QStringLiteral( "placement" ) );
  // The placement is stored as a number and limited to 0 to 7, so that a stored 9 becomes 7. The
  // order of the enum values is therefore part of the file format, and a new placement needs the
  // upper limit raised.
  placement = static_cast<Placement>( std::min( 7, std::max( 0, readInt( pl, "placement", AroundPoint ) ) ) );
  placementFlags = static_cast<unsigned int>( readInt( pl, "placementFlags", AboveLine | MapOrientation ) );
  centroidWhole = readBool( pl, "centroidWhole", false );
  centroidInside = readBool( pl, "centroidInside", false );
  fitInPolygonOnly = readBool( pl, "fitInPolygonOnly", false );
  dist = readDouble( pl, "dist", 0 );
  distUnits = unitFromString( pl.attribute( QStringLiteral( "distUnits" ) ), VlmUnitTypes::RenderMillimeters );
  distMapUnitScale = readScale( pl, "distMapUnitScale" );
  offsetType = static_cast<OffsetType>( readInt( pl, "offsetType", FromPoint ) );
  repeatDistance = readDouble( pl, "repeatDistance", 0 );
  // The attribute name ends in "Units" while the member is singular; writeXml() uses the same
  // spelling, and the two must stay equal.
  repeatDistanceUnit = unitFromString( pl.attribute( QStringLiteral( "repeatDistanceUnits" ) ), VlmUnitTypes::RenderMillimeters );
  repeatDistanceMapUnitScale = readScale( pl, "repeatDistanceMapUnitScale" );
  // Limited to 0 to 8 for the same reason as the placement.
  quadOffset = static_cast<QuadrantPosition>( std::min( 8, std::max( 0, readInt( pl, "quadOffset", QuadrantOver ) ) ) );
  xOffset = readDouble( pl, "xOffset", 0 );
  yOffset = readDouble( pl, "yOffset", 0 );
  offsetUnits = unitFromString( pl.attribute( QStringLiteral( "offsetUnits" ) ), VlmUnitTypes::RenderMillimeters );
  labelOffsetMapUnitScale = readScale( pl, "labelOffsetMapUnitScale" );
  // The attribute's name differs from the member's: rotationAngle is read into angleOffset.
  angleOffset = readDouble( pl, "rotationAngle", 0 );
  preserveRotation = readBool( pl, "preserveRotation", true );
  maxCurvedCharAngleIn = readDouble( pl, "maxCurvedCharAngleIn", 25 );
  // The outward angle is kept as a negative number, hence the default of -25 beside 25 for the
  // inward one.
  maxCurvedCharAngleOut = readDouble( pl, "maxCurvedCharAngleOut", -25 );
  // Not limited here: registerFeature() brings it into the range of 0 to 10, also for values that
  // come from a property.
  priority = readInt( pl, "priority", 5 );

  const QDomElement rend = elem.firstChildElement( QStringLiteral( "rendering" ) );
  drawLabels = readBool( rend, "drawLabels", true );
  scaleVisibility = readBool( rend, "scaleVisibility", false );
  // scaleMax and scaleMin are the file's names for maximumScale and minimumScale. The default 0
  // switches off the single limit, as registerFeature() tests for values above 0.
  maximumScale = readDouble( rend, "scaleMax", 0 );
  minimumScale = readDouble( rend, "scaleMin", 0 );
  fontLimitPixelSize = readBool( rend, "fontLimitPixelSize", false );
  fontMinPixelSize = readInt( rend, "fontMinPixelSize", 0 );
  fontMaxPixelSize = readInt( rend, "fontMaxPixelSize", 10000 );
  displayAll = readBool( rend, "displayAll", false );
  upsidedownLabels = static_cast<UpsideDownLabels>( readInt( rend, "upsidedownLabels", Upright ) );
  labelPerPart = readBool( rend, "labelPerPart", false );
  mergeLines = readBool( rend, "mergeLines", false );
  minFeatureSize = readDouble( rend, "minFeatureSize", 0 );
  limitNumLabels = readBool( rend, "limitNumLabels", false );
  maxNumLabels = readInt( rend, "maxNumLabels", 2000 );
  obstacle = readBool( rend, "obstacle", true );
  obstacleFactor = readDouble( rend, "obstacleFactor", 1.0 );
  obstacleType = static_cast<ObstacleType>( readInt( rend, "obstacleType", PolygonInterior ) );
  zIndex = readDouble( rend, "zIndex", 0 );

  const QDomElement dd = elem.firstChildElement( QStringLiteral( "dd_properties" ) );
  if ( !dd.isNull() )
    mDataDefinedProperties.readXml( dd, propertyDefinitions() );
  else
    mDataDefinedProperties.clear();
  // The expression is parsed again from the new fieldName the next time it is needed.
  mExpression.reset();
}

// Writes the settings as one element with five children: text style, text format, placement,
// rendering and data-defined properties. Every attribute name must match the one readXml() looks
// for. The caches, the counters and the last error are working state and are not stored.
QDomElement VlmPalLayerSettings::writeXml( QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  // Seventeen significant digits are enough to read back exactly the same double; 0.1 is written
  // as 0.10000000000000001.
  auto num = []( double v ) { return QString::number( v, 'g', 17 ); };
  QDomElement elem = doc.createElement( QStringLiteral( "settings" ) );

  // The format creates this element, and the attributes below are added to it instead of to an
  // element of their own.
  QDomElement textStyle = mFormat.writeXml( doc, context );
  textStyle.setAttribute( QStringLiteral( "fieldName" ), fieldName );
  textStyle.setAttribute( QStringLiteral( "isExpression" ), isExpression ? 1 : 0 );
  writeColor( textStyle, "previewBkgrdColor", previewBkgrdColor );
  textStyle.setAttribute( QStringLiteral( "useSubstitutions" ), useSubstitutions ? 1 : 0 );
  QDomElement subs = doc.createElement( QStringLiteral( "substitutions" ) );
  substitutions.writeXml( subs, doc );
  textStyle.appendChild( subs );
  elem.appendChild( textStyle );

  QDomElement fmt = doc.createElement( QStringLiteral( "text-format" ) );
  fmt.setAttribute( QStringLiteral( "wrapChar" ), wrapChar );
  fmt.setAttribute( QStringLiteral( "autoWrapLength" ), autoWrapLength );
  fmt.setAttribute( QStringLiteral( "useMaxLineLengthForAutoWrap" ), useMaxLineLengthForAutoWrap ? 1 : 0 );
  // Enum values are stored as integers here and below, so renumbering one of these enums would
  // change the meaning of files already written.
  fmt.setAttribute( QStringLiteral( "multilineAlign" ), static_cast<int>( multilineAlign ) );
  fmt.setAttribute( QStringLiteral( "addDirectionSymbol" ), addDirectionSymbol ? 1 : 0 );
  fmt.setAttribute( QStringLiteral( "leftDirectionSymbol" ), leftDirectionSymbol );
  fmt.setAttribute( QStringLiteral( "rightDirectionSymbol" ), rightDirectionSymbol );
  fmt.setAttribute( QStringLiteral( "placeDirectionSymbol" ), static_cast<int>( placeDirectionSymbol ) );
  fmt.setAttribute( QStringLiteral( "reverseDirectionSymbol" ), reverseDirectionSymbol ? 1 : 0 );
  fmt.setAttribute( QStringLiteral( "formatNumbers" ), formatNumbers ? 1 : 0 );
  fmt.setAttribute( QStringLiteral( "decimals" ), decimals );
  fmt.setAttribute( QStringLiteral( "plussign" ), plusSign ? 1 : 0 );
  elem.appendChild( fmt );

  QDomElement pl = doc.createElement( QStringLiteral( "placement" ) );
  pl.setAttribute( QStringLiteral( "placement" ), static_cast<int>( placement ) );
  pl.setAttribute( QStringLiteral( "placementFlags" ), placementFlags );
  pl.setAttribute( QStringLiteral( "centroidWhole" ), centroidWhole ? 1 : 0 );
  pl.setAttribute( QStringLiteral( "centroidInside" ), centroidInside ? 1 : 0 );
  pl.setAttribute( QStringLiteral( "fitInPolygonOnly" ), fitInPolygonOnly ? 1 : 0 );
  pl.setAttribute( QStringLiteral( "dist" ), num( dist ) );
  pl.setAttribute( QStringLiteral( "distUnits" ), unitToString( distUnits ) );
  writeScale( pl, "distMapUnitScale", distMapUnitScale );
  pl.setAttribute( QStringLiteral( "offsetType" ), static_cast<int>( offsetType ) );
  pl.setAttribute( QStringLiteral( "repeatDistance" ), num( repeatDistance ) );
  pl.setAttribute( QStringLiteral( "repeatDistanceUnits" ), unitToString( repeatDistanceUnit ) );
  writeScale( pl, "repeatDistanceMapUnitScale", repeatDistanceMapUnitScale );
  pl.setAttribute( QStringLiteral( "quadOffset" ), static_cast<int>( quadOffset ) );
  pl.setAttribute( QStringLiteral( "xOffset" ), num( xOffset ) );
  pl.setAttribute( QStringLiteral( "yOffset" ), num( yOffset ) );
  pl.setAttribute( QStringLiteral( "offsetUnits" ), unitToString( offsetUnits ) );
  writeScale( pl, "labelOffsetMapUnitScale", labelOffsetMapUnitScale );
  pl.setAttribute( QStringLiteral( "rotationAngle" ), num( angleOffset ) );
  pl.setAttribute( QStringLiteral( "preserveRotation" ), preserveRotation ? 1 : 0 );
  pl.setAttribute( QStringLiteral( "maxCurvedCharAngleIn" ), num( maxCurvedCharAngleIn ) );
  pl.setAttribute( QStringLiteral( "maxCurvedCharAngleOut" ), num( maxCurvedCharAngleOut ) );
  pl.setAttribute( QStringLiteral( "priority" ), priority );
  elem.appendChild( pl );

  QDomElement rend = doc.createElement( QStringLiteral( "rendering" ) );
  rend.setAttribute( QStringLiteral( "drawLabels" ), drawLabels ? 1 : 0 );
  rend.setAttribute( QStringLiteral( "scaleVisibility" ), scaleVisibility ? 1 : 0 );
  rend.setAttribute( QStringLiteral( "scaleMax" ), num( maximumScale ) );
  rend.setAttribute( QStringLiteral( "scaleMin" ), num( minimumScale ) );
  rend.setAttribute( QStringLiteral( "fontLimitPixelSize" ), fontLimitPixelSize ? 1 : 0 );
  rend.setAttribute( QStringLiteral( "fontMinPixelSize" ), fontMinPixelSize );
  rend.setAttribute( QStringLiteral( "fontMaxPixelSize" ), fontMaxPixelSize );
  rend.setAttribute( QStringLiteral( "displayAll" ), displayAll ? 1 : 0 );
  rend.setAttribute( QStringLiteral( "upsidedownLabels" ), static_cast<int>( upsidedownLabels ) );
  rend.setAttribute( QStringLiteral( "labelPerPart" ), labelPerPart ? 1 : 0 );
  rend.setAttribute( QStringLiteral( "mergeLines" ), mergeLines ? 1 : 0 );
  rend.setAttribute( QStringLiteral( "minFeatureSize" ), num( minFeatureSize ) );
  rend.setAttribute( QStringLiteral( "limitNumLabels" ), limitNumLabels ? 1 : 0 );
  rend.setAttribute( QStringLiteral( "maxNumLabels" ), maxNumLabels );
  rend.setAttribute( QStringLiteral( "obstacle" ), obstacle ? 1 : 0 );
  rend.setAttribute( QStringLiteral( "obstacleFactor" ), num( obstacleFactor ) );
  rend.setAttribute( QStringLiteral( "obstacleType" ), static_cast<int>( obstacleType ) );
  rend.setAttribute( QStringLiteral( "zIndex" ), num( zIndex ) );
  elem.appendChild( rend );

  QDomElement dd = doc.createElement( QStringLiteral( "dd_properties" ) );
  // Uses the same definitions as readXml(), so each property is found again under the entry it was
  // written with.
  mDataDefinedProperties.writeXml( dd, propertyDefinitions() );
  elem.appendChild( dd );
  return elem;
}
