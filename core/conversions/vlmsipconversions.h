// Building blocks of the hand-written container conversions of velm._core.
//
// Most container types are instances of sip %MappedType templates (PyQt5's own or the ones in
// this folder). Where no template can do the job (a shape that PyQt5 already claims with other
// rules, enumeration or integer elements) the container type is a short explicit %MappedType
// whose %ConvertToTypeCode and %ConvertFromTypeCode call one of the functions below. Each
// function implements one family's rules once:
//
//   vlmIterableToCpp    any iterable but str, every item converted (element message on failure)
//   vlmListToCpp        a list only; the check pass may test every item
//   vlmSequenceFromCpp  a new Python list of converted elements
//   vlmSetFromCpp       a new Python set of converted elements
//   vlmDictToCpp        a dict, keys and values converted (key and value messages)
//   vlmDictFromCpp      a new Python dict
//   vlmStringMapToCpp / vlmStringMapFromCpp
//                       the same for QMap<QString, QString>, built from the sorted keys
//   vlmNestedListToCpp / vlmNestedListFromCpp
//                       a list of inner containers, converted by the inner container type
//                       found by its registered name
//
// The element policies say how one element crosses:
//
//   VlmSipValue<T>        a class or mapped type held by value (copied in, copied out)
//   VlmSipEnum<E>         an enumeration held as its 32-bit value (members and plain ints)
//   VlmSipStrictEnum<E>   the same, members of the enumeration only
//   VlmSipPointer<T, N>   a pointer to a wrapped object (never copied, never deleted); N: None
//                         is taken as a null pointer
//   VlmSipInt<T>          a plain integer, range-checked against T
//
// This header is part of the exported header code of velm._core, after the sip API, so that
// every generated part (of this module and of the modules that import it) sees it. All
// functions run with the interpreter lock held.

#ifndef VLMSIPCONVERSIONS_H
#define VLMSIPCONVERSIONS_H

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

// ------------------------------------------------------------------------------------------
// Insertion into the native containers.

template <class T> inline void vlmSipAdd( QList<T> &c, const T &v ) { c.append( v ); }
template <class T> inline void vlmSipAdd( QVector<T> &c, const T &v ) { c.append( v ); }
template <class T> inline void vlmSipAdd( QSet<T> &c, const T &v ) { c.insert( v ); }

// True when the pending Python exception is one that an element conversion reports unchanged:
// an integer (or enumeration value) that does not fit its type keeps its OverflowError, and an
// element whose wrapped object was deleted keeps sip's RuntimeError, as an argument of its own
// does; every other failure is reported with the family's message.
template <class P>
inline bool vlmSipKeepPendingError()
{
  if ( !PyErr_Occurred() )
    return false;
  if ( PyErr_ExceptionMatches( PyExc_RuntimeError ) )
    return true;
  return P::keepsOverflow && PyErr_ExceptionMatches( PyExc_OverflowError );
}

// ------------------------------------------------------------------------------------------
// Element policies. Each has:
//   canConvert( obj, td )                      check pass of one element, no error left set
//   convert( obj, td, transfer, isErr, add )   converts one element and hands it to add();
//                                              false (with *isErr set and an error raised)
//                                              when it cannot
//   toPython( value, td, transfer )            a new reference, or null with an error raised

//! A class or mapped type held by value.
template <class T>
struct VlmSipValue
{
  typedef T Type;
  //! Whether an OverflowError of this element is reported as it is (else the family message).
  static constexpr bool keepsOverflow = false;

  static bool canConvert( PyObject *obj, const sipTypeDef *td )
  {
    return sipCanConvertToType( obj, td, SIP_NOT_NONE );
  }

  template <class Add>
  static bool convert( PyObject *obj, const sipTypeDef *td, PyObject *transfer, int *isErr, Add add )
  {
    int state = 0;
    T *t = reinterpret_cast<T *>( sipForceConvertToType( obj, td, transfer, SIP_NOT_NONE, &state, isErr ) );
    if ( *isErr )
    {
      if ( t )
        sipReleaseType( t, td, state );
      return false;
    }
    add( *t );
    sipReleaseType( t, td, state );
    return true;
  }

  static PyObject *toPython( const T &value, const sipTypeDef *td, PyObject *transfer )
  {
    T *copy = new T( value );
    PyObject *obj = sipConvertFromNewType( copy, td, transfer );
    if ( !obj )
      delete copy;
    return obj;
  }
};

//! A string without surrogates as a new str made straight from its code units (one byte a
//! character where they are all Latin-1, else two): what the general conversion gives, at a
//! fraction of its cost. \a done is false where the text holds surrogates: the caller then
//! converts it the general way.
inline PyObject *vlmSipPlainString( const QString &value, bool &done )
{
  done = true;
  const int n = value.size();
  const ushort *u = value.utf16();
  ushort high = 0;
  for ( int i = 0; i < n; ++i )
    high |= u[i];
  if ( high < 0x100 )
  {
    PyObject *obj = PyUnicode_New( n, high < 0x80 ? 0x7f : 0xff );
    if ( !obj )
      return nullptr;
    Py_UCS1 *out = PyUnicode_1BYTE_DATA( obj );
    for ( int i = 0; i < n; ++i )
      out[i] = static_cast<Py_UCS1>( u[i] );
    return obj;
  }
  for ( int i = 0; i < n; ++i )
  {
    if ( u[i] >= 0xd800 && u[i] < 0xe000 )
    {
      done = false;
      return nullptr;
    }
  }
  // no surrogates: every code unit is a code point of the basic plane
  PyObject *obj = PyUnicode_New( n, 0xffff );
  if ( !obj )
    return nullptr;
  memcpy( PyUnicode_2BYTE_DATA( obj ), u, static_cast<size_t>( n ) * sizeof( Py_UCS2 ) );
  return obj;
}

//! A QString held by value, the strings of the string-keyed maps. An exact str without lone
//! surrogates converts straight from the str's own storage (Latin-1, UCS-2 or UCS-4 code
//! points), and a string without surrogates goes back to Python straight from its UTF-16
//! data; anything else (a str subclass, None, surrogates) takes the QString mapped type's own
//! conversion, so that the results are that conversion's in every case.
struct VlmSipString
{
  typedef QString Type;
  static constexpr bool keepsOverflow = false;

  static bool canConvert( PyObject *obj, const sipTypeDef *td )
  {
    return PyUnicode_CheckExact( obj ) || VlmSipValue<QString>::canConvert( obj, td );
  }

  //! Converts an exact str into \a out from its own storage; false (nothing set, no error
  //! pending) when the str needs the mapped type's conversion.
  static bool fromStorage( PyObject *obj, QString &out )
  {
    if ( !PyUnicode_CheckExact( obj ) )
      return false;
    if ( PyUnicode_READY( obj ) < 0 )
    {
      PyErr_Clear();
      return false;
    }
    const Py_ssize_t n = PyUnicode_GET_LENGTH( obj );
    if ( n > std::numeric_limits<int>::max() )
      return false;
    const int kind = PyUnicode_KIND( obj );
    const void *data = PyUnicode_DATA( obj );
    if ( kind == PyUnicode_1BYTE_KIND )
    {
      out = QString::fromLatin1( static_cast<const char *>( data ), static_cast<int>( n ) );
      return true;
    }
    // a lone surrogate (which a str may hold) takes the mapped type's own conversion
    if ( kind == PyUnicode_2BYTE_KIND )
    {
      const Py_UCS2 *u = static_cast<const Py_UCS2 *>( data );
      for ( Py_ssize_t i = 0; i < n; ++i )
        if ( u[i] >= 0xd800 && u[i] < 0xe000 )
          return false;
      out = QString( reinterpret_cast<const QChar *>( u ), static_cast<int>( n ) );
      return true;
    }
    const Py_UCS4 *u = static_cast<const Py_UCS4 *>( data );
    for ( Py_ssize_t i = 0; i < n; ++i )
      if ( u[i] >= 0xd800 && u[i] < 0xe000 )
        return false;
    out = QString::fromUcs4( reinterpret_cast<const uint *>( u ), static_cast<int>( n ) );
    return true;
  }

  template <class Add>
  static bool convert( PyObject *obj, const sipTypeDef *td, PyObject *transfer, int *isErr, Add add )
  {
    QString s;
    if ( fromStorage( obj, s ) )
    {
      add( s );
      return true;
    }
    return VlmSipValue<QString>::convert( obj, td, transfer, isErr, add );
  }

  //! Converts \a obj into \a out: the str's own storage when it can, else the mapped type's
  //! conversion (None, a str subclass, surrogates). False with *isErr set when it cannot.
  static bool assign( PyObject *obj, const sipTypeDef *td, PyObject *transfer, int *isErr, QString &out )
  {
    if ( fromStorage( obj, out ) )
      return true;
    return VlmSipValue<QString>::convert( obj, td, transfer, isErr, [&out]( const QString & s ) { out = s; } );
  }

  static PyObject *toPython( const QString &value, const sipTypeDef *td, PyObject *transfer )
  {
    bool done = false;
    PyObject *obj = vlmSipPlainString( value, done );
    return done ? obj : VlmSipValue<QString>::toPython( value, td, transfer );
  }
};

//! A QVariant to Python as PyQt5's conversion makes it: a string without surrogates, an
//! integer, a real or a boolean that is not null becomes the str, int, float or bool straight
//! from its value (a fraction of the general conversion's cost: the attribute values of
//! features cross this way). Everything else (a null value, which the null-variant converter
//! hands out, any other type, a string with surrogates) takes the conversion of the QVariant
//! type \a td, so that the result is that conversion's in every case.
inline PyObject *vlmSipVariantToPython( const QVariant &value, const sipTypeDef *td, PyObject *transfer )
{
  if ( !value.isNull() )
  {
    switch ( value.type() )
    {
      case QVariant::String:
      {
        bool done = false;
        PyObject *obj = vlmSipPlainString( *static_cast<const QString *>( value.constData() ), done );
        if ( done )
          return obj;
        break;
      }
      case QVariant::Int:
        return PyLong_FromLong( *static_cast<const int *>( value.constData() ) );
      case QVariant::UInt:
        return PyLong_FromUnsignedLong( *static_cast<const uint *>( value.constData() ) );
      case QVariant::LongLong:
        return PyLong_FromLongLong( *static_cast<const qlonglong *>( value.constData() ) );
      case QVariant::ULongLong:
        return PyLong_FromUnsignedLongLong( *static_cast<const qulonglong *>( value.constData() ) );
      case QVariant::Double:
        return PyFloat_FromDouble( *static_cast<const double *>( value.constData() ) );
      case QVariant::Bool:
        return PyBool_FromLong( *static_cast<const bool *>( value.constData() ) ? 1 : 0 );
      default:
        break;
    }
  }
  QVariant *copy = new QVariant( value );
  PyObject *obj = sipConvertFromNewType( copy, td, transfer );
  if ( !obj )
    delete copy;
  return obj;
}

//! An enumeration held as its 32-bit value. Accepts a member of the enumeration (or of a
//! subclass of its Python type) and a plain integer that fits in 32 bits; a member of another
//! enumeration is refused.
template <class E>
struct VlmSipEnum
{
  typedef E Type;
  static constexpr bool keepsOverflow = true;

  static bool isMember( PyObject *obj, const sipTypeDef *td )
  {
    return PyObject_TypeCheck( obj, sipTypeAsPyTypeObject( td ) );
  }

  // A plain integer: an int that is not a member of some other enumeration of the runtime
  // (every sip enumeration type has the same metatype as this one). A scoped enumeration takes
  // its members only.
  static bool isPlainInt( PyObject *obj, const sipTypeDef *td )
  {
    return !sipTypeIsScopedEnum( td ) && PyLong_Check( obj )
           && Py_TYPE( Py_TYPE( obj ) ) != Py_TYPE( sipTypeAsPyTypeObject( td ) );
  }

  static bool canConvert( PyObject *obj, const sipTypeDef *td )
  {
    return isMember( obj, td ) || isPlainInt( obj, td );
  }

  template <class Add>
  static bool convert( PyObject *obj, const sipTypeDef *td, PyObject *, int *isErr, Add add )
  {
    if ( !canConvert( obj, td ) )
    {
      PyErr_SetString( PyExc_TypeError, "not an enumeration member" );
      *isErr = 1;
      return false;
    }
    // A member of a scoped enumeration (a Python enum.Enum) carries its value as an attribute;
    // the members of the other enumerations are integers.
    PyObject *number = obj;
    if ( sipTypeIsScopedEnum( td ) && isMember( obj, td ) )
    {
      number = PyObject_GetAttrString( obj, "value" );
      if ( !number )
      {
        *isErr = 1;
        return false;
      }
    }
    else
    {
      Py_INCREF( number );
    }
    const long long v = PyLong_AsLongLong( number );
    Py_DECREF( number );
    if ( PyErr_Occurred() || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max() )
    {
      PyErr_Clear();
      PyErr_Format( PyExc_OverflowError, "%S does not fit in a 32-bit enumeration value", obj );
      *isErr = 1;
      return false;
    }
    add( static_cast<E>( static_cast<int>( v ) ) );
    return true;
  }

  static PyObject *toPython( const E &value, const sipTypeDef *td, PyObject * )
  {
    return sipConvertFromEnum( static_cast<int>( value ), td );
  }
};

//! An enumeration that takes members of the enumeration only (no plain integers).
template <class E>
struct VlmSipStrictEnum : VlmSipEnum<E>
{
  static bool canConvert( PyObject *obj, const sipTypeDef *td )
  {
    return VlmSipEnum<E>::isMember( obj, td );
  }

  template <class Add>
  static bool convert( PyObject *obj, const sipTypeDef *td, PyObject *transfer, int *isErr, Add add )
  {
    if ( !canConvert( obj, td ) )
    {
      PyErr_SetString( PyExc_TypeError, "not an enumeration member" );
      *isErr = 1;
      return false;
    }
    return VlmSipEnum<E>::convert( obj, td, transfer, isErr, add );
  }
};

//! A pointer to an object of a wrapped class. The objects are neither copied nor deleted; the
//! transfer object decides what happens to the ownership of each wrapper.
//! AllowNone: None converts to a null pointer (else None is refused).
template <class T, bool AllowNone>
struct VlmSipPointer
{
  typedef T *Type;
  static constexpr bool keepsOverflow = false;

  static bool canConvert( PyObject *obj, const sipTypeDef *td )
  {
    return sipCanConvertToType( obj, td, AllowNone ? 0 : SIP_NOT_NONE );
  }

  template <class Add>
  static bool convert( PyObject *obj, const sipTypeDef *td, PyObject *transfer, int *isErr, Add add )
  {
    int state = 0;
    T *t = reinterpret_cast<T *>( sipForceConvertToType( obj, td, transfer, AllowNone ? 0 : SIP_NOT_NONE,
                                  AllowNone ? nullptr : &state, isErr ) );
    if ( *isErr )
    {
      if ( t && !AllowNone )
        sipReleaseType( t, td, state );
      return false;
    }
    add( t );
    if ( !AllowNone )
      sipReleaseType( t, td, state );
    return true;
  }

  static PyObject *toPython( T *value, const sipTypeDef *td, PyObject *transfer )
  {
    // The cast to void * lets T be const.
    return sipConvertFromType( const_cast<void *>( static_cast<const void *>( value ) ), td, transfer );
  }
};

//! A plain integer of type T (int, long, qint64). A value outside the range of T raises
//! OverflowError instead of being stored as another value.
template <class T>
struct VlmSipInt
{
  typedef T Type;
  static constexpr bool keepsOverflow = true;

  static bool canConvert( PyObject *obj, const sipTypeDef * )
  {
    return PyLong_Check( obj );
  }

  template <class Add>
  static bool convert( PyObject *obj, const sipTypeDef *, PyObject *, int *isErr, Add add )
  {
    const long long v = PyLong_AsLongLong( obj );
    if ( PyErr_Occurred() )
    {
      if ( PyErr_ExceptionMatches( PyExc_OverflowError ) )
      {
        PyErr_Clear();
        PyErr_Format( PyExc_OverflowError, "%S does not fit in a %d-bit integer", obj, int( sizeof( T ) * 8 ) );
      }
      *isErr = 1;
      return false;
    }
    if ( v < static_cast<long long>( std::numeric_limits<T>::min() ) || v > static_cast<long long>( std::numeric_limits<T>::max() ) )
    {
      PyErr_Format( PyExc_OverflowError, "%S does not fit in a %d-bit integer", obj, int( sizeof( T ) * 8 ) );
      *isErr = 1;
      return false;
    }
    add( static_cast<T>( v ) );
    return true;
  }

  static PyObject *toPython( T value, const sipTypeDef *, PyObject * )
  {
    return PyLong_FromLongLong( static_cast<long long>( value ) );
  }
};

// ------------------------------------------------------------------------------------------
// Sequences.

//! Any iterable but a str (or subclass) to a container C of P elements. The check pass asks for
//! an iterator and drops it unused, so a generator is not consumed. The convert pass converts
//! the items in iteration order; the first item that fails raises TypeError "index %zd has type
//! '%s' but '<name>' is expected" (an OverflowError of an integer element is kept), and nothing
//! of the partial container survives.
template <class C, class P>
int vlmIterableToCpp( PyObject *sipPy, C **sipCppPtr, int *sipIsErr, PyObject *sipTransferObj,
                      const sipTypeDef *td, const char *name )
{
  PyObject *iter = PyObject_GetIter( sipPy );

  if ( !sipIsErr )
  {
    PyErr_Clear();
    Py_XDECREF( iter );
    return iter && !PyUnicode_Check( sipPy );
  }

  if ( !iter )
  {
    *sipIsErr = 1;
    return 0;
  }

  C *c = new C;
  for ( Py_ssize_t i = 0; ; ++i )
  {
    PyErr_Clear();
    PyObject *itm = PyIter_Next( iter );
    if ( !itm )
    {
      if ( PyErr_Occurred() )
      {
        delete c;
        Py_DECREF( iter );
        *sipIsErr = 1;
        return 0;
      }
      break;
    }

    if ( !P::convert( itm, td, sipTransferObj, sipIsErr, [c]( const typename P::Type & v ) { vlmSipAdd( *c, v ); } ) )
    {
      if ( !vlmSipKeepPendingError<P>() )
        PyErr_Format( PyExc_TypeError, "index %zd has type '%s' but '%s' is expected", i,
                      sipPyTypeName( Py_TYPE( itm ) ), name );
      *sipIsErr = 1;
      Py_DECREF( itm );
      delete c;
      Py_DECREF( iter );
      return 0;
    }
    Py_DECREF( itm );
  }

  Py_DECREF( iter );
  *sipCppPtr = c;
  return sipGetState( sipTransferObj );
}

//! A list (or an instance of a subclass of list) to a container C of P elements. The check pass
//! takes every list, or, with checkItems, only a list whose every item P can convert. The convert
//! pass converts the items by index; the first that fails raises TypeError "index %zd has type
//! '%s' but '<name>' is expected" (an OverflowError of an integer element is kept) and the
//! partial container is deleted.
template <class C, class P>
int vlmListToCpp( PyObject *sipPy, C **sipCppPtr, int *sipIsErr, PyObject *sipTransferObj,
                  const sipTypeDef *td, const char *name, bool checkItems )
{
  if ( !sipIsErr )
  {
    if ( !PyList_Check( sipPy ) )
      return 0;
    if ( checkItems )
    {
      for ( Py_ssize_t i = 0; i < PyList_GET_SIZE( sipPy ); ++i )
        if ( !P::canConvert( PyList_GET_ITEM( sipPy, i ), td ) )
          return 0;
    }
    return 1;
  }

  C *c = new C;
  for ( Py_ssize_t i = 0; i < PyList_GET_SIZE( sipPy ); ++i )
  {
    PyObject *itm = PyList_GET_ITEM( sipPy, i );
    // The item's conversion may run Python code that changes the list: hold the item.
    Py_INCREF( itm );
    if ( !P::convert( itm, td, sipTransferObj, sipIsErr, [c]( const typename P::Type & v ) { vlmSipAdd( *c, v ); } ) )
    {
      if ( !vlmSipKeepPendingError<P>() )
        PyErr_Format( PyExc_TypeError, "index %zd has type '%s' but '%s' is expected", i,
                      sipPyTypeName( Py_TYPE( itm ) ), name );
      *sipIsErr = 1;
      Py_DECREF( itm );
      delete c;
      return 0;
    }
    Py_DECREF( itm );
  }

  *sipCppPtr = c;
  return sipGetState( sipTransferObj );
}

//! A container (list, vector or set) to a new Python list of its elements in its own order.
template <class C, class P>
PyObject *vlmSequenceFromCpp( const C &c, const sipTypeDef *td, PyObject *sipTransferObj )
{
  PyObject *l = PyList_New( c.size() );
  if ( !l )
    return nullptr;

  Py_ssize_t i = 0;
  for ( auto it = c.constBegin(); it != c.constEnd(); ++it, ++i )
  {
    PyObject *obj = P::toPython( *it, td, sipTransferObj );
    if ( !obj )
    {
      Py_DECREF( l );
      return nullptr;
    }
    PyList_SET_ITEM( l, i, obj );
  }
  return l;
}

//! A container to a new Python set of its elements. The set holds the only reference to each
//! element object. withoutGC: the cyclic collector is off while the set is filled (pointer
//! elements, whose wrappers may be new), and back to its previous state on every exit.
template <class C, class P>
PyObject *vlmSetFromCpp( const C &c, const sipTypeDef *td, PyObject *sipTransferObj, bool withoutGC = false )
{
  const int gcWasEnabled = withoutGC ? sipEnableGC( 0 ) : 0;

  PyObject *s = PySet_New( nullptr );
  if ( s )
  {
    for ( auto it = c.constBegin(); it != c.constEnd(); ++it )
    {
      PyObject *obj = P::toPython( *it, td, sipTransferObj );
      if ( !obj )
      {
        Py_CLEAR( s );
        break;
      }
      const int rc = PySet_Add( s, obj );
      Py_DECREF( obj );
      if ( rc < 0 )
      {
        Py_CLEAR( s );
        break;
      }
    }
  }

  if ( withoutGC )
    sipEnableGC( gcWasEnabled );
  return s;
}

// ------------------------------------------------------------------------------------------
// Maps.

//! A dict (or subclass instance) to a map M (QMap or QHash) with KP keys and VP values. The
//! check pass looks at the object's type only. The convert pass walks the dict in PyDict_Next
//! order; a key that fails raises TypeError "a dict key has type '%s' but '<keyName>' is
//! expected", a value that fails "a dict value has type '%s' but '<valueName>' is expected" (an
//! OverflowError of an integer key or value is kept). The partial map is deleted.
template <class M, class KP, class VP>
int vlmDictToCpp( PyObject *sipPy, M **sipCppPtr, int *sipIsErr, PyObject *sipTransferObj,
                  const sipTypeDef *keyTd, const char *keyName, const sipTypeDef *valueTd, const char *valueName )
{
  if ( !sipIsErr )
    return PyDict_Check( sipPy );

  M *m = new M;
  Py_ssize_t pos = 0;
  PyObject *kobj, *vobj;
  while ( PyDict_Next( sipPy, &pos, &kobj, &vobj ) )
  {
    bool valueOk = true;
    const bool keyOk = KP::convert( kobj, keyTd, sipTransferObj, sipIsErr, [&]( const typename KP::Type & k )
    {
      valueOk = VP::convert( vobj, valueTd, sipTransferObj, sipIsErr, [&]( const typename VP::Type & v ) { m->insert( k, v ); } );
    } );

    if ( !keyOk || !valueOk )
    {
      if ( !( keyOk ? vlmSipKeepPendingError<VP>() : vlmSipKeepPendingError<KP>() ) )
      {
        if ( !keyOk )
          PyErr_Format( PyExc_TypeError, "a dict key has type '%s' but '%s' is expected",
                        sipPyTypeName( Py_TYPE( kobj ) ), keyName );
        else
          PyErr_Format( PyExc_TypeError, "a dict value has type '%s' but '%s' is expected",
                        sipPyTypeName( Py_TYPE( vobj ) ), valueName );
      }
      *sipIsErr = 1;
      delete m;
      return 0;
    }
  }

  *sipCppPtr = m;
  return sipGetState( sipTransferObj );
}

//! A map to a new Python dict, in the map's own order (ascending keys for QMap).
template <class M, class KP, class VP>
PyObject *vlmDictFromCpp( const M &m, const sipTypeDef *keyTd, const sipTypeDef *valueTd, PyObject *sipTransferObj )
{
  PyObject *d = PyDict_New();
  if ( !d )
    return nullptr;

  for ( auto it = m.constBegin(); it != m.constEnd(); ++it )
  {
    PyObject *kobj = KP::toPython( it.key(), keyTd, sipTransferObj );
    if ( !kobj )
    {
      Py_DECREF( d );
      return nullptr;
    }
    PyObject *vobj = VP::toPython( it.value(), valueTd, sipTransferObj );
    if ( !vobj )
    {
      Py_DECREF( kobj );
      Py_DECREF( d );
      return nullptr;
    }
    const int rc = PyDict_SetItem( d, kobj, vobj );
    Py_DECREF( vobj );
    Py_DECREF( kobj );
    if ( rc < 0 )
    {
      Py_DECREF( d );
      return nullptr;
    }
  }
  return d;
}

//! Compares two strings by their UTF-16 code units and then by length: the order of
//! QString's operator<, computed inline (the keys of a map are compared many times).
inline int vlmSipCompareUtf16( const ushort *a, int na, const ushort *b, int nb )
{
  const int n = na < nb ? na : nb;
  for ( int i = 0; i < n; ++i )
  {
    if ( a[i] != b[i] )
      return a[i] < b[i] ? -1 : 1;
  }
  return na < nb ? -1 : ( na > nb ? 1 : 0 );
}

//! A dict (or subclass instance) to a QMap<QString, QString>: the rules and texts of
//! vlmDictToCpp with VlmSipString keys and values, built in fewer steps. The strings are
//! converted in PyDict_Next order (so the first failing entry is the one reported); a value
//! that is the key's own object shares the key's string. The keys are then sorted once and
//! the map is built in ascending order with the end hint, which appends each node without a
//! search. Keys that convert to equal strings (None and '', or a surrogate pair written as
//! two code points and the same character) end as one entry with the first key and the last
//! value in dict order, as one insertion after the other gives.
inline int vlmStringMapToCpp( PyObject *sipPy, QMap<QString, QString> **sipCppPtr, int *sipIsErr,
                              PyObject *sipTransferObj, const sipTypeDef *td )
{
  if ( !sipIsErr )
    return PyDict_Check( sipPy );

  struct Entry
  {
    QString key;
    QString value;
  };
  std::vector<Entry> entries;
  entries.reserve( static_cast<size_t>( PyDict_GET_SIZE( sipPy ) ) );
  Py_ssize_t pos = 0;
  PyObject *kobj, *vobj;
  while ( PyDict_Next( sipPy, &pos, &kobj, &vobj ) )
  {
    entries.emplace_back();
    Entry &e = entries.back();
    if ( !VlmSipString::assign( kobj, td, sipTransferObj, sipIsErr, e.key ) )
    {
      PyErr_Format( PyExc_TypeError, "a dict key has type '%s' but 'QString' is expected",
                    sipPyTypeName( Py_TYPE( kobj ) ) );
      *sipIsErr = 1;
      return 0;
    }
    if ( vobj == kobj )
    {
      e.value = e.key;
    }
    else if ( !VlmSipString::assign( vobj, td, sipTransferObj, sipIsErr, e.value ) )
    {
      PyErr_Format( PyExc_TypeError, "a dict value has type '%s' but 'QString' is expected",
                    sipPyTypeName( Py_TYPE( vobj ) ) );
      *sipIsErr = 1;
      return 0;
    }
  }

  // The sort works on the first four code units packed into one integer (zero past the
  // end, so a shorter string sorts first) and compares the whole strings only on a tie.
  struct Item
  {
    quint64 prefix;
    const ushort *data;
    int size;
    int index;
  };
  const size_t n = entries.size();
  std::vector<Item> items( n );
  for ( size_t i = 0; i < n; ++i )
  {
    const ushort *u = entries[i].key.utf16();
    const int size = entries[i].key.size();
    quint64 prefix = 0;
    for ( int j = 0; j < 4; ++j )
      prefix = ( prefix << 16 ) | ( j < size ? u[j] : 0u );
    items[i] = Item{ prefix, u, size, static_cast<int>( i ) };
  }
  auto compare = []( const Item & a, const Item & b ) -> int
  {
    if ( a.prefix != b.prefix )
      return a.prefix < b.prefix ? -1 : 1;
    return vlmSipCompareUtf16( a.data, a.size, b.data, b.size );
  };
  bool ascending = true;
  for ( size_t i = 1; i < n && ascending; ++i )
    ascending = compare( items[i - 1], items[i] ) < 0;
  // stable: equal keys stay in dict order
  if ( !ascending )
    std::stable_sort( items.begin(), items.end(), [&compare]( const Item & a, const Item & b ) { return compare( a, b ) < 0; } );

  QMap<QString, QString> *m = new QMap<QString, QString>;
  for ( size_t i = 0; i < n; )
  {
    // a run of equal keys, in dict order: the first key with the last value
    size_t last = i;
    while ( last + 1 < n && compare( items[i], items[last + 1] ) == 0 )
      ++last;
    // the value moves into its node instead of being copied
    auto it = m->insert( m->constEnd(), entries[static_cast<size_t>( items[i].index )].key, QString() );
    it.value() = std::move( entries[static_cast<size_t>( items[last].index )].value );
    i = last + 1;
  }

  *sipCppPtr = m;
  return sipGetState( sipTransferObj );
}

//! A QMap<QString, QString> to a new dict in ascending key order (vlmDictFromCpp's rules). The
//! dict is made with room for every entry, and a value that shares the key's string data
//! reaches Python as the key's own str object.
inline PyObject *vlmStringMapFromCpp( const QMap<QString, QString> &m, const sipTypeDef *td, PyObject *sipTransferObj )
{
  PyObject *d = _PyDict_NewPresized( m.size() );
  if ( !d )
    return nullptr;

  for ( auto it = m.constBegin(); it != m.constEnd(); ++it )
  {
    PyObject *kobj = VlmSipString::toPython( it.key(), td, sipTransferObj );
    if ( !kobj )
    {
      Py_DECREF( d );
      return nullptr;
    }
    PyObject *vobj;
    if ( it.value().isSharedWith( it.key() ) )
    {
      vobj = kobj;
      Py_INCREF( vobj );
    }
    else
    {
      vobj = VlmSipString::toPython( it.value(), td, sipTransferObj );
      if ( !vobj )
      {
        Py_DECREF( kobj );
        Py_DECREF( d );
        return nullptr;
      }
    }
    const int rc = PyDict_SetItem( d, kobj, vobj );
    Py_DECREF( vobj );
    Py_DECREF( kobj );
    if ( rc < 0 )
    {
      Py_DECREF( d );
      return nullptr;
    }
  }
  return d;
}

// ------------------------------------------------------------------------------------------
// Containers of containers.

//! The container type registered under \a name (in this module or a module it imports), or
//! null with RuntimeError raised when no module registers it (an inner container type that
//! nothing instantiated: a fault of the bindings, reported instead of crashing).
inline const sipTypeDef *vlmSipFindContainer( const char *name )
{
  // sipFindType compares names without their blanks ("QVector< VlmPointXY >" is
  // "QVector<VlmPointXY>") and searches every module that the runtime knows.
  const sipTypeDef *td = sipFindType( name );
  if ( td && !sipTypeIsMapped( td ) )
    td = nullptr;
  if ( !td )
    PyErr_Format( PyExc_RuntimeError, "the container type %s is not registered", name );
  return td;
}

//! A list (or subclass instance) of inner containers to an outer container C. The inner type is
//! looked up by its registered name on every call; its own conversion decides for each item,
//! in the check pass and in the convert pass (whose error, with its own element message, is
//! reported unchanged).
template <class C>
int vlmNestedListToCpp( PyObject *sipPy, C **sipCppPtr, int *sipIsErr, PyObject *sipTransferObj, const char *innerName )
{
  typedef typename C::value_type Inner;

  if ( !sipIsErr )
  {
    if ( !PyList_Check( sipPy ) )
      return 0;
    const sipTypeDef *inner = vlmSipFindContainer( innerName );
    if ( !inner )
    {
      PyErr_Clear();
      return 0;
    }
    for ( Py_ssize_t i = 0; i < PyList_GET_SIZE( sipPy ); ++i )
      if ( !sipCanConvertToType( PyList_GET_ITEM( sipPy, i ), inner, SIP_NOT_NONE ) )
        return 0;
    return 1;
  }

  const sipTypeDef *inner = vlmSipFindContainer( innerName );
  if ( !inner )
  {
    *sipIsErr = 1;
    return 0;
  }

  C *c = new C;
  for ( Py_ssize_t i = 0; i < PyList_GET_SIZE( sipPy ); ++i )
  {
    PyObject *itm = PyList_GET_ITEM( sipPy, i );
    Py_INCREF( itm );
    int state = 0;
    Inner *t = reinterpret_cast<Inner *>( sipConvertToType( itm, inner, sipTransferObj, SIP_NOT_NONE, &state, sipIsErr ) );
    Py_DECREF( itm );
    if ( *sipIsErr )
    {
      if ( t )
        sipReleaseType( t, inner, state );
      delete c;
      return 0;
    }
    c->append( *t );
    sipReleaseType( t, inner, state );
  }

  *sipCppPtr = c;
  return sipGetState( sipTransferObj );
}

//! An outer container to a new Python list of the inner containers' Python forms; Python owns
//! every inner result (no transfer object is passed on).
template <class C>
PyObject *vlmNestedListFromCpp( const C &c, const char *innerName )
{
  typedef typename C::value_type Inner;

  const sipTypeDef *inner = vlmSipFindContainer( innerName );
  if ( !inner )
    return nullptr;

  PyObject *l = PyList_New( c.size() );
  if ( !l )
    return nullptr;

  for ( int i = 0; i < c.size(); ++i )
  {
    Inner *copy = new Inner( c.at( i ) );
    PyObject *obj = sipConvertFromNewType( copy, inner, nullptr );
    if ( !obj )
    {
      delete copy;
      Py_DECREF( l );
      return nullptr;
    }
    PyList_SET_ITEM( l, i, obj );
  }
  return l;
}

//! A Python datetime.datetime, datetime.date or datetime.time as the QDateTime, QDate or QTime
//! it is (PyQt5's own conversions of those types), so that attribute values given as Python
//! dates and times are stored as dates and times, not as wrapped Python objects that no field
//! holds. A datetime with a zone keeps its offset from UTC (its instant). False, with \a value
//! untouched, for any other object; false with a Python error set when the conversion failed.
inline bool vlmSipDateTimeVariant( PyObject *obj, QVariant &value, bool &failed )
{
  failed = false;
  static PyObject *dateTimeType = nullptr, *dateType = nullptr, *timeType = nullptr;
  if ( !dateTimeType )
  {
    PyObject *module = PyImport_ImportModule( "datetime" );
    if ( !module )
    {
      PyErr_Clear();
      return false;
    }
    dateTimeType = PyObject_GetAttrString( module, "datetime" );
    dateType = PyObject_GetAttrString( module, "date" );
    timeType = PyObject_GetAttrString( module, "time" );
    Py_DECREF( module );
    if ( !dateTimeType || !dateType || !timeType )
    {
      PyErr_Clear();
      dateTimeType = nullptr;
      return false;
    }
  }
  // a datetime is a date as well: it is tried first
  enum Kind { NotADate, DateTime, Date, Time } kind = NotADate;
  if ( PyObject_IsInstance( obj, dateTimeType ) == 1 )
    kind = DateTime;
  else if ( PyObject_IsInstance( obj, dateType ) == 1 )
    kind = Date;
  else if ( PyObject_IsInstance( obj, timeType ) == 1 )
    kind = Time;
  // a failed test (an object whose __class__ raises) is no date
  if ( PyErr_Occurred() )
    PyErr_Clear();
  if ( kind == NotADate )
    return false;
  const sipTypeDef *td = sipFindType( kind == DateTime ? "QDateTime" : kind == Date ? "QDate" : "QTime" );
  if ( !td || !sipCanConvertToType( obj, td, SIP_NOT_NONE ) )
    return false;
  int state = 0;
  int err = 0;
  void *cpp = sipConvertToType( obj, td, NULL, SIP_NOT_NONE, &state, &err );
  if ( err || !cpp )
  {
    sipReleaseType( cpp, td, state );
    failed = true;
    return false;
  }
  if ( kind == DateTime )
  {
    QDateTime dt = *reinterpret_cast<QDateTime *>( cpp );
    // an aware datetime: its wall-clock time at its offset from UTC
    PyObject *offset = PyObject_CallMethod( obj, "utcoffset", NULL );
    if ( offset && offset != Py_None )
    {
      PyObject *seconds = PyObject_CallMethod( offset, "total_seconds", NULL );
      if ( seconds )
      {
        dt.setOffsetFromUtc( static_cast<int>( PyFloat_AsDouble( seconds ) ) );
        Py_DECREF( seconds );
      }
    }
    Py_XDECREF( offset );
    PyErr_Clear();
    value = QVariant( dt );
  }
  else if ( kind == Date )
    value = QVariant( *reinterpret_cast<QDate *>( cpp ) );
  else
    value = QVariant( *reinterpret_cast<QTime *>( cpp ) );
  sipReleaseType( cpp, td, state );
  return true;
}

//! A value that PyQt5 held as a wrapped Python object (a QVariant argument given a Python
//! datetime, date or time) made the QDateTime, QDate or QTime it stands for, as
//! vlmSipDateTimeVariant() converts it; any other value is left as it is. \a variantType is
//! the QVariant type of the calling module.
inline void vlmSipVariantDates( QVariant &value, const sipTypeDef *variantType )
{
  if ( qstrcmp( value.typeName(), "PyQt_PyObject" ) != 0 )
    return;
  PyObject *obj = sipConvertFromType( &value, variantType, NULL );
  if ( !obj )
  {
    PyErr_Clear();
    return;
  }
  QVariant converted;
  bool failed = false;
  if ( vlmSipDateTimeVariant( obj, converted, failed ) )
    value = converted;
  else if ( failed )
    PyErr_Clear();
  Py_DECREF( obj );
}

#endif // VLMSIPCONVERSIONS_H
