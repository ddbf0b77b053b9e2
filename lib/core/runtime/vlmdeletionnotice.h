#ifndef VLMDELETIONNOTICE_H
#define VLMDELETIONNOTICE_H

#include "velm_core.h"

#include <atomic>

/**
 * Base of the library's objects that a holder may delete on its own (renderers, symbols and
 * their layers, labeling and rules, scopes, raster stages, processing definitions ...): the
 * destructor tells a listener that the object is gone.
 *
 * The listener is told only about objects that were watched (markWatched()), so that an
 * object nobody watches pays one atomic load when it is deleted. A language binding watches
 * each object it wraps and, when told, detaches the wrappers of the object so that they no
 * longer reach freed memory.
 *
 * A copy is a new object: it is not watched, whatever its original was.
 */
class VELM_CORE_EXPORT VlmDeletionNotice
{
  public:
    //! Called in the destructor of a watched object, on the thread that deletes it.
    using Listener = void ( * )( const VlmDeletionNotice *object );

    //! Sets the listener of every watched object (nullptr: none).
    static void setListener( Listener listener );

    //! Asks for a notice when this object is deleted.
    void markWatched() const { mWatched.store( true, std::memory_order_release ); }

    //! Whether a notice will be given when this object is deleted.
    bool isWatched() const { return mWatched.load( std::memory_order_acquire ); }

  protected:
    VlmDeletionNotice() = default;
    VlmDeletionNotice( const VlmDeletionNotice & ) {}
    VlmDeletionNotice &operator=( const VlmDeletionNotice & ) { return *this; }
    ~VlmDeletionNotice()
    {
      if ( mWatched.load( std::memory_order_acquire ) )
        announce();
    }

  private:
    void announce() const;

    mutable std::atomic<bool> mWatched{ false };
};

/**
 * An object of a Qt class that is no QObject (a graphics item, a paint device, a tree widget
 * item, a DOM document) that tells of its deletion. The library makes the objects of such
 * classes that it hands out and deletes on its own of this kind, so that a binding that hands
 * them out as Qt's own class detaches them when they go: it finds the notice of an object of a
 * class with a virtual destructor by its dynamic type, and hand-written code that knows where
 * the object comes from casts to this kind. An object of a class without a virtual destructor
 * (QDomDocument) is kept by value or deleted as this kind, never through a pointer to its class.
 */
template <class T> class VlmNoticed : public T, public VlmDeletionNotice
{
  public:
    using T::T;
    VlmNoticed() = default;
    //! A copy of a plain object of the class (inherited constructors leave this one out).
    explicit VlmNoticed( const T &other ) : T( other ) {}
};

#endif // VLMDELETIONNOTICE_H
