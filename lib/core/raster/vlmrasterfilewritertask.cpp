/*
 * Carries one raster write through a background task: run() passes the stored pipe and sizes to
 * the writer and keeps its error code, which finished() turns into a signal. The feedback object
 * links both sides, taking cancel() in and bringing progress out.
 */
#include "vlmrasterfilewritertask.h"
#include "vlmrasterpipe.h"

VlmRasterFileWriterTask::VlmRasterFileWriterTask( const VlmRasterFileWriter &writer, VlmRasterPipe *pipe, int columns, int rows,
                                                  const VlmRectangle &outputExtent, const VlmCoordinateReferenceSystem &crs )
  : VlmTask( tr( "Saving %1" ).arg( writer.outputUrl() ), VlmTask::CanCancel )
  , mWriter( writer )
  , mRows( rows )
  , mColumns( columns )
  , mExtent( outputExtent )
  , mCrs( crs )
  , mPipe( pipe )
  , mDestFileName( writer.outputUrl() )
  , mFeedback( new VlmRasterBlockFeedback() )
{
}

VlmRasterFileWriterTask::~VlmRasterFileWriterTask() = default;

void VlmRasterFileWriterTask::cancel()
{
  mFeedback->cancel();
  VlmTask::cancel();
}

bool VlmRasterFileWriterTask::run()
{
  // Direct, so that progress is set at once in the writing thread.
  connect( mFeedback.get(), &VlmFeedback::progressChanged, this, [this]( double progress ) { setProgress( progress ); }, Qt::DirectConnection );
  mError = mWriter.writeRaster( mPipe.get(), mColumns, mRows, mExtent, mCrs, mFeedback.get() );
  return mError == VlmRasterFileWriter::NoError;
}

void VlmRasterFileWriterTask::finished( bool result )
{
  // NoError with a false result means that run() recorded no error; this is reported as canceled.
  if ( result )
    emit writeComplete( mDestFileName );
  else
    emit errorOccurred( mError == VlmRasterFileWriter::NoError ? VlmRasterFileWriter::WriteCanceled : mError );
}
