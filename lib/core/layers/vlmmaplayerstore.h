#ifndef VLMMAPLAYERSTORE_H
#define VLMMAPLAYERSTORE_H

#include "velm_core.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

class VlmMapLayer;

/**
 * A store of map layers keyed by their layer ids. The store owns the layers added with
 * ownership and deletes them when they are removed or when the store is deleted.
 */
class VELM_CORE_EXPORT VlmMapLayerStore : public QObject
{
    Q_OBJECT

  public:
    explicit VlmMapLayerStore( QObject *parent = nullptr );
    ~VlmMapLayerStore() override;

    //! The number of layers.
    int count() const { return mMapLayers.size(); }

    //! The layer with the id \a id, or null.
    VlmMapLayer *mapLayer( const QString &id ) const { return mMapLayers.value( id ); }

    //! The layers named \a name.
    QList<VlmMapLayer *> mapLayersByName( const QString &name ) const;

    //! The layers by id.
    QMap<QString, VlmMapLayer *> mapLayers() const { return mMapLayers; }

    /**
     * Adds the valid layers of \a layers that the store does not hold yet; with
     * \a takeOwnership the store becomes their owner, and a layer that another store owns
     * and holds is not added (take it from there first). Emits layerWasAdded() for each and
     * layersAdded() for them all. Returns the layers added.
     */
    QList<VlmMapLayer *> addMapLayers( const QList<VlmMapLayer *> &layers, bool takeOwnership = true );

    //! Adds one layer; returns it, or null when it was not added.
    VlmMapLayer *addMapLayer( VlmMapLayer *layer, bool takeOwnership = true );

    //! Removes and deletes the layers with the ids \a layerIds.
    void removeMapLayers( const QStringList &layerIds );
    //! Removes and deletes \a layers (null items are ignored).
    void removeMapLayers( const QList<VlmMapLayer *> &layers );
    void removeMapLayer( const QString &id );
    //! Removes and deletes \a layer (null is ignored).
    void removeMapLayer( VlmMapLayer *layer );

    //! Gives \a layer up without deleting it; null when the store does not hold it.
    VlmMapLayer *takeMapLayer( VlmMapLayer *layer );

    //! Removes and deletes every layer.
    void removeAllMapLayers();

    //! Moves every layer of \a other (same thread) into this store.
    void transferLayersFromStore( VlmMapLayerStore *other );

  signals:
    void layersWillBeRemoved( const QStringList &layerIds );
    void layersWillBeRemoved( const QList<VlmMapLayer *> &layers );
    void layerWillBeRemoved( const QString &layerId );
    void layerWillBeRemoved( VlmMapLayer *layer );
    void layersRemoved( const QStringList &layerIds );
    void layerRemoved( const QString &layerId );
    void allLayersRemoved();
    void layersAdded( const QList<VlmMapLayer *> &layers );
    void layerWasAdded( VlmMapLayer *layer );

  private slots:
    void onMapLayerDeleted( QObject *obj );

  private:
    //! Takes the layers out of the map, emitting the removal signals; returns those it held.
    QList<VlmMapLayer *> detachLayers( const QList<VlmMapLayer *> &layers );

    //! Whether \a layer is one of the store's (it may be a layer a slot deleted: it is not read).
    bool holds( const VlmMapLayer *layer ) const;
    //! The layers of \a layers that are still the store's.
    QList<VlmMapLayer *> held( const QList<VlmMapLayer *> &layers ) const;

    QMap<QString, VlmMapLayer *> mMapLayers;
    //! Layers whose removal is running: a slot of its signals cannot remove them a second time.
    QSet<const VlmMapLayer *> mRemoving;
};

#endif // VLMMAPLAYERSTORE_H
