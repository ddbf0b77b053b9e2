/*
 * Shows one section of a multiframe's content as a layout item, asking the multiframe for the
 * icon, size limits and drawing. The link is held twice: as the live mMultiFrame, which may be
 * null, and as mMultiFrameUuid, the form that goes into XML. Restoring takes two steps:
 * readPropertiesFromElement() stores the uuid and section, then finalizeRestoreFromXml() finds the
 * multiframe in the layout and joins it. Until then the frame counts as empty and draws no
 * content.
 */
#include "vlmlayoutframe.h"
#include "vlmexpressioncontextutils.h"
#include "vlmlayout.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmultiframe.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"

VlmLayoutFrame::VlmLayoutFrame( VlmLayout *layout, VlmLayoutMultiFrame *multiFrame )
  : VlmLayoutItem( layout )
  , mMultiFrame( multiFrame )
{
  if ( multiFrame )
    mMultiFrameUuid = multiFrame->uuid();
}

VlmLayoutFrame::~VlmLayoutFrame()
{
  // The multiframe must not keep a pointer to a destroyed frame. After cleanup() the link is null
  // and this step is skipped.
  if ( mMultiFrame )
    mMultiFrame->removeFrameFromList( this );
}

VlmLayoutFrame *VlmLayoutFrame::create( VlmLayout *layout )
{
  return new VlmLayoutFrame( layout, nullptr );
}

int VlmLayoutFrame::type() const
{
  return VlmLayoutItemRegistry::LayoutFrame;
}

QIcon VlmLayoutFrame::icon() const
{
  return mMultiFrame ? mMultiFrame->icon() : QIcon();
}

VlmLayoutSize VlmLayoutFrame::fixedSize() const
{
  if ( !mMultiFrame )
    return VlmLayoutSize();
  const QSizeF size = mMultiFrame->fixedFrameSize( mMultiFrame->frameIndex( const_cast<VlmLayoutFrame *>( this ) ) );
  // A QSizeF is valid from 0 upwards, so a negative width or height is what yields the default
  // size here.
  if ( !size.isValid() )
    return VlmLayoutSize();
  return VlmLayoutSize( size.width(), size.height(), mLayout ? mLayout->units() : VlmUnitTypes::LayoutMillimeters );
}

VlmLayoutSize VlmLayoutFrame::minimumSize() const
{
  if ( !mMultiFrame )
    return VlmLayoutSize();
  const QSizeF size = mMultiFrame->minFrameSize( mMultiFrame->frameIndex( const_cast<VlmLayoutFrame *>( this ) ) );
  if ( !size.isValid() )
    return VlmLayoutSize();
  return VlmLayoutSize( size.width(), size.height(), mLayout ? mLayout->units() : VlmUnitTypes::LayoutMillimeters );
}

QString VlmLayoutFrame::displayName() const
{
  // The user's id wins over the multiframe's name; the placeholder is for a frame with neither.
  if ( !id().isEmpty() )
    return id();
  if ( mMultiFrame )
    return mMultiFrame->displayName();
  return tr( "<Frame>" );
}

void VlmLayoutFrame::cleanup()
{
  if ( mMultiFrame )
    mMultiFrame->removeFrameFromList( this );
  // Cleared after the removal, which needs the pointer, so that the destructor does not remove the
  // frame again. The uuid is kept.
  mMultiFrame = nullptr;
  VlmLayoutItem::cleanup();
}

VlmExpressionContext VlmLayoutFrame::createExpressionContext() const
{
  return VlmLayoutItem::createExpressionContext();
}

VlmLayoutMultiFrame *VlmLayoutFrame::multiFrame() const
{
  return mMultiFrame.data();
}

void VlmLayoutFrame::setHidePageIfEmpty( bool hidePageIfEmpty )
{
  mHidePageIfEmpty = hidePageIfEmpty;
}

void VlmLayoutFrame::setHideBackgroundIfEmpty( bool hideBackgroundIfEmpty )
{
  if ( hideBackgroundIfEmpty == mHideBackgroundIfEmpty )
    return;
  mHideBackgroundIfEmpty = hideBackgroundIfEmpty;
  update();
}

bool VlmLayoutFrame::isEmpty() const
{
  if ( !mMultiFrame )
    return true;
  const double multiFrameHeight = mMultiFrame->totalSize().height();
  // With a total height of 250, a frame whose section starts at 200 still has content, while one
  // starting at 250 or 300 is empty.
  if ( multiFrameHeight <= mSection.top() )
    return true; // the content ended before this frame
  return mSection.isEmpty();
}

void VlmLayoutFrame::draw( VlmLayoutItemRenderContext &context )
{
  if ( !mMultiFrame )
    return;
  const int index = mMultiFrame->frameIndex( this );
  if ( index < 0 )
    return;
  QPainter *painter = context.renderContext().painter();
  if ( !painter )
    return;
  // The save and restore pair keeps the clip below from leaking into whatever is painted next.
  painter->save();
  const double scale = context.renderContext().scaleFactor();
  // The item's size is scaled to painter units: 100 by 50 at a scale of 4 clips to 400 by 200.
  // Intersecting respects a clip that is already set.
  painter->setClipRect( QRectF( 0, 0, rect().width() * scale, rect().height() * scale ), Qt::IntersectClip );
  mMultiFrame->render( context, mSection, index );
  painter->restore();
}

void VlmLayoutFrame::drawFrame( VlmRenderContext &context )
{
  if ( mHideBackgroundIfEmpty && isEmpty() )
    return;
  VlmLayoutItem::drawFrame( context );
}

void VlmLayoutFrame::drawBackground( VlmRenderContext &context )
{
  if ( mHideBackgroundIfEmpty && isEmpty() )
    return;
  VlmLayoutItem::drawBackground( context );
}

bool VlmLayoutFrame::writePropertiesToElement( QDomElement &parentElement, QDomDocument &, const VlmReadWriteContext & ) const
{
  // While the link is unresolved, the uuid and index that were read are written back, so saving
  // does not lose them.
  parentElement.setAttribute( QStringLiteral( "multiFrame" ), mMultiFrame ? mMultiFrame->uuid() : mMultiFrameUuid );
  parentElement.setAttribute( QStringLiteral( "frameIndex" ), mMultiFrame ? mMultiFrame->frameIndex( const_cast<VlmLayoutFrame *>( this ) ) : mRestoredIndex );
  // Seventeen significant digits let a double survive the round trip through text exactly.
  parentElement.setAttribute( QStringLiteral( "sectionX" ), QString::number( mSection.x(), 'g', 17 ) );
  parentElement.setAttribute( QStringLiteral( "sectionY" ), QString::number( mSection.y(), 'g', 17 ) );
  parentElement.setAttribute( QStringLiteral( "sectionWidth" ), QString::number( mSection.width(), 'g', 17 ) );
  parentElement.setAttribute( QStringLiteral( "sectionHeight" ), QString::number( mSection.height(), 'g', 17 ) );
  parentElement.setAttribute( QStringLiteral( "hidePageIfEmpty" ), mHidePageIfEmpty ? 1 : 0 );
  parentElement.setAttribute( QStringLiteral( "hideBackgroundIfEmpty" ), mHideBackgroundIfEmpty ? 1 : 0 );
  return true;
}

bool VlmLayoutFrame::readPropertiesFromElement( const QDomElement &itemElement, const QDomDocument &, const VlmReadWriteContext & )
{
  mMultiFrameUuid = itemElement.attribute( QStringLiteral( "multiFrame" ) );
  mRestoredIndex = itemElement.attribute( QStringLiteral( "frameIndex" ), QStringLiteral( "-1" ) ).toInt();
  // A missing attribute converts to 0, which leaves an empty section.
  mSection = QRectF( itemElement.attribute( QStringLiteral( "sectionX" ) ).toDouble(),
                     itemElement.attribute( QStringLiteral( "sectionY" ) ).toDouble(),
                     itemElement.attribute( QStringLiteral( "sectionWidth" ) ).toDouble(),
                     itemElement.attribute( QStringLiteral( "sectionHeight" ) ).toDouble() );
  // Any text other than "0" counts as true; a missing attribute counts as false.
  mHidePageIfEmpty = itemElement.attribute( QStringLiteral( "hidePageIfEmpty" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  mHideBackgroundIfEmpty = itemElement.attribute( QStringLiteral( "hideBackgroundIfEmpty" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  return true;
}

void VlmLayoutFrame::finalizeRestoreFromXml()
{
  VlmLayoutItem::finalizeRestoreFromXml();
  // A frame that is already linked is left alone, so a repeated call does not add it twice.
  if ( mMultiFrame || !mLayout || mMultiFrameUuid.isEmpty() )
    return;
  if ( VlmLayoutMultiFrame *multiFrame = mLayout->multiFrameByUuid( mMultiFrameUuid ) )
  {
    // The stored section is put back after addFrame(), so it holds even if joining changes
    // mSection.
    const QRectF section = mSection;
    multiFrame->addFrame( this, false );
    mSection = section;
  }
}
