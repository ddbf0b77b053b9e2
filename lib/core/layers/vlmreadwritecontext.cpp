#include "vlmreadwritecontext.h"

VlmReadWriteContext::VlmReadWriteContext() = default;
VlmReadWriteContext::~VlmReadWriteContext() = default;
