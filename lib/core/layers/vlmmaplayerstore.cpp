#include "vlmmaplayerstore.h"

#include "vlmmaplayer.h"

VlmMapLayerStore::VlmMapLayerStore( QObject *parent )
  : QObject( parent )
{
}

VlmMapLayerStore::~VlmMapLayerStore()
{
  removeAllMapLayers();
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
    mMapLayers.insert( layer->id(), layer );
    if ( takeOwnership )
      layer->setParent( this );
    connect( layer, &QObject::destroyed, this, &VlmMapLayerStore::onMapLayerDeleted );
    added << layer;
  }
  for ( VlmMapLayer *layer : qAsConst( added ) )
    emit layerWasAdded( layer );
  if ( !added.isEmpty() )
    emit layersAdded( added );
  return added;
}

VlmMapLayer *VlmMapLayerStore::addMapLayer( VlmMapLayer *layer, bool takeOwnership )
{
  const QList<VlmMapLayer *> added = addMapLayers( QList<VlmMapLayer *>() << layer, takeOwnership );
  return added.isEmpty() ? nullptr : added.first();
}

QList<VlmMapLayer *> VlmMapLayerStore::detachLayers( const QList<VlmMapLayer *> &layers )
{
  QList<VlmMapLayer *> held;
  QStringList ids;
  for ( VlmMapLayer *layer : layers )
  {
    if ( layer && mMapLayers.value( layer->id() ) == layer && !held.contains( layer ) )
    {
      held << layer;
      ids << layer->id();
    }
  }
  if ( held.isEmpty() )
    return held;

  emit layersWillBeRemoved( ids );
  emit layersWillBeRemoved( held );
  for ( VlmMapLayer *layer : qAsConst( held ) )
  {
    const QString id = layer->id();
    emit layerWillBeRemoved( id );
    emit layerWillBeRemoved( layer );
    disconnect( layer, &QObject::destroyed, this, &VlmMapLayerStore::onMapLayerDeleted );
    mMapLayers.remove( id );
    emit layerRemoved( id );
  }
  emit layersRemoved( ids );
  return held;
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
  for ( VlmMapLayer *layer : removed )
  {
    if ( layer->parent() == this )
      delete layer;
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
