#include "vlmproject.h"
#include "vlmexpressioncontextutils.h"

VlmProject::VlmProject( QObject *parent )
  : QObject( parent )
{
}

VlmProject::~VlmProject() = default;

VlmCoordinateTransformContext VlmProject::transformContext() const
{
  return mTransformContext;
}

void VlmProject::setTransformContext( const VlmCoordinateTransformContext &context )
{
  if ( context == mTransformContext )
    return;
  mTransformContext = context;
  emit transformContextChanged();
}

void VlmProject::setCustomVariables( const QVariantMap &variables )
{
  if ( variables == mCustomVariables )
    return;
  mCustomVariables = variables;
  emit customVariablesChanged();
}

VlmExpressionContext VlmProject::createExpressionContext() const
{
  VlmExpressionContext context;
  context.appendScope( VlmExpressionContextUtils::globalScope() );
  context.appendScope( VlmExpressionContextUtils::projectScope( this ) );
  return context;
}
