#ifndef VLMLAYERTREEREGISTRYBRIDGE_H
#define VLMLAYERTREEREGISTRYBRIDGE_H

#include "velm_core.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class VlmLayerTreeGroup;
class VlmLayerTreeNode;
class VlmMapLayer;
class VlmProject;

/**
 * Keeps a layer tree in step with the layers of a project: layers added to the project's layer
 * store (as legend layers) get a layer node at the insertion point, layers removed from the store
 * lose their nodes, and a layer whose last node leaves the tree leaves the store too.
 */
class VELM_CORE_EXPORT VlmLayerTreeRegistryBridge : public QObject
{
    Q_OBJECT

  public:
    //! A bridge between the tree of \a root and \a project; it owns neither.
    explicit VlmLayerTreeRegistryBridge( VlmLayerTreeGroup *root, VlmProject *project, QObject *parent = nullptr );

    void setEnabled( bool enabled ) { mEnabled = enabled; }
    bool isEnabled() const { return mEnabled; }

    void setNewLayersVisible( bool enabled ) { mNewLayersVisible = enabled; }
    bool newLayersVisible() const { return mNewLayersVisible; }

    //! New layers are inserted into \a parentGroup at \a index (by default the root at 0).
    void setLayerInsertionPoint( VlmLayerTreeGroup *parentGroup, int index );

  signals:
    //! Emitted after \a layers were added to the tree.
    void addedLayersToLayerTree( const QList<VlmMapLayer *> &layers );

  public: // protected in the design; public so that bindings reach them
    void layersAdded( const QList<VlmMapLayer *> &layers );
    void layersWillBeRemoved( const QStringList &layerIds );
    void groupWillRemoveChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo );
    void groupRemovedChildren();
    void removeLayersFromRegistry( const QStringList &layerIds );

  private:
    QPointer<VlmLayerTreeGroup> mRoot;
    QPointer<VlmProject> mProject;
    QStringList mLayerIdsForRemoval;
    bool mRegistryRemovingLayers = false;
    bool mEnabled = true;
    bool mNewLayersVisible = true;
    QPointer<VlmLayerTreeGroup> mInsertionPointGroup;
    int mInsertionPointIndex = 0;
};

#endif // VLMLAYERTREEREGISTRYBRIDGE_H
