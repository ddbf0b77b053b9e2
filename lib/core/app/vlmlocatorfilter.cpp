#include "vlmlocatorfilter.h"

#include "vlmlogger.h"

#include <QDebug>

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
  const QString text = QStringLiteral( "%1: %2" ).arg( name(), message );
  switch ( level )
  {
    case Velm::Critical:
      VlmLogger::critical( text );
      break;
    case Velm::Warning:
      VlmLogger::warning( text );
      break;
    default:
      qDebug().noquote() << text;
      break;
  }
}
