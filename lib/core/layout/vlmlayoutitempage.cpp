/*
 * Represents the paper of a layout page: it holds the page size, derives the orientation from it
 * and paints the sheet. Size changes pass through attemptResize(), which then has the page
 * collection lay out its pages again. Drawing uses the collection's shared page symbol, with a
 * shadow behind it in previews, while the frame and background steps of a normal item are left
 * empty. Most methods that need the page collection check for it first, since it can be gone
 * during the layout's destruction.
 */
#include "vlmlayoutitempage.h"
#include "vlmapplication.h"
#include "vlmfillsymbol.h"
#include "vlmlayout.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutitemundocommand.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmlayoutpagecollection.h"
#include "vlmlayoutrendercontext.h"
#include "vlmpagesizeregistry.h"
#include "vlmrendercontext.h"

#include <QPainter>

VlmLayoutItemPage::VlmLayoutItemPage( VlmLayout *layout )
  : VlmLayoutItem( layout, false )
{
  // A page cannot be selected or dragged in the scene; its flags differ from those of an item the
  // user arranges.
  setFlag( QGraphicsItem::ItemIsSelectable, false );
  setFlag( QGraphicsItem::ItemIsMovable, false );
  setZValue( VlmLayout::ZPage );
  setBackgroundEnabled( false );
}

VlmLayoutItemPage *VlmLayoutItemPage::create( VlmLayout *layout )
{
  return new VlmLayoutItemPage( layout );
}

int VlmLayoutItemPage::type() const
{
  return VlmLayoutItemRegistry::LayoutPage;
}

QString VlmLayoutItemPage::displayName() const
{
  return tr( "Page" );
}

void VlmLayoutItemPage::setPageSize( const VlmLayoutSize &size )
{
  attemptResize( size );
}

// An unknown name returns false before anything is resized.
bool VlmLayoutItemPage::setPageSize( const QString &size, Orientation orientation )
{
  VlmPageSize decoded;
  if ( !VlmApplication::pageSizeRegistry()->decodePageSize( size, decoded ) )
    return false;
  VlmLayoutSize s = decoded.size;
  const bool landscape = s.width() > s.height();
  // Width and height are swapped only when the registry's shape differs from the wanted one. A
  // size of 210 by 297 asked for as Landscape becomes 297 by 210, and as Portrait it stays. A
  // square counts as not landscape, so swapping it changes nothing.
  if ( ( orientation == Landscape ) != landscape )
    s = VlmLayoutSize( s.height(), s.width(), s.units() );
  setPageSize( s );
  return true;
}

VlmLayoutSize VlmLayoutItemPage::pageSize() const
{
  return sizeWithUnits();
}

VlmLayoutItemPage::Orientation VlmLayoutItemPage::orientation() const
{
  // Nothing is stored: the orientation follows from the current size, and a square page reports
  // Portrait.
  return sizeWithUnits().width() > sizeWithUnits().height() ? Landscape : Portrait;
}

// Surrounding spaces are ignored. Unrecognised text also returns Landscape, so only ok tells it
// apart from a real "landscape".
VlmLayoutItemPage::Orientation VlmLayoutItemPage::decodePageOrientation( const QString &string, bool *ok )
{
  const QString s = string.trimmed();
  if ( ok )
    *ok = false;
  if ( s.compare( QLatin1String( "portrait" ), Qt::CaseInsensitive ) == 0 )
  {
    if ( ok )
      *ok = true;
    return Portrait;
  }
  if ( s.compare( QLatin1String( "landscape" ), Qt::CaseInsensitive ) == 0 )
  {
    if ( ok )
      *ok = true;
    return Landscape;
  }
  return Landscape;
}

QRectF VlmLayoutItemPage::boundingRect() const
{
  // The page shadow is drawn beside the paper.
  // The page collection is gone while the layout is being destroyed.
  const double shadow = mLayout && mLayout->pageCollection() ? mLayout->pageCollection()->pageShadowWidth() : 0.0;
  // Only the right and bottom edges grow, because the shadow is shifted that way. A 210 by 297
  // page with a shadow of 2 gives 212 by 299, still starting at the same corner.
  return rect().adjusted( 0, 0, shadow, shadow );
}

void VlmLayoutItemPage::attemptResize( const VlmLayoutSize &size, bool includesFrame )
{
  // The new size must be in place before reflow(), which arranges the pages by it.
  VlmLayoutItem::attemptResize( size, includesFrame );
  if ( mLayout && mLayout->pageCollection() )
    mLayout->pageCollection()->reflow();
}

VlmAbstractLayoutUndoCommand *VlmLayoutItemPage::createCommand( const QString &text, int id, QUndoCommand *parent )
{
  return new VlmLayoutItemUndoCommand( this, text, id, parent );
}

void VlmLayoutItemPage::redraw()
{
  update();
}

void VlmLayoutItemPage::draw( VlmLayoutItemRenderContext &context )
{
  if ( !mLayout || !mLayout->pageCollection() || !context.renderContext().painter() )
    return;
  VlmRenderContext &rc = context.renderContext();
  QPainter *painter = rc.painter();
  const double dpi = mLayout->renderContext()->dpi();
  // Converts layout units to millimetres and then to pixels. With millimetre units and a scale
  // factor of 10, a 210 wide page is painted 2100 pixels wide.
  const double pixelsPerLayoutUnit = rc.scaleFactor() * VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), dpi );
  const QRectF paper( 0, 0, rect().width() * pixelsPerLayoutUnit, rect().height() * pixelsPerLayoutUnit );

  // The shadow is painted before the paper, so an opaque page symbol leaves only the shifted strip
  // at the right and bottom visible.
  if ( mLayout->renderContext()->isPreviewRender() )
  {
    // A shadow beside the paper, in views only.
    const double shadow = mLayout->pageCollection()->pageShadowWidth() * pixelsPerLayoutUnit;
    painter->save();
    painter->setPen( Qt::NoPen );
    painter->setBrush( QColor( 150, 150, 150 ) );
    painter->drawRect( paper.translated( shadow, shadow ) );
    painter->restore();
  }

  VlmFillSymbol *symbol = mLayout->pageCollection()->pageStyleSymbol();
  // Without a page symbol no paper is drawn, though a preview has its shadow by now.
  if ( !symbol )
    return;
  painter->save();
  // Rendering works on a clone, so starting and stopping it does not touch the symbol that the
  // pages share. The clone is deleted when the method ends.
  std::unique_ptr<VlmFillSymbol> s( symbol->clone() );
  s->startRender( rc );
  s->renderPolygon( QPolygonF( paper ), nullptr, nullptr, rc );
  s->stopRender( rc );
  painter->restore();
}

void VlmLayoutItemPage::drawFrame( VlmRenderContext & )
{
  // The page symbol draws the paper's outline.
}

void VlmLayoutItemPage::drawBackground( VlmRenderContext & )
{
  // The page symbol fills the paper.
}

// Adds nothing of its own and reports success; reading does the same, so neither direction handles
// the page size here.
bool VlmLayoutItemPage::writePropertiesToElement( QDomElement &, QDomDocument &, const VlmReadWriteContext & ) const
{
  return true;
}

bool VlmLayoutItemPage::readPropertiesFromElement( const QDomElement &, const QDomDocument &, const VlmReadWriteContext & )
{
  return true;
}
