#ifndef VLMRASTERFILEWRITER_H
#define VLMRASTERFILEWRITER_H

#include "velm_core.h"
#include "velm.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmraster.h"
#include "vlmrasterblockfeedback.h"
#include "vlmrectangle.h"

#include <QFlags>
#include <QList>
#include <QStringList>

class VlmRasterDataProvider;
class VlmRasterInterface;
class VlmRasterPipe;

/**
 * Writes the output of a raster pipe to a new file: raw band values, or the rendered image when
 * the pipe's last stage gives colours; as one file or as tiles gathered by a VRT file, with
 * creation options and pyramids.
 */
class VELM_CORE_EXPORT VlmRasterFileWriter
{
  public:
    //! What is written.
    enum Mode
    {
      Raw = 0,  //!< the band values
      Image = 1 //!< the rendered colours, as four bands red, green, blue and alpha
    };

    //! Results of writeRaster().
    enum WriterError
    {
      NoError = 0,
      SourceProviderError = 1,
      DestProviderError = 2,
      CreateDatasourceError = 3,
      WriteError = 4,
      NoDataConflict = 5,
      WriteCanceled = 6
    };

    //! Options of the format lists.
    enum RasterFormatOption
    {
      SortRecommended = 1 << 1 //!< the recommended formats (GeoTIFF) first
    };
    Q_DECLARE_FLAGS( RasterFormatOptions, RasterFormatOption )

    //! A format filter string and its GDAL driver.
    struct FilterFormatDetails
    {
      QString driverName;
      QString filterString;
    };

    //! A writer to \a outputUrl (a file, or a directory in tiled mode).
    VlmRasterFileWriter( const QString &outputUrl );

    //! Writes the output of \a pipe, \a nCols x \a nRows pixels (-1 rows: square pixels) over
    //! \a outputExtent in \a crs; the pipe is not changed.
    WriterError writeRaster( const VlmRasterPipe *pipe, int nCols, int nRows, const VlmRectangle &outputExtent,
                             const VlmCoordinateReferenceSystem &crs, VlmRasterBlockFeedback *feedback = nullptr );

    //! Creates a file of one band; the caller owns the editable provider, null on error.
    VlmRasterDataProvider *createOneBandRaster( Velm::DataType dataType, int width, int height, const VlmRectangle &extent, const VlmCoordinateReferenceSystem &crs );
    //! Creates a file of \a nBands bands; the caller owns the editable provider, null on error.
    VlmRasterDataProvider *createMultiBandRaster( Velm::DataType dataType, int width, int height, const VlmRectangle &extent, const VlmCoordinateReferenceSystem &crs, int nBands );

    QString outputUrl() const { return mOutputUrl; }
    void setOutputProviderKey( const QString &key ) { mOutputProviderKey = key; }
    QString outputProviderKey() const { return mOutputProviderKey; }
    void setOutputFormat( const QString &format ) { mOutputFormat = format; }
    QString outputFormat() const { return mOutputFormat; }
    void setCreateOptions( const QStringList &list ) { mCreateOptions = list; }
    QStringList createOptions() const { return mCreateOptions; }
    void setTiledMode( bool t ) { mTiledMode = t; }
    bool tiledMode() const { return mTiledMode; }
    void setMaxTileWidth( int w ) { mMaxTileWidth = w; }
    int maxTileWidth() const { return static_cast< int >( mMaxTileWidth ); }
    void setMaxTileHeight( int h ) { mMaxTileHeight = h; }
    int maxTileHeight() const { return static_cast< int >( mMaxTileHeight ); }
    void setPyramidsList( const QList<int> &list ) { mPyramidsList = list; }
    QList<int> pyramidsList() const { return mPyramidsList; }
    void setPyramidsResampling( const QString &str ) { mPyramidsResampling = str; }
    QString pyramidsResampling() const { return mPyramidsResampling; }
    void setBuildPyramidsFlag( VlmRaster::RasterBuildPyramids f ) { mBuildPyramidsFlag = f; }
    VlmRaster::RasterBuildPyramids buildPyramidsFlag() const { return mBuildPyramidsFlag; }
    void setPyramidsFormat( VlmRaster::RasterPyramidsFormat f ) { mPyramidsFormat = f; }
    VlmRaster::RasterPyramidsFormat pyramidsFormat() const { return mPyramidsFormat; }
    void setPyramidsConfigOptions( const QStringList &list ) { mPyramidsConfigOptions = list; }
    QStringList pyramidsConfigOptions() const { return mPyramidsConfigOptions; }

    //! The GDAL driver for a file extension, empty when none fits.
    static QString driverForExtension( const QString &extension );
    //! The file extensions of a GDAL driver.
    static QStringList extensionsForFormat( const QString &format );
    //! The format filter string of a GDAL driver.
    static QString filterForDriver( const QString &driverName );
    //! The formats that rasters can be written to.
    static QList<VlmRasterFileWriter::FilterFormatDetails> supportedFiltersAndFormats( RasterFormatOptions options = SortRecommended );
    //! The file extensions of the formats that rasters can be written to.
    static QStringList supportedFormatExtensions( RasterFormatOptions options = SortRecommended );

  private:
    WriterError writeToFile( VlmRasterInterface *iface, const QString &path, int nCols, int nRows, const VlmRectangle &extent,
                             const VlmCoordinateReferenceSystem &crs, bool image, const VlmRasterPipe *pipe,
                             VlmRasterBlockFeedback *feedback, double progressStart, double progressSpan );
    //! A value of \a type that no cell of the band holds (raw values when \a raw), for no data.
    static bool freeValue( VlmRasterDataProvider *source, int band, Velm::DataType type, bool raw, double &value );
    VlmRasterDataProvider *createRaster( const QString &path, Velm::DataType dataType, int width, int height, const VlmRectangle &extent,
                                         const VlmCoordinateReferenceSystem &crs, int nBands, const QStringList &options );

    QString mOutputUrl;
    QString mOutputProviderKey = QStringLiteral( "gdal" );
    QString mOutputFormat = QStringLiteral( "GTiff" );
    QStringList mCreateOptions;
    VlmCoordinateReferenceSystem mOutputCRS;
    //! The system of the pipe's own output, and whether the cells written are reprojected.
    VlmCoordinateReferenceSystem mPipeCrs;
    bool mReprojected = false;
    bool mTiledMode = false;
    double mMaxTileWidth = 500;
    double mMaxTileHeight = 500;
    QList<int> mPyramidsList;
    QString mPyramidsResampling = QStringLiteral( "AVERAGE" );
    VlmRaster::RasterBuildPyramids mBuildPyramidsFlag = VlmRaster::PyramidsFlagNo;
    VlmRaster::RasterPyramidsFormat mPyramidsFormat = VlmRaster::PyramidsGTiff;
    QStringList mPyramidsConfigOptions;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmRasterFileWriter::RasterFormatOptions )

#endif // VLMRASTERFILEWRITER_H
