#ifndef VLMMAPRENDERERPARALLELJOB_H
#define VLMMAPRENDERERPARALLELJOB_H

#include "velm_core.h"
#include "vlmmaprendererqimagejob.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

/**
 * Renders the map into an image that the job holds, with the layers drawn in parallel on
 * several background threads, each into its own image, composed in order at the end; the
 * labels are placed and drawn into an image of their own meanwhile, composed over the layers.
 */
class VELM_CORE_EXPORT VlmMapRendererParallelJob : public VlmMapRendererQImageJob
{
    Q_OBJECT

  public:
    explicit VlmMapRendererParallelJob( const VlmMapSettings &settings );
    ~VlmMapRendererParallelJob() override;

    void start() override;
    void cancel() override;
    void cancelWithoutBlocking() override;
    void waitForFinished() override;
    bool isActive() const override { return mActive; }
    bool usedCachedLabels() const override { return mUsedCachedLabels; }
    VlmLabelingResults *takeLabelingResults() override { return mLabelingResults.release(); }
    QImage renderedImage() override;

  private:
    void joinThreads();
    void finish( int generation );

    QImage mFinalImage;
    std::vector<std::thread> mThreads;
    std::atomic<bool> mActive{ false };
    std::atomic<int> mNextJob{ 0 };
    std::atomic<int> mRunningThreads{ 0 };
    //! Told each time a layer is done: a backdrop layer waits for the layers below it.
    std::mutex mDoneMutex;
    std::condition_variable mDoneCondition;
    int mGeneration = 0;
    std::mutex mImageMutex;
    // labeling
    //! Draws the labels into their own image (a worker thread's task beside the layers').
    void renderLabelImage();
    QImage mLabelImage;
    //! The part of the label image that holds labels (the rest is transparent).
    QRect mLabelRect;
};

#endif // VLMMAPRENDERERPARALLELJOB_H
