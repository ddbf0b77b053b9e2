#ifndef VLMLAYERTREENODE_H
#define VLMLAYERTREENODE_H

#include "velm_core.h"
#include "vlmobjectcustomproperties.h"

#include <QDomElement>
#include <QList>
#include <QObject>
#include <QStringList>

class VlmMapLayer;
class VlmProject;
class VlmReadWriteContext;

/**
 * Base of the nodes of a layer tree: groups hold further nodes, layer nodes point to map
 * layers and have no children.
 *
 * Every node is owned by its parent, which deletes its children with itself. Signals travel
 * from children to parents, so a connection to the root receives the changes of the whole
 * tree; adding or removing a subtree is signalled for the root of that subtree only.
 */
class VELM_CORE_EXPORT VlmLayerTreeNode : public QObject
{
    Q_OBJECT

  public:
    enum NodeType
    {
      NodeGroup = 0,
      NodeLayer = 1,
    };

    ~VlmLayerTreeNode() override;

    NodeType nodeType() const { return mNodeType; }
    //! The parent node; null for a root.
    VlmLayerTreeNode *parent() { return mParent; }
    //! The child nodes, owned by this node.
    QList<VlmLayerTreeNode *> children() { return mChildren; }
    QList<VlmLayerTreeNode *> children() const { return mChildren; }

    virtual QString name() const = 0;
    virtual void setName( const QString &name ) = 0;

    //! Creates a node from \a element without resolving the references to layers; null on error.
    static VlmLayerTreeNode *readXml( QDomElement &element, const VlmReadWriteContext &context );
    //! As above, and resolves the references to layers against \a project.
    static VlmLayerTreeNode *readXml( QDomElement &element, const VlmProject *project );
    virtual void writeXml( QDomElement &parentElement, const VlmReadWriteContext &context ) = 0;
    virtual QString dump() const = 0;
    virtual VlmLayerTreeNode *clone() const = 0;
    virtual void resolveReferences( const VlmProject *project, bool looseMatching = false ) = 0;

    //! Whether the node is checked and all its ancestors are checked as well.
    bool isVisible() const;
    bool itemVisibilityChecked() const { return mChecked; }
    void setItemVisibilityChecked( bool checked );
    virtual void setItemVisibilityCheckedRecursive( bool checked );
    void setItemVisibilityCheckedParentRecursive( bool checked );
    bool isItemVisibilityCheckedRecursive() const;
    bool isItemVisibilityUncheckedRecursive() const;
    //! The checked layers of this node and its descendants.
    QList<VlmMapLayer *> checkedLayers() const;

    bool isExpanded() const { return mExpanded; }
    void setExpanded( bool expanded );

    void setCustomProperty( const QString &key, const QVariant &value );
    QVariant customProperty( const QString &key, const QVariant &defaultValue = QVariant() ) const;
    void removeCustomProperty( const QString &key );
    QStringList customProperties() const { return mProperties.keys(); }

    //! Removes \a node from the children without deleting it; false when it is no child, or when its removal runs already (a slot of willRemoveChildren).
    bool takeChild( VlmLayerTreeNode *node );

  signals:
    void willAddChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo );
    void addedChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo );
    void willRemoveChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo );
    void removedChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo );
    void visibilityChanged( VlmLayerTreeNode *node );
    void customPropertyChanged( VlmLayerTreeNode *node, const QString &key );
    void expandedChanged( VlmLayerTreeNode *node, bool expanded );
    void nameChanged( VlmLayerTreeNode *node, QString name );

  protected:
    VlmLayerTreeNode( NodeType t, bool checked = true );
    VlmLayerTreeNode( const VlmLayerTreeNode &other );

  public: // protected in the design; public so that bindings reach them on every node
    void readCommonXml( const QDomElement &element );
    void writeCommonXml( QDomElement &element );
    //! Inserts \a nodes, which have no parent yet, at \a index; this node owns them.
    void insertChildrenPrivate( int index, const QList<VlmLayerTreeNode *> &nodes );
    //! Removes \a count children from \a from, deleting them when \a destroy is true.
    void removeChildrenPrivate( int from, int count, bool destroy = true );

  protected:
    NodeType mNodeType;
    bool mChecked;
    bool mExpanded = true;
    VlmLayerTreeNode *mParent = nullptr;
    QList<VlmLayerTreeNode *> mChildren;
    VlmObjectCustomProperties mProperties;

  private:
    VlmLayerTreeNode &operator=( const VlmLayerTreeNode & ) = delete;
    //! Announces and removes \a nodes, children that follow each other (see removeChildrenPrivate()).
    void removeRunPrivate( const QList<VlmLayerTreeNode *> &nodes, bool destroy );

    //! The children whose removal was announced (willRemoveChildren) and is still to come.
    QList<VlmLayerTreeNode *> mRemoving;
};

#endif // VLMLAYERTREENODE_H
