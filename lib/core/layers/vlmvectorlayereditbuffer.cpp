#include "vlmvectorlayereditbuffer.h"

#include "vlmmessagelog.h"
#include "vlmmemoryprovider.h"
#include "vlmogrprovider.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerundocommand.h"

#include <QUndoStack>

#include <algorithm>
#include <limits>

namespace
{
  //! The index that field \a providerIdx of the provider has once the fields \a deleted are gone.
  int shiftedIndex( const QList<int> &deleted, int providerIdx )
  {
    return providerIdx - static_cast<int>( std::count_if( deleted.begin(), deleted.end(), [providerIdx]( int d ) { return d < providerIdx; } ) );
  }

  /**
   * Whether \a provider takes the edits that \a capability names. An edit it cannot take is
   * refused when it is made, and the reason goes to the message log: \a what names the edit
   * (called only then).
   */
  template<typename What>
  bool takes( const VlmVectorDataProvider *provider, const VlmVectorLayer *layer, VlmVectorDataProvider::Capability capability, What what )
  {
    if ( !provider )
      return false;
    if ( provider->capabilities() & capability )
      return true;
    const QString storage = provider->storageType().isEmpty() ? provider->name() : provider->storageType();
    VlmMessageLog::logMessage( QObject::tr( "%1: %2 refused: the layer's data source (%3) cannot take this edit" )
                               .arg( layer ? layer->name() : QString(), what(), storage ), QObject::tr( "Editing" ), Velm::Warning );
    return false;
  }
} // namespace

VlmVectorLayerEditBuffer::VlmVectorLayerEditBuffer( VlmVectorLayer *layer )
  : L( layer )
{
}

void VlmVectorLayerEditBuffer::pushCommand( VlmVectorLayerUndoCommand *command )
{
  if ( L )
  {
    // a slot of the stack's own signals may remove the layer while the push is running
    const VlmMapLayerInUse inUse( L );
    L->undoStack()->push( command );
    editPushed( L );
  }
  else
  {
    command->redo();
    delete command;
  }
}

void VlmVectorLayerEditBuffer::editPushed( VlmVectorLayer *layer )
{
  // A slot of the command's signals may have asked for a rollback: it is done now that the
  // command returned (a push inside an edit command of the caller changes no index).
  layer->runPendingRollBack();
  // A slot that ended editing (a commit) leaves the command pushed onto the cleared stack:
  // it must not be undone into a buffer that no longer edits.
  if ( !layer->isEditable() && layer->undoStack()->count() > 0 )
    layer->undoStack()->clear();
}

bool VlmVectorLayerEditBuffer::acceptsEdits() const
{
  // a buffer whose layer left editing mode (a slot of the previous edit rolled back) takes
  // no more edits, nor one whose layer is writing its commit or waits for a rollback
  return !L || ( L->isEditable() && L->editBuffer() == this && !L->refusesEdit() );
}

VlmVectorDataProvider *VlmVectorLayerEditBuffer::provider() const
{
  return L ? L->dataProvider() : nullptr;
}

bool VlmVectorLayerEditBuffer::refusedAfterAnotherWriter() const
{
  // the same check as the commit's, made when the edit is made: an edit that the commit would
  // refuse does not show on the feature that its id names now
  VlmOgrProvider *ogr = qobject_cast<VlmOgrProvider *>( provider() );
  const QString reason = ogr ? ogr->editByIdRefusal() : QString();
  if ( reason.isEmpty() )
    return false;
  VlmMessageLog::logMessage( reason, tr( "Editing" ), Velm::Warning );
  ogr->pushError( reason );
  return true;
}

bool VlmVectorLayerEditBuffer::isModified() const
{
  return !mDeletedFeatureIds.isEmpty() || !mAddedFeatures.isEmpty() || !mChangedAttributeValues.isEmpty()
         || !mDeletedAttributeIds.isEmpty() || !mAddedAttributes.isEmpty() || !mRenamedAttributes.isEmpty()
         || !mChangedGeometries.isEmpty();
}

QList<int> VlmVectorLayerEditBuffer::keptProviderIndexes() const
{
  QList<int> kept;
  const int count = provider() ? provider()->fields().count() : 0;
  for ( int i = 0; i < count; ++i )
    if ( !mDeletedAttributeIds.contains( i ) )
      kept << i;
  return kept;
}

VlmFields VlmVectorLayerEditBuffer::editedFields() const
{
  VlmFields fields;
  const VlmFields providerFields = provider() ? provider()->fields() : VlmFields();
  for ( int i : keptProviderIndexes() )
  {
    VlmField field = providerFields.at( i );
    if ( mRenamedAttributes.contains( i ) )
      field.setName( mRenamedAttributes.value( i ) );
    fields.append( field, VlmFields::OriginProvider, i );
  }
  for ( int i = 0; i < mAddedAttributes.size(); ++i )
    fields.append( mAddedAttributes.at( i ), VlmFields::OriginEdit, i );
  return fields;
}

void VlmVectorLayerEditBuffer::updateFeatureGeometry( VlmFeature &f ) const
{
  const auto it = mChangedGeometries.constFind( f.id() );
  if ( it != mChangedGeometries.constEnd() )
    f.setGeometry( it.value() );
}

void VlmVectorLayerEditBuffer::updateChangedAttributes( VlmFeature &f ) const
{
  const auto it = mChangedAttributeValues.constFind( f.id() );
  if ( it == mChangedAttributeValues.constEnd() )
    return;
  VlmAttributes attrs = f.attributes();
  for ( auto v = it.value().constBegin(); v != it.value().constEnd(); ++v )
    if ( v.key() >= 0 && v.key() < attrs.size() )
      attrs[v.key()] = v.value();
  f.setAttributes( attrs );
}

void VlmVectorLayerEditBuffer::applyEdits( VlmFeature &f ) const
{
  const VlmFields fields = editedFields();
  if ( !mDeletedAttributeIds.isEmpty() || !mAddedAttributes.isEmpty() || !mRenamedAttributes.isEmpty() )
  {
    const VlmAttributes old = f.attributes();
    VlmAttributes attrs;
    for ( int i : keptProviderIndexes() )
      attrs << ( i < old.size() ? old.at( i ) : QVariant() );
    for ( int i = 0; i < mAddedAttributes.size(); ++i )
      attrs << QVariant();
    f.setFields( fields, false );
    f.setAttributes( attrs );
  }
  else
    f.setFields( fields, false );
  updateChangedAttributes( f );
  updateFeatureGeometry( f );
}

bool VlmVectorLayerEditBuffer::addFeature( VlmFeature &f )
{
  if ( !acceptsEdits() )
    return false;
  if ( !takes( provider(), L, VlmVectorDataProvider::AddFeatures, [] { return tr( "adding a feature" ); } ) )
    return false;
  const VlmFields fields = editedFields();
  if ( f.attributes().size() > fields.count() )
    return false;
  VlmAttributes attrs = f.attributes();
  while ( attrs.size() < fields.count() )
    attrs << QVariant();
  f.setFields( fields, false );
  f.setAttributes( attrs );
  pushCommand( new VlmVectorLayerUndoCommandAddFeature( this, f ) );
  return true;
}

bool VlmVectorLayerEditBuffer::addFeatures( QList<VlmFeature> &features )
{
  bool result = true;
  for ( VlmFeature &f : features )
    result = addFeature( f ) && result;
  return result;
}

bool VlmVectorLayerEditBuffer::providerStores( VlmFeatureId fid ) const
{
  // a feature that the subset string hides is still the provider's: it can be deleted, as it
  // can be changed
  return provider()->storesFeature( fid );
}

bool VlmVectorLayerEditBuffer::deleteFeature( VlmFeatureId fid )
{
  if ( !acceptsEdits() )
    return false;
  if ( !takes( provider(), L, VlmVectorDataProvider::DeleteFeatures, [fid] { return tr( "deleting feature %1" ).arg( fid ); } ) )
    return false;
  if ( !mAddedFeatures.contains( fid ) )
  {
    if ( fid < 0 || mDeletedFeatureIds.contains( fid ) || !providerStores( fid ) || refusedAfterAnotherWriter() )
      return false;
  }
  pushCommand( new VlmVectorLayerUndoCommandDeleteFeature( this, fid ) );
  return true;
}

bool VlmVectorLayerEditBuffer::deleteFeatures( const VlmFeatureIds &fids )
{
  bool result = !fids.isEmpty();
  for ( VlmFeatureId fid : fids )
    result = deleteFeature( fid ) && result;
  return result;
}

bool VlmVectorLayerEditBuffer::changeGeometry( VlmFeatureId fid, const VlmGeometry &geom )
{
  if ( !acceptsEdits() )
    return false;
  if ( !provider() || mDeletedFeatureIds.contains( fid ) )
    return false;
  if ( !mAddedFeatures.contains( fid ) && ( fid < 0 || !takes( provider(), L, VlmVectorDataProvider::ChangeGeometries, [fid] { return tr( "changing the geometry of feature %1" ).arg( fid ); } )
       || refusedAfterAnotherWriter() ) )
    return false;
  pushCommand( new VlmVectorLayerUndoCommandChangeGeometry( this, fid, geom ) );
  return true;
}

bool VlmVectorLayerEditBuffer::changeAttributeValue( VlmFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue )
{
  if ( !acceptsEdits() )
    return false;
  if ( !provider() || mDeletedFeatureIds.contains( fid ) || field < 0 || field >= editedFields().count() )
    return false;
  if ( !mAddedFeatures.contains( fid ) && ( fid < 0 || !takes( provider(), L, VlmVectorDataProvider::ChangeAttributeValues, [fid] { return tr( "changing an attribute of feature %1" ).arg( fid ); } )
       || refusedAfterAnotherWriter() ) )
    return false;
  pushCommand( new VlmVectorLayerUndoCommandChangeAttribute( this, fid, field, newValue, oldValue ) );
  return true;
}

bool VlmVectorLayerEditBuffer::changeAttributeValues( VlmFeatureId fid, const VlmAttributeMap &newValues, const VlmAttributeMap &oldValues )
{
  bool result = true;
  for ( auto it = newValues.constBegin(); it != newValues.constEnd(); ++it )
    result = changeAttributeValue( fid, it.key(), it.value(), oldValues.value( it.key() ) ) && result;
  return result;
}

bool VlmVectorLayerEditBuffer::addAttribute( const VlmField &field )
{
  if ( !acceptsEdits() )
    return false;
  if ( provider() && !( provider()->capabilities() & VlmVectorDataProvider::AddAttributes ) )
  {
    // a format that cannot hold the field says why at once, rather than at every commit
    VlmOgrProvider *ogr = qobject_cast<VlmOgrProvider *>( provider() );
    const QString reason = ogr ? ogr->fieldAdditionRefusal() : QString();
    if ( !reason.isEmpty() )
    {
      VlmMessageLog::logMessage( reason, tr( "Editing" ), Velm::Warning );
      ogr->pushError( reason );
    }
    return false;
  }
  if ( !provider() || field.name().isEmpty() || editedFields().lookupField( field.name() ) >= 0 || refusedAfterAnotherWriter() )
    return false;
  pushCommand( new VlmVectorLayerUndoCommandAddAttribute( this, field ) );
  return true;
}

void VlmVectorLayerEditBuffer::doAddAttribute( const VlmField &field )
{
  mAddedAttributes.append( field );
  const int index = editedFields().count() - 1;
  for ( auto it = mAddedFeatures.begin(); it != mAddedFeatures.end(); ++it )
  {
    VlmAttributes attrs = it->attributes();
    attrs << QVariant();
    it->setFields( editedFields(), false );
    it->setAttributes( attrs );
  }
  emit attributeAdded( index );
  emit layerModified();
}

bool VlmVectorLayerEditBuffer::deleteAttribute( int attr )
{
  if ( !acceptsEdits() )
    return false;
  const QList<int> kept = keptProviderIndexes();
  if ( !provider() || attr < 0 || attr >= kept.size() + mAddedAttributes.size() )
    return false;
  if ( attr < kept.size() && ( !( provider()->capabilities() & VlmVectorDataProvider::DeleteAttributes ) || refusedAfterAnotherWriter() ) )
    return false;
  pushCommand( new VlmVectorLayerUndoCommandDeleteAttribute( this, attr ) );
  return true;
}

void VlmVectorLayerEditBuffer::doDeleteAttribute( int attr )
{
  const QList<int> kept = keptProviderIndexes();
  if ( attr < kept.size() )
  {
    mDeletedAttributeIds.append( kept.at( attr ) );
    std::sort( mDeletedAttributeIds.begin(), mDeletedAttributeIds.end() );
    mRenamedAttributes.remove( kept.at( attr ) );
  }
  else
    mAddedAttributes.removeAt( attr - kept.size() );

  // the later fields move down by one in the edited values and the added features
  for ( auto it = mChangedAttributeValues.begin(); it != mChangedAttributeValues.end(); )
  {
    VlmAttributeMap moved;
    for ( auto v = it->constBegin(); v != it->constEnd(); ++v )
      if ( v.key() != attr )
        moved.insert( v.key() > attr ? v.key() - 1 : v.key(), v.value() );
    if ( moved.isEmpty() )
      it = mChangedAttributeValues.erase( it );
    else
    {
      *it = moved;
      ++it;
    }
  }
  const VlmFields fields = editedFields();
  for ( auto it = mAddedFeatures.begin(); it != mAddedFeatures.end(); ++it )
  {
    VlmAttributes attrs = it->attributes();
    if ( attr < attrs.size() )
      attrs.removeAt( attr );
    it->setFields( fields, false );
    it->setAttributes( attrs );
  }
  emit attributeDeleted( attr );
  emit layerModified();
}

bool VlmVectorLayerEditBuffer::renameAttribute( int attr, const QString &newName )
{
  if ( !acceptsEdits() )
    return false;
  const QList<int> kept = keptProviderIndexes();
  if ( !provider() || attr < 0 || attr >= kept.size() + mAddedAttributes.size() || newName.isEmpty() )
    return false;
  const VlmFields fields = editedFields();
  const int existing = fields.lookupField( newName );
  if ( existing >= 0 && existing != attr )
    return false;
  if ( attr < kept.size() && ( !( provider()->capabilities() & VlmVectorDataProvider::RenameAttributes ) || refusedAfterAnotherWriter() ) )
    return false;
  pushCommand( new VlmVectorLayerUndoCommandRenameAttribute( this, attr, newName ) );
  return true;
}

QString VlmVectorLayerEditBuffer::doRenameAttribute( int attr, const QString &newName )
{
  const QList<int> kept = keptProviderIndexes();
  const QString oldName = editedFields().at( attr ).name();
  if ( attr < kept.size() )
  {
    if ( newName == provider()->fields().at( kept.at( attr ) ).name() )
      mRenamedAttributes.remove( kept.at( attr ) );
    else
      mRenamedAttributes.insert( kept.at( attr ), newName );
  }
  else
    mAddedAttributes[attr - kept.size()].setName( newName );
  emit attributeRenamed( attr, newName );
  emit layerModified();
  return oldName;
}

bool VlmVectorLayerEditBuffer::commitChanges( QStringList &commitErrors )
{
  VlmVectorDataProvider *p = provider();
  if ( !p )
  {
    commitErrors << tr( "ERROR: no provider" );
    return false;
  }
  if ( !isModified() )
    return true;
  p->clearErrors();

  const QList<int> kept = keptProviderIndexes();
  const int providerCount = p->fields().count();
  // layer field index to the provider's index once the added fields exist
  auto providerIndex = [&]( int layerIndex ) { return layerIndex < kept.size() ? kept.at( layerIndex ) : providerCount + layerIndex - kept.size(); };

  VlmOgrProvider *ogr = qobject_cast<VlmOgrProvider *>( p );
  if ( ogr )
  {
    // a value that a field of the file cannot hold refuses the commit before anything is
    // written, also where the format has no transaction to undo the stages written before
    QList<VlmFeature> added;
    for ( const VlmFeature &f : std::as_const( mAddedFeatures ) )
    {
      VlmFeature copy( f );
      VlmAttributes attrs;
      attrs.resize( providerCount + mAddedAttributes.size() );
      for ( int i = 0; i < f.attributes().size(); ++i )
        attrs[providerIndex( i )] = f.attributes().at( i );
      copy.setAttributes( attrs );
      added << copy;
    }
    VlmChangedAttributesMap changes;
    for ( auto it = mChangedAttributeValues.constBegin(); it != mChangedAttributeValues.constEnd(); ++it )
      for ( auto v = it->constBegin(); v != it->constEnd(); ++v )
        changes[it.key()].insert( providerIndex( v.key() ), v.value() );
    QStringList problems;
    const bool namesFit = ogr->checkFieldNames( mRenamedAttributes, mDeletedAttributeIds, mAddedAttributes, problems );
    if ( !namesFit )
    {
      commitErrors << tr( "ERROR: %n field name(s) cannot be written, nothing was committed.", nullptr, problems.size() );
      for ( const QString &e : std::as_const( problems ) )
      {
        commitErrors << QStringLiteral( "    %1" ).arg( e );
        VlmMessageLog::logMessage( e, tr( "Editing" ), Velm::Critical );
      }
      return false;
    }
    if ( !ogr->checkEditValues( mAddedAttributes, added, changes, problems ) )
    {
      commitErrors << tr( "ERROR: %n value(s) cannot be written, nothing was committed.", nullptr, problems.size() );
      for ( const QString &e : std::as_const( problems ) )
      {
        commitErrors << QStringLiteral( "    %1" ).arg( e );
        VlmMessageLog::logMessage( e, tr( "Editing" ), Velm::Critical );
      }
      return false;
    }
    ogr->takeWriteWarnings();
  }
  const bool transaction = ogr && ogr->startEditTransaction();
  if ( ogr && !transaction && !ogr->editTransactionError().isEmpty() )
  {
    // the format is only written safely through a copy: without one nothing is written
    commitErrors << tr( "ERROR: nothing was committed: %1" ).arg( ogr->editTransactionError() );
    VlmMessageLog::logMessage( commitErrors.last(), tr( "Editing" ), Velm::Critical );
    return false;
  }
  if ( ogr )
  {
    // another writer changed the file since editing started: the ids of these edits may name
    // other features now (a field added goes with the other field edits)
    const bool idAddressed = !mChangedAttributeValues.isEmpty() || !mChangedGeometries.isEmpty() || !mDeletedFeatureIds.isEmpty()
                             || !mDeletedAttributeIds.isEmpty() || !mRenamedAttributes.isEmpty() || !mAddedAttributes.isEmpty();
    const QString changed = ogr->fileChangedSinceEditing( idAddressed );
    if ( !changed.isEmpty() )
    {
      if ( transaction )
        ogr->finishEditTransaction( false );
      commitErrors << tr( "ERROR: %1" ).arg( changed );
      VlmMessageLog::logMessage( changed, tr( "Editing" ), Velm::Critical );
      return false;
    }
  }
  // a memory layer's store goes back to what it held when a stage fails
  VlmMemoryProvider *memory = qobject_cast<VlmMemoryProvider *>( p );
  if ( memory )
    memory->beginCommit();
  const bool allOrNothing = transaction || memory;
  const QString layerId = L->id();

  bool ok = true;
  // the report of this commit starts here: a commit of all or nothing that fails wrote none of it
  const int firstReportLine = commitErrors.size();
  // stages written outside a transaction are dropped from the buffer even when a later one fails
  bool attributesWritten = false, featuresWritten = false, valuesWritten = false, geometriesWritten = false, deletionsWritten = false;
  QList<VlmFeature> written;

  // the fields deleted first (their names taken again) are gone from the provider's indexes
  QList<int> earlyDeleted;
  auto shifted = [&earlyDeleted]( int providerIdx ) { return shiftedIndex( earlyDeleted, providerIdx ); };
  if ( !mAddedAttributes.isEmpty() || !mRenamedAttributes.isEmpty() || !mDeletedAttributeIds.isEmpty() )
  {
    if ( writeFieldsBeforeFeatures( p, commitErrors, earlyDeleted ) )
    {
      if ( !mAddedAttributes.isEmpty() || !mRenamedAttributes.isEmpty() )
        commitErrors << tr( "SUCCESS: %n attribute(s) added.", nullptr, mAddedAttributes.size() );
      attributesWritten = true;
    }
    else
      ok = false;
  }
  const int countBeforeAdded = providerCount - earlyDeleted.size();
  auto writtenIndex = [&]( int layerIndex ) { return layerIndex < kept.size() ? shifted( kept.at( layerIndex ) ) : countBeforeAdded + layerIndex - kept.size(); };
  if ( ok && !mAddedFeatures.isEmpty() )
  {
    for ( const VlmFeature &f : std::as_const( mAddedFeatures ) )
    {
      VlmFeature copy( f );
      VlmAttributes attrs;
      attrs.resize( countBeforeAdded + mAddedAttributes.size() );
      for ( int i = 0; i < f.attributes().size(); ++i )
        attrs[writtenIndex( i )] = f.attributes().at( i );
      copy.setFields( p->fields(), false );
      copy.setAttributes( attrs );
      written << copy;
    }
    if ( p->addFeatures( written ) )
    {
      commitErrors << tr( "SUCCESS: %n feature(s) added.", nullptr, written.size() );
      featuresWritten = true;
    }
    else
    {
      commitErrors << tr( "ERROR: %n feature(s) not added.", nullptr, written.size() );
      for ( const QString &e : p->errors() )
        commitErrors << tr( "Provider errors:" ) << QStringLiteral( "    %1" ).arg( e );
      ok = false;
    }
  }
  if ( ok && !mChangedAttributeValues.isEmpty() )
  {
    VlmChangedAttributesMap values;
    for ( auto it = mChangedAttributeValues.constBegin(); it != mChangedAttributeValues.constEnd(); ++it )
      for ( auto v = it->constBegin(); v != it->constEnd(); ++v )
        values[it.key()].insert( writtenIndex( v.key() ), v.value() );
    if ( p->changeAttributeValues( values ) )
    {
      commitErrors << tr( "SUCCESS: %n attribute value(s) changed.", nullptr, values.size() );
      valuesWritten = true;
    }
    else
    {
      commitErrors << tr( "ERROR: %n attribute value change(s) not applied.", nullptr, values.size() );
      ok = false;
    }
  }
  if ( ok && !mChangedGeometries.isEmpty() )
  {
    if ( p->changeGeometryValues( mChangedGeometries ) )
    {
      commitErrors << tr( "SUCCESS: %n geometries were changed.", nullptr, mChangedGeometries.size() );
      geometriesWritten = true;
    }
    else
    {
      commitErrors << tr( "ERROR: %n geometries not changed.", nullptr, mChangedGeometries.size() );
      ok = false;
    }
  }
  if ( ok && !mDeletedFeatureIds.isEmpty() )
  {
    if ( p->deleteFeatures( mDeletedFeatureIds ) )
    {
      commitErrors << tr( "SUCCESS: %n feature(s) deleted.", nullptr, mDeletedFeatureIds.size() );
      deletionsWritten = true;
    }
    else
    {
      commitErrors << tr( "ERROR: %n feature(s) not deleted.", nullptr, mDeletedFeatureIds.size() );
      ok = false;
    }
  }
  if ( ok && !mDeletedAttributeIds.isEmpty() )
  {
    VlmAttributeIds ids;
    for ( int idx : std::as_const( mDeletedAttributeIds ) )
      if ( !earlyDeleted.contains( idx ) )
        ids.insert( shifted( idx ) );
    if ( ids.isEmpty() || p->deleteAttributes( ids ) )
      commitErrors << tr( "SUCCESS: %n attribute(s) deleted.", nullptr, mDeletedAttributeIds.size() );
    else
    {
      commitErrors << tr( "ERROR: %n attribute(s) not deleted.", nullptr, ids.size() );
      ok = false;
    }
  }

  if ( transaction && !ogr->finishEditTransaction( ok ) && ok )
  {
    commitErrors << tr( "ERROR: the transaction could not be committed" );
    ok = false;
  }
  if ( memory )
  {
    if ( ok )
      memory->endCommit();
    else
      memory->rollBackCommit();
  }
  if ( !ok )
  {
    if ( !allOrNothing )
    {
      // without a transaction the written stages stay written: keep only what is left
      if ( attributesWritten )
      {
        mAddedAttributes.clear();
        mRenamedAttributes.clear();
      }
      if ( !earlyDeleted.isEmpty() )
      {
        // the fields deleted first are gone, and the provider's later fields moved down
        VlmAttributeList remaining;
        for ( int idx : std::as_const( mDeletedAttributeIds ) )
          if ( !earlyDeleted.contains( idx ) )
            remaining << shifted( idx );
        mDeletedAttributeIds = remaining;
        QMap<int, QString> renames;
        for ( auto it = mRenamedAttributes.constBegin(); it != mRenamedAttributes.constEnd(); ++it )
          renames.insert( shifted( it.key() ), it.value() );
        mRenamedAttributes = renames;
      }
      if ( featuresWritten )
        mAddedFeatures.clear();
      if ( valuesWritten )
        mChangedAttributeValues.clear();
      if ( geometriesWritten )
        mChangedGeometries.clear();
      if ( deletionsWritten )
        mDeletedFeatureIds.clear();
    }
    if ( ogr )
    {
      for ( const QString &w : ogr->takeWriteWarnings() )
      {
        commitErrors << tr( "WARNING: %1" ).arg( w );
        VlmMessageLog::logMessage( w, tr( "Editing" ), Velm::Warning );
      }
    }
    if ( allOrNothing )
    {
      // the stages that succeeded were rolled back with the rest: none of them is written
      for ( int i = commitErrors.size() - 1; i >= firstReportLine; --i )
        if ( commitErrors.at( i ).startsWith( QLatin1String( "SUCCESS: " ) ) )
          commitErrors.removeAt( i );
      commitErrors << tr( "ERROR: nothing of the commit was written" );
    }
    // each reason of the provider once (a stage may have listed it already)
    QStringList reasons;
    for ( const QString &e : p->errors() )
    {
      if ( !commitErrors.contains( QStringLiteral( "    %1" ).arg( e ) ) && !reasons.contains( e ) )
        reasons << e;
    }
    if ( !reasons.isEmpty() )
    {
      commitErrors << tr( "\n     Provider errors:" );
      for ( const QString &e : std::as_const( reasons ) )
        commitErrors << QStringLiteral( "      %1" ).arg( e );
    }
    return false;
  }

  if ( ogr )
  {
    // what OGR changed while writing (a name cut to the format's length) is part of the report
    for ( const QString &w : ogr->takeWriteWarnings() )
    {
      commitErrors << tr( "WARNING: %1" ).arg( w );
      VlmMessageLog::logMessage( w, tr( "Editing" ), Velm::Warning );
    }
  }

  VlmGeometryMap geometries = mChangedGeometries;
  VlmChangedAttributesMap values = mChangedAttributeValues;
  const VlmFeatureIds deleted = mDeletedFeatureIds;
  if ( ogr )
  {
    // a format that numbers its features afresh after a deletion: the committed features are
    // reported by the ids they have now. Only this commit's deletions count: one made before
    // it straight through the provider has renumbered the file (and the ids of these edits)
    // already.
    const QList<VlmFeatureId> gone = deletionsWritten ? ogr->takeRenumberingDeletions() : QList<VlmFeatureId>();
    if ( !gone.isEmpty() )
    {
      auto renumbered = [&gone]( VlmFeatureId fid ) { return fid - ( std::lower_bound( gone.begin(), gone.end(), fid ) - gone.begin() ); };
      for ( VlmFeature &f : written )
        f.setId( renumbered( f.id() ) );
      VlmGeometryMap movedGeometries;
      for ( auto it = geometries.constBegin(); it != geometries.constEnd(); ++it )
        if ( !deleted.contains( it.key() ) )
          movedGeometries.insert( renumbered( it.key() ), it.value() );
      geometries = movedGeometries;
      VlmChangedAttributesMap movedValues;
      for ( auto it = values.constBegin(); it != values.constEnd(); ++it )
        if ( !deleted.contains( it.key() ) )
          movedValues.insert( renumbered( it.key() ), it.value() );
      values = movedValues;
    }
  }
  const QList<VlmField> addedFields = mAddedAttributes;
  const VlmAttributeList deletedFields = mDeletedAttributeIds;
  const QMap<int, QString> renamed = mRenamedAttributes;
  rollBack();
  emitCommitted( layerId, addedFields, renamed, deletedFields, written, values, geometries, deleted );
  return true;
}

void VlmVectorLayerEditBuffer::emitCommitted( const QString &layerId, const QList<VlmField> &addedFields, const QMap<int, QString> &renamedFields,
                                               const VlmAttributeList &deletedFields, const QList<VlmFeature> &addedFeatures,
                                               const VlmChangedAttributesMap &values, const VlmGeometryMap &geometries, const VlmFeatureIds &deleted )
{
  if ( !addedFields.isEmpty() )
    emit committedAttributesAdded( layerId, addedFields );
  if ( !renamedFields.isEmpty() )
    emit committedAttributesRenamed( layerId, renamedFields );
  if ( !deletedFields.isEmpty() )
    emit committedAttributesDeleted( layerId, deletedFields );
  if ( !addedFeatures.isEmpty() )
    emit committedFeaturesAdded( layerId, addedFeatures );
  if ( !values.isEmpty() )
    emit committedAttributeValuesChanges( layerId, values );
  if ( !geometries.isEmpty() )
    emit committedGeometriesChanges( layerId, geometries );
  if ( !deleted.isEmpty() )
    emit committedFeaturesRemoved( layerId, deleted );
}

bool VlmVectorLayerEditBuffer::writeFieldsBeforeFeatures( VlmVectorDataProvider *p, QStringList &commitErrors, QList<int> &earlyDeleted )
{
  const VlmFields providerFields = p->fields();
  auto sameName = []( const QString &a, const QString &b ) { return a.compare( b, Qt::CaseInsensitive ) == 0; };
  // the names the commit gives to fields: formats compare names without case
  QStringList taken;
  for ( const VlmField &f : std::as_const( mAddedAttributes ) )
    taken << f.name();
  for ( const QString &name : std::as_const( mRenamedAttributes ) )
    taken << name;
  auto isTaken = [&]( const QString &name ) { return std::any_of( taken.begin(), taken.end(), [&]( const QString &t ) { return sameName( t, name ); } ); };

  // a deleted field whose name is used again goes first
  for ( int idx : std::as_const( mDeletedAttributeIds ) )
    if ( idx >= 0 && idx < providerFields.count() && isTaken( providerFields.at( idx ).name() ) )
      earlyDeleted << idx;
  std::sort( earlyDeleted.begin(), earlyDeleted.end() );
  if ( !earlyDeleted.isEmpty() && !p->deleteAttributes( VlmAttributeIds( earlyDeleted.begin(), earlyDeleted.end() ) ) )
  {
    commitErrors << tr( "ERROR: %n attribute(s) not deleted", nullptr, earlyDeleted.size() );
    earlyDeleted.clear();
    return false;
  }
  auto shifted = [&earlyDeleted]( int providerIdx ) { return shiftedIndex( earlyDeleted, providerIdx ); };

  if ( !mRenamedAttributes.isEmpty() )
  {
    QMap<int, QString> renames;
    for ( auto it = mRenamedAttributes.constBegin(); it != mRenamedAttributes.constEnd(); ++it )
      renames.insert( shifted( it.key() ), it.value() );
    // a name that another renamed field gives up (fields swapping names), or a field's own name
    // in another case: every renamed field first takes a temporary name that no field has
    const VlmFields current = p->fields();
    bool crossing = false;
    for ( auto it = renames.constBegin(); it != renames.constEnd() && !crossing; ++it )
    {
      // a change of case alone is refused by formats that find the name taken by the field itself
      crossing = it.key() < current.count() && current.at( it.key() ).name() != it.value() && sameName( current.at( it.key() ).name(), it.value() );
      for ( int i = 0; i < current.count() && !crossing; ++i )
        crossing = i != it.key() && sameName( current.at( i ).name(), it.value() );
    }
    if ( crossing )
    {
      QMap<int, QString> temporary;
      int n = 0;
      for ( auto it = renames.constBegin(); it != renames.constEnd(); ++it )
      {
        QString name;
        do
          name = QStringLiteral( "vlm_tmp%1" ).arg( n++ );
        while ( current.lookupField( name ) >= 0 || isTaken( name ) );
        temporary.insert( it.key(), name );
      }
      if ( !p->renameAttributes( temporary ) )
      {
        commitErrors << tr( "ERROR: %n attribute(s) not renamed", nullptr, renames.size() );
        return false;
      }
    }
    if ( !p->renameAttributes( renames ) )
    {
      commitErrors << tr( "ERROR: %n attribute(s) not renamed", nullptr, renames.size() );
      return false;
    }
  }
  if ( !mAddedAttributes.isEmpty() && !p->addAttributes( mAddedAttributes ) )
  {
    commitErrors << tr( "ERROR: %n attribute(s) not added", nullptr, mAddedAttributes.size() );
    return false;
  }
  return true;
}

void VlmVectorLayerEditBuffer::rollBack()
{
  mDeletedFeatureIds.clear();
  mAddedFeatures.clear();
  mChangedAttributeValues.clear();
  mDeletedAttributeIds.clear();
  mAddedAttributes.clear();
  mRenamedAttributes.clear();
  mChangedGeometries.clear();
}

// ---- field bookkeeping helpers

void VlmVectorLayerEditBuffer::undoIndexChanged( int index )
{
  Q_UNUSED( index )
  emit layerModified();
}

void VlmVectorLayerEditBuffer::updateFields( VlmFields &fields ) const
{
  VlmFields result;
  for ( int i = 0; i < fields.count(); ++i )
  {
    if ( mDeletedAttributeIds.contains( i ) )
      continue;
    VlmField f = fields.at( i );
    if ( mRenamedAttributes.contains( i ) )
      f.setName( mRenamedAttributes.value( i ) );
    result.append( f, fields.fieldOrigin( i ), fields.fieldOriginIndex( i ) );
  }
  for ( int i = 0; i < mAddedAttributes.size(); ++i )
    result.append( mAddedAttributes.at( i ), VlmFields::OriginEdit, i );
  fields = result;
}

void VlmVectorLayerEditBuffer::updateAttributeMapIndex( VlmAttributeMap &attrs, int index, int offset ) const
{
  VlmAttributeMap updated;
  for ( auto it = attrs.constBegin(); it != attrs.constEnd(); ++it )
  {
    // Shifted in 64 bits: an index moved outside the int range cannot name a field, and the
    // int sum would overflow.
    const qint64 key = it.key() >= index ? static_cast<qint64>( it.key() ) + offset : it.key();
    if ( key < std::numeric_limits<int>::min() || key > std::numeric_limits<int>::max() )
      continue;
    updated.insert( static_cast<int>( key ), it.value() );
  }
  attrs = updated;
}

void VlmVectorLayerEditBuffer::handleAttributeAdded( int index )
{
  for ( auto it = mAddedFeatures.begin(); it != mAddedFeatures.end(); ++it )
  {
    VlmAttributes attrs = it->attributes();
    if ( index >= 0 && index <= attrs.size() )
      attrs.insert( index, QVariant() );
    it->setAttributes( attrs );
  }
  for ( auto it = mChangedAttributeValues.begin(); it != mChangedAttributeValues.end(); ++it )
    updateAttributeMapIndex( it.value(), index, 1 );
}

void VlmVectorLayerEditBuffer::handleAttributeDeleted( int index )
{
  for ( auto it = mAddedFeatures.begin(); it != mAddedFeatures.end(); ++it )
  {
    VlmAttributes attrs = it->attributes();
    if ( index >= 0 && index < attrs.size() )
      attrs.remove( index );
    it->setAttributes( attrs );
  }
  for ( auto it = mChangedAttributeValues.begin(); it != mChangedAttributeValues.end(); ++it )
  {
    it.value().remove( index );
    // no index lies above INT_MAX: nothing to shift
    if ( index < std::numeric_limits<int>::max() )
      updateAttributeMapIndex( it.value(), index + 1, -1 );
  }
}

void VlmVectorLayerEditBuffer::updateLayerFields()
{
  if ( L )
    L->updateFields();
}
