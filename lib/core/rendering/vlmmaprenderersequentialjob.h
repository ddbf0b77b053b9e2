#ifndef VLMMAPRENDERERSEQUENTIALJOB_H
#define VLMMAPRENDERERSEQUENTIALJOB_H

#include "velm_core.h"
#include "vlmmaprendererqimagejob.h"

#include <memory>

class QPainter;
class VlmMapRendererCustomPainterJob;

/**
 * Renders the map into an image that the job holds, in one background thread with the
 * layers one after another. renderedImage() gives a preview while it is active.
 */
class VELM_CORE_EXPORT VlmMapRendererSequentialJob : public VlmMapRendererQImageJob
{
    Q_OBJECT

  public:
    explicit VlmMapRendererSequentialJob( const VlmMapSettings &settings );
    ~VlmMapRendererSequentialJob() override;

    void start() override;
    void cancel() override;
    void cancelWithoutBlocking() override;
    void waitForFinished() override;
    bool isActive() const override;
    bool usedCachedLabels() const override { return mUsedCachedLabels; }
    VlmLabelingResults *takeLabelingResults() override { return mLabelingResults.release(); }
    QImage renderedImage() override;

  public slots:
    //! Ends the rendering once the inner job has finished: reports its errors and emits finished().
    void internalFinished();

  private:
    std::unique_ptr<VlmMapRendererCustomPainterJob> mInternalJob;
    std::unique_ptr<QPainter> mPainter;
    QImage mImage;
};

#endif // VLMMAPRENDERERSEQUENTIALJOB_H
