/*
 * Draws the area outside polygons instead of the polygons themselves. Between startRender() and
 * stopRender(), renderFeature() paints nothing: it groups the geometries, moved to map
 * coordinates, by the symbol that the embedded renderer picks. stopRender() then cuts each group's
 * union out of a rectangle covering the map, draws the rest with that symbol, and puts the
 * selected features on top. The groups hold bare symbol pointers, so the embedded renderer is
 * stopped last. Questions about symbols, legend and attributes go to the embedded renderer, and a
 * null one gives empty answers.
 */
#include "vlminvertedpolygonrenderer.h"

#include "vlmexception.h"
#include "vlmfeature.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsinglesymbolrenderer.h"
#include "vlmsymbollayerutils.h"
#include "vlmextentaccumulator_p.h"

// Takes ownership of subRenderer through mSubRenderer, so the caller must not delete it
// afterwards.
VlmInvertedPolygonRenderer::VlmInvertedPolygonRenderer( VlmFeatureRenderer *subRenderer )
  : VlmFeatureRenderer( QStringLiteral( "invertedPolygonRenderer" ) )
{
  setEmbeddedRenderer( subRenderer ? subRenderer : new VlmSingleSymbolRenderer( VlmSymbol::defaultSymbol( VlmWkbTypes::PolygonGeometry ) ) );
}

VlmInvertedPolygonRenderer::~VlmInvertedPolygonRenderer() = default;

// Deletes the renderer held before and owns the new one; null is accepted. Swapping between
// startRender() and stopRender() would have stopRender() called on a renderer that was never
// started, while mParts still points to symbols obtained from the old one.
void VlmInvertedPolygonRenderer::setEmbeddedRenderer( VlmFeatureRenderer *subRenderer )
{
  // Resetting a unique_ptr to the pointer it already holds would delete the object and keep a
  // dangling pointer.
  if ( subRenderer == mSubRenderer.get() )
    return;
  mSubRenderer.reset( subRenderer );
}

const VlmFeatureRenderer *VlmInvertedPolygonRenderer::embeddedRenderer() const
{
  return mSubRenderer.get();
}

// The embedded renderer is cloned too, so the two share no renderer. Features collected during a
// render are not carried over, and the caller owns the result.
VlmInvertedPolygonRenderer *VlmInvertedPolygonRenderer::clone() const
{
  VlmInvertedPolygonRenderer *r = new VlmInvertedPolygonRenderer( mSubRenderer ? mSubRenderer->clone() : nullptr );
  r->setPreprocessingEnabled( mPreprocessingEnabled );
  copyRendererData( r );
  return r;
}

void VlmInvertedPolygonRenderer::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  VlmFeatureRenderer::startRender( context, fields );
  // Entries left by a run that did not reach stopRender() would bring old symbol pointers and
  // features into this one.
  mParts.clear();
  mSelected.clear();
  mFields = fields;
  if ( mSubRenderer )
    mSubRenderer->startRender( context, fields );
}

// Returns true once the feature is recorded, although nothing is drawn before stopRender().
// Features that are not polygons, or that get no symbol, are refused and so cut no hole.
bool VlmInvertedPolygonRenderer::renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  Q_UNUSED( layer ) Q_UNUSED( drawVertexMarker )
  if ( !mSubRenderer || !feature.hasGeometry() || feature.geometry().type() != VlmWkbTypes::PolygonGeometry )
    return false;
  const VlmSymbolList symbols = mSubRenderer->symbolsForFeature( feature, context );
  if ( symbols.isEmpty() )
    return false;
  // the geometry in map coordinates
  VlmGeometry geom = feature.geometry();
  if ( context.coordinateTransform().isValid() )
    geom.transform( context.coordinateTransform() );
  // A feature with several symbols goes into the group of each, so it is cut out of the area that
  // each symbol fills.
  for ( VlmSymbol *symbol : symbols )
  {
    // Groups are told apart by symbol address, not by content: two equal symbols at different
    // addresses make two groups, each with its own mask.
    auto it = std::find_if( mParts.begin(), mParts.end(), [symbol]( const Part & p ) { return p.symbol == symbol; } );
    if ( it == mParts.end() )
    {
      Part part;
      part.symbol = symbol;
      // Only the first feature of a group is kept whole; its attributes accompany the combined
      // area when that is drawn.
      part.feature = feature;
      mParts.append( part );
      // Appending can reallocate the list and invalidates the iterator, so it is fetched again.
      it = mParts.end() - 1;
    }
    it->geometries.append( geom );
  }
  // Stored with its untransformed geometry, unlike the groups; stopRender() transforms it when
  // drawing.
  if ( selected )
    mSelected.append( feature );
  return true;
}

void VlmInvertedPolygonRenderer::stopRender( VlmRenderContext &context )
{
  VlmFeatureRenderer::stopRender( context );
  if ( !mSubRenderer )
    return;
  // the mask: the map extent (in map coordinates, where the features were transformed to), a
  // little larger so that no outline shows. The context's extent is in the layer's system when
  // the layer is drawn into another one: the map's own extent comes from the output's corners.
  const VlmCoordinateTransform ct = context.coordinateTransform();
  VlmRectangle extent = context.extent();
  if ( ct.isValid() )
  {
    const VlmMapToPixel &m2p = context.mapToPixel();
    VlmRectangle mapExtent;
    // All four corners are needed because a rotated map has its extremes at any of them. An output
    // of 800 by 600 pixels maps (0,0), (800,0), (800,600) and (0,600) and takes the box around the
    // results.
    if ( m2p.mapWidth() > 0 && m2p.mapHeight() > 0 )
    {
      const double corners[4][2] = { { 0.0, 0.0 }, { double( m2p.mapWidth() ), 0.0 }, { double( m2p.mapWidth() ), double( m2p.mapHeight() ) }, { 0.0, double( m2p.mapHeight() ) } };
      VlmExtentAccumulator cornersExtent;
      for ( const auto &c : corners )
      {
        const VlmPointXY p = m2p.toMapCoordinates( c[0], c[1] );
        cornersExtent.add( p.x(), p.y() );
      }
      mapExtent = cornersExtent.extent();
    }
    else
    {
      try
      {
        mapExtent = ct.transformBoundingBox( extent );
      }
      catch ( const VlmCsException & )
      {
        mapExtent = VlmRectangle();
      }
    }
    // A result that is null, not finite or without area is dropped, and the context's own extent
    // stays in use.
    if ( !mapExtent.isNull() && mapExtent.isFinite() && mapExtent.width() > 0 && mapExtent.height() > 0 )
      extent = mapExtent;
  }
  // Five percent of the longer side: an extent of 1000 by 600 map units gives 50.
  const double grow = std::max( extent.width(), extent.height() ) * 0.05;
  extent.grow( grow );
  const VlmGeometry mask = VlmGeometry::fromRect( extent );
  // The geometries drawn below are already in map coordinates, so the context must not carry a
  // transform that would move them again. The saved one is put back after the last drawing.
  context.setCoordinateTransform( VlmCoordinateTransform() );
  for ( const Part &part : qAsConst( mParts ) )
  {
    const VlmGeometry united = VlmGeometry::unaryUnion( part.geometries );
    // A null union leaves the whole mask to be filled. Features that cover the mask entirely leave
    // nothing, and the group is skipped.
    const VlmGeometry outside = united.isNull() ? mask : mask.difference( united );
    if ( outside.isNull() || outside.isEmpty() )
      continue;
    VlmFeature f = part.feature;
    f.setGeometry( outside );
    renderFeatureWithSymbol( f, part.symbol, context, -1, false, false );
  }
  // selected features show on top with their own symbols
  for ( const VlmFeature &f : qAsConst( mSelected ) )
  {
    VlmFeature transformed = f;
    VlmGeometry g = f.geometry();
    if ( ct.isValid() )
      g.transform( ct );
    transformed.setGeometry( g );
    if ( VlmSymbol *s = mSubRenderer->symbolForFeature( f, context ) )
      renderFeatureWithSymbol( transformed, s, context, -1, true, false );
  }
  context.setCoordinateTransform( ct );
  // The symbol pointers are dropped before the embedded renderer, which supplied them, is stopped.
  mParts.clear();
  mSelected.clear();
  mSubRenderer->stopRender( context );
}

QString VlmInvertedPolygonRenderer::dump() const
{
  return mSubRenderer ? QStringLiteral( "INVERTED [%1]" ).arg( mSubRenderer->dump() ) : QStringLiteral( "INVERTED: NULL" );
}

QSet<QString> VlmInvertedPolygonRenderer::usedAttributes( const VlmRenderContext &context ) const
{
  return mSubRenderer ? mSubRenderer->usedAttributes( context ) : QSet<QString>();
}

VlmFeatureRenderer::Capabilities VlmInvertedPolygonRenderer::capabilities()
{
  return mSubRenderer ? mSubRenderer->capabilities() : Capabilities();
}

VlmSymbolList VlmInvertedPolygonRenderer::symbols( VlmRenderContext &context ) const
{
  return mSubRenderer ? mSubRenderer->symbols( context ) : VlmSymbolList();
}

VlmSymbol *VlmInvertedPolygonRenderer::symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mSubRenderer ? mSubRenderer->symbolForFeature( feature, context ) : nullptr;
}

VlmSymbol *VlmInvertedPolygonRenderer::originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mSubRenderer ? mSubRenderer->originalSymbolForFeature( feature, context ) : nullptr;
}

VlmSymbolList VlmInvertedPolygonRenderer::symbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mSubRenderer ? mSubRenderer->symbolsForFeature( feature, context ) : VlmSymbolList();
}

VlmSymbolList VlmInvertedPolygonRenderer::originalSymbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mSubRenderer ? mSubRenderer->originalSymbolsForFeature( feature, context ) : VlmSymbolList();
}

VlmLegendSymbolList VlmInvertedPolygonRenderer::legendSymbolItems() const
{
  return mSubRenderer ? mSubRenderer->legendSymbolItems() : VlmLegendSymbolList();
}

bool VlmInvertedPolygonRenderer::willRenderFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mSubRenderer && mSubRenderer->willRenderFeature( feature, context );
}

// Takes ownership of symbol: it is handed on to the embedded renderer, or deleted here when there
// is none, so that it does not leak.
void VlmInvertedPolygonRenderer::setLegendSymbolItem( const QString &key, VlmSymbol *symbol )
{
  if ( mSubRenderer )
    mSubRenderer->setLegendSymbolItem( key, symbol );
  else
    delete symbol;
}

bool VlmInvertedPolygonRenderer::legendSymbolItemsCheckable() const
{
  return mSubRenderer && mSubRenderer->legendSymbolItemsCheckable();
}

bool VlmInvertedPolygonRenderer::legendSymbolItemChecked( const QString &key )
{
  return mSubRenderer && mSubRenderer->legendSymbolItemChecked( key );
}

void VlmInvertedPolygonRenderer::checkLegendSymbolItem( const QString &key, bool state )
{
  if ( mSubRenderer )
    mSubRenderer->checkLegendSymbolItem( key, state );
}

bool VlmInvertedPolygonRenderer::filterNeedsGeometry() const
{
  return mSubRenderer && mSubRenderer->filterNeedsGeometry();
}

// The constructor has already installed a default single-symbol renderer, which stays when the
// nested element is missing or fails to load. A missing or non-numeric "preprocessing" value reads
// as 0, hence false.
VlmFeatureRenderer *VlmInvertedPolygonRenderer::create( QDomElement &element, const VlmReadWriteContext &context )
{
  VlmInvertedPolygonRenderer *r = new VlmInvertedPolygonRenderer();
  QDomElement embeddedRendererElem = element.firstChildElement( QStringLiteral( "renderer-v2" ) );
  if ( !embeddedRendererElem.isNull() )
  {
    if ( VlmFeatureRenderer *sub = VlmFeatureRenderer::load( embeddedRendererElem, context ) )
      r->setEmbeddedRenderer( sub );
  }
  r->setPreprocessingEnabled( element.attribute( QStringLiteral( "preprocessing" ), QStringLiteral( "0" ) ).toInt() == 1 );
  return r;
}

// The embedded renderer is saved as a child of this element, where create() looks for a nested
// "renderer-v2".
QDomElement VlmInvertedPolygonRenderer::save( QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  rendererElem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "invertedPolygonRenderer" ) );
  rendererElem.setAttribute( QStringLiteral( "preprocessing" ), preprocessingEnabled() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  saveRendererData( doc, rendererElem, context );
  if ( mSubRenderer )
    rendererElem.appendChild( mSubRenderer->save( doc, context ) );
  return rendererElem;
}

// Works on clones, so the source is untouched and the caller owns the result. Null, or a type not
// listed here, gives null.
VlmInvertedPolygonRenderer *VlmInvertedPolygonRenderer::convertFromRenderer( const VlmFeatureRenderer *renderer )
{
  if ( !renderer )
    return nullptr;
  // The cast relies on the type string, which this class's constructor passes to its base.
  if ( renderer->type() == QLatin1String( "invertedPolygonRenderer" ) )
    return static_cast<VlmInvertedPolygonRenderer *>( renderer->clone() );
  const QString t = renderer->type();
  if ( t == QLatin1String( "singleSymbol" ) || t == QLatin1String( "categorizedSymbol" ) || t == QLatin1String( "graduatedSymbol" ) || t == QLatin1String( "RuleRenderer" ) )
  {
    VlmInvertedPolygonRenderer *r = new VlmInvertedPolygonRenderer( renderer->clone() );
    // The order settings are copied to the outer renderer as well, since the clone carries them
    // only inside.
    r->setOrderBy( renderer->orderBy() );
    r->setOrderByEnabled( renderer->orderByEnabled() );
    return r;
  }
  return nullptr;
}
