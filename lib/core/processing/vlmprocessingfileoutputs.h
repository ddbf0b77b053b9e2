#ifndef VLMPROCESSINGFILEOUTPUTS_H
#define VLMPROCESSINGFILEOUTPUTS_H

#include "velm_core.h"
#include "vlmvectorfilewriteraccess_p.h"

#include <QList>
#include <QPair>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>


class VlmVectorFileWriter;

/**
 * The files that feature sinks write during one run of an algorithm. A file sink writes
 * through a VlmVectorFileWriter, which writes the new file beside its destination; the
 * finished file is closed, read back and put in place only when the run succeeds (commit()),
 * so that a cancelled or failed run leaves the destination as it was, or does not create it
 * (discard()).
 *
 * The sinks of a run also count here the features they could not write, for the run's report,
 * and find the files that the run reads, which they do not write over.
 *
 * A sink made outside a run (no collector in its context) publishes its file when it is
 * deleted. Not part of the library's interface: the bindings do not see it.
 */
class VELM_CORE_EXPORT VlmProcessingFileOutputs
{
  public:
    //! One file being written: its destination and the writer that writes it.
    class VELM_CORE_EXPORT Output
    {
      public:
        explicit Output( const QString &destination );
        //! Drops what was written unless it was published.
        ~Output();
        Output( const Output & ) = delete;
        Output &operator=( const Output & ) = delete;

        QString destination() const { return mDestination; }

        //! The writer of the file; this object finishes or drops it.
        void setWriter( std::unique_ptr<VlmVectorFileWriter> writer );

        //! Locks the output for the sink's writes; the writer is null once the output is settled.
        QMutex &mutex() { return mMutex; }
        VlmVectorFileWriter *writer() const { return mWriter.get(); }

        //! The sink is gone: an output of no run is published.
        void sinkDeleted();

        //! Closes the file, checks it and puts it in place; false with \a error when any of that fails.
        bool commit( QString *error );
        //! Drops what was written; the destination stays as it was.
        void discard();

      private:
        friend class VlmProcessingFileOutputs;
        bool publish( QString *error );

        QMutex mMutex;
        QString mDestination;
        std::unique_ptr<VlmVectorFileWriter> mWriter;
        bool mDeferred = false;
        bool mSettled = false;
    };

    VlmProcessingFileOutputs() = default;
    //! Drops the outputs that were neither committed nor discarded.
    ~VlmProcessingFileOutputs();

    //! Adds an output of the run: it waits for commitAll() or discardAll().
    void add( const std::shared_ptr<Output> &output );

    //! Publishes every output; false with the first error when one fails (the others are still published).
    bool commitAll( QString *error );
    //! Drops every output.
    void discardAll();

    //! Records a memory layer that a sink of the run made in the context's temporary store.
    void addMemoryLayer( const QString &layerId );
    //! The memory layers made by the run's sinks, for a failed run to remove; the list is cleared.
    QStringList takeMemoryLayers();

    //! Adds vector layers that the run reads (those of its parameters, and those of the run it is part of).
    void addReadLayers( const QList<VlmVectorFileWriterAccess::ReadLayer> &layers );
    //! The vector layers that the run reads: a file sink of the run does not replace the file of one.
    QList<VlmVectorFileWriterAccess::ReadLayer> readLayers() const;

    //! Counts a feature that a sink of the run (file or memory) could not write to \a output.
    void addRefusedFeature( const QString &output );
    //! The outputs that refused features, in the order of their first refusal, with their counts; the tally is cleared.
    QList<QPair<QString, long long>> takeRefusedFeatures();

  private:
    QList<std::shared_ptr<Output>> takeAll();

    mutable QMutex mMutex;
    QList<std::shared_ptr<Output>> mOutputs;
    QList<VlmVectorFileWriterAccess::ReadLayer> mReadLayers;
    QList<QPair<QString, long long>> mRefused;
    QStringList mMemoryLayers;
};

#endif // VLMPROCESSINGFILEOUTPUTS_H
