/*
 * Holds a project's author and creation time on top of the base metadata and carries them to and
 * from XML. Reading and writing both let the base class go first and stop if it fails, so these
 * two fields are then neither changed nor written.
 */
#include "vlmprojectmetadata.h"

#include "vlmmetadataxml.h"

VlmProjectMetadata *VlmProjectMetadata::clone() const
{
  return new VlmProjectMetadata( *this );
}

QString VlmProjectMetadata::author() const { return mAuthor; }
void VlmProjectMetadata::setAuthor( const QString &author ) { mAuthor = author; }
QDateTime VlmProjectMetadata::creationDateTime() const { return mCreationDateTime; }
void VlmProjectMetadata::setCreationDateTime( const QDateTime &creationDateTime ) { mCreationDateTime = creationDateTime; }

bool VlmProjectMetadata::readMetadataXml( const QDomElement &metadataElement )
{
  if ( !VlmAbstractMetadataBase::readMetadataXml( metadataElement ) )
    return false;

  mAuthor = VlmMetadataXml::childText( metadataElement, QStringLiteral( "author" ) );
  const QString creation = VlmMetadataXml::childText( metadataElement, QStringLiteral( "creation" ) );
  // Text that is not an ISO date also gives an invalid date. writeMetadataXml() stores an invalid
  // date as empty text, so an unset date survives the round trip.
  mCreationDateTime = creation.isEmpty() ? QDateTime() : QDateTime::fromString( creation, Qt::ISODateWithMs );
  return true;
}

bool VlmProjectMetadata::writeMetadataXml( QDomElement &metadataElement, QDomDocument &document ) const
{
  if ( !VlmAbstractMetadataBase::writeMetadataXml( metadataElement, document ) )
    return false;

  VlmMetadataXml::appendText( metadataElement, document, QStringLiteral( "author" ), mAuthor );
  VlmMetadataXml::appendText( metadataElement, document, QStringLiteral( "creation" ),
                              mCreationDateTime.isValid() ? mCreationDateTime.toString( Qt::ISODateWithMs ) : QString() );
  return true;
}

bool VlmProjectMetadata::operator==( const VlmProjectMetadata &other ) const
{
  // Dates compare as moments in time, so the same instant given in two time zones is equal.
  return equals( other ) && mAuthor == other.mAuthor && mCreationDateTime == other.mCreationDateTime;
}
