#ifndef VLMRANGEFIELDFORMATTER_H
#define VLMRANGEFIELDFORMATTER_H

#include "vlmfieldformatter.h"

/**
 * A range (double) field, shown with the configured "Precision" in the current locale.
 */
class VELM_CORE_EXPORT VlmRangeFieldFormatter : public VlmFieldFormatter
{
  public:
    VlmRangeFieldFormatter() = default;
    QString id() const override;
    QString representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                            const QVariant &cache, const QVariant &value ) const override;
};

#endif // VLMRANGEFIELDFORMATTER_H
