/*
 * Maintains a set of action scopes in which the id decides what gets replaced or removed. The
 * constructor fills in the defaults without emitting a signal; later changes go through
 * registering and unregistering, which both emit actionScopesChanged(). Lookups return a copy, so
 * a change to a returned scope takes effect here only once it is registered again.
 */
#include "vlmactionscoperegistry.h"

VlmActionScopeRegistry::VlmActionScopeRegistry( QObject *parent )
  : QObject( parent )
{
  VlmExpressionContextScope canvasScope;
  canvasScope.setVariable( QStringLiteral( "clicked_x" ), 25, true );
  canvasScope.setVariable( QStringLiteral( "clicked_y" ), 30, true );
  // The id stays untranslated while title and description go through tr(), so a lookup of "Canvas"
  // works in any language.
  mActionScopes.insert( VlmActionScope( QStringLiteral( "Canvas" ), tr( "Canvas" ),
                                        tr( "Available for the action map tool on the canvas." ), canvasScope ) );

  VlmExpressionContextScope fieldScope;
  fieldScope.setVariable( QStringLiteral( "field_index" ), 0, true );
  fieldScope.setVariable( QStringLiteral( "field_name" ), "[field_name]", true );
  fieldScope.setVariable( QStringLiteral( "field_value" ), "[field_value]", true );
  mActionScopes.insert( VlmActionScope( QStringLiteral( "Field" ), tr( "Field" ),
                                        tr( "Available for individual fields, for example in the attribute table." ), fieldScope ) );
  mActionScopes.insert( VlmActionScope( QStringLiteral( "Feature" ), tr( "Feature" ),
                                        tr( "Available for individual features, for example in feature forms or per row in the attribute table." ) ) );
  mActionScopes.insert( VlmActionScope( QStringLiteral( "Layer" ), tr( "Layer" ),
                                        tr( "Available as layer global action, for example on top of attribute tables." ) ) );
}

void VlmActionScopeRegistry::registerActionScope( const VlmActionScope &actionScope )
{
  // one scope per id
  for ( auto it = mActionScopes.begin(); it != mActionScopes.end(); )
    it = it->id() == actionScope.id() ? mActionScopes.erase( it ) : std::next( it );
  // Set equality also covers title and description, so without the loop above insert() would keep
  // two scopes with one id and different titles.
  mActionScopes.insert( actionScope );
  emit actionScopesChanged();
}

// Only the id is compared, so a scope with another title still removes the registered one. The
// signal is emitted even when nothing matched.
void VlmActionScopeRegistry::unregisterActionScope( const VlmActionScope &actionScope )
{
  for ( auto it = mActionScopes.begin(); it != mActionScopes.end(); )
    it = it->id() == actionScope.id() ? mActionScopes.erase( it ) : std::next( it );
  emit actionScopesChanged();
}

VlmActionScope VlmActionScopeRegistry::actionScope( const QString &id )
{
  for ( const VlmActionScope &actionScope : qAsConst( mActionScopes ) )
  {
    if ( actionScope.id() == id )
      return actionScope;
  }
  return VlmActionScope();
}
