/*
 * Draws each group of nearby points as a single marker and publishes facts about the group to that
 * marker's expressions. The base class calls drawGroup() with a group and its centre;
 * startRender() and stopRender() must bracket those calls, because they prepare and release the
 * cluster symbol along with the base's state. The symbol is owned here and may be null, in which
 * case groups draw nothing. Settings travel through save() and create(), which must agree on
 * element names.
 */
#include "vlmpointclusterrenderer.h"

#include "vlmexpressioncontextscope.h"
#include "vlmmarkersymbol.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

VlmPointClusterRenderer::VlmPointClusterRenderer()
  : VlmPointDistanceRenderer( QStringLiteral( "pointCluster" ) )
  , mClusterSymbol( VlmMarkerSymbol::createSimple( { { QStringLiteral( "size" ), QStringLiteral( "4" ) }, { QStringLiteral( "color" ), QStringLiteral( "245,75,80" ) } } ) )
{
}

VlmPointClusterRenderer::~VlmPointClusterRenderer() = default;

VlmPointClusterRenderer *VlmPointClusterRenderer::clone() const
{
  VlmPointClusterRenderer *r = new VlmPointClusterRenderer();
  copyDistanceSettings( r );
  r->setClusterSymbol( mClusterSymbol ? mClusterSymbol->clone() : nullptr );
  return r;
}

VlmMarkerSymbol *VlmPointClusterRenderer::clusterSymbol()
{
  return mClusterSymbol.get();
}

// Takes ownership and deletes the previous symbol; null is allowed. The comparison matters because
// resetting the pointer to the symbol it already holds would delete that symbol and leave it
// dangling.
void VlmPointClusterRenderer::setClusterSymbol( VlmMarkerSymbol *symbol )
{
  if ( symbol != mClusterSymbol.get() )
    mClusterSymbol.reset( symbol );
}

void VlmPointClusterRenderer::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  VlmPointDistanceRenderer::startRender( context, fields );
  if ( mClusterSymbol )
    mClusterSymbol->startRender( context, fields );
}

void VlmPointClusterRenderer::stopRender( VlmRenderContext &context )
{
  VlmPointDistanceRenderer::stopRender( context );
  if ( mClusterSymbol )
    mClusterSymbol->stopRender( context );
}

// Needs a non-empty group, since the first feature stands for the whole group when the symbol is
// rendered.
void VlmPointClusterRenderer::drawGroup( QPointF centerPoint, VlmRenderContext &context, const ClusteredGroup &group )
{
  if ( !mClusterSymbol )
    return;
  // the group's size and the colour of its points reach the symbol's expressions
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QStringLiteral( "Cluster" ) );
  scope->setVariable( QStringLiteral( "cluster_size" ), group.count() );
  QColor color;
  for ( const GroupedFeature &g : group )
  {
    if ( !color.isValid() )
      color = g.symbol()->color();
    else if ( color != g.symbol()->color() )
    {
      // Mixed colours give an empty "cluster_color". The loop must stop here: with red, blue,
      // green, going on would find the colour invalid again and report green.
      color = QColor();
      break;
    }
  }
  scope->setVariable( QStringLiteral( "cluster_color" ), color.isValid() ? VlmSymbolLayerUtils::encodeColor( color ) : QString() );
  // The context owns the scope until popScope() hands it back for deletion, so the variables of
  // one group don't reach the next.
  context.expressionContext().appendScope( scope );
  mClusterSymbol->renderPoint( centerPoint, &group.first().feature, context, -1, false );
  delete context.expressionContext().popScope();
}

QSet<QString> VlmPointClusterRenderer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attr = VlmPointDistanceRenderer::usedAttributes( context );
  if ( mClusterSymbol )
    attr.unite( mClusterSymbol->usedAttributes( context ) );
  return attr;
}

VlmFeatureRenderer *VlmPointClusterRenderer::create( QDomElement &symbologyElem, const VlmReadWriteContext &context )
{
  VlmPointClusterRenderer *r = new VlmPointClusterRenderer();
  r->readDistanceSettings( symbologyElem );
  // Only direct children are searched, so the symbols nested inside the embedded renderer's
  // element are not mistaken for the cluster symbol.
  QDomElement embeddedRendererElem = symbologyElem.firstChildElement( QStringLiteral( "renderer-v2" ) );
  if ( !embeddedRendererElem.isNull() )
    r->setEmbeddedRenderer( VlmFeatureRenderer::load( embeddedRendererElem, context ) );
  QDomElement clusterSymbolElem = symbologyElem.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !clusterSymbolElem.isNull() )
  {
    VlmSymbol *s = VlmSymbolLayerUtils::loadSymbol( clusterSymbolElem, context );
    // The type check guards the cast; a symbol of another type is deleted and the constructor's
    // default marker stays.
    if ( s && s->type() == VlmSymbol::Marker )
      r->setClusterSymbol( static_cast<VlmMarkerSymbol *>( s ) );
    else
      delete s;
  }
  return r;
}

QDomElement VlmPointClusterRenderer::save( QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement rendererElement = doc.createElement( QStringLiteral( "renderer-v2" ) );
  rendererElement.setAttribute( QStringLiteral( "type" ), QStringLiteral( "pointCluster" ) );
  saveRendererData( doc, rendererElement, context );
  saveDistanceSettings( rendererElement );
  if ( mRenderer )
    rendererElement.appendChild( mRenderer->save( doc, context ) );
  if ( mClusterSymbol )
    rendererElement.appendChild( VlmSymbolLayerUtils::saveSymbol( QStringLiteral( "centerSymbol" ), mClusterSymbol.get(), doc, context ) );
  return rendererElement;
}

VlmPointClusterRenderer *VlmPointClusterRenderer::convertFromRenderer( const VlmFeatureRenderer *renderer )
{
  if ( !renderer )
    return nullptr;
  if ( renderer->type() == QLatin1String( "pointCluster" ) )
    return static_cast<VlmPointClusterRenderer *>( renderer->clone() );
  VlmPointClusterRenderer *r = new VlmPointClusterRenderer();
  // A displacement renderer is unwrapped, so that its embedded renderer is reused instead of
  // nesting one grouping renderer inside another.
  if ( renderer->type() == QLatin1String( "pointDisplacement" ) && renderer->embeddedRenderer() )
    r->setEmbeddedRenderer( renderer->embeddedRenderer()->clone() );
  else
    r->setEmbeddedRenderer( renderer->clone() );
  r->setOrderBy( renderer->orderBy() );
  r->setOrderByEnabled( renderer->orderByEnabled() );
  return r;
}
