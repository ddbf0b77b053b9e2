#ifndef VLMGENERICNUMERICTRANSFORMER_H
#define VLMGENERICNUMERICTRANSFORMER_H

#include "velm_core.h"
#include "vlmpropertytransformer.h"

/**
 * Maps an input range onto an output range, linearly or, with an exponent other than 1,
 * along a power curve. Inputs are clamped to the input range; null and non-numeric inputs
 * give the null output.
 */
class VELM_CORE_EXPORT VlmGenericNumericTransformer : public VlmPropertyTransformer
{
  public:
    VlmGenericNumericTransformer( double minValue = 0.0, double maxValue = 1.0, double minOutput = 0.0, double maxOutput = 1.0, double nullOutput = 0.0, double exponent = 1.0 );
    VlmGenericNumericTransformer( const VlmGenericNumericTransformer &other ) = default;
    VlmGenericNumericTransformer &operator=( const VlmGenericNumericTransformer &other ) = default;

    Type transformerType() const override { return GenericNumericTransformer; }
    VlmGenericNumericTransformer *clone() const override;
    QVariant toVariant() const override;
    bool loadVariant( const QVariant &definition ) override;
    QVariant transform( const VlmExpressionContext &context, const QVariant &value ) const override;
    QString toExpression( const QString &baseExpression ) const override;

    /**
     * Makes a transformer from an expression that toExpression() writes; the transformed
     * sub-expression goes into \a baseExpression and, when it is a field, the field's name
     * into \a fieldName. Returns nullptr when the expression is not such a scaling expression.
     */
    static VlmGenericNumericTransformer *fromExpression( const QString &expression, QString &baseExpression, QString &fieldName );

    //! The output for \a input, without the curve transform.
    double value( double input ) const;

    double minOutputValue() const { return mMinOutput; }
    void setMinOutputValue( double size ) { mMinOutput = size; }
    double maxOutputValue() const { return mMaxOutput; }
    void setMaxOutputValue( double size ) { mMaxOutput = size; }
    double nullOutputValue() const { return mNullOutput; }
    void setNullOutputValue( double size ) { mNullOutput = size; }
    double exponent() const { return mExponent; }
    void setExponent( double exponent ) { mExponent = exponent; }

  private:
    double mMinOutput;
    double mMaxOutput;
    double mNullOutput;
    double mExponent;
};

#endif // VLMGENERICNUMERICTRANSFORMER_H
