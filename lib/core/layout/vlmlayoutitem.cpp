#include "vlmlayoutitem.h"
#include "vlmexpressioncontextutils.h"

VlmLayoutItem::VlmLayoutItem( VlmLayout *layout )
  : VlmLayoutObject( layout )
{
}

VlmExpressionContext VlmLayoutItem::createExpressionContext() const
{
  VlmExpressionContext context = VlmLayoutObject::createExpressionContext();
  context.appendScope( VlmExpressionContextUtils::layoutItemScope( this ) );
  return context;
}
