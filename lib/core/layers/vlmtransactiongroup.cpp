#include "vlmtransactiongroup.h"

#include "vlmtransaction.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"

VlmTransactionGroup::VlmTransactionGroup( QObject *parent )
  : QObject( parent )
{
}

VlmTransactionGroup::~VlmTransactionGroup()
{
  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
    disconnect( layer, nullptr, this, nullptr );
}

bool VlmTransactionGroup::addLayer( VlmVectorLayer *layer )
{
  if ( !layer || !VlmTransaction::supportsTransaction( layer ) )
    return false;
  if ( mLayers.contains( layer ) )
    return true;
  const QString connString = VlmTransaction::connectionStringOf( layer );
  if ( mConnString.isEmpty() )
  {
    mConnString = connString;
    mProviderKey = layer->providerType();
  }
  else if ( connString != mConnString || layer->providerType() != mProviderKey )
    return false;
  // a layer that edits already, or while the group's transaction runs, cannot join
  if ( layer->isEditable() || mTransaction )
    return false;
  mLayers.insert( layer );
  connect( layer, &VlmVectorLayer::beforeEditingStarted, this, &VlmTransactionGroup::onEditingStarted );
  connect( layer, &VlmVectorLayer::beforeCommitChanges, this, &VlmTransactionGroup::onCommitChanges );
  connect( layer, &VlmVectorLayer::beforeRollBack, this, &VlmTransactionGroup::onRollback );
  connect( layer, &VlmVectorLayer::editingStopped, this, &VlmTransactionGroup::onEditingStopped );
  connect( layer, &QObject::destroyed, this, [this, layer] { mLayers.remove( layer ); } );
  return true;
}

bool VlmTransactionGroup::modified() const
{
  for ( const VlmVectorLayer *layer : mLayers )
    if ( layer->isModified() )
      return true;
  return false;
}

void VlmTransactionGroup::onEditingStarted()
{
  if ( mEditingStarting || mTransaction )
    return;
  VlmTransaction *transaction = VlmTransaction::create( mConnString, mProviderKey );
  if ( !transaction )
    return;
  mTransaction.reset( transaction );
  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
    mTransaction->addLayer( layer );
  QString error;
  if ( !mTransaction->begin( error ) )
  {
    mTransaction.reset();
    emit commitError( error );
    return;
  }
  // the others follow the layer that started (it starts itself when this returns)
  mEditingStarting = true;
  VlmVectorLayer *starting = qobject_cast<VlmVectorLayer *>( sender() );
  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
    if ( layer != starting && !layer->isEditable() )
      layer->startEditing();
  mEditingStarting = false;
}

void VlmTransactionGroup::onCommitChanges()
{
  if ( mEditingStopping || !mTransaction )
    return;
  mEditingStopping = true;
  // The file holds the edits before any layer leaves editing: when the commit fails, every layer
  // goes on editing with its edits (still in the transaction) and the committing layer's
  // commitChanges() fails with the reason.
  QString error;
  if ( mTransaction->commitEditing( error ) )
  {
    mPendingCommit = true;
    VlmVectorLayer *committing = qobject_cast<VlmVectorLayer *>( sender() );
    for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
      if ( layer != committing && layer->isEditable() )
        layer->commitChanges();
  }
  else
    emit commitError( error );
  mEditingStopping = false;
}

void VlmTransactionGroup::onRollback()
{
  if ( mEditingStopping || !mTransaction )
    return;
  mEditingStopping = true;
  mPendingRollback = true;
  VlmVectorLayer *rolling = qobject_cast<VlmVectorLayer *>( sender() );
  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
    if ( layer != rolling && layer->isEditable() )
      layer->rollBack();
  mEditingStopping = false;
}

void VlmTransactionGroup::onEditingStopped()
{
  // the transaction ends once the last layer has left editing
  if ( mEditingStopping || !mTransaction )
    return;
  for ( const VlmVectorLayer *layer : std::as_const( mLayers ) )
    if ( layer->isEditable() )
      return;
  finishTransaction( mPendingCommit && !mPendingRollback );
}

void VlmTransactionGroup::finishTransaction( bool commit )
{
  mPendingCommit = false;
  mPendingRollback = false;
  if ( !mTransaction->isActive() )
  {
    // committed already, while the layers were editing
    mTransaction.reset();
    return;
  }
  QString error;
  const bool ok = commit ? mTransaction->commit( error ) : mTransaction->rollback( error );
  if ( !ok )
  {
    emit commitError( error );
    if ( commit )
    {
      // nothing is written: the transaction is rolled back rather than left open
      QString ignored;
      mTransaction->rollback( ignored );
    }
  }
  mTransaction.reset();
}
