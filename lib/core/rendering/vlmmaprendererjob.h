#ifndef VLMMAPRENDERERJOB_H
#define VLMMAPRENDERERJOB_H

#include "velm_core.h"
#include "vlmlabelingengine.h"
#include "vlmlabelingresults.h"
#include "vlmmaplayerrenderer.h"
#include "vlmmapsettings.h"
#include "vlmrendercontext.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QPointer>

#include <atomic>
#include <memory>

class VlmFeatureFilterProvider;
class VlmLabelingResults;
class VlmMapLayer;
class VlmMapRendererCache;

/**
 * An asynchronous rendering of the layers of one map settings value: start() returns at once,
 * the layers are drawn in background threads, and finished() reports the end (also after a
 * cancellation). renderingLayersFinished() comes before it, once the layers are drawn.
 */
class VELM_CORE_EXPORT VlmMapRendererJob : public QObject
{
    Q_OBJECT

  public:
    //! One failure of the rendering of a layer.
    struct Error
    {
      Error( const QString &lid, const QString &msg )
        : layerID( lid )
        , message( msg )
      {}

      QString layerID;
      QString message;
    };

    typedef QList<VlmMapRendererJob::Error> Errors;

    explicit VlmMapRendererJob( const VlmMapSettings &settings );

    //! Starts the job and returns at once; does nothing while rendering is in progress.
    virtual void start() = 0;
    //! Stops the job and returns when it has terminated; does nothing when not active.
    virtual void cancel() = 0;
    //! Asks the job to stop and returns at once; finished() follows once it has stopped.
    virtual void cancelWithoutBlocking() = 0;
    //! Blocks until the job has finished.
    virtual void waitForFinished() = 0;
    //! Whether the job runs in the background.
    virtual bool isActive() const = 0;
    //! Whether the job used a cached labeling solution.
    virtual bool usedCachedLabels() const = 0;
    //! The labeling engine's results, handed over once; null when there are none.
    virtual VlmLabelingResults *takeLabelingResults() = 0;

    //! The errors of the rendering, once it has finished.
    Errors errors() const { return mErrors; }

    //! Sets the cache from which and into which layer images are read and stored (not owned).
    void setCache( VlmMapRendererCache *cache ) { mCache = cache; }

    //! The provider of further filtering for the layers' render contexts (not owned).
    const VlmFeatureFilterProvider *featureFilterProvider() const { return mFeatureFilterProvider; }
    void setFeatureFilterProvider( const VlmFeatureFilterProvider *f ) { mFeatureFilterProvider = f; }

    //! The map settings with which the job was started.
    const VlmMapSettings &mapSettings() const { return mSettings; }

    //! Total time the job took, in milliseconds.
    int renderingTime() const { return mRenderingTime; }

    //! Whether \a painter paints on a vector device (PDF, SVG, printer, picture).
    static bool isVectorOutput( const QPainter *painter );

  signals:
    //! Emitted when the layers are rendered and labels are not yet done.
    void renderingLayersFinished();
    //! emitted when asynchronous rendering is finished (or canceled).
    void finished();

  protected:
    //! What the job keeps for one layer while it renders.
    struct LayerRenderJob
    {
      QPointer<VlmMapLayer> layer;
      QString layerId;
      std::unique_ptr<VlmRenderContext> context;
      std::unique_ptr<VlmMapLayerRenderer> renderer;
      //! The layer's own image (separate-image rendering), or null for direct drawing.
      std::unique_ptr<QImage> image;
      std::unique_ptr<QPainter> imagePainter;
      /**
       * The image still has to be cleared to transparent: that is done by the thread that
       * draws the layer (clearImage()), so that the job's preparing thread does not touch the
       * pixels of every layer's image before any worker starts.
       */
      bool clearPending = false;
      bool cached = false;
      /**
       * The layer draws into its own image although the job draws with one painter: a layer
       * that forces raster output on a vector device, or a layer with a blend mode, whose
       * image is then blended over the layers below it. The caller places the image in the
       * stacking order with drawRasterizedLayer().
       */
      bool rasterized = false;
      /**
       * A layer whose features blend with what lies below them (a feature blend mode and no
       * blend mode of the layer) while the layers draw into separate images: its image starts
       * as the map of every layer below it, and replaces them when the images are composed.
       */
      bool backdrop = false;
      //! Drawn straight with the job's painter although the other layers draw into separate images (a feature blend mode).
      bool direct = false;
      bool ok = true;
      int renderingTime = 0;
      QStringList errors;
      //! Set by the worker once the layer is drawn.
      std::atomic<bool> done{ false };
    };

    /**
     * Asks each layer for its renderer (in the calling thread), bottom layer first. With
     * \a separateImages every layer draws into its own image (read from the cache when it
     * holds one); otherwise all draw with \a painter, except that on a vector device (PDF,
     * SVG, picture) a layer whose renderer forces raster output draws into an image at the
     * output's resolution, which the caller places with drawRasterizedLayer().
     */
    void prepareJobs( QPainter *painter, bool separateImages );
    /**
     * Prepares the layers as above for a painter that may be given only later (\a painter
     * null): \a onePainter tells that the layers draw with one painter, \a vectorOutput that
     * it paints on a vector device. The contexts of the layers that draw with that painter
     * get it when the painter is known.
     */
    void prepareJobs( QPainter *painter, bool onePainter, bool vectorOutput, bool separateImages );
    //! Runs the renderer of one prepared layer (in a worker thread).
    static void renderLayer( LayerRenderJob &job );
    //! Clears the layer's image to transparent if that is still pending.
    static void clearImage( LayerRenderJob &job );
    //! Paints the separate layer images, bottom first, with \a painter (jobs \a from to \a to, exclusive; -1: the last).
    void composeImages( QPainter *painter, int from = 0, int to = -1 ) const;
    /**
     * Paints the start of the image of a backdrop job (prepared for separate images): the
     * background and the images of the layers below it, which must be done.
     */
    void paintBackdrop( int index );
    //! Places the image of a layer that was drawn as a raster on a vector device.
    static void drawRasterizedLayer( QPainter *painter, const LayerRenderJob &job );
    //! Whether \a layer is to be drawn as a raster on a vector device.
    bool layerForcesRaster( const VlmMapLayer *layer ) const;
    //! Collects errors, stores images in the cache, deletes the renderers.
    void cleanupJobs();
    //! Stops the renderers of every layer.
    void stopRendering();
    //! A blank image for the settings' device output size, or a null image (with an error) when it cannot be allocated.
    QImage allocateImage();

    VlmMapSettings mSettings;
    Errors mErrors;
    VlmMapRendererCache *mCache = nullptr;
    int mRenderingTime = 0;
    QHash<VlmMapLayer *, int> mPerLayerRenderingTime;
    const VlmFeatureFilterProvider *mFeatureFilterProvider = nullptr;

    std::vector<std::unique_ptr<LayerRenderJob>> mLayerJobs;
    QElapsedTimer mRenderingStart;

    // labeling
    /**
     * Creates the labeling engine of the labeled layers (in the thread that starts the job),
     * or takes the cache's label image when it was placed for the same settings. Labels for
     * a vector device (\a painter) are always placed afresh, so that they stay vectors.
     */
    void prepareLabeling( const QPainter *painter = nullptr );
    //! Prepares the labeling as above, for a vector device when \a vectorOutput.
    void prepareLabelingFor( bool vectorOutput );
    //! Places and draws the labels with \a painter and keeps the results; errors join errors().
    void drawLabeling( QPainter *painter );
    std::unique_ptr<VlmLabelingEngine> mLabelingEngine;
    std::unique_ptr<VlmLabelingResults> mLabelingResults;
    //! The context of the labeling (made with the engine), so that a cancellation reaches it.
    std::unique_ptr<VlmRenderContext> mLabelingContext;
    /**
     * A text that identifies everything the placement of labels depends on: the map settings
     * (extent, size, resolution, rotation, reference system, flags, layers, variables), the
     * labeling engine settings and each layer's labeling. A label image in the cache is reused
     * only by a job whose fingerprint equals the one stored with it.
     */
    QString labelCacheFingerprint() const;
    //! The fingerprint of this job's settings, taken when the job is prepared (empty: no caching).
    QString mLabelFingerprint;
    //! Whether the labels of the last run were drawn from the cache's label image.
    bool mUsedCachedLabels = false;
    //! The cache's label image when it holds one for these settings (the engine is then not run).
    QImage mCachedLabelImage;
};

#endif // VLMMAPRENDERERJOB_H
