/*
 * Draws point features as a density surface in three phases that share one grid of doubles.
 * startRender sizes the grid from the paint device, turns the radius into cells and decides how
 * weights are read; renderFeature adds a weighted kernel around each point near enough to the
 * grid; stopRender colours the sums into an image, stretches it over the device and empties the
 * grid. The phases must run in that order, because the later two rely on the grid size, radius and
 * running maximum set up by the first. Settings go through clone, save and create, while this
 * per-render state does not.
 */
#include "vlmheatmaprenderer.h"

#include "vlmcolorramp.h"
#include "vlmexpression.h"
#include "vlmfeature.h"
#include "vlmgeometry.h"
#include "vlmgradientcolorramp.h"
#include "vlmmultipoint.h"
#include "vlmpoint.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmrenderersld_p.h"
#include "vlmsymbollayerutils.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

namespace
{
  // The largest number of cells on a side of the grid and the largest kernel radius, in
  // cells: with these bounds every cell position the kernel loops compute fits in an int.
  constexpr int MAX_GRID_SIDE = 1 << 28;

  // A device size in pixels from a double that may be NaN or beyond the int range.
  int pixelsFromDouble( double value )
  {
    // Negating the comparison also sends NaN to 0; a test for value <= 0 would let it through to
    // the cast.
    if ( !( value > 0 ) )
      return 0;
    // The clamp comes before the cast because converting a double outside the int range is
    // undefined. 800.7 becomes 800.
    return value >= static_cast<double>( std::numeric_limits<int>::max() ) ? std::numeric_limits<int>::max() : static_cast<int>( value );
  }
}

VlmHeatmapRenderer::VlmHeatmapRenderer()
  : VlmFeatureRenderer( QStringLiteral( "heatmapRenderer" ) )
  , mGradientRamp( new VlmGradientColorRamp( QColor( 255, 255, 255, 0 ), QColor( 255, 0, 0 ) ) )
{
}

// Defined here because the header only forward-declares the ramp and expression classes, and the
// unique_ptr members need the complete types to delete them.
VlmHeatmapRenderer::~VlmHeatmapRenderer() = default;

void VlmHeatmapRenderer::setColorRamp( VlmColorRamp *ramp )
{
  // Passing the ramp already held must do nothing: reset() would delete it and leave the renderer
  // with a dangling pointer.
  if ( ramp != mGradientRamp.get() )
    mGradientRamp.reset( ramp );
}

VlmHeatmapRenderer *VlmHeatmapRenderer::clone() const
{
  VlmHeatmapRenderer *r = new VlmHeatmapRenderer();
  // The ramp is duplicated because each renderer deletes its own; sharing the pointer would free
  // it twice.
  r->setColorRamp( mGradientRamp ? mGradientRamp->clone() : nullptr );
  r->setRadius( mRadius );
  r->setRadiusUnit( mRadiusUnit );
  r->setRadiusMapUnitScale( mRadiusMapUnitScale );
  r->setWeightExpression( mWeightExpressionString );
  r->setMaximumValue( mExplicitMax );
  r->setRenderQuality( mRenderQuality );
  copyRendererData( r );
  return r;
}

void VlmHeatmapRenderer::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  VlmFeatureRenderer::startRender( context, fields );
  mFeaturesRendered = false;
  // Results of an earlier render must go first: a stale maximum would dim the new picture.
  mCalculatedMaxValue = 0;
  mWeightExpression.reset();
  mWeightAttrNum = -1;
  if ( !mWeightExpressionString.isEmpty() )
  {
    // The string is tried as a plain field name first, so the common case reads an attribute by
    // index without evaluating anything. Only when no field has that name is it parsed and
    // prepared as an expression. When it is empty, neither is set and each point weighs 1.
    mWeightAttrNum = fields.lookupField( mWeightExpressionString );
    if ( mWeightAttrNum < 0 )
    {
      mWeightExpression.reset( new VlmExpression( mWeightExpressionString ) );
      vlmEnsureFeatureScope( context.expressionContext() );
      context.expressionContext().setFields( fields );
      mWeightExpression->prepare( &context.expressionContext() );
    }
  }
  // the density grid: one cell per renderQuality pixels of the device
  int width = 0, height = 0;
  if ( QPainter *p = context.painter() )
  {
    if ( p->device() )
    {
      width = p->device()->width();
      height = p->device()->height();
    }
  }
  if ( width <= 0 || height <= 0 )
  {
    width = pixelsFromDouble( context.mapToPixel().mapWidth() );
    height = pixelsFromDouble( context.mapToPixel().mapHeight() );
  }
  // The extra cell covers the remainder of the integer division: 800 pixels at quality 3 give 266
  // + 1 = 267 cells, which span 801 pixels.
  mGridWidth = std::max( 1, width / mRenderQuality + 1 );
  mGridHeight = std::max( 1, height / mRenderQuality + 1 );
  // A grid that one vector of doubles cannot hold is not drawn (nothing is rendered).
  const qint64 cells = static_cast<qint64>( mGridWidth ) * mGridHeight;
  // An empty mValues is the signal for a refused grid: renderFeature returns false on it, so
  // mFeaturesRendered stays false and stopRender draws nothing. The cell limit also keeps the
  // index y * mGridWidth + x inside an int.
  if ( mGridWidth > MAX_GRID_SIDE || mGridHeight > MAX_GRID_SIDE
       || cells > static_cast<qint64>( std::numeric_limits<int>::max() / sizeof( double ) ) )
    mValues.clear();
  else
    mValues = QVector<double>( static_cast<int>( cells ), 0.0 );
  // Dividing by the quality converts pixels to cells: a radius of 30 pixels at quality 3 reaches
  // 10 cells.
  const double radiusPixels = context.convertToPainterUnits( mRadius, mRadiusUnit, mRadiusMapUnitScale ) / mRenderQuality;
  // NaN or below one cell gives one cell; a radius wider than any grid is bounded
  if ( !( radiusPixels >= 1 ) )
    mRadiusPixels = 1;
  else
    mRadiusPixels = radiusPixels >= MAX_GRID_SIDE ? MAX_GRID_SIDE : static_cast<int>( std::round( radiusPixels ) );
  // Squared as a double, since the square of a large cell radius does not fit in an int.
  mRadiusSquared = static_cast<double>( mRadiusPixels ) * mRadiusPixels;
}

bool VlmHeatmapRenderer::renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  Q_UNUSED( layer ) Q_UNUSED( selected ) Q_UNUSED( drawVertexMarker )
  if ( !feature.hasGeometry() || feature.geometry().type() != VlmWkbTypes::PointGeometry || mValues.isEmpty() )
    return false;
  double weight = 1.0;
  if ( mWeightAttrNum >= 0 )
    weight = feature.attribute( mWeightAttrNum ).toDouble();
  else if ( mWeightExpression )
  {
    context.expressionContext().setFeature( feature );
    bool ok = false;
    weight = mWeightExpression->evaluate( &context.expressionContext() ).toDouble( &ok );
    if ( !ok )
      weight = 0;
  }
  // A single NaN or infinite weight would spoil each cell it touches and the maximum with it.
  // Values that do not convert to a number arrive here as 0 and are dropped too.
  if ( !std::isfinite( weight ) || weight == 0 )
    return false;

  QList<VlmPoint> points;
  const VlmAbstractGeometry *geom = feature.geometry().constGet();
  if ( const VlmPoint *pt = dynamic_cast<const VlmPoint *>( geom ) )
    points << *pt;
  else if ( const VlmMultiPoint *mp = dynamic_cast<const VlmMultiPoint *>( geom ) )
  {
    for ( int i = 0; i < mp->numGeometries(); ++i )
      points << *static_cast<const VlmPoint *>( mp->geometryN( i ) );
  }
  for ( const VlmPoint &p : qAsConst( points ) )
  {
    const QPointF pixel = _getPoint( context, p );
    // A point whose kernel cannot reach the grid (or whose position is not a number) adds
    // nothing; the others have cell positions well inside the int range.
    const double fx = pixel.x() / mRenderQuality;
    const double fy = pixel.y() / mRenderQuality;
    // The comparisons are negated so that NaN fails them. With 267 cells and a radius of 10, fx
    // must lie between -11 and 278; this test has to precede the casts to int below.
    if ( !( fx > -mRadiusPixels - 1.0 && fx < mGridWidth + mRadiusPixels + 1.0 )
         || !( fy > -mRadiusPixels - 1.0 && fy < mGridHeight + mRadiusPixels + 1.0 ) )
      continue;
    const int cx = static_cast<int>( fx );
    const int cy = static_cast<int>( fy );
    // quartic (biweight) kernel: (1 - d^2/r^2)^2 inside the radius
    for ( int y = std::max( 0, cy - mRadiusPixels ); y <= std::min( mGridHeight - 1, cy + mRadiusPixels ); ++y )
    {
      // Both loops are clipped to the grid, so a point outside the edge still adds the part of its
      // kernel that falls inside, and no index leaves mValues.
      for ( int x = std::max( 0, cx - mRadiusPixels ); x <= std::min( mGridWidth - 1, cx + mRadiusPixels ); ++x )
      {
        // One factor is widened to double before multiplying, because the squared offset could
        // overflow an int.
        const double d2 = static_cast<double>( x - cx ) * ( x - cx ) + static_cast<double>( y - cy ) * ( y - cy );
        if ( d2 > mRadiusSquared )
          continue;
        // With a radius of 10, a cell 5 away has d2 = 25 and k = 0.75, so a weight of 2 adds 2 *
        // 0.5625 = 1.125. The centre cell gets the full weight and a cell exactly on the radius
        // gets 0.
        const double k = 1.0 - d2 / mRadiusSquared;
        double &v = mValues[y * mGridWidth + x];
        v += weight * k * k;
        mCalculatedMaxValue = std::max( mCalculatedMaxValue, v );
      }
    }
  }
  // Set even when the points all lay too far away to add anything; stopRender's test for a
  // positive maximum covers that case.
  mFeaturesRendered = true;
  return true;
}

void VlmHeatmapRenderer::stopRender( VlmRenderContext &context )
{
  VlmFeatureRenderer::stopRender( context );
  QPainter *p = context.painter();
  // A positive explicit maximum keeps colours comparable between renders; otherwise the scale
  // follows the densities of this one.
  const double maximum = mExplicitMax > 0 ? mExplicitMax : mCalculatedMaxValue;
  // mFeaturesRendered implies a non-empty grid, which makes the at() calls below valid, and the
  // positive maximum rules out a division by zero.
  if ( p && mFeaturesRendered && mGradientRamp && maximum > 0 )
  {
    QImage image( mGridWidth, mGridHeight, QImage::Format_ARGB32_Premultiplied );
    image.fill( Qt::transparent );
    for ( int y = 0; y < mGridHeight; ++y )
    {
      QRgb *line = reinterpret_cast<QRgb *>( image.scanLine( y ) );
      for ( int x = 0; x < mGridWidth; ++x )
      {
        const double v = mValues.at( y * mGridWidth + x );
        // Skipped cells keep the transparent fill, so the ramp's lowest colour is not painted over
        // empty areas.
        if ( v <= 0 )
          continue;
        // Densities above an explicit maximum take the top colour: with a maximum of 5, a density
        // of 2 maps to 0.4 and one of 8 to 1.0.
        const QColor c = mGradientRamp->color( std::min( 1.0, v / maximum ) );
        // The image format expects premultiplied colours; storing the plain value would make
        // translucent cells too bright.
        line[x] = qPremultiply( c.rgba() );
      }
    }
    p->save();
    // Smoothing matters only when cells are larger than a pixel, as the image is then enlarged;
    // save() and restore() keep the hint from leaking to later drawing.
    p->setRenderHint( QPainter::SmoothPixmapTransform, mRenderQuality > 1 );
    p->drawImage( QRectF( 0, 0, mGridWidth * mRenderQuality, mGridHeight * mRenderQuality ), image );
    p->restore();
  }
  // Frees the grid between renders, and makes renderFeature refuse features until the next
  // startRender.
  mValues.clear();
}

VlmSymbol *VlmHeatmapRenderer::symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  Q_UNUSED( feature ) Q_UNUSED( context )
  return nullptr;
}

VlmSymbolList VlmHeatmapRenderer::symbols( VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  return VlmSymbolList();
}

QString VlmHeatmapRenderer::dump() const
{
  return QStringLiteral( "[HEATMAP]" );
}

QSet<QString> VlmHeatmapRenderer::usedAttributes( const VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  QSet<QString> attributes;
  if ( !mWeightExpressionString.isEmpty() )
  {
    const VlmExpression exp( mWeightExpressionString );
    // Text that does not parse may still be a field name, for instance one with a space in it,
    // which startRender would find by lookup. Returning it whole makes sure that field is
    // requested.
    if ( exp.hasParserError() )
      attributes.insert( mWeightExpressionString );
    else
      attributes.unite( exp.referencedColumns() );
  }
  return attributes;
}

void VlmHeatmapRenderer::modifyRequestExtent( VlmRectangle &extent, VlmRenderContext &context )
{
  const double extension = context.convertToMapUnits( mRadius, mRadiusUnit, mRadiusMapUnitScale );
  // A NaN or infinite extension would ruin the request rectangle, so the extent is then left as it
  // is.
  if ( std::isfinite( extension ) && extension > 0 )
    extent.grow( extension );
}

VlmFeatureRenderer *VlmHeatmapRenderer::create( QDomElement &element, const VlmReadWriteContext &context )
{
  Q_UNUSED( context )
  VlmHeatmapRenderer *r = new VlmHeatmapRenderer();
  // The fallback values for missing attributes match the member defaults. A quality that is not a
  // number reads as 0, which setRenderQuality raises to 1.
  r->setRadius( element.attribute( QStringLiteral( "radius" ), QStringLiteral( "10" ) ).toDouble() );
  r->setRadiusUnit( VlmUnitTypes::decodeRenderUnit( element.attribute( QStringLiteral( "radius_unit" ), QStringLiteral( "MM" ) ) ) );
  r->setRadiusMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( element.attribute( QStringLiteral( "radius_map_unit_scale" ) ) ) );
  r->setMaximumValue( element.attribute( QStringLiteral( "max_value" ), QStringLiteral( "0" ) ).toDouble() );
  r->setRenderQuality( element.attribute( QStringLiteral( "quality" ), QStringLiteral( "3" ) ).toInt() );
  r->setWeightExpression( element.attribute( QStringLiteral( "weight_expression" ) ) );
  const QDomElement sourceColorRampElem = element.firstChildElement( QStringLiteral( "colorramp" ) );
  // Without a ramp element of this name, the renderer keeps the default ramp from its constructor.
  // save() must write the same name.
  if ( !sourceColorRampElem.isNull() && sourceColorRampElem.attribute( QStringLiteral( "name" ) ) == QLatin1String( "[source]" ) )
    r->setColorRamp( vlmLoadColorRamp( sourceColorRampElem ) );
  return r;
}

QDomElement VlmHeatmapRenderer::save( QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  rendererElem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "heatmapRenderer" ) );
  // 17 significant digits let a double survive the trip through text unchanged.
  rendererElem.setAttribute( QStringLiteral( "radius" ), QString::number( mRadius, 'g', 17 ) );
  rendererElem.setAttribute( QStringLiteral( "radius_unit" ), VlmUnitTypes::encodeUnit( mRadiusUnit ) );
  rendererElem.setAttribute( QStringLiteral( "radius_map_unit_scale" ), VlmSymbolLayerUtils::encodeMapUnitScale( mRadiusMapUnitScale ) );
  rendererElem.setAttribute( QStringLiteral( "max_value" ), QString::number( mExplicitMax, 'g', 17 ) );
  rendererElem.setAttribute( QStringLiteral( "quality" ), QString::number( mRenderQuality ) );
  rendererElem.setAttribute( QStringLiteral( "weight_expression" ), mWeightExpressionString );
  saveRendererData( doc, rendererElem, context );
  if ( mGradientRamp )
    rendererElem.appendChild( vlmSaveColorRamp( QStringLiteral( "[source]" ), mGradientRamp.get(), doc ) );
  return rendererElem;
}

VlmHeatmapRenderer *VlmHeatmapRenderer::convertFromRenderer( const VlmFeatureRenderer *renderer )
{
  if ( !renderer )
    return nullptr;
  // The type string is what justifies the downcast. Other renderers hand over just their feature
  // ordering, and the remaining settings stay at their defaults.
  if ( renderer->type() == QLatin1String( "heatmapRenderer" ) )
    return static_cast<VlmHeatmapRenderer *>( renderer->clone() );
  VlmHeatmapRenderer *r = new VlmHeatmapRenderer();
  r->setOrderBy( renderer->orderBy() );
  r->setOrderByEnabled( renderer->orderByEnabled() );
  return r;
}
