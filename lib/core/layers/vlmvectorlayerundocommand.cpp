/*
 * Implements the undoable edits of a vector layer's edit buffer. The commands record what they
 * need to reverse an edit, mostly in their constructors, and redo() and undo() then change the
 * buffer's containers of added, changed and deleted items, directly or through its
 * do...Attribute() methods. Both directions do nothing while changesBuffer() is false, and a
 * VlmVectorLayerEditCommandScope counts the command as running on the layer while it works. The
 * recorded state fits only if commands are undone in reverse order, as Qt's undo stack does.
 */
#include "vlmvectorlayerundocommand.h"
#include "vlmfeaturereadcheck.h"

#include "vlmvectorlayer.h"

namespace
{
  // Lets the scope's initializer list accept a null command, which then counts on no layer.
  VlmVectorLayer *layerOf( VlmVectorLayerUndoCommand *command )
  {
    return command ? command->layer() : nullptr;
  }
} // namespace

// A buffer without a layer may be changed freely. With a layer, changes are allowed only in
// editing mode and not while a commit is being written, so a command called at such a time leaves
// the buffer as it is.
bool VlmVectorLayerUndoCommand::changesBuffer() const
{
  const VlmVectorLayer *layer = mBuffer ? mBuffer->L : nullptr;
  return mBuffer && ( !layer || ( layer->isEditable() && !layer->mWritingCommit ) );
}

VlmVectorLayerEditCommandScope::VlmVectorLayerEditCommandScope( VlmVectorLayerUndoCommand *command )
  : mLayer( layerOf( command ) )
  , mInUse( mLayer )
{
  // A counter instead of a flag keeps the layer marked as busy when one command runs inside
  // another, until the outer scope ends too.
  if ( mLayer )
    ++mLayer->mRunningEditCommands;
}

VlmVectorLayerEditCommandScope::~VlmVectorLayerEditCommandScope()
{
  // The waiting rollback is not run here: the undo stack still uses the command after it
  // returns. The stack's index change (undo, redo) or the buffer's push run it.
  if ( mLayer )
    --mLayer->mRunningEditCommands;
}

VlmVectorLayerUndoCommandAddFeature::VlmVectorLayerUndoCommandAddFeature( VlmVectorLayerEditBuffer *buffer, VlmFeature &f )
  : VlmVectorLayerUndoCommand( buffer )
{
  if ( mBuffer )
  {
    // The id is written into the caller's feature as well, so the caller knows it after
    // constructing the command. It is drawn once, so a redo after an undo adds the feature under
    // the same id and later commands that refer to it still match.
    f.setId( mBuffer->nextFid() );
    f.setValid( true );
  }
  mFeature = f;
}

void VlmVectorLayerUndoCommandAddFeature::undo()
{
  if ( !changesBuffer() )
    return;
  const VlmVectorLayerEditCommandScope running( this );
  mBuffer->mAddedFeatures.remove( mFeature.id() );
  // The signals follow the change, so that slots called directly find the buffer already updated.
  emit mBuffer->featureDeleted( mFeature.id() );
  emit mBuffer->layerModified();
}

void VlmVectorLayerUndoCommandAddFeature::redo()
{
  if ( !changesBuffer() )
    return;
  const VlmVectorLayerEditCommandScope running( this );
  // Inserts the feature as it was at construction. Later edits of it are separate commands, which
  // the stack has undone before this one can be redone and which it redoes afterwards.
  mBuffer->mAddedFeatures.insert( mFeature.id(), mFeature );
  emit mBuffer->featureAdded( mFeature.id() );
  emit mBuffer->layerModified();
}

// Records everything the buffer holds about the feature, because redo() discards it. The command
// has to be pushed before the buffer changes again, or undo() would restore an outdated state.
VlmVectorLayerUndoCommandDeleteFeature::VlmVectorLayerUndoCommandDeleteFeature( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid )
  : VlmVectorLayerUndoCommand( buffer )
  , mFid( fid )
{
  if ( !mBuffer )
    return;
  const auto added = mBuffer->mAddedFeatures.constFind( fid );
  mWasAdded = added != mBuffer->mAddedFeatures.constEnd();
  if ( mWasAdded )
    mOldAddedFeature = added.value();
  // The flags are needed because value() also returns a default for a missing entry; without them
  // undo() would insert empty changes for a feature that had none.
  mHadChangedValues = mBuffer->mChangedAttributeValues.contains( fid );
  mOldChangedValues = mBuffer->mChangedAttributeValues.value( fid );
  mHadChangedGeometry = mBuffer->mChangedGeometries.contains( fid );
  mOldChangedGeometry = mBuffer->mChangedGeometries.value( fid );
}

void VlmVectorLayerUndoCommandDeleteFeature::undo()
{
  if ( !changesBuffer() )
    return;
  const VlmVectorLayerEditCommandScope running( this );
  // A feature that was only added goes back with its values and geometry inside it. It was never
  // marked as deleted, so there is no deletion mark to clear.
  if ( mWasAdded )
    mBuffer->mAddedFeatures.insert( mFid, mOldAddedFeature );
  else
  {
    mBuffer->mDeletedFeatureIds.remove( mFid );
    if ( mHadChangedValues )
      mBuffer->mChangedAttributeValues.insert( mFid, mOldChangedValues );
    if ( mHadChangedGeometry )
      mBuffer->mChangedGeometries.insert( mFid, mOldChangedGeometry );
  }
  emit mBuffer->featureAdded( mFid );
  emit mBuffer->layerModified();
}

void VlmVectorLayerUndoCommandDeleteFeature::redo()
{
  if ( !changesBuffer() )
    return;
  const VlmVectorLayerEditCommandScope running( this );
  // The provider does not have this feature yet, so dropping it from the added ones is the whole
  // deletion.
  if ( mWasAdded )
    mBuffer->mAddedFeatures.remove( mFid );
  else
  {
    // The provider's feature is only marked here, and its buffered changes go, since a deleted
    // feature has nothing left to update.
    mBuffer->mDeletedFeatureIds.insert( mFid );
    mBuffer->mChangedAttributeValues.remove( mFid );
    mBuffer->mChangedGeometries.remove( mFid );
  }
  emit mBuffer->featureDeleted( mFid );
  emit mBuffer->layerModified();
}

VlmVectorLayerUndoCommandChangeGeometry::VlmVectorLayerUndoCommandChangeGeometry( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid, const VlmGeometry &newGeom )
  : VlmVectorLayerUndoCommand( buffer )
  , mFid( fid )
  , mNewGeom( newGeom )
{
  if ( !mBuffer )
    return;
  // Looks for the old geometry in the added feature first, then among the changed geometries. If
  // neither has it, mHadOldGeom is not set and undo() falls back to the provider's geometry.
  const auto added = mBuffer->mAddedFeatures.constFind( fid );
  if ( added != mBuffer->mAddedFeatures.constEnd() )
  {
    mOldGeom = added->geometry();
    mHadOldGeom = true;
  }
  else if ( mBuffer->mChangedGeometries.contains( fid ) )
  {
    mOldGeom = mBuffer->mChangedGeometries.value( fid );
    mHadOldGeom = true;
  }
}

int VlmVectorLayerUndoCommandChangeGeometry::id() const
{
  // Qt's undo stack tries to merge a pushed command only if its id equals that of the command
  // before it and is not -1.
  return 1;
}

bool VlmVectorLayerUndoCommandChangeGeometry::mergeWith( const QUndoCommand *other )
{
  if ( !other || other->id() != id() )
    return false;
  const VlmVectorLayerUndoCommandChangeGeometry *merge = dynamic_cast<const VlmVectorLayerUndoCommandChangeGeometry *>( other );
  // Changes of another feature or another buffer stay separate steps. Returning false leaves both
  // commands on the stack.
  if ( !merge || merge->mFid != mFid || merge->mBuffer != mBuffer )
    return false;
  // one command for successive changes of the same geometry: the first old, the last new
  mNewGeom = merge->mNewGeom;
  return true;
}

void VlmVectorLayerUndoCommandChangeGeometry::undo()
{
  if ( !changesBuffer() )
    return;
  const VlmVectorLayerEditCommandScope running( this );
  // Restores the geometry where the feature keeps it: inside an added feature, or as the earlier
  // buffered change. If this command made the first change, the entry is removed so that the
  // provider's geometry applies again.
  auto added = mBuffer->mAddedFeatures.find( mFid );
  if ( added != mBuffer->mAddedFeatures.end() )
    added->setGeometry( mOldGeom );
  else if ( mHadOldGeom )
    mBuffer->mChangedGeometries.insert( mFid, mOldGeom );
  else
    mBuffer->mChangedGeometries.remove( mFid );
  VlmGeometry current = mOldGeom;
  // No old geometry was recorded for a first change, so the one to report in the signal is read
  // from the provider, without attributes.
  if ( !mHadOldGeom && mBuffer->L && mBuffer->provider() )
  {
    VlmFeature f;
    if ( VlmFeatureReadCheck::fetchOne( mBuffer->provider()->getFeatures( VlmFeatureRequest( mFid ).setNoAttributes() ), f, mBuffer->provider(),
                                        QObject::tr( "Reading the geometry of feature %1" ).arg( mFid ) ) )
      current = f.geometry();
  }
  emit mBuffer->geometryChanged( mFid, current );
  emit mBuffer->layerModified();
}

void VlmVectorLayerUndoCommandChangeGeometry::redo()
{
  if ( !changesBuffer() )
    return;
  const VlmVectorLayerEditCommandScope running( this );
  auto added = mBuffer->mAddedFeatures.find( mFid );
  if ( added != mBuffer->mAddedFeatures.end() )
    added->setGeometry( mNewGeom );
  else
    mBuffer->mChangedGeometries.insert( mFid, mNewGeom );
  emit mBuffer->geometryChanged( mFid, mNewGeom );
  emit mBuffer->layerModified();
}

// Keeps two earlier values: mOldValue, which the caller passes, and mBufferedValue, which the
// buffer held before this change. If a stored 5 is changed to 7 and then to 9, the second command
// has 7 as its buffered value, while the first finds none and relies on the caller's 5.
VlmVectorLayerUndoCommandChangeAttribute::VlmVectorLayerUndoCommandChangeAttribute( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid, int fieldIndex, const QVariant &newValue, const QVariant &oldValue )
  : VlmVectorLayerUndoCommand( buffer )
  , mFid( fid )
  , mFieldIndex( fieldIndex )
  , mOldValue( oldValue )
  , mNewValue( newValue )
{
  if ( !mBuffer )
    return;
  const auto added = mBuffer->mAddedFeatures.constFind( fid );
  if ( added != mBuffer->mAddedFeatures.constEnd() )
  {
    // an added feature holds its values itself
    mBufferedValue = added->attribute( fieldIndex );
    // The value held by the added feature replaces the caller's, so undo() reports exactly what it
    // restores.
    mOldValue = mBufferedValue;
    mFirstChange = false;
    return;
  }
  const auto changed = mBuffer->mChangedAttributeValues.constFind( fid );
  if ( changed != mBuffer->mChangedAttributeValues.constEnd() && changed->contains( fieldIndex ) )
  {
    mBufferedValue = changed->value( fieldIndex );
    mFirstChange = false;
  }
}

void VlmVectorLayerUndoCommandChangeAttribute::undo()
{
  if ( !changesBuffer() )
    return;
  const VlmVectorLayerEditCommandScope running( this );
  QVariant original = mOldValue;
  // Undoing 9 in the example of the constructor puts 7 back into the buffer; undoing 7 removes the
  // entry, and the provider's 5 applies again.
  auto added = mBuffer->mAddedFeatures.find( mFid );
  if ( added != mBuffer->mAddedFeatures.end() )
    added->setAttribute( mFieldIndex, mBufferedValue );
  else if ( mFirstChange )
  {
    auto changed = mBuffer->mChangedAttributeValues.find( mFid );
    if ( changed != mBuffer->mChangedAttributeValues.end() )
    {
      changed->remove( mFieldIndex );
      // An empty map left behind would still list the feature among those with changed attributes.
      if ( changed->isEmpty() )
        mBuffer->mChangedAttributeValues.erase( changed );
    }
  }
  else
  {
    mBuffer->mChangedAttributeValues[mFid].insert( mFieldIndex, mBufferedValue );
    original = mBufferedValue;
  }
  emit mBuffer->attributeValueChanged( mFid, mFieldIndex, original );
  emit mBuffer->layerModified();
}

void VlmVectorLayerUndoCommandChangeAttribute::redo()
{
  if ( !changesBuffer() )
    return;
  const VlmVectorLayerEditCommandScope running( this );
  auto added = mBuffer->mAddedFeatures.find( mFid );
  if ( added != mBuffer->mAddedFeatures.end() )
    added->setAttribute( mFieldIndex, mNewValue );
  else
    mBuffer->mChangedAttributeValues[mFid].insert( mFieldIndex, mNewValue );
  emit mBuffer->attributeValueChanged( mFid, mFieldIndex, mNewValue );
  emit mBuffer->layerModified();
}

VlmVectorLayerUndoCommandAddAttribute::VlmVectorLayerUndoCommandAddAttribute( VlmVectorLayerEditBuffer *buffer, const VlmField &field )
  : VlmVectorLayerUndoCommand( buffer )
  , mField( field )
{
  if ( mBuffer )
    mFieldIndex = mBuffer->editedFields().count();
}

void VlmVectorLayerUndoCommandAddAttribute::undo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( changesBuffer() && mFieldIndex >= 0 )
    mBuffer->doDeleteAttribute( mFieldIndex );
}

void VlmVectorLayerUndoCommandAddAttribute::redo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( changesBuffer() )
    mBuffer->doAddAttribute( mField );
}

// Only the index is recorded here; the buffer's state is copied by redo(), right before the
// deletion.
VlmVectorLayerUndoCommandDeleteAttribute::VlmVectorLayerUndoCommandDeleteAttribute( VlmVectorLayerEditBuffer *buffer, int fieldIndex )
  : VlmVectorLayerUndoCommand( buffer )
  , mFieldIndex( fieldIndex )
{
}

void VlmVectorLayerUndoCommandDeleteAttribute::undo()
{
  if ( !changesBuffer() )
    return;
  const VlmVectorLayerEditCommandScope running( this );
  // Puts the containers back as a whole instead of reversing the deletion field by field, so it
  // also replaces whatever else they hold by then. That fits because later commands have already
  // been undone.
  mBuffer->mDeletedFeatureIds = mDeletedFeatureIds;
  mBuffer->mAddedFeatures = mAddedFeatures;
  mBuffer->mChangedAttributeValues = mChangedAttributeValues;
  mBuffer->mDeletedAttributeIds = mDeletedAttributeIds;
  mBuffer->mAddedAttributes = mAddedAttributes;
  mBuffer->mRenamedAttributes = mRenamedAttributes;
  emit mBuffer->attributeAdded( mFieldIndex );
  emit mBuffer->layerModified();
}

void VlmVectorLayerUndoCommandDeleteAttribute::redo()
{
  // The index is checked against the fields as they are now, since they may differ from those at
  // construction.
  if ( !changesBuffer() || mFieldIndex < 0 || mFieldIndex >= mBuffer->editedFields().count() )
    return;
  const VlmVectorLayerEditCommandScope running( this );
  // the state before the deletion, so that undo gives back the field's values exactly
  mDeletedFeatureIds = mBuffer->mDeletedFeatureIds;
  mAddedFeatures = mBuffer->mAddedFeatures;
  mChangedAttributeValues = mBuffer->mChangedAttributeValues;
  mDeletedAttributeIds = mBuffer->mDeletedAttributeIds;
  mAddedAttributes = mBuffer->mAddedAttributes;
  mRenamedAttributes = mBuffer->mRenamedAttributes;
  // Has to come after the copies above, which would otherwise lack the deleted field's values.
  mBuffer->doDeleteAttribute( mFieldIndex );
}

VlmVectorLayerUndoCommandRenameAttribute::VlmVectorLayerUndoCommandRenameAttribute( VlmVectorLayerEditBuffer *buffer, int fieldIndex, const QString &newName )
  : VlmVectorLayerUndoCommand( buffer )
  , mFieldIndex( fieldIndex )
  , mNewName( newName )
{
  // For an index out of range the old name stays empty, and that makes both undo() and redo() do
  // nothing.
  if ( mBuffer && fieldIndex >= 0 && fieldIndex < mBuffer->editedFields().count() )
    mOldName = mBuffer->editedFields().at( fieldIndex ).name();
}

void VlmVectorLayerUndoCommandRenameAttribute::undo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( changesBuffer() && !mOldName.isEmpty() )
    mBuffer->doRenameAttribute( mFieldIndex, mOldName );
}

void VlmVectorLayerUndoCommandRenameAttribute::redo()
{
  const VlmVectorLayerEditCommandScope running( this );
  if ( changesBuffer() && !mOldName.isEmpty() )
    mBuffer->doRenameAttribute( mFieldIndex, mNewName );
}
