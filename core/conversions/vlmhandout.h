#ifndef VLMHANDOUT_H
#define VLMHANDOUT_H

// Included by the binding generator (scripts/sipgen.py) into every generated part, after the
// sip API: the generated return of a pointer that the receiver keeps owning goes through
// vlmHandOut(), and hand-written code that deletes a part calls vlmDetachWrapper().
#include <cstdint>
#if __has_include(<QObject>)
#include <QObject>
#include <QVariant>
#define VLM_HAND_OUT_QOBJECT 1
#endif
// What a wrapped object hands out and keeps owning (a layer's renderer, a symbol's layers, a
// layout item's parts ...) reaches Python in a wrapper that Python does not own. Such a
// result keeps its holder's Python object alive while it lives (the association sip makes for
// data members), so that the holder's last Python reference no longer deletes what the result
// points into. The holder also lists its results by weak references: when the library deletes
// the holder itself (a QObject deleted by its owner, a part replaced by another), the results
// that are parts of it are detached with it and raise RuntimeError instead of reading freed
// memory. QObject results are not listed: they are not parts of their holder, and the library
// detaches those it deletes on its own.
static const char *const vlmHandedOutName = "__vlm_handed_out__";

static inline bool vlmIsQObjectWrapper( PyObject *obj )
{
  static const sipTypeDef *qobject = sipFindType( "QObject" );
  return qobject && PyObject_TypeCheck( obj, sipTypeAsPyTypeObject( qobject ) );
}

// Detaches every result that `holder` listed (and, first, what those results handed out).
static inline void vlmDetachHandedOut( PyObject *holder )
{
  if ( !holder || !PyObject_TypeCheck( holder, sipSimpleWrapper_Type ) )
    return;
  PyObject *type, *value, *traceback;
  PyErr_Fetch( &type, &value, &traceback );
  PyObject *dict = PyObject_GenericGetDict( holder, nullptr );
  PyObject *listed = dict ? PyDict_GetItemString( dict, vlmHandedOutName ) : nullptr;
  if ( listed )
  {
    Py_INCREF( listed );
    // removed first: a result that lists its holder in turn ends the walk there
    PyDict_DelItemString( dict, vlmHandedOutName );
    for ( Py_ssize_t i = 0; i < PyList_GET_SIZE( listed ); ++i )
    {
      PyObject *result = PyWeakref_GetObject( PyList_GET_ITEM( listed, i ) );
      if ( !result || result == Py_None || Py_REFCNT( result ) <= 0 )
        continue;
      Py_INCREF( result );
      vlmDetachHandedOut( result );
      sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>( result );
      if ( sipGetAddress( sw ) )
        sipInstanceDestroyedEx( &sw );
      Py_DECREF( result );
    }
    Py_DECREF( listed );
  }
  Py_XDECREF( dict );
  PyErr_Clear();
  PyErr_Restore( type, value, traceback );
}

// Detaches a wrapper whose C++ object the library deletes, with the results it handed out.
static inline void vlmDetachWrapper( PyObject *w )
{
  if ( !w )
    return;
  vlmDetachHandedOut( w );
  sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>( w );
  if ( sipGetAddress( sw ) )
    sipInstanceDestroyedEx( &sw );
}

// Hands `w` over to a library object that owns it from then on, `owner` being that object's
// Python object. An object made from Python then lives for as long as the library keeps it
// (its shadow destructor tells the runtime when the library deletes it), however briefly the
// owner's Python object lives: the wrapper of a registry or manager that the application or a
// project owns is often a temporary, and as its child the object would lose its Python half
// (its overrides) when that temporary goes. Any other object goes to the owner's Python object.
static inline void vlmTransferToLibrary( PyObject *w, PyObject *owner )
{
  if ( !w || w == Py_None || !PyObject_TypeCheck( w, sipSimpleWrapper_Type ) )
    return;
  if ( sipIsDerivedClass( reinterpret_cast<sipSimpleWrapper *>( w ) ) )
    sipTransferTo( w, Py_None );
  else
    sipTransferTo( w, owner );
}

#ifdef VLM_HAND_OUT_QOBJECT
// A QObject holder detaches its listed results when it is destroyed: the weak reference to
// its current wrapper is kept in a property of the object, watched by one connection.
static inline void vlmWatchHolder( PyObject *holder )
{
  static const sipTypeDef *qobject = sipFindType( "QObject" );
  int state = 0, err = 0;
  QObject *object = reinterpret_cast<QObject *>( sipConvertToType( holder, qobject, nullptr, SIP_NO_CONVERTORS, &state, &err ) );
  if ( err || !object )
  {
    PyErr_Clear();
    return;
  }
  PyObject *known = reinterpret_cast<PyObject *>( object->property( "_vlmHandOutHolder" ).value<quintptr>() );
  if ( known && PyWeakref_GetObject( known ) == holder )
    return;
  PyObject *ref = PyWeakref_NewRef( holder, nullptr );
  if ( !ref )
  {
    PyErr_Clear();
    return;
  }
  object->setProperty( "_vlmHandOutHolder", QVariant::fromValue<quintptr>( reinterpret_cast<quintptr>( ref ) ) );
  if ( known )
  {
    Py_DECREF( known );
    return;
  }
  QObject::connect( object, &QObject::destroyed, []( QObject *dying )
  {
    // objects deleted after the interpreter has gone have no wrapper left to detach
    if ( !dying || !Py_IsInitialized() )
      return;
    PyObject *ref = reinterpret_cast<PyObject *>( dying->property( "_vlmHandOutHolder" ).value<quintptr>() );
    if ( !ref )
      return;
    SIP_BLOCK_THREADS
    PyObject *w = PyWeakref_GetObject( ref );
    // a wrapper being deallocated (its C++ object deleted with it) is not touched again
    if ( w && w != Py_None && Py_REFCNT( w ) > 0 )
    {
      Py_INCREF( w );
      vlmDetachWrapper( w );
      Py_DECREF( w );
    }
    Py_DECREF( ref );
    SIP_UNBLOCK_THREADS
  } );
}
#endif

static inline PyObject *vlmHandOut( PyObject *result, PyObject *holder );

// A container of results (a list, set or tuple of them, or a dict of them as values) that
// `holder` hands out: each one goes through vlmHandOut.
static inline PyObject *vlmHandOutEach( PyObject *results, PyObject *holder, int depth = 0 )
{
  if ( !results || depth > 2 )
    return results;
  if ( PyDict_Check( results ) )
  {
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while ( PyDict_Next( results, &pos, &key, &value ) )
      vlmHandOutEach( value, holder, depth + 1 );
  }
  else if ( PyList_Check( results ) || PyTuple_Check( results ) || PyAnySet_Check( results ) )
  {
    PyObject *items = PySequence_Fast( results, "" );
    if ( !items )
    {
      PyErr_Clear();
      return results;
    }
    for ( Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE( items ); ++i )
      vlmHandOutEach( PySequence_Fast_GET_ITEM( items, i ), holder, depth + 1 );
    Py_DECREF( items );
  }
  else
    vlmHandOut( results, holder );
  return results;
}

// The result of a method that `holder` hands out without giving it away.
static inline PyObject *vlmHandOut( PyObject *result, PyObject *holder )
{
  if ( !result || result == holder || !holder
       || !PyObject_TypeCheck( result, sipSimpleWrapper_Type )
       || !PyObject_TypeCheck( holder, sipSimpleWrapper_Type ) )
    return result;
  sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>( result );
  // Python's own objects are not deleted by the holder, and objects made from Python detach
  // their wrappers themselves when the library deletes them (they do not keep their holders:
  // the library may hold their Python objects, a cycle that the garbage collector cannot see).
  if ( sipIsOwnedByPython( sw ) || sipIsDerivedClass( sw ) )
    return result;
  // one reference for each holder (a result may be held by two)
  const int key = -0x20000000 - static_cast<int>( ( reinterpret_cast<uintptr_t>( holder ) >> 4 ) & 0x0fffffff );
  sipKeepReference( result, key, holder );
  if ( vlmIsQObjectWrapper( result ) )
    return result;
  PyObject *type, *value, *traceback;
  PyErr_Fetch( &type, &value, &traceback );
  PyObject *dict = PyObject_GenericGetDict( holder, nullptr );
  if ( dict )
  {
    PyObject *listed = PyDict_GetItemString( dict, vlmHandedOutName );
    bool known = false, created = false;
    if ( listed && PyList_Check( listed ) )
    {
      // dead references are dropped as the list is walked
      for ( Py_ssize_t i = PyList_GET_SIZE( listed ) - 1; i >= 0; --i )
      {
        PyObject *r = PyWeakref_GetObject( PyList_GET_ITEM( listed, i ) );
        if ( r == result )
          known = true;
        else if ( r == Py_None )
          PySequence_DelItem( listed, i );
      }
    }
    else
    {
      listed = PyList_New( 0 );
      created = listed != nullptr;
      if ( listed && PyDict_SetItemString( dict, vlmHandedOutName, listed ) == 0 )
        Py_DECREF( listed );
      else
      {
        Py_XDECREF( listed );
        listed = nullptr;
      }
    }
    if ( listed && !known )
    {
      PyObject *ref = PyWeakref_NewRef( result, nullptr );
      if ( ref )
      {
        PyList_Append( listed, ref );
        Py_DECREF( ref );
      }
    }
    Py_DECREF( dict );
#ifdef VLM_HAND_OUT_QOBJECT
    // the watch is set when the wrapper's list is made (once for each wrapper of the holder)
    if ( listed && created && vlmIsQObjectWrapper( holder ) )
      vlmWatchHolder( holder );
#endif
  }
  PyErr_Clear();
  PyErr_Restore( type, value, traceback );
  return result;
}
#endif
