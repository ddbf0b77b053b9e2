/*
 * Spreads the points of a group around their common centre so that each one is drawn with its own
 * symbol. The base class hands drawGroup() a group; it measures the symbols, asks
 * displacedPositions() for one position per point, then paints the circle, the centre symbol, the
 * members and the labels in that order. startRender() must come before this and stopRender() after
 * it, as they also cover the centre symbol, which is owned here and may be null. The remaining
 * methods copy, store, load and convert the settings.
 */
#include "vlmpointdisplacementrenderer.h"

#include "vlmmarkersymbol.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

#include <QPainter>

#include <cmath>

VlmPointDisplacementRenderer::VlmPointDisplacementRenderer( const QString &labelAttributeName )
  : VlmPointDistanceRenderer( QStringLiteral( "pointDisplacement" ), labelAttributeName )
  , mCenterSymbol( VlmMarkerSymbol::createSimple( { { QStringLiteral( "size" ), QStringLiteral( "1.5" ) }, { QStringLiteral( "color" ), QStringLiteral( "125,125,125" ) } } ) )
  , mCircleColor( QColor( 125, 125, 125 ) )
{
}

VlmPointDisplacementRenderer::~VlmPointDisplacementRenderer() = default;

// The centre symbol is cloned because each renderer deletes its own; sharing the pointer would
// free it twice.
VlmPointDisplacementRenderer *VlmPointDisplacementRenderer::clone() const
{
  VlmPointDisplacementRenderer *r = new VlmPointDisplacementRenderer( mLabelAttributeName );
  copyDistanceSettings( r );
  r->setCircleWidth( mCircleWidth );
  r->setCircleColor( mCircleColor );
  r->setCircleRadiusAddition( mCircleRadiusAddition );
  r->setPlacement( mPlacement );
  r->setCenterSymbol( mCenterSymbol ? mCenterSymbol->clone() : nullptr );
  return r;
}

VlmMarkerSymbol *VlmPointDisplacementRenderer::centerSymbol()
{
  return mCenterSymbol.get();
}

// Takes ownership; null removes the centre symbol. Setting the symbol already held is a no-op,
// since a reset to the same pointer would delete it while still keeping it.
void VlmPointDisplacementRenderer::setCenterSymbol( VlmMarkerSymbol *symbol )
{
  if ( symbol != mCenterSymbol.get() )
    mCenterSymbol.reset( symbol );
}

void VlmPointDisplacementRenderer::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  VlmPointDistanceRenderer::startRender( context, fields );
  if ( mCenterSymbol )
    mCenterSymbol->startRender( context, fields );
}

void VlmPointDisplacementRenderer::stopRender( VlmRenderContext &context )
{
  VlmPointDistanceRenderer::stopRender( context );
  if ( mCenterSymbol )
    mCenterSymbol->stopRender( context );
}

// Returns count positions in painter units, in the order of the group's members, and sets
// circleRadius to the distance that encloses or carries them. With a count of zero or less the
// list is empty and circleRadius is left untouched, so the caller must initialise it.
// symbolDiagonal must be above zero, because the concentric layout divides by it.
QList<QPointF> VlmPointDisplacementRenderer::displacedPositions( QPointF center, int count, double symbolDiagonal, double &circleRadius ) const
{
  QList<QPointF> positions;
  if ( count <= 0 )
    return positions;
  // The setting is a factor of the symbol size, not a length: 0.5 with a diagonal of 10 adds 5.
  const double radiusAddition = symbolDiagonal * mCircleRadiusAddition;
  switch ( mPlacement )
  {
    case Ring:
    {
      // the ring is just large enough for the symbols to sit side by side
      const double minDiameterToFitSymbols = count * symbolDiagonal / ( 2.0 * M_PI );
      // Despite its name, minDiameterToFitSymbols is a radius: the circumference count * diagonal
      // divided by 2 pi. With a diagonal of 10 and no addition, 3 symbols need only 4.77, so the
      // lower limit of 5 applies, while 8 symbols give 12.73.
      const double radius = std::max( symbolDiagonal / 2, minDiameterToFitSymbols ) + radiusAddition;
      // Angles start straight above the centre and run clockwise on screen, as y grows downwards.
      const double angleStep = 2 * M_PI / count;
      for ( int i = 0; i < count; ++i )
        positions << QPointF( center.x() + radius * std::sin( i * angleStep ), center.y() - radius * std::cos( i * angleStep ) );
      circleRadius = radius;
      break;
    }
    case ConcentricRings:
    {
      // rings one symbol apart; each holds as many symbols as fit on it
      double radius = symbolDiagonal + radiusAddition;
      int placed = 0;
      // With a diagonal of 10, no addition and 10 points, the first ring has radius 10 and takes 6
      // points, the second has radius 20 and takes the other 4.
      while ( placed < count )
      {
        // At least one symbol goes on each ring, so every pass places something and the loop ends.
        const int onRing = std::max( 1, static_cast<int>( std::floor( 2 * M_PI * radius / symbolDiagonal ) ) );
        const int n = std::min( onRing, count - placed );
        // The step comes from the number really placed, so a partly filled last ring is still
        // spread evenly over the full turn.
        const double step = 2 * M_PI / n;
        for ( int i = 0; i < n; ++i )
          positions << QPointF( center.x() + radius * std::sin( i * step ), center.y() - radius * std::cos( i * step ) );
        placed += n;
        // Recorded before the radius grows, so the caller gets the radius of the outermost ring in
        // use.
        circleRadius = radius;
        radius += symbolDiagonal;
      }
      break;
    }
    case Grid:
    {
      // a square grid centred on the group, one symbol per cell
      const int side = static_cast<int>( std::ceil( std::sqrt( static_cast<double>( count ) ) ) );
      // For 5 points and a cell of 10, side is 3 and offset is 10: columns lie at -10, 0 and 10
      // from the centre, the first row is filled and the second holds two points. The centring is
      // that of the full square, so unfilled cells leave the points off balance.
      const double cell = symbolDiagonal + radiusAddition;
      const double offset = ( side - 1 ) * cell / 2;
      for ( int i = 0; i < count; ++i )
        positions << QPointF( center.x() - offset + ( i % side ) * cell, center.y() - offset + ( i / side ) * cell );
      // Half the diagonal of the whole square, reaching the outer corners of its corner cells; in
      // the example above, 1.414 * 15 = 21.2.
      circleRadius = std::sqrt( 2.0 ) * ( offset + cell / 2 );
      break;
    }
  }
  return positions;
}

// The group must not be empty, as its first feature is used to render the centre symbol.
void VlmPointDisplacementRenderer::drawGroup( QPointF centerPoint, VlmRenderContext &context, const ClusteredGroup &group )
{
  // the largest symbol of the group sets the spacing
  double diagonal = 0;
  for ( const GroupedFeature &g : group )
  {
    // Bounds are measured per feature, since the same symbol can differ in size from one feature
    // to another.
    const QRectF bounds = g.symbol()->bounds( QPointF( 0, 0 ), context, g.feature );
    diagonal = std::max( diagonal, std::sqrt( bounds.width() * bounds.width() + bounds.height() * bounds.height() ) );
  }
  // Symbols without any extent would give a zero spacing, stacking the points and dividing by zero
  // in the concentric layout, so 2 mm is assumed.
  if ( diagonal <= 0 )
    diagonal = context.convertToPainterUnits( 2, VlmUnitTypes::RenderMillimeters );
  double circleRadius = 0;
  const QList<QPointF> positions = displacedPositions( centerPoint, group.count(), diagonal, circleRadius );

  if ( QPainter *p = context.painter() )
  {
    // A width of zero turns the circle off. For concentric rings only the outermost ring is
    // outlined. It is painted first so that the symbols lie on top, and save() and restore() keep
    // its pen and brush from affecting them.
    if ( mCircleWidth > 0 && mPlacement != Grid )
    {
      p->save();
      QPen pen( mCircleColor );
      pen.setWidthF( context.convertToPainterUnits( mCircleWidth, VlmUnitTypes::RenderMillimeters ) );
      p->setPen( pen );
      p->setBrush( Qt::NoBrush );
      p->drawEllipse( centerPoint, circleRadius, circleRadius );
      p->restore();
    }
  }
  if ( mCenterSymbol )
    mCenterSymbol->renderPoint( centerPoint, &group.first().feature, context, -1, false );
  // Position i belongs to member i, and each member keeps its own symbol and selection state.
  // drawPointLabels() relies on the same pairing.
  for ( int i = 0; i < group.count() && i < positions.count(); ++i )
    group.at( i ).symbol()->renderPoint( positions.at( i ), &group.at( i ).feature, context, -1, group.at( i ).isSelected );
  drawPointLabels( context, positions, group );
}

QSet<QString> VlmPointDisplacementRenderer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attr = VlmPointDistanceRenderer::usedAttributes( context );
  if ( mCenterSymbol )
    attr.unite( mCenterSymbol->usedAttributes( context ) );
  return attr;
}

VlmFeatureRenderer *VlmPointDisplacementRenderer::create( QDomElement &symbologyElem, const VlmReadWriteContext &context )
{
  VlmPointDisplacementRenderer *r = new VlmPointDisplacementRenderer();
  r->readDistanceSettings( symbologyElem );
  // Missing attributes fall back to the defaults given here. The names must match those written by
  // save().
  r->setCircleWidth( symbologyElem.attribute( QStringLiteral( "circleWidth" ), QStringLiteral( "0.4" ) ).toDouble() );
  r->setCircleColor( VlmSymbolLayerUtils::decodeColor( symbologyElem.attribute( QStringLiteral( "circleColor" ) ) ) );
  r->setCircleRadiusAddition( symbologyElem.attribute( QStringLiteral( "circleRadiusAddition" ), QStringLiteral( "0.0" ) ).toDouble() );
  r->setPlacement( static_cast<Placement>( symbologyElem.attribute( QStringLiteral( "placement" ), QStringLiteral( "0" ) ).toInt() ) );
  QDomElement embeddedRendererElem = symbologyElem.firstChildElement( QStringLiteral( "renderer-v2" ) );
  if ( !embeddedRendererElem.isNull() )
    r->setEmbeddedRenderer( VlmFeatureRenderer::load( embeddedRendererElem, context ) );
  QDomElement centerSymbolElem = symbologyElem.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !centerSymbolElem.isNull() )
  {
    VlmSymbol *s = VlmSymbolLayerUtils::loadSymbol( centerSymbolElem, context );
    // Only a marker may be cast and handed over; another type is deleted and the default centre
    // symbol remains.
    if ( s && s->type() == VlmSymbol::Marker )
      r->setCenterSymbol( static_cast<VlmMarkerSymbol *>( s ) );
    else
      delete s;
  }
  return r;
}

QDomElement VlmPointDisplacementRenderer::save( QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement rendererElement = doc.createElement( QStringLiteral( "renderer-v2" ) );
  rendererElement.setAttribute( QStringLiteral( "type" ), QStringLiteral( "pointDisplacement" ) );
  saveRendererData( doc, rendererElement, context );
  saveDistanceSettings( rendererElement );
  rendererElement.setAttribute( QStringLiteral( "circleWidth" ), QString::number( mCircleWidth ) );
  rendererElement.setAttribute( QStringLiteral( "circleColor" ), VlmSymbolLayerUtils::encodeColor( mCircleColor ) );
  rendererElement.setAttribute( QStringLiteral( "circleRadiusAddition" ), QString::number( mCircleRadiusAddition ) );
  // Stored as the number of the enum value, so reordering Placement would change the meaning of
  // saved settings.
  rendererElement.setAttribute( QStringLiteral( "placement" ), static_cast<int>( mPlacement ) );
  if ( mRenderer )
    rendererElement.appendChild( mRenderer->save( doc, context ) );
  if ( mCenterSymbol )
    rendererElement.appendChild( VlmSymbolLayerUtils::saveSymbol( QStringLiteral( "centerSymbol" ), mCenterSymbol.get(), doc, context ) );
  return rendererElement;
}

// Returns a new renderer that the caller owns, or null for null. One of the same type is simply
// cloned with all its settings; otherwise the source becomes the embedded renderer and only its
// ordering is carried over.
VlmPointDisplacementRenderer *VlmPointDisplacementRenderer::convertFromRenderer( const VlmFeatureRenderer *renderer )
{
  if ( !renderer )
    return nullptr;
  if ( renderer->type() == QLatin1String( "pointDisplacement" ) )
    return static_cast<VlmPointDisplacementRenderer *>( renderer->clone() );
  VlmPointDisplacementRenderer *r = new VlmPointDisplacementRenderer();
  // A cluster renderer gives up its embedded renderer, so that points are not grouped twice;
  // without one it is wrapped whole like any other renderer.
  if ( renderer->type() == QLatin1String( "pointCluster" ) && renderer->embeddedRenderer() )
    r->setEmbeddedRenderer( renderer->embeddedRenderer()->clone() );
  else
    r->setEmbeddedRenderer( renderer->clone() );
  r->setOrderBy( renderer->orderBy() );
  r->setOrderByEnabled( renderer->orderByEnabled() );
  return r;
}
