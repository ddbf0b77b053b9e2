#ifndef VLMKEYVALUEFIELDFORMATTER_H
#define VLMKEYVALUEFIELDFORMATTER_H

#include "vlmfieldformatter.h"

/**
 * A map value, shown as a comma-separated list of colon-delimited pairs ("color: yellow, amount: 5").
 */
class VELM_CORE_EXPORT VlmKeyValueFieldFormatter : public VlmFieldFormatter
{
  public:
    VlmKeyValueFieldFormatter() = default;
    QString id() const override;
    QString representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                            const QVariant &cache, const QVariant &value ) const override;
};

#endif // VLMKEYVALUEFIELDFORMATTER_H
