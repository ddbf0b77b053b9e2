#ifndef VLMLAYOUTITEMMAP_H
#define VLMLAYOUTITEMMAP_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmlayoutitem.h"
#include "vlmlayoutitemmapgrid.h"
#include "vlmlayoutitemmapoverview.h"
#include "vlmmapsettings.h"
#include "vlmrectangle.h"

#include <QImage>
#include <QMap>
#include <QPointer>
#include <QPolygonF>
#include <memory>

class VlmMapLayer;
class VlmExpressionContext;

/**
 * Layout graphical items for displaying a map.
 *
 * The map item renders map layers into its rectangle, for an extent, scale, rotation and
 * reference system of its own, through the map rendering jobs; the rendered map is cached as
 * an image until something changes. Grids and overviews are drawn above the map content.
 */
class VELM_CORE_EXPORT VlmLayoutItemMap : public VlmLayoutItem
{
    Q_OBJECT

  public:
    //! How the extent is calculated for the current atlas feature when the map is atlas-driven.
    enum AtlasScalingMode
    {
      Fixed,
      Predefined,
      Auto,
    };

    //! Constructor for VlmLayoutItemMap, with the specified parent \a layout.
    explicit VlmLayoutItemMap( VlmLayout *layout );
    ~VlmLayoutItemMap() override;

    int type() const override;
    QIcon icon() const override;
    VlmLayoutItem::Flags itemFlags() const override;

    //! Sets the map's id to a number not yet used by another map of the layout.
    void assignFreeId();

    QString displayName() const override;

    //! A new map item for \a layout; the caller takes responsibility for deleting it.
    static VlmLayoutItemMap *create( VlmLayout *layout );

    void refresh() override;
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget ) override;
    int numberExportLayers() const override;
    void setFrameStrokeWidth( VlmLayoutMeasurement width ) override;

    //! The current map extent.
    VlmRectangle extent() const;
    //! Sets the extent exactly; the item's height follows the extent's aspect ratio.
    void setExtent( const VlmRectangle &extent );
    //! Makes the extent fully visible without changing the item's size.
    void zoomToExtent( const VlmRectangle &extent );
    //! The visible extent with rotation: four corners, clockwise from the top-left.
    QPolygonF visibleExtentPolygon() const;

    //! The reference system used for rendering: the preset one when set, else the project's.
    VlmCoordinateReferenceSystem crs() const;
    VlmCoordinateReferenceSystem presetCrs() const { return mCrs; }
    void setCrs( const VlmCoordinateReferenceSystem &crs );

    bool keepLayerSet() const { return mKeepLayerSet; }
    void setKeepLayerSet( bool enabled ) { mKeepLayerSet = enabled; }

    //! The stored layer set; empty means the project's current layers.
    QList<VlmMapLayer *> layers() const;
    void setLayers( const QList<VlmMapLayer *> &layers );

    bool keepLayerStyles() const { return mKeepLayerStyles; }
    void setKeepLayerStyles( bool enabled ) { mKeepLayerStyles = enabled; }

    QMap<QString, QString> layerStyleOverrides() const { return mLayerStyleOverrides; }
    void setLayerStyleOverrides( const QMap<QString, QString> &overrides );
    //! Stores the current styles of the layers to render as the overrides.
    void storeCurrentLayerStyles();

    bool followVisibilityPreset() const { return mFollowVisibilityPreset; }
    void setFollowVisibilityPreset( bool follow ) { mFollowVisibilityPreset = follow; }
    QString followVisibilityPresetName() const { return mFollowVisibilityPresetName; }
    void setFollowVisibilityPresetName( const QString &name ) { mFollowVisibilityPresetName = name; }

    void moveContent( double dx, double dy ) override;
    void setMoveContentPreviewOffset( double dx, double dy ) override;
    void zoomContent( double factor, QPointF point ) override;

    bool containsWmsLayer() const;
    bool requiresRasterization() const override;
    bool containsAdvancedEffects() const override;

    //! The map scale denominator.
    double scale() const;
    //! Sets the scale denominator, changing only the extent.
    void setScale( double scale, bool forceUpdate = true );

    //! Rotates the map drawing inside the item, degrees clockwise.
    void setMapRotation( double rotation );
    double mapRotation( VlmLayoutObject::PropertyValueType valueType = VlmLayoutObject::EvaluatedValue ) const;

    void setDrawAnnotations( bool draw ) { mDrawAnnotations = draw; }
    bool drawAnnotations() const { return mDrawAnnotations; }

    bool atlasDriven() const { return mAtlasDriven; }
    void setAtlasDriven( bool enabled );
    AtlasScalingMode atlasScalingMode() const { return mAtlasScalingMode; }
    void setAtlasScalingMode( AtlasScalingMode mode ) { mAtlasScalingMode = mode; }
    //! The margin (a fraction of the feature's size) left around the atlas feature in Auto mode.
    double atlasMargin( VlmLayoutObject::PropertyValueType valueType = VlmLayoutObject::EvaluatedValue );
    void setAtlasMargin( double margin ) { mAtlasMargin = margin; }

    VlmLayoutItemMapGridStack *grids() { return mGridStack.get(); }
    //! The first grid, created when the map has none.
    VlmLayoutItemMapGrid *grid();
    VlmLayoutItemMapOverviewStack *overviews() { return mOverviewStack.get(); }
    //! The first overview, created when the map has none.
    VlmLayoutItemMapOverview *overview();

    QRectF boundingRect() const override;
    //! Recomputes the bounding rectangle (grids may reach outside the item).
    void updateBoundingRect();

    //! Factor from map units to layout units.
    double mapUnitsToLayoutUnits() const;

    //! The map settings used to draw \a extent at \a size (layout units) and \a dpi.
    VlmMapSettings mapSettings( const VlmRectangle &extent, QSizeF size, double dpi, bool includeLayerSettings ) const;

    void finalizeRestoreFromXml() override;

    //! The layers that will be rendered, after the map theme and data-defined settings.
    QList<VlmMapLayer *> layersToRender( const VlmExpressionContext *context = nullptr ) const;

    VlmExpressionContext createExpressionContext() const override;

    //! Pixels per layout unit at the layout's resolution (for components that draw in pixels).
    double pixelsPerLayoutUnit() const;
    //! Millimetres per layout unit.
    double layoutUnitsToMillimeters() const;

    //! Map coordinates to item coordinates, with rotation and move offset.
    QPointF mapToItemCoords( QPointF mapCoords ) const;

  protected:
    void draw( VlmLayoutItemRenderContext &context ) override;
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  public:
    // Protected in the binding's view; the library calls them itself.
    bool isDrawing() const { return mDrawing; }
    QPolygonF transformedMapPolygon() const;
    //! The extent to request when the map is rotated (the rotated polygon's bounds).
    VlmRectangle requestedExtent() const;

  public slots:
    void invalidateCache() override;
    void refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property = VlmLayoutObject::AllProperties ) override;

  signals:
    void layerStyleOverridesChanged();
    void preparedForAtlas();
    void mapRotationChanged( double newRotation );
    void extentChanged();

  private slots:
    void atlasFeatureChanged();

  private:
    VlmRectangle mExtent;
    VlmCoordinateReferenceSystem mCrs;
    double mMapRotation = 0;
    double mEvaluatedMapRotation = 0;
    bool mKeepLayerSet = false;
    QList<QPointer<VlmMapLayer>> mLayers;
    // the kept layer ids as read, while they name layers that the project could not load
    QStringList mReadLayerIds;
    bool mKeepLayerStyles = false;
    QMap<QString, QString> mLayerStyleOverrides;
    bool mFollowVisibilityPreset = false;
    QString mFollowVisibilityPresetName;
    bool mDrawAnnotations = true;
    bool mDrawing = false;
    bool mAtlasDriven = false;
    AtlasScalingMode mAtlasScalingMode = Auto;
    double mAtlasMargin = 0.10;
    double mEvaluatedAtlasMargin = 0.10;
    double mXOffset = 0;
    double mYOffset = 0;
    std::unique_ptr<VlmLayoutItemMapGridStack> mGridStack;
    std::unique_ptr<VlmLayoutItemMapOverviewStack> mOverviewStack;
    QRectF mCurrentRectangle;
    QImage mCacheImage;
    QString mCacheKey;
    // layer ids read from XML, resolved against the project
    QStringList mLayerIds;

    void init();
    //! The extent after the data-defined extent properties are applied.
    VlmRectangle evaluatedExtent() const;
    QString cacheKey( const VlmMapSettings &settings ) const;
    void renderMap( QPainter *painter, const VlmMapSettings &settings );
    QMap<QString, QString> styleOverridesToRender() const;
    void updateSizeForExtent();
    void emitExtentChanged();
};

#endif // VLMLAYOUTITEMMAP_H
