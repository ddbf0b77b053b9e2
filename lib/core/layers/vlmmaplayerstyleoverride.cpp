#include "vlmmaplayerstyleoverride.h"

#include "vlmmaplayer.h"
#include "vlmmaplayerstylemanager.h"

VlmMapLayerStyleOverride::~VlmMapLayerStyleOverride()
{
  if ( mLayer && mStyleOverridden )
    mLayer->styleManager()->restoreOverrideStyle();
}

void VlmMapLayerStyleOverride::setOverrideStyle( const QString &style )
{
  if ( !mLayer )
    return;
  // a second style replaces the first; the layer's own style is still the one restored
  if ( mStyleOverridden )
    mLayer->styleManager()->restoreOverrideStyle();
  mStyleOverridden = mLayer->styleManager()->setOverrideStyle( style );
}
