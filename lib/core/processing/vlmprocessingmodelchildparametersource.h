#ifndef VLMPROCESSINGMODELCHILDPARAMETERSOURCE_H
#define VLMPROCESSINGMODELCHILDPARAMETERSOURCE_H

#include "velm_core.h"

#include <QList>
#include <QVariant>

/**
 * Where a parameter of a child algorithm of a model gets its value: a parameter of the model,
 * an output of a child that runs earlier, a fixed value, an expression or a text with
 * embedded expressions.
 */
class VELM_CORE_EXPORT VlmProcessingModelChildParameterSource
{
  public:
    //! The kinds of source.
    enum Source
    {
      ModelParameter = 0, //!< a parameter of the parent model
      ChildOutput,        //!< an output of a child algorithm that has already run
      StaticValue,        //!< a fixed value
      Expression,         //!< an expression evaluated before the child runs
      ExpressionText,     //!< a text whose embedded expressions are evaluated before the child runs
    };

    VlmProcessingModelChildParameterSource() = default;

    bool operator==( const VlmProcessingModelChildParameterSource &other ) const;
    bool operator!=( const VlmProcessingModelChildParameterSource &other ) const { return !operator==( other ); }

    static VlmProcessingModelChildParameterSource fromStaticValue( const QVariant &value );
    static VlmProcessingModelChildParameterSource fromModelParameter( const QString &parameterName );
    static VlmProcessingModelChildParameterSource fromChildOutput( const QString &childId, const QString &outputName );
    static VlmProcessingModelChildParameterSource fromExpression( const QString &expression );
    static VlmProcessingModelChildParameterSource fromExpressionText( const QString &text );

    //! The kind of the source.
    Source source() const;

    QVariant staticValue() const { return mStaticValue; }
    void setStaticValue( const QVariant &value )
    {
      mStaticValue = value;
      mSource = StaticValue;
    }
    QString parameterName() const { return mParameterName; }
    void setParameterName( const QString &name )
    {
      mParameterName = name;
      mSource = ModelParameter;
    }
    QString outputChildId() const { return mChildId; }
    void setOutputChildId( const QString &id )
    {
      mChildId = id;
      mSource = ChildOutput;
    }
    QString outputName() const { return mOutputName; }
    void setOutputName( const QString &name )
    {
      mOutputName = name;
      mSource = ChildOutput;
    }
    QString expression() const { return mExpression; }
    void setExpression( const QString &expression )
    {
      mExpression = expression;
      mSource = Expression;
    }
    QString expressionText() const { return mExpressionText; }
    void setExpressionText( const QString &text )
    {
      mExpressionText = text;
      mSource = ExpressionText;
    }

    //! Saves the source to a variant map.
    QVariant toVariant() const;

    //! Loads the source from a map that toVariant() wrote.
    bool loadVariant( const QVariantMap &map );

    /**
     * The source as Python code, for the scripts that a model generates: model parameters as
     * parameters['name'], child outputs as outputs['child']['output'], values as literals,
     * expressions through the script's _evaluate() and _evaluate_text() helpers, which see
     * the model's parameters and the children's outputs as variables.
     */
    QString asPythonCode() const;

  private:
    Source mSource = StaticValue;
    QVariant mStaticValue;
    QString mParameterName;
    QString mChildId;
    QString mOutputName;
    QString mExpression;
    QString mExpressionText;
};

typedef QList<VlmProcessingModelChildParameterSource> VlmProcessingModelChildParameterSources;

#endif // VLMPROCESSINGMODELCHILDPARAMETERSOURCE_H
