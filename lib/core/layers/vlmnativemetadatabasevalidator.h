#ifndef VLMNATIVEMETADATABASEVALIDATOR_H
#define VLMNATIVEMETADATABASEVALIDATOR_H

#include "velm_core.h"
#include "vlmabstractmetadatabasevalidator.h"

/**
 * A validator for the native base metadata schema definition (velm-base-metadata.xsd): it
 * checks the fields that every metadata object has.
 */
class VELM_CORE_EXPORT VlmNativeMetadataBaseValidator : public VlmAbstractMetadataBaseValidator
{
  public:

    //! Constructor for VlmNativeMetadataBaseValidator.
    VlmNativeMetadataBaseValidator() = default;

    bool validate( const VlmAbstractMetadataBase *metadata, QList<VlmAbstractMetadataBaseValidator::ValidationResult> &results ) const override;
};

#endif // VLMNATIVEMETADATABASEVALIDATOR_H
