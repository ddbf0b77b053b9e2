#ifndef VLMABSTRACTMETADATABASEVALIDATOR_H
#define VLMABSTRACTMETADATABASEVALIDATOR_H

#include "velm_core.h"

#include <QList>
#include <QString>
#include <QVariant>

class VlmAbstractMetadataBase;

/**
 * Abstract base class for metadata validators: they check a metadata object against a schema
 * and report what is wrong with it.
 */
class VELM_CORE_EXPORT VlmAbstractMetadataBaseValidator
{
  public:

    /**
     * Contains the result of a validation: one problem found in the metadata.
     */
    struct VELM_CORE_EXPORT ValidationResult
    {
      //! Constructor for ValidationResult.
      ValidationResult( const QString &section, const QString &note, const QVariant &identifier = QVariant() )
        : section( section )
        , identifier( identifier )
        , note( note )
      {}

      //! Metadata section which failed the validation.
      QString section;

      /**
       * Optional identifier for the failed metadata item, for instance the index of the
       * contact or link that failed in the list of contacts or links of the metadata.
       */
      QVariant identifier;

      //! The reason behind the validation failure.
      QString note;
    };

    virtual ~VlmAbstractMetadataBaseValidator() = default;

    /**
     * Validates a \a metadata object, and returns true if the metadata is considered valid.
     * If validation fails, the \a results list will be filled with a list of items describing
     * why the validation failed and what needs to be rectified to fix the metadata.
     */
    virtual bool validate( const VlmAbstractMetadataBase *metadata, QList<VlmAbstractMetadataBaseValidator::ValidationResult> &results ) const = 0;
};

#endif // VLMABSTRACTMETADATABASEVALIDATOR_H
