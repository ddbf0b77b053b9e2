#include "vlmpainting.h"

namespace
{
  struct BlendPair
  {
    VlmPainting::BlendMode blend;
    QPainter::CompositionMode composition;
  };

  const BlendPair BLEND_PAIRS[] =
  {
    { VlmPainting::BlendNormal, QPainter::CompositionMode_SourceOver },
    { VlmPainting::BlendLighten, QPainter::CompositionMode_Lighten },
    { VlmPainting::BlendScreen, QPainter::CompositionMode_Screen },
    { VlmPainting::BlendDodge, QPainter::CompositionMode_ColorDodge },
    { VlmPainting::BlendAddition, QPainter::CompositionMode_Plus },
    { VlmPainting::BlendDarken, QPainter::CompositionMode_Darken },
    { VlmPainting::BlendMultiply, QPainter::CompositionMode_Multiply },
    { VlmPainting::BlendBurn, QPainter::CompositionMode_ColorBurn },
    { VlmPainting::BlendOverlay, QPainter::CompositionMode_Overlay },
    { VlmPainting::BlendSoftLight, QPainter::CompositionMode_SoftLight },
    { VlmPainting::BlendHardLight, QPainter::CompositionMode_HardLight },
    { VlmPainting::BlendDifference, QPainter::CompositionMode_Difference },
    { VlmPainting::BlendSubtract, QPainter::CompositionMode_Exclusion },
    { VlmPainting::BlendSource, QPainter::CompositionMode_Source },
    { VlmPainting::BlendDestinationOver, QPainter::CompositionMode_DestinationOver },
    { VlmPainting::BlendClear, QPainter::CompositionMode_Clear },
    { VlmPainting::BlendDestination, QPainter::CompositionMode_Destination },
    { VlmPainting::BlendSourceIn, QPainter::CompositionMode_SourceIn },
    { VlmPainting::BlendDestinationIn, QPainter::CompositionMode_DestinationIn },
    { VlmPainting::BlendSourceOut, QPainter::CompositionMode_SourceOut },
    { VlmPainting::BlendDestinationOut, QPainter::CompositionMode_DestinationOut },
    { VlmPainting::BlendSourceAtop, QPainter::CompositionMode_SourceAtop },
    { VlmPainting::BlendDestinationAtop, QPainter::CompositionMode_DestinationAtop },
    { VlmPainting::BlendXor, QPainter::CompositionMode_Xor },
  };
}

QPainter::CompositionMode VlmPainting::getCompositionMode( VlmPainting::BlendMode blendMode )
{
  for ( const BlendPair &p : BLEND_PAIRS )
    if ( p.blend == blendMode )
      return p.composition;
  return QPainter::CompositionMode_SourceOver;
}

VlmPainting::BlendMode VlmPainting::getBlendModeEnum( QPainter::CompositionMode blendMode )
{
  for ( const BlendPair &p : BLEND_PAIRS )
    if ( p.composition == blendMode )
      return p.blend;
  return BlendNormal;
}

void VlmPaintEngineHack::fixFlags()
{
  gccaps = QPaintEngine::AllFeatures;
  gccaps &= ~QPaintEngine::PatternTransform;
}

void VlmPaintEngineHack::fixEngineFlags( QPaintEngine *engine )
{
  if ( !engine )
    return;
  // the feature set is a protected member of every engine: reach it through this class
  static_cast<VlmPaintEngineHack *>( engine )->fixFlags();
}
