/*
 * Draws nothing for ordinary features, but shows selected features and vertex markers with a
 * default symbol. That symbol is created lazily in renderFeature(), started there, kept in mSymbol
 * for the following features and released in stopRender(). The symbol queries return null or an
 * empty list, so callers must expect no symbol.
 */
#include "vlmnullsymbolrenderer.h"

#include "vlmfeature.h"
#include "vlmgeometry.h"
#include "vlmrendercontext.h"

VlmNullSymbolRenderer::VlmNullSymbolRenderer()
  : VlmFeatureRenderer( QStringLiteral( "nullSymbol" ) )
{
}

VlmNullSymbolRenderer::~VlmNullSymbolRenderer() = default;

VlmSymbol *VlmNullSymbolRenderer::symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  Q_UNUSED( feature ) Q_UNUSED( context )
  return nullptr;
}

VlmSymbol *VlmNullSymbolRenderer::originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  Q_UNUSED( feature ) Q_UNUSED( context )
  return nullptr;
}

bool VlmNullSymbolRenderer::renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  // Only selected features and vertex markers are drawn, with a default symbol of their geometry.
  if ( !selected && !drawVertexMarker )
    return true;
  const VlmWkbTypes::GeometryType geomType = feature.geometry().type();
  // The symbol is reused while the geometry type stays the same. When a line follows a point, the
  // point symbol is stopped before it is replaced, since every started symbol needs its matching
  // stop.
  if ( !mSymbol || VlmWkbTypes::GeometryType( mSymbol->type() ) != geomType )
  {
    if ( mSymbol )
      mSymbol->stopRender( context );
    mSymbol.reset( VlmSymbol::defaultSymbol( geomType ) );
    if ( !mSymbol )
      return false;
    // Started here because the symbol does not exist before the first feature that needs it; that
    // feature also supplies the fields.
    mSymbol->startRender( context, feature.fields() );
  }
  mSymbol->renderFeature( feature, context, layer, selected, drawVertexMarker, mCurrentVertexMarkerType, static_cast<int>( mCurrentVertexMarkerSize ) );
  return true;
}

void VlmNullSymbolRenderer::stopRender( VlmRenderContext &context )
{
  VlmFeatureRenderer::stopRender( context );
  if ( mSymbol )
    mSymbol->stopRender( context );
  // Dropping the symbol matters: renderFeature() starts only symbols it creates, so a kept one
  // would be used in the next render without being started.
  mSymbol.reset();
}

bool VlmNullSymbolRenderer::willRenderFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  Q_UNUSED( feature ) Q_UNUSED( context )
  return true;
}

QSet<QString> VlmNullSymbolRenderer::usedAttributes( const VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  return QSet<QString>();
}

QString VlmNullSymbolRenderer::dump() const
{
  return QStringLiteral( "NULL" );
}

VlmFeatureRenderer *VlmNullSymbolRenderer::clone() const
{
  VlmNullSymbolRenderer *r = new VlmNullSymbolRenderer();
  // The lazily made symbol is not handed over, so the clone creates its own when it needs one.
  copyRendererData( r );
  return r;
}

VlmSymbolList VlmNullSymbolRenderer::symbols( VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  return VlmSymbolList();
}

VlmFeatureRenderer *VlmNullSymbolRenderer::create( QDomElement &element, const VlmReadWriteContext &context )
{
  Q_UNUSED( element ) Q_UNUSED( context )
  return new VlmNullSymbolRenderer();
}

QDomElement VlmNullSymbolRenderer::save( QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  rendererElem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "nullSymbol" ) );
  saveRendererData( doc, rendererElem, context );
  return rendererElem;
}

VlmNullSymbolRenderer *VlmNullSymbolRenderer::convertFromRenderer( const VlmFeatureRenderer *renderer )
{
  if ( !renderer )
    return nullptr;
  // The type string is what makes the downcast of the clone valid.
  if ( renderer->type() == QLatin1String( "nullSymbol" ) )
    return static_cast<VlmNullSymbolRenderer *>( renderer->clone() );
  VlmNullSymbolRenderer *r = new VlmNullSymbolRenderer();
  // From any other renderer only the feature ordering is carried over; its symbols are dropped.
  // The caller owns the result.
  r->setOrderBy( renderer->orderBy() );
  r->setOrderByEnabled( renderer->orderByEnabled() );
  return r;
}
