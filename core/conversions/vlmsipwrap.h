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

#endif // VLMSIPWRAP_H
