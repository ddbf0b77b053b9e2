#ifndef VLMNATIVEMETADATAVALIDATOR_H
#define VLMNATIVEMETADATAVALIDATOR_H

#include "velm_core.h"
#include "vlmnativemetadatabasevalidator.h"

/**
 * A validator for the native layer metadata schema definition (velm-resource-metadata.xsd):
 * the common fields and those of layer metadata. Metadata of another kind fails.
 */
class VELM_CORE_EXPORT VlmNativeMetadataValidator : public VlmNativeMetadataBaseValidator
{
  public:

    //! Constructor for VlmNativeMetadataValidator.
    VlmNativeMetadataValidator() = default;

    bool validate( const VlmAbstractMetadataBase *metadata, QList<VlmAbstractMetadataBaseValidator::ValidationResult> &results ) const override;
};

#endif // VLMNATIVEMETADATAVALIDATOR_H
