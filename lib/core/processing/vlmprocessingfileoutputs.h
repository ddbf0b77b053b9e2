#ifndef VLMPROCESSINGFILEOUTPUTS_H
#define VLMPROCESSINGFILEOUTPUTS_H

#include "velm_core.h"

#include <QList>
#include <QPair>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

typedef void *GDALDatasetH;

/**
 * The files that feature sinks write during one run of an algorithm. A file sink writes into
 * a hidden folder beside its destination, in one transaction; the finished file replaces the
 * destination only when the run succeeds (commit()), so that a cancelled or failed run leaves
 * the destination as it was, or does not create it (discard()).
 *
 * The sinks of a run also count here the features they could not write, for the run's report.
 *
 * A sink made outside a run (no collector in its context) publishes its file when it is
 * deleted. Not part of the library's interface: the bindings do not see it.
 */
class VELM_CORE_EXPORT VlmProcessingFileOutputs
{
  public:
    //! One file being written: its destination, the staging folder and the sink's open dataset.
    class VELM_CORE_EXPORT Output
    {
      public:
        //! Creates the staging folder beside \a destination; see isValid().
        explicit Output( const QString &destination );
        //! Removes what was written unless it was published.
        ~Output();
        Output( const Output & ) = delete;
        Output &operator=( const Output & ) = delete;

        //! Whether the staging folder could be made.
        bool isValid() const { return !mStagingDir.isEmpty(); }
        //! Where the sink writes: the destination's file name in the staging folder.
        QString stagingPath() const;
        QString destination() const { return mDestination; }

        //! The sink's dataset, with a transaction started on it or not; this object closes it.
        void setDataset( GDALDatasetH dataset, bool transaction );

        //! Locks the output for the sink's writes; the dataset is null once the output is settled.
        QMutex &mutex() { return mMutex; }
        GDALDatasetH dataset() const { return mDataset; }

        //! The sink is gone: its transaction is committed into the staging folder, and an output of no run is published.
        void sinkDeleted();

        //! Moves the written files over the destination; false with \a error when that fails.
        bool commit( QString *error );
        //! Drops what was written; the destination stays as it was.
        void discard();

      private:
        friend class VlmProcessingFileOutputs;
        bool closeDataset( bool keep );
        bool publish( QString *error );
        void removeStaging();

        QMutex mMutex;
        QString mDestination;
        QString mStagingDir;
        GDALDatasetH mDataset = nullptr;
        bool mTransaction = false;
        bool mWriteFailed = false;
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

    //! Counts a feature that a sink of the run (file or memory) could not write to \a output.
    void addRefusedFeature( const QString &output );
    //! The outputs that refused features, in the order of their first refusal, with their counts; the tally is cleared.
    QList<QPair<QString, long long>> takeRefusedFeatures();

  private:
    QList<std::shared_ptr<Output>> takeAll();

    QMutex mMutex;
    QList<std::shared_ptr<Output>> mOutputs;
    QList<QPair<QString, long long>> mRefused;
    QStringList mMemoryLayers;
};

#endif // VLMPROCESSINGFILEOUTPUTS_H
