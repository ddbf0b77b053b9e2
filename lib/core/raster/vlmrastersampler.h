#ifndef VLMRASTERSAMPLER_H
#define VLMRASTERSAMPLER_H

#include "velm_core.h"
#include "vlmrectangle.h"

#include <vector>

class VlmRasterBlock;
class VlmRasterInterface;
class VlmRasterResampler;

/**
 * Which cells of a source raster an output pixel shows: the grid of the source's cells, the
 * window of whole cells that a set of positions reaches, and the sampling of a block read over
 * such a window at positions given in the source's coordinates.
 *
 * Positions follow GDAL's inverse geotransform: the cell that contains a position is the floor
 * of its fractional column and row, so a position on an interior cell edge belongs to the cell
 * right of or below the edge, and the right and bottom edges of the raster are outside it.
 */
class VELM_CORE_EXPORT VlmRasterSampler
{
  public:
    //! How a value is taken from the cells around a position.
    enum Method
    {
      Nearest,  //!< the cell that contains the position
      Bilinear, //!< the four nearest cell centres, weighted linearly
      Cubic     //!< the sixteen nearest cell centres, cubic convolution (a = -0.5)
    };

    //! The cells of a source: its extent cut into columns and rows.
    struct Grid
    {
      double xMin = 0;
      double yMax = 0;
      double xRes = 0;
      double yRes = 0;
      int cols = 0;
      int rows = 0;

      //! The cells of a stage's source (its extent and size); invalid when the stage has no size.
      static Grid of( const VlmRasterInterface *stage );
      bool isValid() const { return cols > 0 && rows > 0 && xRes > 0 && yRes > 0; }
      /**
       * Fractional column and row of a position, through the inverse geotransform as GDAL
       * computes and applies it (origin over size, plus the position times one over size),
       * so that a position lands on the same side of a cell edge or centre as in GDAL's warper.
       */
      double column( double x ) const { return -xMin / xRes + x * ( 1.0 / xRes ); }
      double row( double y ) const { return yMax / yRes - y * ( 1.0 / yRes ); }
      //! The cell index that contains a fractional column or row (may lie outside the grid).
      static long long cell( double pixel );
      //! The extent of the cells [col0, col0 + cols) x [row0, row0 + rows).
      VlmRectangle cellExtent( long long col0, long long row0, long long ncols, long long nrows ) const;
    };

    /**
     * Whole cells of a grid, read about every step cells (1: each cell is one pixel of the
     * block). The block's extent is that of the cells themselves, so that where step does not
     * divide them its pixels span a little less than step cells each, and the centre of every
     * pixel, whose cell the block shows, lies inside the window (never beyond the grid's last
     * column or row).
     */
    struct Window
    {
      int col0 = 0;
      int row0 = 0;
      int cols = 0;
      int rows = 0;
      int step = 1;

      int width() const { return ( cols + step - 1 ) / step; }
      int height() const { return ( rows + step - 1 ) / step; }
      //! The cells that one pixel of the block spans, across and down.
      double xStep() const { return width() > 0 ? static_cast< double >( cols ) / width() : 1.0; }
      double yStep() const { return height() > 0 ? static_cast< double >( rows ) / height() : 1.0; }
      VlmRectangle extent( const Grid &grid ) const { return grid.cellExtent( col0, row0, cols, rows ); }
    };

    /**
     * The window of the cells that contain the corners of box, pad cells more on every side,
     * clipped to the grid; read every step cells where it holds more than maxCells cells.
     * False where the box misses the grid.
     */
    static bool window( const Grid &grid, const VlmRectangle &box, int pad, double maxCells, Window &window );

    /**
     * The cells whose centres fall inside extent (left and top edges inside, right and bottom
     * edges outside); false where there are none.
     */
    static bool centresInside( const Grid &grid, const VlmRectangle &extent, Window &window );

    //! The method of a resampler of the library (by its type), Nearest for any other.
    static Method methodOf( const VlmRasterResampler *resampler );

    /**
     * Fills out (of the same data type as src) with the samples of src, a block read over
     * window of grid, at the positions xs, ys (one per pixel of out, NaN for none): pixels whose
     * position is outside the grid, or whose cell holds no data, hold no data. xScale and yScale
     * (at most 1) are the output's resolution over the source's: below 1 the kernel widens so
     * that it covers the cells of one output pixel where either is below 0.95 (otherwise the
     * four- and sixteen-point formulas apply, as in GDAL's warper). Colour blocks are sampled in their
     * premultiplied components; a transparent pixel is no data.
     */
    static void sample( const VlmRasterBlock &src, const Grid &grid, const Window &window, const double *xs, const double *ys,
                        VlmRasterBlock &out, Method method, double xScale = 1.0, double yScale = 1.0 );

    //! The centres of the pixels of a block of width x height over extent, row by row.
    static void pixelCentres( const VlmRectangle &extent, int width, int height, std::vector<double> &xs, std::vector<double> &ys );

    //! Cells that a kernel reaches on one side of the cell containing a position.
    static int kernelPad( Method method, double scale );

    /**
     * The kernel's scale along one axis as GDAL's warper takes it: pixels output pixels over
     * the span [lo, hi] (fractional cells, unclipped) that they reach in a source of cells
     * cells, at most the cells from the first one reached to the source's end. A ratio within
     * 0.05 of a whole number counts as that number; at most 1.
     */
    static double kernelScale( double lo, double hi, int cells, int pixels );
};

#endif // VLMRASTERSAMPLER_H
