#ifndef VLMLISTFIELDFORMATTER_H
#define VLMLISTFIELDFORMATTER_H

#include "vlmfieldformatter.h"

/**
 * A list value, shown as a comma-separated list.
 */
class VELM_CORE_EXPORT VlmListFieldFormatter : public VlmFieldFormatter
{
  public:
    VlmListFieldFormatter() = default;
    QString id() const override;
    QString representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                            const QVariant &cache, const QVariant &value ) const override;
};

#endif // VLMLISTFIELDFORMATTER_H
