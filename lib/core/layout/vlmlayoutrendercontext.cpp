/*
 * Holds the settings with which a layout is drawn and tells others when they change. Changes of
 * flags and resolution are announced by signals, while the switches for grid and pages ask the
 * layout to repaint. The resolution is kept in the measurement converter alone, so the two cannot
 * differ.
 */
#include "vlmlayoutrendercontext.h"
#include "vlmlayout.h"

VlmLayoutRenderContext::VlmLayoutRenderContext( VlmLayout *layout )
  : QObject( layout )
  , mLayout( layout )
{
}

void VlmLayoutRenderContext::setFlags( VlmLayoutRenderContext::Flags flags )
{
  // Setting the same flags again emits nothing, so listeners react only to real changes.
  if ( flags == mFlags )
    return;
  mFlags = flags;
  emit flagsChanged( mFlags );
}

void VlmLayoutRenderContext::setFlag( VlmLayoutRenderContext::Flag flag, bool on )
{
  Flags flags = mFlags;
  if ( on )
    flags |= flag;
  else
    flags &= ~flag;
  // Going through setFlags() gives a single flag the same check and signal.
  setFlags( flags );
}

VlmLayoutRenderContext::Flags VlmLayoutRenderContext::flags() const { return mFlags; }

bool VlmLayoutRenderContext::testFlag( VlmLayoutRenderContext::Flag flag ) const { return mFlags.testFlag( flag ); }

// Only these four flags are passed on; the debug, outline and coverage layer flags have no
// counterpart in the result.
VlmRenderContext::Flags VlmLayoutRenderContext::renderContextFlags() const
{
  VlmRenderContext::Flags flags;
  if ( mFlags & FlagAntialiasing )
    flags |= VlmRenderContext::Antialiasing;
  if ( mFlags & FlagUseAdvancedEffects )
    flags |= VlmRenderContext::UseAdvancedEffects;
  if ( mFlags & FlagForceVectorOutput )
    flags |= VlmRenderContext::ForceVectorOutput;
  if ( mFlags & FlagDrawSelection )
    flags |= VlmRenderContext::DrawSelection;
  return flags;
}

void VlmLayoutRenderContext::setDpi( double dpi )
{
  if ( dpi == mMeasurementConverter.dpi() )
    return;
  mMeasurementConverter.setDpi( dpi );
  emit dpiChanged();
}

double VlmLayoutRenderContext::dpi() const { return mMeasurementConverter.dpi(); }

bool VlmLayoutRenderContext::gridVisible() const { return mGridVisible; }

void VlmLayoutRenderContext::setGridVisible( bool visible )
{
  mGridVisible = visible;
  if ( mLayout )
    mLayout->update();
}

bool VlmLayoutRenderContext::boundingBoxesVisible() const { return mBoundingBoxesVisible; }

void VlmLayoutRenderContext::setBoundingBoxesVisible( bool visible ) { mBoundingBoxesVisible = visible; }

void VlmLayoutRenderContext::setPagesVisible( bool visible )
{
  mPagesVisible = visible;
  if ( mLayout )
    mLayout->update();
}
