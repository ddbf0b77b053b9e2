#ifndef VLMRASTERFILEWRITERTASK_H
#define VLMRASTERFILEWRITERTASK_H

#include "velm_core.h"
#include "vlmrasterfilewriter.h"
#include "vlmtask.h"

#include <memory>

class VlmRasterPipe;

/**
 * Writes a raster file through a raster file writer in a background task. The task owns the
 * pipe it is given and deletes it with itself.
 */
class VELM_CORE_EXPORT VlmRasterFileWriterTask : public VlmTask
{
    Q_OBJECT

  public:
    //! A task writing the output of \a pipe (taken over) with \a writer, \a columns x \a rows
    //! pixels over \a outputExtent in \a crs.
    VlmRasterFileWriterTask( const VlmRasterFileWriter &writer, VlmRasterPipe *pipe, int columns, int rows,
                             const VlmRectangle &outputExtent, const VlmCoordinateReferenceSystem &crs );
    ~VlmRasterFileWriterTask() override;

    void cancel() override;

  signals:
    //! Writing completed; \a outputUrl is the file or directory written.
    void writeComplete( const QString &outputUrl );
    //! An error prevented the file from being written, or the task was canceled.
    void errorOccurred( int error );

  protected:
    bool run() override;
    void finished( bool result ) override;

  private:
    VlmRasterFileWriter mWriter;
    int mRows = 0;
    int mColumns = 0;
    VlmRectangle mExtent;
    VlmCoordinateReferenceSystem mCrs;
    std::unique_ptr< VlmRasterPipe > mPipe;
    QString mDestFileName;
    std::unique_ptr< VlmRasterBlockFeedback > mFeedback;
    VlmRasterFileWriter::WriterError mError = VlmRasterFileWriter::NoError;
};

#endif // VLMRASTERFILEWRITERTASK_H
