#ifndef VLMREADWRITECONTEXT_H
#define VLMREADWRITECONTEXT_H

#include "velm_core.h"

/**
 * The context of reading or writing a project or layer definition as XML.
 */
class VELM_CORE_EXPORT VlmReadWriteContext
{
  public:
    VlmReadWriteContext();
    ~VlmReadWriteContext();
};

#endif // VLMREADWRITECONTEXT_H
