#ifndef VLMPALLAYERSETTINGS_H
#define VLMPALLAYERSETTINGS_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmcoordinatetransform.h"
#include "vlmexpression.h"
#include "vlmfeature.h"
#include "vlmfields.h"
#include "vlmgeometry.h"
#include "vlmmapunitscale.h"
#include "vlmpointxy.h"
#include "vlmpropertycollection.h"
#include "vlmpropertydefinition.h"
#include "vlmstringutils.h"
#include "vlmtextformat.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRectF>

#include <memory>

class VlmMapToPixel;
class VlmRenderContext;
class VlmLabelFeature;

/**
 * The label configuration of one vector layer: the label text, its wrapping and formatting,
 * placement, offsets, rotation, scale limits, obstacles and priority, and the working state
 * of the registration of a layer's features for labeling.
 */
class VELM_CORE_EXPORT VlmPalLayerSettings : public VlmDeletionNotice
{
  public:
    enum Placement
    {
      AroundPoint = 0,
      OverPoint,
      Line,
      Curved,
      Horizontal,
      Free,
      OrderedPositionsAroundPoint,
      PerimeterCurved,
    };

    enum PredefinedPointPosition
    {
      TopLeft = 0,
      TopSlightlyLeft,
      TopMiddle,
      TopSlightlyRight,
      TopRight,
      MiddleLeft,
      MiddleRight,
      BottomLeft,
      BottomSlightlyLeft,
      BottomMiddle,
      BottomSlightlyRight,
      BottomRight,
    };

    enum OffsetType
    {
      FromPoint = 0,
      FromSymbolBounds,
    };

    enum LinePlacementFlags
    {
      OnLine = 1,
      AboveLine = 2,
      BelowLine = 4,
      MapOrientation = 8,
    };

    enum QuadrantPosition
    {
      QuadrantAboveLeft = 0,
      QuadrantAbove,
      QuadrantAboveRight,
      QuadrantLeft,
      QuadrantOver,
      QuadrantRight,
      QuadrantBelowLeft,
      QuadrantBelow,
      QuadrantBelowRight,
    };

    enum UpsideDownLabels
    {
      Upright = 0,
      ShowDefined,
      ShowAll,
    };

    enum DirectionSymbols
    {
      SymbolLeftRight = 0,
      SymbolAbove,
      SymbolBelow,
    };

    enum MultiLineAlign
    {
      MultiLeft = 0,
      MultiCenter,
      MultiRight,
      MultiFollowPlacement,
    };

    enum ObstacleType
    {
      PolygonInterior = 0,
      PolygonBoundary,
      PolygonWhole,
    };

    //! Keys of the data-defined properties.
    enum Property
    {
      Size = 0, Bold = 1, Italic = 2, Underline = 3, Color = 4, Strikeout = 5, Family = 6,
      BufferSize = 7, BufferColor = 8, PositionX = 9, PositionY = 10, Hali = 11, Vali = 12,
      LabelDistance = 13, Rotation = 14, Show = 15, MinScale = 16, MaxScale = 17, FontTransp = 18,
      BufferTransp = 19, AlwaysShow = 20, FontStyle = 21, FontSizeUnit = 22, ScaleVisibility = 23,
      FontLimitPixel = 24, FontMinPixel = 25, FontMaxPixel = 26, FontCase = 27, FontLetterSpacing = 28,
      FontWordSpacing = 29, FontBlendMode = 30, MultiLineWrapChar = 31, MultiLineHeight = 32,
      MultiLineAlignment = 33, DirSymbDraw = 34, DirSymbLeft = 35, DirSymbRight = 36,
      DirSymbPlacement = 37, DirSymbReverse = 38, NumFormat = 39, NumDecimals = 40, NumPlusSign = 41,
      BufferDraw = 42, BufferUnit = 43, BufferJoinStyle = 44, BufferBlendMode = 45, ShapeDraw = 46,
      ShapeKind = 47, ShapeSVGFile = 48, ShapeSizeType = 49, ShapeSizeX = 50, ShapeSizeUnits = 51,
      ShapeRotationType = 52, ShapeRotation = 53, ShapeOffset = 54, ShapeOffsetUnits = 55,
      ShapeRadii = 56, ShapeRadiiUnits = 57, ShapeFillColor = 58, ShapeStrokeColor = 59,
      ShapeStrokeWidth = 60, ShapeStrokeWidthUnits = 61, ShapeJoinStyle = 62, ShapeTransparency = 63,
      ShapeBlendMode = 64, ShadowDraw = 65, ShadowUnder = 66, ShadowOffsetAngle = 67,
      ShadowOffsetDist = 68, ShadowOffsetUnits = 69, ShadowRadius = 70, ShadowRadiusUnits = 71,
      ShadowTransparency = 72, ShadowScale = 73, ShadowColor = 74, ShadowBlendMode = 75,
      CentroidWhole = 76, OffsetQuad = 77, OffsetXY = 78, OffsetUnits = 80, DistanceUnits = 81,
      OffsetRotation = 82, CurvedCharAngleInOut = 83, RepeatDistance = 84, ShapeSizeY = 85,
      RepeatDistanceUnit = 86, Priority = 87, IsObstacle = 88, ObstacleFactor = 89, ZIndex = 90,
      PredefinedPositionOrder = 91, FontOpacity = 92, ShapeOpacity = 93, BufferOpacity = 94,
      ShadowOpacity = 95, LabelRotation = 96, MinimumScale = 97, MaximumScale = 98,
      AutoWrapLength = 101,
    };

    //! The longest label text that is laid out; longer texts are cut (glyph layout of megabytes of text stalls rendering).
    static constexpr int MAXIMUM_LABEL_TEXT_LENGTH = 10000;

    VlmPalLayerSettings();
    VlmPalLayerSettings( const VlmPalLayerSettings &s );
    VlmPalLayerSettings &operator=( const VlmPalLayerSettings &s );
    ~VlmPalLayerSettings();

    //! The table of the data-defined property definitions of labels.
    static const VlmPropertiesDefinition &propertyDefinitions();

    bool drawLabels = true;
    QString fieldName;
    bool isExpression = false;
    QColor previewBkgrdColor = Qt::white;
    VlmStringReplacementCollection substitutions;
    bool useSubstitutions = false;
    QString wrapChar;
    int autoWrapLength = 0;
    bool useMaxLineLengthForAutoWrap = true;
    MultiLineAlign multilineAlign = MultiFollowPlacement;
    bool addDirectionSymbol = false;
    QString leftDirectionSymbol = QStringLiteral( "<" );
    QString rightDirectionSymbol = QStringLiteral( ">" );
    DirectionSymbols placeDirectionSymbol = SymbolLeftRight;
    bool reverseDirectionSymbol = false;
    bool formatNumbers = false;
    int decimals = 3;
    bool plusSign = false;
    Placement placement = AroundPoint;
    unsigned int placementFlags = AboveLine | MapOrientation;
    bool centroidWhole = false;
    bool centroidInside = false;
    bool fitInPolygonOnly = false;
    double dist = 0;
    VlmUnitTypes::RenderUnit distUnits = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale distMapUnitScale;
    OffsetType offsetType = FromPoint;
    double repeatDistance = 0;
    VlmUnitTypes::RenderUnit repeatDistanceUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale repeatDistanceMapUnitScale;
    QuadrantPosition quadOffset = QuadrantOver;
    double xOffset = 0;
    double yOffset = 0;
    VlmUnitTypes::RenderUnit offsetUnits = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale labelOffsetMapUnitScale;
    double angleOffset = 0;
    bool preserveRotation = true;
    double maxCurvedCharAngleIn = 25.0;
    double maxCurvedCharAngleOut = -25.0;
    int priority = 5;
    bool scaleVisibility = false;
    double maximumScale = 0;
    double minimumScale = 0;
    bool fontLimitPixelSize = false;
    int fontMinPixelSize = 0;
    int fontMaxPixelSize = 10000;
    bool displayAll = false;
    UpsideDownLabels upsidedownLabels = Upright;
    bool labelPerPart = false;
    bool mergeLines = false;
    bool limitNumLabels = false;
    int maxNumLabels = 2000;
    double minFeatureSize = 0;
    bool obstacle = true;
    double obstacleFactor = 1.0;
    ObstacleType obstacleType = PolygonInterior;
    double zIndex = 0;

    // working state of the registration of features
    VlmFeature *mCurFeat = nullptr;
    VlmFields mCurFields;
    int fieldIndex = 0;
    const VlmMapToPixel *xform = nullptr;
    VlmCoordinateTransform ct;
    VlmPointXY ptZero;
    VlmPointXY ptOne;
    VlmGeometry extentGeom;
    int mFeaturesToLabel = 0;
    int mFeatsSendingToPal = 0;
    int mFeatsRegPal = 0;

    /**
     * The width and height of \a text in the font of \a fm (in its units), wrapped as the
     * settings say; \a f and \a context, when given, let data-defined wrapping apply.
     */
    void calculateLabelSize( const QFontMetricsF *fm, const QString &text, double &labelX, double &labelY, const VlmFeature *f = nullptr, VlmRenderContext *context = nullptr ) const;

    /**
     * Prepares \a f for labeling in \a context: evaluates the label text and the data-defined
     * properties and makes the label feature. With \a labelFeature the new label feature is
     * handed over (the caller owns it); otherwise it is only counted. Nothing is registered
     * when the text cannot be evaluated: the error is in lastError().
     */
    void registerFeature( const VlmFeature &f, VlmRenderContext &context, VlmLabelFeature **labelFeature = nullptr, const VlmGeometry &obstacleGeometry = VlmGeometry() );

    //! The error of the last failed text evaluation, or an empty string.
    QString lastError() const { return mLastError; }

    void readXml( const QDomElement &elem, const VlmReadWriteContext &context );
    QDomElement writeXml( QDomDocument &doc, const VlmReadWriteContext &context ) const;

    VlmPropertyCollection &dataDefinedProperties() { return mDataDefinedProperties; }
    const VlmPropertyCollection &dataDefinedProperties() const { return mDataDefinedProperties; }
    void setDataDefinedProperties( const VlmPropertyCollection &collection ) { mDataDefinedProperties = collection; }

    VlmTextFormat format() const { return mFormat; }
    void setFormat( const VlmTextFormat &format )
    {
      mFormat = format;
      mSharedFormat.reset();
    }

    //! The expression of the label text (owned by the settings), or null when there is none.
    VlmExpression *getLabelExpression();

  private:
    VlmPropertyCollection mDataDefinedProperties;
    VlmTextFormat mFormat;
    std::unique_ptr<VlmExpression> mExpression;
    QString mLastError;

    //! A line of text measured by registerFeature(): its advance and, once asked for, its ink extent.
    struct LineMeasure
    {
      double advance = 0;
      QRectF tight;
      bool tightKnown = false;
    };
    //! The lines measured in mMeasuredFont: names that repeat (on a map of many features) are shaped once (not copied with the settings).
    QFont mMeasuredFont;
    QHash<QString, LineMeasure> mMeasured;
    //! The format that the features registered without data-defined format overrides share (made on demand from mFormat).
    std::shared_ptr<const VlmTextFormat> mSharedFormat;
};

#endif // VLMPALLAYERSETTINGS_H
