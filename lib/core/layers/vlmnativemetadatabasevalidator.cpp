/*
 * Checks the fields common to all metadata and appends a result for each failed check, so that one
 * run lists the problems together instead of stopping at the first. The required texts come first,
 * then keywords, contacts and links. Problems inside a list carry the entry's position as their
 * identifier, while a missing list or text has none. The layer and project validators run this
 * check before their own and add to the same result list.
 */
#include "vlmnativemetadatabasevalidator.h"

#include "vlmabstractmetadatabase.h"

#include <QObject>

bool VlmNativeMetadataBaseValidator::validate( const VlmAbstractMetadataBase *metadata, QList<ValidationResult> &results ) const
{
  if ( !metadata )
  {
    results << ValidationResult( QStringLiteral( "metadata" ), QObject::tr( "No metadata was given." ) );
    return false;
  }

  bool result = true;
  // Past the null check this is the only place that turns the result false, so a failing return
  // and a reported problem stay together. New checks should go through it.
  auto fail = [&]( const QString &section, const QString &note, const QVariant &identifier = QVariant() )
  {
    results << ValidationResult( section, note, identifier );
    result = false;
  };

  if ( metadata->identifier().trimmed().isEmpty() )
    fail( QStringLiteral( "identifier" ), QObject::tr( "Identifier element is required." ) );
  if ( metadata->language().trimmed().isEmpty() )
    fail( QStringLiteral( "language" ), QObject::tr( "Language element is required." ) );
  if ( metadata->type().trimmed().isEmpty() )
    fail( QStringLiteral( "type" ), QObject::tr( "Type element is required." ) );
  if ( metadata->title().trimmed().isEmpty() )
    fail( QStringLiteral( "title" ), QObject::tr( "Title element is required." ) );
  if ( metadata->abstract().trimmed().isEmpty() )
    fail( QStringLiteral( "abstract" ), QObject::tr( "Abstract element is required." ) );

  const VlmAbstractMetadataBase::KeywordMap keywords = metadata->keywords();
  if ( keywords.isEmpty() )
    fail( QStringLiteral( "keywords" ), QObject::tr( "At least one keyword is required." ) );
  else
  {
    // The identifier is the position in the map's iteration order, starting at 0. One entry can
    // give two results with the same index, when its vocabulary is blank and its list is empty.
    int index = 0;
    for ( auto it = keywords.constBegin(); it != keywords.constEnd(); ++it, ++index )
    {
      if ( it.key().trimmed().isEmpty() )
        fail( QStringLiteral( "keywords" ), QObject::tr( "Keyword vocabulary cannot be empty." ), index );
      if ( it.value().isEmpty() )
        fail( QStringLiteral( "keywords" ), QObject::tr( "Keyword list cannot be empty." ), index );
    }
  }

  const VlmAbstractMetadataBase::ContactList contacts = metadata->contacts();
  if ( contacts.isEmpty() )
    fail( QStringLiteral( "contacts" ), QObject::tr( "At least one contact is required." ) );
  for ( int i = 0; i < contacts.size(); ++i )
  {
    if ( contacts.at( i ).name.trimmed().isEmpty() )
      fail( QStringLiteral( "contacts" ), QObject::tr( "Contact name cannot be empty." ), i );
  }

  const VlmAbstractMetadataBase::LinkList links = metadata->links();
  if ( links.isEmpty() )
    fail( QStringLiteral( "links" ), QObject::tr( "At least one link is required." ) );
  for ( int i = 0; i < links.size(); ++i )
  {
    // The reference points into the local list, which outlives the loop.
    const VlmAbstractMetadataBase::Link &link = links.at( i );
    if ( link.name.trimmed().isEmpty() )
      fail( QStringLiteral( "links" ), QObject::tr( "Link name cannot be empty." ), i );
    if ( link.type.trimmed().isEmpty() )
      fail( QStringLiteral( "links" ), QObject::tr( "Link type cannot be empty." ), i );
    if ( link.url.trimmed().isEmpty() )
      fail( QStringLiteral( "links" ), QObject::tr( "Link url cannot be empty." ), i );
  }

  return result;
}
