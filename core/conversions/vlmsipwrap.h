#ifndef VLMSIPWRAP_H
#define VLMSIPWRAP_H

// Wrapping a new library object of one exact bound type in a loop that makes one per step
// (the vertices of a geometry).
//
// The runtime's own wrapping of a new object (sipConvertFromNewPyType) calls the Python
// type: the type's new slot completes the lazy attributes of the type and of every base
// type, the init slot takes the thread's pending object and enters the wrapper in the object
// map; together about 1500 instructions, several times the cost of the step itself.
// vlmWrapNewOwned allocates the wrapper through the type's allocator and sets what the init
// slot sets for a new library object owned by Python (the object pointer and the owned and
// created flags). The wrapper is not entered in the object map: nothing else knows the new
// object's address. It is not marked as outside the map either (SIP_NOT_IN_MAP): the runtime
// never deletes the object of such a wrapper (it stands for a cast alias). Its deallocation,
// the runtime's own, finds no map entry to remove and deletes the object as for any
// Python-owned wrapper. The first wrapper of each call site goes through the runtime's
// wrapping, so that the type's attributes are complete before a wrapper is made directly.
//
// Use it only for a type without a Python subclass in the call (the exact bound type), for an
// object that Python alone owns, with the interpreter lock held.

#include <Python.h>

inline PyObject *vlmWrapNewOwned( void *cpp, const sipTypeDef *td, bool &typeReady )
{
  PyTypeObject *type = sipTypeAsPyTypeObject( td );
  if ( !typeReady )
  {
    PyObject *obj = sipConvertFromNewPyType( cpp, type, SIP_NULLPTR, SIP_NULLPTR, "" );
    if ( obj )
    {
      sipTransferBack( obj );
      typeReady = true;
    }
    return obj;
  }

  PyObject *obj = type->tp_alloc( type, 0 );
  if ( !obj )
    return nullptr;
  sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>( obj );
  sw->data = cpp;
  sw->access_func = SIP_NULLPTR;
  sw->sw_flags = SIP_PY_OWNED | SIP_CREATED;
  return obj;
}

// True when nothing but the holder's own reference reaches the wrapper \a obj of type
// \a type, and it is still exactly as vlmWrapNewOwned made it: the exact type, Python owning
// its object, no parent or children, no kept references, no instance attributes and no weak
// references. Nobody can then tell the wrapper from a new one.
inline bool vlmWrapperIsFree( PyObject *obj, PyTypeObject *type )
{
  if ( Py_REFCNT( obj ) != 1 || Py_TYPE( obj ) != type )
    return false;
  const sipSimpleWrapper *sw = reinterpret_cast<const sipSimpleWrapper *>( obj );
  if ( sw->sw_flags != ( SIP_PY_OWNED | SIP_CREATED ) || !sw->data || sw->access_func
       || sw->extra_refs || sw->user || sw->mixin_main )
    return false;
  if ( sw->dict && ( !PyDict_Check( sw->dict ) || PyDict_GET_SIZE( sw->dict ) ) )
    return false;
  // Every class of the module derives from the runtime's wrapper type (sip.wrapper).
  const sipWrapper *w = reinterpret_cast<const sipWrapper *>( obj );
  if ( w->parent || w->first_child )
    return false;
  if ( type->tp_weaklistoffset > 0
       && *reinterpret_cast<PyObject *const *>( reinterpret_cast<const char *>( obj ) + type->tp_weaklistoffset ) )
    return false;
  return true;
}

// Returns a Python-owned wrapper of type \a td (the exact bound type of T) holding a copy of
// \a value, or null with a Python exception set, for a loop that returns one such wrapper per
// step from the object \a holder (an iterator).
//
// The holder keeps the last two wrappers it returned, in its user object (a list that the
// runtime frees with the holder and shows to the garbage collector). A loop such as
// `for p in ring.vertices()` drops each point one step after the next one is made: the loop
// variable holds the previous point while the iterator makes the current one, so the point of
// two steps back is the one that has become free. A kept wrapper that has become free
// (vlmWrapperIsFree) takes the value in place of a new wrapper and a new object: the
// allocation, the deallocation and the deletion of the library object all fall away. A kept
// wrapper that is still in use elsewhere is left alone and let go when a newer one takes its
// place. Needs the interpreter lock; T's assignment must not call Python.
template <class T>
PyObject *vlmWrapValue( const T &value, const sipTypeDef *td, PyObject *holder, bool &typeReady )
{
  PyTypeObject *type = sipTypeAsPyTypeObject( td );
  sipSimpleWrapper *hw = reinterpret_cast<sipSimpleWrapper *>( holder );
  PyObject *recent = sipGetUserObject( hw );
  if ( !recent )
  {
    // Without the list the wrappers are simply new ones.
    if ( ( recent = PyList_New( 2 ) ) )
    {
      Py_INCREF( Py_None );
      PyList_SET_ITEM( recent, 0, Py_None );
      Py_INCREF( Py_None );
      PyList_SET_ITEM( recent, 1, Py_None );
      sipSetUserObject( hw, recent );
    }
    else
      PyErr_Clear();
  }
  else if ( !PyList_CheckExact( recent ) || PyList_GET_SIZE( recent ) != 2 )
    recent = nullptr;

  if ( recent )
  {
    for ( Py_ssize_t i = 0; i < 2; ++i )
    {
      PyObject *obj = PyList_GET_ITEM( recent, i );
      if ( obj == Py_None || !vlmWrapperIsFree( obj, type ) )
        continue;
      *static_cast<T *>( reinterpret_cast<sipSimpleWrapper *>( obj )->data ) = value;
      // the wrapper taken becomes the newest of the two
      if ( i == 0 )
      {
        PyList_SET_ITEM( recent, 0, PyList_GET_ITEM( recent, 1 ) );
        PyList_SET_ITEM( recent, 1, obj );
      }
      Py_INCREF( obj );
      return obj;
    }
  }

  // The first wrapper of the call site, made through the runtime and entered in the object
  // map, is not kept.
  const bool direct = typeReady;
  T *cpp = new T( value );
  PyObject *obj = vlmWrapNewOwned( cpp, td, typeReady );
  if ( !obj )
  {
    delete cpp;
    return nullptr;
  }
  if ( recent && direct )
  {
    PyObject *oldest = PyList_GET_ITEM( recent, 0 );
    PyList_SET_ITEM( recent, 0, PyList_GET_ITEM( recent, 1 ) );
    Py_INCREF( obj );
    PyList_SET_ITEM( recent, 1, obj );
    // last, as letting go of a point may run any code
    Py_DECREF( oldest );
  }
  return obj;
}

#endif // VLMSIPWRAP_H
