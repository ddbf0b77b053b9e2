#include "vlmproject.h"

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
