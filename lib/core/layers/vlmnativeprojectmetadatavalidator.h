#ifndef VLMNATIVEPROJECTMETADATAVALIDATOR_H
#define VLMNATIVEPROJECTMETADATAVALIDATOR_H

#include "velm_core.h"
#include "vlmnativemetadatabasevalidator.h"

/**
 * A validator for the native project metadata schema definition (velm-project-metadata.xsd):
 * the common fields and those of project metadata. Metadata of another kind fails.
 */
class VELM_CORE_EXPORT VlmNativeProjectMetadataValidator : public VlmNativeMetadataBaseValidator
{
  public:

    //! Constructor for VlmNativeProjectMetadataValidator.
    VlmNativeProjectMetadataValidator() = default;

    bool validate( const VlmAbstractMetadataBase *metadata, QList<VlmAbstractMetadataBaseValidator::ValidationResult> &results ) const override;
};

#endif // VLMNATIVEPROJECTMETADATAVALIDATOR_H
