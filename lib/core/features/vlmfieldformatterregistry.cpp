/*
 * Owns the formatters in a list searched from the newest to the oldest, so lookup and removal by
 * id pick the same one. The fallback is held outside that list: it answers when no id matches,
 * cannot be removed, and is deleted separately.
 */
#include "vlmfieldformatterregistry.h"
#include "vlmfieldformatter.h"
#include "vlmfallbackfieldformatter.h"
#include "vlmvaluemapfieldformatter.h"
#include "vlmvaluerelationfieldformatter.h"
#include "vlmrelationreferencefieldformatter.h"
#include "vlmkeyvaluefieldformatter.h"
#include "vlmlistfieldformatter.h"
#include "vlmdatetimefieldformatter.h"
#include "vlmrangefieldformatter.h"

VlmFieldFormatterRegistry::VlmFieldFormatterRegistry( QObject *parent )
  : QObject( parent )
  , mFallbackFormatter( new VlmFallbackFieldFormatter() )
{
  // The built-in formatters go in first, so one added later under the same id takes over from
  // them.
  addFieldFormatter( new VlmValueRelationFieldFormatter() );
  addFieldFormatter( new VlmValueMapFieldFormatter() );
  addFieldFormatter( new VlmRelationReferenceFieldFormatter() );
  addFieldFormatter( new VlmKeyValueFieldFormatter() );
  addFieldFormatter( new VlmListFieldFormatter() );
  addFieldFormatter( new VlmDateTimeFieldFormatter() );
  addFieldFormatter( new VlmRangeFieldFormatter() );
}

VlmFieldFormatterRegistry::~VlmFieldFormatterRegistry()
{
  qDeleteAll( mFormatters );
  delete mFallbackFormatter;
}

void VlmFieldFormatterRegistry::addFieldFormatter( VlmFieldFormatter *formatter )
{
  // A pointer listed twice would be deleted twice by the destructor.
  if ( !formatter || mFormatters.contains( formatter ) )
    return;
  mFormatters.append( formatter );
  emit fieldFormatterAdded( formatter );
}

void VlmFieldFormatterRegistry::removeFieldFormatter( VlmFieldFormatter *formatter )
{
  if ( !formatter || !mFormatters.contains( formatter ) )
    return;
  // The signal goes out before the list changes and the object is deleted, so directly connected
  // slots still receive a live formatter.
  emit fieldFormatterRemoved( formatter );
  mFormatters.removeAll( formatter );
  delete formatter;
}

void VlmFieldFormatterRegistry::removeFieldFormatter( const QString &id )
{
  // the formatter that answers for the id is the one removed
  for ( int i = mFormatters.count() - 1; i >= 0; --i )
  {
    if ( mFormatters.at( i )->id() == id )
    {
      // Only the newest match goes; an older formatter with the same id then answers again.
      // Returning at once also ends the loop over the list that has just shrunk.
      removeFieldFormatter( mFormatters.at( i ) );
      return;
    }
  }
}

VlmFieldFormatter *VlmFieldFormatterRegistry::fieldFormatter( const QString &id ) const
{
  for ( int i = mFormatters.count() - 1; i >= 0; --i )
  {
    if ( mFormatters.at( i )->id() == id )
      return mFormatters.at( i );
  }
  return mFallbackFormatter;
}

VlmFieldFormatter *VlmFieldFormatterRegistry::fallbackFieldFormatter() const
{
  return mFallbackFormatter;
}
