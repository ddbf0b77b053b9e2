/*
 * Keeps relations as values in a map keyed by id and reports changes through signals. Copies that
 * enter through setRelations(), addRelation() or readXml() are bound to the manager's project when
 * there is one, because that is where they look up their layers. Queries walk the map and hand
 * back copies, so editing a result leaves the stored relation alone until it is added again.
 * Relations also leave the map when the project announces that a layer they use was removed.
 */
#include "vlmrelationmanager.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmvectorlayer.h"

#include <QDomElement>

VlmRelationManager::VlmRelationManager( VlmProject *project )
  : QObject( project )
  , mProject( project )
{
  // The cast picks the layersRemoved overload that carries layer ids, which are what the stored
  // relations hold.
  if ( project )
    connect( project, static_cast<void ( VlmProject::* )( const QStringList & )>( &VlmProject::layersRemoved ), this, &VlmRelationManager::layersRemoved );
}

void VlmRelationManager::setRelations( const QList<VlmRelation> &relations )
{
  mRelations.clear();
  // Taken by value because setProject() changes the relation; of two relations with the same id
  // the later one stays.
  for ( VlmRelation relation : relations )
  {
    if ( mProject )
      relation.setProject( mProject );
    mRelations.insert( relation.id(), relation );
  }
  emit changed();
}

QMap<QString, VlmRelation> VlmRelationManager::relations() const
{
  return mRelations;
}

void VlmRelationManager::addRelation( const VlmRelation &relation )
{
  VlmRelation copy( relation );
  if ( mProject )
    copy.setProject( mProject );
  mRelations.insert( copy.id(), copy );
  if ( mProject )
    mProject->setDirty( true );
  emit changed();
}

void VlmRelationManager::removeRelation( const QString &id )
{
  // An unknown id changes nothing, so it neither marks the project dirty nor emits changed().
  if ( !mRelations.remove( id ) )
    return;
  if ( mProject )
    mProject->setDirty( true );
  emit changed();
}

void VlmRelationManager::removeRelation( const VlmRelation &relation )
{
  removeRelation( relation.id() );
}

VlmRelation VlmRelationManager::relation( const QString &id ) const
{
  return mRelations.value( id );
}

QList<VlmRelation> VlmRelationManager::relationsByName( const QString &name ) const
{
  QList<VlmRelation> result;
  // The map is ordered by id, so relations that share a name come back in id order.
  for ( const VlmRelation &relation : mRelations )
    if ( relation.name().compare( name, Qt::CaseInsensitive ) == 0 )
      result << relation;
  return result;
}

void VlmRelationManager::clear()
{
  mRelations.clear();
  emit changed();
}

QList<VlmRelation> VlmRelationManager::referencingRelations( const VlmVectorLayer *layer, int fieldIdx ) const
{
  QList<VlmRelation> result;
  for ( const VlmRelation &relation : mRelations )
  {
    if ( layer && relation.referencingLayerId() != layer->id() )
      continue;
    // Field indexes are resolved through the layer; with -2 that lookup is skipped altogether.
    if ( fieldIdx != -2 && !relation.referencingFields().contains( fieldIdx ) )
      continue;
    result << relation;
  }
  return result;
}

QList<VlmRelation> VlmRelationManager::referencedRelations( const VlmVectorLayer *layer ) const
{
  QList<VlmRelation> result;
  for ( const VlmRelation &relation : mRelations )
    if ( !layer || relation.referencedLayerId() == layer->id() )
      result << relation;
  return result;
}

QList<VlmRelation> VlmRelationManager::discoverRelations( const QList<VlmRelation> &existingRelations, const QList<VlmVectorLayer *> &layers )
{
  Q_UNUSED( existingRelations )
  Q_UNUSED( layers )
  return QList<VlmRelation>();
}

void VlmRelationManager::readXml( const QDomNode &node, VlmReadWriteContext &context )
{
  mRelations.clear();
  const QDomElement relations = node.firstChildElement( QStringLiteral( "relations" ) );
  // Without a "relations" element the parent is null and so is its first child: the loop does not
  // run and the manager ends up empty.
  for ( QDomElement element = relations.firstChildElement( QStringLiteral( "relation" ) ); !element.isNull(); element = element.nextSiblingElement( QStringLiteral( "relation" ) ) )
  {
    VlmRelation relation = VlmRelation::createFromXml( element, context );
    if ( mProject )
      relation.setProject( mProject );
    // The id is the map key, so an element that yields none is dropped.
    if ( !relation.id().isEmpty() )
      mRelations.insert( relation.id(), relation );
  }
  emit relationsLoaded();
  emit changed();
}

void VlmRelationManager::writeXml( QDomNode &node, QDomDocument &doc ) const
{
  QDomElement relations = doc.createElement( QStringLiteral( "relations" ) );
  for ( const VlmRelation &relation : mRelations )
    relation.writeXml( relations, doc );
  node.appendChild( relations );
}

void VlmRelationManager::layersRemoved( const QStringList &layers )
{
  bool removed = false;
  // erase() returns the entry after the erased one, so the iterator is advanced by hand only when
  // the relation stays.
  for ( auto it = mRelations.begin(); it != mRelations.end(); )
  {
    if ( layers.contains( it->referencingLayerId() ) || layers.contains( it->referencedLayerId() ) )
    {
      it = mRelations.erase( it );
      removed = true;
    }
    else
      ++it;
  }
  if ( removed )
    emit changed();
}
