/*
 * Stores the common metadata fields, moves them to and from XML and compares them member by
 * member. The setters write straight into the members without checking them, and the categories
 * are one entry of the keyword map rather than a field. Reading replaces the whole common state,
 * while writing only appends to the element it is given. Both sides spell out the same element and
 * attribute names, so a name changed on one side must change on the other, or its value is lost on
 * the next load.
 */
#include "vlmabstractmetadatabase.h"

#include "vlmmetadataxml.h"

#include <QDomDocument>
#include <QDomElement>

namespace
{
  // Key of the keyword map entry that holds the categories; setCategories() and categories() must
  // use the same one, or stored categories cannot be found again.
  const QString CATEGORY_VOCABULARY = QStringLiteral( "gmd:topicCategory" );
}

// Compares text exactly, so case and spacing count. QString treats null and empty as equal, so an
// unset field matches one read as an empty string.
bool VlmAbstractMetadataBase::Address::operator==( const VlmAbstractMetadataBase::Address &other ) const
{
  return type == other.type && address == other.address && city == other.city
         && administrativeArea == other.administrativeArea && postalCode == other.postalCode
         && country == other.country;
}

// The address lists compare element by element through Address::operator==, so order counts:
// addresses A, B differ from B, A.
bool VlmAbstractMetadataBase::Contact::operator==( const VlmAbstractMetadataBase::Contact &other ) const
{
  return name == other.name && organization == other.organization && position == other.position
         && addresses == other.addresses && voice == other.voice && fax == other.fax
         && email == other.email && role == other.role;
}

bool VlmAbstractMetadataBase::Link::operator==( const VlmAbstractMetadataBase::Link &other ) const
{
  return name == other.name && type == other.type && description == other.description
         && url == other.url && format == other.format && mimeType == other.mimeType
         && size == other.size;
}

QString VlmAbstractMetadataBase::identifier() const { return mIdentifier; }
void VlmAbstractMetadataBase::setIdentifier( const QString &identifier ) { mIdentifier = identifier; }
QString VlmAbstractMetadataBase::parentIdentifier() const { return mParentIdentifier; }
void VlmAbstractMetadataBase::setParentIdentifier( const QString &parentIdentifier ) { mParentIdentifier = parentIdentifier; }
QString VlmAbstractMetadataBase::language() const { return mLanguage; }
void VlmAbstractMetadataBase::setLanguage( const QString &language ) { mLanguage = language; }
QString VlmAbstractMetadataBase::type() const { return mType; }
void VlmAbstractMetadataBase::setType( const QString &type ) { mType = type; }
QString VlmAbstractMetadataBase::title() const { return mTitle; }
void VlmAbstractMetadataBase::setTitle( const QString &title ) { mTitle = title; }
QString VlmAbstractMetadataBase::abstract() const { return mAbstract; }
void VlmAbstractMetadataBase::setAbstract( const QString &abstract ) { mAbstract = abstract; }
QStringList VlmAbstractMetadataBase::history() const { return mHistory; }
void VlmAbstractMetadataBase::setHistory( const QStringList &history ) { mHistory = history; }
void VlmAbstractMetadataBase::addHistoryItem( const QString &text ) { mHistory << text; }

VlmAbstractMetadataBase::KeywordMap VlmAbstractMetadataBase::keywords() const { return mKeywords; }
// Replaces the entire map, categories included: after setCategories(), a map without
// "gmd:topicCategory" leaves categories() empty.
void VlmAbstractMetadataBase::setKeywords( const KeywordMap &keywords ) { mKeywords = keywords; }
void VlmAbstractMetadataBase::addKeywords( const QString &vocabulary, const QStringList &keywords ) { mKeywords.insert( vocabulary, keywords ); }
// QMap::remove() returns the number of entries removed, 0 or 1 here, so false means that the
// vocabulary was not held.
bool VlmAbstractMetadataBase::removeKeywords( const QString &vocabulary ) { return mKeywords.remove( vocabulary ) > 0; }
// QMap keeps its keys sorted, so the vocabularies come in string order, not in the order they were
// added.
QStringList VlmAbstractMetadataBase::keywordVocabularies() const { return mKeywords.keys(); }
QStringList VlmAbstractMetadataBase::keywords( const QString &vocabulary ) const { return mKeywords.value( vocabulary ); }

QStringList VlmAbstractMetadataBase::categories() const { return mKeywords.value( CATEGORY_VOCABULARY ); }
// An empty list still leaves an entry, so keywordVocabularies() goes on listing the vocabulary;
// removeKeywords() takes it out altogether.
void VlmAbstractMetadataBase::setCategories( const QStringList &categories ) { mKeywords.insert( CATEGORY_VOCABULARY, categories ); }

VlmAbstractMetadataBase::ContactList VlmAbstractMetadataBase::contacts() const { return mContacts; }
void VlmAbstractMetadataBase::setContacts( const ContactList &contacts ) { mContacts = contacts; }
void VlmAbstractMetadataBase::addContact( const Contact &contact ) { mContacts << contact; }

VlmAbstractMetadataBase::LinkList VlmAbstractMetadataBase::links() const { return mLinks; }
void VlmAbstractMetadataBase::setLinks( const LinkList &links ) { mLinks = links; }
void VlmAbstractMetadataBase::addLink( const Link &link ) { mLinks << link; }

bool VlmAbstractMetadataBase::readMetadataXml( const QDomElement &metadataElement )
{
  // Refused before any member is touched, so the previous metadata survives a null element.
  if ( metadataElement.isNull() )
    return false;

  using namespace VlmMetadataXml;
  mIdentifier = childText( metadataElement, QStringLiteral( "identifier" ) );
  mParentIdentifier = childText( metadataElement, QStringLiteral( "parentidentifier" ) );
  mLanguage = childText( metadataElement, QStringLiteral( "language" ) );
  mType = childText( metadataElement, QStringLiteral( "type" ) );
  mTitle = childText( metadataElement, QStringLiteral( "title" ) );
  mAbstract = childText( metadataElement, QStringLiteral( "abstract" ) );

  // The insert() below replaces only matching vocabularies, so without this clear old vocabularies
  // would mix with the ones read.
  mKeywords.clear();
  for ( const QDomElement &keywords : childElements( metadataElement, QStringLiteral( "keywords" ) ) )
  {
    QStringList list;
    for ( const QDomElement &keyword : childElements( keywords, QStringLiteral( "keyword" ) ) )
      list << keyword.text();
    // A vocabulary that occurs twice keeps only the last list: [a] and then [b] under the same
    // name leave [b]. A missing attribute reads as an empty string, which becomes the key.
    mKeywords.insert( keywords.attribute( QStringLiteral( "vocabulary" ) ), list );
  }

  mContacts.clear();
  for ( const QDomElement &c : childElements( metadataElement, QStringLiteral( "contact" ) ) )
  {
    // Built anew in each pass, so the addresses of one contact do not carry over to the next.
    Contact contact;
    contact.name = childText( c, QStringLiteral( "name" ) );
    contact.organization = childText( c, QStringLiteral( "organization" ) );
    contact.position = childText( c, QStringLiteral( "position" ) );
    contact.voice = childText( c, QStringLiteral( "voice" ) );
    contact.fax = childText( c, QStringLiteral( "fax" ) );
    contact.email = childText( c, QStringLiteral( "email" ) );
    contact.role = childText( c, QStringLiteral( "role" ) );
    for ( const QDomElement &a : childElements( c, QStringLiteral( "contactAddress" ) ) )
    {
      // All six arguments are strings, so the compiler cannot catch a swapped pair: the order has
      // to follow the Address constructor.
      contact.addresses << Address( childText( a, QStringLiteral( "type" ) ), childText( a, QStringLiteral( "address" ) ),
                                    childText( a, QStringLiteral( "city" ) ), childText( a, QStringLiteral( "administrativearea" ) ),
                                    childText( a, QStringLiteral( "postalcode" ) ), childText( a, QStringLiteral( "country" ) ) );
    }
    mContacts << contact;
  }

  mLinks.clear();
  // Links sit in a wrapper element and carry their values as attributes, unlike contacts, which
  // are direct children with values in child elements. Links from several wrappers end up in one
  // list.
  for ( const QDomElement &links : childElements( metadataElement, QStringLiteral( "links" ) ) )
  {
    for ( const QDomElement &l : childElements( links, QStringLiteral( "link" ) ) )
    {
      Link link( l.attribute( QStringLiteral( "name" ) ), l.attribute( QStringLiteral( "type" ) ), l.attribute( QStringLiteral( "url" ) ) );
      link.description = l.attribute( QStringLiteral( "description" ) );
      link.format = l.attribute( QStringLiteral( "format" ) );
      link.mimeType = l.attribute( QStringLiteral( "mimeType" ) );
      link.size = l.attribute( QStringLiteral( "size" ) );
      mLinks << link;
    }
  }

  mHistory.clear();
  for ( const QDomElement &h : childElements( metadataElement, QStringLiteral( "history" ) ) )
    mHistory << h.text();

  // True says only that there was an element to read; absent sections do not make the read fail,
  // and the content is not checked against the schema here.
  return true;
}

// Appends without removing earlier children, so the element should start empty: written twice into
// the same element, two contacts would read back as four.
bool VlmAbstractMetadataBase::writeMetadataXml( QDomElement &metadataElement, QDomDocument &document ) const
{
  if ( metadataElement.isNull() || document.isNull() )
    return false;

  using namespace VlmMetadataXml;
  appendText( metadataElement, document, QStringLiteral( "identifier" ), mIdentifier );
  appendText( metadataElement, document, QStringLiteral( "parentidentifier" ), mParentIdentifier );
  appendText( metadataElement, document, QStringLiteral( "language" ), mLanguage );
  appendText( metadataElement, document, QStringLiteral( "type" ), mType );
  appendText( metadataElement, document, QStringLiteral( "title" ), mTitle );
  appendText( metadataElement, document, QStringLiteral( "abstract" ), mAbstract );

  for ( auto it = mKeywords.constBegin(); it != mKeywords.constEnd(); ++it )
  {
    QDomElement keywords = document.createElement( QStringLiteral( "keywords" ) );
    keywords.setAttribute( QStringLiteral( "vocabulary" ), it.key() );
    for ( const QString &keyword : it.value() )
      appendText( keywords, document, QStringLiteral( "keyword" ), keyword );
    metadataElement.appendChild( keywords );
  }

  for ( const Contact &contact : mContacts )
  {
    QDomElement c = document.createElement( QStringLiteral( "contact" ) );
    appendText( c, document, QStringLiteral( "name" ), contact.name );
    appendText( c, document, QStringLiteral( "organization" ), contact.organization );
    appendText( c, document, QStringLiteral( "position" ), contact.position );
    appendText( c, document, QStringLiteral( "voice" ), contact.voice );
    appendText( c, document, QStringLiteral( "fax" ), contact.fax );
    appendText( c, document, QStringLiteral( "email" ), contact.email );
    appendText( c, document, QStringLiteral( "role" ), contact.role );
    for ( const Address &address : contact.addresses )
    {
      QDomElement a = document.createElement( QStringLiteral( "contactAddress" ) );
      appendText( a, document, QStringLiteral( "type" ), address.type );
      appendText( a, document, QStringLiteral( "address" ), address.address );
      appendText( a, document, QStringLiteral( "city" ), address.city );
      appendText( a, document, QStringLiteral( "administrativearea" ), address.administrativeArea );
      appendText( a, document, QStringLiteral( "postalcode" ), address.postalCode );
      appendText( a, document, QStringLiteral( "country" ), address.country );
      c.appendChild( a );
    }
    metadataElement.appendChild( c );
  }

  // One wrapper takes all links and is written even when there are none; it then reads back as an
  // empty list.
  QDomElement links = document.createElement( QStringLiteral( "links" ) );
  for ( const Link &link : mLinks )
  {
    QDomElement l = document.createElement( QStringLiteral( "link" ) );
    l.setAttribute( QStringLiteral( "name" ), link.name );
    l.setAttribute( QStringLiteral( "type" ), link.type );
    l.setAttribute( QStringLiteral( "description" ), link.description );
    l.setAttribute( QStringLiteral( "url" ), link.url );
    l.setAttribute( QStringLiteral( "format" ), link.format );
    l.setAttribute( QStringLiteral( "mimeType" ), link.mimeType );
    l.setAttribute( QStringLiteral( "size" ), link.size );
    links.appendChild( l );
  }
  metadataElement.appendChild( links );

  // History has no wrapper: each entry is a direct child, so the order of the children is the only
  // record of the order of the entries.
  for ( const QString &h : mHistory )
    appendText( metadataElement, document, QStringLiteral( "history" ), h );

  return true;
}

// Looks at the common fields only and not at the dynamic type, so a subclass must compare its own
// fields itself. Lists are order sensitive: the same two links in reverse order are unequal.
bool VlmAbstractMetadataBase::equals( const VlmAbstractMetadataBase &other ) const
{
  return mIdentifier == other.mIdentifier && mParentIdentifier == other.mParentIdentifier
         && mLanguage == other.mLanguage && mType == other.mType && mTitle == other.mTitle
         && mAbstract == other.mAbstract && mHistory == other.mHistory
         && mKeywords == other.mKeywords && mContacts == other.mContacts && mLinks == other.mLinks;
}
