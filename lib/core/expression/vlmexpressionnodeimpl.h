#ifndef VLMEXPRESSIONNODEIMPL_H
#define VLMEXPRESSIONNODEIMPL_H

#include "velm_core.h"
#include "vlmexpressionnode.h"

#include <QRegularExpression>

class VlmAttributes;
class VlmExpressionFunction;
class VlmFeature;

//! A unary operator (NOT, minus) applied to one operand.
class VELM_CORE_EXPORT VlmExpressionNodeUnaryOperator : public VlmExpressionNode
{
  public:
    enum UnaryOperator
    {
      uoNot,
      uoMinus,
    };

    //! \a operand (which may be null) is owned by the new node.
    VlmExpressionNodeUnaryOperator( VlmExpressionNodeUnaryOperator::UnaryOperator op, VlmExpressionNode *operand );
    VlmExpressionNodeUnaryOperator( const VlmExpressionNodeUnaryOperator &other );
    ~VlmExpressionNodeUnaryOperator() override;

    VlmExpressionNodeUnaryOperator::UnaryOperator op() const { return mOp; }
    VlmExpressionNode *operand() const { return mOperand; }
    //! The operator's name.
    QString text() const;

    VlmExpressionNode::NodeType nodeType() const override;
    QString dump() const override;
    VlmExpressionNode *clone() const override;
    QSet<QString> referencedColumns() const override;
    QSet<QString> referencedVariables() const override;
    QSet<QString> referencedFunctions() const override;
    QList<const VlmExpressionNode *> nodes() const override;
    bool needsGeometry() const override;
    bool isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const override;
    bool prepareNode( VlmExpression *parent, const VlmExpressionContext *context ) override;
    QVariant evalNode( VlmExpression *parent, const VlmExpressionContext *context ) override;

  private:
    friend class VlmCompiledExpression;
    //! Minus applied to the operand's value.
    QVariant negate( const QVariant &v, VlmExpression *parent ) const;

    UnaryOperator mOp;
    VlmExpressionNode *mOperand = nullptr;
};

//! A binary operator applied to a left and a right operand.
class VELM_CORE_EXPORT VlmExpressionNodeBinaryOperator : public VlmExpressionNode
{
  public:
    enum BinaryOperator
    {
      boOr,
      boAnd,
      boEQ,
      boNE,
      boLE,
      boGE,
      boLT,
      boGT,
      boRegexp,
      boLike,
      boNotLike,
      boILike,
      boNotILike,
      boIs,
      boIsNot,
      boPlus,
      boMinus,
      boMul,
      boDiv,
      boIntDiv,
      boMod,
      boPow,
      boConcat,
    };

    /**
     * Whether the comparison \a op (=, <>, <, <=, >, >=) holds for two values in the order
     * \a order (-1, 0, 1, or VlmExpressionValue::Unordered, for which only <> holds).
     */
    static bool comparisonHolds( BinaryOperator op, int order )
    {
      switch ( op )
      {
        case boEQ: return order == 0;
        case boNE: return order != 0;
        case boLE: return order == -1 || order == 0;
        case boGE: return order == 1 || order == 0;
        case boLT: return order == -1;
        case boGT: return order == 1;
        default: return false;
      }
    }

    //! Both operands (each may be null) are owned by the new node.
    VlmExpressionNodeBinaryOperator( VlmExpressionNodeBinaryOperator::BinaryOperator op, VlmExpressionNode *opLeft, VlmExpressionNode *opRight );
    VlmExpressionNodeBinaryOperator( const VlmExpressionNodeBinaryOperator &other );
    ~VlmExpressionNodeBinaryOperator() override;

    VlmExpressionNodeBinaryOperator::BinaryOperator op() const { return mOp; }
    VlmExpressionNode *opLeft() const { return mOpLeft; }
    VlmExpressionNode *opRight() const { return mOpRight; }
    //! Whether the operator is left-associative (all but ^).
    bool leftAssociative() const;
    //! The operator's precedence; higher values bind tighter.
    int precedence() const;
    //! The operator's text.
    QString text() const;

    VlmExpressionNode::NodeType nodeType() const override;
    QString dump() const override;
    VlmExpressionNode *clone() const override;
    QSet<QString> referencedColumns() const override;
    QSet<QString> referencedVariables() const override;
    QSet<QString> referencedFunctions() const override;
    QList<const VlmExpressionNode *> nodes() const override;
    bool needsGeometry() const override;
    bool isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const override;
    bool prepareNode( VlmExpression *parent, const VlmExpressionContext *context ) override;
    QVariant evalNode( VlmExpression *parent, const VlmExpressionContext *context ) override;

  private:
    friend class VlmCompiledExpression;
    //! The operator applied to the operands' values.
    QVariant combine( const QVariant &l, const QVariant &r, VlmExpression *parent ) const;

    BinaryOperator mOp;
    VlmExpressionNode *mOpLeft = nullptr;
    VlmExpressionNode *mOpRight = nullptr;
    // A LIKE/ILIKE/~ pattern that is a static value, compiled once at prepare time.
    QRegularExpression mStaticRegexp;
    bool mHasStaticRegexp = false;
};

//! Whether the value of a node is [NOT] among the values of a list.
class VELM_CORE_EXPORT VlmExpressionNodeInOperator : public VlmExpressionNode
{
  public:
    //! \a node and \a list (each may be null) are owned by the new node.
    VlmExpressionNodeInOperator( VlmExpressionNode *node, VlmExpressionNode::NodeList *list, bool notin = false );
    VlmExpressionNodeInOperator( const VlmExpressionNodeInOperator &other );
    ~VlmExpressionNodeInOperator() override;

    VlmExpressionNode *node() const { return mNode; }
    VlmExpressionNode::NodeList *list() const { return mList; }
    bool isNotIn() const { return mNotIn; }

    VlmExpressionNode::NodeType nodeType() const override;
    QString dump() const override;
    VlmExpressionNode *clone() const override;
    QSet<QString> referencedColumns() const override;
    QSet<QString> referencedVariables() const override;
    QSet<QString> referencedFunctions() const override;
    QList<const VlmExpressionNode *> nodes() const override;
    bool needsGeometry() const override;
    bool isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const override;
    bool prepareNode( VlmExpression *parent, const VlmExpressionContext *context ) override;
    QVariant evalNode( VlmExpression *parent, const VlmExpressionContext *context ) override;

  private:
    VlmExpressionNode *mNode = nullptr;
    VlmExpressionNode::NodeList *mList = nullptr;
    bool mNotIn = false;
};

//! A call of a function of VlmExpression::Functions(), by the name it had when the node was made.
class VELM_CORE_EXPORT VlmExpressionNodeFunction : public VlmExpressionNode
{
  public:
    //! \a args (which may be null) is owned by the new node.
    VlmExpressionNodeFunction( int fnIndex, VlmExpressionNode::NodeList *args );
    //! A call of the function named \a fnName (any case, or an alias); \a args is owned by the new node.
    VlmExpressionNodeFunction( const QString &fnName, VlmExpressionNode::NodeList *args );
    VlmExpressionNodeFunction( const VlmExpressionNodeFunction &other );
    ~VlmExpressionNodeFunction() override;

    int fnIndex() const { return mFnIndex; }
    //! The name of the function this node calls, as it was registered when the node was made.
    QString fnName() const { return mFnName; }
    /**
     * The name of the function that a call of this node calls now: the registered function
     * found by fnName() (in any case, or as an alias; another function may have taken the name
     * since), else fnName() itself (unregistered since, or null for a node made from a
     * position that held nothing). dump(), referencedFunctions() and the OGC filter name it.
     */
    QString calledName() const;
    VlmExpressionNode::NodeList *args() const { return mArgs; }

    //! Whether \a args is a valid argument list for the function at \a fnIndex; a message in \a error when not.
    static bool validateParams( int fnIndex, VlmExpressionNode::NodeList *args, QString &error );
    //! Whether \a args is a valid argument list for \a function; a message in \a error when not.
    static bool validateParams( const VlmExpressionFunction *function, VlmExpressionNode::NodeList *args, QString &error );

    VlmExpressionNode::NodeType nodeType() const override;
    QString dump() const override;
    VlmExpressionNode *clone() const override;
    QSet<QString> referencedColumns() const override;
    QSet<QString> referencedVariables() const override;
    QSet<QString> referencedFunctions() const override;
    QList<const VlmExpressionNode *> nodes() const override;
    bool needsGeometry() const override;
    bool isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const override;
    bool prepareNode( VlmExpression *parent, const VlmExpressionContext *context ) override;
    QVariant evalNode( VlmExpression *parent, const VlmExpressionContext *context ) override;

  private:
    void init( const VlmExpressionFunction *function );

    //! The function to call: from the context for a contextual function, else \a registered (the registry's).
    static VlmExpressionFunction *resolve( VlmExpressionFunction *registered, const VlmExpressionContext *context );

    int mFnIndex = -1;
    VlmExpressionNode::NodeList *mArgs = nullptr;
    // The name of the function at construction: a registry changed since (a function
    // unregistered) is noticed, and the call never reaches another function.
    QString mFnName;
    // The built-in length() found by prepare() when its argument is a field: the text is then
    // measured where the feature holds it, without taking the value out.
    const VlmExpressionFunction *mLengthOfField = nullptr;
};

//! A literal value.
class VELM_CORE_EXPORT VlmExpressionNodeLiteral : public VlmExpressionNode
{
  public:
    VlmExpressionNodeLiteral( const QVariant &value ) : mValue( value ) {}
    VlmExpressionNodeLiteral( const VlmExpressionNodeLiteral &other ) = default;

    QVariant value() const { return mValue; }
    //! The value written as literal text.
    QString valueAsString() const;

    VlmExpressionNode::NodeType nodeType() const override;
    QString dump() const override;
    VlmExpressionNode *clone() const override;
    QSet<QString> referencedColumns() const override;
    QSet<QString> referencedVariables() const override;
    QSet<QString> referencedFunctions() const override;
    QList<const VlmExpressionNode *> nodes() const override;
    bool needsGeometry() const override;
    bool isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const override;
    bool prepareNode( VlmExpression *parent, const VlmExpressionContext *context ) override;
    QVariant evalNode( VlmExpression *parent, const VlmExpressionContext *context ) override;

  private:
    QVariant mValue;
};

//! A reference to a field of the feature, by name.
class VELM_CORE_EXPORT VlmExpressionNodeColumnRef : public VlmExpressionNode
{
  public:
    VlmExpressionNodeColumnRef( const QString &name ) : mName( name ) {}
    VlmExpressionNodeColumnRef( const VlmExpressionNodeColumnRef &other ) = default;

    QString name() const { return mName; }
    //! The attribute index found by prepare(); -1 before.
    int index() const { return mIndex; }

    VlmExpressionNode::NodeType nodeType() const override;
    QString dump() const override;
    VlmExpressionNode *clone() const override;
    QSet<QString> referencedColumns() const override;
    QSet<QString> referencedVariables() const override;
    QSet<QString> referencedFunctions() const override;
    QList<const VlmExpressionNode *> nodes() const override;
    bool needsGeometry() const override;
    bool isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const override;
    bool prepareNode( VlmExpression *parent, const VlmExpressionContext *context ) override;
    QVariant evalNode( VlmExpression *parent, const VlmExpressionContext *context ) override;

  private:
    friend class VlmCompiledExpression;
    //! The values of \a feature, read in place.
    static const VlmAttributes &attributesOf( const VlmFeature &feature );

    QString mName;
    int mIndex = -1;
};

//! CASE WHEN ... THEN ... [ELSE ...] END.
class VELM_CORE_EXPORT VlmExpressionNodeCondition : public VlmExpressionNode
{
  public:
    //! One WHEN ... THEN ... clause; owns its two nodes.
    class VELM_CORE_EXPORT WhenThen
    {
      public:
        WhenThen( VlmExpressionNode *whenExp, VlmExpressionNode *thenExp ) : mWhenExp( whenExp ), mThenExp( thenExp ) {}
        ~WhenThen();
        WhenThen( const WhenThen &other ) = delete;
        WhenThen &operator=( const WhenThen &other ) = delete;

        //! A deep copy of the pair.
        VlmExpressionNodeCondition::WhenThen *clone() const;
        VlmExpressionNode *whenExp() const { return mWhenExp; }
        VlmExpressionNode *thenExp() const { return mThenExp; }

      private:
        VlmExpressionNode *mWhenExp = nullptr;
        VlmExpressionNode *mThenExp = nullptr;
    };
    typedef QList<VlmExpressionNodeCondition::WhenThen *> WhenThenList;

    //! The pairs and \a elseExp are owned by the new node; the list itself is not kept.
    VlmExpressionNodeCondition( VlmExpressionNodeCondition::WhenThenList *conditions, VlmExpressionNode *elseExp = nullptr );
    VlmExpressionNodeCondition( const VlmExpressionNodeCondition::WhenThenList &conditions, VlmExpressionNode *elseExp = nullptr );
    VlmExpressionNodeCondition( const VlmExpressionNodeCondition &other );
    ~VlmExpressionNodeCondition() override;

    WhenThenList conditions() const { return mConditions; }
    VlmExpressionNode *elseExp() const { return mElseExp; }

    VlmExpressionNode::NodeType nodeType() const override;
    QString dump() const override;
    VlmExpressionNode *clone() const override;
    QSet<QString> referencedColumns() const override;
    QSet<QString> referencedVariables() const override;
    QSet<QString> referencedFunctions() const override;
    QList<const VlmExpressionNode *> nodes() const override;
    bool needsGeometry() const override;
    bool isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const override;
    bool prepareNode( VlmExpression *parent, const VlmExpressionContext *context ) override;
    QVariant evalNode( VlmExpression *parent, const VlmExpressionContext *context ) override;

  private:
    WhenThenList mConditions;
    VlmExpressionNode *mElseExp = nullptr;
};

#endif // VLMEXPRESSIONNODEIMPL_H
