// VlmLocatorResult is a plain value written inline in its header.
#include "vlmlocatorresult.h"
