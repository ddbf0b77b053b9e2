/*
 * Pulls band 1 over the drawn extent block by block from the iterator and paints each block at its
 * pixel offset; a block's error only adds its summary to mErrors and the loop goes on.
 */
#include "vlmrasterdrawer.h"
#include "vlmmaptopixel.h"
#include "vlmrasterblock.h"
#include "vlmrasterblockfeedback.h"
#include "vlmrasterinterface.h"
#include "vlmrasteriterator.h"
#include "vlmrasterviewport.h"

#include <QPainter>
#include <cmath>
#include <memory>

VlmRasterDrawer::VlmRasterDrawer( VlmRasterIterator *iterator )
  : mIterator( iterator )
{
}

void VlmRasterDrawer::draw( QPainter *p, VlmRasterViewPort *viewPort, const VlmMapToPixel *vlmMapToPixel, VlmRasterBlockFeedback *feedback )
{
  // Cleared before the checks, so an early return leaves no errors of an earlier draw.
  mErrors.clear();
  if ( !p || !viewPort || !mIterator || !mIterator->input() || viewPort->mWidth <= 0 || viewPort->mHeight <= 0 )
    return;
  const int band = 1;
  mIterator->startRasterRead( band, viewPort->mWidth, viewPort->mHeight, viewPort->mDrawnExtent, feedback );

  p->save();
  if ( vlmMapToPixel && vlmMapToPixel->mapRotation() != 0 )
  {
    // The tiles are laid out unrotated; the painter turns them about the output centre.
    const double cx = vlmMapToPixel->mapWidth() / 2.0;
    const double cy = vlmMapToPixel->mapHeight() / 2.0;
    // Points pass through these calls in reverse: for an 800 x 600 output, (400, 300) moves to the
    // origin, turns and moves back.
    p->translate( cx, cy );
    p->rotate( vlmMapToPixel->mapRotation() );
    p->translate( -cx, -cy );
  }

  int nCols = 0, nRows = 0, topLeftCol = 0, topLeftRow = 0;
  VlmRasterBlock *raw = nullptr;
  while ( mIterator->readNextRasterPart( band, nCols, nRows, &raw, topLeftCol, topLeftRow ) )
  {
    // Owns the block, so the continue paths free it too.
    std::unique_ptr<VlmRasterBlock> block( raw );
    // Comes before the empty check, so a failed block without pixels is still reported, each
    // summary once.
    if ( block && !block->error().isEmpty() && !mErrors.contains( block->error().summary() ) )
      mErrors << block->error().summary();
    if ( !block || block->isEmpty() )
      continue;
    const QImage image = block->sharedImage();
    if ( image.isNull() )
      continue;
    // With the view port at x 10, column 256 lands at x 266.
    const QPointF topLeft( viewPort->mTopLeftPoint.x() + topLeftCol, viewPort->mTopLeftPoint.y() + topLeftRow );
    p->drawImage( topLeft, image );
  }
  p->restore();
}
