#ifndef VLMPROPERTYTRANSFORMER_H
#define VLMPROPERTYTRANSFORMER_H

#include "velm_core.h"
#include "vlmcurvetransform.h"

#include <QString>
#include <QVariant>

class VlmExpressionContext;

/**
 * Abstract base class of the transformers that map the value calculated for a data-defined
 * property into a scaled number, a size or a colour.
 *
 * A transformer carries the expected range of its input and an optional curve transform,
 * which reshapes numeric inputs (normalised to the input range) before the subclass applies
 * its own mapping.
 */
class VELM_CORE_EXPORT VlmPropertyTransformer
{
  public:
    //! Kinds of transformers.
    enum Type
    {
      GenericNumericTransformer,
      SizeScaleTransformer,
      ColorRampTransformer,
    };

    //! A new transformer of kind \a type (nullptr for an unknown kind).
    static VlmPropertyTransformer *create( VlmPropertyTransformer::Type type );

    //! A transformer expecting inputs from \a minValue to \a maxValue.
    VlmPropertyTransformer( double minValue = 0.0, double maxValue = 1.0 );

    //! A copy of \a other, its curve transform included.
    VlmPropertyTransformer( const VlmPropertyTransformer &other );
    VlmPropertyTransformer &operator=( const VlmPropertyTransformer &other );

    virtual ~VlmPropertyTransformer();

    //! The kind of the transformer.
    virtual Type transformerType() const = 0;

    //! A new copy of the transformer.
    virtual VlmPropertyTransformer *clone() const = 0;

    //! Loads the transformer from a variant made by toVariant(); false on a bad variant.
    virtual bool loadVariant( const QVariant &transformer );

    //! The transformer's state as a variant map.
    virtual QVariant toVariant() const;

    double minValue() const { return mMinValue; }
    void setMinValue( double min ) { mMinValue = min; }
    double maxValue() const { return mMaxValue; }
    void setMaxValue( double max ) { mMaxValue = max; }

    //! The curve transform applied to numeric inputs, or nullptr; the transformer keeps it.
    VlmCurveTransform *curveTransform() const { return mCurveTransform; }

    /**
     * Sets the curve transform applied to numeric inputs; the transformer takes ownership and
     * deletes the previous one. Passing the transform already held changes nothing.
     */
    void setCurveTransform( VlmCurveTransform *transform )
    {
      if ( transform == mCurveTransform )
        return;
      VlmCurveTransform *previous = mCurveTransform;
      mCurveTransform = transform;
      delete previous;
    }

    /**
     * Gives up the curve transform without deleting it: the caller owns the returned
     * transform and the transformer has none. The bindings use it to hand a transform that a
     * script still references back to the script instead of deleting it under its feet.
     */
    VlmCurveTransform *releaseCurveTransform()
    {
      VlmCurveTransform *previous = mCurveTransform;
      mCurveTransform = nullptr;
      return previous;
    }

    //! Transforms the input \a value (evaluated in \a context) into the transformer's output.
    virtual QVariant transform( const VlmExpressionContext &context, const QVariant &value ) const = 0;

    //! An expression equivalent to the transformer applied to \a baseExpression.
    virtual QString toExpression( const QString &baseExpression ) const = 0;

    /**
     * Makes a transformer from an expression that toExpression() of a size scale or generic
     * numeric transformer writes (a size scale transformer when both could read it). The
     * transformed sub-expression goes into \a baseExpression and, when it is a field, the
     * field's name into \a fieldName. Returns nullptr when the expression is not such a
     * scaling expression.
     */
    static VlmPropertyTransformer *fromExpression( const QString &expression, QString &baseExpression, QString &fieldName );

  protected:
    /**
     * Applies the curve transform to \a input: the input is clamped to the input range,
     * normalised to [0, 1], passed through the curve and mapped back to the input range.
     * Without a curve transform the input is returned unchanged.
     */
    double transformNumeric( double input ) const;

    //! Writes the base state into \a map.
    void saveBaseState( QVariantMap &map ) const;

    //! Reads the base state from \a map.
    void loadBaseState( const QVariantMap &map );

    double mMinValue;
    double mMaxValue;
    VlmCurveTransform *mCurveTransform = nullptr;
};

#endif // VLMPROPERTYTRANSFORMER_H
