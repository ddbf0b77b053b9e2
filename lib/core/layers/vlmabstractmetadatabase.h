#ifndef VLMABSTRACTMETADATABASE_H
#define VLMABSTRACTMETADATABASE_H

#include "velm_core.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QDomDocument;
class QDomElement;

/**
 * An abstract base class for metadata stores.
 *
 * It holds the fields that layer metadata and project metadata have in common (identifier,
 * parent identifier, language, type, title, abstract, history, keywords, contacts and links),
 * reads and writes them to and from a "resourceMetadata" XML element, and compares them.
 *
 * The store is designed to be compatible with the Dublin Core metadata specifications and
 * follows the schema definition resources/velm-base-metadata.xsd. Metadata is checked by the
 * metadata validators (VlmAbstractMetadataBaseValidator and its subclasses).
 */
class VELM_CORE_EXPORT VlmAbstractMetadataBase
{
  public:

    //! Map of vocabulary string to keyword list.
    typedef QMap<QString, QStringList> KeywordMap;

    /**
     * Metadata address structure.
     */
    struct VELM_CORE_EXPORT Address
    {
      //! Constructor for Address.
      Address( const QString &type = QString(), const QString &address = QString(), const QString &city = QString(),
               const QString &administrativeArea = QString(), const QString &postalCode = QString(), const QString &country = QString() )
        : type( type )
        , address( address )
        , city( city )
        , administrativeArea( administrativeArea )
        , postalCode( postalCode )
        , country( country )
      {}

      //! Type of address, e.g. "postal".
      QString type;
      //! Free-form physical address component, e.g. "221B Baker St".
      QString address;
      //! City or locality name.
      QString city;
      //! Administrative area (state, province or territory).
      QString administrativeArea;
      //! Postal (or ZIP) code.
      QString postalCode;
      //! Free-form country string.
      QString country;

      bool operator==( const VlmAbstractMetadataBase::Address &other ) const;
    };

    /**
     * Metadata contact structure.
     */
    struct VELM_CORE_EXPORT Contact
    {
      //! Constructor for Contact.
      Contact( const QString &name = QString() )
        : name( name )
      {}

      //! Name of contact.
      QString name;
      //! Organization contact belongs to or represents.
      QString organization;
      //! Position or title of contact.
      QString position;
      //! List of addresses associated with this contact.
      QList<VlmAbstractMetadataBase::Address> addresses;
      //! Voice telephone.
      QString voice;
      //! Facsimile telephone.
      QString fax;
      //! Electronic mail address.
      QString email;
      //! Role of contact, e.g. "custodian", "owner" or "distributor" (ISO 19115 role codes).
      QString role;

      bool operator==( const VlmAbstractMetadataBase::Contact &other ) const;
    };

    //! A list of contacts.
    typedef QList<VlmAbstractMetadataBase::Contact> ContactList;

    /**
     * Metadata link structure: an online resource of the dataset.
     */
    struct VELM_CORE_EXPORT Link
    {
      //! Constructor for Link.
      Link( const QString &name = QString(), const QString &type = QString(), const QString &url = QString() )
        : name( name )
        , type( type )
        , url( url )
      {}

      //! Short name for the link.
      QString name;
      //! Link type, e.g. "OGC:WMS" or "WWW:LINK".
      QString type;
      //! Abstract text about the link.
      QString description;
      //! Link URL.
      QString url;
      //! Format of the online resource.
      QString format;
      //! MIME type representative of the online resource response.
      QString mimeType;
      //! Estimated size (in bytes) of the online resource response.
      QString size;

      bool operator==( const VlmAbstractMetadataBase::Link &other ) const;
    };

    //! A list of links.
    typedef QList<VlmAbstractMetadataBase::Link> LinkList;

    virtual ~VlmAbstractMetadataBase() = default;

    //! Clones the metadata object.
    virtual VlmAbstractMetadataBase *clone() const = 0;

    //! A reference, URI, URL or some other mechanism to identify the resource.
    QString identifier() const;
    void setIdentifier( const QString &identifier );

    //! An identifier for the parent resource of which this one is a part; empty when there is none.
    QString parentIdentifier() const;
    void setParentIdentifier( const QString &parentIdentifier );

    //! The human language of the resource (advised to follow ISO 639.2 or ISO 3166).
    QString language() const;
    void setLanguage( const QString &language );

    //! The nature of the resource (advised to use ISO 19115 scope code values).
    QString type() const;
    void setType( const QString &type );

    //! The human readable name of the resource.
    QString title() const;
    void setTitle( const QString &title );

    //! A free-form description of the resource.
    QString abstract() const;
    void setAbstract( const QString &abstract );

    //! The free-form history (lineage) entries of the resource, in order.
    QStringList history() const;
    void setHistory( const QStringList &history );
    //! Appends one entry to the history.
    void addHistoryItem( const QString &text );

    //! The keywords, a map of vocabulary to keyword list.
    KeywordMap keywords() const;
    void setKeywords( const KeywordMap &keywords );
    //! Sets the \a keywords of a \a vocabulary, replacing any keywords already held for it.
    void addKeywords( const QString &vocabulary, const QStringList &keywords );
    //! Removes the \a vocabulary and its keywords; returns true when it was held.
    bool removeKeywords( const QString &vocabulary );
    //! The vocabularies of the keywords.
    QStringList keywordVocabularies() const;
    //! The keywords of the \a vocabulary, an empty list when the vocabulary is not held.
    QStringList keywords( const QString &vocabulary ) const;

    //! The categories: the keywords of the vocabulary "gmd:topicCategory".
    QStringList categories() const;
    void setCategories( const QStringList &categories );

    //! The contacts of the resource.
    VlmAbstractMetadataBase::ContactList contacts() const;
    void setContacts( const VlmAbstractMetadataBase::ContactList &contacts );
    //! Appends one contact.
    void addContact( const VlmAbstractMetadataBase::Contact &contact );

    //! The online resources of the resource.
    VlmAbstractMetadataBase::LinkList links() const;
    void setLinks( const VlmAbstractMetadataBase::LinkList &links );
    //! Appends one link.
    void addLink( const VlmAbstractMetadataBase::Link &link );

    /**
     * Sets the state of the metadata from \a metadataElement, the element of the
     * "resourceMetadata" tag. Subclasses that override it call the base implementation to read
     * the common fields. Returns true on success.
     */
    virtual bool readMetadataXml( const QDomElement &metadataElement );

    /**
     * Stores the state of the metadata in \a metadataElement, the element of the
     * "resourceMetadata" tag, created in \a document. Subclasses that override it call the base
     * implementation to write the common fields. Returns true on success.
     */
    virtual bool writeMetadataXml( QDomElement &metadataElement, QDomDocument &document ) const;

  protected:

    /**
     * Constructor; the class cannot be instantiated directly and must be subclassed.
     */
    VlmAbstractMetadataBase() = default;

    VlmAbstractMetadataBase( const VlmAbstractMetadataBase &other ) = default;
    VlmAbstractMetadataBase &operator=( const VlmAbstractMetadataBase &other ) = default;

    //! Compares the common fields of this metadata with those of \a other.
    bool equals( const VlmAbstractMetadataBase &other ) const;

    QString mIdentifier;
    QString mParentIdentifier;
    QString mLanguage;
    QString mType;
    QString mTitle;
    QString mAbstract;
    QStringList mHistory;
    KeywordMap mKeywords;
    VlmAbstractMetadataBase::ContactList mContacts;
    VlmAbstractMetadataBase::LinkList mLinks;
};

#endif // VLMABSTRACTMETADATABASE_H
