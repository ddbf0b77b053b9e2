#ifndef VLMRASTERINTERFACE_H
#define VLMRASTERINTERFACE_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "velm.h"
#include "vlmrasterbandstats.h"
#include "vlmrasterblock.h"
#include "vlmrasterblockfeedback.h"
#include "vlmrasterhistogram.h"
#include "vlmrectangle.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <cmath>

/**
 * Base class of every stage of the raster pipeline. A stage reads blocks from its input stage
 * (which it never owns) and offers blocks, statistics and histograms of its own output.
 */
class VELM_CORE_EXPORT VlmRasterInterface : public VlmDeletionNotice
{
    Q_DECLARE_TR_FUNCTIONS( VlmRasterInterface )

  public:
    //! What a stage can do (flags).
    enum Capability
    {
      NoCapabilities = 0,
      Size = 1 << 1,
      Create = 1 << 2,
      Remove = 1 << 3,
      BuildPyramids = 1 << 4,
      Identify = 1 << 5,
      IdentifyValue = 1 << 6,
      IdentifyText = 1 << 7,
      IdentifyHtml = 1 << 8,
      IdentifyFeature = 1 << 9
    };

    //! A stage reading from \a input (not owned).
    VlmRasterInterface( VlmRasterInterface *input = nullptr );
    virtual ~VlmRasterInterface();

    virtual VlmRasterInterface *clone() const = 0;
    virtual int capabilities() const { return NoCapabilities; }
    QString capabilitiesString() const;

    virtual Velm::DataType dataType( int bandNo ) const = 0;
    virtual Velm::DataType sourceDataType( int bandNo ) const { return mInput ? mInput->sourceDataType( bandNo ) : Velm::UnknownDataType; }
    virtual VlmRectangle extent() const { return mInput ? mInput->extent() : VlmRectangle(); }
    int dataTypeSize( int bandNo ) const { return VlmRasterBlock::typeSize( dataType( bandNo ) ); }
    virtual int bandCount() const = 0;
    virtual int xBlockSize() const { return mInput ? mInput->xBlockSize() : 0; }
    virtual int yBlockSize() const { return mInput ? mInput->yBlockSize() : 0; }
    virtual int xSize() const { return mInput ? mInput->xSize() : 0; }
    virtual int ySize() const { return mInput ? mInput->ySize() : 0; }

    //! "Band" followed by the number, zero-padded to the width of the band count.
    virtual QString generateBandName( int bandNumber ) const
    {
      const int count = bandCount();
      const int width = count >= 1 ? 1 + static_cast< int >( std::log10( static_cast< double >( count ) ) ) : 1;
      return tr( "Band" ) + QStringLiteral( " %1" ).arg( bandNumber, width, 10, QChar( '0' ) );
    }

    //! A new block of \a width x \a height pixels of band \a bandNo over \a extent; the caller owns it.
    virtual VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) = 0;

    virtual bool setInput( VlmRasterInterface *input ) { mInput = input; return true; }
    virtual VlmRasterInterface *input() const { return mInput; }
    virtual bool on() const { return mOn; }
    virtual void setOn( bool on ) { mOn = on; }

    //! The first stage of the chain.
    virtual const VlmRasterInterface *sourceInput() const
    {
      return mInput ? mInput->sourceInput() : this;
    }
    virtual VlmRasterInterface *sourceInput()
    {
      return mInput ? mInput->sourceInput() : this;
    }

    virtual VlmRasterBandStats bandStatistics( int bandNo, int stats = VlmRasterBandStats::All, const VlmRectangle &extent = VlmRectangle(),
                                               int sampleSize = 0, VlmRasterBlockFeedback *feedback = nullptr );
    virtual bool hasStatistics( int bandNo, int stats = VlmRasterBandStats::All, const VlmRectangle &extent = VlmRectangle(), int sampleSize = 0 );
    virtual VlmRasterHistogram histogram( int bandNo, int binCount = 0, double minimum = std::numeric_limits<double>::quiet_NaN(),
                                          double maximum = std::numeric_limits<double>::quiet_NaN(), const VlmRectangle &extent = VlmRectangle(),
                                          int sampleSize = 0, bool includeOutOfRange = false, VlmRasterBlockFeedback *feedback = nullptr );
    virtual bool hasHistogram( int bandNo, int binCount, double minimum = std::numeric_limits<double>::quiet_NaN(),
                               double maximum = std::numeric_limits<double>::quiet_NaN(), const VlmRectangle &extent = VlmRectangle(),
                               int sampleSize = 0, bool includeOutOfRange = false );
    virtual void cumulativeCut( int bandNo, double lowerCount, double upperCount, double &lowerValue, double &upperValue,
                                const VlmRectangle &extent = VlmRectangle(), int sampleSize = 0 );

    virtual void writeXml( QDomDocument &doc, QDomElement &parentElem ) const { Q_UNUSED( doc ) Q_UNUSED( parentElem ) }
    virtual void readXml( const QDomElement &filterElem ) { Q_UNUSED( filterElem ) }

    // Protected members, public so that the bindings can call them on any object.
    //! Fills \a histogram with the request, taking defaults for what is not given.
    void initHistogram( VlmRasterHistogram &histogram, int bandNo, int binCount, double minimum = std::numeric_limits<double>::quiet_NaN(),
                        double maximum = std::numeric_limits<double>::quiet_NaN(), const VlmRectangle &boundingBox = VlmRectangle(),
                        int sampleSize = 0, bool includeOutOfRange = false );
    //! Fills \a statistics with the request, taking defaults for what is not given.
    void initStatistics( VlmRasterBandStats &statistics, int bandNo, int stats = VlmRasterBandStats::All,
                         const VlmRectangle &boundingBox = VlmRectangle(), int binCount = 0 );

  protected:
    VlmRasterInterface *mInput = nullptr;
    bool mOn = true;
    QList<VlmRasterBandStats> mStatistics;
    QList<VlmRasterHistogram> mHistograms;

  private:
    VlmRasterInterface( const VlmRasterInterface & ) = delete;
    VlmRasterInterface &operator=( const VlmRasterInterface & ) = delete;
};

#endif // VLMRASTERINTERFACE_H
