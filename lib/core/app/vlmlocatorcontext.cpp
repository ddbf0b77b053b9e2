// VlmLocatorContext is a plain value written inline in its header.
#include "vlmlocatorcontext.h"
