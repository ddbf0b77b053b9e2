/*
 * Runs the common metadata checks, then requires an author and a valid creation time, adding every
 * problem to the same result list.
 */
#include "vlmnativeprojectmetadatavalidator.h"

#include "vlmprojectmetadata.h"

#include <QObject>

bool VlmNativeProjectMetadataValidator::validate( const VlmAbstractMetadataBase *baseMetadata, QList<ValidationResult> &results ) const
{
  const VlmProjectMetadata *metadata = dynamic_cast<const VlmProjectMetadata *>( baseMetadata );
  if ( !metadata )
  {
    results << ValidationResult( QStringLiteral( "metadata" ), baseMetadata ? QObject::tr( "Project metadata is required." ) : QObject::tr( "No metadata was given." ) );
    return false;
  }

  // Starting from the base result keeps a common failure even when the project checks pass. The
  // qualified call avoids dispatching back to this override.
  bool result = VlmNativeMetadataBaseValidator::validate( metadata, results );
  if ( metadata->author().trimmed().isEmpty() )
  {
    results << ValidationResult( QStringLiteral( "author" ), QObject::tr( "A project author is required." ) );
    result = false;
  }
  if ( !metadata->creationDateTime().isValid() )
  {
    results << ValidationResult( QStringLiteral( "creation" ), QObject::tr( "The project creation date/time is required." ) );
    result = false;
  }
  return result;
}
