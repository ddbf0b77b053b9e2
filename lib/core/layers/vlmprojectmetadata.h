#ifndef VLMPROJECTMETADATA_H
#define VLMPROJECTMETADATA_H

#include "velm_core.h"
#include "vlmabstractmetadatabase.h"

#include <QDateTime>

/**
 * A structured metadata store for a project.
 *
 * Besides the common fields of VlmAbstractMetadataBase it holds the project's author and its
 * creation date and time. It follows the schema definition resources/velm-project-metadata.xsd
 * and is checked by VlmNativeProjectMetadataValidator.
 */
class VELM_CORE_EXPORT VlmProjectMetadata : public VlmAbstractMetadataBase
{
  public:

    //! Constructor for VlmProjectMetadata.
    VlmProjectMetadata() = default;
    VlmProjectMetadata( const VlmProjectMetadata &other ) = default;
    VlmProjectMetadata &operator=( const VlmProjectMetadata &other ) = default;
    ~VlmProjectMetadata() override = default;

    VlmProjectMetadata *clone() const override;

    //! The project author string.
    QString author() const;
    void setAuthor( const QString &author );

    //! The project's creation date and time.
    QDateTime creationDateTime() const;
    void setCreationDateTime( const QDateTime &creationDateTime );

    bool readMetadataXml( const QDomElement &metadataElement ) override;
    bool writeMetadataXml( QDomElement &metadataElement, QDomDocument &document ) const override;

    bool operator==( const VlmProjectMetadata &metadataOther ) const;

  private:
    QString mAuthor;
    QDateTime mCreationDateTime;
};

#endif // VLMPROJECTMETADATA_H
