#ifndef VLMEXPRESSIONCONTEXTGENERATOR_H
#define VLMEXPRESSIONCONTEXTGENERATOR_H

#include "velm_core.h"
#include "vlmexpressioncontext.h"

/**
 * An object that hands out, on request, a fresh expression context describing its
 * current environment.
 */
class VELM_CORE_EXPORT VlmExpressionContextGenerator
{
  public:
    VlmExpressionContextGenerator() = default;
    VlmExpressionContextGenerator( const VlmExpressionContextGenerator & ) = default;
    VlmExpressionContextGenerator &operator=( const VlmExpressionContextGenerator & ) = default;
    virtual ~VlmExpressionContextGenerator() = default;

    //! Returns a new expression context.
    virtual VlmExpressionContext createExpressionContext() const = 0;
};

#endif // VLMEXPRESSIONCONTEXTGENERATOR_H
