/*
 * Cuts an output grid into tiles and pulls one block per call from the input stage, left to right
 * and then top to bottom. A read has to be started for a band before its tiles are asked for. Each
 * band has its own position, while the extent and the feedback are shared by all bands and come
 * from the latest start.
 */
#include "vlmrasteriterator.h"
#include "vlmrasterinterface.h"

#include <algorithm>

VlmRasterIterator::VlmRasterIterator( VlmRasterInterface *input )
  : mInput( input )
  , mMaximumTileWidth( DEFAULT_MAXIMUM_TILE_WIDTH )
  , mMaximumTileHeight( DEFAULT_MAXIMUM_TILE_HEIGHT )
{
}

void VlmRasterIterator::startRasterRead( int bandNumber, int nCols, int nRows, const VlmRectangle &extent, VlmRasterBlockFeedback *feedback )
{
  if ( !mInput )
    return;
  mExtent = extent;
  mFeedback = feedback;
  RasterPartInfo info;
  info.nCols = std::max( 0, nCols );
  info.nRows = std::max( 0, nRows );
  mRasterPartInfos.insert( bandNumber, info );
}

bool VlmRasterIterator::readNextRasterPart( int bandNumber, int &nCols, int &nRows, VlmRasterBlock **block, int &topLeftCol, int &topLeftRow )
{
  if ( block )
    *block = nullptr;
  auto it = mRasterPartInfos.find( bandNumber );
  if ( !mInput || it == mRasterPartInfos.end() )
    return false;
  RasterPartInfo &info = it.value();
  // A tile size below one cell would never advance.
  const int tileW = std::max( 1, mMaximumTileWidth );
  const int tileH = std::max( 1, mMaximumTileHeight );
  if ( info.nCols <= 0 || info.nRows <= 0 || info.currentRow >= info.nRows )
  {
    mRasterPartInfos.erase( it );
    return false;
  }

  // Tiles at the right and bottom edges are cut to what is left: 4500 columns with a maximum of
  // 2000 give widths 2000, 2000 and 500.
  nCols = std::min( tileW, info.nCols - info.currentCol );
  nRows = std::min( tileH, info.nRows - info.currentRow );
  topLeftCol = info.currentCol;
  topLeftRow = info.currentRow;

  const double xRes = mExtent.width() / info.nCols;
  const double yRes = mExtent.height() / info.nRows;
  const double xMin = mExtent.xMinimum() + topLeftCol * xRes;
  // The last tile of a row ends exactly on the extent, so that rounding in xRes cannot leave a
  // sliver uncovered.
  const double xMax = topLeftCol + nCols == info.nCols ? mExtent.xMaximum() : xMin + nCols * xRes;
  const double yMax = mExtent.yMaximum() - topLeftRow * yRes;
  const double yMin = topLeftRow + nRows == info.nRows ? mExtent.yMinimum() : yMax - nRows * yRes;
  const VlmRectangle partExtent( xMin, yMin, xMax, yMax );

  if ( block )
    *block = mInput->block( bandNumber, partExtent, nCols, nRows, mFeedback );

  info.currentCol += nCols;
  if ( info.currentCol >= info.nCols )
  {
    info.currentCol = 0;
    info.currentRow += nRows;
  }
  return true;
}

void VlmRasterIterator::stopRasterRead( int bandNumber )
{
  mRasterPartInfos.remove( bandNumber );
}
