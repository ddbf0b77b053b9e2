/*
 * Supplies the default behaviour of locator filters: no flags, no configuration widget,
 * case-insensitive matching, and log messages prefixed with the filter's name.
 */
#include "vlmlocatorfilter.h"

#include "vlmmessagelog.h"

VlmLocatorFilter::VlmLocatorFilter( QObject *parent )
  : QObject( parent )
{
  qRegisterMetaType<VlmLocatorResult>( "VlmLocatorResult" );
}

VlmLocatorFilter::Flags VlmLocatorFilter::flags() const
{
  return Flags();
}

bool VlmLocatorFilter::stringMatches( const QString &candidate, const QString &search )
{
  // An empty search matches nothing here, although contains() alone would accept it for every
  // candidate.
  return !search.isEmpty() && candidate.contains( search, Qt::CaseInsensitive );
}

bool VlmLocatorFilter::hasConfigWidget() const
{
  return false;
}

void VlmLocatorFilter::openConfigWidget( QWidget *parent )
{
  Q_UNUSED( parent )
}

void VlmLocatorFilter::logMessage( const QString &message, Velm::MessageLevel level )
{
  VlmMessageLog::logMessage( QString( "%1: %2" ).arg( name(), message ), QObject::tr( "Locator bar" ), level );
}
