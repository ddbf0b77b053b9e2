#ifndef VLMLAYOUTITEM_H
#define VLMLAYOUTITEM_H

#include "velm_core.h"
#include "vlmlayoutobject.h"
#include "vlmlayoutmeasurement.h"
#include "vlmlayoutpoint.h"
#include "vlmlayoutsize.h"
#include "vlmlayoutundoobjectinterface.h"

#include <QGraphicsRectItem>
#include <QIcon>
#include <QPainter>
#include <QPointer>

class VlmLayoutItemGroup;
class VlmRenderContext;
class VlmAbstractLayoutUndoCommand;

/**
 * The settings and helpers of one render of a layout item. Its painter has been scaled so
 * that painter units are pixels.
 */
class VELM_CORE_EXPORT VlmLayoutItemRenderContext
{
  public:
    /**
     * A render context of an item. The \a viewScaleFactor is the current view zoom, used to
     * draw graphics that keep a constant size whatever the zoom.
     */
    VlmLayoutItemRenderContext( VlmRenderContext &context, double viewScaleFactor = 1.0 )
      : mRenderContext( context )
      , mViewScaleFactor( viewScaleFactor )
    {}

    VlmLayoutItemRenderContext( const VlmLayoutItemRenderContext &other ) = delete;
    VlmLayoutItemRenderContext &operator=( const VlmLayoutItemRenderContext &other ) = delete;

    VlmRenderContext &renderContext() { return mRenderContext; }
    const VlmRenderContext &renderContext() const { return mRenderContext; }

    //! The current view zoom: 0.5 is a view zoomed out to 50 %.
    double viewScaleFactor() const { return mViewScaleFactor; }

  private:
    VlmRenderContext &mRenderContext;
    double mViewScaleFactor = 1.0;
};

/**
 * Base class for graphical items within a layout: an identifier, a unique id, a position
 * and size with units, rotation, frame, background, opacity, blending, locking and grouping,
 * and the undo commands and XML of the item. Item classes implement draw().
 */
class VELM_CORE_EXPORT VlmLayoutItem : public VlmLayoutObject, public QGraphicsRectItem, public VlmLayoutUndoObjectInterface
{
    Q_OBJECT

  public:
    //! Fixed points of the item for positioning and resizing.
    enum ReferencePoint
    {
      UpperLeft,
      UpperMiddle,
      UpperRight,
      MiddleLeft,
      Middle,
      MiddleRight,
      LowerLeft,
      LowerMiddle,
      LowerRight,
    };

    //! Identifiers under which consecutive undo commands of one item merge.
    enum UndoCommand
    {
      UndoNone = -1,
      UndoIncrementalMove = 1,
      UndoIncrementalResize,
      UndoStrokeColor,
      UndoStrokeWidth,
      UndoBackgroundColor,
      UndoOpacity,
      UndoSetId,
      UndoRotation,
      UndoShapeStyle,
      UndoShapeCornerRadius,
      UndoNodeMove,
      UndoAtlasMargin,
      UndoMapRotation,
      UndoZoomContent,
      UndoOverviewStyle,
      UndoGridFramePenColor,
      UndoMapGridFrameFill1Color,
      UndoMapGridFrameFill2Color,
      UndoMapAnnotationDistance,
      UndoMapGridAnnotationFontColor,
      UndoMapGridLineSymbol,
      UndoMapGridMarkerSymbol,
      UndoPictureRotation,
      UndoPictureFillColor,
      UndoPictureStrokeColor,
      UndoPictureStrokeWidth,
      UndoPictureNorthOffset,
      UndoLabelText,
      UndoLabelFont,
      UndoLabelMargin,
      UndoLabelFontColor,
      UndoLegendText,
      UndoLegendColumnCount,
      UndoLegendSymbolWidth,
      UndoLegendSymbolHeight,
      UndoLegendWmsLegendWidth,
      UndoLegendWmsLegendHeight,
      UndoLegendTitleSpaceBottom,
      UndoLegendGroupSpace,
      UndoLegendLayerSpace,
      UndoLegendSymbolSpace,
      UndoLegendIconSymbolSpace,
      UndoLegendFontColor,
      UndoLegendBoxSpace,
      UndoLegendColumnSpace,
      UndoLegendLineSpacing,
      UndoLegendRasterStrokeWidth,
      UndoLegendRasterStrokeColor,
      UndoLegendTitleFont,
      UndoLegendGroupFont,
      UndoLegendLayerFont,
      UndoLegendItemFont,
      UndoScaleBarLineWidth,
      UndoScaleBarSegmentSize,
      UndoScaleBarSegmentsLeft,
      UndoScaleBarSegments,
      UndoScaleBarHeight,
      UndoScaleBarFontColor,
      UndoScaleBarFillColor,
      UndoScaleBarFillColor2,
      UndoScaleBarStrokeColor,
      UndoScaleBarUnitText,
      UndoScaleBarMapUnitsSegment,
      UndoScaleBarLabelBarSize,
      UndoScaleBarBoxContentSpace,
      UndoArrowStrokeWidth,
      UndoArrowHeadWidth,
      UndoArrowHeadFillColor,
      UndoArrowHeadStrokeColor,
      UndoCustomCommand,
    };

    //! Behaviour flags of an item.
    enum Flag
    {
      FlagOverridesPaint = 1 << 1,
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    /**
     * An item of \a layout (which may be null). If \a manageZValue is true the layout manages
     * the item's z-value.
     */
    explicit VlmLayoutItem( VlmLayout *layout, bool manageZValue = true );
    ~VlmLayoutItem() override;

    //! Called just before a batch of items is deleted.
    virtual void cleanup();

    //! The graphics item type of the item (VlmLayoutItemRegistry::ItemType).
    int type() const override;

    virtual QIcon icon() const;

    //! The unique identifier given to the item on creation.
    virtual QString uuid() const { return mUuid; }

    virtual Flags itemFlags() const;

    QString id() const { return mId; }
    virtual void setId( const QString &id );

    //! The ID if set, otherwise a name of the item type.
    virtual QString displayName() const;

    virtual void setSelected( bool selected );
    virtual void setVisibility( bool visible );

    void setLocked( bool locked );
    bool isLocked() const { return mIsLocked; }

    bool isGroupMember() const;
    VlmLayoutItemGroup *parentGroup() const;
    void setParentGroup( VlmLayoutItemGroup *group );

    //! The number of export layers the item needs; the base needs none of its own.
    virtual int numberExportLayers() const { return 0; }

    //! Prepares the paint surface and calls drawBackground(), draw() and drawFrame().
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget ) override;

    void setReferencePoint( ReferencePoint point );
    ReferencePoint referencePoint() const { return mReferencePoint; }

    virtual VlmLayoutSize fixedSize() const { return mFixedSize; }
    virtual VlmLayoutSize minimumSize() const { return mMinimumSize; }

    virtual void attemptResize( const VlmLayoutSize &size, bool includesFrame = false );
    virtual void attemptMove( const VlmLayoutPoint &point, bool useReferencePoint = true, bool includesFrame = false, int page = -1 );
    void attemptSetSceneRect( const QRectF &rect, bool includesFrame = false );
    void attemptMoveBy( double deltaX, double deltaY );

    VlmLayoutPoint positionWithUnits() const { return mItemPosition; }
    int page() const;
    QPointF pagePos() const;
    VlmLayoutPoint pagePositionWithUnits() const;
    VlmLayoutSize sizeWithUnits() const { return mItemSize; }

    double itemRotation() const;

    //! Stores the item in a new "LayoutItem" element under \a parentElement.
    bool writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const;
    //! Sets the item's state from its "LayoutItem" element.
    bool readXml( const QDomElement &itemElement, const QDomDocument &document, const VlmReadWriteContext &context );
    virtual void finalizeRestoreFromXml();

    VlmAbstractLayoutUndoCommand *createCommand( const QString &text, int id, QUndoCommand *parent = nullptr ) override;

    bool frameEnabled() const { return mFrame; }
    virtual void setFrameEnabled( bool drawFrame );
    void setFrameStrokeColor( const QColor &color );
    QColor frameStrokeColor() const { return mFrameColor; }
    virtual void setFrameStrokeWidth( VlmLayoutMeasurement width );
    VlmLayoutMeasurement frameStrokeWidth() const { return mFrameWidth; }
    Qt::PenJoinStyle frameJoinStyle() const { return mFrameJoinStyle; }
    void setFrameJoinStyle( Qt::PenJoinStyle style );

    bool hasBackground() const { return mBackground; }
    void setBackgroundEnabled( bool drawBackground );
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor( const QColor &color );

    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    void setBlendMode( QPainter::CompositionMode mode );

    double itemOpacity() const { return mOpacity; }
    void setItemOpacity( double opacity );

    bool excludeFromExports() const;
    void setExcludeFromExports( bool exclude );

    virtual bool containsAdvancedEffects() const;
    virtual bool requiresRasterization() const;

    //! How far the frame is drawn outside the item's rectangle, in layout units.
    virtual double estimatedFrameBleed() const;
    virtual QRectF rectWithFrame() const;

    virtual void moveContent( double dx, double dy ) { Q_UNUSED( dx ) Q_UNUSED( dy ) }
    virtual void setMoveContentPreviewOffset( double dx, double dy ) { Q_UNUSED( dx ) Q_UNUSED( dy ) }
    virtual void zoomContent( double factor, QPointF point ) { Q_UNUSED( factor ) Q_UNUSED( point ) }

    //! Starts an undo command for the item; commands with the same \a command id merge.
    void beginCommand( const QString &commandText, UndoCommand command = UndoNone );
    void endCommand();
    void cancelCommand();

    //! Whether the item is drawn in the current context (exports may leave it out).
    bool shouldDrawItem() const;

    VlmExpressionContext createExpressionContext() const override;

    //! The template unique id (the uuid the item had in a template it was read from).
    QString templateUuid() const { return mTemplateUuid; }
    //! Gives the item a new unique id, keeping the old one as its template unique id.
    void regenerateUuid();

  public slots:
    void refresh() override;
    virtual void invalidateCache();
    virtual void redraw();
    virtual void refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property = VlmLayoutObject::AllProperties );
    virtual void setItemRotation( double rotation, bool adjustPosition = true );
    virtual void rotateItem( double angle, QPointF transformOrigin );

  signals:
    void frameChanged();
    void lockChanged();
    void rotationChanged( double newRotation );
    void sizePositionChanged();

  protected:
    virtual void drawDebugRect( QPainter *painter );
    virtual void draw( VlmLayoutItemRenderContext &context ) = 0;
    virtual void drawFrame( VlmRenderContext &context );
    virtual void drawBackground( VlmRenderContext &context );

    virtual void setFixedSize( const VlmLayoutSize &size );
    virtual void setMinimumSize( const VlmLayoutSize &size );
    virtual QSizeF applyItemSizeConstraint( QSizeF targetSize );

    void refreshItemSize();
    void refreshItemPosition();
    void refreshItemRotation( QPointF *origin = nullptr );
    void refreshOpacity( bool updateItem = true );
    void refreshFrame( bool updateItem = true );
    void refreshBackgroundColor( bool updateItem = true );
    void refreshBlendMode();

    QPointF adjustPointForReferencePosition( QPointF point, QSizeF size, ReferencePoint reference ) const;
    QPointF positionAtReferencePoint( ReferencePoint reference ) const;
    VlmLayoutPoint topLeftToReferencePoint( const VlmLayoutPoint &point ) const;

    virtual bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const;
    virtual bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context );

    VlmLayoutSize applyDataDefinedSize( const VlmLayoutSize &size );

    //! Converts to and from layout units (millimetres without a layout).
    QSizeF toLayoutUnits( const VlmLayoutSize &size ) const;
    QPointF toLayoutUnits( const VlmLayoutPoint &point ) const;
    double toLayoutUnits( const VlmLayoutMeasurement &measurement ) const;
    VlmLayoutSize fromLayoutUnits( QSizeF size, VlmUnitTypes::LayoutUnit unit ) const;
    VlmLayoutPoint fromLayoutUnits( QPointF point, VlmUnitTypes::LayoutUnit unit ) const;

    QString mUuid;
    QString mTemplateUuid;

  private:
    QPointF offsetOfReferencePoint( QSizeF size, ReferencePoint reference ) const;
    QPointF applyDataDefinedPosition( QPointF position );
    QSizeF applyMinimumSize( QSizeF targetSize ) const;
    QSizeF applyFixedSize( QSizeF targetSize ) const;
    void applyRotation( double rotation, bool adjustPosition );
    void updateStoredPosition();

    QString mId;
    ReferencePoint mReferencePoint = UpperLeft;
    VlmLayoutSize mFixedSize;
    VlmLayoutSize mMinimumSize;
    VlmLayoutSize mItemSize;
    VlmLayoutPoint mItemPosition;
    double mItemRotation = 0.0;
    double mEvaluatedRotation = 0.0;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    QPainter::CompositionMode mEvaluatedBlendMode = QPainter::CompositionMode_SourceOver;
    double mOpacity = 1.0;
    double mEvaluatedOpacity = 1.0;
    bool mIsLocked = false;
    bool mFrame = false;
    QColor mFrameColor = QColor( 0, 0, 0 );
    VlmLayoutMeasurement mFrameWidth = VlmLayoutMeasurement( 0.3, VlmUnitTypes::LayoutMillimeters );
    Qt::PenJoinStyle mFrameJoinStyle = Qt::MiterJoin;
    bool mBackground = true;
    QColor mBackgroundColor = QColor( 255, 255, 255 );
    bool mExcludeFromExports = false;
    bool mEvaluatedExcludeFromExports = false;
    QPointer<VlmLayoutItemGroup> mParentGroup;
    QString mParentGroupUuid;
    QString mCommandItemUuid;
    bool mHasActiveCommand = false;

    friend class VlmLayout;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmLayoutItem::Flags )

#endif // VLMLAYOUTITEM_H
