/*
 * Holds a QReadWriteLock in a switchable mode through a shared state, whose destructor releases a
 * lock still held.
 */
#include "vlmreadwritelocker.h"

VlmReadWriteLocker::VlmReadWriteLocker( QReadWriteLock &lock, Mode mode )
  : mState( std::make_shared<State>( lock, Unlocked ) )
{
  changeMode( mode );
}

VlmReadWriteLocker::State::~State()
{
  if ( mode != Unlocked )
    lock.unlock();
}

void VlmReadWriteLocker::changeMode( Mode mode )
{
  State &s = *mState;
  if ( mode == s.mode )
    return;

  // QReadWriteLock cannot upgrade in place, so another thread may write between release and
  // relock.
  if ( s.mode != Unlocked )
    s.lock.unlock();

  s.mode = mode;
  if ( mode == Read )
    s.lock.lockForRead();
  else if ( mode == Write )
    s.lock.lockForWrite();
}

void VlmReadWriteLocker::unlock()
{
  changeMode( Unlocked );
}
