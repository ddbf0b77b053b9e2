#ifndef VLMPROPERTY_H
#define VLMPROPERTY_H

#include "velm_core.h"

#include <QColor>
#include <QMetaType>
#include <QSet>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>

class VlmExpressionContext;
class VlmPropertyPrivate;
class VlmPropertyTransformer;

/**
 * A data-defined property: a value calculated for an expression context, either a fixed
 * (static) value, the value of a named field of the context's feature, or the result of an
 * expression. A property carries an active flag; an inactive property yields its default.
 *
 * Copies share their data until one of them changes.
 */
class VELM_CORE_EXPORT VlmProperty
{
  public:
    //! Where the value of a property comes from.
    enum Type
    {
      InvalidProperty = 0,    //!< no value
      StaticProperty,         //!< a fixed value
      FieldBasedProperty,     //!< the value of a field
      ExpressionBasedProperty //!< the result of an expression
    };

    //! An invalid property.
    VlmProperty();
    virtual ~VlmProperty();
    VlmProperty( const VlmProperty &other );
    VlmProperty &operator=( const VlmProperty &other );

    bool operator==( const VlmProperty &other ) const;
    bool operator!=( const VlmProperty &other ) const;

    //! A property is true unless it is invalid.
    operator bool() const;

    operator QVariant() const { return QVariant::fromValue( *this ); }

    static VlmProperty fromExpression( const QString &expression, bool isActive = true );
    static VlmProperty fromField( const QString &fieldName, bool isActive = true );
    static VlmProperty fromValue( const QVariant &value, bool isActive = true );

    Type propertyType() const;

    bool isActive() const;
    void setActive( bool active );

    void setStaticValue( const QVariant &value );
    QVariant staticValue() const;

    void setField( const QString &field );
    QString field() const;

    void setExpressionString( const QString &expression );
    QString expressionString() const;

    //! An expression that gives the same value as the property.
    QString asExpression() const;

    //! Parses the expression (or checks the field) once before repeated evaluation.
    bool prepare( const VlmExpressionContext &context ) const;

    //! The fields that evaluating the property reads.
    QSet<QString> referencedFields( const VlmExpressionContext &context ) const;

    /**
     * The value for \a context. \a ok is true when the value was calculated; otherwise the
     * result is \a defaultValue.
     */
    QVariant value( const VlmExpressionContext &context, const QVariant &defaultValue = QVariant(), bool *ok = nullptr ) const;

    QString valueAsString( const VlmExpressionContext &context, const QString &defaultString = QString(), bool *ok = nullptr ) const;
    QColor valueAsColor( const VlmExpressionContext &context, const QColor &defaultColor = QColor(), bool *ok = nullptr ) const;
    double valueAsDouble( const VlmExpressionContext &context, double defaultValue = 0.0, bool *ok = nullptr ) const;
    int valueAsInt( const VlmExpressionContext &context, int defaultValue = 0, bool *ok = nullptr ) const;
    bool valueAsBool( const VlmExpressionContext &context, bool defaultValue = false, bool *ok = nullptr ) const;

    //! The state of the property as a variant map.
    QVariant toVariant() const;
    //! Restores the state written by toVariant(); false when \a property is no such map.
    bool loadVariant( const QVariant &property );

    /**
     * Sets the transformer applied to the calculated value; the property takes ownership and
     * deletes the transformer it held before. Null removes the transformer.
     */
    void setTransformer( VlmPropertyTransformer *transformer );

    //! The transformer applied to the calculated value, or null; the property keeps it.
    const VlmPropertyTransformer *transformer() const;

    /**
     * Gives up the transformer without deleting it: the caller owns the returned transformer
     * and the property has none. The bindings use it to hand a transformer that a script still
     * references back to the script instead of deleting it under its feet.
     */
    VlmPropertyTransformer *releaseTransformer();

    //! Turns an expression that scales a value into a property with a transformer; false when the expression is no such form.
    bool convertToTransformer();

  private:
    QSharedDataPointer<VlmPropertyPrivate> d;

    QVariant propertyValue( const VlmExpressionContext &context, const QVariant &defaultValue, bool *ok ) const;
};

Q_DECLARE_METATYPE( VlmProperty )

#endif // VLMPROPERTY_H
