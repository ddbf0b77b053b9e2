/*
 * Draws polygons as extruded blocks, in one go at the end of rendering. startRender() builds the
 * height and angle expressions, renderFeature() only collects features, and stopRender() evaluates
 * the expressions for each feature, sorts the blocks from far to near and paints shadows, walls
 * and roofs. Nothing reaches the painter before stopRender(), because the order is known only once
 * all features have arrived. create() and save() exchange the colours and switches with XML.
 */
#include "vlm25drenderer.h"

#include "vlmexpression.h"
#include "vlmfeature.h"
#include "vlmfillsymbol.h"
#include "vlmgeometry.h"
#include "vlmpolygon.h"
#include "vlmmultipolygon.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmrenderersld_p.h"
#include "vlmsymbollayerutils.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

Vlm25DRenderer::Vlm25DRenderer()
  : VlmFeatureRenderer( QStringLiteral( "25dRenderer" ) )
  , mSymbol( VlmFillSymbol::createSimple( { { QStringLiteral( "color" ), QStringLiteral( "177,169,124" ) } } ) )
{
}

Vlm25DRenderer::~Vlm25DRenderer() = default;

// Only the settings are copied. Expressions and collected features belong to a running render, so
// the copy needs its own startRender().
VlmFeatureRenderer *Vlm25DRenderer::clone() const
{
  Vlm25DRenderer *c = new Vlm25DRenderer();
  c->setRoofColor( mRoofColor );
  c->setWallColor( mWallColor );
  c->setWallShadingEnabled( mWallShading );
  c->setShadowColor( mShadowColor );
  c->setShadowEnabled( mShadowEnabled );
  c->setShadowSpread( mShadowSpread );
  copyRendererData( c );
  return c;
}

void Vlm25DRenderer::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  VlmFeatureRenderer::startRender( context, fields );
  mFeatures.clear();
  VlmExpressionContext &ec = context.expressionContext();
  vlmEnsureFeatureScope( ec );
  ec.setFields( fields );
  const QVariant height = ec.variable( QStringLiteral( "velm_25d_height" ) );
  const QVariant angle = ec.variable( QStringLiteral( "velm_25d_angle" ) );
  // The variable's text is parsed as an expression, so it may be a plain number or refer to
  // fields. An unset or empty variable falls back to the constant.
  mHeight.reset( new VlmExpression( height.isValid() && !height.toString().isEmpty() ? height.toString() : QStringLiteral( "10" ) ) );
  mAngle.reset( new VlmExpression( angle.isValid() && !angle.toString().isEmpty() ? angle.toString() : QStringLiteral( "70" ) ) );
  mHeight->prepare( &ec );
  mAngle->prepare( &ec );
  // setRoofColor() changes only the member, so the symbol takes over the colour here, before its
  // own rendering starts.
  mSymbol->setColor( mRoofColor );
  mSymbol->startRender( context, fields );
}

// Returns false for features without a geometry or with one that is not a polygon; those are not
// collected and so never drawn.
bool Vlm25DRenderer::renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  Q_UNUSED( context ) Q_UNUSED( layer ) Q_UNUSED( selected ) Q_UNUSED( drawVertexMarker )
  if ( !feature.hasGeometry() || feature.geometry().type() != VlmWkbTypes::PolygonGeometry )
    return false;
  // blocks are drawn in stopRender, the farthest first
  mFeatures.append( feature );
  return true;
}

namespace
{
  // Collects the outer ring of a polygon, or of each polygon in a multipolygon. Holes are received
  // but dropped, so a courtyard gets no walls and the roof covers it. Other geometry classes give
  // an empty list.
  QList<QPolygonF> exteriorRings( const VlmGeometry &geom, VlmRenderContext &context )
  {
    QList<QPolygonF> rings;
    const VlmAbstractGeometry *g = geom.constGet();
    QList<const VlmPolygon *> polygons;
    if ( const VlmPolygon *p = dynamic_cast<const VlmPolygon *>( g ) )
      polygons << p;
    else if ( const VlmMultiPolygon *mp = dynamic_cast<const VlmMultiPolygon *>( g ) )
    {
      for ( int i = 0; i < mp->numGeometries(); ++i )
        if ( const VlmPolygon *p = dynamic_cast<const VlmPolygon *>( mp->geometryN( i ) ) )
          polygons << p;
    }
    for ( const VlmPolygon *p : qAsConst( polygons ) )
    {
      QPolygonF pts;
      QList<QPolygonF> holes;
      VlmSymbol::_getPolygon( pts, holes, context, *p, false );
      rings << pts;
    }
    return rings;
  }
}

void Vlm25DRenderer::stopRender( VlmRenderContext &context )
{
  VlmFeatureRenderer::stopRender( context );
  QPainter *p = context.painter();
  VlmExpressionContext &ec = context.expressionContext();
  struct Block
  {
    QList<QPolygonF> rings;
    QPointF offset;
    double sortKey = 0;
  };
  QList<Block> blocks;
  for ( const VlmFeature &f : qAsConst( mFeatures ) )
  {
    // The feature has to be in the context before the expressions are evaluated, since they may
    // read its fields.
    ec.setFeature( f );
    const double height = mHeight ? mHeight->evaluate( &ec ).toDouble() : 10;
    const double angle = mAngle ? mAngle->evaluate( &ec ).toDouble() : 70;
    // the offset of the roof: height map units along the angle, in painter units
    const double mupp = context.mapToPixel().mapUnitsPerPixel();
    // A height of 10 at 0.5 map units per pixel gives a length of 20. With an angle of 70 degrees
    // the roof moves by about (6.8, -18.8). The y part is negated because painter coordinates grow
    // downwards, so 90 degrees points straight up. Without a usable scale the length is 0 and the
    // block is flat.
    const double len = mupp > 0 ? height / mupp : 0;
    Block b;
    b.offset = QPointF( std::cos( angle * M_PI / 180 ) * len, -std::sin( angle * M_PI / 180 ) * len );
    b.rings = exteriorRings( f.geometry(), context );
    // The largest y, the point nearest to the bottom of the image, decides the depth. As the
    // search starts at 0, blocks wholly above the image share the key 0 and keep their order of
    // arrival through the stable sort.
    double maxY = 0;
    for ( const QPolygonF &r : qAsConst( b.rings ) )
      for ( const QPointF &pt : r )
        maxY = std::max( maxY, pt.y() );
    b.sortKey = maxY;
    blocks << b;
  }
  // far (top of the image) first, so that near blocks cover them
  std::stable_sort( blocks.begin(), blocks.end(), []( const Block & a, const Block & b ) { return a.sortKey < b.sortKey; } );
  // Without a painter the drawing is skipped, but the cleanup at the end still runs.
  if ( p )
  {
    p->save();
    p->setRenderHint( QPainter::Antialiasing, true );
    const double spread = context.convertToPainterUnits( mShadowSpread, VlmUnitTypes::RenderMillimeters );
    // All shadows are painted before the first block, so none of them falls over a neighbour's
    // walls or roof.
    if ( mShadowEnabled )
    {
      // the shadow: the footprint, grown by the spread, on the side away from the light
      QColor shadow = mShadowColor;
      // Replaces whatever alpha the shadow colour had.
      shadow.setAlphaF( 0.5 );
      p->setPen( Qt::NoPen );
      p->setBrush( shadow );
      for ( const Block &b : qAsConst( blocks ) )
        for ( const QPolygonF &r : b.rings )
          p->drawPolygon( r.translated( spread / 2, spread / 2 ) );
    }
    for ( const Block &b : qAsConst( blocks ) )
    {
      for ( const QPolygonF &ring : b.rings )
      {
        // walls, the far ones first
        QList<QPolygonF> walls;
        QList<double> shades;
        // A ring of n points has n - 1 walls: a square given as five points, the first repeated at
        // the end, has four.
        for ( int i = 0; i + 1 < ring.size(); ++i )
        {
          const QPointF a = ring.at( i ), c = ring.at( i + 1 );
          QPolygonF wall;
          // The wall runs along the ground edge, then back along the same edge moved by the roof
          // offset, and closes at its start.
          wall << a << c << c + b.offset << a + b.offset << a;
          walls << wall;
          const double edgeAngle = std::atan2( c.y() - a.y(), c.x() - a.x() );
          // The brightness factor lies between 0.5 and 1: an edge running straight down the image
          // gets 1, a horizontal one 0.75 and one running straight up 0.5.
          shades << ( mWallShading ? 0.75 + 0.25 * std::sin( edgeAngle ) : 1.0 );
        }
        // Indexes are sorted instead of the walls themselves, so that each wall still finds its
        // entry in shades.
        QList<int> order;
        for ( int i = 0; i < walls.size(); ++i )
          order << i;
        std::sort( order.begin(), order.end(), [&]( int x, int y ) { return walls.at( x ).boundingRect().bottom() < walls.at( y ).boundingRect().bottom(); } );
        p->setPen( QPen( mWallColor.darker( 130 ), 0 ) );
        for ( const int i : qAsConst( order ) )
        {
          QColor c = mWallColor;
          // Only the brightness is scaled. Greys have no hue and report -1, which fromHsvF() does
          // not accept; 0 does no harm there because their saturation is 0.
          c = QColor::fromHsvF( c.hsvHueF() < 0 ? 0 : c.hsvHueF(), c.hsvSaturationF(), std::clamp( c.valueF() * shades.at( i ), 0.0, 1.0 ), c.alphaF() );
          p->setBrush( c );
          p->drawPolygon( walls.at( i ) );
        }
        // the roof
        p->setPen( QPen( mRoofColor.darker( 130 ), 0 ) );
        p->setBrush( mRoofColor );
        // The roof comes after the walls of its ring so that it covers their upper parts.
        p->drawPolygon( ring.translated( b.offset ) );
      }
    }
    p->restore();
  }
  mFeatures.clear();
  mSymbol->stopRender( context );
}

// Names the fields that the two expressions read, so that they can be fetched with the features. A
// variable that is not set adds nothing, as its fallback is a constant.
QSet<QString> Vlm25DRenderer::usedAttributes( const VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  QSet<QString> attrs;
  const VlmExpressionContext &ec = context.expressionContext();
  for ( const QString &name : { QStringLiteral( "velm_25d_height" ), QStringLiteral( "velm_25d_angle" ) } )
  {
    const QVariant v = ec.variable( name );
    if ( v.isValid() )
      attrs.unite( VlmExpression( v.toString() ).referencedColumns() );
  }
  return attrs;
}

// The renderer keeps ownership of the symbol.
VlmSymbol *Vlm25DRenderer::symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  Q_UNUSED( feature ) Q_UNUSED( context )
  return mSymbol.get();
}

VlmSymbolList Vlm25DRenderer::symbols( VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  return VlmSymbolList() << mSymbol.get();
}

// Missing attributes fall back to the same values as the member defaults. The switches are read as
// integers, so "0" turns them off, and so does text that is not a number.
VlmFeatureRenderer *Vlm25DRenderer::create( QDomElement &element, const VlmReadWriteContext &context )
{
  Q_UNUSED( context )
  Vlm25DRenderer *r = new Vlm25DRenderer();
  r->setRoofColor( VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "roof_color" ), QStringLiteral( "177,169,124,255" ) ) ) );
  r->setWallColor( VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "wall_color" ), QStringLiteral( "215,200,164,255" ) ) ) );
  r->setShadowColor( VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "shadow_color" ), QStringLiteral( "17,17,17,255" ) ) ) );
  r->setShadowEnabled( element.attribute( QStringLiteral( "shadow" ), QStringLiteral( "1" ) ).toInt() );
  r->setShadowSpread( element.attribute( QStringLiteral( "shadow_spread" ), QStringLiteral( "4" ) ).toDouble() );
  r->setWallShadingEnabled( element.attribute( QStringLiteral( "wall_shading" ), QStringLiteral( "1" ) ).toInt() );
  return r;
}

// Height and angle are not written, because they come from the expression context and not from
// this object.
QDomElement Vlm25DRenderer::save( QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  rendererElem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "25dRenderer" ) );
  rendererElem.setAttribute( QStringLiteral( "roof_color" ), VlmSymbolLayerUtils::encodeColor( mRoofColor ) );
  rendererElem.setAttribute( QStringLiteral( "wall_color" ), VlmSymbolLayerUtils::encodeColor( mWallColor ) );
  rendererElem.setAttribute( QStringLiteral( "shadow_color" ), VlmSymbolLayerUtils::encodeColor( mShadowColor ) );
  rendererElem.setAttribute( QStringLiteral( "shadow" ), mShadowEnabled ? 1 : 0 );
  rendererElem.setAttribute( QStringLiteral( "shadow_spread" ), QString::number( mShadowSpread ) );
  rendererElem.setAttribute( QStringLiteral( "wall_shading" ), mWallShading ? 1 : 0 );
  saveRendererData( doc, rendererElem, context );
  return rendererElem;
}

Vlm25DRenderer *Vlm25DRenderer::convertFromRenderer( const VlmFeatureRenderer *renderer )
{
  if ( !renderer )
    return nullptr;
  // The type name identifies the class, which is what permits the static cast of the clone.
  if ( renderer->type() == QLatin1String( "25dRenderer" ) )
    return static_cast<Vlm25DRenderer *>( renderer->clone() );
  Vlm25DRenderer *r = new Vlm25DRenderer();
  // the roof takes the colour of the renderer's first symbol
  VlmRenderContext context;
  const VlmSymbolList symbols = renderer->symbols( context );
  // Without a usable symbol the roof keeps its default colour; walls and shadow keep theirs in any
  // case.
  if ( !symbols.isEmpty() && symbols.at( 0 ) )
    r->setRoofColor( symbols.at( 0 )->color() );
  return r;
}
