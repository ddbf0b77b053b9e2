#ifndef VLMGDALPROVIDER_H
#define VLMGDALPROVIDER_H

#include "velm_core.h"
#include "vlmrasterdataprovider.h"

#include <functional>
#include "vlmrastersampler.h"

#include <QColor>
#include <QMutex>
#include <memory>

/**
 * The raster data provider "gdal": raster files and data sources that GDAL opens (GeoTIFF,
 * PNG and JPEG with world files, VRT, NetCDF, GeoPackage rasters and the rest of GDAL's formats).
 *
 * The data set is opened read-only; setEditable() reopens it for writing. A raster whose
 * geotransform is rotated is read through GDAL's warped view of it, north up.
 */
class VELM_CORE_EXPORT VlmGdalProvider : public VlmRasterDataProvider
{
    Q_OBJECT

  public:
    //! Opens \a uri (a path or a GDAL data source name); \a update opens it for writing.
    explicit VlmGdalProvider( const QString &uri, bool update = false );
    ~VlmGdalProvider() override;

    VlmGdalProvider *clone() const override;

    QString name() const override { return QStringLiteral( "gdal" ); }
    QString description() const override { return QStringLiteral( "GDAL data provider" ); }
    VlmCoordinateReferenceSystem crs() const override { return mCrs; }
    VlmRectangle extent() const override { return mExtent; }
    bool isValid() const override { return mValid; }
    QStringList subLayers() const override { return mSubLayers; }

    int capabilities() const override;
    Velm::DataType dataType( int bandNo ) const override;
    Velm::DataType sourceDataType( int bandNo ) const override;
    int bandCount() const override { return mBandCount; }
    int colorInterpretation( int bandNo ) const override;
    int xBlockSize() const override;
    int yBlockSize() const override;
    int xSize() const override { return mWidth; }
    int ySize() const override { return mHeight; }
    double bandScale( int bandNo ) const override;
    double bandOffset( int bandNo ) const override;
    bool reload() override;

    QString htmlMetadata() override;
    QString lastErrorTitle() override { return mLastErrorTitle; }
    QString lastError() override { return mLastError; }

    QList<VlmRasterPyramid> buildPyramidList( const QList<int> &overviewList = QList<int>() ) override;
    QString buildPyramids( const QList<VlmRasterPyramid> &pyramidList, const QString &resamplingMethod = QStringLiteral( "NEAREST" ),
                           VlmRaster::RasterPyramidsFormat format = VlmRaster::PyramidsGTiff, const QStringList &configOptions = QStringList(),
                           VlmRasterBlockFeedback *feedback = nullptr ) override;

    bool isEditable() const override { return mUpdate; }
    bool setEditable( bool enabled ) override;
    bool write( void *data, int band, int width, int height, int xOffset, int yOffset ) override;
    bool setNoDataValue( int bandNo, double noDataValue ) override;
    bool remove() override;
    QString validateCreationOptions( const QStringList &createOptions, const QString &format ) override;

    //! The color table of a paletted band as (value, colour) pairs.
    QList<QPair<int, QColor> > paletteEntries( int bandNo ) const;
    QList<VlmColorRampShader::ColorRampItem> colorTable( int bandNo ) const override;

    /**
     * Gives band \a bandNo of a data set open for writing the scale and offset of its values and,
     * when \a source is given, the colour table and colour interpretation of its band
     * \a sourceBand. False when GDAL refuses one of them.
     */
    bool setBandMeaning( int bandNo, double scale, double offset, const VlmGdalProvider *source, int sourceBand );

    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;
    double sample( const VlmPointXY &point, int band, bool *ok = nullptr, const VlmRectangle &boundingBox = VlmRectangle(),
                   int width = 0, int height = 0, int dpi = 96 ) override;

    /**
     * Whether the data set's geotransform is rotated. Its cells are then read through the
     * inverse of the full geotransform: positions are turned into the cell space of cellGrid()
     * (x the fractional column, y minus the fractional row) by toCellSpace() and the cells read
     * by cellBlock(); extent() and xSize() describe the north-up grid that covers them.
     */
    bool isRotated() const { return mRotated; }
    //! The data set's own cells, one unit each, in cell space.
    VlmRasterSampler::Grid cellGrid() const;
    //! Turns the position \a x, \a y of the raster's system into cell space.
    void toCellSpace( double &x, double &y ) const;
    //! The cells of \a window of cellGrid() as the band's values (scaled, with no data).
    VlmRasterBlock *cellBlock( int bandNo, const VlmRasterSampler::Window &window );

    /**
     * Hands \a visit a sample of the band's values (scaled, with no data), the way GDAL takes
     * its approximate statistics: the smallest overview that holds at least \a sampleSize
     * cells, read whole; without one, whole blocks of the data set spread evenly over it
     * (about the square root of their count), so that only those blocks are read from the
     * file. False when a read fails.
     */
    bool sampleBlocks( int bandNo, qint64 sampleSize, const std::function<void( const VlmRasterBlock & )> &visit );

    //! The reference system of the data set as GDAL gives it (WKT), empty when it has none.
    QString projectionWkt() const;
    //! Sets the reference system of a data set open for writing from GDAL's text of it.
    bool setProjectionWkt( const QString &wkt );

    //! The six numbers of the data set's geotransform.
    QVector<double> geoTransform() const;

    /**
     * Whether band \a bandNo has a mask of its own in GDAL's sense (an internal or external mask
     * band, not one that GDAL derives from a no-data value or an alpha band): its masked cells
     * are no data to every read.
     */
    bool hasMask( int bandNo ) const;
    //! GDAL's mask flags of band \a bandNo (GDALGetMaskFlags), 0 for a band it does not have.
    int maskFlags( int bandNo ) const;

    /**
     * A copy for reading that shows the data set's own cells in cell space (see cellGrid()):
     * one unit a cell, its top left corner at the origin, rows downwards. Through it a stage
     * after the provider renders the cells of a rotated raster as they are; the caller owns it.
     */
    VlmGdalProvider *cellSpaceView() const;

    /**
     * Gives a data set open for writing a mask (inside the file where the format holds one):
     * one for all bands when \a perDataset, else one for band \a bandNo. False when GDAL refuses.
     */
    bool createMask( bool perDataset, int bandNo = 1 );
    //! Writes \a width x \a height bytes of the mask of band \a bandNo (0 masked, 255 valid) at \a xOffset, \a yOffset.
    bool writeMask( const unsigned char *data, int bandNo, int width, int height, int xOffset, int yOffset );

    //! Creates a new data set; null with the reason in \a errorMessage when GDAL refuses.
    static VlmGdalProvider *create( const QString &uri, const QString &format, int nBands, Velm::DataType type, int width, int height,
                                    double *geoTransform, const VlmCoordinateReferenceSystem &crs, const QStringList &createOptions,
                                    QString *errorMessage = nullptr );

    //! The GDAL data type of \a type.
    static int gdalType( Velm::DataType type );

  protected:
    bool readBlock( int bandNo, int xBlock, int yBlock, void *data ) override;
    bool readBlock( int bandNo, const VlmRectangle &viewExtent, int width, int height, void *data, VlmRasterBlockFeedback *feedback = nullptr ) override;

  protected:
    bool cellAt( const VlmPointXY &point, int &col, int &row ) const override;

  private:
    //! A block of \a cols by \a rows cells of band \a bandNo, with the source's no-data value where it is used.
    VlmRasterBlock *emptyCellBlock( int bandNo, int cols, int rows ) const;
    //! GDAL's band of the view that readBlock() reads.
    void *viewBand( int bandNo ) const;
    //! Reads \a band (of the view) into \a data for the pixels of \a viewExtent, each the cell under its centre.
    bool readView( void *band, int gdalDataType, int typeSize, const VlmRectangle &viewExtent, int width, int height, void *data );
    //! Marks the pixels of \a block whose cell the band's mask masks as no data (the same pixels as readBlock()).
    bool applyViewMask( int bandNo, const VlmRectangle &viewExtent, VlmRasterBlock &block );
    //! The cells read into \a block made the band's values: scale and offset, the user's no-data values.
    void finishCells( int bandNo, VlmRasterBlock &block ) const;
    //! The \a cols by \a rows cells at (\a col0, \a row0) read into \a outCols by \a outRows cells (invalid where the read fails).
    VlmRasterBlock *readCells( int bandNo, int col0, int row0, int cols, int rows, int outCols, int outRows );
    //! A copy for reading that shares the data set of \a other.
    VlmGdalProvider( const VlmGdalProvider &other );
    //! A provider of the data set \a dataset just created for \a uri, open for writing (adopted).
    VlmGdalProvider( const QString &uri, void *dataset );
    bool open();
    bool initFromDataset( void *dataset );
    void close();
    void setLastError( const QString &title, const QString &message );

    bool mUpdate = false;
    bool mValid = false;
    //! The open data set and its lock, shared by the copies made for reading.
    struct Shared
    {
      ~Shared();
      QMutex mutex;
      void *dataset = nullptr;  // the GDAL data set opened
      void *warped = nullptr;   // a north-up view of a rotated data set, or null
    };
    int mBandCount = 0;
    int mWidth = 0;
    int mHeight = 0;
    double mGeoTransform[6] = { 0, 1, 0, 0, 0, -1 };
    VlmRectangle mExtent;
    VlmCoordinateReferenceSystem mCrs;
    QList<Velm::DataType> mGdalDataType;
    bool mRotated = false;
    bool mHasCellInverse = false;
    //! The geotransform of the data set that readBlock() reads: the data set's own (any signs of
    //! its pixel sizes) or the warped view's of a rotated raster.
    double mReadTransform[6] = { 0, 1, 0, 0, 0, -1 };
    //! A view of the cells in cell space (cellSpaceView()): reads the data set, not the warped view.
    bool mCellSpace = false;
    //! Whether the geotransform's pixel sizes run against north up (x to the west, y to the south).
    bool mFlipped = false;
    QList<int> mMaskFlags;
    QList<bool> mHasMask;
    double mCellInverse[6] = { 0, 1, 0, 0, 0, -1 };
    int mCellCols = 0;
    int mCellRows = 0;
    QList<double> mScale;
    QList<double> mOffset;
    QStringList mSubLayers;
    QString mLastErrorTitle;
    QString mLastError;
    std::shared_ptr<Shared> mShared;
};

#endif // VLMGDALPROVIDER_H
