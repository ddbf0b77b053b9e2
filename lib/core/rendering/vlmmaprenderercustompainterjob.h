#ifndef VLMMAPRENDERERCUSTOMPAINTERJOB_H
#define VLMMAPRENDERERCUSTOMPAINTERJOB_H

#include "velm_core.h"
#include "vlmmaprendererjob.h"

#include <QEventLoop>

#include <atomic>
#include <thread>

class QPainter;

/**
 * Renders the map onto a painter that the caller gives, in one background thread with the
 * layers one after another, or in the calling thread with renderSynchronously(). The painter
 * and its device must stay alive until the job has finished.
 */
class VELM_CORE_EXPORT VlmMapRendererCustomPainterJob : public VlmMapRendererJob
{
    Q_OBJECT

  public:
    VlmMapRendererCustomPainterJob( const VlmMapSettings &settings, QPainter *painter );
    ~VlmMapRendererCustomPainterJob() override;

    void start() override;
    void cancel() override;
    void cancelWithoutBlocking() override;
    void waitForFinished() override;
    bool isActive() const override { return mActive; }
    bool usedCachedLabels() const override { return mUsedCachedLabels; }
    VlmLabelingResults *takeLabelingResults() override { return mLabelingResults.release(); }

    //! Waits for the job while the thread's event loop keeps running.
    void waitForFinishedWithEventLoop( QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents );

    /**
     * Renders the whole map in the calling thread and returns when it is complete; it cannot
     * be cancelled while it runs.
     */
    void renderSynchronously();

    /**
     * Prepares the layers now, in the calling thread, for a painter that renderPrepared()
     * gives later, perhaps on another thread: the layers' renderers, with what they read of
     * their layers, are taken here. \a vectorOutput tells whether that painter paints on a
     * vector device (PDF, SVG). False when the settings cannot be rendered (errors() says why).
     */
    bool prepareAhead( bool vectorOutput );
    /**
     * Renders the layers that prepareAhead() prepared with \a painter in the calling thread,
     * and returns when it is complete; false when nothing was prepared.
     */
    bool renderPrepared( QPainter *painter );

  private:
    //! Prepares the layers; false when nothing can be rendered (the job then is finished).
    bool prepare();
    //! The drawing of all layers (on the worker thread or the calling thread).
    void doRender();
    //! Ends the rendering of generation \a generation: joins the worker, reports, emits the signals.
    void finish( int generation );

    QPainter *mPainter = nullptr;
    std::thread mThread;
    std::atomic<bool> mActive{ false };
    int mGeneration = 0;
    bool mSeparateImages = false;
    //! Layers prepared by prepareAhead() wait for their painter.
    bool mPrepared = false;
};

#endif // VLMMAPRENDERERCUSTOMPAINTERJOB_H
