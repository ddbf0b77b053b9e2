#ifndef VLMRELATIONREFERENCEFIELDFORMATTER_H
#define VLMRELATIONREFERENCEFIELDFORMATTER_H

#include "vlmfieldformatter.h"

/**
 * A relation reference field: the displayed value is looked up in the features of the referenced
 * layer of the relation named by the configuration's "Relation" entry.
 */
class VELM_CORE_EXPORT VlmRelationReferenceFieldFormatter : public VlmFieldFormatter
{
  public:
    VlmRelationReferenceFieldFormatter() = default;
    QString id() const override;
    QString representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                            const QVariant &cache, const QVariant &value ) const override;
    QVariant sortValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                        const QVariant &cache, const QVariant &value ) const override;
};

#endif // VLMRELATIONREFERENCEFIELDFORMATTER_H
