/*
 * Implements the common part of expression functions: construction, default answers about a
 * function, and the evaluation of arguments before func() runs. run() turns the argument nodes
 * into a list of values, stops early on an evaluation error or on a null that the function does
 * not handle, fills in the defaults of parameters left out, and calls func(). The lists come from
 * a per-thread pool and go back to it whichever way run() ends. The list passed to func() is
 * therefore emptied and reused after the call, so an implementation must copy what it wants to
 * keep.
 */
#include "vlmexpressionfunction.h"

#include "vlmexpression.h"
#include "vlmexpressionnodeimpl.h"
#include "vlmexpressionvalue_p.h"

#include <vector>

// An empty group name gives an empty group list, not a list holding one empty name, so groups()
// reports no group at all.
VlmExpressionFunction::VlmExpressionFunction( const QString &fnname, int params, const QString &group, const QString &helpText,
    bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname )
  , mParams( params )
  , mGroups( group.isEmpty() ? QStringList() : QStringList { group } )
  , mHelpText( helpText )
  , mLazyEval( lazyEval )
  , mHandlesNull( handlesNull )
  , mIsContextual( isContextual )
{
}

VlmExpressionFunction::VlmExpressionFunction( const QString &fnname, int params, const QStringList &groups, const QString &helpText,
    bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname )
  , mParams( params )
  , mGroups( groups )
  , mHelpText( helpText )
  , mLazyEval( lazyEval )
  , mHandlesNull( handlesNull )
  , mIsContextual( isContextual )
{
}

// mParams stays 0 because params() and minParams() read the parameter list once it has entries;
// with an empty list they fall back to this 0.
VlmExpressionFunction::VlmExpressionFunction( const QString &fnname, const ParameterList &params, const QString &group,
    const QString &helpText, bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname )
  , mParams( 0 )
  , mParameterList( params )
  , mGroups( group.isEmpty() ? QStringList() : QStringList { group } )
  , mHelpText( helpText )
  , mLazyEval( lazyEval )
  , mHandlesNull( handlesNull )
  , mIsContextual( isContextual )
{
}

VlmExpressionFunction::VlmExpressionFunction( const QString &fnname, const ParameterList &params, const QStringList &groups,
    const QString &helpText, bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname )
  , mParams( 0 )
  , mParameterList( params )
  , mGroups( groups )
  , mHelpText( helpText )
  , mLazyEval( lazyEval )
  , mHandlesNull( handlesNull )
  , mIsContextual( isContextual )
{
}

QString VlmExpressionFunction::helpText() const
{
  // A text given at construction or through setHelpText() wins; otherwise the text is looked up by
  // the function's name.
  if ( !mHelpText.isEmpty() )
    return mHelpText;
  return VlmExpression::helpText( mName );
}

bool VlmExpressionFunction::usesGeometry( const VlmExpressionNodeFunction * ) const
{
  return false;
}

QStringList VlmExpressionFunction::aliases() const
{
  return QStringList();
}

bool VlmExpressionFunction::isStatic( const VlmExpressionNodeFunction *node, VlmExpression *parent, const VlmExpressionContext *context ) const
{
  return allParamsStatic( node, parent, context );
}

bool VlmExpressionFunction::prepare( const VlmExpressionNodeFunction *, VlmExpression *, const VlmExpressionContext * ) const
{
  return true;
}

QSet<QString> VlmExpressionFunction::referencedColumns( const VlmExpressionNodeFunction * ) const
{
  // the node adds the columns of the arguments
  return QSet<QString>();
}

bool VlmExpressionFunction::isDeprecated() const
{
  // The match is exact and case-sensitive, so a group called "Deprecated" does not count.
  return mGroups.contains( QStringLiteral( "deprecated" ) );
}

namespace
{
  // Argument lists are reused between calls on the same thread: a list keeps the storage of
  // its entries, so a call of a function does not allocate for its arguments. Calls that
  // nest (a function evaluating an expression) take further lists from the pool.
  struct ArgumentListPool
  {
    std::vector<QVariantList *> free;
    // Frees the lists waiting in the pool when the thread ends; a list in use belongs to its
    // PooledList.
    ~ArgumentListPool() { qDeleteAll( free ); }
  };
  thread_local ArgumentListPool sArgumentLists;
  // The pool of the thread, found with a plain thread-relative load (initial-exec, trivial
  // type) rather than the look-up call that the pool's own dynamic storage needs at each use.
  thread_local ArgumentListPool *sPool __attribute__( ( tls_model( "initial-exec" ) ) ) = nullptr;

  inline ArgumentListPool &pool()
  {
    // The first use on each thread touches sArgumentLists, which constructs the pool and arranges
    // its destruction at thread exit.
    if ( !sPool )
      sPool = &sArgumentLists;
    return *sPool;
  }

  struct PooledList
  {
    QVariantList *list;
    // A reused list still has the entries of its last call, so resize() must follow before the
    // list is read by index.
    PooledList()
    {
      ArgumentListPool &p = pool();
      if ( p.free.empty() )
        list = new QVariantList();
      else
      {
        list = p.free.back();
        p.free.pop_back();
      }
    }
    ~PooledList()
    {
      // If func() kept a copy of the list, this non-const loop detaches from the shared storage
      // first, so the copy keeps its values.
      for ( QVariant &v : *list )
        v = QVariant(); // drop the values (strings, geometries) but keep the entries
      ArgumentListPool &p = pool();
      // At most 16 lists wait per thread; what deeper nesting took beyond that is deleted.
      if ( p.free.size() < 16 )
        p.free.push_back( list );
      else
        delete list;
    }
    void resize( int n )
    {
      while ( list->size() < n )
        list->append( QVariant() );
      while ( list->size() > n )
        list->removeLast();
    }
  };
}

QVariant VlmExpressionFunction::run( VlmExpressionNode::NodeList *args, const VlmExpressionContext *context, VlmExpression *parent, const VlmExpressionNodeFunction *node )
{
  // A call without an argument list counts as a call with no arguments.
  const int given = args ? args->count() : 0;
  // optional parameters left out get their default values
  const int count = mLazyEval ? given : std::max( given, static_cast<int>( mParameterList.size() ) );
  PooledList pooled;
  pooled.resize( count );
  QVariantList &values = *pooled.list;
  const bool nulls = mLazyEval || handlesNull();
  for ( int i = 0; i < given; ++i )
  {
    VlmExpressionNode *n = args->constList().at( i );
    if ( mLazyEval )
    {
      // A lazy function receives the node pointers themselves and has to evaluate them in func().
      values[i] = QVariant::fromValue( static_cast<void *>( n ) );
      continue;
    }
    values[i] = n ? n->eval( parent, context ) : QVariant();
    if ( parent && parent->hasEvalError() )
      return QVariant();
    if ( !nulls && VlmExpressionValue::isNull( values.at( i ) ) )
      return QVariant(); // null in, null out
  }
  // Defaults are filled in after the null test, so a null default still reaches func(). For
  // round(2.5), given is 1 and count is 2, so values[1] becomes the default 0.
  for ( int i = given; i < count; ++i )
    values[i] = mParameterList.at( i ).defaultValue();
  return func( values, context, parent, node );
}

bool VlmExpressionFunction::handlesNull() const
{
  return mHandlesNull;
}

bool VlmExpressionFunction::operator==( const VlmExpressionFunction &other ) const
{
  // Only the name counts: two functions with different parameters but the same name are equal.
  return mName.compare( other.mName, Qt::CaseInsensitive ) == 0;
}

bool VlmExpressionFunction::allParamsStatic( const VlmExpressionNodeFunction *node, VlmExpression *parent, const VlmExpressionContext *context )
{
  // A call without arguments is static, which is why a function such as now() needs its own
  // isStatic() answer.
  if ( !node || !node->args() )
    return true;
  for ( const VlmExpressionNode *n : node->args()->constList() )
    if ( n && !n->isStatic( parent, context ) )
      return false;
  return true;
}
