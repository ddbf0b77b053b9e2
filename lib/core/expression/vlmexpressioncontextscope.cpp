/*
 * Stores one layer of an expression context: named variables, named functions and at most one
 * feature. Variables are plain values that are copied with the scope, while functions are heap
 * objects that the scope owns, clones on copy and deletes on replacement or destruction. Lookups
 * of unknown names give an empty or false result instead of failing. The fields are kept among the
 * variables under a reserved name, where the context looks them up.
 */
#include "vlmexpressioncontextscope.h"
#include "vlmexpressioncontext.h"
#include "vlmscopedexpressionfunction.h"

#include <algorithm>

VlmExpressionContextScope::VlmExpressionContextScope( const QString &name )
  : mName( name )
{
}

// The base is default-constructed on purpose, not copied from the other scope. Functions are
// cloned in the body, since sharing the pointers would make both scopes delete them.
VlmExpressionContextScope::VlmExpressionContextScope( const VlmExpressionContextScope &other )
  : VlmDeletionNotice()
  , mName( other.mName )
  , mVariables( other.mVariables )
  , mHasFeature( other.mHasFeature )
  , mFeature( other.mFeature )
{
  copyFunctionsFrom( other );
}

VlmExpressionContextScope &VlmExpressionContextScope::operator=( const VlmExpressionContextScope &other )
{
  if ( this == &other )
    return *this;
  mName = other.mName;
  mVariables = other.mVariables;
  mHasFeature = other.mHasFeature;
  mFeature = other.mFeature;
  // The old functions must go before the clones come in: inserting over an existing key would lose
  // the old pointer without deleting it.
  clearFunctions();
  copyFunctionsFrom( other );
  return *this;
}

VlmExpressionContextScope::~VlmExpressionContextScope()
{
  clearFunctions();
}

void VlmExpressionContextScope::clearFunctions()
{
  // Take the functions out first: a function's destructor may reach back into Python code
  // that looks at this scope.
  const QHash<QString, VlmScopedExpressionFunction *> functions = mFunctions;
  mFunctions.clear();
  for ( VlmScopedExpressionFunction *f : functions )
    delete f;
}

// Expects this scope to hold no functions yet. Each clone is stored under the key used in the
// other scope and belongs to this scope.
void VlmExpressionContextScope::copyFunctionsFrom( const VlmExpressionContextScope &other )
{
  for ( auto it = other.mFunctions.constBegin(); it != other.mFunctions.constEnd(); ++it )
  {
    // A clone that fails (for instance a Python clone() that raises) is left out.
    if ( VlmScopedExpressionFunction *copy = it.value()->clone() )
      mFunctions.insert( it.key(), copy );
  }
}

void VlmExpressionContextScope::setVariable( const QString &name, const QVariant &value, bool isStatic )
{
  auto it = mVariables.find( name );
  if ( it != mVariables.end() )
  {
    // Only the value and the static flag change for an existing variable; its read-only flag and
    // description are kept. Use addVariable() to replace the whole entry.
    it->value = value;
    it->isStatic = isStatic;
  }
  else
  {
    mVariables.insert( name, StaticVariable( name, value, false, isStatic ) );
  }
}

void VlmExpressionContextScope::addVariable( const VlmExpressionContextScope::StaticVariable &variable )
{
  mVariables.insert( variable.name, variable );
}

bool VlmExpressionContextScope::removeVariable( const QString &name )
{
  return mVariables.remove( name ) > 0;
}

QVariant VlmExpressionContextScope::variable( const QString &name ) const
{
  auto it = mVariables.constFind( name );
  // An unknown name and a variable holding an invalid variant look the same here; hasVariable()
  // tells them apart.
  return it == mVariables.constEnd() ? QVariant() : it->value;
}

QStringList VlmExpressionContextScope::variableNames() const
{
  return mVariables.keys();
}

QStringList VlmExpressionContextScope::filteredVariableNames() const
{
  QStringList readOnly;
  QStringList editable;
  for ( auto it = mVariables.constBegin(); it != mVariables.constEnd(); ++it )
  {
    // Names with a leading underscore are internal, such as the one that holds the fields, and are
    // not shown to users.
    if ( it.key().startsWith( '_' ) )
      continue;
    ( it->readOnly ? readOnly : editable ).append( it.key() );
  }
  std::sort( readOnly.begin(), readOnly.end() );
  std::sort( editable.begin(), editable.end() );
  // Each group is sorted by itself: read-only b and d with editable a and c give b, d, a, c.
  return readOnly + editable;
}

bool VlmExpressionContextScope::isReadOnly( const QString &name ) const
{
  auto it = mVariables.constFind( name );
  return it != mVariables.constEnd() && it->readOnly;
}

bool VlmExpressionContextScope::isStatic( const QString &name ) const
{
  auto it = mVariables.constFind( name );
  return it != mVariables.constEnd() && it->isStatic;
}

QString VlmExpressionContextScope::description( const QString &name ) const
{
  auto it = mVariables.constFind( name );
  return it == mVariables.constEnd() ? QString() : it->description;
}

bool VlmExpressionContextScope::hasFunction( const QString &name ) const
{
  return mFunctions.contains( name );
}

VlmExpressionFunction *VlmExpressionContextScope::function( const QString &name ) const
{
  return mFunctions.value( name, nullptr );
}

QStringList VlmExpressionContextScope::functionNames() const
{
  return mFunctions.keys();
}

void VlmExpressionContextScope::addFunction( const QString &name, VlmScopedExpressionFunction *function )
{
  if ( !function )
    return;
  // Registering the same object again under its name must do nothing, otherwise it would be
  // deleted below while still stored.
  VlmScopedExpressionFunction *old = mFunctions.value( name, nullptr );
  if ( old == function )
    return;
  // The new function is in place before the old one is deleted, so a destructor that looks at this
  // scope never meets the dying function under this name.
  mFunctions.insert( name, function );
  delete old;
}

void VlmExpressionContextScope::setFields( const VlmFields &fields )
{
  addVariable( StaticVariable( VlmExpressionContext::EXPR_FIELDS, QVariant::fromValue( fields ), true ) );
}
