#ifndef VLMREADWRITECONTEXTCATEGORYPOPPER_H
#define VLMREADWRITECONTEXTCATEGORYPOPPER_H

#include "velm_core.h"
#include "vlmreadwritecontext.h"

/**
 * Leaves one category of a read/write context when it is destroyed. Made by
 * VlmReadWriteContext::enterCategory(); the context must outlive it.
 */
class VELM_CORE_EXPORT VlmReadWriteContextCategoryPopper
{
  public:
    //! Creates a popper for \a context; enters no category.
    VlmReadWriteContextCategoryPopper( VlmReadWriteContext &context )
      : mContext( context )
    {}

    //! Leaves the innermost category of the context.
    ~VlmReadWriteContextCategoryPopper() { mContext.leaveCategory(); }

  private:
    VlmReadWriteContext &mContext;
};

#endif // VLMREADWRITECONTEXTCATEGORYPOPPER_H
