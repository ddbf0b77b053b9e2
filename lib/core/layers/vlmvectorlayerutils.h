#ifndef VLMVECTORLAYERUTILS_H
#define VLMVECTORLAYERUTILS_H

#include "velm_core.h"
#include "vlmfeature.h"
#include "vlmfeatureid.h"
#include "vlmfeatureiterator.h"
#include "vlmfields.h"
#include "vlmgeometry.h"

#include <QMap>

#include <QList>
#include <QVariant>

class VlmExpressionContext;
class VlmFeedback;
class VlmVectorLayer;

//! Utilities of vector layers: values of fields and expressions, unique values, attribute matching.
class VELM_CORE_EXPORT VlmVectorLayerUtils
{
  public:
    /**
     * An iterator for the values of a field name or an expression over the layer's features
     * (the selected ones only with \a selectedOnly); \a ok is false when the expression is not valid.
     */
    static VlmFeatureIterator getValuesIterator( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok, bool selectedOnly );
    //! The values of a field name or an expression; \a ok is false when it is not valid.
    static QList<QVariant> getValues( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok,
                                      bool selectedOnly = false, VlmFeedback *feedback = nullptr );
    //! The numbers of a field name or an expression; null values are skipped and counted in \a nullCount.
    static QList<double> getDoubleValues( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok,
                                          bool selectedOnly = false, int *nullCount = nullptr, VlmFeedback *feedback = nullptr );
    //! Whether \a value occurs in field \a fieldIndex, ignoring the features \a ignoreIds.
    static bool valueExists( const VlmVectorLayer *layer, int fieldIndex, const QVariant &value, const VlmFeatureIds &ignoreIds = VlmFeatureIds() );
    //! A value of field \a fieldIndex that no feature has yet, based on \a seed.
    static QVariant createUniqueValue( const VlmVectorLayer *layer, int fieldIndex, const QVariant &seed = QVariant() );
    /**
     * A feature ready for insertion into \a layer (not inserted): the values of \a attributes
     * (field index to value) where given, else the provider's default values; a field with a
     * unique constraint gets a value that no feature has yet.
     */
    static VlmFeature createFeature( const VlmVectorLayer *layer, const VlmGeometry &geometry = VlmGeometry(),
                                     const QMap<int, QVariant> &attributes = QMap<int, QVariant>(),
                                     VlmExpressionContext *context = nullptr );
    //! Rearranges, drops or pads the attributes of \a feature to match \a fields, by field name.
    static void matchAttributesToFields( VlmFeature &feature, const VlmFields &fields );
};

#endif // VLMVECTORLAYERUTILS_H
