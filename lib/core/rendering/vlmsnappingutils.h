#ifndef VLMSNAPPINGUTILS_H
#define VLMSNAPPINGUTILS_H

#include "velm_core.h"
#include "vlmmapsettings.h"
#include "vlmpointlocator.h"
#include "vlmproject.h"
#include "vlmsnappingconfig.h"
#include "vlmtolerance.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

class VlmVectorLayer;

/**
 * The snapping engine: holds the snapping configuration, the map settings with which screen
 * positions become map coordinates, a current layer, an indexing strategy and one point
 * locator per layer (which it owns), and answers snap queries with point-locator matches in
 * map coordinates.
 */
class VELM_CORE_EXPORT VlmSnappingUtils : public QObject
{
    Q_OBJECT

  public:
    //! How the layers are indexed.
    enum IndexingStrategy
    {
      IndexAlwaysFull = 0, //!< Every layer is indexed whole.
      IndexNeverFull = 1,  //!< Only the neighbourhood of each query is indexed.
      IndexHybrid = 2,     //!< Small layers whole, big ones around the query.
      IndexExtent = 3,     //!< Only the current map extent is indexed.
    };

    //! How one layer is snapped to.
    struct LayerConfig
    {
      LayerConfig( VlmVectorLayer *l, VlmPointLocator::Types t, double tol, VlmTolerance::UnitType u )
        : layer( l )
        , type( t )
        , tolerance( tol )
        , unit( u )
      {}

      bool operator==( const VlmSnappingUtils::LayerConfig &other ) const
      {
        return layer == other.layer && type == other.type && tolerance == other.tolerance && unit == other.unit;
      }
      bool operator!=( const VlmSnappingUtils::LayerConfig &other ) const { return !operator==( other ); }

      VlmVectorLayer *layer = nullptr;
      VlmPointLocator::Types type;
      double tolerance = 0;
      VlmTolerance::UnitType unit = VlmTolerance::Pixels;
    };

    /**
     * Creates snapping utilities with the given \a parent; \a enableSnappingForInvisibleFeature
     * says whether features that are not visible are snapped to.
     */
    explicit VlmSnappingUtils( QObject *parent = nullptr, bool enableSnappingForInvisibleFeature = true );
    ~VlmSnappingUtils() override;

    //! Snaps the screen point \a point according to the configuration.
    VlmPointLocator::Match snapToMap( QPoint point, VlmPointLocator::MatchFilter *filter = nullptr );
    //! Snaps the map point \a pointMap according to the configuration.
    VlmPointLocator::Match snapToMap( const VlmPointXY &pointMap, VlmPointLocator::MatchFilter *filter = nullptr );
    //! Snaps to the current layer only, to the kinds in \a type, within the vertex search radius.
    VlmPointLocator::Match snapToCurrentLayer( QPoint point, VlmPointLocator::Types type, VlmPointLocator::MatchFilter *filter = nullptr );

    //! The locator of \a vl (created when needed), owned by these utilities; null for no layer.
    VlmPointLocator *locatorForLayer( VlmVectorLayer *vl );

    VlmVectorLayer *currentLayer() const { return mCurrentLayer; }
    void setCurrentLayer( VlmVectorLayer *layer );

    VlmMapSettings mapSettings() const { return mMapSettings; }
    void setMapSettings( const VlmMapSettings &settings );

    IndexingStrategy indexingStrategy() const { return mStrategy; }
    void setIndexingStrategy( IndexingStrategy strategy ) { mStrategy = strategy; }

    void setEnableSnappingForInvisibleFeature( bool enable );

    //! The layers used for snapping (from the per-layer settings of the configuration).
    QList<VlmSnappingUtils::LayerConfig> layers() const { return mLayers; }

    //! The snapping configuration (a copy).
    VlmSnappingConfig config() const { return mSnappingConfig; }
    //! Replaces the snapping configuration; emits configChanged() when it differs.
    void setConfig( const VlmSnappingConfig &snappingConfig );
    //! Switches snapping on or off.
    void toggleEnabled();

    //! What the utilities hold, as text.
    QString dump();

    //! Deletes every locator (for instance when the destination system changes).
    void clearAllLocators();

  signals:
    //! Emitted when the snapping configuration changes.
    void configChanged( const VlmSnappingConfig &snappingConfig );

  protected:
    //! Called when indexing starts, with the number of layers to index.
    virtual void prepareIndexStarting( int count ) { Q_UNUSED( count ) }
    //! Called after each indexed layer; indexing is complete when \a index equals the count.
    virtual void prepareIndexProgress( int index ) { Q_UNUSED( index ) }

  private:
    struct LayerAndArea
    {
      VlmVectorLayer *layer;
      VlmRectangle area;
    };

    void rebuildLayers();
    VlmPointLocator *temporaryLocator( VlmVectorLayer *vl, const VlmRectangle &area );
    VlmPointLocator *locatorForQuery( VlmVectorLayer *vl, const VlmPointXY &point, double tolerance );
    void prepareIndex( const QList<LayerAndArea> &layers );
    static VlmPointLocator::Types typeFromConfig( VlmSnappingConfig::SnappingType type );
    void applyRenderContext( VlmPointLocator *loc );

    VlmMapSettings mMapSettings;
    QPointer<VlmVectorLayer> mCurrentLayer;
    VlmSnappingConfig mSnappingConfig;
    IndexingStrategy mStrategy = IndexHybrid;
    bool mEnableSnappingForInvisibleFeature = true;
    QList<LayerConfig> mLayers;
    QHash<VlmVectorLayer *, VlmPointLocator *> mLocators;
    QHash<VlmVectorLayer *, VlmPointLocator *> mTemporaryLocators;
    //! Layers too big to be indexed whole under the hybrid strategy.
    QSet<VlmVectorLayer *> mHybridNonindexable;

    Q_DISABLE_COPY( VlmSnappingUtils )
};

#endif // VLMSNAPPINGUTILS_H
