#ifndef VLMPROCESSINGLAYERSNAPSHOTS_H
#define VLMPROCESSINGLAYERSNAPSHOTS_H

#include <QHash>
#include <QString>

#include <memory>

class VlmVectorLayerSnapshot;

/**
 * Snapshots of vector layers taken on the thread that prepared a processing run, by the layer
 * and by the texts that named it in the parameters: a run on another thread reads its sources
 * from these, never from the live layers.
 */
struct VlmProcessingLayerSnapshots
{
  //! By the layer object (only compared, never used: the layer may be gone).
  QHash<const void *, std::shared_ptr<VlmVectorLayerSnapshot>> byLayer;
  //! By the layer id, name or source that named the layer.
  QHash<QString, std::shared_ptr<VlmVectorLayerSnapshot>> byReference;

  bool isEmpty() const { return byLayer.isEmpty() && byReference.isEmpty(); }
};

#endif // VLMPROCESSINGLAYERSNAPSHOTS_H
