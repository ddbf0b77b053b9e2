#ifndef VLMPROCESSINGMODELALGORITHM_H
#define VLMPROCESSINGMODELALGORITHM_H

#include "velm_core.h"
#include "vlmprocessingalgorithm.h"
#include "vlmprocessingmodelchildalgorithm.h"
#include "vlmprocessingmodelchildparametersource.h"
#include "vlmprocessingmodelparameter.h"

#include <QSet>

class VlmExpressionContextScope;

/**
 * A processing algorithm whose work is done by a graph of child algorithms, fed by the
 * model's own parameters and by each other's outputs. Children run in dependency order;
 * the model's results are the model outputs of its children, keyed "childId:outputName".
 */
class VELM_CORE_EXPORT VlmProcessingModelAlgorithm : public VlmProcessingAlgorithm
{
  public:
    //! A variable that the model offers to a child algorithm's expressions while it runs.
    class VELM_CORE_EXPORT VariableDefinition
    {
      public:
        VariableDefinition( const QVariant &value = QVariant(),
                            const VlmProcessingModelChildParameterSource &source = VlmProcessingModelChildParameterSource::fromStaticValue( QVariant() ),
                            const QString &description = QString() )
          : value( value )
          , source( source )
          , description( description )
        {}

        //! The value of the variable.
        QVariant value;
        //! Where the value comes from.
        VlmProcessingModelChildParameterSource source;
        //! A description of the variable.
        QString description;
    };

    VlmProcessingModelAlgorithm( const QString &name = QString(), const QString &group = QString(), const QString &groupId = QString() );

    void initAlgorithm( const QVariantMap &configuration = QVariantMap() ) override;
    Flags flags() const override;
    QString name() const override;
    QString displayName() const override;
    QString group() const override;
    QString groupId() const override;
    QIcon icon() const override;
    QString svgIconPath() const override;
    QString shortHelpString() const override;
    QString shortDescription() const override;
    QString helpUrl() const override;
    bool canExecute( QString *errorMessage = nullptr ) const override;
    QString asPythonCommand( const QVariantMap &parameters, VlmProcessingContext &context ) const override;
    VlmProcessingAlgorithm *createInstance() const override;

    void setName( const QString &name ) { mModelName = name; }
    void setGroup( const QString &group ) { mModelGroup = group; }

    //! The children, by child id.
    QMap<QString, VlmProcessingModelChildAlgorithm> childAlgorithms() const { return mChildAlgorithms; }
    void setChildAlgorithms( const QMap<QString, VlmProcessingModelChildAlgorithm> &childAlgorithms );
    void setChildAlgorithm( const VlmProcessingModelChildAlgorithm &algorithm );

    //! Adds a child; a child id already in use is replaced by a generated one. Returns the id.
    QString addChildAlgorithm( VlmProcessingModelChildAlgorithm &algorithm );

    //! The stored child with \a id, or null; a lookup never adds a child.
    VlmProcessingModelChildAlgorithm *childAlgorithm( const QString &id );

    //! Removes the child \a id; false when other children depend on it.
    bool removeChildAlgorithm( const QString &id );

    //! Deactivates the child \a id and the children that depend on it.
    void deactivateChildAlgorithm( const QString &id );

    //! Activates the child \a id; false when a child it depends on is inactive.
    bool activateChildAlgorithm( const QString &id );

    //! The ids of the children that depend on \a childId.
    QSet<QString> dependentChildAlgorithms( const QString &childId ) const;

    //! The ids of the children on which \a childId depends.
    QSet<QString> dependsOnChildAlgorithms( const QString &childId ) const;

    //! The parameter components, by parameter name.
    QMap<QString, VlmProcessingModelParameter> parameterComponents() const { return mParameterComponents; }
    void setParameterComponents( const QMap<QString, VlmProcessingModelParameter> &parameterComponents ) { mParameterComponents = parameterComponents; }
    void setParameterComponent( const VlmProcessingModelParameter &component ) { mParameterComponents.insert( component.parameterName(), component ); }

    //! The stored parameter component \a name, or null; a lookup never adds a component.
    VlmProcessingModelParameter *parameterComponent( const QString &name );

    //! Adds a model parameter with its definition (which the model owns) and its component.
    void addModelParameter( VlmProcessingParameterDefinition *definition, const VlmProcessingModelParameter &component );

    //! Replaces the definition of the parameter of the same name (the model owns it).
    void updateModelParameter( VlmProcessingParameterDefinition *definition );

    //! Removes the model parameter \a name and its component.
    void removeModelParameter( const QString &name );

    //! Whether any child depends on the model parameter \a name.
    bool childAlgorithmsDependOnParameter( const QString &name ) const;

    //! Whether other model parameters depend on the parameter \a name.
    bool otherParametersDependOnParameter( const QString &name ) const;

    //! The sources a child's parameters can use.
    VlmProcessingModelChildParameterSources availableSourcesForChild( const QString &childId, const QStringList &parameterTypes = QStringList(),
        const QStringList &outputTypes = QStringList(), const QList<int> &dataTypes = QList<int>() ) const;

    //! Rebuilds the destination parameters so that every model output of every child has one.
    void updateDestinationParameters();

    //! The expression variables available to a child while the model runs.
    QMap<QString, VariableDefinition> variablesForChildAlgorithm( const QString &childId, VlmProcessingContext &context,
        const QVariantMap &modelParameters = QVariantMap(), const QVariantMap &results = QVariantMap() ) const;

    //! A new expression context scope for a child; the caller owns it.
    VlmExpressionContextScope *createExpressionContextScopeForChildAlgorithm( const QString &childId, VlmProcessingContext &context,
        const QVariantMap &modelParameters = QVariantMap(), const QVariantMap &results = QVariantMap() ) const;

    //! Saves the model to a variant map.
    QVariant toVariant() const;
    //! Loads the model from a variant map.
    bool loadVariant( const QVariant &variant );

    //! Writes the model to the file \a path (XML); true on success.
    bool toFile( const QString &path ) const;
    //! Reads the model from the file \a path; true on success.
    bool fromFile( const QString &path );

    QVariantMap helpContent() const { return mHelpContent; }
    void setHelpContent( const QVariantMap &contents ) { mHelpContent = contents; }

    QString sourceFilePath() const { return mSourceFile; }
    void setSourceFilePath( const QString &path ) { mSourceFile = path; }

    //! A Python script that defines and registers nothing but an algorithm doing what the model does.
    QString asPythonCode() const;

    QVariantMap processAlgorithm( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback ) override;

  private:
    QVariantMap parametersForChildAlgorithm( const VlmProcessingModelChildAlgorithm &child, const QVariantMap &modelParameters,
        const QVariantMap &results, const VlmExpressionContext &expressionContext ) const;
    void dependsOnChildAlgorithmsRecursive( const QString &childId, QSet<QString> &depends ) const;
    void dependentChildAlgorithmsRecursive( const QString &childId, QSet<QString> &depends ) const;

    QString mModelName;
    QString mModelGroup;
    QString mModelGroupId;
    QMap<QString, VlmProcessingModelChildAlgorithm> mChildAlgorithms;
    QMap<QString, VlmProcessingModelParameter> mParameterComponents;
    QVariantMap mHelpContent;
    QString mSourceFile;
    QVariantMap mResults;
};

#endif // VLMPROCESSINGMODELALGORITHM_H
