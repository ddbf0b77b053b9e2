/*
 * Converts sizes to painter units, applies the symbol's opacity to colours and owns the expression
 * scope. Both conversions read the current output unit and map unit scale, so changing either
 * affects later calls only. No scope exists until one is set or an original value is stored.
 */
#include "vlmsymbolrendercontext.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmrendercontext.h"

VlmSymbolRenderContext::VlmSymbolRenderContext( VlmRenderContext &c, VlmUnitTypes::RenderUnit u, double opacity, bool selected,
    VlmSymbol::RenderHints renderHints, const VlmFeature *f, const VlmFields &fields, const VlmMapUnitScale &mapUnitScale )
  : mRenderContext( c )
  , mOutputUnit( u )
  , mMapUnitScale( mapUnitScale )
  , mOpacity( opacity )
  , mSelected( selected )
  , mRenderHints( renderHints )
  , mFeature( f )
  , mFields( fields )
{
}

VlmSymbolRenderContext::~VlmSymbolRenderContext() = default;

void VlmSymbolRenderContext::setOriginalValueVariable( const QVariant &value )
{
  // Creates the scope on first use; an existing one is kept along with the variables already set
  // on it.
  if ( !mExpressionContextScope )
    mExpressionContextScope.reset( new VlmExpressionContextScope() );
  mExpressionContextScope->setVariable( VlmExpressionContext::EXPR_ORIGINAL_VALUE, value, true );
}

double VlmSymbolRenderContext::outputLineWidth( double width ) const
{
  return mRenderContext.convertToPainterUnits( width, mOutputUnit, mMapUnitScale );
}

double VlmSymbolRenderContext::outputPixelSize( double size ) const
{
  return mRenderContext.convertToPainterUnits( size, mOutputUnit, mMapUnitScale );
}

VlmExpressionContextScope *VlmSymbolRenderContext::expressionContextScope()
{
  return mExpressionContextScope.get();
}

void VlmSymbolRenderContext::setExpressionContextScope( VlmExpressionContextScope *contextScope )
{
  // The context already owns this scope: replacing it by itself must not delete it.
  if ( contextScope == mExpressionContextScope.get() )
    return;
  // Deletes the previous scope, so pointers obtained earlier from expressionContextScope() dangle;
  // null leaves the context without a scope.
  mExpressionContextScope.reset( contextScope );
}

QColor VlmSymbolRenderContext::withOpacity( const QColor &c ) const
{
  QColor result = c;
  // Scales the colour's own alpha: 0.5 with opacity 0.4 gives 0.2. The clamp keeps the product
  // within the range that setAlphaF() accepts.
  if ( result.isValid() )
    result.setAlphaF( std::max( 0.0, std::min( 1.0, c.alphaF() * mOpacity ) ) );
  return result;
}
