/*
 * Forwards editing calls to a backend and records, per layer, the ids of the features that
 * addFeature() created, which rollback() later deletes. The record is mutable because the
 * forwarding methods are const. Edits made directly on a layer are not in it, so rollback() is no
 * general undo.
 */
#include "vlmtrackedvectorlayertools.h"

#include "vlmvectorlayer.h"

void VlmTrackedVectorLayerTools::setVectorLayerTools( const VlmVectorLayerTools *tools )
{
  mBackend = tools;
}

void VlmTrackedVectorLayerTools::track( VlmVectorLayer *layer, const VlmFeatureIds &ids ) const
{
  if ( !layer || ids.isEmpty() )
    return;
  // Connecting only on a layer's first entry keeps one handler per layer; rollback() disconnects
  // it along with clearing the record.
  if ( !mAddedFeatures.contains( layer ) )
  {
    // a layer deleted before rollback() is forgotten, so that no pointer to it is kept
    connect( layer, &QObject::destroyed, this, [this, layer] { mAddedFeatures.remove( layer ); } );
  }
  mAddedFeatures[layer].unite( ids );
}

bool VlmTrackedVectorLayerTools::addFeature( VlmVectorLayer *layer, const QMap<int, QVariant> &defaultValues,
    const VlmGeometry &defaultGeometry, VlmFeature *feature ) const
{
  if ( !mBackend )
    return false;
  VlmFeature added;
  // Tracking needs the new id even when the caller passes no feature, so a local one then receives
  // it.
  VlmFeature *target = feature ? feature : &added;
  if ( !mBackend->addFeature( layer, defaultValues, defaultGeometry, target ) )
    return false;
  track( layer, VlmFeatureIds() << target->id() );
  return true;
}

bool VlmTrackedVectorLayerTools::startEditing( VlmVectorLayer *layer ) const
{
  return mBackend && mBackend->startEditing( layer );
}

bool VlmTrackedVectorLayerTools::stopEditing( VlmVectorLayer *layer, bool allowCancel ) const
{
  return mBackend && mBackend->stopEditing( layer, allowCancel );
}

bool VlmTrackedVectorLayerTools::saveEdits( VlmVectorLayer *layer ) const
{
  return mBackend && mBackend->saveEdits( layer );
}

bool VlmTrackedVectorLayerTools::copyMoveFeatures( VlmVectorLayer *layer, VlmFeatureRequest &request, double dx, double dy, QString *errorMsg ) const
{
  if ( !mBackend )
    return false;
  // the copies are not tracked: a backend that leaves the request as it was would make
  // rollback() delete the originals
  return mBackend->copyMoveFeatures( layer, request, dx, dy, errorMsg );
}

void VlmTrackedVectorLayerTools::rollback()
{
  // The loop runs over a copy with the member already emptied, so a track() call made during the
  // deletions cannot disturb the iteration.
  const QHash<VlmVectorLayer *, VlmFeatureIds> added = mAddedFeatures;
  mAddedFeatures.clear();
  for ( auto it = added.constBegin(); it != added.constEnd(); ++it )
  {
    disconnect( it.key(), &QObject::destroyed, this, nullptr );
    it.key()->deleteFeatures( it.value() );
  }
}
