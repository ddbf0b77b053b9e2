#ifndef VLMLAYERTREEGROUP_H
#define VLMLAYERTREEGROUP_H

#include "vlmlayertreenode.h"

class VlmLayerTreeLayer;

/**
 * A group node of a layer tree: a named container of further groups and layer nodes, which
 * it owns.
 */
class VELM_CORE_EXPORT VlmLayerTreeGroup : public VlmLayerTreeNode
{
    Q_OBJECT

  public:
    VlmLayerTreeGroup( const QString &name = QString(), bool checked = true );
    VlmLayerTreeGroup( const VlmLayerTreeGroup &other );

    QString name() const override { return mName; }
    void setName( const QString &n ) override;

    VlmLayerTreeGroup *insertGroup( int index, const QString &name );
    VlmLayerTreeGroup *addGroup( const QString &name );
    VlmLayerTreeLayer *insertLayer( int index, VlmMapLayer *layer );
    VlmLayerTreeLayer *addLayer( VlmMapLayer *layer );
    //! Inserts \a nodes, which have no parent yet, at \a index; the group owns them.
    void insertChildNodes( int index, const QList<VlmLayerTreeNode *> &nodes );
    void insertChildNode( int index, VlmLayerTreeNode *node );
    void addChildNode( VlmLayerTreeNode *node );
    //! Removes and deletes \a node when it is a child of this group.
    void removeChildNode( VlmLayerTreeNode *node );
    //! Removes and deletes the node of \a layer anywhere below this group.
    void removeLayer( VlmMapLayer *layer );
    void removeChildren( int from, int count );
    void removeChildrenGroupWithoutLayers();
    void removeAllChildren();

    //! The layer node of \a layer in the subtree; null when there is none.
    VlmLayerTreeLayer *findLayer( VlmMapLayer *layer ) const;
    VlmLayerTreeLayer *findLayer( const QString &layerId ) const;
    QList<VlmLayerTreeLayer *> findLayers() const;
    QStringList findLayerIds() const;
    //! The group named \a name in the subtree; null when there is none.
    VlmLayerTreeGroup *findGroup( const QString &name );
    QList<VlmLayerTreeGroup *> findGroups() const;

    //! Reads a group with its subtree from an element "layer-tree-group"; null on error.
    static VlmLayerTreeGroup *readXml( QDomElement &element, const VlmReadWriteContext &context );
    static VlmLayerTreeGroup *readXml( QDomElement &element, const VlmProject *project, const VlmReadWriteContext &context );
    void writeXml( QDomElement &parentElement, const VlmReadWriteContext &context ) override;
    //! Reads the child nodes in \a element and appends them.
    void readChildrenFromXml( QDomElement &element, const VlmReadWriteContext &context );

    QString dump() const override;
    VlmLayerTreeGroup *clone() const override;
    void resolveReferences( const VlmProject *project, bool looseMatching = false ) override;
    void setItemVisibilityCheckedRecursive( bool checked ) override;

    bool isMutuallyExclusive() const { return mMutuallyExclusive; }
    void setIsMutuallyExclusive( bool enabled, int initialChildIndex = -1 );

  public: // protected in the design; public so that bindings reach it
    //! Checks the chosen child of a mutually exclusive group and unchecks the others.
    void updateChildVisibilityMutuallyExclusive();

  protected:
    void writeChildrenXml( QDomElement &element, const VlmReadWriteContext &context );
    QString mName;
    bool mMutuallyExclusive = false;
    int mMutuallyExclusiveChildIndex = -1;

  private:
    // keeps one child checked in a mutually exclusive group when children change
    void watchChildren();
    void childVisibilityChanged( VlmLayerTreeNode *node );
    void childrenAdded( VlmLayerTreeNode *node, int indexFrom, int indexTo );
    void childrenRemoved( VlmLayerTreeNode *node, int indexFrom, int indexTo );
    bool mUpdatingChildVisibility = false;
};

#endif // VLMLAYERTREEGROUP_H
