/*
 * Keeps a layer's actions in a list and, for each action scope, the id of its default action.
 * Defaults refer to actions by id only, so the list and the map have to be kept in step when
 * actions are removed or cleared. Running by field index builds a context and passes it to the
 * other doAction(), which looks the action up and hands it to VlmAction::run(). Reading XML
 * replaces the whole content.
 */
#include "vlmactionmanager.h"
#include "vlmvectorlayer.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextutils.h"

#include <QDomDocument>
#include <QDomElement>

QUuid VlmActionManager::addAction( VlmAction::ActionType type, const QString &name, const QString &command, bool capture )
{
  // The constructor makes the id, and the copy in the list shares it, so the returned id finds the
  // stored action.
  VlmAction action( type, name, command, capture );
  addAction( action );
  return action.id();
}

QUuid VlmActionManager::addAction( VlmAction::ActionType type, const QString &name, const QString &command, const QString &icon, bool capture )
{
  VlmAction action( type, name, command, icon, capture );
  addAction( action );
  return action.id();
}

void VlmActionManager::addAction( const VlmAction &action )
{
  // Ids are not checked for duplicates; with two equal ids, action() finds the first.
  mActions.append( action );
}

void VlmActionManager::removeAction( const QUuid &actionId )
{
  for ( int i = 0; i < mActions.count(); ++i )
  {
    if ( mActions.at( i ).id() == actionId )
    {
      mActions.removeAt( i );
      break;
    }
  }
  // Drops the id from every scope that had it as default, so none points to a removed action.
  // erase() returns the next entry, which is why the loop header has no increment.
  for ( auto it = mDefaultActions.begin(); it != mDefaultActions.end(); )
    it = it.value() == actionId ? mDefaultActions.erase( it ) : std::next( it );
}

void VlmActionManager::doAction( const QUuid &actionId, const VlmFeature &feature, int defaultValueIndex, const VlmExpressionContextScope &scope )
{
  VlmExpressionContext context;
  if ( mLayer )
    context = VlmExpressionContext( VlmExpressionContextUtils::globalProjectLayerScopes( mLayer ) );
  VlmExpressionContextScope *actionScope = new VlmExpressionContextScope( scope );
  const VlmFields fields = mLayer ? mLayer->fields() : feature.fields();
  // An index out of range, such as -1, leaves the three variables unset and the action still runs.
  // For fields id and name, index 1 sets field_name to "name".
  if ( defaultValueIndex >= 0 && defaultValueIndex < fields.count() )
  {
    actionScope->setVariable( QStringLiteral( "field_index" ), defaultValueIndex, true );
    actionScope->setVariable( QStringLiteral( "field_name" ), fields.at( defaultValueIndex ).name(), true );
    actionScope->setVariable( QStringLiteral( "field_value" ), feature.attribute( defaultValueIndex ), true );
  }
  context.appendScope( actionScope );
  doAction( actionId, feature, context );
}

void VlmActionManager::doAction( const QUuid &actionId, const VlmFeature &feature, const VlmExpressionContext &context )
{
  // A copy, so it stays usable if mActions changes during the run. An unknown id gives an invalid
  // action and nothing happens.
  const VlmAction act = action( actionId );
  if ( !act.isValid() || !act.runable() )
    return;
  VlmExpressionContext actionContext( context );
  // The run() called below takes no feature or layer, so both the feature and the fields must be
  // in the context by then.
  actionContext.setFeature( feature );
  if ( mLayer )
    actionContext.setFields( mLayer->fields() );
  act.run( actionContext );
}

void VlmActionManager::clearActions()
{
  mActions.clear();
  mDefaultActions.clear();
}

QList<VlmAction> VlmActionManager::actions( const QString &actionScope ) const
{
  // Tests for null, not empty: QString( "" ) is looked up as a scope id.
  if ( actionScope.isNull() )
    return mActions;
  QList<VlmAction> actions;
  for ( const VlmAction &action : mActions )
  {
    if ( action.actionScopes().contains( actionScope ) )
      actions.append( action );
  }
  return actions;
}

bool VlmActionManager::writeXml( QDomNode &layer_node ) const
{
  if ( layer_node.isNull() || layer_node.ownerDocument().isNull() )
    return false;
  QDomElement aActions = layer_node.ownerDocument().createElement( QStringLiteral( "attributeactions" ) );
  for ( auto defaultAction = mDefaultActions.constBegin(); defaultAction != mDefaultActions.constEnd(); ++defaultAction )
  {
    QDomElement defaultActionElement = layer_node.ownerDocument().createElement( QStringLiteral( "defaultAction" ) );
    defaultActionElement.setAttribute( QStringLiteral( "key" ), defaultAction.key() );
    defaultActionElement.setAttribute( QStringLiteral( "value" ), defaultAction.value().toString() );
    aActions.appendChild( defaultActionElement );
  }
  for ( const VlmAction &action : mActions )
    action.writeXml( aActions );
  // Appended even when there are no actions. readXml() takes the first element of this name, so
  // layer_node must not already hold an older one.
  layer_node.appendChild( aActions );
  return true;
}

bool VlmActionManager::readXml( const QDomNode &layer_node )
{
  // Done before the lookup, so a layer without stored actions ends up with none instead of keeping
  // its previous ones; that case still counts as success.
  clearActions();
  const QDomNode aaNode = layer_node.namedItem( QStringLiteral( "attributeactions" ) );
  if ( aaNode.isNull() )
    return true;
  // the actions are only read: nothing of them runs while a layer or project loads
  const QDomNodeList actionsettings = aaNode.toElement().elementsByTagName( QStringLiteral( "actionsetting" ) );
  for ( int i = 0; i < actionsettings.size(); ++i )
  {
    VlmAction action;
    action.readXml( actionsettings.item( i ) );
    mActions.append( action );
  }
  const QDomNodeList defaultActionNodes = aaNode.toElement().elementsByTagName( QStringLiteral( "defaultAction" ) );
  for ( int i = 0; i < defaultActionNodes.size(); ++i )
  {
    const QDomElement defaultValueElem = defaultActionNodes.at( i ).toElement();
    // A repeated key keeps its last value. A malformed id becomes null and matches no action read
    // above, since VlmAction::readXml() gives each one an id.
    mDefaultActions.insert( defaultValueElem.attribute( QStringLiteral( "key" ) ), QUuid( defaultValueElem.attribute( QStringLiteral( "value" ) ) ) );
  }
  return true;
}

VlmAction VlmActionManager::action( const QUuid &id )
{
  for ( const VlmAction &action : qAsConst( mActions ) )
  {
    if ( action.id() == id )
      return action;
  }
  // Callers recognise a failed search by isValid() being false.
  return VlmAction();
}

void VlmActionManager::setDefaultAction( const QString &actionScope, const QUuid &actionId )
{
  // Replaces the scope's earlier default. The id is not checked against mActions, so it may be set
  // before its action is added.
  mDefaultActions[ actionScope ] = actionId;
}

VlmAction VlmActionManager::defaultAction( const QString &actionScope )
{
  // A scope without an entry gives a null id and thereby an invalid action.
  return action( mDefaultActions.value( actionScope ) );
}
