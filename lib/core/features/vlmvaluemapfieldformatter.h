#ifndef VLMVALUEMAPFIELDFORMATTER_H
#define VLMVALUEMAPFIELDFORMATTER_H

#include "vlmfieldformatter.h"

/**
 * Looks the value up in a map that the configuration holds under the key "map" (a dictionary of
 * description to value, or a list of such one-entry dictionaries). A value that is not in the map
 * is shown wrapped in parentheses.
 */
class VELM_CORE_EXPORT VlmValueMapFieldFormatter : public VlmFieldFormatter
{
  public:
    //! The value stored in the map for a NULL attribute value.
    static const QString NULL_VALUE;

    VlmValueMapFieldFormatter() = default;
    QString id() const override;
    QString representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                            const QVariant &cache, const QVariant &value ) const override;
    QVariant sortValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                        const QVariant &cache, const QVariant &value ) const override;
};

#endif // VLMVALUEMAPFIELDFORMATTER_H
