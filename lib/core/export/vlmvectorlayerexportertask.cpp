/*
 * Exports a vector layer to another data source in the background. The constructor captures what
 * is needed from the live layer, run() writes from that capture and records an error code and
 * message, and finished() turns the outcome into one of two signals.
 */
#include "vlmvectorlayerexportertask.h"

#include "vlmfeedback.h"
#include "vlmvectorlayer.h"

VlmVectorLayerExporterTask::VlmVectorLayerExporterTask( VlmVectorLayer *layer, const QString &uri, const QString &providerKey,
    const VlmCoordinateReferenceSystem &destinationCrs, const QMap<QString, QVariant> &options, bool ownsLayer )
  : VlmTask( tr( "Exporting %1" ).arg( layer ? layer->name() : QString() ), VlmTask::CanCancel )
  , mLayer( layer )
  , mOwnsLayer( ownsLayer )
  , mDestUri( uri )
  , mDestProviderKey( providerKey )
  , mDestCrs( destinationCrs )
  , mOptions( options )
  , mOwnedFeedback( new VlmFeedback() )
  , mSnapshot( layer )
{
  // the export reads the snapshot taken here, never the live layer
  if ( mLayer )
    setDependentLayers( QList<VlmMapLayer *>() << mLayer );
  // a layer is not exported over the file it reads: asked here, where the layer is at hand
  mOwnSourceRefusal = VlmVectorLayerExporter::ownSourceRefusal( layer, uri, providerKey, options );
}

// Defined here, where VlmFeedback is a complete type: the header only forward-declares it, and the
// unique_ptr has to delete it.
VlmVectorLayerExporterTask::~VlmVectorLayerExporterTask() = default;

VlmVectorLayerExporterTask *VlmVectorLayerExporterTask::withLayerOwnership( VlmVectorLayer *layer, const QString &uri,
    const QString &providerKey, const VlmCoordinateReferenceSystem &destinationCrs, const QMap<QString, QVariant> &options )
{
  return new VlmVectorLayerExporterTask( layer, uri, providerKey, destinationCrs, options, true );
}

void VlmVectorLayerExporterTask::cancel()
{
  // exportLayer() is given this feedback, not the task, so the base class call alone would not
  // reach a running export.
  mOwnedFeedback->cancel();
  VlmTask::cancel();
}

bool VlmVectorLayerExporterTask::run()
{
  if ( !mSnapshot.isValid() )
  {
    mError = VlmVectorLayerExporter::ErrInvalidLayer;
    mErrorMessage = QStringLiteral( "Layer not valid" );
    return false;
  }
  if ( !mOwnSourceRefusal.isEmpty() )
  {
    mError = VlmVectorLayerExporter::ErrCreateDataSource;
    mErrorMessage = mOwnSourceRefusal;
    return false;
  }
  // Direct, so setProgress() runs at once on the thread reporting progress; the default type would
  // queue the call if that is not the task's thread.
  connect( mOwnedFeedback.get(), &VlmFeedback::progressChanged, this, [this]( double progress ) { setProgress( progress ); }, Qt::DirectConnection );
  mError = VlmVectorLayerExporter::exportLayer( mSnapshot, mDestUri, mDestProviderKey, mDestCrs, false, &mErrorMessage,
           mOptions, mOwnedFeedback.get() );
  return mError == VlmVectorLayerExporter::NoError;
}

void VlmVectorLayerExporterTask::finished( bool result )
{
  // The layer is deleted on the task's thread, after the export, whatever its outcome.
  if ( mOwnsLayer && mLayer )
    delete mLayer.data();

  if ( result )
    emit exportComplete();
  else
  {
    // run() stores an error whenever it returns false, so a failure that still has NoError arose
    // outside it and is reported as a cancellation.
    if ( mError == VlmVectorLayerExporter::NoError )
    {
      mError = VlmVectorLayerExporter::ErrUserCanceled;
      mErrorMessage = QStringLiteral( "Export was canceled by user" );
    }
    emit errorOccurred( mError, mErrorMessage );
  }
}
