/*
 * Draws a whole layer with one symbol, which the renderer owns together with an optional size
 * legend. Rendering calls are passed on to that symbol between startRender() and stopRender(), and
 * symbolForFeature() hands it out for whatever feature is asked about. The same symbol travels to
 * and from XML under the key "0", which the legend methods use as well. Instances can also be
 * built from an SLD rule or from another renderer, and those routes end in the constructor or in
 * clone(). A null symbol is allowed, so the methods that call into the symbol test it first.
 */
#include "vlmsinglesymbolrenderer.h"

#include "vlmfeature.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmrenderersld_p.h"
#include "vlmsymbollayerutils.h"

VlmSingleSymbolRenderer::VlmSingleSymbolRenderer( VlmSymbol *symbol )
  : VlmFeatureRenderer( QStringLiteral( "singleSymbol" ) )
  , mSymbol( symbol )
{
}

VlmSingleSymbolRenderer::~VlmSingleSymbolRenderer()
{
  mDataDefinedSizeLegend.reset();
  delete mSymbol;
}

void VlmSingleSymbolRenderer::setDataDefinedSizeLegend( VlmDataDefinedSizeLegend *settings )
{
  // Resetting a unique_ptr to the pointer it already holds would delete the object and keep its
  // address, so the same pointer is left alone.
  if ( settings != mDataDefinedSizeLegend.get() )
    mDataDefinedSizeLegend.reset( settings );
}

VlmDataDefinedSizeLegend *VlmSingleSymbolRenderer::dataDefinedSizeLegend() const
{
  return mDataDefinedSizeLegend.get();
}

// The feature plays no part in the choice. The result is the renderer's own symbol, not a copy, so
// callers must not delete it, and it dies with the renderer or at the next setSymbol() with
// another one.
VlmSymbol *VlmSingleSymbolRenderer::symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  Q_UNUSED( feature ) Q_UNUSED( context )
  return mSymbol;
}

VlmSymbol *VlmSingleSymbolRenderer::originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  Q_UNUSED( feature ) Q_UNUSED( context )
  return mSymbol;
}

void VlmSingleSymbolRenderer::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  // The base class is started before the symbol, and both get the same fields.
  VlmFeatureRenderer::startRender( context, fields );
  if ( mSymbol )
    mSymbol->startRender( context, fields );
}

void VlmSingleSymbolRenderer::stopRender( VlmRenderContext &context )
{
  VlmFeatureRenderer::stopRender( context );
  if ( mSymbol )
    mSymbol->stopRender( context );
}

QSet<QString> VlmSingleSymbolRenderer::usedAttributes( const VlmRenderContext &context ) const
{
  return mSymbol ? mSymbol->usedAttributes( context ) : QSet<QString>();
}

void VlmSingleSymbolRenderer::setSymbol( VlmSymbol *s )
{
  // Without this test, passing the current symbol would delete it and then store the dangling
  // pointer. Pointers obtained earlier from symbol() or symbols() become invalid once the old
  // symbol is deleted below.
  if ( s == mSymbol )
    return;
  delete mSymbol;
  mSymbol = s;
}

QString VlmSingleSymbolRenderer::dump() const
{
  return mSymbol ? QStringLiteral( "SINGLE: %1" ).arg( mSymbol->dump() ) : QStringLiteral( "SINGLE: null" );
}

// Makes a deep copy: symbol and size legend are duplicated, because each renderer deletes its own.
// The settings held by the base class come over through copyRendererData().
VlmSingleSymbolRenderer *VlmSingleSymbolRenderer::clone() const
{
  VlmSingleSymbolRenderer *r = new VlmSingleSymbolRenderer( mSymbol ? mSymbol->clone() : nullptr );
  if ( mDataDefinedSizeLegend )
    r->setDataDefinedSizeLegend( new VlmDataDefinedSizeLegend( *mDataDefinedSizeLegend ) );
  copyRendererData( r );
  return r;
}

void VlmSingleSymbolRenderer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  // props is const, so a local copy is handed on. The same map goes through applyScaleDependency()
  // first and then to the symbol.
  QMap<QString, QString> newProps = props;
  QDomElement ruleElem = doc.createElement( QStringLiteral( "se:Rule" ) );
  element.appendChild( ruleElem );
  QDomElement nameElem = doc.createElement( QStringLiteral( "se:Name" ) );
  nameElem.appendChild( doc.createTextNode( QStringLiteral( "Single symbol" ) ) );
  ruleElem.appendChild( nameElem );
  VlmSymbolLayerUtils::applyScaleDependency( doc, ruleElem, newProps );
  // With no symbol the rule is still written, carrying its name and whatever the scale dependency
  // added.
  if ( mSymbol )
    mSymbol->toSld( doc, ruleElem, newProps );
}

// Accepts either a Rule element itself or a parent that contains one. Returns null if no rule
// yields a symbol.
VlmFeatureRenderer *VlmSingleSymbolRenderer::createFromSld( QDomElement &element, VlmWkbTypes::GeometryType geomType )
{
  // The first rule with symbolizers gives the symbol.
  QDomElement ruleElem = vlmSldLocalName( element ) == QLatin1String( "Rule" ) ? element : vlmSldChild( element, QStringLiteral( "Rule" ) );
  for ( ; !ruleElem.isNull(); ruleElem = ruleElem.nextSiblingElement() )
  {
    // nextSiblingElement() is called without a tag name, so siblings of other kinds turn up and
    // are skipped here.
    if ( vlmSldLocalName( ruleElem ) != QLatin1String( "Rule" ) )
      continue;
    if ( VlmSymbol *symbol = vlmSymbolFromSldRule( ruleElem, geomType ) )
      return new VlmSingleSymbolRenderer( symbol );
  }
  return nullptr;
}

// The list borrows the renderer's symbol. It is empty, rather than holding a null entry, when
// there is none.
VlmSymbolList VlmSingleSymbolRenderer::symbols( VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  VlmSymbolList list;
  if ( mSymbol )
    list.append( mSymbol );
  return list;
}

VlmFeatureRenderer *VlmSingleSymbolRenderer::create( QDomElement &element, const VlmReadWriteContext &context )
{
  QDomElement symbolsElem = element.firstChildElement( QStringLiteral( "symbols" ) );
  if ( symbolsElem.isNull() )
    return nullptr;
  VlmSymbolMap symbolMap = VlmSymbolLayerUtils::loadSymbols( symbolsElem, context );
  // Only the entry "0" is used, the key that save() writes. Without it the symbols loaded so far
  // are released and no renderer is made.
  if ( !symbolMap.contains( QStringLiteral( "0" ) ) )
  {
    VlmSymbolLayerUtils::clearSymbolMap( symbolMap );
    return nullptr;
  }
  // take() removes the symbol from the map, so the clean-up on the next line handles only the
  // leftovers and leaves the renderer's symbol alone.
  VlmSingleSymbolRenderer *r = new VlmSingleSymbolRenderer( symbolMap.take( QStringLiteral( "0" ) ) );
  VlmSymbolLayerUtils::clearSymbolMap( symbolMap );

  // Older styles keep a rotation and a size scale field beside the symbol.
  const QDomElement rotationElem = element.firstChildElement( QStringLiteral( "rotation" ) );
  // save() writes this element and sizescale without attributes. The test for a non-empty field
  // therefore skips the conversion for styles saved by this class.
  if ( !rotationElem.isNull() && !rotationElem.attribute( QStringLiteral( "field" ) ).isEmpty() )
    convertSymbolRotation( r->mSymbol, rotationElem.attribute( QStringLiteral( "field" ) ) );
  const QDomElement sizeScaleElem = element.firstChildElement( QStringLiteral( "sizescale" ) );
  if ( !sizeScaleElem.isNull() && !sizeScaleElem.attribute( QStringLiteral( "field" ) ).isEmpty() )
    convertSymbolSizeScale( r->mSymbol, VlmSymbolLayerUtils::decodeScaleMethod( sizeScaleElem.attribute( QStringLiteral( "scalemethod" ) ) ),
                            sizeScaleElem.attribute( QStringLiteral( "field" ) ) );
  r->setDataDefinedSizeLegend( vlmLoadDataDefinedSizeLegend( element, context ) );
  return r;
}

QDomElement VlmSingleSymbolRenderer::save( QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  rendererElem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "singleSymbol" ) );
  saveRendererData( doc, rendererElem, context );
  VlmSymbolMap symbols;
  // The map only borrows the symbol for writing; the renderer stays its owner.
  if ( mSymbol )
    symbols[QStringLiteral( "0" )] = mSymbol;
  rendererElem.appendChild( VlmSymbolLayerUtils::saveSymbols( symbols, QStringLiteral( "symbols" ), doc, context ) );
  rendererElem.appendChild( doc.createElement( QStringLiteral( "rotation" ) ) );
  rendererElem.appendChild( doc.createElement( QStringLiteral( "sizescale" ) ) );
  vlmSaveDataDefinedSizeLegend( mDataDefinedSizeLegend.get(), rendererElem, context );
  return rendererElem;
}

VlmLegendSymbolList VlmSingleSymbolRenderer::legendSymbolItems() const
{
  // a data-defined marker size shows as its size legend in place of the one symbol
  const VlmLegendSymbolList sizeItems = vlmDataDefinedSizeLegendItems( mDataDefinedSizeLegend.get(), mSymbol );
  if ( !sizeItems.isEmpty() )
    return sizeItems;
  VlmLegendSymbolList list;
  // Key "0" is the one legendKeysForFeature() reports, which ties a feature to this entry. The
  // entry is added even when the symbol is null.
  list << VlmLegendSymbolItem( mSymbol, QString(), QStringLiteral( "0" ) );
  return list;
}

QSet<QString> VlmSingleSymbolRenderer::legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  Q_UNUSED( feature ) Q_UNUSED( context )
  return QSet<QString>() << QStringLiteral( "0" );
}

void VlmSingleSymbolRenderer::setLegendSymbolItem( const QString &key, VlmSymbol *symbol )
{
  // There is a single entry, so the key is not checked. Ownership of the symbol passes to the
  // renderer through setSymbol().
  Q_UNUSED( key )
  setSymbol( symbol );
}

VlmSingleSymbolRenderer *VlmSingleSymbolRenderer::convertFromRenderer( const VlmFeatureRenderer *renderer )
{
  if ( !renderer )
    return nullptr;
  VlmSingleSymbolRenderer *r = nullptr;
  // Three cases in order: the same type is cloned, a wrapper is unwrapped recursively, and
  // otherwise the first symbol is copied. The type string is what makes the static_cast valid.
  if ( renderer->type() == QLatin1String( "singleSymbol" ) )
    r = static_cast<const VlmSingleSymbolRenderer *>( renderer )->clone();
  else if ( const VlmFeatureRenderer *embedded = renderer->embeddedRenderer() )
    r = convertFromRenderer( embedded );
  else
  {
    VlmRenderContext context;
    const VlmSymbolList symbols = renderer->symbols( context );
    // The source renderer keeps its symbol, so a clone is taken. An empty list or a null first
    // entry leaves r null.
    if ( !symbols.isEmpty() && symbols.at( 0 ) )
      r = new VlmSingleSymbolRenderer( symbols.at( 0 )->clone() );
  }
  if ( r )
  {
    // On the way back from the recursion each level sets its own ordering, so for a wrapper around
    // another renderer the outermost order settings win.
    r->setOrderBy( renderer->orderBy() );
    r->setOrderByEnabled( renderer->orderByEnabled() );
  }
  return r;
}
