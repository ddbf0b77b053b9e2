#include "vlmlayoutobject.h"
#include "vlmlayout.h"
#include "vlmexpressioncontextutils.h"

VlmLayoutObject::VlmLayoutObject( VlmLayout *layout )
  : QObject( nullptr )
  , mLayout( layout )
{
}

VlmExpressionContext VlmLayoutObject::createExpressionContext() const
{
  if ( mLayout )
    return mLayout->createExpressionContext();
  VlmExpressionContext context;
  context.appendScope( VlmExpressionContextUtils::globalScope() );
  return context;
}
