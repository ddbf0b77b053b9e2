#ifndef VLMSIPREEXPOSED_H
#define VLMSIPREEXPOSED_H

// The wrappers of protected base members that a class offers again without a docstring of
// its own (the member sets of core/runtime/reexposed/).
//
// Such a member has no text in the class's method table, yet a call that matches no
// signature quotes the member's signature. The generator passes the runtime a member's
// signature only when it writes that signature as the member's docstring, so these members
// parse their arguments themselves (/NoArgParser/) and hand the runtime the signature text
// when nothing matches. These helpers hold what all of them share: the library call with
// the interpreter lock released, library exceptions turned into Python ones, and the
// no-match error.
//
// Used from hand-written wrapper code, with the interpreter lock held.

#include <Python.h>

#include <exception>
#include <functional>

// Runs \a call with the interpreter lock released. A library exception becomes the Python
// exception of the module's handlers (the runtime's unknown-exception error otherwise);
// returns false then.
inline bool vlmCallReleased( const std::function<void()> &call )
{
  bool ok = true;
  Py_BEGIN_ALLOW_THREADS
  try
  {
    call();
  }
  catch ( ... )
  {
    Py_BLOCK_THREADS
    ok = false;
    void *state = SIP_NULLPTR;
    sipExceptionHandler handler;
    const std::exception_ptr thrown = std::current_exception();
    bool handled = false;
    while ( !handled && ( handler = sipNextExceptionHandler( &state ) ) != SIP_NULLPTR )
      handled = handler( thrown );
    if ( !handled )
      sipRaiseUnknownException();
    Py_UNBLOCK_THREADS
  }
  Py_END_ALLOW_THREADS
  return ok;
}

// True when a virtual member is to run the implementation named in the wrapper rather than
// the virtual: called through the class, or on an object created from Python.
inline bool vlmCalledExplicitly( PyObject *self )
{
  return !self || sipIsDerivedClass( reinterpret_cast<sipSimpleWrapper *>( self ) );
}

// None for a member without result, once the call ran; nullptr when it raised.
inline PyObject *vlmNoResult( bool ok )
{
  if ( !ok )
    return SIP_NULLPTR;
  Py_RETURN_NONE;
}

// The TypeError of a call that matched no signature, quoting \a signature.
inline PyObject *vlmNoMatch( PyObject *parseErr, const char *cls, const char *member, const char *signature )
{
  sipNoMethod( parseErr, cls, member, signature );
  return SIP_NULLPTR;
}

// The whole hand-written code of a re-exposed virtual event handler `void member( Event * )`
// of class \a Class (its generated type structure \a type, its Python name \a pyName): the
// event is parsed with the runtime's \a format ("BJ8" lets None through as a null event,
// "BJ9" refuses it), and the no-match error quotes "member(self, Event)".
#define VLM_REEXPOSED_HANDLER( Class, type, pyName, member, Event, format ) \
  PyObject *sipParseErr = SIP_NULLPTR; \
  const bool sipSelfWasArg = vlmCalledExplicitly( sipSelf ); \
  Class *sipCpp; \
  Event *a0; \
  if ( sipParseKwdArgs( &sipParseErr, sipArgs, sipKwds, SIP_NULLPTR, SIP_NULLPTR, format, &sipSelf, type, &sipCpp, sipType_##Event, &a0 ) ) \
    return vlmNoResult( vlmCallReleased( [&] { sipSelfWasArg ? sipCpp->Class::member( a0 ) : sipCpp->member( a0 ); } ) ); \
  return vlmNoMatch( sipParseErr, pyName, #member, #member "(self, " #Event ")" );

#endif // VLMSIPREEXPOSED_H
