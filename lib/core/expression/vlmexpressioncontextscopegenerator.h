#ifndef VLMEXPRESSIONCONTEXTSCOPEGENERATOR_H
#define VLMEXPRESSIONCONTEXTSCOPEGENERATOR_H

#include "velm_core.h"
#include "vlmexpressioncontextscope.h"

/**
 * An object that hands out, on request, a fresh expression context scope.
 */
class VELM_CORE_EXPORT VlmExpressionContextScopeGenerator
{
  public:
    VlmExpressionContextScopeGenerator() = default;
    VlmExpressionContextScopeGenerator( const VlmExpressionContextScopeGenerator & ) = default;
    VlmExpressionContextScopeGenerator &operator=( const VlmExpressionContextScopeGenerator & ) = default;
    virtual ~VlmExpressionContextScopeGenerator() = default;

    //! Returns a new scope; the caller owns it.
    virtual VlmExpressionContextScope *createExpressionContextScope() const = 0;
};

#endif // VLMEXPRESSIONCONTEXTSCOPEGENERATOR_H
