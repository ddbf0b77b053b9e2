#include "vlmmapunitscale.h"
#include "vlmrendercontext.h"

double VlmMapUnitScale::computeMapUnitsPerPixel( const VlmRenderContext &c ) const
{
  const double mup = c.mapToPixel().mapUnitsPerPixel();
  const double renderScale = c.rendererScale();
  if ( renderScale <= 0 )
    return mup;
  double factor = 1.0;
  // Beyond a limit the size stays as it is at that limit: the map units per pixel there.
  if ( minScale > 0 && renderScale < minScale )
    factor = minScale / renderScale;
  else if ( maxScale > 0 && renderScale > maxScale )
    factor = maxScale / renderScale;
  return mup * factor;
}
