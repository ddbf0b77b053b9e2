/*
 * Keeps what property nodes share: one process-wide observer told of each node's destruction, and
 * the helpers for dump indentation and tag names.
 */
#include "vlmprojectproperty.h"

#include <atomic>

namespace
{
  std::atomic<void ( * )( VlmProjectProperty * )> sObserver { nullptr };
}

VlmProjectProperty::~VlmProjectProperty()
{
  // The derived part is already destroyed here, so the observer may use the pointer as an identity
  // but must not call the node's virtual methods.
  if ( auto observer = sObserver.load() )
    observer( this );
}

void VlmProjectProperty::setDestructionObserver( void ( *observer )( VlmProjectProperty * ) )
{
  sObserver.store( observer );
}

QString VlmProjectProperty::indentation( int tabs )
{
  // deep enough for any real tree; a huge count must not allocate gigabytes
  return QString( qBound( 0, tabs, 64 ), QLatin1Char( '\t' ) );
}

bool VlmProjectProperty::isValidNodeName( const QString &name )
{
  if ( name.isEmpty() )
    return false;
  const QChar first = name.at( 0 );
  // Digits, "-" and "." are accepted only after the first character: "a-1" passes, "1a" does not.
  if ( !first.isLetter() && first != QLatin1Char( '_' ) )
    return false;
  for ( const QChar c : name )
  {
    if ( !c.isLetterOrNumber() && c != QLatin1Char( '_' ) && c != QLatin1Char( '-' ) && c != QLatin1Char( '.' ) )
      return false;
  }
  return true;
}
