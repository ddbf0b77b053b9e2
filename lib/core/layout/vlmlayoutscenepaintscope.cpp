/*
 * Keeps a stack of scopes per thread, linked through mPrevious, with sCurrent at its top; lookups
 * consult the top scope alone. Scopes must therefore be destroyed in the reverse order of their
 * construction.
 */
#include "vlmlayoutscenepaintscope.h"
#include "vlmexpressioncontext.h"
#include "vlmlayout.h"

namespace
{
  thread_local VlmLayoutScenePaintScope *sCurrent = nullptr;
}

VlmLayoutScenePaintScope::VlmLayoutScenePaintScope( const QPainter *painter, const VlmLayout *layout )
  : mPainter( painter )
  , mLayout( painter ? layout : nullptr )
  , mPrevious( sCurrent )
{
  sCurrent = this;
}

VlmLayoutScenePaintScope::~VlmLayoutScenePaintScope()
{
  sCurrent = mPrevious;
}

bool VlmLayoutScenePaintScope::sceneKeepsState( const QPainter *painter )
{
  return painter && sCurrent && sCurrent->mPainter == painter;
}

const VlmExpressionContext *VlmLayoutScenePaintScope::layoutContext( const VlmLayout *layout )
{
  if ( !layout || !sCurrent || sCurrent->mLayout != layout )
    return nullptr;
  // Built on the first request and owned by the scope, so the returned pointer dies with it.
  if ( !sCurrent->mContext )
    sCurrent->mContext.reset( new VlmExpressionContext( layout->createExpressionContext() ) );
  return sCurrent->mContext.get();
}
