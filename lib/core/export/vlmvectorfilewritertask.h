#ifndef VLMVECTORFILEWRITERTASK_H
#define VLMVECTORFILEWRITERTASK_H

#include "velm_core.h"
#include "vlmtask.h"
#include "vlmvectorfilewriter.h"
#include "vlmvectorlayersnapshot.h"

#include <QPointer>
#include <memory>

class VlmVectorLayer;
class VlmFeedback;

/**
 * Saves a vector layer to a file with the vector file writer in a background task.
 */
class VELM_CORE_EXPORT VlmVectorFileWriterTask : public VlmTask
{
    Q_OBJECT

  public:
    //! A task saving \a layer to \a fileName with \a options.
    VlmVectorFileWriterTask( VlmVectorLayer *layer, const QString &fileName, const VlmVectorFileWriter::SaveVectorOptions &options );
    ~VlmVectorFileWriterTask() override;

    void cancel() override;

  signals:
    //! The layer was written to \a newFilename.
    void writeComplete( const QString &newFilename );
    //! An error prevented the file from being written, or the task was canceled.
    void errorOccurred( int error, const QString &errorMessage );

  protected:
    bool run() override;
    void finished( bool result ) override;

  private:
    QPointer<VlmVectorLayer> mLayer;
    QString mDestFileName;
    std::unique_ptr<VlmFeedback> mOwnedFeedback;
    VlmVectorFileWriter::WriterError mError = VlmVectorFileWriter::NoError;
    QString mNewFilename;
    QString mErrorMessage;
    //! Why the layer cannot be written to the file (the file it reads), or empty.
    QString mOwnSourceRefusal;
    VlmVectorFileWriter::SaveVectorOptions mOptions;
    //! The layer as it was when the task was made.
    VlmVectorLayerSnapshot mSnapshot;
};

#endif // VLMVECTORFILEWRITERTASK_H
