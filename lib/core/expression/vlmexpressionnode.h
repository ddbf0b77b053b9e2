#ifndef VLMEXPRESSIONNODE_H
#define VLMEXPRESSIONNODE_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class VlmExpression;
class VlmExpressionContext;

/**
 * Abstract base class for all nodes that can appear in an expression.
 *
 * Every node of a tree has exactly one owner: the expression owns its root, an operator
 * node its operands, a node list its nodes, and so on.
 */
class VELM_CORE_EXPORT VlmExpressionNode : public VlmDeletionNotice
{
  public:
    //! The kinds of node.
    enum NodeType
    {
      ntUnaryOperator,
      ntBinaryOperator,
      ntInOperator,
      ntFunction,
      ntLiteral,
      ntColumnRef,
      ntCondition
    };

    //! A named function argument: the name and the node, which is handed to the list it is appended to.
    struct VELM_CORE_EXPORT NamedNode
    {
      NamedNode( const QString &name, VlmExpressionNode *node ) : name( name ), node( node ) {}
      QString name;
      VlmExpressionNode *node = nullptr;
    };

    /**
     * A list of expression nodes: the arguments of a function call, or the values of an
     * IN test. The list owns its nodes.
     */
    class VELM_CORE_EXPORT NodeList
    {
      public:
        NodeList() = default;
        //! A copy with its own copies of the nodes.
        NodeList( const NodeList &other );
        NodeList &operator=( const NodeList &other );
        virtual ~NodeList();

        //! Adds \a node (owned from then on) at the end as an unnamed entry.
        void append( VlmExpressionNode *node )
        {
          mList.append( node );
          mNameList.append( QString() );
        }
        //! Adds a named node; the list takes the record and its node.
        void append( VlmExpressionNode::NamedNode *node );

        int count() const { return mList.count(); }
        bool hasNamedNodes() const { return mHasNamedNodes; }
        QList<VlmExpressionNode *> list() { return mList; }
        const QList<VlmExpressionNode *> &constList() const { return mList; }
        //! The node at \a i, which must lie in 0 to count() - 1.
        VlmExpressionNode *at( int i ) { return mList.at( i ); }
        const VlmExpressionNode *at( int i ) const { return mList.at( i ); }
        QStringList names() const { return mNameList; }

        //! A deep copy of the list.
        NodeList *clone() const;
        //! Hands the nodes over to the caller and leaves the list empty.
        QList<VlmExpressionNode *> takeNodes();
        //! The list written as expression text (the arguments separated by commas).
        virtual QString dump() const;

      private:
        QList<VlmExpressionNode *> mList;
        QStringList mNameList;
        bool mHasNamedNodes = false;
        // The records of appended named nodes, kept until the list goes (their nodes are in mList).
        QList<VlmExpressionNode::NamedNode *> mNamedRecords;
    };

    virtual ~VlmExpressionNode();

    virtual VlmExpressionNode::NodeType nodeType() const = 0;
    //! The node written as (part of) an expression text that behaves the same way.
    virtual QString dump() const = 0;
    //! A deep copy of this node.
    virtual VlmExpressionNode *clone() const = 0;
    virtual QSet<QString> referencedColumns() const = 0;
    virtual QSet<QString> referencedVariables() const = 0;
    virtual QSet<QString> referencedFunctions() const = 0;
    //! The node itself and all its descendants.
    virtual QList<const VlmExpressionNode *> nodes() const = 0;
    virtual bool needsGeometry() const = 0;
    //! Whether the node evaluates to one value whatever the feature.
    virtual bool isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const = 0;
    //! The node's own preparation, run by prepare() for a node that is not static.
    virtual bool prepareNode( VlmExpression *parent, const VlmExpressionContext *context ) = 0;
    //! The node's own evaluation, run by eval() when no static value is cached.
    virtual QVariant evalNode( VlmExpression *parent, const VlmExpressionContext *context ) = 0;

    //! Evaluates the node; the value cached by prepare() for a static node.
    QVariant eval( VlmExpression *parent, const VlmExpressionContext *context );
    //! Caches the value of a static node, otherwise calls prepareNode().
    bool prepare( VlmExpression *parent, const VlmExpressionContext *context );

    //! Where the node's text begins and ends in the expression, as the parser found it.
    int parserFirstLine = 0;
    int parserFirstColumn = 0;
    int parserLastLine = 0;
    int parserLastColumn = 0;

    //! True when prepare() cached a static value.
    bool hasCachedStaticValue() const { return mHasCachedValue; }
    QVariant cachedStaticValue() const { return mCachedStaticValue; }

  protected:
    VlmExpressionNode() = default;
    VlmExpressionNode( const VlmExpressionNode &other ) = default;
    VlmExpressionNode &operator=( const VlmExpressionNode &other ) = default;

    //! Copies the base state (positions and static cache) into \a target.
    void cloneTo( VlmExpressionNode *target ) const;

    bool mHasCachedValue = false;
    QVariant mCachedStaticValue;
};

#endif // VLMEXPRESSIONNODE_H
