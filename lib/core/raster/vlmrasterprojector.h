#ifndef VLMRASTERPROJECTOR_H
#define VLMRASTERPROJECTOR_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransform.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmrasterinterface.h"
#include "vlmrastersampler.h"

#include <QObject>

#include <vector>

/**
 * A raster stage that reprojects the blocks of its input from the source to the destination
 * reference system: every pixel of a requested block takes the value of the source cell that
 * contains its centre, transformed back into the source (nearest neighbour), or, after a
 * resample filter with a bilinear or cubic resampler, that filter's kernel around that
 * position. Longitudes of a geographic source that crosses the antimeridian are taken
 * modulo 360 into its extent, so that such a source also draws in its own system.
 */
class VELM_CORE_EXPORT VlmRasterProjector : public VlmRasterInterface
{
    Q_GADGET

  public:
    //! How exactly the pixel positions are computed.
    enum Precision
    {
      Approximate = 0, //!< positions interpolated along each row, within a hundredth of a pixel or of a cell read
      Exact = 1        //!< every pixel centre transformed
    };
    Q_ENUM( Precision )

    VlmRasterProjector();

    VlmRasterProjector *clone() const override;
    int bandCount() const override;
    Velm::DataType dataType( int bandNo ) const override;

    //! Sets the reference systems and datum transforms.
    void setCrs( const VlmCoordinateReferenceSystem &srcCRS, const VlmCoordinateReferenceSystem &destCRS,
                 int srcDatumTransform = -1, int destDatumTransform = -1 );
    VlmCoordinateReferenceSystem sourceCrs() const { return mSrcCRS; }
    VlmCoordinateReferenceSystem destinationCrs() const { return mDestCRS; }

    Precision precision() const { return mPrecision; }
    void setPrecision( Precision precision ) { mPrecision = precision; }
    static QString precisionLabel( Precision precision );

    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;

    //! The destination extent and size of a source extent and size.
    bool destExtentSize( const VlmRectangle &srcExtent, int srcXSize, int srcYSize, VlmRectangle &destExtent, int &destXSize, int &destYSize );
    static bool extentSize( const VlmCoordinateTransform &ct, const VlmRectangle &srcExtent, int srcXSize, int srcYSize,
                            VlmRectangle &destExtent, int &destXSize, int &destYSize );

    /**
     * Whether a view of extent in the geographic system crs of input shows its cells around the
     * earth: where the input crosses the antimeridian, or the view reaches beyond it.
     */
    static bool wrapsLongitudes( const VlmRasterInterface *input, const VlmCoordinateReferenceSystem &crs, const VlmRectangle &extent );

  private:
    /**
     * The source positions (NaN where none) of points along the block's outline and of the
     * 10 x 10 points over the block from which GDAL's warper chooses an overview.
     */
    void mapOutline( const VlmRectangle &extent, int width, int height, const VlmRasterSampler::Grid &grid,
                     std::vector<double> &outlineX, std::vector<double> &outlineY,
                     std::vector<double> &probeX, std::vector<double> &probeY ) const;

    /**
     * The source position of every pixel centre of the block (NaN where none) and their bounding
     * box; approximate positions stay within a fraction of an output pixel or of a cell of
     * cellXRes x cellYRes (the cells read), whichever is larger.
     */
    bool mapPixels( const VlmRectangle &extent, int width, int height, const VlmRasterSampler::Grid &grid,
                    double cellXRes, double cellYRes, std::vector<double> &xs, std::vector<double> &ys,
                    VlmRectangle &found, VlmRasterBlockFeedback *feedback ) const;

    //! Whether the transform runs from geographic WGS 84 to web Mercator, with no datum transforms.
    bool isWebMercatorOfGeographic() const;

    VlmCoordinateReferenceSystem mSrcCRS;
    VlmCoordinateReferenceSystem mDestCRS;
    int mSrcDatumTransform = -1;
    int mDestDatumTransform = -1;
    Precision mPrecision = Approximate;
};

#endif // VLMRASTERPROJECTOR_H
