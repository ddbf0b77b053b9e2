#include "vlmrasterlayerrenderer.h"
#include "vlmrasterdataprovider.h"
#include "vlmrasterdrawer.h"
#include "vlmrasteriterator.h"
#include "vlmrasterlayer.h"
#include "vlmrasterpipe.h"
#include "vlmrasterprojector.h"
#include "vlmrendercontext.h"

#include <QPainter>
#include <QPointF>
#include <algorithm>
#include <cmath>

VlmRasterLayerRenderer::VlmRasterLayerRenderer( VlmRasterLayer *layer, VlmRenderContext &rendererContext )
  : VlmMapLayerRenderer( layer->id(), &rendererContext )
  , mPipe( new VlmRasterPipe( *layer->pipe() ) )
{
  VlmRectangle layerExtent = layer->extent();
  const VlmCoordinateTransform ct = rendererContext.coordinateTransform();
  // A geographic grid that crosses the antimeridian (0..360) wraps around the earth: it covers
  // every longitude, and so does any geographic grid in a view of its own system beyond the
  // antimeridian.
  const VlmCoordinateReferenceSystem layerCrs = ct.isValid() ? ct.sourceCrs() : layer->crs();
  const bool ownSystem = !ct.isValid() || ct.isShortCircuited() || ct.sourceCrs() == ct.destinationCrs();
  const VlmRectangle view = visibleMapExtent( rendererContext );
  const bool wraps = layerCrs.isValid() && VlmRasterProjector::wrapsLongitudes( mPipe->provider(), layerCrs, ownSystem ? view : VlmRectangle() );
  if ( wraps )
    layerExtent = VlmRectangle( std::min( layerExtent.xMinimum(), -180.0 ), layerExtent.yMinimum(),
                                std::max( layerExtent.xMaximum(), 180.0 ), layerExtent.yMaximum() );
  if ( wraps && ownSystem )
  {
    // Drawn in its own system: every longitude of the view, beyond the antimeridian too.
    layerExtent = VlmRectangle( std::min( layerExtent.xMinimum(), view.xMinimum() ), layerExtent.yMinimum(),
                                std::max( layerExtent.xMaximum(), view.xMaximum() ), layerExtent.yMaximum() );
    if ( VlmRasterProjector *projector = mPipe->projector() )
      projector->setCrs( layerCrs, layerCrs );
  }
  else if ( ct.isValid() && !ct.isShortCircuited() && ct.sourceCrs() != ct.destinationCrs() )
  {
    // Reprojected on the fly: the projector of the copied pipe turns map blocks into layer blocks.
    if ( VlmRasterProjector *projector = mPipe->projector() )
      projector->setCrs( ct.sourceCrs(), ct.destinationCrs() );
    // The layer's footprint in the map's system. Grids of the whole world reach a little
    // beyond the poles and the antimeridian (cell edges at 90.125 degrees): only the part of
    // the earth is transformed. Where the extent does not transform at all, the projector
    // decides pixel by pixel over the whole view.
    VlmRectangle source = layerExtent;
    if ( ct.sourceCrs().isGeographic() )
      source = source.intersect( VlmRectangle( -180.0, -90.0, 180.0, 90.0 ) );
    try
    {
      layerExtent = source.isEmpty() ? VlmRectangle() : ct.transformBoundingBox( source );
      // The box of sampled points misses extremes between them (the rim of an azimuthal
      // projection of the whole earth): one sampling step more on each side. The projector
      // leaves pixels outside the layer empty, so a larger box costs time, never a wrong pixel.
      const double dx = layerExtent.width() / 20.0;
      const double dy = layerExtent.height() / 20.0;
      if ( !layerExtent.isEmpty() )
        layerExtent = VlmRectangle( layerExtent.xMinimum() - dx, layerExtent.yMinimum() - dy,
                                    layerExtent.xMaximum() + dx, layerExtent.yMaximum() + dy );
    }
    catch ( ... )
    {
      layerExtent = visibleMapExtent( rendererContext );
    }
    // A geographic map beyond the antimeridian shows a geographic grid again there.
    if ( ct.sourceCrs().isGeographic() && ct.destinationCrs().isGeographic() && !layerExtent.isEmpty() )
      layerExtent = VlmRectangle( std::min( layerExtent.xMinimum(), view.xMinimum() ), layerExtent.yMinimum(),
                                  std::max( layerExtent.xMaximum(), view.xMaximum() ), layerExtent.yMaximum() );
  }
  mViewPort = viewPortOf( rendererContext, layerExtent );
  mViewPort.mSrcCRS = ct.sourceCrs();
  mViewPort.mDestCRS = ct.destinationCrs();
}

VlmRasterLayerRenderer::~VlmRasterLayerRenderer() = default;

VlmRectangle VlmRasterLayerRenderer::visibleMapExtent( const VlmRenderContext &context )
{
  // The context's extent is in the layer's system when the layer is reprojected; the map
  // to pixel transform gives the view in the map's system (a rotated view: its bounding box).
  const VlmMapToPixel &mtp = context.mapToPixel();
  if ( mtp.mapWidth() <= 0 || mtp.mapHeight() <= 0 || !( mtp.mapUnitsPerPixel() > 0 ) )
    return context.extent();
  VlmRectangle extent;
  extent.setMinimal();
  const double w = mtp.mapWidth();
  const double h = mtp.mapHeight();
  for ( const QPointF &corner : { QPointF( 0, 0 ), QPointF( w, 0 ), QPointF( 0, h ), QPointF( w, h ) } )
  {
    const VlmPointXY p = mtp.toMapCoordinates( corner.x(), corner.y() );
    extent.setXMinimum( std::min( extent.xMinimum(), p.x() ) );
    extent.setXMaximum( std::max( extent.xMaximum(), p.x() ) );
    extent.setYMinimum( std::min( extent.yMinimum(), p.y() ) );
    extent.setYMaximum( std::max( extent.yMaximum(), p.y() ) );
  }
  return extent;
}

VlmRasterViewPort VlmRasterLayerRenderer::viewPortOf( const VlmRenderContext &context, const VlmRectangle &layerExtent )
{
  VlmRasterViewPort vp;
  const VlmRectangle drawn = visibleMapExtent( context ).intersect( layerExtent );
  if ( drawn.isEmpty() || drawn.width() <= 0 || drawn.height() <= 0 )
    return vp;
  const VlmMapToPixel &mtp = context.mapToPixel();
  // Corners without the rotation: the drawer rotates the painter itself.
  VlmMapToPixel unrotated( mtp.mapUnitsPerPixel(), mtp.xCenter(), mtp.yCenter(), mtp.mapWidth(), mtp.mapHeight(), 0.0 );
  const VlmPointXY tl = unrotated.transform( drawn.xMinimum(), drawn.yMaximum() );
  const VlmPointXY br = unrotated.transform( drawn.xMaximum(), drawn.yMinimum() );
  // Whole device pixels: the drawn extent grows to the pixel edges.
  const double left = std::floor( tl.x() + 1e-6 );
  const double top = std::floor( tl.y() + 1e-6 );
  const double right = std::ceil( br.x() - 1e-6 );
  const double bottom = std::ceil( br.y() - 1e-6 );
  vp.mTopLeftPoint = VlmPointXY( left, top );
  vp.mBottomRightPoint = VlmPointXY( right, bottom );
  vp.mWidth = static_cast< int >( right - left );
  vp.mHeight = static_cast< int >( bottom - top );
  const VlmPointXY mapTl = unrotated.toMapCoordinates( left, top );
  const VlmPointXY mapBr = unrotated.toMapCoordinates( right, bottom );
  vp.mDrawnExtent = VlmRectangle( mapTl.x(), mapBr.y(), mapBr.x(), mapTl.y() );
  return vp;
}

bool VlmRasterLayerRenderer::render()
{
  VlmRenderContext *context = renderContext();
  if ( !context || !context->painter() || !mPipe || !mPipe->last() )
    return false;
  if ( mViewPort.mWidth <= 0 || mViewPort.mHeight <= 0 )
    return true;

  VlmRasterIterator iterator( mPipe->last() );
  VlmRasterDrawer drawer( &iterator );
  drawer.draw( context->painter(), &mViewPort, &context->mapToPixel() );
  // Blocks that say why nothing could be drawn (a band that does not exist) are reported.
  mErrors = drawer.errors();
  for ( const QString &e : std::as_const( mErrors ) )
    qWarning( "%s", qPrintable( e ) );
  return mErrors.isEmpty();
}
