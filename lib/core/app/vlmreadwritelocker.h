#ifndef VLMREADWRITELOCKER_H
#define VLMREADWRITELOCKER_H

#include "velm_core.h"

#include <QReadWriteLock>

#include <memory>

/**
 * Ties the state of a read-write lock to an object: it locks the lock for reading or
 * writing, can switch between the modes or unlock, and releases the lock when it is
 * destroyed. Copies share the one acquisition: the lock is released once, by whichever
 * copy unlocks first or, failing that, when the last copy goes.
 */
class VELM_CORE_EXPORT VlmReadWriteLocker
{
  public:
    //! How the locker holds the lock.
    enum Mode
    {
      Read = 0,
      Write = 1,
      Unlocked = 2
    };

    //! Locks \a lock as \a mode says (nothing for Unlocked). The lock must outlive the locker.
    VlmReadWriteLocker( QReadWriteLock &lock, Mode mode );

    //! Unlocks and relocks as needed to hold the lock as \a mode says.
    void changeMode( Mode mode );

    //! Unlocks the lock.
    void unlock();

    //! Returns how the lock is held.
    Mode mode() const { return mState->mode; }

  private:
    struct State
    {
      State( QReadWriteLock &l, Mode m ) : lock( l ), mode( m ) {}
      ~State();
      QReadWriteLock &lock;
      Mode mode;
    };
    std::shared_ptr<State> mState;
};

#endif // VLMREADWRITELOCKER_H
