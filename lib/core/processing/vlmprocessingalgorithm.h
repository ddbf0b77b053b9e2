#ifndef VLMPROCESSINGALGORITHM_H
#define VLMPROCESSINGALGORITHM_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmprocessinglayersnapshots.h"

#include <QFlags>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "vlmprocessingcontext.h"
#include "vlmprocessingfeaturesource.h"
#include "vlmprocessingfeedback.h"
#include "vlmprocessingoutputs.h"
#include "vlmprocessingparameters.h"

class QWidget;
class VlmExpressionContext;
class VlmMapLayer;
class VlmProcessingProvider;
class VlmRasterLayer;
class VlmVectorLayer;

typedef QList<const VlmProcessingOutputDefinition *> VlmProcessingOutputDefinitions;

/**
 * The abstract base of processing algorithms. An algorithm declares its parameters and
 * outputs in initAlgorithm() and runs in three steps: prepareAlgorithm() on the thread of
 * its context, processAlgorithm() on the thread that runs it (possibly a worker thread, with
 * a temporary copy of the context) and postProcessAlgorithm() back on the context's thread.
 *
 * initAlgorithm() (or create()) must run before the definitions are read.
 */
class VELM_CORE_EXPORT VlmProcessingAlgorithm : public VlmDeletionNotice
{
  public:
    //! Flags of an algorithm.
    enum Flag
    {
      FlagHideFromToolbox = 1 << 1,          //!< not shown in the toolbox
      FlagHideFromModeler = 1 << 2,          //!< not shown in the modeller
      FlagSupportsBatch = 1 << 3,            //!< can be run in batch mode
      FlagCanCancel = 1 << 4,                //!< can be canceled
      FlagRequiresMatchingCrs = 1 << 5,      //!< all inputs must share one reference system
      FlagNoThreading = 1 << 6,              //!< must run on the main thread
      FlagDisplayNameIsLiteral = 1 << 7,     //!< the display name is not translated
      FlagSupportsInPlaceEdits = 1 << 8,     //!< can edit layers in place
      FlagDeprecated = FlagHideFromToolbox | FlagHideFromModeler, //!< deprecated: hidden everywhere
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    VlmProcessingAlgorithm() = default;
    virtual ~VlmProcessingAlgorithm();

    /**
     * A new, pre-initialised copy of the algorithm configured with \a configuration, ready
     * to run; the caller owns it. Throws VlmProcessingException when the copy cannot be made.
     */
    VlmProcessingAlgorithm *create( const QVariantMap &configuration = QVariantMap() ) const;

    //! The fixed, unlocalised name, unique within the provider.
    virtual QString name() const = 0;

    //! The id: the provider's id and the name ("provider:name"), or the name alone.
    QString id() const;

    //! The translated, user-visible name.
    virtual QString displayName() const = 0;

    //! An optional translated one-sentence description.
    virtual QString shortDescription() const { return QString(); }

    //! Localised search tags.
    virtual QStringList tags() const { return QStringList(); }

    //! A localised short help text.
    virtual QString shortHelpString() const { return QString(); }

    //! A localised help string (deprecated).
    virtual QString helpString() const { return QString(); }

    //! The address of the help page.
    virtual QString helpUrl() const { return QString(); }

    //! The icon.
    virtual QIcon icon() const { return QIcon(); }

    //! The path of an SVG version of the icon.
    virtual QString svgIconPath() const { return QString(); }

    //! The localised name of the group.
    virtual QString group() const { return QString(); }

    //! The fixed id of the group.
    virtual QString groupId() const { return QString(); }

    //! The flags; the default gives batch support and cancellation.
    virtual Flags flags() const { return Flags( FlagSupportsBatch ) | FlagCanCancel; }

    //! Whether the algorithm can run; \a errorMessage receives the reason when it cannot.
    virtual bool canExecute( QString *errorMessage = nullptr ) const
    {
      Q_UNUSED( errorMessage )
      return true;
    }

    //! Whether the parameter values are acceptable; \a message explains a refusal.
    virtual bool checkParameterValues( const QVariantMap &parameters, VlmProcessingContext &context, QString *message = nullptr ) const;

    //! Cleans parameter values after users have entered them.
    virtual QVariantMap preprocessParameters( const QVariantMap &parameters ) { return parameters; }

    //! The provider the algorithm belongs to, or null.
    VlmProcessingProvider *provider() const { return mProvider; }

    //! Associates the algorithm with \a provider (not owned).
    void setProvider( VlmProcessingProvider *provider );

    //! The parameter definitions, in order (owned by the algorithm).
    VlmProcessingParameterDefinitions parameterDefinitions() const { return mParameters; }

    //! The parameter matching \a name without regard to case (exact match preferred), or null.
    const VlmProcessingParameterDefinition *parameterDefinition( const QString &name ) const;

    //! The number of parameters that are not hidden.
    int countVisibleParameters() const;

    //! The destination parameters.
    VlmProcessingParameterDefinitions destinationParameterDefinitions() const;

    //! The output definitions, in order (owned by the algorithm).
    VlmProcessingOutputDefinitions outputDefinitions() const { return mOutputs; }

    //! The output matching \a name without regard to case, or null.
    const VlmProcessingOutputDefinition *outputDefinition( const QString &name ) const;

    //! Whether the algorithm produces HTML outputs.
    bool hasHtmlOutputs() const;

    //! Whether the algorithm can edit \a layer in place; the default is false.
    virtual bool supportInPlaceEdit( const VlmMapLayer *layer ) const
    {
      Q_UNUSED( layer )
      return false;
    }

    /**
     * Runs a fresh copy of the algorithm with \a parameters (main thread only): checks the
     * parameter values, prepares, processes and post-processes. \a ok tells whether it
     * succeeded; errors are reported to \a feedback.
     */
    QVariantMap run( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback, bool *ok = nullptr,
                     const QVariantMap &configuration = QVariantMap() ) const;

    //! Prepares the algorithm (main thread). Changes the algorithm: meant for a copy.
    bool prepare( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback );

    /**
     * Runs the algorithm prepared by prepare(); safe on any thread. Throws
     * VlmProcessingException when the process step fails.
     */
    QVariantMap runPrepared( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback );

    /**
     * The final step after runPrepared(), on the main thread: the post-process step, then the
     * layers to load on completion are added to their projects (through their
     * post-processors).
     */
    QVariantMap postProcess( VlmProcessingContext &context, VlmProcessingFeedback *feedback );

    /**
     * postProcess() after a run that \a runSucceeded tells the outcome of. The file outputs of
     * the run replace their destinations only when it succeeded, was not canceled and its
     * post-process step did not fail; otherwise they are dropped (see succeeded()).
     */
    QVariantMap postProcess( VlmProcessingContext &context, VlmProcessingFeedback *feedback, bool runSucceeded );

    //! Whether the run was post-processed with success: it ran, was not canceled and its outputs were written.
    bool succeeded() const { return mSucceeded; }

    //! A custom parameters widget, or null to use the generated one.
    virtual QWidget *createCustomParametersWidget( QWidget *parent = nullptr ) const
    {
      Q_UNUSED( parent )
      return nullptr;
    }

    //! A new expression context for the algorithm, filled from \a source where given.
    VlmExpressionContext createExpressionContext( const QVariantMap &parameters, VlmProcessingContext &context,
        VlmProcessingFeatureSource *source = nullptr ) const;

    //! Whether the reference systems of the inputs are valid for the algorithm (the default: all equal).
    virtual bool validateInputCrs( const QVariantMap &parameters, VlmProcessingContext &context ) const;

    //! A Python command that runs the algorithm with \a parameters.
    virtual QString asPythonCommand( const QVariantMap &parameters, VlmProcessingContext &context ) const;

    // These are protected in spirit: algorithms call them on themselves.

    //! A new, pristine instance of the algorithm's class; the caller owns it.
    virtual VlmProcessingAlgorithm *createInstance() const = 0;

    //! Declares the parameters and outputs for \a configuration.
    virtual void initAlgorithm( const QVariantMap &configuration = QVariantMap() ) = 0;

    /**
     * Adds a parameter definition, which the algorithm then owns, and for a destination the
     * matching output when \a createOutput is true. A refused definition (null, or a duplicate
     * name) stays with the caller and false is returned.
     */
    bool addParameter( VlmProcessingParameterDefinition *parameterDefinition, bool createOutput = true );

    //! Removes the parameter \a name and deletes its definition.
    void removeParameter( const QString &name );

    //! Adds an output definition, which the algorithm then owns; a duplicate stays with the caller.
    bool addOutput( VlmProcessingOutputDefinition *outputDefinition );

    //! The prepare step; false cancels the run. May throw VlmProcessingException.
    virtual bool prepareAlgorithm( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback );

    //! The process step. May throw VlmProcessingException.
    virtual QVariantMap processAlgorithm( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback ) = 0;

    //! The post-process step; a non-empty result replaces the results of the process step.
    virtual QVariantMap postProcessAlgorithm( VlmProcessingContext &context, VlmProcessingFeedback *feedback );

    QString parameterAsString( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    QString parameterAsExpression( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    double parameterAsDouble( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    int parameterAsInt( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    QList<int> parameterAsInts( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    int parameterAsEnum( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    QList<int> parameterAsEnums( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    bool parameterAsBool( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    VlmFeatureSink *parameterAsSink( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context, QString &destinationIdentifier,
                                     const VlmFields &fields, VlmWkbTypes::Type geometryType = VlmWkbTypes::NoGeometry,
                                     const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem(),
                                     VlmFeatureSink::SinkFlags sinkFlags = VlmFeatureSink::SinkFlags() ) const;
    VlmProcessingFeatureSource *parameterAsSource( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    QString parameterAsCompatibleSourceLayerPath( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context,
        const QStringList &compatibleFormats, const QString &preferredFormat = QStringLiteral( "shp" ), VlmProcessingFeedback *feedback = nullptr ) const;
    VlmMapLayer *parameterAsLayer( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    VlmRasterLayer *parameterAsRasterLayer( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    QString parameterAsOutputLayer( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    QString parameterAsFileOutput( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    VlmVectorLayer *parameterAsVectorLayer( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    VlmCoordinateReferenceSystem parameterAsCrs( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    VlmRectangle parameterAsExtent( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context,
                                    const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() ) const;
    VlmGeometry parameterAsExtentGeometry( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context,
                                           const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() );
    VlmCoordinateReferenceSystem parameterAsExtentCrs( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context );
    VlmPointXY parameterAsPoint( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context,
                                 const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() ) const;
    VlmCoordinateReferenceSystem parameterAsPointCrs( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context );
    QString parameterAsFile( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    QVariantList parameterAsMatrix( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    QList<VlmMapLayer *> parameterAsLayerList( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    QList<double> parameterAsRange( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;
    QStringList parameterAsFields( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const;

    //! A user-friendly error for a raster input \a name that could not be loaded.
    static QString invalidRasterError( const QVariantMap &parameters, const QString &name );
    //! A user-friendly error for a source input \a name that could not be loaded.
    static QString invalidSourceError( const QVariantMap &parameters, const QString &name );
    //! A user-friendly error for a sink \a name that could not be created.
    static QString invalidSinkError( const QVariantMap &parameters, const QString &name );

    /**
     * Adds the layers that \a context loads on completion to their projects (or the
     * context's project), runs their post-processors and empties the list.
     */
    static void loadLayersOnCompletion( VlmProcessingContext &context, VlmProcessingFeedback *feedback );

    /**
     * Snapshots of the layers that the parameters name, taken on the thread that prepared the
     * run: a process step on another thread reads its sources from these.
     */
    void setLayerSnapshots( const VlmProcessingLayerSnapshots &snapshots ) { mLayerSnapshots = snapshots; }

  protected:
    //! Removes the output \a name and deletes its definition.
    void removeOutput( const QString &name );

  private:
    VlmProcessingAlgorithm( const VlmProcessingAlgorithm & ) = delete;
    VlmProcessingAlgorithm &operator=( const VlmProcessingAlgorithm & ) = delete;

    bool createAutoOutputForParameter( VlmProcessingParameterDefinition *parameter );

    VlmProcessingProvider *mProvider = nullptr;
    VlmProcessingParameterDefinitions mParameters;
    VlmProcessingOutputDefinitions mOutputs;
    bool mHasPrepared = false;
    bool mHasExecuted = false;
    bool mHasPostProcessed = false;
    bool mSucceeded = false;
    std::unique_ptr<VlmProcessingContext> mLocalContext;
    VlmProcessingLayerSnapshots mLayerSnapshots;
    // the files that the sinks of the process step write, committed or dropped in postProcess()
    std::shared_ptr<VlmProcessingFileOutputs> mFileOutputs;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmProcessingAlgorithm::Flags )

#endif // VLMPROCESSINGALGORITHM_H
