#ifndef VLMPROCESSINGCONTEXT_H
#define VLMPROCESSINGCONTEXT_H

#include "velm_core.h"

#include <QCoreApplication>
#include <QFlags>
#include <QMap>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>

#include "vlmcoordinatetransformcontext.h"
#include "vlmexpressioncontext.h"
#include "vlmfeature.h"
#include "vlmfeaturerequest.h"
#include "vlmmaplayerstore.h"
#include "vlmprocessingfeedback.h"
#include "vlmproject.h"
#include "vlmprocessingutils.h"
#include "vlmprocessinglayersnapshots.h"

class VlmProcessingLayerPostProcessorInterface;
class VlmProcessingFileOutputs;
class VlmMapLayer;

/**
 * The context in which a processing algorithm runs: the project it works in, the transform
 * context, an expression context, a store for temporary layers, how invalid geometries are
 * treated, the callbacks for invalid geometries and transform errors, the default encoding
 * of new files, the layers to load into the project when the algorithm finishes and a
 * feedback object for reports.
 */
class VELM_CORE_EXPORT VlmProcessingContext
{
  public:
    //! Flags of a context (none are defined yet).
    enum Flag
    {
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    //! Details of a layer to load into a project when the algorithm has finished.
    class VELM_CORE_EXPORT LayerDetails
    {
      public:
        //! Constructor for LayerDetails.
        LayerDetails( const QString &name, VlmProject *project, const QString &outputName = QString(),
                      VlmProcessingUtils::LayerHint layerTypeHint = VlmProcessingUtils::UnknownType )
          : name( name )
          , outputName( outputName )
          , layerTypeHint( layerTypeHint )
          , project( project )
        {}

        //! Default constructor
        LayerDetails() = default;

        //! The friendly name of the layer.
        QString name;
        //! The name of the output of the algorithm that produced the layer.
        QString outputName;
        //! The expected type of the layer.
        VlmProcessingUtils::LayerHint layerTypeHint = VlmProcessingUtils::UnknownType;
        //! The project the layer is loaded into (not owned).
        VlmProject *project = nullptr;

        //! The layer's post-processor, or null.
        VlmProcessingLayerPostProcessorInterface *postProcessor() const { return mPostProcessor; }

        //! Sets the post-processor; the library then owns it.
        void setPostProcessor( VlmProcessingLayerPostProcessorInterface *processor );

      private:
        VlmProcessingLayerPostProcessorInterface *mPostProcessor = nullptr;
    };

    //! A new context with default settings.
    VlmProcessingContext();
    VlmProcessingContext( const VlmProcessingContext & ) = delete;
    VlmProcessingContext &operator=( const VlmProcessingContext & ) = delete;
    ~VlmProcessingContext();

    //! Copies from \a other the settings that are safe across threads.
    void copyThreadSafeSettings( const VlmProcessingContext &other )
    {
      mFlags = other.mFlags;
      mProject = other.mProject;
      mTransformContext = other.mTransformContext;
      mExpressionContext = other.mExpressionContext;
      mInvalidGeometryCallback = other.mInvalidGeometryCallback;
      mInvalidGeometryCheck = other.mInvalidGeometryCheck;
      mTransformErrorCallback = other.mTransformErrorCallback;
      mDefaultEncoding = other.mDefaultEncoding;
      mFeedback = other.mFeedback;
    }

    //! The context's flags.
    VlmProcessingContext::Flags flags() const { return mFlags; }
    void setFlags( VlmProcessingContext::Flags flags ) { mFlags = flags; }

    //! The project, or null when none is set or it has been deleted.
    VlmProject *project() const { return mProject; }

    //! Sets the project (not owned) and takes over its transform context.
    void setProject( VlmProject *project )
    {
      mProject = project;
      if ( mProject )
        mTransformContext = mProject->transformContext();
    }

    //! A copy of the transform context.
    VlmCoordinateTransformContext transformContext() const { return mTransformContext; }
    void setTransformContext( const VlmCoordinateTransformContext &context ) { mTransformContext = context; }

    //! The context's own expression context.
    VlmExpressionContext &expressionContext() { return mExpressionContext; }
    const VlmExpressionContext &expressionContext() const { return mExpressionContext; }
    void setExpressionContext( const VlmExpressionContext &context ) { mExpressionContext = context; }

    //! The store of temporary layers, owned by the context.
    VlmMapLayerStore *temporaryLayerStore() { return mTempLayerStore; }

    //! The layers to load into the project on completion, by layer id or data source.
    QMap<QString, VlmProcessingContext::LayerDetails> layersToLoadOnCompletion() const { return mLayersToLoadOnCompletion; }

    //! Whether \a layer is in the layers to load on completion.
    bool willLoadLayerOnCompletion( const QString &layer ) const { return mLayersToLoadOnCompletion.contains( layer ); }

    //! Replaces the layers to load on completion.
    void setLayersToLoadOnCompletion( const QMap<QString, VlmProcessingContext::LayerDetails> &layers );

    //! Adds \a layer with \a details to the layers to load on completion.
    void addLayerToLoadOnCompletion( const QString &layer, const VlmProcessingContext::LayerDetails &details );

    //! The stored details of \a layer; a missing entry is first inserted with default details.
    VlmProcessingContext::LayerDetails &layerToLoadOnCompletionDetails( const QString &layer )
    {
      return mLayersToLoadOnCompletion[layer];
    }

    //! How invalid geometries in input layers are treated.
    VlmFeatureRequest::InvalidGeometryCheck invalidGeometryCheck() const { return mInvalidGeometryCheck; }

    /**
     * Sets how invalid geometries are treated; a check other than GeometryNoCheck also
     * resets the invalid-geometry callback to the default.
     */
    void setInvalidGeometryCheck( VlmFeatureRequest::InvalidGeometryCheck check );

    //! Sets the callback for features with invalid geometries (used with GeometryAbortOnInvalid).
    void setInvalidGeometryCallback( const std::function<void( const VlmFeature & )> &callback ) { mInvalidGeometryCallback = callback; }

    //! The callback for features with invalid geometries.
    std::function<void( const VlmFeature & )> invalidGeometryCallback() const { return mInvalidGeometryCallback; }

    //! Sets the callback for features that meet a transform error.
    void setTransformErrorCallback( const std::function<void( const VlmFeature & )> &callback ) { mTransformErrorCallback = callback; }

    //! The callback for features that meet a transform error.
    std::function<void( const VlmFeature & )> transformErrorCallback() const { return mTransformErrorCallback; }

    //! The default encoding for new files.
    QString defaultEncoding() const { return mDefaultEncoding; }
    void setDefaultEncoding( const QString &encoding ) { mDefaultEncoding = encoding; }

    //! The feedback object, or null when none is set or it has been deleted.
    VlmProcessingFeedback *feedback() { return mFeedback; }
    void setFeedback( VlmProcessingFeedback *feedback ) { mFeedback = feedback; }

    //! The thread of the temporary layer store, which is the context's thread.
    QThread *thread() { return mTempLayerStore->thread(); }

    //! Moves the temporary layer store and its layers to \a thread.
    void pushToThread( QThread *thread ) { mTempLayerStore->moveToThread( thread ); }

    //! Moves the results of \a context (temporary layers, layers to load) into this context.
    void takeResultsFrom( VlmProcessingContext &context );

    //! A layer of the context or its project whose id, name or source matches \a identifier.
    VlmMapLayer *getMapLayer( const QString &identifier );

    //! Removes the result layer \a id from the temporary store; the caller owns it.
    VlmMapLayer *takeResultLayer( const QString &id );

    //! The snapshots of layers from which this context's sources are read (see VlmProcessingLayerSnapshots).
    const VlmProcessingLayerSnapshots &layerSnapshots() const { return mLayerSnapshots; }
    void setLayerSnapshots( const VlmProcessingLayerSnapshots &snapshots ) { mLayerSnapshots = snapshots; }

  private:
    // The library's invalid-geometry handling for \a check: a skipped feature is reported to
    // the feedback, an invalid feature under GeometryAbortOnInvalid ends the run with a
    // VlmProcessingException.
    std::function<void( const VlmFeature & )> defaultInvalidGeometryCallback( VlmFeatureRequest::InvalidGeometryCheck check );

    // Reports \a message to the context's feedback and to the feedback of the run whose process
    // step executes on this thread, once when they are the same.
    void reportToFeedbacks( const QString &message );

    // Sets the feedback of the run executing on the calling thread (null: none); returns the
    // one it replaces, so that a nested run gives it back.
    static VlmProcessingFeedback *setRunFeedback( VlmProcessingFeedback *feedback );
    // The feedback of the run executing on the calling thread, or null.
    static VlmProcessingFeedback *runFeedback();

    Flags mFlags;
    QPointer<VlmProject> mProject;
    VlmCoordinateTransformContext mTransformContext;
    VlmMapLayerStore *mTempLayerStore = nullptr;
    VlmExpressionContext mExpressionContext;
    VlmFeatureRequest::InvalidGeometryCheck mInvalidGeometryCheck = VlmFeatureRequest::GeometryNoCheck;
    std::function<void( const VlmFeature & )> mInvalidGeometryCallback;
    std::function<void( const VlmFeature & )> mTransformErrorCallback;
    QString mDefaultEncoding;
    QMap<QString, LayerDetails> mLayersToLoadOnCompletion;
    QPointer<VlmProcessingFeedback> mFeedback;

    // The temporary store of the context that a local context of a worker thread was made
    // from: its layers stay reachable by id, name and source during the process step.
    QPointer<VlmMapLayerStore> mSourceLayerStore;

    // The file outputs of the run whose process step uses this context: file sinks made in
    // it are committed or dropped with the run. Null outside a process step.
    std::shared_ptr<VlmProcessingFileOutputs> mFileOutputs;

    VlmProcessingLayerSnapshots mLayerSnapshots;

    friend class VlmProcessingAlgorithm;
    friend class VlmProcessingUtils;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmProcessingContext::Flags )

#endif // VLMPROCESSINGCONTEXT_H
