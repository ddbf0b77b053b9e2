#include "vlmrasterlayerrenderer.h"
#include "vlmrasterdataprovider.h"
#include "vlmrasterdrawer.h"
#include "vlmrasteriterator.h"
#include "vlmrasterlayer.h"
#include "vlmrasterpipe.h"
#include "vlmrasterprojector.h"
#include "vlmrendercontext.h"

#include <QPainter>
#include <cmath>

VlmRasterLayerRenderer::VlmRasterLayerRenderer( VlmRasterLayer *layer, VlmRenderContext &rendererContext )
  : VlmMapLayerRenderer( layer->id(), &rendererContext )
  , mPipe( new VlmRasterPipe( *layer->pipe() ) )
{
  VlmRectangle layerExtent = layer->extent();
  const VlmCoordinateTransform ct = rendererContext.coordinateTransform();
  if ( ct.isValid() && !ct.isShortCircuited() && ct.sourceCrs() != ct.destinationCrs() )
  {
    // Reprojected on the fly: the projector of the copied pipe turns map blocks into layer blocks.
    if ( VlmRasterProjector *projector = mPipe->projector() )
      projector->setCrs( ct.sourceCrs(), ct.destinationCrs() );
    try
    {
      layerExtent = ct.transformBoundingBox( layerExtent );
    }
    catch ( ... )
    {
      layerExtent = VlmRectangle();
    }
  }
  mViewPort = viewPortOf( rendererContext, layerExtent );
  mViewPort.mSrcCRS = ct.sourceCrs();
  mViewPort.mDestCRS = ct.destinationCrs();
}

VlmRasterLayerRenderer::~VlmRasterLayerRenderer() = default;

VlmRasterViewPort VlmRasterLayerRenderer::viewPortOf( const VlmRenderContext &context, const VlmRectangle &layerExtent )
{
  VlmRasterViewPort vp;
  const VlmRectangle drawn = context.extent().intersect( layerExtent );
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
