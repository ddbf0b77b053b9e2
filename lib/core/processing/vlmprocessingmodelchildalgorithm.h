#ifndef VLMPROCESSINGMODELCHILDALGORITHM_H
#define VLMPROCESSINGMODELCHILDALGORITHM_H

#include "velm_core.h"
#include "vlmprocessingmodelchildparametersource.h"
#include "vlmprocessingmodelcomponent.h"
#include "vlmprocessingmodeloutput.h"

#include <QMap>
#include <QStringList>
#include <memory>

class VlmProcessingAlgorithm;
class VlmProcessingModelAlgorithm;

/**
 * One step of a processing model: a reference to an algorithm by id, with the child's id
 * within the model, the configuration of the algorithm, the sources of its parameters, the
 * model outputs it produces, the children it depends on and its active state.
 */
class VELM_CORE_EXPORT VlmProcessingModelChildAlgorithm : public VlmProcessingModelComponent
{
  public:
    //! A child of the algorithm with \a algorithmId (an algorithm of the application's registry).
    VlmProcessingModelChildAlgorithm( const QString &algorithmId = QString() );
    VlmProcessingModelChildAlgorithm( const VlmProcessingModelChildAlgorithm &other );
    VlmProcessingModelChildAlgorithm &operator=( const VlmProcessingModelChildAlgorithm &other );
    ~VlmProcessingModelChildAlgorithm() override;

    //! The id of the child within its model.
    QString childId() const { return mId; }
    void setChildId( const QString &id ) { mId = id; }

    //! Sets a child id not yet used in \a model.
    void generateChildId( const VlmProcessingModelAlgorithm &model );

    //! The algorithm id.
    QString algorithmId() const { return mAlgorithmId; }

    //! Sets the algorithm id and attaches the algorithm; true when the algorithm was found.
    bool setAlgorithmId( const QString &algorithmId );

    //! Attaches the child again to the algorithm named by algorithmId(); true on success.
    bool reattach() const;

    //! The child's algorithm instance, or null when no matching algorithm is available.
    const VlmProcessingAlgorithm *algorithm() const { return mAlgorithm.get(); }

    //! The configuration passed to the algorithm when it is created.
    QVariantMap configuration() const { return mConfiguration; }
    void setConfiguration( const QVariantMap &configuration );

    //! The sources of each parameter, by parameter name.
    QMap<QString, VlmProcessingModelChildParameterSources> parameterSources() const { return mParams; }
    void setParameterSources( const QMap<QString, VlmProcessingModelChildParameterSources> &sources ) { mParams = sources; }
    void addParameterSources( const QString &name, const VlmProcessingModelChildParameterSources &source ) { mParams.insert( name, source ); }

    //! The model outputs produced by this child, by the child's output name.
    QMap<QString, VlmProcessingModelOutput> modelOutputs() const { return mModelOutputs; }

    //! The model output stored under \a name; a missing one is inserted first.
    VlmProcessingModelOutput &modelOutput( const QString &name ) { return mModelOutputs[name]; }

    void setModelOutputs( const QMap<QString, VlmProcessingModelOutput> &outputs );

    //! Removes a model output; the parent model's updateDestinationParameters() must then be called.
    bool removeModelOutput( const QString &name );

    bool isActive() const { return mActive; }
    void setActive( bool active ) { mActive = active; }

    //! The ids of the children this child depends on.
    QStringList dependencies() const { return mDependencies; }
    void setDependencies( const QStringList &dependencies ) { mDependencies = dependencies; }

    bool parametersCollapsed() const { return mParametersCollapsed; }
    void setParametersCollapsed( bool collapsed ) { mParametersCollapsed = collapsed; }
    bool outputsCollapsed() const { return mOutputsCollapsed; }
    void setOutputsCollapsed( bool collapsed ) { mOutputsCollapsed = collapsed; }

    //! Saves the child to a variant map.
    QVariant toVariant() const;

    //! Loads the child from a variant that toVariant() wrote.
    bool loadVariant( const QVariant &child );

    /**
     * The child as Python code for a model script: the parameters dict, the run through
     * the script's _run() helper and the model outputs it produces.
     */
    QString asPythonCode() const;

  private:
    QString mId;
    QString mAlgorithmId;
    mutable std::unique_ptr<VlmProcessingAlgorithm> mAlgorithm;
    QVariantMap mConfiguration;
    QMap<QString, VlmProcessingModelChildParameterSources> mParams;
    QMap<QString, VlmProcessingModelOutput> mModelOutputs;
    bool mActive = true;
    QStringList mDependencies;
    bool mParametersCollapsed = true;
    bool mOutputsCollapsed = true;
};

#endif // VLMPROCESSINGMODELCHILDALGORITHM_H
