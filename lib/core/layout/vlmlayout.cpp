#include "vlmlayout.h"
#include "vlmproject.h"
#include "vlmexpressioncontextutils.h"

VlmLayout::VlmLayout( VlmProject *project )
  : mProject( project )
{
}

VlmExpressionContext VlmLayout::createExpressionContext() const
{
  VlmExpressionContext context;
  context.appendScope( VlmExpressionContextUtils::globalScope() );
  context.appendScope( VlmExpressionContextUtils::projectScope( mProject ) );
  context.appendScope( VlmExpressionContextUtils::layoutScope( this ) );
  return context;
}
