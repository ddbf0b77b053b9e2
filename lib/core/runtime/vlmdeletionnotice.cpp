/*
 * Keeps one process-wide deletion listener in an atomic, which announce() loads once so that test
 * and call agree.
 */
#include "vlmdeletionnotice.h"

namespace
{
  std::atomic<VlmDeletionNotice::Listener> sListener{ nullptr };
}

void VlmDeletionNotice::setListener( Listener listener )
{
  sListener.store( listener, std::memory_order_release );
}

void VlmDeletionNotice::announce() const
{
  if ( Listener listener = sListener.load( std::memory_order_acquire ) )
    listener( this );
}
