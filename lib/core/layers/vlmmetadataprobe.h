#ifndef VLMMETADATAPROBE_H
#define VLMMETADATAPROBE_H

#include "velm_core.h"
#include "vlmabstractmetadatabasevalidator.h"

#include <QList>
#include <QString>

class VlmAbstractMetadataBase;

/**
 * Internal: makes the library's own calls of the metadata and validator virtuals, as the
 * library's consumers of metadata (layers, projects, data providers) make them, so that the
 * calls that reach Python reimplementations can be checked.
 */
class VELM_CORE_EXPORT VlmMetadataProbe
{
  public:

    /**
     * Calls \a validator's validate() on \a metadata with \a results as the result list, which
     * keeps what it held before the call. Returns the validator's result.
     */
    static bool validate( const VlmAbstractMetadataBaseValidator *validator, const VlmAbstractMetadataBase *metadata,
                          QList<VlmAbstractMetadataBaseValidator::ValidationResult> &results );

    //! Calls clone() of \a metadata; the caller owns the clone.
    static VlmAbstractMetadataBase *clone( const VlmAbstractMetadataBase *metadata );

    /**
     * Calls writeMetadataXml() of \a metadata on a new "resourceMetadata" element and returns the
     * document's text, or an empty string when writing fails.
     */
    static QString writeXml( const VlmAbstractMetadataBase *metadata );

    /**
     * Parses \a xml and calls readMetadataXml() of \a metadata on its document element.
     * Returns the result; false when \a xml does not parse.
     */
    static bool readXml( VlmAbstractMetadataBase *metadata, const QString &xml );
};

#endif // VLMMETADATAPROBE_H
