#include "vlmvectorlayerundopassthroughcommand.h"
#include "vlmfeaturereadcheck.h"

#include "vlmogrprovider.h"
#include "vlmtransaction.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"

#include <cpl_error.h>

VlmVectorLayerUndoPassthroughCommand::VlmVectorLayerUndoPassthroughCommand( VlmVectorLayerEditBuffer *buffer, const QString &text, bool autocreate )
  : VlmVectorLayerUndoCommand( buffer )
{
  setText( text );
  if ( autocreate && transaction() )
  {
    if ( !setSavePoint() )
    {
      setError();
      // a savepoint refused for a full disk or an I/O error: the transaction is in doubt
      QString error;
      if ( VlmTransaction::isStorageFailure( mError ) )
        transaction()->recoverAfterFailure( error, true );
    }
  }
}

VlmTransaction *VlmVectorLayerUndoPassthroughCommand::transaction() const
{
  const VlmVectorDataProvider *p = provider();
  return p ? p->transaction() : nullptr;
}

VlmVectorDataProvider *VlmVectorLayerUndoPassthroughCommand::provider() const
{
  VlmVectorLayer *l = const_cast<VlmVectorLayerUndoPassthroughCommand *>( this )->layer();
  return l ? l->dataProvider() : nullptr;
}

bool VlmVectorLayerUndoPassthroughCommand::setSavePoint( const QString &savePointId )
{
  VlmTransaction *t = transaction();
  if ( !t )
    return false;
  QString error;
  if ( savePointId.isEmpty() )
  {
    // a clean savepoint made for an earlier command is shared; it must be recreated on redo
    mRecreateSavePoint = !t->lastSavePointIsDirty() && !t->savePoints().isEmpty();
    mSavePointId = t->createSavepoint( error );
  }
  else
    mSavePointId = t->createSavepoint( savePointId, error );
  if ( mSavePointId.isEmpty() )
  {
    setErrorMessage( error );
    return false;
  }
  return true;
}

bool VlmVectorLayerUndoPassthroughCommand::rollBackToSavePoint()
{
  VlmTransaction *t = transaction();
  if ( !t || mSavePointId.isEmpty() )
    return false;
  QString error;
  if ( !t->rollbackToSavepoint( mSavePointId, error ) )
  {
    setErrorMessage( error );
    return false;
  }
  // the data are as before the command: the next edit takes a new savepoint
  t->dirtyLastSavePoint();
  return true;
}

void VlmVectorLayerUndoPassthroughCommand::setError()
{
  // the command's text tells that it failed, once
  if ( !mHasError )
  {
    const QString current = text();
    mTextBeforeError = current;
    setText( current.isEmpty() ? QStringLiteral( "failed" ) : current + QStringLiteral( " failed" ) );
  }
  mHasError = true;
}

void VlmVectorLayerUndoPassthroughCommand::prepareReplay()
{
  mSkipRedo = false;
  mReplay = true;
  // An edit that failed in an earlier replay (on a disk that refused it then) runs afresh: the
  // failure marked it and made it obsolete, which would refuse it now and drop it at its next
  // undo.
  if ( mHasError )
  {
    mHasError = false;
    mError.clear();
    setText( mTextBeforeError );
    setObsolete( false );
  }
}

void VlmVectorLayerUndoPassthroughCommand::setErrorMessage( const QString &errorMessage )
{
  mError = errorMessage;
}

bool VlmVectorLayerUndoPassthroughCommand::skipRedo()
{
  const bool skip = mSkipRedo;
  mSkipRedo = false;
  if ( !skip && mRan )
    retakeSavePoint();
  mRan = true;
  if ( skip )
    return true;
  mReplay = false;
  return false;
}

void VlmVectorLayerUndoPassthroughCommand::retakeSavePoint()
{
  // Undoing an earlier command rolled back to that command's savepoint, which releases every
  // later one, this command's among them: a redo takes its savepoint again (the name is reused;
  // a rollback goes to the latest savepoint of a name), so that undoing it later returns to the
  // state right before it.
  VlmTransaction *t = transaction();
  if ( !t || !t->isActive() || mSavePointId.isEmpty() )
    return;
  // the savepoint is still the last one and nothing changed since it was taken
  if ( !t->lastSavePointIsDirty() && !t->savePoints().isEmpty() && t->savePoints().last() == mSavePointId )
    return;
  QString error;
  if ( t->createSavepoint( mSavePointId, error ).isEmpty() )
  {
    setErrorMessage( error );
    setError();
  }
}

void VlmVectorLayerUndoPassthroughCommand::schemaChanged()
{
  if ( VlmTransaction *t = transaction() )
    t->refreshLayerFields();
}

void VlmVectorLayerUndoPassthroughCommand::finishRedo( bool ok )
{
  if ( ok )
  {
    if ( VlmTransaction *t = transaction() )
      t->dirtyLastSavePoint();
    return;
  }
  setError();
  // (the reason of the failure, before the rollback's own statements replace it)
  const bool ioFailure = VlmTransaction::isStorageFailure( QString::fromUtf8( CPLGetLastErrorMsg() ) ) || VlmTransaction::isStorageFailure( mError );
  const bool rolledBack = rollBackToSavePoint();
  // a failed command does not stay on the undo stack
  setObsolete( true );
  // A statement that failed on a full disk or an I/O error can make the database drop the whole
  // transaction (whether or not the rollback to the savepoint reports it): the transaction then
  // begins again with the edits before this one, and nothing written later reaches the file.
  VlmTransaction *t = transaction();
  Q_UNUSED( rolledBack )
  if ( t )
  {
    QString error;
    if ( !t->recoverAfterFailure( error, ioFailure ) )
      setErrorMessage( mError.isEmpty() ? error : mError + QLatin1Char( '\n' ) + error );
  }
}

//
// the nine kinds
//

VlmVectorLayerUndoPassthroughCommandAddFeatures::VlmVectorLayerUndoPassthroughCommandAddFeatures( VlmVectorLayerEditBuffer *buffer, QList<VlmFeature> &features )
  : VlmVectorLayerUndoPassthroughCommand( buffer, QObject::tr( "Add features" ) )
  , mFeatures( features )
  , mInitialFeatures( features )
{
}

void VlmVectorLayerUndoPassthroughCommandAddFeatures::redo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( skipRedo() )
    return;
  VlmVectorDataProvider *p = provider();
  mFeatures = mInitialFeatures;
  const bool ok = !hasError() && p && p->addFeatures( mFeatures );
  finishRedo( ok );
  if ( ok && mBuffer )
  {
    for ( const VlmFeature &f : std::as_const( mFeatures ) )
      emit mBuffer->featureAdded( f.id() );
    emit mBuffer->layerModified();
  }
}

void VlmVectorLayerUndoPassthroughCommandAddFeatures::undo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( rollBackToSavePoint() && mBuffer )
  {
    for ( const VlmFeature &f : std::as_const( mFeatures ) )
      emit mBuffer->featureDeleted( f.id() );
    emit mBuffer->layerModified();
  }
}

VlmVectorLayerUndoPassthroughCommandDeleteFeatures::VlmVectorLayerUndoPassthroughCommandDeleteFeatures( VlmVectorLayerEditBuffer *buffer, const VlmFeatureIds &fids )
  : VlmVectorLayerUndoPassthroughCommand( buffer, QObject::tr( "Delete features" ) )
  , mFids( fids )
{
}

void VlmVectorLayerUndoPassthroughCommandDeleteFeatures::redo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( skipRedo() )
    return;
  VlmVectorDataProvider *p = provider();
  const bool ok = !hasError() && p && p->deleteFeatures( mFids );
  finishRedo( ok );
  if ( ok && mBuffer )
  {
    for ( const VlmFeatureId fid : std::as_const( mFids ) )
      emit mBuffer->featureDeleted( fid );
    emit mBuffer->layerModified();
  }
}

void VlmVectorLayerUndoPassthroughCommandDeleteFeatures::undo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( rollBackToSavePoint() && mBuffer )
  {
    for ( const VlmFeatureId fid : std::as_const( mFids ) )
      emit mBuffer->featureAdded( fid );
    emit mBuffer->layerModified();
  }
}

VlmVectorLayerUndoPassthroughCommandChangeGeometry::VlmVectorLayerUndoPassthroughCommandChangeGeometry( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid, const VlmGeometry &geom )
  : VlmVectorLayerUndoPassthroughCommand( buffer, QObject::tr( "Change geometry" ) )
  , mFid( fid )
  , mNewGeom( geom )
{
  if ( VlmVectorDataProvider *p = provider() )
  {
    VlmFeature f;
    if ( VlmFeatureReadCheck::fetchOne( p->getFeatures( VlmFeatureRequest( fid ).setNoAttributes() ), f, p,
                                        QObject::tr( "Reading the geometry of feature %1" ).arg( fid ) ) )
      mOldGeom = f.geometry();
  }
}

void VlmVectorLayerUndoPassthroughCommandChangeGeometry::redo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( skipRedo() )
    return;
  VlmVectorDataProvider *p = provider();
  VlmGeometryMap map;
  map.insert( mFid, mNewGeom );
  const bool ok = !hasError() && p && p->changeGeometryValues( map );
  finishRedo( ok );
  if ( ok && mBuffer )
  {
    emit mBuffer->geometryChanged( mFid, mNewGeom );
    emit mBuffer->layerModified();
  }
}

void VlmVectorLayerUndoPassthroughCommandChangeGeometry::undo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( rollBackToSavePoint() && mBuffer )
  {
    emit mBuffer->geometryChanged( mFid, mOldGeom );
    emit mBuffer->layerModified();
  }
}

VlmVectorLayerUndoPassthroughCommandChangeAttribute::VlmVectorLayerUndoPassthroughCommandChangeAttribute( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid, int field, const QVariant &newValue )
  : VlmVectorLayerUndoPassthroughCommand( buffer, QObject::tr( "Change attribute value" ) )
  , mFid( fid )
  , mField( field )
  , mNewValue( newValue )
{
  if ( VlmVectorDataProvider *p = provider() )
  {
    VlmFeature f;
    if ( VlmFeatureReadCheck::fetchOne( p->getFeatures( VlmFeatureRequest( fid ).setFlags( VlmFeatureRequest::NoGeometry ) ), f, p,
                                        QObject::tr( "Reading the values of feature %1" ).arg( fid ) ) )
      mOldValue = f.attribute( field );
  }
}

void VlmVectorLayerUndoPassthroughCommandChangeAttribute::redo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( skipRedo() )
    return;
  VlmVectorDataProvider *p = provider();
  VlmChangedAttributesMap map;
  map[mFid].insert( mField, mNewValue );
  const bool ok = !hasError() && p && p->changeAttributeValues( map );
  finishRedo( ok );
  if ( ok && mBuffer )
  {
    emit mBuffer->attributeValueChanged( mFid, mField, mNewValue );
    emit mBuffer->layerModified();
  }
}

void VlmVectorLayerUndoPassthroughCommandChangeAttribute::undo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( rollBackToSavePoint() && mBuffer )
  {
    emit mBuffer->attributeValueChanged( mFid, mField, mOldValue );
    emit mBuffer->layerModified();
  }
}

VlmVectorLayerUndoPassthroughCommandChangeAttributes::VlmVectorLayerUndoPassthroughCommandChangeAttributes( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid, const VlmAttributeMap &newValues, const VlmAttributeMap &oldValues )
  : VlmVectorLayerUndoPassthroughCommand( buffer, QObject::tr( "Change attribute values" ) )
  , mFid( fid )
  , mNewValues( newValues )
  , mOldValues( oldValues )
{
}

void VlmVectorLayerUndoPassthroughCommandChangeAttributes::redo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( skipRedo() )
    return;
  VlmVectorDataProvider *p = provider();
  VlmChangedAttributesMap map;
  map.insert( mFid, mNewValues );
  const bool ok = !hasError() && p && p->changeAttributeValues( map );
  finishRedo( ok );
  if ( ok && mBuffer )
  {
    for ( auto it = mNewValues.constBegin(); it != mNewValues.constEnd(); ++it )
      emit mBuffer->attributeValueChanged( mFid, it.key(), it.value() );
    emit mBuffer->layerModified();
  }
}

void VlmVectorLayerUndoPassthroughCommandChangeAttributes::undo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( rollBackToSavePoint() && mBuffer )
  {
    for ( auto it = mOldValues.constBegin(); it != mOldValues.constEnd(); ++it )
      emit mBuffer->attributeValueChanged( mFid, it.key(), it.value() );
    emit mBuffer->layerModified();
  }
}

VlmVectorLayerUndoPassthroughCommandAddAttribute::VlmVectorLayerUndoPassthroughCommandAddAttribute( VlmVectorLayerEditBuffer *buffer, const VlmField &field )
  : VlmVectorLayerUndoPassthroughCommand( buffer, QObject::tr( "Add attribute" ) )
  , mField( field )
{
}

void VlmVectorLayerUndoPassthroughCommandAddAttribute::redo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( skipRedo() )
    return;
  VlmVectorDataProvider *p = provider();
  const bool ok = !hasError() && p && p->addAttributes( QList<VlmField>() << mField );
  finishRedo( ok );
  if ( ok )
    schemaChanged();
  if ( ok && mBuffer )
  {
    emit mBuffer->attributeAdded( p->fields().indexOf( mField.name() ) );
    emit mBuffer->layerModified();
  }
}

void VlmVectorLayerUndoPassthroughCommandAddAttribute::undo()
{
  const VlmVectorLayerEditCommandScope running( this );
  // The field is deleted again rather than rolled back to the savepoint: a rollback restores the
  // table, but the connection's own view of the table's fields would keep the added one. The
  // commands after this one are undone already, so nothing else changed since the field came.
  VlmVectorDataProvider *p = provider();
  const int index = p ? p->fields().indexOf( mField.name() ) : -1;
  const QString name = index >= 0 ? p->fields().at( index ).name() : QString();
  if ( index < 0 || !p->deleteAttributes( VlmAttributeIds() << index ) )
    return;
  // this deletion is no edit of its own that a rollback could undo
  if ( VlmOgrProvider *ogr = qobject_cast<VlmOgrProvider *>( p ) )
    ogr->discardDeletedField( name );
  if ( VlmTransaction *t = transaction() )
    t->dirtyLastSavePoint();
  schemaChanged();
  if ( mBuffer )
  {
    emit mBuffer->attributeDeleted( index );
    emit mBuffer->layerModified();
  }
}

VlmVectorLayerUndoPassthroughCommandDeleteAttribute::VlmVectorLayerUndoPassthroughCommandDeleteAttribute( VlmVectorLayerEditBuffer *buffer, int attr )
  : VlmVectorLayerUndoPassthroughCommand( buffer, QObject::tr( "Delete attribute" ) )
  , mAttr( attr )
{
  if ( VlmVectorDataProvider *p = provider() )
    mField = attr >= 0 && attr < p->fields().count() ? p->fields().at( attr ) : VlmField();
}

void VlmVectorLayerUndoPassthroughCommandDeleteAttribute::redo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( skipRedo() )
    return;
  VlmVectorDataProvider *p = provider();
  const bool ok = !hasError() && p && mAttr >= 0 && mAttr < p->fields().count() && p->deleteAttributes( VlmAttributeIds() << mAttr );
  finishRedo( ok );
  if ( ok )
    schemaChanged();
  if ( ok && mBuffer )
  {
    emit mBuffer->attributeDeleted( mAttr );
    emit mBuffer->layerModified();
  }
}

void VlmVectorLayerUndoPassthroughCommandDeleteAttribute::undo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( !rollBackToSavePoint() )
    return;
  // the rollback gives the table its field back with every value; the connection's view of the
  // table's fields learns of it again
  if ( VlmOgrProvider *ogr = qobject_cast<VlmOgrProvider *>( provider() ) )
    ogr->restoreDeletedField( mAttr, mField.name() );
  schemaChanged();
  if ( mBuffer )
  {
    emit mBuffer->attributeAdded( mAttr );
    emit mBuffer->layerModified();
  }
}

VlmVectorLayerUndoPassthroughCommandRenameAttribute::VlmVectorLayerUndoPassthroughCommandRenameAttribute( VlmVectorLayerEditBuffer *buffer, int attr, const QString &newName )
  : VlmVectorLayerUndoPassthroughCommand( buffer, QObject::tr( "Rename attribute" ) )
  , mAttr( attr )
  , mNewName( newName )
{
  if ( VlmVectorDataProvider *p = provider() )
    mOldName = attr >= 0 && attr < p->fields().count() ? p->fields().at( attr ).name() : QString();
}

void VlmVectorLayerUndoPassthroughCommandRenameAttribute::redo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( skipRedo() )
    return;
  VlmVectorDataProvider *p = provider();
  QMap<int, QString> map;
  map.insert( mAttr, mNewName );
  const bool ok = !hasError() && p && p->renameAttributes( map );
  finishRedo( ok );
  if ( ok )
    schemaChanged();
  if ( ok && mBuffer )
  {
    emit mBuffer->attributeRenamed( mAttr, p->fields().at( mAttr ).name() );
    emit mBuffer->layerModified();
  }
}

void VlmVectorLayerUndoPassthroughCommandRenameAttribute::undo()
{
  const VlmVectorLayerEditCommandScope running( this );
  // renamed back rather than rolled back: the connection's view of the table's fields would
  // keep the new name after a rollback
  VlmVectorDataProvider *p = provider();
  QMap<int, QString> map;
  map.insert( mAttr, mOldName );
  if ( !p || mOldName.isEmpty() || !p->renameAttributes( map ) )
    return;
  if ( VlmTransaction *t = transaction() )
    t->dirtyLastSavePoint();
  schemaChanged();
  if ( mBuffer )
  {
    emit mBuffer->attributeRenamed( mAttr, mOldName );
    emit mBuffer->layerModified();
  }
}

VlmVectorLayerUndoPassthroughCommandUpdate::VlmVectorLayerUndoPassthroughCommandUpdate( VlmVectorLayerEditBuffer *buffer, VlmTransaction *transaction, const QString &sql, const QString &name )
  : VlmVectorLayerUndoPassthroughCommand( buffer, name.isEmpty() ? QObject::tr( "Custom transaction" ) : name, false )
  , mTransaction( transaction )
  , mSql( sql )
{
  // the statement ran after the transaction's last savepoint: undoing goes back to it
  if ( mTransaction && !mTransaction->savePoints().isEmpty() )
    mSavePointId = mTransaction->savePoints().last();
}

void VlmVectorLayerUndoPassthroughCommandUpdate::redo()
{
  const VlmVectorLayerEditCommandScope running( this );
  const bool replaying = mReplay;
  if ( skipRedo() )
    return;
  // the statement has been run once already when the command is pushed: only a redo after
  // an undo runs it again
  if ( !mTransaction )
  {
    finishRedo( false );
    return;
  }
  if ( mUndone || replaying )
  {
    QString error;
    if ( !mTransaction->executeSql( mSql, error ) )
    {
      setErrorMessage( error );
      finishRedo( false );
      return;
    }
    mTransaction->dirtyLastSavePoint();
    mUndone = false;
  }
  if ( mBuffer )
    emit mBuffer->layerModified();
}

void VlmVectorLayerUndoPassthroughCommandUpdate::undo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( rollBackToSavePoint() )
  {
    mUndone = true;
    if ( mBuffer )
      emit mBuffer->layerModified();
  }
}
