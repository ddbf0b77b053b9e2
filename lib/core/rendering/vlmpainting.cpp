/*
 * Translates between the project's blend modes and Qt's composition modes, and overrides the
 * features a Qt paint engine reports. Both translations search one table, in opposite directions,
 * and fall back to normal blending when no row matches. The engine functions share one helper,
 * applied either to the object itself or to an engine passed in.
 */
#include "vlmpainting.h"

namespace
{
  struct BlendPair
  {
    VlmPainting::BlendMode blend;
    QPainter::CompositionMode composition;
  };

  // Each blend mode and each composition mode appears in one row only, which makes the two lookups
  // inverses: BlendMultiply gives CompositionMode_Multiply, which gives BlendMultiply again. With
  // a repeated value the first row would win.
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
  // Qt modes without a row, such as the RasterOp ones, end here, so converting them back gives
  // CompositionMode_SourceOver and not the mode passed in.
  return BlendNormal;
}

namespace
{
  // Every engine gets every feature except the pattern transform.
  void fixFeatures( QPaintEngine::PaintEngineFeatures &features )
  {
    // The assignment discards whatever the engine had declared, so the pattern transform has to be
    // cleared after it.
    features = QPaintEngine::AllFeatures;
    features &= ~QPaintEngine::PatternTransform;
  }
}

void VlmPaintEngineHack::fixFlags()
{
  fixFeatures( gccaps );
}

void VlmPaintEngineHack::fixEngineFlags( QPaintEngine *engine )
{
  // QPainter::paintEngine() returns null while the painter is inactive, so a null engine is simply
  // ignored.
  if ( !engine )
    return;
  // The feature set is a protected member of every engine. A pointer to that member, formed
  // inside this subclass, reaches it on any engine without treating the engine as an object
  // of this class (which it is not).
  QPaintEngine::PaintEngineFeatures QPaintEngine::*const features = &VlmPaintEngineHack::gccaps;
  // Changes the engine's own member in place, so the new feature set stays in effect after this
  // call.
  fixFeatures( engine->*features );
}
