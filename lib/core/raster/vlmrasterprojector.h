#ifndef VLMRASTERPROJECTOR_H
#define VLMRASTERPROJECTOR_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransform.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmrasterinterface.h"

#include <QObject>

/**
 * A raster stage that reprojects the blocks of its input from the source to the destination
 * reference system: every pixel of a requested block takes the value of the input pixel under
 * its centre (nearest neighbour).
 */
class VELM_CORE_EXPORT VlmRasterProjector : public VlmRasterInterface
{
    Q_GADGET

  public:
    //! How exactly the pixel positions are computed.
    enum Precision
    {
      Approximate = 0, //!< positions interpolated between points of a coarse grid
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

  private:
    VlmCoordinateReferenceSystem mSrcCRS;
    VlmCoordinateReferenceSystem mDestCRS;
    int mSrcDatumTransform = -1;
    int mDestDatumTransform = -1;
    Precision mPrecision = Approximate;
};

#endif // VLMRASTERPROJECTOR_H
