#ifndef VLMRASTERITERATOR_H
#define VLMRASTERITERATOR_H

#include "velm_core.h"
#include "vlmrectangle.h"

#include <QMap>

class VlmRasterBlock;
class VlmRasterBlockFeedback;
class VlmRasterInterface;

/**
 * Reads one band of a raster interface in tiles no larger than a maximum size, one tile per
 * call, for an output of a given number of columns and rows over an extent.
 */
class VELM_CORE_EXPORT VlmRasterIterator
{
  public:
    static constexpr int DEFAULT_MAXIMUM_TILE_WIDTH = 2000;
    static constexpr int DEFAULT_MAXIMUM_TILE_HEIGHT = 2000;

    //! An iterator over \a input (not owned; may be null).
    VlmRasterIterator( VlmRasterInterface *input );

    //! Starts reading \a bandNumber over \a extent for an output of \a nCols x \a nRows cells.
    void startRasterRead( int bandNumber, int nCols, int nRows, const VlmRectangle &extent, VlmRasterBlockFeedback *feedback = nullptr );

    //! Reads the next tile: false once the last tile was returned. \a block receives a new
    //! block (the caller owns it), the other arguments the tile's size and position on the output.
    bool readNextRasterPart( int bandNumber, int &nCols, int &nRows, VlmRasterBlock **block, int &topLeftCol, int &topLeftRow );

    //! Cancels the read of \a bandNumber.
    void stopRasterRead( int bandNumber );

    const VlmRasterInterface *input() const { return mInput; }
    void setMaximumTileWidth( int w ) { mMaximumTileWidth = w; }
    int maximumTileWidth() const { return mMaximumTileWidth; }
    void setMaximumTileHeight( int h ) { mMaximumTileHeight = h; }
    int maximumTileHeight() const { return mMaximumTileHeight; }

  private:
    struct RasterPartInfo
    {
      int currentCol = 0;
      int currentRow = 0;
      int nCols = 0;
      int nRows = 0;
    };

    VlmRasterInterface *mInput = nullptr;
    QMap<int, RasterPartInfo> mRasterPartInfos;
    VlmRectangle mExtent;
    VlmRasterBlockFeedback *mFeedback = nullptr;
    int mMaximumTileWidth;
    int mMaximumTileHeight;
};

#endif // VLMRASTERITERATOR_H
