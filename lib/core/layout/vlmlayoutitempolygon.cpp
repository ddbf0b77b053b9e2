/*
 * Draws a closed shape from the nodes held by the base item, filled and outlined with a fill
 * symbol that this item owns. Both constructors install a default symbol, which setSymbol or
 * _readXmlStyle may later replace or remove. A change of symbol is followed by refreshSymbolBleed,
 * so that the bounding rectangle allows for what the outline paints beyond the nodes. Without a
 * symbol the item stays valid but paints nothing.
 */
#include "vlmlayoutitempolygon.h"
#include "vlmapplication.h"
#include "vlmfillsymbol.h"
#include "vlmlayoutitemregistry.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayer.h"
#include "vlmsymbollayerutils.h"

#include <QDomDocument>

VlmLayoutItemPolygon::VlmLayoutItemPolygon( VlmLayout *layout )
  : VlmLayoutNodesItem( layout )
{
  createDefaultPolygonStyleSymbol();
}

VlmLayoutItemPolygon::VlmLayoutItemPolygon( const QPolygonF &polygon, VlmLayout *layout )
  : VlmLayoutNodesItem( polygon, layout )
{
  createDefaultPolygonStyleSymbol();
}

VlmLayoutItemPolygon::~VlmLayoutItemPolygon() = default;

VlmLayoutItemPolygon *VlmLayoutItemPolygon::create( VlmLayout *layout )
{
  return new VlmLayoutItemPolygon( layout );
}

void VlmLayoutItemPolygon::createDefaultPolygonStyleSymbol()
{
  QMap<QString, QString> properties;
  properties.insert( QStringLiteral( "color" ), QStringLiteral( "255,255,255,255" ) );
  properties.insert( QStringLiteral( "style" ), QStringLiteral( "solid" ) );
  properties.insert( QStringLiteral( "outline_style" ), QStringLiteral( "solid" ) );
  properties.insert( QStringLiteral( "outline_color" ), QStringLiteral( "0,0,0,255" ) );
  properties.insert( QStringLiteral( "outline_width" ), QStringLiteral( "0.3" ) );
  mPolygonStyleSymbol.reset( VlmFillSymbol::createSimple( properties ) );
  refreshSymbolBleed();
}

void VlmLayoutItemPolygon::refreshSymbolBleed()
{
  mMaxSymbolBleed = 0.0;
  if ( mPolygonStyleSymbol )
  {
    // At a scale factor of 1 one pixel equals one millimetre, so the bleed estimates can be read
    // as millimetres. The widest layer decides.
    VlmRenderContext millimetres;
    millimetres.setScaleFactor( 1.0 );
    for ( VlmSymbolLayer *layer : mPolygonStyleSymbol->symbolLayers() )
      mMaxSymbolBleed = std::max( mMaxSymbolBleed, layer->estimateMaxBleed( millimetres ) );
  }
  updateBoundingRect();
}

int VlmLayoutItemPolygon::type() const
{
  return VlmLayoutItemRegistry::LayoutPolygon;
}

QIcon VlmLayoutItemPolygon::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mActionAddPolygon.svg" ) );
}

QString VlmLayoutItemPolygon::displayName() const
{
  if ( !id().isEmpty() )
    return id();
  return tr( "<Polygon>" );
}

void VlmLayoutItemPolygon::setSymbol( VlmFillSymbol *symbol )
{
  // The clone is made before reset deletes the old symbol, so passing the item's own symbol()
  // works. Null removes the symbol.
  mPolygonStyleSymbol.reset( symbol ? symbol->clone() : nullptr );
  refreshSymbolBleed();
  update();
}

bool VlmLayoutItemPolygon::_addNode( int indexPoint, QPointF newPoint, double )
{
  // An index equal to the size is allowed and appends the node.
  if ( indexPoint < 0 || indexPoint > mPolygon.size() )
    return false;
  mPolygon.insert( indexPoint, newPoint );
  return true;
}

bool VlmLayoutItemPolygon::_removeNode( int nodeIndex )
{
  if ( nodeIndex < 0 || nodeIndex >= mPolygon.size() )
    return false;
  mPolygon.remove( nodeIndex );
  // A polygon needs three nodes to enclose anything.
  if ( mPolygon.size() < 3 )
    mPolygon.clear();
  // Removing a node from a triangle empties the polygon and still counts as success.
  return true;
}

void VlmLayoutItemPolygon::_draw( VlmLayoutItemRenderContext &context, const QStyleOptionGraphicsItem * )
{
  VlmRenderContext &renderContext = context.renderContext();
  if ( !mPolygonStyleSymbol || mPolygon.size() < 3 || !renderContext.painter() )
    return;
  QPolygonF ring = nodesInPainterUnits( renderContext );
  // The stored nodes stay open; only this painter copy is closed by repeating its first point,
  // unless the nodes already end where they began.
  if ( ring.first() != ring.last() )
    ring << ring.first();
  mPolygonStyleSymbol->startRender( renderContext );
  mPolygonStyleSymbol->renderPolygon( ring, nullptr, nullptr, renderContext );
  mPolygonStyleSymbol->stopRender( renderContext );
}

void VlmLayoutItemPolygon::_readXmlStyle( const QDomElement &elmt, const VlmReadWriteContext &context )
{
  const QDomElement styleElement = elmt.firstChildElement( QStringLiteral( "symbol" ) );
  if ( styleElement.isNull() )
  {
    mPolygonStyleSymbol.reset();
  }
  else
  {
    std::unique_ptr<VlmSymbol> loaded( VlmSymbolLayerUtils::loadSymbol( styleElement, context ) );
    // A symbol that is null or of another kind fails the cast: the current symbol stays and the
    // loaded one is freed. Otherwise release passes ownership on, so it is not deleted twice.
    if ( dynamic_cast<VlmFillSymbol *>( loaded.get() ) )
      mPolygonStyleSymbol.reset( static_cast<VlmFillSymbol *>( loaded.release() ) );
  }
  refreshSymbolBleed();
}

// Without a symbol no element is written, which _readXmlStyle takes as having none.
void VlmLayoutItemPolygon::_writeXmlStyle( QDomDocument &doc, QDomElement &elmt, const VlmReadWriteContext &context ) const
{
  if ( mPolygonStyleSymbol )
    elmt.appendChild( VlmSymbolLayerUtils::saveSymbol( QString(), mPolygonStyleSymbol.get(), doc, context ) );
}
