#include "vlmvectorlayereditpassthrough.h"

#include "vlmtransaction.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerundopassthroughcommand.h"

#include <QHash>
#include <QUndoStack>

#include <functional>

VlmVectorLayerEditPassthrough::VlmVectorLayerEditPassthrough( VlmVectorLayer *layer )
  : VlmVectorLayerEditBuffer( layer )
{
  // where a rollback of the editing session returns to
  VlmTransaction *t = layer && layer->dataProvider() ? layer->dataProvider()->transaction() : nullptr;
  if ( t && t->isActive() )
  {
    QString error;
    t->dirtyLastSavePoint();
    mStartSavePoint = t->createSavepoint( error );
  }
}

bool VlmVectorLayerEditPassthrough::isModified() const
{
  return mModified;
}

bool VlmVectorLayerEditPassthrough::modify( VlmVectorLayerUndoPassthroughCommand *command )
{
  return push( command );
}

bool VlmVectorLayerEditPassthrough::push( VlmVectorLayerUndoPassthroughCommand *command, const std::function<void()> &afterSuccess )
{
  if ( !acceptsEdits() )
  {
    delete command;
    return false;
  }
  // a slot of the edit's signals, or of the stack's, may remove the layer meanwhile
  const VlmMapLayerInUse inUse( L );
  if ( command->hasError() )
  {
    delete command;
    return false;
  }
  // The edit runs before the command goes onto the undo stack: pushing discards the commands
  // that could be redone, which a refused edit must leave alone.
  command->redo();
  const bool ok = !command->hasError();
  if ( !ok )
  {
    delete command;
    return false;
  }
  if ( afterSuccess )
    afterSuccess();
  if ( L )
  {
    command->setRedone();
    L->undoStack()->push( command );
  }
  else
    delete command;
  mModified = true;
  if ( L )
    editPushed( L );
  return true;
}

bool VlmVectorLayerEditPassthrough::addFeature( VlmFeature &f )
{
  QList<VlmFeature> features { f };
  VlmVectorLayerUndoPassthroughCommandAddFeatures *command = new VlmVectorLayerUndoPassthroughCommandAddFeatures( this, features );
  // the provider's new id goes into the caller's feature
  return push( command, [command, &f] {
    if ( !command->features().isEmpty() )
      f.setId( command->features().first().id() );
  } );
}

bool VlmVectorLayerEditPassthrough::addFeatures( QList<VlmFeature> &features )
{
  VlmVectorLayerUndoPassthroughCommandAddFeatures *command = new VlmVectorLayerUndoPassthroughCommandAddFeatures( this, features );
  // the provider's new ids go into the caller's features
  return push( command, [command, &features] {
    const QList<VlmFeature> added = command->features();
    for ( int i = 0; i < features.size() && i < added.size(); ++i )
      features[i].setId( added.at( i ).id() );
  } );
}

bool VlmVectorLayerEditPassthrough::deleteFeature( VlmFeatureId fid )
{
  return modify( new VlmVectorLayerUndoPassthroughCommandDeleteFeatures( this, VlmFeatureIds() << fid ) );
}

bool VlmVectorLayerEditPassthrough::deleteFeatures( const VlmFeatureIds &fids )
{
  return modify( new VlmVectorLayerUndoPassthroughCommandDeleteFeatures( this, fids ) );
}

bool VlmVectorLayerEditPassthrough::changeGeometry( VlmFeatureId fid, const VlmGeometry &geom )
{
  return modify( new VlmVectorLayerUndoPassthroughCommandChangeGeometry( this, fid, geom ) );
}

bool VlmVectorLayerEditPassthrough::changeAttributeValue( VlmFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue )
{
  Q_UNUSED( oldValue )
  return modify( new VlmVectorLayerUndoPassthroughCommandChangeAttribute( this, fid, field, newValue ) );
}

bool VlmVectorLayerEditPassthrough::changeAttributeValues( VlmFeatureId fid, const VlmAttributeMap &newValues, const VlmAttributeMap &oldValues )
{
  return modify( new VlmVectorLayerUndoPassthroughCommandChangeAttributes( this, fid, newValues, oldValues ) );
}

bool VlmVectorLayerEditPassthrough::addAttribute( const VlmField &field )
{
  return modify( new VlmVectorLayerUndoPassthroughCommandAddAttribute( this, field ) );
}

bool VlmVectorLayerEditPassthrough::deleteAttribute( int attr )
{
  return modify( new VlmVectorLayerUndoPassthroughCommandDeleteAttribute( this, attr ) );
}

bool VlmVectorLayerEditPassthrough::renameAttribute( int attr, const QString &newName )
{
  return modify( new VlmVectorLayerUndoPassthroughCommandRenameAttribute( this, attr, newName ) );
}

bool VlmVectorLayerEditPassthrough::commitChanges( QStringList &commitErrors )
{
  VlmTransaction *t = L && L->dataProvider() ? L->dataProvider()->transaction() : nullptr;
  if ( t && !t->commitFailure().isEmpty() )
  {
    commitErrors << tr( "ERROR: the transaction could not be committed: %1" ).arg( t->commitFailure() );
    return false;
  }
  // edits held in memory after the file refused one are written to it before the layer leaves
  // editing (its undo stack is what they are written from)
  QString error;
  if ( t && !t->writeHeldEdits( error ) )
  {
    commitErrors << tr( "ERROR: the edits could not be written: %1" ).arg( error );
    return false;
  }
  mModified = false;
  // With the transaction committed the edits are in the file: the layer tells what its session
  // wrote, as a commit without a transaction does. A transaction that still runs commits them
  // only when it ends, and the layer's commit reports nothing.
  if ( t && !t->isActive() && L )
    reportCommitted( commitErrors );
  return true;
}

void VlmVectorLayerEditPassthrough::reportCommitted( QStringList &commitErrors )
{
  // What the commands on the stack (those not undone) did, as the edit buffer would hold it: a
  // feature added and then changed is added as it ended, one added and deleted is neither.
  QList<VlmFeatureId> addedOrder;
  QHash<VlmFeatureId, VlmFeature> added;
  VlmGeometryMap geometries;
  VlmChangedAttributesMap values;
  VlmFeatureIds deleted;
  QList<VlmField> addedFields;
  VlmAttributeList deletedFields;
  QMap<int, QString> renamed;
  auto changeValue = [&]( VlmFeatureId fid, int field, const QVariant &value ) {
    auto a = added.find( fid );
    if ( a == added.end() )
      values[fid].insert( field, value );
    else if ( field >= 0 && field < a->attributes().size() )
      a->setAttribute( field, value );
  };
  std::function<void( const QUndoCommand * )> visit = [&]( const QUndoCommand * command )
  {
    if ( const auto *c = dynamic_cast<const VlmVectorLayerUndoPassthroughCommandAddFeatures *>( command ) )
    {
      for ( const VlmFeature &f : c->features() )
      {
        addedOrder << f.id();
        added.insert( f.id(), f );
      }
    }
    else if ( const auto *c = dynamic_cast<const VlmVectorLayerUndoPassthroughCommandDeleteFeatures *>( command ) )
    {
      for ( VlmFeatureId fid : c->fids() )
      {
        if ( added.remove( fid ) )
          addedOrder.removeAll( fid );
        else
        {
          deleted.insert( fid );
          geometries.remove( fid );
          values.remove( fid );
        }
      }
    }
    else if ( const auto *c = dynamic_cast<const VlmVectorLayerUndoPassthroughCommandChangeGeometry *>( command ) )
    {
      auto a = added.find( c->fid() );
      if ( a == added.end() )
        geometries.insert( c->fid(), c->newGeometry() );
      else
        a->setGeometry( c->newGeometry() );
    }
    else if ( const auto *c = dynamic_cast<const VlmVectorLayerUndoPassthroughCommandChangeAttribute *>( command ) )
      changeValue( c->fid(), c->field(), c->newValue() );
    else if ( const auto *c = dynamic_cast<const VlmVectorLayerUndoPassthroughCommandChangeAttributes *>( command ) )
    {
      const VlmAttributeMap newValues = c->newValues();
      for ( auto it = newValues.constBegin(); it != newValues.constEnd(); ++it )
        changeValue( c->fid(), it.key(), it.value() );
    }
    else if ( const auto *c = dynamic_cast<const VlmVectorLayerUndoPassthroughCommandAddAttribute *>( command ) )
      addedFields << c->field();
    else if ( const auto *c = dynamic_cast<const VlmVectorLayerUndoPassthroughCommandDeleteAttribute *>( command ) )
      deletedFields << c->attr();
    else if ( const auto *c = dynamic_cast<const VlmVectorLayerUndoPassthroughCommandRenameAttribute *>( command ) )
      renamed.insert( c->attr(), c->newName() );
    // the edits grouped into one edit command
    for ( int i = 0; i < command->childCount(); ++i )
      visit( command->child( i ) );
  };
  const QUndoStack *stack = L->undoStack();
  for ( int i = 0; i < stack->index(); ++i )
    visit( stack->command( i ) );
  QList<VlmFeature> written;
  for ( VlmFeatureId fid : std::as_const( addedOrder ) )
    written << added.value( fid );

  if ( !addedFields.isEmpty() || !renamed.isEmpty() )
    commitErrors << tr( "SUCCESS: %n attribute(s) added.", nullptr, addedFields.size() );
  if ( !written.isEmpty() )
    commitErrors << tr( "SUCCESS: %n feature(s) added.", nullptr, written.size() );
  if ( !values.isEmpty() )
    commitErrors << tr( "SUCCESS: %n attribute value(s) changed.", nullptr, values.size() );
  if ( !geometries.isEmpty() )
    commitErrors << tr( "SUCCESS: %n geometries were changed.", nullptr, geometries.size() );
  if ( !deleted.isEmpty() )
    commitErrors << tr( "SUCCESS: %n feature(s) deleted.", nullptr, deleted.size() );
  if ( !deletedFields.isEmpty() )
    commitErrors << tr( "SUCCESS: %n attribute(s) deleted.", nullptr, deletedFields.size() );

  const QString layerId = L->id();
  emitCommitted( layerId, addedFields, renamed, deletedFields, written, values, geometries, deleted );
}

namespace
{
  // Whether a command (or one inside it) changes the fields of the table.
  bool changesSchema( const QUndoCommand *command )
  {
    if ( dynamic_cast<const VlmVectorLayerUndoPassthroughCommandAddAttribute *>( command )
         || dynamic_cast<const VlmVectorLayerUndoPassthroughCommandDeleteAttribute *>( command )
         || dynamic_cast<const VlmVectorLayerUndoPassthroughCommandRenameAttribute *>( command ) )
      return true;
    for ( int i = 0; i < command->childCount(); ++i )
      if ( changesSchema( command->child( i ) ) )
        return true;
    return false;
  }
}

void VlmVectorLayerEditPassthrough::rollBack()
{
  VlmTransaction *t = L && L->dataProvider() ? L->dataProvider()->transaction() : nullptr;
  if ( t && t->isActive() && !mStartSavePoint.isEmpty() )
  {
    // Field changes are undone command by command first: a rollback to the savepoint restores the
    // table, but not the connection's view of the table's fields.
    QUndoStack *stack = L->undoStack();
    bool schema = false;
    for ( int i = 0; i < stack->index() && !schema; ++i )
      schema = changesSchema( stack->command( i ) );
    if ( schema )
      stack->setIndex( 0 );
    QString error;
    t->rollbackToSavepoint( mStartSavePoint, error );
    t->dirtyLastSavePoint();
  }
  mModified = false;
}

bool VlmVectorLayerEditPassthrough::update( VlmTransaction *transaction, const QString &sql, const QString &name )
{
  if ( !transaction )
    return false;
  return modify( new VlmVectorLayerUndoPassthroughCommandUpdate( this, transaction, sql, name ) );
}
