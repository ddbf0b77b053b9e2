/*
 * Holds what the node kinds have in common: preparing with a cache for static values, evaluating
 * with a depth limit, and the list that owns child nodes. prepare() decides whether the value is
 * cached, and eval() returns that cache or goes on to the node's own evalNode(). A cached value
 * stays until prepare() runs again.
 */
#include "vlmexpressionnode.h"

#include "vlmexpression.h"
#include "vlmexpressionvalue_p.h"

VlmExpressionNode::~VlmExpressionNode() = default;

namespace
{
  // Evaluation depth of the current thread. Parsed trees are bounded by the parser; a tree
  // built node by node from code could be deeper, and is refused instead of exhausting the stack.
  // (initial-exec: a plain thread-relative load, no look-up call per evaluated node)
  thread_local int sEvalDepth __attribute__( ( tls_model( "initial-exec" ) ) ) = 0;
  // With this limit the 5000th nested level still evaluates and the 5001st is refused, as the
  // guard counts itself before tooDeep() compares.
  constexpr int MAX_EVAL_DEPTH = 5000;

  // The count goes down in the destructor, so early returns restore it too. Otherwise later
  // evaluations on the same thread would start too deep.
  struct DepthGuard
  {
    DepthGuard() { ++sEvalDepth; }
    ~DepthGuard() { --sEvalDepth; }
    bool tooDeep() const { return sEvalDepth > MAX_EVAL_DEPTH; }
  };
}

QVariant VlmExpressionNode::eval( VlmExpression *parent, const VlmExpressionContext *context )
{
  if ( mHasCachedValue )
    return VlmExpressionValue::copyValue( mCachedStaticValue );
  DepthGuard guard;
  if ( guard.tooDeep() )
  {
    if ( parent )
      parent->setEvalErrorString( QStringLiteral( "Expression is nested too deeply" ) );
    return QVariant();
  }
  return evalNode( parent, context );
}

bool VlmExpressionNode::prepare( VlmExpression *parent, const VlmExpressionContext *context )
{
  // evalNode() is called directly because eval() would hand back a value cached by an earlier
  // prepare().
  if ( isStatic( parent, context ) )
  {
    // Evaluate once; a failing evaluation is not cached, so that it is reported at each evaluation.
    const QVariant value = evalNode( parent, context );
    if ( parent && parent->hasEvalError() )
    {
      mHasCachedValue = false;
      return false;
    }
    mCachedStaticValue = value;
    mHasCachedValue = true;
    return true;
  }
  // A node that was static under an earlier context may not be now, so the old value is dropped
  // before the children are prepared.
  mHasCachedValue = false;
  mCachedStaticValue = QVariant();
  return prepareNode( parent, context );
}

void VlmExpressionNode::cloneTo( VlmExpressionNode *target ) const
{
  target->parserFirstLine = parserFirstLine;
  target->parserFirstColumn = parserFirstColumn;
  target->parserLastLine = parserLastLine;
  target->parserLastColumn = parserLastColumn;
  target->mHasCachedValue = mHasCachedValue;
  target->mCachedStaticValue = mCachedStaticValue;
}

// ---------------------------------------------------------------- NodeList

VlmExpressionNode::NodeList::NodeList( const NodeList &other )
  : mNameList( other.mNameList )
  , mHasNamedNodes( other.mHasNamedNodes )
{
  // The named records stay behind: both lists would delete them otherwise. The names themselves
  // are in mNameList.
  mList.reserve( other.mList.size() );
  for ( const VlmExpressionNode *n : other.mList )
    mList.append( n ? n->clone() : nullptr );
}

VlmExpressionNode::NodeList &VlmExpressionNode::NodeList::operator=( const NodeList &other )
{
  if ( this == &other )
    return *this;
  QList<VlmExpressionNode *> copies;
  copies.reserve( other.mList.size() );
  for ( const VlmExpressionNode *n : other.mList )
    copies.append( n ? n->clone() : nullptr );
  qDeleteAll( mList );
  mList = copies;
  mNameList = other.mNameList;
  mHasNamedNodes = other.mHasNamedNodes;
  return *this;
}

VlmExpressionNode::NodeList::~NodeList()
{
  qDeleteAll( mList );
  // A record does not delete its node, so the nodes are freed once, through mList.
  qDeleteAll( mNamedRecords );
}

void VlmExpressionNode::NodeList::append( VlmExpressionNode::NamedNode *node )
{
  if ( !node )
  {
    append( static_cast<VlmExpressionNode *>( nullptr ) );
    return;
  }
  mList.append( node->node );
  mNameList.append( node->name.toLower() );
  mHasNamedNodes = true;
  mNamedRecords.append( node );
}

VlmExpressionNode::NodeList *VlmExpressionNode::NodeList::clone() const
{
  return new NodeList( *this );
}

QString VlmExpressionNode::NodeList::dump() const
{
  QString msg;
  for ( int i = 0; i < mList.size(); ++i )
  {
    if ( i > 0 )
      msg += QLatin1String( ", " );
    const QString name = i < mNameList.size() ? mNameList.at( i ) : QString();
    if ( !name.isEmpty() )
      msg += name + QLatin1String( ":=" );
    msg += mList.at( i ) ? mList.at( i )->dump() : QStringLiteral( "NULL" );
  }
  return msg;
}

QList<VlmExpressionNode *> VlmExpressionNode::NodeList::takeNodes()
{
  QList<VlmExpressionNode *> nodes = mList;
  mList.clear();
  // Names go as well, so a caller who needs them reads names() first.
  mNameList.clear();
  mHasNamedNodes = false;
  return nodes;
}
