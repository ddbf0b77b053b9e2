/*
 * Resolves variables, functions, the feature and the fields against a stack of scopes that the
 * context owns. Lookups that must pick one value walk from the top of the stack down and stop at
 * the first scope that has it, while name lists and the variable map are gathered from the bottom
 * up. Setters write to the top scope. The fields have no storage of their own: they travel as an
 * ordinary variable, so the same override rule applies to them. Scope and function pointers handed
 * out stay owned by the stack, except for a scope taken off with popScope().
 */
#include "vlmexpressioncontext.h"
#include "vlmexpression.h"

#include <QSet>

const QString VlmExpressionContext::EXPR_FIELDS( QStringLiteral( "_fields_" ) );
const QString VlmExpressionContext::EXPR_ORIGINAL_VALUE( QStringLiteral( "value" ) );
const QString VlmExpressionContext::EXPR_SYMBOL_COLOR( QStringLiteral( "symbol_color" ) );
const QString VlmExpressionContext::EXPR_SYMBOL_ANGLE( QStringLiteral( "symbol_angle" ) );
const QString VlmExpressionContext::EXPR_GEOMETRY_PART_COUNT( QStringLiteral( "geometry_part_count" ) );
const QString VlmExpressionContext::EXPR_GEOMETRY_PART_NUM( QStringLiteral( "geometry_part_num" ) );
const QString VlmExpressionContext::EXPR_GEOMETRY_POINT_COUNT( QStringLiteral( "geometry_point_count" ) );
const QString VlmExpressionContext::EXPR_GEOMETRY_POINT_NUM( QStringLiteral( "geometry_point_num" ) );
const QString VlmExpressionContext::EXPR_CLUSTER_SIZE( QStringLiteral( "cluster_size" ) );
const QString VlmExpressionContext::EXPR_CLUSTER_COLOR( QStringLiteral( "cluster_color" ) );

VlmExpressionContext::VlmExpressionContext( const QList<VlmExpressionContextScope *> &scopes )
{
  appendScopes( scopes );
}

// The copy is deep for scopes, so both contexts can delete their own stack. The cached values are
// copied too; from then on each context fills and clears its own cache.
VlmExpressionContext::VlmExpressionContext( const VlmExpressionContext &other )
  : mHighlightedVariables( other.mHighlightedVariables )
  , mHighlightedFunctions( other.mHighlightedFunctions )
  , mCachedValues( other.mCachedValues )
{
  mStack.reserve( other.mStack.size() );
  for ( const VlmExpressionContextScope *s : other.mStack )
    mStack.append( new VlmExpressionContextScope( *s ) );
}

VlmExpressionContext &VlmExpressionContext::operator=( const VlmExpressionContext &other )
{
  // Without this check a self-assignment would needlessly clone every scope and replace the ones
  // that callers may hold pointers to.
  if ( this == &other )
    return *this;
  // All cloning happens before this context is touched, so an exception while copying leaves it
  // unchanged. The move assignment then deletes the old scopes and takes over the new ones.
  VlmExpressionContext copy( other );
  *this = std::move( copy );
  return *this;
}

VlmExpressionContext &VlmExpressionContext::operator=( VlmExpressionContext &&other ) noexcept
{
  // Moving a context onto itself would otherwise delete its scopes in the next step.
  if ( this == &other )
    return *this;
  // The own stack has to be emptied before the swap: the other context then receives an empty
  // stack, and no scope ends up with two owners.
  clearScopes();
  mStack.swap( other.mStack );
  mHighlightedVariables.swap( other.mHighlightedVariables );
  mHighlightedFunctions.swap( other.mHighlightedFunctions );
  mCachedValues.swap( other.mCachedValues );
  return *this;
}

VlmExpressionContext::~VlmExpressionContext()
{
  clearScopes();
}

void VlmExpressionContext::clearScopes()
{
  // The member is emptied before any scope is deleted, so code that runs in a scope's destructor
  // and looks at this context finds an empty stack rather than dangling pointers.
  const QList<VlmExpressionContextScope *> stack = mStack;
  mStack.clear();
  qDeleteAll( stack );
}

void VlmExpressionContext::appendScope( VlmExpressionContextScope *scope )
{
  // A null scope is never stored, so that no lookup has to check for one. A scope already
  // in the stack is not added twice (it would be deleted twice).
  if ( !scope || mStack.contains( scope ) )
    return;
  mStack.append( scope );
}

void VlmExpressionContext::appendScopes( const QList<VlmExpressionContextScope *> &scopes )
{
  for ( VlmExpressionContextScope *s : scopes )
    appendScope( s );
}

VlmExpressionContextScope *VlmExpressionContext::popScope()
{
  if ( mStack.isEmpty() )
    return nullptr;
  // From here on the context's destructor no longer deletes this scope; the caller must delete it
  // or push it onto a context again.
  return mStack.takeLast();
}

VlmExpressionContextScope *VlmExpressionContext::lastScope()
{
  return mStack.isEmpty() ? nullptr : mStack.last();
}

VlmExpressionContextScope *VlmExpressionContext::scope( int index )
{
  return index >= 0 && index < mStack.count() ? mStack.at( index ) : nullptr;
}

int VlmExpressionContext::indexOfScope( VlmExpressionContextScope *scope ) const
{
  if ( !scope )
    return -1;
  return mStack.indexOf( scope );
}

// Names need not be unique. With two scopes of the same name at 0 and 2 the result is 0, whereas
// variable lookups would prefer the scope at 2.
int VlmExpressionContext::indexOfScope( const QString &scopeName ) const
{
  for ( int i = 0; i < mStack.count(); ++i )
  {
    if ( mStack.at( i )->name() == scopeName )
      return i;
  }
  return -1;
}

VlmExpressionContextScope *VlmExpressionContext::activeScopeForVariable( const QString &name )
{
  // With three scopes and the variable in 0 and 2, the walk starts at 2 and returns that scope;
  // the value in 0 stays hidden until scope 2 is popped or loses the variable.
  for ( int i = mStack.count() - 1; i >= 0; --i )
  {
    if ( mStack.at( i )->hasVariable( name ) )
      return mStack.at( i );
  }
  return nullptr;
}

const VlmExpressionContextScope *VlmExpressionContext::activeScopeForVariable( const QString &name ) const
{
  for ( int i = mStack.count() - 1; i >= 0; --i )
  {
    if ( mStack.at( i )->hasVariable( name ) )
      return mStack.at( i );
  }
  return nullptr;
}

bool VlmExpressionContext::hasVariable( const QString &name ) const
{
  return activeScopeForVariable( name );
}

QVariant VlmExpressionContext::variable( const QString &name ) const
{
  // The scope is chosen by whether it has the name, not by the value, so a null value in an upper
  // scope still hides a usable one below.
  const VlmExpressionContextScope *s = activeScopeForVariable( name );
  return s ? s->variable( name ) : QVariant();
}

QStringList VlmExpressionContext::variableNames() const
{
  QStringList names;
  // The set keeps the test for repeated names quick, while the list keeps the order of first
  // appearance from the bottom scope up. Scopes with a, b and b, c give three names, not four.
  QSet<QString> seen;
  for ( const VlmExpressionContextScope *s : mStack )
  {
    const QStringList scopeNames = s->variableNames();
    for ( const QString &n : scopeNames )
    {
      if ( !seen.contains( n ) )
      {
        seen.insert( n );
        names.append( n );
      }
    }
  }
  return names;
}

QStringList VlmExpressionContext::filteredVariableNames() const
{
  QStringList names;
  QSet<QString> seen;
  for ( const VlmExpressionContextScope *s : mStack )
  {
    const QStringList scopeNames = s->filteredVariableNames();
    for ( const QString &n : scopeNames )
    {
      if ( !seen.contains( n ) )
      {
        seen.insert( n );
        names.append( n );
      }
    }
  }
  // Each scope lists its read-only names before its editable ones; this sort replaces that
  // grouping by one order over all scopes.
  names.sort();
  return names;
}

QVariantMap VlmExpressionContext::variablesToMap() const
{
  QVariantMap map;
  // Bottom to top: the later scopes overwrite the earlier ones.
  for ( const VlmExpressionContextScope *s : mStack )
  {
    const QStringList scopeNames = s->variableNames();
    for ( const QString &n : scopeNames )
      map.insert( n, s->variable( n ) );
  }
  return map;
}

bool VlmExpressionContext::isReadOnly( const QString &name ) const
{
  // Only the topmost scope with the variable counts: an editable variable there hides a read-only
  // one of the same name further down.
  const VlmExpressionContextScope *s = activeScopeForVariable( name );
  return s && s->isReadOnly( name );
}

QString VlmExpressionContext::description( const QString &name ) const
{
  const VlmExpressionContextScope *s = activeScopeForVariable( name );
  QString text = s ? s->description( name ) : QString();
  // This covers both a variable that no scope has and one whose scope holds no description for it.
  if ( text.isEmpty() )
    text = VlmExpression::variableHelpText( name );
  return text;
}

bool VlmExpressionContext::hasFunction( const QString &name ) const
{
  // Only existence matters here, so the direction of the walk makes no difference; function() must
  // start from the top to pick the right one.
  for ( const VlmExpressionContextScope *s : mStack )
  {
    if ( s->hasFunction( name ) )
      return true;
  }
  return false;
}

VlmExpressionFunction *VlmExpressionContext::function( const QString &name ) const
{
  for ( int i = mStack.count() - 1; i >= 0; --i )
  {
    if ( mStack.at( i )->hasFunction( name ) )
      return mStack.at( i )->function( name );
  }
  return nullptr;
}

QStringList VlmExpressionContext::functionNames() const
{
  QStringList names;
  QSet<QString> seen;
  for ( const VlmExpressionContextScope *s : mStack )
  {
    const QStringList scopeNames = s->functionNames();
    for ( const QString &n : scopeNames )
    {
      if ( !seen.contains( n ) )
      {
        seen.insert( n );
        names.append( n );
      }
    }
  }
  return names;
}

void VlmExpressionContext::setOriginalValueVariable( const QVariant &value )
{
  if ( mStack.isEmpty() )
    return;
  // The whole entry in the top scope is replaced, so repeated calls leave one variable with the
  // latest value.
  mStack.last()->addVariable( VlmExpressionContextScope::StaticVariable( EXPR_ORIGINAL_VALUE, value, true ) );
}

// The result is never null, which is why the setters use it unchecked.
VlmExpressionContextScope *VlmExpressionContext::scopeToHoldValues()
{
  // a context without a scope gets one, so that what is set is never dropped
  if ( mStack.isEmpty() )
    appendScope( new VlmExpressionContextScope() );
  return mStack.last();
}

void VlmExpressionContext::setFeature( const VlmFeature &feature )
{
  scopeToHoldValues()->setFeature( feature );
}

VlmFeature VlmExpressionContext::feature() const
{
  // A top scope without a feature does not hide one below: if only scope 0 of three has a feature,
  // that one is returned.
  for ( int i = mStack.count() - 1; i >= 0; --i )
  {
    if ( mStack.at( i )->hasFeature() )
      return mStack.at( i )->feature();
  }
  return VlmFeature();
}

// Follows the same search order as feature(), but points into the scope itself. The pointer must
// not be used after that scope is deleted, so the stack has to stay in place during an evaluation.
const VlmFeature *VlmExpressionContext::featureForEvaluation() const
{
  for ( int i = mStack.count() - 1; i >= 0; --i )
  {
    const VlmExpressionContextScope *s = mStack.at( i );
    if ( s->mHasFeature )
      return &s->mFeature;
  }
  return nullptr;
}

bool VlmExpressionContext::hasFeature() const
{
  for ( const VlmExpressionContextScope *s : mStack )
  {
    if ( s->hasFeature() )
      return true;
  }
  return false;
}

void VlmExpressionContext::setFields( const VlmFields &fields )
{
  scopeToHoldValues()->setFields( fields );
}

VlmFields VlmExpressionContext::fields() const
{
  // When no scope has the variable, the invalid variant converts to a default-constructed
  // collection, so callers need no separate check.
  return variable( EXPR_FIELDS ).value<VlmFields>();
}
