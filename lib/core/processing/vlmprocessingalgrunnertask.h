#ifndef VLMPROCESSINGALGRUNNERTASK_H
#define VLMPROCESSINGALGRUNNERTASK_H

#include "velm_core.h"
#include "vlmtask.h"

#include <QPointer>
#include <QVariantMap>
#include <memory>

class VlmProcessingAlgorithm;
class VlmProcessingContext;
class VlmProcessingFeedback;

/**
 * A background task that runs a copy of one processing algorithm with a set of parameter
 * values in a context: prepared in the constructor, processed on the task's worker thread
 * and post-processed in finished() on the main thread, which emits executed().
 *
 * The context and the feedback must stay alive until the task has finished.
 */
class VELM_CORE_EXPORT VlmProcessingAlgRunnerTask : public VlmTask
{
    Q_OBJECT

  public:
    VlmProcessingAlgRunnerTask( const VlmProcessingAlgorithm *algorithm, const QVariantMap &parameters, VlmProcessingContext &context,
                                VlmProcessingFeedback *feedback = nullptr );
    ~VlmProcessingAlgRunnerTask() override;

    void cancel() override;

  signals:
    //! Emitted when the algorithm has finished: whether it ran without errors, and its results.
    void executed( bool successful, const QVariantMap &results );

  protected:
    bool run() override;
    void finished( bool result ) override;

  private:
    //! Takes the snapshots of the layers that the parameters name, for the worker.
    void takeLayerSnapshots( VlmProcessingContext &context );

    QVariantMap mParameters;
    QVariantMap mResults;
    VlmProcessingContext &mContext;
    QPointer<VlmProcessingFeedback> mFeedback;
    std::unique_ptr<VlmProcessingFeedback> mOwnedFeedback;
    std::unique_ptr<VlmProcessingAlgorithm> mAlgorithm;
};

#endif // VLMPROCESSINGALGRUNNERTASK_H
