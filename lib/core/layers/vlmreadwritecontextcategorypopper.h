#ifndef VLMREADWRITECONTEXTCATEGORYPOPPER_H
#define VLMREADWRITECONTEXTCATEGORYPOPPER_H

#include "velm_core.h"
#include "vlmreadwritecontext.h"

/**
 * Leaves one category of a read/write context when it is destroyed. Made by
 * VlmReadWriteContext::enterCategory(). A popper destroyed after its context leaves nothing.
 */
class VELM_CORE_EXPORT VlmReadWriteContextCategoryPopper
{
  public:
    //! Creates a popper for \a context; enters no category.
    VlmReadWriteContextCategoryPopper( VlmReadWriteContext &context )
      : mContext( context )
      , mContextLifetime( context.mLifetime )
    {}

    //! Leaves the innermost category of the context (nothing when the context is gone).
    ~VlmReadWriteContextCategoryPopper()
    {
      if ( mContextLifetime.lock() )
        mContext.leaveCategory();
    }

  private:
    VlmReadWriteContext &mContext;
    std::weak_ptr<int> mContextLifetime;
};

#endif // VLMREADWRITECONTEXTCATEGORYPOPPER_H
