#ifndef VLMCOLORRAMPTRANSFORMER_H
#define VLMCOLORRAMPTRANSFORMER_H

#include "velm_core.h"
#include "vlmpropertytransformer.h"

#include <QColor>

class VlmColorRamp;

/**
 * Maps a numeric input into a colour of a colour ramp: the input range is mapped onto the
 * ramp's [0, 1]. Null and non-numeric inputs, and every input while there is no ramp, give
 * the null colour.
 */
class VELM_CORE_EXPORT VlmColorRampTransformer : public VlmPropertyTransformer
{
  public:
    //! A transformer with the ramp \a ramp, which it takes ownership of.
    VlmColorRampTransformer( double minValue = 0.0, double maxValue = 1.0, VlmColorRamp *ramp = nullptr, const QColor &nullColor = QColor( 0, 0, 0, 0 ) );
    //! A copy of \a other, with a copy of its ramp.
    VlmColorRampTransformer( const VlmColorRampTransformer &other );
    VlmColorRampTransformer &operator=( const VlmColorRampTransformer &other );
    ~VlmColorRampTransformer() override;

    Type transformerType() const override { return ColorRampTransformer; }
    VlmColorRampTransformer *clone() const override;
    QVariant toVariant() const override;
    bool loadVariant( const QVariant &definition ) override;
    QVariant transform( const VlmExpressionContext &context, const QVariant &value ) const override;
    QString toExpression( const QString &baseExpression ) const override;

    //! The colour for \a value, without the curve transform.
    QColor color( double value ) const;

    //! The colour ramp, or nullptr; the transformer keeps it.
    VlmColorRamp *colorRamp() const;

    //! Sets the colour ramp, taking ownership; the previous one is deleted.
    void setColorRamp( VlmColorRamp *ramp );

    //! Gives up the colour ramp without deleting it: the caller owns the returned ramp.
    VlmColorRamp *releaseColorRamp();

    QColor nullColor() const { return mNullColor; }
    void setNullColor( const QColor &color ) { mNullColor = color; }
    QString rampName() const { return mRampName; }
    void setRampName( const QString &name ) { mRampName = name; }

  private:
    VlmColorRamp *mGradientRamp = nullptr;
    QColor mNullColor;
    QString mRampName;
};

#endif // VLMCOLORRAMPTRANSFORMER_H
