#ifndef VLMFALLBACKFIELDFORMATTER_H
#define VLMFALLBACKFIELDFORMATTER_H

#include "vlmfieldformatter.h"

/**
 * The formatter used when no specialised one is defined. It returns values unchanged.
 */
class VELM_CORE_EXPORT VlmFallbackFieldFormatter : public VlmFieldFormatter
{
  public:
    VlmFallbackFieldFormatter() = default;
    QString id() const override;
};

#endif // VLMFALLBACKFIELDFORMATTER_H
