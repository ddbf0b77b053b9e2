#ifndef VLMLAYOUTITEMMAPGRID_H
#define VLMLAYOUTITEMMAPGRID_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmlayoutitemmapitem.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPainter>
#include <memory>

class VlmExpression;
class VlmLayoutItemMapGrid;
class VlmLineSymbol;
class VlmMarkerSymbol;
class VlmRenderContext;

/**
 * A collection of grids drawn above the map content of a VlmLayoutItemMap; the stack controls
 * which grids are drawn and in which order.
 */
class VELM_CORE_EXPORT VlmLayoutItemMapGridStack : public VlmLayoutItemMapItemStack
{
  public:
    //! A grid stack attached to \a map.
    VlmLayoutItemMapGridStack( VlmLayoutItemMap *map );

    //! Adds \a grid at the end of the stack (drawn above the others); the stack takes it.
    void addGrid( VlmLayoutItemMapGrid *grid );
    //! Removes the grid with \a gridId and deletes it.
    void removeGrid( const QString &gridId );
    void moveGridUp( const QString &gridId );
    void moveGridDown( const QString &gridId );
    VlmLayoutItemMapGrid *grid( const QString &gridId ) const;
    VlmLayoutItemMapGrid *grid( int index ) const;
    //! The grid at \a index; the index must be valid.
    VlmLayoutItemMapGrid &operator[]( int index );
    QList<VlmLayoutItemMapGrid *> asList() const;

    bool readXml( const QDomElement &elem, const QDomDocument &doc, const VlmReadWriteContext &context ) override;

    //! The largest distance (layout units) the grids reach beyond the map item's rectangle.
    double maxGridExtension() const;
    //! How far the grids reach beyond the map item's rectangle on each side (layout units).
    void calculateMaxGridExtension( double &top, double &right, double &bottom, double &left ) const;
};

/**
 * A grid drawn above the content of a VlmLayoutItemMap: lines, crosses or markers at a fixed
 * interval in map units, millimetres or centimetres (or in a reference system of its own), an
 * optional frame along the map borders and coordinate annotations.
 */
class VELM_CORE_EXPORT VlmLayoutItemMapGrid : public VlmLayoutItemMapItem
{
    Q_OBJECT

  public:
    enum GridUnit
    {
      MapUnit,
      MM,
      CM,
    };

    enum GridStyle
    {
      Solid = 0,
      Cross,
      Markers,
      FrameAnnotationsOnly,
    };

    enum DisplayMode
    {
      ShowAll = 0,
      LatitudeOnly,
      LongitudeOnly,
      HideAll,
    };

    enum AnnotationPosition
    {
      InsideMapFrame = 0,
      OutsideMapFrame,
    };

    enum AnnotationDirection
    {
      Horizontal = 0,
      Vertical,
      VerticalDescending,
      BoundaryDirection,
    };

    enum AnnotationFormat
    {
      Decimal = 0,
      DegreeMinute,
      DegreeMinuteSecond,
      DecimalWithSuffix,
      DegreeMinuteNoSuffix,
      DegreeMinutePadded,
      DegreeMinuteSecondNoSuffix,
      DegreeMinuteSecondPadded,
      CustomFormat,
    };

    enum BorderSide
    {
      Left,
      Right,
      Bottom,
      Top,
    };

    enum FrameStyle
    {
      NoFrame = 0,
      Zebra,
      InteriorTicks,
      ExteriorTicks,
      InteriorExteriorTicks,
      LineBorder,
    };

    enum FrameSideFlag
    {
      FrameLeft = 0x01,
      FrameRight = 0x02,
      FrameTop = 0x04,
      FrameBottom = 0x08,
    };
    Q_DECLARE_FLAGS( FrameSideFlags, FrameSideFlag )

    enum AnnotationCoordinate
    {
      Longitude = 0,
      Latitude,
    };

    //! A grid with the friendly display \a name, attached to \a map.
    VlmLayoutItemMapGrid( const QString &name, VlmLayoutItemMap *map );
    ~VlmLayoutItemMapGrid() override;

    void draw( QPainter *painter ) override;
    bool writeXml( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    bool readXml( const QDomElement &itemElem, const QDomDocument &doc, const VlmReadWriteContext &context ) override;
    VlmExpressionContext createExpressionContext() const override;
    bool usesAdvancedEffects() const override;

    //! Sets the reference system of the grid; an invalid one means the map's.
    void setCrs( const VlmCoordinateReferenceSystem &crs );
    VlmCoordinateReferenceSystem crs() const { return mCRS; }

    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }

    //! The largest distance (layout units) the grid reaches beyond the map item's rectangle.
    double maxExtension() const;
    //! How far the grid reaches beyond the map item's rectangle on each side (layout units).
    void calculateMaxExtension( double &top, double &right, double &bottom, double &left ) const;

    void setUnits( GridUnit unit );
    GridUnit units() const { return mGridUnit; }

    void setIntervalX( double interval );
    double intervalX() const { return mGridIntervalX; }
    void setIntervalY( double interval );
    double intervalY() const { return mGridIntervalY; }
    void setOffsetX( double offset );
    double offsetX() const { return mGridOffsetX; }
    void setOffsetY( double offset );
    double offsetY() const { return mGridOffsetY; }

    void setStyle( GridStyle style );
    GridStyle style() const { return mGridStyle; }

    void setCrossLength( const double length ) { mCrossLength = length; }
    double crossLength() const { return mCrossLength; }

    //! Sets the width of the grid lines (layout units), on the line symbol.
    void setGridLineWidth( double width );
    //! Sets the colour of the grid lines, on the line symbol.
    void setGridLineColor( const QColor &color );

    //! Sets the line symbol of Solid and Cross grids; the grid takes it.
    void setLineSymbol( VlmLineSymbol *symbol );
    const VlmLineSymbol *lineSymbol() const;
    VlmLineSymbol *lineSymbol();

    //! Sets the marker symbol of Markers grids; the grid takes it.
    void setMarkerSymbol( VlmMarkerSymbol *symbol );
    const VlmMarkerSymbol *markerSymbol() const;
    VlmMarkerSymbol *markerSymbol();

    void setAnnotationEnabled( const bool enabled ) { mShowGridAnnotation = enabled; }
    bool annotationEnabled() const { return mShowGridAnnotation; }

    void setAnnotationFont( const QFont &font ) { mGridAnnotationFont = font; }
    QFont annotationFont() const { return mGridAnnotationFont; }

    void setAnnotationFontColor( const QColor &color ) { mGridAnnotationFontColor = color; }
    QColor annotationFontColor() const { return mGridAnnotationFontColor; }

    void setAnnotationPrecision( const int precision ) { mGridAnnotationPrecision = precision; }
    int annotationPrecision() const { return mGridAnnotationPrecision; }

    void setAnnotationDisplay( DisplayMode display, BorderSide border );
    DisplayMode annotationDisplay( BorderSide border ) const;

    void setAnnotationPosition( AnnotationPosition position, BorderSide side );
    AnnotationPosition annotationPosition( BorderSide side ) const;

    void setAnnotationFrameDistance( const double distance ) { mAnnotationFrameDistance = distance; }
    double annotationFrameDistance() const { return mAnnotationFrameDistance; }

    void setAnnotationDirection( AnnotationDirection direction, BorderSide side );
    void setAnnotationDirection( AnnotationDirection direction );
    AnnotationDirection annotationDirection( BorderSide border ) const;

    void setAnnotationFormat( const AnnotationFormat format ) { mGridAnnotationFormat = format; }
    AnnotationFormat annotationFormat() const { return mGridAnnotationFormat; }

    //! The expression of CustomFormat annotations (variables @grid_number and @grid_axis).
    QString annotationExpression() const { return mGridAnnotationExpressionString; }
    void setAnnotationExpression( const QString &expression )
    {
      mGridAnnotationExpressionString = expression;
      mGridAnnotationExpression.reset();
    }

    void setFrameStyle( const FrameStyle style ) { mGridFrameStyle = style; }
    FrameStyle frameStyle() const { return mGridFrameStyle; }

    void setFrameDivisions( DisplayMode divisions, BorderSide side );
    DisplayMode frameDivisions( BorderSide side ) const;

    void setFrameSideFlags( VlmLayoutItemMapGrid::FrameSideFlags flags );
    void setFrameSideFlag( VlmLayoutItemMapGrid::FrameSideFlag flag, bool on = true );
    VlmLayoutItemMapGrid::FrameSideFlags frameSideFlags() const;
    bool testFrameSideFlag( FrameSideFlag flag ) const;

    void setFrameWidth( const double width ) { mGridFrameWidth = width; }
    double frameWidth() const { return mGridFrameWidth; }

    void setFramePenSize( const double width ) { mGridFramePenThickness = width; }
    double framePenSize() const { return mGridFramePenThickness; }

    void setFramePenColor( const QColor &color ) { mGridFramePenColor = color; }
    QColor framePenColor() const { return mGridFramePenColor; }

    void setFrameFillColor1( const QColor &color ) { mGridFrameFillColor1 = color; }
    QColor frameFillColor1() const { return mGridFrameFillColor1; }

    void setFrameFillColor2( const QColor &color ) { mGridFrameFillColor2 = color; }
    QColor frameFillColor2() const { return mGridFrameFillColor2; }

  private:
    // One grid line in item coordinates, with its coordinate value and axis.
    struct GridLine
    {
      QPolygonF line;
      double coordinate = 0;
      AnnotationCoordinate axis = Longitude;
    };

    // Where a grid line meets a border of the map item.
    struct Crossing
    {
      QPointF position;
      double coordinate = 0;
      AnnotationCoordinate axis = Longitude;
      BorderSide side = Left;
    };

    bool mEvaluatedEnabled = true;
    VlmCoordinateReferenceSystem mCRS;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    GridUnit mGridUnit = MapUnit;
    GridStyle mGridStyle = Solid;
    double mGridIntervalX = 0.0;
    double mGridIntervalY = 0.0;
    double mGridOffsetX = 0.0;
    double mGridOffsetY = 0.0;
    double mCrossLength = 3.0;
    std::unique_ptr<VlmLineSymbol> mGridLineSymbol;
    std::unique_ptr<VlmMarkerSymbol> mGridMarkerSymbol;
    bool mShowGridAnnotation = false;
    QFont mGridAnnotationFont;
    QColor mGridAnnotationFontColor = Qt::black;
    int mGridAnnotationPrecision = 3;
    QMap<BorderSide, DisplayMode> mAnnotationDisplay;
    QMap<BorderSide, AnnotationPosition> mAnnotationPosition;
    QMap<BorderSide, AnnotationDirection> mAnnotationDirection;
    QMap<BorderSide, DisplayMode> mFrameDivisions;
    double mAnnotationFrameDistance = 1.0;
    AnnotationFormat mGridAnnotationFormat = Decimal;
    QString mGridAnnotationExpressionString;
    mutable std::unique_ptr<VlmExpression> mGridAnnotationExpression;
    FrameStyle mGridFrameStyle = NoFrame;
    FrameSideFlags mGridFrameSides = FrameSideFlags( FrameLeft | FrameRight | FrameTop | FrameBottom );
    double mGridFrameWidth = 2.0;
    double mGridFramePenThickness = 0.3;
    QColor mGridFramePenColor = Qt::black;
    QColor mGridFrameFillColor1 = Qt::white;
    QColor mGridFrameFillColor2 = Qt::black;

    //! The grid lines and their intersections in item coordinates (layout units).
    void computeGrid( QList<GridLine> &lines, QList<QPointF> &intersections ) const;
    QList<Crossing> borderCrossings( const QList<GridLine> &lines ) const;
    bool shouldShowForDisplayMode( AnnotationCoordinate axis, DisplayMode mode ) const;
    QString gridAnnotationString( double value, AnnotationCoordinate coord ) const;
    QRectF annotationBounds( const Crossing &crossing, const QString &text ) const;
    double frameOutside( BorderSide side ) const;
    void drawLines( QPainter *painter, VlmRenderContext &context, double pixelsPerUnit, const QList<GridLine> &lines ) const;
    void drawFrame( QPainter *painter, const QList<Crossing> &crossings ) const;
    void drawAnnotations( QPainter *painter, const QList<Crossing> &crossings ) const;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmLayoutItemMapGrid::FrameSideFlags )

#endif // VLMLAYOUTITEMMAPGRID_H
