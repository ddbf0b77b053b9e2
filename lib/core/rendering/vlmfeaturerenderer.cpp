/*
 * Supplies the common behaviour of feature renderers: choosing a symbol, drawing with it, and
 * saving and loading the shared settings. Drawing asks symbolForFeature() for a symbol and hands
 * the feature to it, starting and stopping the symbol around the call if it is not already
 * running. Loading reads the type from XML, or works it out from the rules of an SLD style, and
 * lets the registry's metadata build the renderer. Many of the other methods are neutral defaults
 * that return false, null or an empty list. Helpers at the end draw vertex markers and find the
 * columns an expression uses.
 */
#include "vlmfeaturerenderer.h"
#include "vlmexpression.h"
#include "vlmpainteffectregistry.h"

#include "vlmapplication.h"
#include "vlmfeature.h"
#include "vlmgeometry.h"
#include "vlmlinesymbol.h"
#include "vlmmarkersymbol.h"
#include "vlmpoint.h"
#include "vlmproperty.h"
#include "vlmreadwritecontext.h"
#include "vlmrectangle.h"
#include "vlmrendercontext.h"
#include "vlmrendererregistry.h"
#include "vlmsinglesymbolrenderer.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>

VlmFeatureRenderer::VlmFeatureRenderer( const QString &type )
  : mType( type )
{
}

VlmFeatureRenderer::~VlmFeatureRenderer() = default;

// Wraps the default symbol for the geometry type in a new renderer, which the caller receives.
VlmFeatureRenderer *VlmFeatureRenderer::defaultRenderer( VlmWkbTypes::GeometryType geomType )
{
  return new VlmSingleSymbolRenderer( VlmSymbol::defaultSymbol( geomType ) );
}

// Here the original symbol is simply the one used for drawing.
VlmSymbol *VlmFeatureRenderer::originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return symbolForFeature( feature, context );
}

QSet<QString> VlmFeatureRenderer::legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  Q_UNUSED( feature ) Q_UNUSED( context )
  return QSet<QString>();
}

void VlmFeatureRenderer::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  Q_UNUSED( context ) Q_UNUSED( fields )
}

void VlmFeatureRenderer::stopRender( VlmRenderContext &context )
{
  Q_UNUSED( context )
}

bool VlmFeatureRenderer::filterNeedsGeometry() const
{
  return false;
}

// False means that no symbol was found for the feature. True says that it was handed to a symbol,
// not that anything became visible.
bool VlmFeatureRenderer::renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  VlmSymbol *symbol = symbolForFeature( feature, context );
  if ( !symbol )
    return false;
  renderFeatureWithSymbol( feature, symbol, context, layer, selected, drawVertexMarker );
  return true;
}

void VlmFeatureRenderer::renderFeatureWithSymbol( const VlmFeature &feature, VlmSymbol *symbol, VlmRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  if ( !symbol )
    return;
  // A symbol made for this one feature (by a subclass) was not started with the renderer.
  const bool started = symbol->symbolRenderContext();
  if ( !started )
    symbol->startRender( context, feature.fields() );
  symbol->renderFeature( feature, context, layer, selected, drawVertexMarker, mCurrentVertexMarkerType, static_cast<int>( mCurrentVertexMarkerSize ) );
  if ( !started )
    symbol->stopRender( context );
}

QString VlmFeatureRenderer::dump() const
{
  return QStringLiteral( "UNKNOWN RENDERER\n" );
}

VlmSymbolList VlmFeatureRenderer::symbols( VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  return VlmSymbolList();
}

// Writes the settings shared between renderers as attributes and child elements, under the names
// load() reads. The flag for ordering is written even if there is no order clause, so the two are
// kept apart.
void VlmFeatureRenderer::saveRendererData( QDomDocument &doc, QDomElement &rendererElem, const VlmReadWriteContext &context )
{
  Q_UNUSED( context )
  rendererElem.setAttribute( QStringLiteral( "forceraster" ), mForceRaster ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  rendererElem.setAttribute( QStringLiteral( "symbollevels" ), mUsingSymbolLevels ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  rendererElem.setAttribute( QStringLiteral( "enableorderby" ), mOrderByEnabled ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  if ( !mOrderBy.isEmpty() )
  {
    QDomElement orderBy = doc.createElement( QStringLiteral( "orderby" ) );
    mOrderBy.save( orderBy );
    rendererElem.appendChild( orderBy );
  }
  // an effect that changes nothing (the default stack) is not written
  if ( mPaintEffect.get() && !VlmPaintEffectRegistry::isDefaultStack( mPaintEffect.get() ) )
    mPaintEffect.get()->saveProperties( doc, rendererElem );
}

QDomElement VlmFeatureRenderer::save( QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement elem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  // load() finds the renderer's metadata by this type attribute, so a renderer that is to be read
  // back under its own type has to write that type instead of "user".
  elem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "user" ) );
  saveRendererData( doc, elem, context );
  return elem;
}

// Looks up the metadata for the saved type, lets it create the renderer, then applies the shared
// settings on top. The result is null for a null element, an unregistered type or a failed
// creation; otherwise the caller receives it.
VlmFeatureRenderer *VlmFeatureRenderer::load( QDomElement &element, const VlmReadWriteContext &context )
{
  if ( element.isNull() )
    return nullptr;
  const QString rendererType = element.attribute( QStringLiteral( "type" ) );
  VlmRendererRegistry *registry = VlmApplication::rendererRegistry();
  VlmRendererAbstractMetadata *m = registry ? registry->rendererMetadata( rendererType ) : nullptr;
  if ( !m )
    return nullptr;
  VlmFeatureRenderer *r = m->createRenderer( element, context );
  if ( r )
  {
    // The shared flags are set here, after creation, and a missing attribute counts as off.
    r->setUsingSymbolLevels( element.attribute( QStringLiteral( "symbollevels" ), QStringLiteral( "0" ) ).toInt() );
    r->setForceRasterRender( element.attribute( QStringLiteral( "forceraster" ), QStringLiteral( "0" ) ).toInt() );
    r->setOrderByEnabled( element.attribute( QStringLiteral( "enableorderby" ), QStringLiteral( "0" ) ).toInt() );
    const QDomElement effectElement = element.firstChildElement( QStringLiteral( "effect" ) );
    if ( !effectElement.isNull() )
      r->setPaintEffect( VlmApplication::paintEffectRegistry()->createEffect( effectElement ) );
    const QDomElement orderBy = element.firstChildElement( QStringLiteral( "orderby" ) );
    // Without the element, the renderer keeps the order clause it was created with.
    if ( !orderBy.isNull() )
    {
      VlmFeatureRequest::OrderBy ob;
      ob.load( orderBy );
      r->setOrderBy( ob );
    }
  }
  return r;
}

// Builds a user style with a name and one feature type style, which toSld() fills. The element is
// returned without being attached to the document, so the caller has to append it.
QDomElement VlmFeatureRenderer::writeSld( QDomDocument &doc, const QString &styleName, const QMap<QString, QString> &props ) const
{
  QDomElement userStyleElem = doc.createElement( QStringLiteral( "UserStyle" ) );
  QDomElement nameElem = doc.createElement( QStringLiteral( "se:Name" ) );
  // As a text node, the name may hold characters such as & or <, which are escaped when the
  // document is written out.
  nameElem.appendChild( doc.createTextNode( styleName ) );
  userStyleElem.appendChild( nameElem );
  QDomElement featureTypeStyleElem = doc.createElement( QStringLiteral( "se:FeatureTypeStyle" ) );
  toSld( doc, featureTypeStyleElem, props );
  userStyleElem.appendChild( featureTypeStyleElem );
  return userStyleElem;
}

// Picks the renderer type by looking at the rules, then has the registry's metadata build it from
// the feature type style. One plain rule gives "singleSymbol"; one rule with a scale limit, or two
// plain rules, gives "RuleRenderer". Failures return null and set errorMessage, except that a node
// which is no element leaves the message untouched.
VlmFeatureRenderer *VlmFeatureRenderer::loadSld( const QDomNode &node, VlmWkbTypes::GeometryType geomType, QString &errorMessage )
{
  QDomElement element = node.toElement();
  if ( element.isNull() )
    return nullptr;
  // The node may be the user style itself or its direct parent. Both names are compared because
  // localName() is empty for elements parsed without namespace processing.
  QDomElement userStyleElem = element.localName() == QLatin1String( "UserStyle" ) || element.tagName() == QLatin1String( "UserStyle" )
                              ? element : element.firstChildElement( QStringLiteral( "UserStyle" ) );
  if ( userStyleElem.isNull() )
  {
    errorMessage = QStringLiteral( "Info: UserStyle element not found." );
    return nullptr;
  }
  // The prefixed tag is tried first, then the plain one, as firstChildElement() compares the full
  // tag name.
  QDomElement featTypeStyleElem = userStyleElem.firstChildElement( QStringLiteral( "se:FeatureTypeStyle" ) );
  if ( featTypeStyleElem.isNull() )
    featTypeStyleElem = userStyleElem.firstChildElement( QStringLiteral( "FeatureTypeStyle" ) );
  if ( featTypeStyleElem.isNull() )
  {
    errorMessage = QStringLiteral( "FeatureTypeStyle element not found" );
    return nullptr;
  }
  // Several rules, or rules with filters or scales, need the rule-based renderer.
  QString rendererType = QStringLiteral( "singleSymbol" );
  int ruleCount = 0;
  for ( QDomElement ruleElem = featTypeStyleElem.firstChildElement(); !ruleElem.isNull(); ruleElem = ruleElem.nextSiblingElement() )
  {
    // Other children of the style, such as a name or a title, are skipped and not counted.
    if ( ruleElem.localName() != QLatin1String( "Rule" ) && ruleElem.tagName() != QLatin1String( "se:Rule" ) && ruleElem.tagName() != QLatin1String( "Rule" ) )
      continue;
    ++ruleCount;
    for ( QDomElement child = ruleElem.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
    {
      // Without a local name the part after the last colon is used, so "ogc:Filter" is compared as
      // "Filter".
      const QString name = child.localName().isEmpty() ? child.tagName().section( ':', -1 ) : child.localName();
      if ( name == QLatin1String( "Filter" ) || name == QLatin1String( "ElseFilter" ) || name == QLatin1String( "MinScaleDenominator" ) || name == QLatin1String( "MaxScaleDenominator" ) )
        rendererType = QStringLiteral( "RuleRenderer" );
    }
  }
  // Checked after the loop, since the number of rules is known only then.
  if ( ruleCount > 1 )
    rendererType = QStringLiteral( "RuleRenderer" );
  if ( ruleCount == 0 )
  {
    errorMessage = QStringLiteral( "No rules found" );
    return nullptr;
  }
  VlmRendererRegistry *registry = VlmApplication::rendererRegistry();
  VlmRendererAbstractMetadata *m = registry ? registry->rendererMetadata( rendererType ) : nullptr;
  if ( !m )
  {
    errorMessage = QStringLiteral( "Error: Unable to get metadata for '%1' renderer." ).arg( rendererType );
    return nullptr;
  }
  VlmFeatureRenderer *r = m->createRendererFromSld( featTypeStyleElem, geomType );
  if ( !r )
    errorMessage = QStringLiteral( "Error: Unable to create the '%1' renderer from SLD." ).arg( rendererType );
  return r;
}

bool VlmFeatureRenderer::legendSymbolItemsCheckable() const
{
  return false;
}

bool VlmFeatureRenderer::legendSymbolItemChecked( const QString &key )
{
  Q_UNUSED( key )
  return false;
}

void VlmFeatureRenderer::checkLegendSymbolItem( const QString &key, bool state )
{
  Q_UNUSED( key ) Q_UNUSED( state )
}

// Takes ownership, so the caller must not use the symbol after this call.
void VlmFeatureRenderer::setLegendSymbolItem( const QString &key, VlmSymbol *symbol )
{
  Q_UNUSED( key )
  // The renderer takes the symbol and has no item to give it to.
  delete symbol;
}

VlmLegendSymbolList VlmFeatureRenderer::legendSymbolItems() const
{
  return VlmLegendSymbolList();
}

// Type 0 is a translucent circle, type 2 draws nothing, and other values give a cross, as
// renderVertexMarker() reads them. The size is in millimetres.
void VlmFeatureRenderer::setVertexMarkerAppearance( int type, int size )
{
  mCurrentVertexMarkerType = type;
  mCurrentVertexMarkerSize = size;
}

bool VlmFeatureRenderer::willRenderFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return symbolForFeature( feature, context ) != nullptr;
}

// Holds at most one symbol here, and is empty if the feature has none.
VlmSymbolList VlmFeatureRenderer::symbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  VlmSymbolList list;
  if ( VlmSymbol *s = symbolForFeature( feature, context ) )
    list.append( s );
  return list;
}

VlmSymbolList VlmFeatureRenderer::originalSymbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  VlmSymbolList list;
  if ( VlmSymbol *s = originalSymbolForFeature( feature, context ) )
    list.append( s );
  return list;
}

void VlmFeatureRenderer::modifyRequestExtent( VlmRectangle &extent, VlmRenderContext &context )
{
  Q_UNUSED( extent ) Q_UNUSED( context )
}

// The pointer is deleted at once, so the caller must not keep it; embeddedRenderer() goes on
// returning null.
void VlmFeatureRenderer::setEmbeddedRenderer( VlmFeatureRenderer *subRenderer )
{
  // Renderers without an embedded renderer take it all the same.
  delete subRenderer;
}

const VlmFeatureRenderer *VlmFeatureRenderer::embeddedRenderer() const
{
  return nullptr;
}

QPointF VlmFeatureRenderer::_getPoint( VlmRenderContext &context, const VlmPoint &point )
{
  return VlmSymbol::_getPoint( context, point );
}

// Makes the field drive the marker's angle. Lines and fills are left unchanged, and the type check
// is what makes the cast below valid.
void VlmFeatureRenderer::convertSymbolRotation( VlmSymbol *symbol, const QString &field )
{
  if ( !symbol || field.isEmpty() || symbol->type() != VlmSymbol::Marker )
    return;
  static_cast<VlmMarkerSymbol *>( symbol )->setDataDefinedAngle( VlmProperty::fromField( field ) );
}

// Turns a size field into an expression that multiplies it by the symbol's present size. The size
// is written into the text as a number, so later changes to the symbol do not alter the
// expression.
void VlmFeatureRenderer::convertSymbolSizeScale( VlmSymbol *symbol, VlmSymbol::ScaleMethod method, const QString &field )
{
  if ( !symbol || field.isEmpty() )
    return;
  if ( symbol->type() == VlmSymbol::Marker )
  {
    VlmMarkerSymbol *s = static_cast<VlmMarkerSymbol *>( symbol );
    // For a marker of size 2 and a field value of 9, area scaling gives sqrt(9)*2 = 6, and
    // otherwise the result is 9*2 = 18. The root makes the area, not the diameter, grow in step
    // with the value. A null value gives size 0 through coalesce.
    const QString expr = method == VlmSymbol::ScaleArea
                         ? QStringLiteral( "coalesce(sqrt(%1)*%2,0)" ).arg( VlmExpression::quotedColumnRef( field ) ).arg( s->size() )
                         : QStringLiteral( "coalesce(%1*%2,0)" ).arg( VlmExpression::quotedColumnRef( field ) ).arg( s->size() );
    s->setScaleMethod( method );
    s->setDataDefinedSize( VlmProperty::fromExpression( expr ) );
  }
  else if ( symbol->type() == VlmSymbol::Line )
  {
    VlmLineSymbol *s = static_cast<VlmLineSymbol *>( symbol );
    // A line has one dimension to scale, so its width follows the value directly and the method is
    // not used.
    s->setDataDefinedWidth( VlmProperty::fromExpression( QStringLiteral( "coalesce(%1*%2,0)" ).arg( VlmExpression::quotedColumnRef( field ) ).arg( s->width() ) ) );
  }
}

// Copies the settings shared between renderers, so that they survive a change of renderer. The
// type and the vertex marker's look are not copied; a null target or the renderer itself is
// ignored.
void VlmFeatureRenderer::copyRendererData( VlmFeatureRenderer *destRenderer ) const
{
  if ( !destRenderer || destRenderer == this )
    return;
  destRenderer->mOrderBy = mOrderBy;
  destRenderer->mOrderByEnabled = mOrderByEnabled;
  destRenderer->mPaintEffect = mPaintEffect;
  destRenderer->mUsingSymbolLevels = mUsingSymbolLevels;
  destRenderer->mForceRaster = mForceRaster;
}

void VlmFeatureRenderer::renderVertexMarker( QPointF pt, VlmRenderContext &context )
{
  QPainter *p = context.painter();
  if ( !p || mCurrentVertexMarkerType == 2 )
    return;
  // The size is used as a radius: a marker of size 3 spans 6 millimetres, both as a circle and as
  // a cross.
  const double s = context.convertToPainterUnits( mCurrentVertexMarkerSize, VlmUnitTypes::RenderMillimeters );
  p->save();
  if ( mCurrentVertexMarkerType == 0 )
  {
    p->setPen( Qt::NoPen );
    p->setBrush( QColor( 255, 0, 0, 100 ) );
    p->drawEllipse( pt, s, s );
  }
  else
  {
    p->setPen( QPen( QColor( 255, 0, 0 ) ) );
    // The two diagonals of the square around the point, crossing at the vertex.
    p->drawLine( QLineF( pt.x() - s, pt.y() - s, pt.x() + s, pt.y() + s ) );
    p->drawLine( QLineF( pt.x() - s, pt.y() + s, pt.x() + s, pt.y() - s ) );
  }
  p->restore();
}

void VlmFeatureRenderer::renderVertexMarkerPolyline( QPolygonF &pts, VlmRenderContext &context )
{
  for ( const QPointF &pt : qAsConst( pts ) )
    renderVertexMarker( pt, context );
}

// Marks the outer ring and then the inner ones; rings may be null for a polygon without holes.
void VlmFeatureRenderer::renderVertexMarkerPolygon( QPolygonF &pts, QList<QPolygonF> *rings, VlmRenderContext &context )
{
  renderVertexMarkerPolyline( pts, context );
  if ( rings )
  {
    // Each ring is copied into the loop variable because the polyline method takes a non-const
    // reference, which the const list cannot give. Qt's implicit sharing keeps the copy cheap.
    for ( QPolygonF ring : qAsConst( *rings ) )
      renderVertexMarkerPolyline( ring, context );
  }
}

// Returns the columns that have to be fetched: for an expression adding a and b, both names. Text
// that does not parse as an expression is taken to be a field name and returned as it stands.
QSet<QString> VlmFeatureRenderer::columnsOfFieldOrExpression( const QString &fieldOrExpression )
{
  QSet<QString> attributes;
  if ( fieldOrExpression.isEmpty() )
    return attributes;
  const VlmExpression testExpr( fieldOrExpression );
  if ( !testExpr.hasParserError() )
    attributes.unite( testExpr.referencedColumns() );
  else
    attributes.insert( fieldOrExpression );
  return attributes;
}

// Text that does not parse counts as a plain field name, as in columnsOfFieldOrExpression(), and
// so needs no geometry. The parser check comes first, so needsGeometry() is asked only of a valid
// expression.
bool VlmFeatureRenderer::fieldOrExpressionNeedsGeometry( const QString &fieldOrExpression )
{
  const VlmExpression testExpr( fieldOrExpression );
  return !testExpr.hasParserError() && testExpr.needsGeometry();
}
