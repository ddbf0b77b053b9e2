#ifndef VLMVALUERELATIONFIELDFORMATTER_H
#define VLMVALUERELATIONFIELDFORMATTER_H

#include "vlmfieldformatter.h"
#include "vlmfeature.h"

#include <QSet>
#include <QStringList>
#include <QVector>

/**
 * Looks the values up in the features of another layer. The configuration names the layer
 * ("Layer": its id, "LayerName": its name), the key field ("Key"), the value field ("Value"),
 * an optional "FilterExpression", "OrderByValue" and "AllowMulti".
 */
class VELM_CORE_EXPORT VlmValueRelationFieldFormatter : public VlmFieldFormatter
{
  public:
    //! One key and the text shown for it.
    struct ValueRelationItem
    {
      ValueRelationItem( const QVariant &key, const QString &value )
        : key( key ), value( value ) {}
      ValueRelationItem() = default;

      QVariant key;
      QString value;
    };

    typedef QVector<VlmValueRelationFieldFormatter::ValueRelationItem> ValueRelationCache;

    VlmValueRelationFieldFormatter() = default;

    QString id() const override;
    QString representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                            const QVariant &cache, const QVariant &value ) const override;
    QVariant sortValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                        const QVariant &cache, const QVariant &value ) const override;
    //! A dict of each key (as text) to its value text.
    QVariant createCache( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config ) const override;

    //! Builds the key/value list of the widget configuration \a config for the form feature.
    static ValueRelationCache createCache( const QVariantMap &config, const VlmFeature &formFeature = VlmFeature() );
    //! Converts an array value, or the text form of an array ("{a,b}", "[1,2]"), into strings.
    static QStringList valueToStringList( const QVariant &value );
    //! The names of the attributes that the form-context filter expression requires (current_value('name')).
    static QSet<QString> expressionFormAttributes( const QString &expression );
    //! The form variables (current_geometry, current_feature, form_mode) that the expression requires.
    static QSet<QString> expressionFormVariables( const QString &expression );
    //! True when the filter expression uses fields or geometry of the feature being edited.
    static bool expressionRequiresFormScope( const QString &expression );
    //! True when \a feature has every value that the expression requires.
    static bool expressionIsUsable( const QString &expression, const VlmFeature &feature );
};



#endif // VLMVALUERELATIONFIELDFORMATTER_H
