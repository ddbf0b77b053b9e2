#include "vlmmaplayerstore.h"

#include "vlmmaplayer.h"

#include <QPointer>

VlmMapLayerStore::VlmMapLayerStore( QObject *parent )
  : QObject( parent )
{
}

VlmMapLayerStore::~VlmMapLayerStore()
{
  removeAllMapLayers();
  // Layers removed during one of their own operations wait for their deletion as children of
  // the store: they are told before they go, as every removed layer is, while a Python
  // subclass can still be read from its slots.
  const QList<VlmMapLayer *> waiting = findChildren<VlmMapLayer *>( QString(), Qt::FindDirectChildrenOnly );
  QList<QPointer<VlmMapLayer>> guarded;
  for ( VlmMapLayer *layer : waiting )
    guarded << layer;
  for ( const QPointer<VlmMapLayer> &layer : qAsConst( guarded ) )
  {
    if ( layer )
      layer->emitWillBeDeleted();
    delete layer.data();
  }
}

QList<VlmMapLayer *> VlmMapLayerStore::mapLayersByName( const QString &name ) const
{
  QList<VlmMapLayer *> layers;
  for ( VlmMapLayer *l : mMapLayers )
  {
    if ( l->name() == name )
      layers << l;
  }
  return layers;
}

QList<VlmMapLayer *> VlmMapLayerStore::addMapLayers( const QList<VlmMapLayer *> &layers, bool takeOwnership )
{
  QList<VlmMapLayer *> added;
  for ( VlmMapLayer *layer : layers )
  {
    if ( !layer || !layer->isValid() || mMapLayers.contains( layer->id() ) || added.contains( layer ) )
      continue;
    // A layer that another store owns and holds stays there: taking it over would make this
    // store delete it from under the other one, which still lists it. It moves by
    // takeMapLayer() first, or while the other store removes it (a slot of its removal).
    // Holding it without ownership is a reference only and is allowed.
    VlmMapLayerStore *owner = qobject_cast<VlmMapLayerStore *>( layer->parent() );
    if ( takeOwnership && owner && owner != this && owner->holds( layer ) && !owner->mRemoving.contains( layer ) )
      continue;
    // A layer removed inside one of its own operations waits for its deletion; adding it
    // again (a slot of its removal, another project) keeps it instead. A store that does not
    // take it leaves it to the caller, not to the store that removed it.
    layer->cancelPendingDeletion();
    if ( !takeOwnership && owner && owner != this && !owner->holds( layer ) )
      layer->setParent( nullptr );
    mMapLayers.insert( layer->id(), layer );
    if ( takeOwnership )
      layer->setParent( this );
    connect( layer, &QObject::destroyed, this, &VlmMapLayerStore::onMapLayerDeleted );
    added << layer;
  }
  // a slot of layerWasAdded may remove (and delete) the layers added with it, or clear the
  // project: each signal names only the layers that are still the store's
  for ( VlmMapLayer *layer : qAsConst( added ) )
  {
    if ( holds( layer ) )
      emit layerWasAdded( layer );
  }
  const QList<VlmMapLayer *> present = held( added );
  if ( !present.isEmpty() )
    emit layersAdded( present );
  return held( present );
}

bool VlmMapLayerStore::holds( const VlmMapLayer *layer ) const
{
  // compared by address, so that a deleted layer is never read
  for ( auto it = mMapLayers.constBegin(); it != mMapLayers.constEnd(); ++it )
  {
    if ( it.value() == layer )
      return true;
  }
  return false;
}

QList<VlmMapLayer *> VlmMapLayerStore::held( const QList<VlmMapLayer *> &layers ) const
{
  QList<VlmMapLayer *> present;
  for ( VlmMapLayer *layer : layers )
  {
    if ( holds( layer ) )
      present << layer;
  }
  return present;
}

VlmMapLayer *VlmMapLayerStore::addMapLayer( VlmMapLayer *layer, bool takeOwnership )
{
  const QList<VlmMapLayer *> added = addMapLayers( QList<VlmMapLayer *>() << layer, takeOwnership );
  return added.isEmpty() ? nullptr : added.first();
}

QList<VlmMapLayer *> VlmMapLayerStore::detachLayers( const QList<VlmMapLayer *> &layers )
{
  QList<VlmMapLayer *> taken;
  QStringList ids;
  for ( VlmMapLayer *layer : layers )
  {
    // a layer whose removal runs already (a slot of its signals removes it again) is left to it
    if ( layer && mMapLayers.value( layer->id() ) == layer && !taken.contains( layer ) && !mRemoving.contains( layer ) )
    {
      taken << layer;
      ids << layer->id();
    }
  }
  if ( taken.isEmpty() )
    return taken;

  for ( const VlmMapLayer *layer : qAsConst( taken ) )
    mRemoving.insert( layer );
  // the slots may delete a layer (it then leaves the store through its destroyed signal)
  QList<QPointer<VlmMapLayer>> guarded;
  for ( VlmMapLayer *layer : qAsConst( taken ) )
    guarded << layer;
  emit layersWillBeRemoved( ids );
  emit layersWillBeRemoved( held( taken ) );
  QList<VlmMapLayer *> detached;
  for ( int i = 0; i < guarded.size(); ++i )
  {
    const QString &id = ids.at( i );
    if ( guarded.at( i ) )
      emit layerWillBeRemoved( id );
    if ( guarded.at( i ) )
      emit layerWillBeRemoved( guarded.at( i ).data() );
    VlmMapLayer *layer = guarded.at( i );
    if ( !layer )
      continue;
    disconnect( layer, &QObject::destroyed, this, &VlmMapLayerStore::onMapLayerDeleted );
    mMapLayers.remove( id );
    detached << layer;
    emit layerRemoved( id );
  }
  for ( const VlmMapLayer *layer : qAsConst( taken ) )
    mRemoving.remove( layer );
  emit layersRemoved( ids );
  QList<VlmMapLayer *> present;
  for ( int i = 0; i < guarded.size(); ++i )
  {
    if ( guarded.at( i ) && detached.contains( guarded.at( i ).data() ) )
      present << guarded.at( i ).data();
  }
  return present;
}

void VlmMapLayerStore::removeMapLayers( const QStringList &layerIds )
{
  QList<VlmMapLayer *> layers;
  for ( const QString &id : layerIds )
  {
    if ( VlmMapLayer *l = mMapLayers.value( id ) )
      layers << l;
  }
  removeMapLayers( layers );
}

void VlmMapLayerStore::removeMapLayers( const QList<VlmMapLayer *> &layers )
{
  const QList<VlmMapLayer *> removed = detachLayers( layers );
  // deleting a layer runs slots (willBeDeleted, destroyed) that may delete the others
  QList<QPointer<VlmMapLayer>> guarded;
  for ( VlmMapLayer *layer : removed )
    guarded << layer;
  for ( const QPointer<VlmMapLayer> &layer : qAsConst( guarded ) )
  {
    // A layer removed while a call is running below (a slot of one of its signals) is deleted
    // once the outermost call returned.
    // A layer that a slot of the removal signals added again (to this store or another one)
    // stays.
    if ( layer && layer->parent() == this && !holds( layer ) )
      layer->deleteWhenIdle();
  }
}

void VlmMapLayerStore::removeMapLayer( const QString &id )
{
  removeMapLayers( QStringList() << id );
}

void VlmMapLayerStore::removeMapLayer( VlmMapLayer *layer )
{
  if ( layer )
    removeMapLayers( QList<VlmMapLayer *>() << layer );
}

VlmMapLayer *VlmMapLayerStore::takeMapLayer( VlmMapLayer *layer )
{
  const QList<VlmMapLayer *> taken = detachLayers( QList<VlmMapLayer *>() << layer );
  if ( taken.isEmpty() )
    return nullptr;
  if ( layer->parent() == this )
    layer->setParent( nullptr );
  return layer;
}

void VlmMapLayerStore::removeAllMapLayers()
{
  if ( mMapLayers.isEmpty() )
    return;
  emit allLayersRemoved();
  removeMapLayers( mMapLayers.values() );
}

void VlmMapLayerStore::transferLayersFromStore( VlmMapLayerStore *other )
{
  if ( !other || other == this )
    return;
  const QList<VlmMapLayer *> layers = other->mMapLayers.values();
  QList<VlmMapLayer *> moved;
  for ( VlmMapLayer *layer : layers )
  {
    const bool owned = layer->parent() == other;
    if ( other->takeMapLayer( layer ) )
    {
      if ( !mMapLayers.contains( layer->id() ) )
      {
        mMapLayers.insert( layer->id(), layer );
        if ( owned )
          layer->setParent( this );
        connect( layer, &QObject::destroyed, this, &VlmMapLayerStore::onMapLayerDeleted );
        moved << layer;
      }
      else if ( owned )
        delete layer;
    }
  }
  for ( VlmMapLayer *layer : qAsConst( moved ) )
    emit layerWasAdded( layer );
  if ( !moved.isEmpty() )
    emit layersAdded( moved );
}

void VlmMapLayerStore::onMapLayerDeleted( QObject *obj )
{
  // a layer deleted by someone else leaves the store
  for ( auto it = mMapLayers.begin(); it != mMapLayers.end(); )
  {
    if ( static_cast<QObject *>( it.value() ) == obj )
    {
      const QString id = it.key();
      it = mMapLayers.erase( it );
      // Announced by its id as a removal is (the layer tree drops its node), but only once the
      // store no longer hands the half-destroyed layer out; the signals that carry the layer
      // itself are not emitted for it.
      emit layerWillBeRemoved( id );
      emit layersWillBeRemoved( QStringList() << id );
      emit layerRemoved( id );
      emit layersRemoved( QStringList() << id );
    }
    else
      ++it;
  }
}
