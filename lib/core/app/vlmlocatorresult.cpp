// VlmLocatorResult is a plain value written inline in its header.
#include "vlmlocatorresult.h"

// Registered when the library is loaded, so that the bindings hand Python slots of the
// locator's result signals a copy of each result, whichever object was created first.
static const int sLocatorResultMetaTypeId = qRegisterMetaType<VlmLocatorResult>( "VlmLocatorResult" );
