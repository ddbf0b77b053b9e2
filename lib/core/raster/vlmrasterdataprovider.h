#ifndef VLMRASTERDATAPROVIDER_H
#define VLMRASTERDATAPROVIDER_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmdataprovider.h"
#include "vlmerror.h"
#include "vlmimagefetcher.h"
#include "vlmpointxy.h"
#include "vlmraster.h"
#include "vlmrasteridentifyresult.h"
#include "vlmrasterinterface.h"
#include "vlmrasterpyramid.h"
#include "vlmrasterrange.h"
#include "vlmcolorrampshader.h"

#include <QDateTime>

class VlmMapSettings;
#include <QPair>
#include <QStringList>
#include <QVector>

/**
 * Base class of the raster data providers: the first stage of a raster pipe, which opens a raster
 * data source, reports its bands, extent, data types and no-data settings and delivers blocks.
 *
 * A provider gives its pixels either by reimplementing block() or by reimplementing readBlock(),
 * which the default block() calls after it has set up the block's no-data value.
 */
class VELM_CORE_EXPORT VlmRasterDataProvider : public VlmDataProvider, public VlmRasterInterface
{
    Q_OBJECT

  public:
    //! What a provider can do with its layer metadata (flags).
    enum ProviderCapability
    {
      NoProviderCapabilities = 0,
      ReadLayerMetadata = 1 << 1,
      WriteLayerMetadata = 1 << 2
    };
    Q_DECLARE_FLAGS( ProviderCapabilities, ProviderCapability )

    VlmRasterDataProvider();
    //! A provider of the data source \a uri, created with \a options.
    explicit VlmRasterDataProvider( const QString &uri, const VlmDataProvider::ProviderOptions &options = VlmDataProvider::ProviderOptions() );
    ~VlmRasterDataProvider() override;

    VlmRasterInterface *clone() const override = 0;

    // Operations of a data provider (the base class gains them with the provider framework).
    virtual VlmCoordinateReferenceSystem crs() const = 0;
    VlmRectangle extent() const override = 0;
    virtual bool isValid() const = 0;
    virtual QString description() const = 0;
    virtual QDateTime timestamp() const { return mTimestamp; }
    virtual QDateTime dataTimestamp() const { return QDateTime(); }
    virtual VlmError error() const { return mError; }
    virtual QStringList subLayers() const { return QStringList(); }

    virtual VlmRasterDataProvider::ProviderCapabilities providerCapabilities() const { return NoProviderCapabilities; }

    //! A provider takes no input.
    bool setInput( VlmRasterInterface *input ) override { Q_UNUSED( input ) return false; }

    Velm::DataType dataType( int bandNo ) const override = 0;
    Velm::DataType sourceDataType( int bandNo ) const override = 0;

    virtual int colorInterpretation( int bandNo ) const { Q_UNUSED( bandNo ) return VlmRaster::UndefinedColorInterpretation; }
    //! The colour table of band \a bandNo (empty without one).
    virtual QList<VlmColorRampShader::ColorRampItem> colorTable( int bandNo ) const { Q_UNUSED( bandNo ) return QList<VlmColorRampShader::ColorRampItem>(); }

    //! The name of a colour interpretation value.
    QString colorName( int colorInterpretation ) const
    {
      switch ( colorInterpretation )
      {
        case VlmRaster::UndefinedColorInterpretation: return QStringLiteral( "Undefined" );
        case VlmRaster::GrayIndex: return QStringLiteral( "Gray" );
        case VlmRaster::PaletteIndex: return QStringLiteral( "Palette" );
        case VlmRaster::RedBand: return QStringLiteral( "Red" );
        case VlmRaster::GreenBand: return QStringLiteral( "Green" );
        case VlmRaster::BlueBand: return QStringLiteral( "Blue" );
        case VlmRaster::AlphaBand: return QStringLiteral( "Alpha" );
        case VlmRaster::HueBand: return QStringLiteral( "Hue" );
        case VlmRaster::SaturationBand: return QStringLiteral( "Saturation" );
        case VlmRaster::LightnessBand: return QStringLiteral( "Lightness" );
        case VlmRaster::CyanBand: return QStringLiteral( "Cyan" );
        case VlmRaster::MagentaBand: return QStringLiteral( "Magenta" );
        case VlmRaster::YellowBand: return QStringLiteral( "Yellow" );
        case VlmRaster::BlackBand: return QStringLiteral( "Black" );
        case VlmRaster::YCbCr_YBand: return QStringLiteral( "YCbCr_Y" );
        case VlmRaster::YCbCr_CbBand: return QStringLiteral( "YCbCr_Cb" );
        case VlmRaster::YCbCr_CrBand: return QStringLiteral( "YCbCr_Cr" );
        default: return QStringLiteral( "Unknown" );
      }
    }

    virtual bool reload() { return true; }
    virtual QString colorInterpretationName( int bandNo ) const { return colorName( colorInterpretation( bandNo ) ); }
    virtual double bandScale( int bandNo ) const { Q_UNUSED( bandNo ) return 1.0; }
    virtual double bandOffset( int bandNo ) const { Q_UNUSED( bandNo ) return 0.0; }

    //! Reads a block: the no-data value of the source band, readBlock(), then the user no-data ranges.
    VlmRasterBlock *block( int bandNo, const VlmRectangle &boundingBox, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;

    virtual bool sourceHasNoDataValue( int bandNo ) const { return mSrcHasNoDataValue.value( bandNo > 0 ? bandNo - 1 : -1 ); }
    virtual bool useSourceNoDataValue( int bandNo ) const { return mUseSrcNoDataValue.value( bandNo > 0 ? bandNo - 1 : -1 ); }
    virtual void setUseSourceNoDataValue( int bandNo, bool use );
    virtual double sourceNoDataValue( int bandNo ) const { return mSrcNoDataValue.value( bandNo > 0 ? bandNo - 1 : -1 ); }
    virtual void setUserNoDataValue( int bandNo, const VlmRasterRangeList &noData );
    virtual VlmRasterRangeList userNoDataValues( int bandNo ) const { return mUserNoDataValue.value( bandNo > 0 ? bandNo - 1 : -1 ); }

    virtual bool supportsLegendGraphic() const { return false; }

    //! A new fetcher of the legend image for \a mapSettings (the caller owns it), or null.
    virtual VlmImageFetcher *getLegendGraphicFetcher( const VlmMapSettings *mapSettings ) { Q_UNUSED( mapSettings ) return nullptr; }

    virtual QString buildPyramids( const QList<VlmRasterPyramid> &pyramidList, const QString &resamplingMethod = QStringLiteral( "NEAREST" ),
                                   VlmRaster::RasterPyramidsFormat format = VlmRaster::PyramidsGTiff, const QStringList &configOptions = QStringList(),
                                   VlmRasterBlockFeedback *feedback = nullptr )
    {
      Q_UNUSED( pyramidList ) Q_UNUSED( resamplingMethod ) Q_UNUSED( format ) Q_UNUSED( configOptions ) Q_UNUSED( feedback )
      return QStringLiteral( "FAILED_NOT_SUPPORTED" );
    }
    virtual QList<VlmRasterPyramid> buildPyramidList( const QList<int> &overviewList = QList<int>() )
    {
      Q_UNUSED( overviewList ) return QList<VlmRasterPyramid>();
    }
    //! Whether the raster has pyramids.
    bool hasPyramids();

    virtual QString htmlMetadata() = 0;

    //! The values at \a point (in the provider's reference system) in \a format.
    virtual VlmRasterIdentifyResult identify( const VlmPointXY &point, VlmRaster::IdentifyFormat format, const VlmRectangle &boundingBox = VlmRectangle(),
                                              int width = 0, int height = 0, int dpi = 96 );
    //! The value of \a band at \a point; NaN and \a ok false outside the raster or for a bad band.
    virtual double sample( const VlmPointXY &point, int band, bool *ok = nullptr, const VlmRectangle &boundingBox = VlmRectangle(),
                           int width = 0, int height = 0, int dpi = 96 );

    virtual QString lastErrorTitle() = 0;
    virtual QString lastError() = 0;
    virtual QString lastErrorFormat() { return QStringLiteral( "text/plain" ); }

    int dpi() const { return mDpi; }
    void setDpi( int dpi ) { mDpi = dpi; }

    virtual bool isEditable() const { return false; }
    virtual bool setEditable( bool enabled ) { Q_UNUSED( enabled ) return false; }

    //! Writes \a width x \a height values from \a data into \a band at the pixel offset.
    virtual bool write( void *data, int band, int width, int height, int xOffset, int yOffset )
    {
      Q_UNUSED( data ) Q_UNUSED( band ) Q_UNUSED( width ) Q_UNUSED( height ) Q_UNUSED( xOffset ) Q_UNUSED( yOffset )
      return false;
    }
    //! Writes the values of \a block into \a band from the pixel offset; the provider must be editable.
    bool writeBlock( VlmRasterBlock *block, int band, int xOffset = 0, int yOffset = 0 );

    virtual bool setNoDataValue( int bandNo, double noDataValue ) { Q_UNUSED( bandNo ) Q_UNUSED( noDataValue ) return false; }
    virtual bool remove() { return false; }

    //! Creates a new data set through the provider \a providerKey; the caller owns the result.
    static VlmRasterDataProvider *create( const QString &providerKey, const QString &uri, const QString &format, int nBands,
                                          Velm::DataType type, int width, int height, double *geoTransform,
                                          const VlmCoordinateReferenceSystem &crs, const QStringList &createOptions = QStringList() );

    //! The pyramid resampling methods of a provider as (name, label) pairs.
    static QList<QPair<QString, QString> > pyramidResamplingMethods( const QString &providerKey );

    /**
     * Whether \a value is a value of \a type: a no-data value that the type cannot hold (-1 for
     * a Byte band, 0.5 for an integer band) matches no cell and is not used.
     */
    static bool isRepresentable( Velm::DataType type, double value );

    //! Whether the band's values are scaled: blocks then hold raw x bandScale() + bandOffset().
    bool isScaled( int bandNo ) const;

    static QString identifyFormatName( VlmRaster::IdentifyFormat format );
    static VlmRaster::IdentifyFormat identifyFormatFromName( const QString &formatName );
    static QString identifyFormatLabel( VlmRaster::IdentifyFormat format );
    static VlmRasterInterface::Capability identifyFormatToCapability( VlmRaster::IdentifyFormat format );

    virtual QString validateCreationOptions( const QStringList &createOptions, const QString &format ) { Q_UNUSED( createOptions ) Q_UNUSED( format ) return QString(); }
    virtual QString validatePyramidsConfigOptions( VlmRaster::RasterPyramidsFormat pyramidsFormat, const QStringList &configOptions, const QString &fileFormat )
    {
      Q_UNUSED( pyramidsFormat ) Q_UNUSED( configOptions ) Q_UNUSED( fileFormat ) return QString();
    }

    virtual int stepWidth() const { return 2000; }
    virtual int stepHeight() const { return 2000; }

    // Protected members, public so that the bindings can call them on any object.
    //! Copies the base-class settings (no-data settings, dpi) of \a other.
    void copyBaseSettings( const VlmRasterDataProvider &other );
    //! Whether \a value lies in one of the user no-data ranges of \a bandNo.
    bool userNoDataValuesContains( int bandNo, double value ) const;

  signals:
    //! A message for the application's status bar.
    void statusChanged( const QString &message );

  protected:
    //! The cell that contains a point (GDAL's inverse geotransform); false outside the raster.
    virtual bool cellAt( const VlmPointXY &point, int &col, int &row ) const;

    //! Reads a whole native block (\a xBlock, \a yBlock) of \a bandNo into \a data.
    virtual bool readBlock( int bandNo, int xBlock, int yBlock, void *data )
    {
      Q_UNUSED( bandNo ) Q_UNUSED( xBlock ) Q_UNUSED( yBlock ) Q_UNUSED( data ) return false;
    }
    //! Reads \a bandNo over \a viewExtent into \a width x \a height values at \a data.
    virtual bool readBlock( int bandNo, const VlmRectangle &viewExtent, int width, int height, void *data, VlmRasterBlockFeedback *feedback = nullptr )
    {
      Q_UNUSED( bandNo ) Q_UNUSED( viewExtent ) Q_UNUSED( width ) Q_UNUSED( height ) Q_UNUSED( data ) Q_UNUSED( feedback ) return false;
    }

    void setError( const VlmError &error ) { mError = error; }

    QList<double> mSrcNoDataValue;
    QList<bool> mSrcHasNoDataValue;
    QList<bool> mUseSrcNoDataValue;
    QList<VlmRasterRangeList> mUserNoDataValue;
    int mDpi = -1;
    QDateTime mTimestamp;
    VlmError mError;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmRasterDataProvider::ProviderCapabilities )

#endif // VLMRASTERDATAPROVIDER_H
