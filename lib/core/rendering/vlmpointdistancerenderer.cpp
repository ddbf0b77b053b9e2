/*
 * Collects the single points of a rendering pass into groups by their distance on the painter and
 * draws the groups when the pass ends, with symbols supplied by an embedded renderer.
 * startRender() converts the tolerance and resolves the label field, renderFeature() only sorts
 * points into groups, and stopRender() does the painting, so the three must run in that order.
 * Groups and their centres are kept in two parallel lists, where one index means the same group in
 * both. Symbol, legend and filter queries are passed on to the embedded renderer, with an empty,
 * false or null answer when there is none.
 */
#include "vlmpointdistancerenderer.h"

#include "vlmgeometry.h"
#include "vlmmarkersymbol.h"
#include "vlmpoint.h"
#include "vlmrendercontext.h"
#include "vlmsinglesymbolrenderer.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>

#include <cmath>

VlmPointDistanceRenderer::VlmPointDistanceRenderer( const QString &rendererName, const QString &labelAttributeName )
  : VlmFeatureRenderer( rendererName )
  , mLabelAttributeName( labelAttributeName )
  , mLabelColor( Qt::black )
{
  // An embedded renderer with a default point symbol is present from the start. It can still
  // become null through setEmbeddedRenderer( nullptr ), which is why the other methods test it.
  mRenderer.reset( new VlmSingleSymbolRenderer( VlmSymbol::defaultSymbol( VlmWkbTypes::PointGeometry ) ) );
}

VlmPointDistanceRenderer::~VlmPointDistanceRenderer() = default;

void VlmPointDistanceRenderer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  if ( mRenderer )
    mRenderer->toSld( doc, element, props );
}

// Queues a single point for stopRender() and returns true although nothing is painted yet. The
// result depends on the order of arrival: with a tolerance of 10, points at x = 0, 8 and 13 form
// one group, because the centre has moved to 4 and 13 is only 9 away from it. Arriving as 0, 13, 8
// they form two groups, since 13 starts its own and 8 is nearer to 13 than to 0.
bool VlmPointDistanceRenderer::renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  Q_UNUSED( drawVertexMarker ) Q_UNUSED( layer )
  if ( !feature.hasGeometry() || !mRenderer )
    return false;
  // pt points into the geometry held by geom, so geom has to stay in scope for as long as pt is
  // used.
  const VlmGeometry geom = feature.geometry();
  const VlmPoint *pt = dynamic_cast<const VlmPoint *>( geom.constGet() );
  // Such a feature is handed on at once and never joins a group, so it is painted before the
  // groups are.
  if ( !pt )
    return mRenderer->renderFeature( feature, context, layer, selected, drawVertexMarker ); // not a single point
  // The marker check that follows is what makes the static_cast to VlmMarkerSymbol below valid.
  VlmSymbol *symbol = mRenderer->symbolForFeature( feature, context );
  if ( !symbol || symbol->type() != VlmSymbol::Marker )
    return false;
  const QPointF pixel = _getPoint( context, *pt );
  QString label;
  if ( mDrawLabels && mLabelIndex >= 0 )
    label = feature.attribute( mLabelIndex ).toString();

  // the group whose centre is within the tolerance (painter units), else a new group
  int found = -1;
  // Starting at the tolerance makes the limit inclusive, and each nearer centre then lowers it. At
  // equal distances the later group wins.
  double best = mTolerancePixels;
  for ( int i = 0; i < mGroupCenters.count(); ++i )
  {
    const QPointF d = mGroupCenters.at( i ) - pixel;
    const double dist = std::sqrt( d.x() * d.x() + d.y() * d.y() );
    if ( dist <= best )
    {
      best = dist;
      found = i;
    }
  }
  // The symbol is borrowed, not copied, so the embedded renderer must keep it alive until
  // stopRender() has drawn the group.
  GroupedFeature gf = GroupedFeature::withBorrowedSymbol( feature, static_cast<VlmMarkerSymbol *>( symbol ), selected, label );
  gf.point = pixel;
  if ( found < 0 )
  {
    // A new group starts with its first point as centre; both lists grow together to keep their
    // indexes aligned.
    mClusteredGroups.append( ClusteredGroup() << gf );
    mGroupCenters.append( pixel );
  }
  else
  {
    ClusteredGroup &group = mClusteredGroups[found];
    group.append( gf );
    // the centre is the mean of the points of the group
    QPointF sum( 0, 0 );
    // The mean is taken from the stored points, not from the previous centre: x = 0, 8 and 13 give
    // 21 / 3 = 7. The moved centre is what later points are measured against, and existing groups
    // are not merged when their centres come close.
    for ( const GroupedFeature &g : qAsConst( group ) )
      sum += g.point;
    mGroupCenters[found] = sum / group.count();
  }
  return true;
}

void VlmPointDistanceRenderer::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  VlmFeatureRenderer::startRender( context, fields );
  // Groups left over from an earlier pass would hold symbols borrowed during that pass.
  mClusteredGroups.clear();
  mGroupCenters.clear();
  if ( mRenderer )
    mRenderer->startRender( context, fields );
  // An index of -1 means no label field; renderFeature() then leaves every label empty.
  mLabelIndex = mLabelAttributeName.isEmpty() ? -1 : fields.lookupField( mLabelAttributeName );
  // A limit of 0 or less draws labels at any scale. With a limit of 5000, a scale of 4000 gets
  // labels, while exactly 5000 does not.
  mDrawLabels = mMinLabelScale <= 0 || context.rendererScale() < mMinLabelScale;
  // The distances in renderFeature() are in painter units, so the tolerance is converted to them
  // once per pass.
  mTolerancePixels = context.convertToPainterUnits( mTolerance, mToleranceUnit, mToleranceMapUnitScale );
}

// Paints the collected groups and empties both lists. The embedded renderer is stopped last
// because the grouped points still use its symbols while they are drawn.
void VlmPointDistanceRenderer::stopRender( VlmRenderContext &context )
{
  VlmFeatureRenderer::stopRender( context );
  for ( int i = 0; i < mClusteredGroups.count(); ++i )
  {
    const ClusteredGroup &group = mClusteredGroups.at( i );
    if ( group.count() == 1 )
    {
      // a lone point keeps its own symbol and place
      const GroupedFeature &g = group.first();
      g.symbol()->renderPoint( g.point, &g.feature, context, -1, g.isSelected );
      if ( !g.label.isEmpty() )
        drawPointLabels( context, QList<QPointF>() << g.point, group );
    }
    else
      drawGroup( mGroupCenters.at( i ), context, group );
  }
  mClusteredGroups.clear();
  mGroupCenters.clear();
  if ( mRenderer )
    mRenderer->stopRender( context );
}

// Does not look at mDrawLabels: with labels switched off, renderFeature() has stored empty labels,
// and those are skipped here.
void VlmPointDistanceRenderer::drawLabels( QPointF centerPoint, VlmSymbolRenderContext &context, const QList<QPointF> &labelShifts, const ClusteredGroup &group )
{
  QPainter *p = context.renderContext().painter();
  if ( !p )
    return;
  p->save();
  p->setPen( mLabelColor );
  p->setFont( mLabelFont );
  for ( int i = 0; i < group.count() && i < labelShifts.count(); ++i )
  {
    if ( !group.at( i ).label.isEmpty() )
      p->drawText( centerPoint + labelShifts.at( i ), group.at( i ).label );
  }
  p->restore();
}

// Unlike drawLabels(), this takes absolute positions rather than shifts from a centre. Points
// beyond the shorter of the two lists get no label.
void VlmPointDistanceRenderer::drawPointLabels( VlmRenderContext &context, const QList<QPointF> &positions, const ClusteredGroup &group )
{
  QPainter *p = context.painter();
  if ( !p || !mDrawLabels )
    return;
  p->save();
  p->setPen( mLabelColor );
  p->setFont( mLabelFont );
  for ( int i = 0; i < group.count() && i < positions.count(); ++i )
  {
    // The painter's y axis points down by default, so the offset puts the text to the upper right:
    // a point at (100, 50) gets its text at (104, 46).
    if ( !group.at( i ).label.isEmpty() )
      p->drawText( positions.at( i ) + QPointF( 4, -4 ), group.at( i ).label );
  }
  p->restore();
}

QSet<QString> VlmPointDistanceRenderer::usedAttributes( const VlmRenderContext &context ) const
{
  // The label field is added to what the embedded renderer needs, because renderFeature() reads it
  // from the feature.
  QSet<QString> attributes = mRenderer ? mRenderer->usedAttributes( context ) : QSet<QString>();
  if ( !mLabelAttributeName.isEmpty() )
    attributes.insert( mLabelAttributeName );
  return attributes;
}

bool VlmPointDistanceRenderer::filterNeedsGeometry() const
{
  return mRenderer && mRenderer->filterNeedsGeometry();
}

VlmFeatureRenderer::Capabilities VlmPointDistanceRenderer::capabilities()
{
  return mRenderer ? mRenderer->capabilities() : Capabilities();
}

VlmSymbolList VlmPointDistanceRenderer::symbols( VlmRenderContext &context ) const
{
  return mRenderer ? mRenderer->symbols( context ) : VlmSymbolList();
}

VlmSymbol *VlmPointDistanceRenderer::symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mRenderer ? mRenderer->symbolForFeature( feature, context ) : nullptr;
}

VlmSymbol *VlmPointDistanceRenderer::originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mRenderer ? mRenderer->originalSymbolForFeature( feature, context ) : nullptr;
}

VlmSymbolList VlmPointDistanceRenderer::symbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mRenderer ? mRenderer->symbolsForFeature( feature, context ) : VlmSymbolList();
}

VlmSymbolList VlmPointDistanceRenderer::originalSymbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mRenderer ? mRenderer->originalSymbolsForFeature( feature, context ) : VlmSymbolList();
}

QSet<QString> VlmPointDistanceRenderer::legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mRenderer ? mRenderer->legendKeysForFeature( feature, context ) : QSet<QString>();
}

bool VlmPointDistanceRenderer::willRenderFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mRenderer && mRenderer->willRenderFeature( feature, context );
}

VlmLegendSymbolList VlmPointDistanceRenderer::legendSymbolItems() const
{
  return mRenderer ? mRenderer->legendSymbolItems() : VlmLegendSymbolList();
}

// Takes ownership of r and deletes the previous renderer. Resetting to the pointer already held
// would delete it and leave it dangling, hence the comparison.
void VlmPointDistanceRenderer::setEmbeddedRenderer( VlmFeatureRenderer *r )
{
  if ( r != mRenderer.get() )
    mRenderer.reset( r );
}

const VlmFeatureRenderer *VlmPointDistanceRenderer::embeddedRenderer() const
{
  return mRenderer.get();
}

void VlmPointDistanceRenderer::setLegendSymbolItem( const QString &key, VlmSymbol *symbol )
{
  // The caller gives up the symbol in both cases: it is handed on, or deleted here when nobody can
  // take it.
  if ( mRenderer )
    mRenderer->setLegendSymbolItem( key, symbol );
  else
    delete symbol;
}

bool VlmPointDistanceRenderer::legendSymbolItemsCheckable() const
{
  return mRenderer && mRenderer->legendSymbolItemsCheckable();
}

bool VlmPointDistanceRenderer::legendSymbolItemChecked( const QString &key )
{
  return mRenderer && mRenderer->legendSymbolItemChecked( key );
}

void VlmPointDistanceRenderer::checkLegendSymbolItem( const QString &key, bool state )
{
  if ( mRenderer )
    mRenderer->checkLegendSymbolItem( key, state );
}

QString VlmPointDistanceRenderer::filter( const VlmFields &fields )
{
  return mRenderer ? mRenderer->filter( fields ) : QString();
}

// The attribute names must match those in readDistanceSettings(); the minimum label scale is
// stored under maxLabelScaleDenominator.
void VlmPointDistanceRenderer::saveDistanceSettings( QDomElement &element ) const
{
  element.setAttribute( QStringLiteral( "labelAttributeName" ), mLabelAttributeName );
  element.setAttribute( QStringLiteral( "labelFont" ), mLabelFont.toString() );
  element.setAttribute( QStringLiteral( "labelColor" ), VlmSymbolLayerUtils::encodeColor( mLabelColor ) );
  element.setAttribute( QStringLiteral( "maxLabelScaleDenominator" ), QString::number( mMinLabelScale ) );
  element.setAttribute( QStringLiteral( "tolerance" ), QString::number( mTolerance ) );
  element.setAttribute( QStringLiteral( "toleranceUnit" ), VlmUnitTypes::encodeUnit( mToleranceUnit ) );
  element.setAttribute( QStringLiteral( "toleranceUnitScale" ), VlmSymbolLayerUtils::encodeMapUnitScale( mToleranceMapUnitScale ) );
}

// A missing tolerance or unit falls back to 3 millimetres, the same as the member defaults, and a
// missing label scale to 0, which means no limit.
void VlmPointDistanceRenderer::readDistanceSettings( const QDomElement &element )
{
  mLabelAttributeName = element.attribute( QStringLiteral( "labelAttributeName" ) );
  mLabelFont.fromString( element.attribute( QStringLiteral( "labelFont" ) ) );
  mLabelColor = VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "labelColor" ), QStringLiteral( "0,0,0,255" ) ) );
  mMinLabelScale = element.attribute( QStringLiteral( "maxLabelScaleDenominator" ), QStringLiteral( "0" ) ).toDouble();
  mTolerance = element.attribute( QStringLiteral( "tolerance" ), QStringLiteral( "3" ) ).toDouble();
  mToleranceUnit = VlmUnitTypes::decodeRenderUnit( element.attribute( QStringLiteral( "toleranceUnit" ), QStringLiteral( "MM" ) ) );
  mToleranceMapUnitScale = VlmSymbolLayerUtils::decodeMapUnitScale( element.attribute( QStringLiteral( "toleranceUnitScale" ) ) );
}

// Copies the settings but not the collected groups or the values worked out by startRender().
void VlmPointDistanceRenderer::copyDistanceSettings( VlmPointDistanceRenderer *to ) const
{
  to->mLabelAttributeName = mLabelAttributeName;
  to->mLabelFont = mLabelFont;
  to->mLabelColor = mLabelColor;
  to->mMinLabelScale = mMinLabelScale;
  to->mTolerance = mTolerance;
  to->mToleranceUnit = mToleranceUnit;
  to->mToleranceMapUnitScale = mToleranceMapUnitScale;
  // The embedded renderer is cloned because each renderer owns and deletes its own.
  to->setEmbeddedRenderer( mRenderer ? mRenderer->clone() : nullptr );
  copyRendererData( to );
}
