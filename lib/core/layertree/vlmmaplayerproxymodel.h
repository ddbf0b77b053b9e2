#ifndef VLMMAPLAYERPROXYMODEL_H
#define VLMMAPLAYERPROXYMODEL_H

#include "velm_core.h"
#include "vlmmaplayer.h"

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStringList>

class VlmMapLayer;
class VlmMapLayerModel;

/**
 * A sort and filter proxy over a map layer model: it shows the layers of the chosen kinds and
 * geometry types, leaves out layers of a blacklist and of excluded providers, keeps only layers
 * of a whitelist when one is set, and those whose names contain a filter string.
 */
class VELM_CORE_EXPORT VlmMapLayerProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    enum Filter
    {
      RasterLayer = 1,
      NoGeometry = 2,
      PointLayer = 4,
      LineLayer = 8,
      PolygonLayer = 16,
      HasGeometry = PointLayer | LineLayer | PolygonLayer,
      VectorLayer = NoGeometry | HasGeometry,
      PluginLayer = 32,
      WritableLayer = 64,
      All = RasterLayer | VectorLayer | PluginLayer,
    };
    Q_DECLARE_FLAGS( Filters, Filter )
    Q_FLAG( Filters )

    //! A proxy over a new map layer model of the application's project, which it owns.
    explicit VlmMapLayerProxyModel( QObject *parent = nullptr );

    VlmMapLayerModel *sourceLayerModel() const { return mModel; }

    VlmMapLayerProxyModel *setFilters( VlmMapLayerProxyModel::Filters filters );
    const Filters &filters() const { return mFilters; }

    void setLayerWhitelist( const QList<VlmMapLayer *> &layers );
    QList<VlmMapLayer *> layerWhitelist() const { return alive( mLayerWhitelist ); }

    void setExceptedLayerList( const QList<VlmMapLayer *> &exceptList );
    QList<VlmMapLayer *> exceptedLayerList() const { return alive( mExceptList ); }
    void setExceptedLayerIds( const QStringList &ids );
    QStringList exceptedLayerIds() const;

    void setExcludedProviders( const QStringList &providers );
    QStringList excludedProviders() const { return mExcludedProviders; }

    QString filterString() const { return mFilterString; }
    void setFilterString( const QString &filter );

    bool filterAcceptsRow( int source_row, const QModelIndex &source_parent ) const override;
    bool lessThan( const QModelIndex &left, const QModelIndex &right ) const override;

  private:
    //! The layers of \a list that still exist.
    static QList<VlmMapLayer *> alive( const QList<QPointer<VlmMapLayer>> &list );
    static bool listed( const QList<QPointer<VlmMapLayer>> &list, VlmMapLayer *layer );
    //! The layer that a row of the source model shows (null for the empty and additional items).
    VlmMapLayer *layerAt( const QModelIndex &sourceIndex ) const;
    //! Filters the rows again when \a layer, listed in a filter list, is deleted.
    void watchListedLayer( VlmMapLayer *layer );

    Filters mFilters;
    // layers deleted elsewhere drop out of the lists
    QList<QPointer<VlmMapLayer>> mExceptList;
    QList<QPointer<VlmMapLayer>> mLayerWhitelist;
    VlmMapLayerModel *mModel = nullptr;
    QStringList mExcludedProviders;
    QString mFilterString;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmMapLayerProxyModel::Filters )

#endif // VLMMAPLAYERPROXYMODEL_H
