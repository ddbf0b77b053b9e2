#ifndef VLMSIZESCALETRANSFORMER_H
#define VLMSIZESCALETRANSFORMER_H

#include "velm_core.h"
#include "vlmpropertytransformer.h"

/**
 * Maps an input range onto a size range by one of four scaling methods. Inputs are clamped
 * to the input range; null and non-numeric inputs give the null size.
 */
class VELM_CORE_EXPORT VlmSizeScaleTransformer : public VlmPropertyTransformer
{
  public:
    //! Scaling methods.
    enum ScaleType
    {
      Linear,
      Area,
      Flannery,
      Exponential,
    };

    VlmSizeScaleTransformer( VlmSizeScaleTransformer::ScaleType type = VlmSizeScaleTransformer::Linear, double minValue = 0.0, double maxValue = 1.0, double minSize = 0.0, double maxSize = 1.0, double nullSize = 0.0, double exponent = 1.0 );
    VlmSizeScaleTransformer( const VlmSizeScaleTransformer &other ) = default;
    VlmSizeScaleTransformer &operator=( const VlmSizeScaleTransformer &other ) = default;

    Type transformerType() const override { return SizeScaleTransformer; }
    VlmSizeScaleTransformer *clone() const override;
    QVariant toVariant() const override;
    bool loadVariant( const QVariant &definition ) override;
    QVariant transform( const VlmExpressionContext &context, const QVariant &value ) const override;
    QString toExpression( const QString &baseExpression ) const override;

    /**
     * Makes a transformer from an expression that toExpression() writes; the transformed
     * sub-expression goes into \a baseExpression and, when it is a field, the field's name
     * into \a fieldName. Returns nullptr when the expression is not such a scaling expression.
     */
    static VlmSizeScaleTransformer *fromExpression( const QString &expression, QString &baseExpression, QString &fieldName );

    //! The size for \a value, without the curve transform.
    double size( double value ) const;

    double minSize() const { return mMinSize; }
    void setMinSize( double size ) { mMinSize = size; }
    double maxSize() const { return mMaxSize; }
    void setMaxSize( double size ) { mMaxSize = size; }
    double nullSize() const { return mNullSize; }
    void setNullSize( double size ) { mNullSize = size; }
    double exponent() const { return mExponent; }
    void setExponent( double exponent ) { mExponent = exponent; }
    ScaleType type() const { return mType; }

    /**
     * Sets the scaling method; the linear, area and Flannery methods also set the exponent
     * to 1, 0.5 and 0.57, the exponential method keeps it.
     */
    void setType( VlmSizeScaleTransformer::ScaleType type );

  private:
    ScaleType mType = Linear;
    double mMinSize;
    double mMaxSize;
    double mNullSize;
    double mExponent;
};

#endif // VLMSIZESCALETRANSFORMER_H
