#include "vlmvectorfilewritertask.h"

#include "vlmfeedback.h"
#include "vlmvectorfilewriteraccess_p.h"
#include "vlmvectorlayer.h"

VlmVectorFileWriterTask::VlmVectorFileWriterTask( VlmVectorLayer *layer, const QString &fileName,
    const VlmVectorFileWriter::SaveVectorOptions &options )
  : VlmTask( tr( "Saving %1" ).arg( fileName ), VlmTask::CanCancel )
  , mLayer( layer )
  , mDestFileName( fileName )
  , mOwnedFeedback( new VlmFeedback() )
  , mOptions( options )
  , mSnapshot( layer )
{
  // The task reports progress and cancellation through its own feedback; a feedback object of
  // the options is told of cancellation too.
  // What the write reads of the layer is taken here, on the layer's thread: the worker never
  // touches the layer, which may be edited, rolled back, restyled or deleted meanwhile.
  if ( mLayer )
    setDependentLayers( QList<VlmMapLayer *>() << mLayer );
  // a layer is not written over the file it reads: asked here, where the layer is at hand
  mOwnSourceRefusal = VlmVectorFileWriterAccess::ownSourceRefusal( layer, fileName, options );
}

VlmVectorFileWriterTask::~VlmVectorFileWriterTask() = default;

void VlmVectorFileWriterTask::cancel()
{
  mOwnedFeedback->cancel();
  VlmTask::cancel();
}

bool VlmVectorFileWriterTask::run()
{
  if ( !mSnapshot.isValid() )
  {
    mError = VlmVectorFileWriter::ErrInvalidLayer;
    mErrorMessage = QStringLiteral( "Layer not valid" );
    return false;
  }
  if ( !mOwnSourceRefusal.isEmpty() )
  {
    mError = VlmVectorFileWriter::ErrCreateDataSource;
    mErrorMessage = mOwnSourceRefusal;
    return false;
  }
  connect( mOwnedFeedback.get(), &VlmFeedback::progressChanged, this, [this]( double progress ) { setProgress( progress ); }, Qt::DirectConnection );
  VlmFeedback *userFeedback = mOptions.feedback;
  if ( userFeedback )
    connect( mOwnedFeedback.get(), &VlmFeedback::canceled, userFeedback, &VlmFeedback::cancel, Qt::DirectConnection );
  VlmVectorFileWriter::SaveVectorOptions options = mOptions;
  options.feedback = mOwnedFeedback.get();
  if ( userFeedback && userFeedback->isCanceled() )
    mOwnedFeedback->cancel();
  mError = VlmVectorFileWriter::writeAsVectorFormat( mSnapshot, mDestFileName, options, &mNewFilename, &mErrorMessage );
  return mError == VlmVectorFileWriter::NoError;
}

void VlmVectorFileWriterTask::finished( bool result )
{
  if ( result )
    emit writeComplete( mNewFilename.isEmpty() ? mDestFileName : mNewFilename );
  else
  {
    if ( mError == VlmVectorFileWriter::NoError )
    {
      mError = VlmVectorFileWriter::Canceled;
      mErrorMessage = QStringLiteral( "Writing was canceled" );
    }
    emit errorOccurred( mError, mErrorMessage );
  }
}
