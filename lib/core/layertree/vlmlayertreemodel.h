#ifndef VLMLAYERTREEMODEL_H
#define VLMLAYERTREEMODEL_H

#include "velm_core.h"
#include "vlmgeometry.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QMap>
#include <QPersistentModelIndex>
#include <QSet>
#include <memory>

class QMimeData;
class VlmLayerTree;
class VlmLayerTreeGroup;
class VlmLayerTreeLayer;
class VlmLayerTreeModelLegendNode;
class VlmLayerTreeNode;
class VlmMapLayer;
class VlmMapSettings;

/**
 * A Qt item model over a layer tree: one row for each node and, below each layer node, the legend
 * nodes that the layer's legend makes. The model follows the changes of the tree; it does not own
 * the tree, but it owns the legend nodes and makes them again when a legend changes.
 *
 * The legend nodes can be filtered by a map view (its extent or a polygon, and the legend filter
 * expressions of the layer nodes) and by a map scale.
 */
class VELM_CORE_EXPORT VlmLayerTreeModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    enum Flag
    {
      ShowLegend = 0x0001,
      ShowLegendAsTree = 0x0004,
      DeferredLegendInvalidation = 0x0008,
      UseEmbeddedWidgets = 0x0010,
      AllowNodeReorder = 0x1000,
      AllowNodeRename = 0x2000,
      AllowNodeChangeVisibility = 0x4000,
      AllowLegendChangeState = 0x8000,
      ActionHierarchical = 0x10000,
    };
    Q_DECLARE_FLAGS( Flags, Flag )
    Q_FLAG( Flags )

    //! The model over \a rootNode, which must not be null and which the model does not own.
    explicit VlmLayerTreeModel( VlmLayerTree *rootNode, QObject *parent = nullptr );
    ~VlmLayerTreeModel() override;

    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex parent( const QModelIndex &child ) const override;
    using QObject::parent;
    QVariant data( const QModelIndex &index, int role = Qt::DisplayRole ) const override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    bool setData( const QModelIndex &index, const QVariant &value, int role = Qt::EditRole ) override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData( const QModelIndexList &indexes ) const override;
    bool dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent ) override;
    bool removeRows( int row, int count, const QModelIndex &parent = QModelIndex() ) override;

    void setFlags( VlmLayerTreeModel::Flags f );
    void setFlag( Flag f, bool on = true );
    Flags flags() const { return mFlags; }
    bool testFlag( Flag f ) const { return mFlags.testFlag( f ); }

    //! The tree node of \a index; the root for an invalid index; null for a legend node.
    VlmLayerTreeNode *index2node( const QModelIndex &index ) const;
    //! The index of \a node; an invalid index for the root or a node of another tree.
    QModelIndex node2index( VlmLayerTreeNode *node ) const;
    //! The tree nodes of \a list; with \a skipInternal only those whose ancestors are not listed.
    QList<VlmLayerTreeNode *> indexes2nodes( const QModelIndexList &list, bool skipInternal = false ) const;

    //! The legend node of \a index; null when the index is no legend node.
    static VlmLayerTreeModelLegendNode *index2legendNode( const QModelIndex &index );
    //! The index of \a legendNode; invalid when it is filtered out.
    QModelIndex legendNode2index( VlmLayerTreeModelLegendNode *legendNode );

    //! The active (filtered) legend nodes of \a nodeLayer.
    QList<VlmLayerTreeModelLegendNode *> layerLegendNodes( VlmLayerTreeLayer *nodeLayer, bool skipNodeEmbeddedInParent = false );
    //! The legend nodes of \a nodeLayer before filtering.
    QList<VlmLayerTreeModelLegendNode *> layerOriginalLegendNodes( VlmLayerTreeLayer *nodeLayer );
    //! The legend node shown as the icon of the layer node; null when there is none.
    VlmLayerTreeModelLegendNode *legendNodeEmbeddedInParent( VlmLayerTreeLayer *nodeLayer ) const;
    //! The legend node of the layer \a layerId with \a ruleKey; null when there is none.
    VlmLayerTreeModelLegendNode *findLegendNode( const QString &layerId, const QString &ruleKey ) const;

    VlmLayerTree *rootGroup() const { return mRootNode; }
    void setRootGroup( VlmLayerTree *newRootGroup );

    //! Makes the legend nodes of \a nodeLayer again.
    void refreshLayerLegend( VlmLayerTreeLayer *nodeLayer );

    QModelIndex currentIndex() const { return mCurrentIndex; }
    void setCurrentIndex( const QModelIndex &currentIndex );

    //! The font of nodes of type \a nodeType (a VlmLayerTreeNode::NodeType).
    QFont layerTreeNodeFont( int nodeType ) const;
    void setLayerTreeNodeFont( int nodeType, const QFont &font );

    //! Layer nodes with more legend nodes than this are collapsed; -1 collapses none.
    void setAutoCollapseLegendNodes( int nodeCount ) { mAutoCollapseLegendNodesCount = nodeCount; }
    int autoCollapseLegendNodes() const { return mAutoCollapseLegendNodesCount; }

    //! Shows only legend nodes valid at the scale denominator \a scale; <= 0 switches the filter off.
    void setLegendFilterByScale( double scale );
    double legendFilterByScale() const { return mLegendFilterByScale; }

    //! Shows only legend nodes with features in the map of \a settings; null or invalid settings switch the filter off.
    void setLegendFilterByMap( const VlmMapSettings *settings );
    //! The full legend filter: the map extent (\a useExtent) or \a polygon (when not empty) limit the
    //! features, and \a useExpressions applies the legend filter expressions of the layer nodes.
    void setLegendFilter( const VlmMapSettings *settings, bool useExtent = true, const VlmGeometry &polygon = VlmGeometry(), bool useExpressions = true );
    //! The model's copy of the filter's map settings; null when no map filter is set.
    const VlmMapSettings *legendFilterMapSettings() const { return mLegendFilterMapSettings.get(); }

    //! Hints about the map view, so that legend nodes in map units get their size.
    void setLegendMapViewData( double mapUnitsPerPixel, int dpi, double scale );
    void legendMapViewData( double *mapUnitsPerPixel, int *dpi, double *scale ) const;

    //! Style names to use instead of the current styles, by layer id.
    QMap<QString, QString> layerStyleOverrides() const { return mLayerStyleOverrides; }
    void setLayerStyleOverrides( const QMap<QString, QString> &overrides ) { mLayerStyleOverrides = overrides; }

  public: // protected in the design; public so that bindings reach them on every model
    void nodeWillAddChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo );
    void nodeAddedChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo );
    void nodeWillRemoveChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo );
    void nodeRemovedChildren();
    void nodeVisibilityChanged( VlmLayerTreeNode *node );
    void nodeNameChanged( VlmLayerTreeNode *node, const QString &name );
    void nodeCustomPropertyChanged( VlmLayerTreeNode *node, const QString &key );
    void nodeLayerLoaded();
    void nodeLayerWillBeUnloaded();
    void layerLegendChanged();
    void layerNeedsUpdate();
    void legendNodeDataChanged();
    void invalidateLegendMapBasedData();

    void removeLegendFromLayer( VlmLayerTreeLayer *nodeLayer );
    void addLegendToLayer( VlmLayerTreeLayer *nodeL );
    void connectToLayer( VlmLayerTreeLayer *nodeLayer );
    void disconnectFromLayer( VlmLayerTreeLayer *nodeLayer );
    void connectToLayers( VlmLayerTreeGroup *parentGroup );
    void disconnectFromLayers( VlmLayerTreeGroup *parentGroup );
    void connectToRootNode();
    void disconnectFromRootNode();

    //! Emits dataChanged() for the tree nodes below \a index, recursively.
    void recursivelyEmitDataChanged( const QModelIndex &index = QModelIndex() );
    //! Emits dataChanged() for every layer with scale-dependent visibility (after a change of the map scale).
    void refreshScaleBasedLayers( const QModelIndex &index = QModelIndex() );

    static QIcon iconGroup();

    //! Those of \a nodes that pass the current filters.
    QList<VlmLayerTreeModelLegendNode *> filterLegendNodes( const QList<VlmLayerTreeModelLegendNode *> &nodes );
    QModelIndex indexOfParentLayerTreeNode( VlmLayerTreeNode *parentNode ) const;

    int legendRootRowCount( VlmLayerTreeLayer *nL ) const;
    int legendNodeRowCount( VlmLayerTreeModelLegendNode *node ) const;
    QModelIndex legendRootIndex( int row, int column, VlmLayerTreeLayer *nL ) const;
    QModelIndex legendNodeIndex( int row, int column, VlmLayerTreeModelLegendNode *node ) const;
    QModelIndex legendParent( VlmLayerTreeModelLegendNode *legendNode ) const;
    QVariant legendNodeData( VlmLayerTreeModelLegendNode *node, int role ) const;
    Qt::ItemFlags legendNodeFlags( VlmLayerTreeModelLegendNode *node ) const;
    bool legendEmbeddedInParent( VlmLayerTreeLayer *nodeLayer ) const;
    QIcon legendIconEmbeddedInParent( VlmLayerTreeLayer *nodeLayer ) const;
    void legendCleanup();
    void legendInvalidateMapBasedData();

  private:
    struct LayerLegendData
    {
      //! The nodes as the legend made them (after the layer node's order), owned by the model.
      QList<VlmLayerTreeModelLegendNode *> originalNodes;
      //! The nodes that pass the filters, shown as rows.
      QList<VlmLayerTreeModelLegendNode *> activeNodes;
      //! The node shown as the layer node's icon instead of as a row.
      VlmLayerTreeModelLegendNode *embeddedNodeInParent = nullptr;
    };

    //! The keys of the legend classes that have features in the filter's map, by layer.
    void updateFilterKeys();
    bool legendNodePassesMapFilter( VlmLayerTreeModelLegendNode *node ) const;
    VlmLayerTreeLayer *legendNodeLayer( VlmLayerTreeModelLegendNode *node ) const;
    void setLegendNodes( VlmLayerTreeLayer *nodeL, const QList<VlmLayerTreeModelLegendNode *> &nodes );
    //! Re-filters the legend of every layer node below \a group.
    void refilterLayers( VlmLayerTreeGroup *group );

    //! Whether \a node is the root or a node below it.
    bool isInTree( VlmLayerTreeNode *node ) const;

    VlmLayerTree *mRootNode = nullptr;
    Flags mFlags;
    //! Insertions and removals begun and not yet ended: the end handlers end only those.
    int mPendingInserts = 0;
    int mPendingRemovals = 0;
    QHash<VlmLayerTreeLayer *, LayerLegendData> mLegend;
    //! The layer node of each legend node the model owns.
    QHash<VlmLayerTreeModelLegendNode *, VlmLayerTreeLayer *> mLegendParents;
    QSet<VlmLayerTreeLayer *> mConnectedLayerNodes;
    QPersistentModelIndex mCurrentIndex;
    int mAutoCollapseLegendNodesCount = -1;
    QFont mFontLayer;
    QFont mFontGroup;
    QMap<QString, QString> mLayerStyleOverrides;
    double mLegendFilterByScale = 0;
    std::unique_ptr<VlmMapSettings> mLegendFilterMapSettings;
    bool mLegendFilterUseExtent = true;
    VlmGeometry mLegendFilterPolygon;
    bool mLegendFilterUseExpressions = true;
    //! Legend keys with features in the map filter, by layer id; layers without an entry are not filtered.
    QHash<QString, QSet<QString>> mLegendFilterKeys;
    double mLegendMapViewMupp = 0;
    int mLegendMapViewDpi = 0;
    double mLegendMapViewScale = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmLayerTreeModel::Flags )

#endif // VLMLAYERTREEMODEL_H
