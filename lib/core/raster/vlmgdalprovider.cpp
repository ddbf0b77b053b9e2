/*
 * Reads and writes rasters through GDAL and, where it can, presents flipped and rotated ones as a
 * north-up grid. open() and create() pass a data set to initFromDataset(), which works out the
 * grid, band and mask fields that the later calls rely on. Requests by extent are filled by
 * readView(), while cell windows, point samples of turned rasters and rotated blocks go through
 * cellBlock() and readCells(). The GDAL handles and their mutex live in mShared, which read-only
 * clones hold in common, so reads take that mutex around their GDAL calls.
 */
#include "vlmgdalprovider.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdalwarper.h>

#include <cmath>
#include <limits>
#include <memory>
#include <cstring>
#include <vector>

namespace
{
  // Keeps GDAL's messages off stderr for the length of a call; the message of a failure is
  // then read from CPLGetLastErrorMsg() on the same thread.
  struct QuietErrors
  {
    // Clearing the last error makes sure that a message read later belongs to a call made since,
    // not to an older failure. GDAL keeps its error handlers on a stack for each thread, so the
    // push here and the pop in the destructor must happen on the same thread.
    QuietErrors() { CPLPushErrorHandler( CPLQuietErrorHandler ); CPLErrorReset(); }
    ~QuietErrors() { CPLPopErrorHandler(); }
  };

  QString lastGdalError()
  {
    return QString::fromUtf8( CPLGetLastErrorMsg() );
  }

  // Used for the band types recorded when a data set is opened. It is not the exact inverse of
  // gdalType(): a signed 8-bit band becomes Int16, and a 64-bit integer band becomes Float64,
  // which is exact for whole numbers only up to 2 to the power 53.
  Velm::DataType velmType( GDALDataType type )
  {
    switch ( type )
    {
      case GDT_Byte: return Velm::Byte;
      case GDT_UInt16: return Velm::UInt16;
      case GDT_Int16: return Velm::Int16;
      case GDT_UInt32: return Velm::UInt32;
      case GDT_Int32: return Velm::Int32;
      case GDT_Float32: return Velm::Float32;
      case GDT_Float64: return Velm::Float64;
      case GDT_CInt16: return Velm::CInt16;
      case GDT_CInt32: return Velm::CInt32;
      case GDT_CFloat32: return Velm::CFloat32;
      case GDT_CFloat64: return Velm::CFloat64;
      default:
        // Types the library has no place for (8-bit signed, 64-bit integers) are read as
        // the nearest wider type that holds them.
        break;
    }
#if GDAL_VERSION_NUM >= 3070000
    // Kept out of the switch because older GDAL headers do not define this constant, and a case
    // label for it would not compile there.
    if ( type == GDT_Int8 )
      return Velm::Int16;
#endif
#if GDAL_VERSION_NUM >= 3050000
    if ( type == GDT_Int64 || type == GDT_UInt64 )
      return Velm::Float64;
#endif
    return Velm::UnknownDataType;
  }
}

// GDT_Unknown comes back for a type with no GDAL counterpart; create() tests for it before it
// makes a file.
int VlmGdalProvider::gdalType( Velm::DataType type )
{
  switch ( type )
  {
    case Velm::Byte: return GDT_Byte;
    case Velm::UInt16: return GDT_UInt16;
    case Velm::Int16: return GDT_Int16;
    case Velm::UInt32: return GDT_UInt32;
    case Velm::Int32: return GDT_Int32;
    case Velm::Float32: return GDT_Float32;
    case Velm::Float64: return GDT_Float64;
    case Velm::CInt16: return GDT_CInt16;
    case Velm::CInt32: return GDT_CInt32;
    case Velm::CFloat32: return GDT_CFloat32;
    case Velm::CFloat64: return GDT_CFloat64;
    default: return GDT_Unknown;
  }
}

// Runs when the last provider that holds this state lets go of it. The warped view is closed first
// because it reads from the data set and refers to it.
VlmGdalProvider::Shared::~Shared()
{
  if ( warped )
    GDALClose( static_cast< GDALDatasetH >( warped ) );
  if ( dataset )
    GDALClose( static_cast< GDALDatasetH >( dataset ) );
}

// A failed open() is not thrown: it leaves the provider invalid with the error recorded, so the
// caller has to check isValid() after construction.
VlmGdalProvider::VlmGdalProvider( const QString &uri, bool update )
  : VlmRasterDataProvider( uri )
  , mUpdate( update )
  , mShared( std::make_shared<Shared>() )
{
  // The drivers have to be registered before open(), which finds the right one among them.
  GDALAllRegister();
  open();
}

// Takes over the handle that create() has made. mUpdate is true so that write() accepts data. If
// initFromDataset() fails, the handle is already in mShared and is closed with the provider.
VlmGdalProvider::VlmGdalProvider( const QString &uri, void *dataset )
  : VlmRasterDataProvider( uri )
  , mUpdate( true )
  , mShared( std::make_shared<Shared>() )
{
  // The data set just created: it is used as it is, so that writing goes straight into it.
  initFromDataset( dataset );
}

VlmGdalProvider::~VlmGdalProvider()
{
  close();
}

// Leaves the provider without a data set but never without a Shared. If copies hold the same
// Shared, only this provider's reference is dropped and a new empty one takes its place. Otherwise
// the handles are closed here and the Shared stays, and with it the mutex that reload() or
// setEditable() has locked around the call.
void VlmGdalProvider::close()
{
  if ( mShared.use_count() > 1 )
  {
    // Copies of the provider still read the data set: this one leaves it to them.
    mShared = std::make_shared<Shared>();
  }
  else
  {
    if ( mShared->warped )
      GDALClose( static_cast< GDALDatasetH >( mShared->warped ) );
    mShared->warped = nullptr;
    if ( mShared->dataset )
      GDALClose( static_cast< GDALDatasetH >( mShared->dataset ) );
    mShared->dataset = nullptr;
  }
  mValid = false;
}

// Keeps the failure in two forms: the title and text for the provider's own error getters, and a
// VlmError that the reads attach to an invalid block.
void VlmGdalProvider::setLastError( const QString &title, const QString &message )
{
  mLastErrorTitle = title;
  mLastError = message;
  mError = VlmError( message, QStringLiteral( "GDAL" ) );
}

// Drops the current data set and what was read from it, then opens the URI with the access that
// mUpdate asks for. It takes no lock itself: reload(), setEditable() and buildPyramids() call it
// with the mutex held, and in the constructor nobody else has the Shared yet.
bool VlmGdalProvider::open()
{
  close();
  // mUseSrcNoDataValue is not among the fields reset here, so the choice made for each band
  // outlasts a reopening. initFromDataset() only adds entries for bands that have none.
  mBandCount = mWidth = mHeight = 0;
  mSubLayers.clear();
  mGdalDataType.clear();
  mSrcNoDataValue.clear();
  mSrcHasNoDataValue.clear();
  mScale.clear();
  mOffset.clear();
  mRotated = false;
  mFlipped = false;
  mCellSpace = false;
  mHasCellInverse = false;
  mMaskFlags.clear();
  mHasMask.clear();
  mError = VlmError();

  const QString uri = dataSourceUri();
  QuietErrors quiet;
  // GDAL_OF_VERBOSE_ERROR makes GDAL raise an error when no driver accepts the file; without it
  // the message read below could be empty.
  const unsigned int flags = GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR | ( mUpdate ? GDAL_OF_UPDATE : GDAL_OF_READONLY );
  GDALDatasetH ds = GDALOpenEx( uri.toUtf8().constData(), flags, nullptr, nullptr, nullptr );
  if ( !ds )
  {
    QString message = lastGdalError();
    if ( message.isEmpty() )
      message = tr( "Cannot open GDAL dataset %1" ).arg( uri );
    setLastError( tr( "Cannot open GDAL dataset" ), message );
    return false;
  }
  return initFromDataset( ds );
}

// Fills the fields that describe the raster, in an order that matters: the geotransform decides
// which view is used, and the size, extent, projection and bands are then read from that view.
// mValid is set only at the very end, so an early return never marks the provider as usable,
// though mShared already owns the handle.
bool VlmGdalProvider::initFromDataset( void *handle )
{
  const QString uri = dataSourceUri();
  GDALDatasetH ds = static_cast< GDALDatasetH >( handle );
  mShared->dataset = ds;

  // The entries are KEY=VALUE strings, and only the names are kept.
  // SUBDATASET_1_NAME=NETCDF:a.nc:t2m gives NETCDF:a.nc:t2m, and further equals signs in the name
  // survive. This comes before the band check because the error text there depends on whether
  // sub-datasets were found.
  char **subdatasets = GDALGetMetadata( ds, "SUBDATASETS" );
  for ( int i = 0; subdatasets && subdatasets[i]; ++i )
  {
    const QString item = QString::fromUtf8( subdatasets[i] );
    if ( item.contains( QLatin1String( "_NAME=" ) ) )
      mSubLayers << item.section( QLatin1Char( '=' ), 1 );
  }

  const int bands = GDALGetRasterCount( ds );
  if ( bands < 1 )
  {
    setLastError( tr( "No raster bands" ),
                  mSubLayers.isEmpty() ? tr( "The data source %1 has no raster bands" ).arg( uri )
                  : tr( "The data source %1 has sub-datasets and no bands of its own: open one of them" ).arg( uri ) );
    return false;
  }

  // A failure here means that the raster has no georeferencing, not that it is broken.
  // mHasCellInverse then stays false and a plain pixel grid is set up further down.
  bool hasGeoTransform = GDALGetGeoTransform( ds, mGeoTransform ) == CE_None;
  // Points find their cell through GDAL's inverse of the data set's own geotransform, with its
  // rounding, as gdallocationinfo finds it.
  mHasCellInverse = hasGeoTransform && GDALInvGeoTransform( mGeoTransform, mCellInverse );
  // The size of the data set itself. It can differ from mWidth and mHeight once a rotated raster
  // is shown through its warped grid, and cellBlock() and cellAt() check against these two.
  mCellCols = GDALGetRasterXSize( ds );
  mCellRows = GDALGetRasterYSize( ds );
  // Elements 2 and 4 are the rotation terms. A raster open for update keeps its own grid, because
  // write() addresses the data set's cells and the warped grid does not match them.
  if ( hasGeoTransform && ( mGeoTransform[2] != 0 || mGeoTransform[4] != 0 ) && !mUpdate )
  {
    // A rotated raster is read through a north-up warped view.
    // A rotated raster: its cells are read through the inverse of its full geotransform; the
    // north-up grid of GDAL's warped view of it gives its extent and size.
    GDALDatasetH warped = mHasCellInverse ? GDALAutoCreateWarpedVRT( ds, nullptr, nullptr, GRA_NearestNeighbour, 0.0, nullptr ) : nullptr;
    if ( warped )
    {
      mShared->warped = warped;
      mRotated = true;
      // From here on mGeoTransform describes the warped grid, while mCellInverse still belongs to
      // the data set itself. toCellSpace() depends on that difference.
      GDALGetGeoTransform( warped, mGeoTransform );
    }
  }
  GDALDatasetH view = mShared->warped ? static_cast< GDALDatasetH >( mShared->warped ) : ds;
  if ( !hasGeoTransform )
  {
    // Without georeferencing a raster is laid out one unit per pixel, its top left at the origin.
    mGeoTransform[0] = 0; mGeoTransform[1] = 1; mGeoTransform[2] = 0;
    // The negative row step keeps the grid north up: a raster of 100 rows covers y from 0 down to
    // -100.
    mGeoTransform[3] = 0; mGeoTransform[4] = 0; mGeoTransform[5] = -1;
  }
  // The copy has to be taken before the flip below changes mGeoTransform, since readView() and
  // write() learn from it which way the data set's columns and rows really run.
  std::copy( mGeoTransform, mGeoTransform + 6, mReadTransform );
  if ( !mRotated && mGeoTransform[2] == 0 && mGeoTransform[4] == 0 && ( mGeoTransform[1] < 0 || mGeoTransform[5] > 0 ) )
  {
    // Pixel sizes against north up (a south-up raster, as netCDF conversions and array
    // libraries write them, or columns to the west): the provider shows the north-up grid of
    // the same cells, and every read finds each pixel's cell through the data set's own
    // geotransform (mReadTransform), as GDAL does.
    mFlipped = true;
    // The origin moves to the opposite edge and the step changes sign. With an origin of 500, 10
    // columns and a step of -2, the origin becomes 480 and the step 2.
    if ( mGeoTransform[1] < 0 )
    {
      mGeoTransform[0] += GDALGetRasterXSize( ds ) * mGeoTransform[1];
      mGeoTransform[1] = -mGeoTransform[1];
    }
    // The same for rows: an origin of 0 with 180 rows and a step of 1 becomes an origin of 180
    // with a step of -1.
    if ( mGeoTransform[5] > 0 )
    {
      mGeoTransform[3] += GDALGetRasterYSize( ds ) * mGeoTransform[5];
      mGeoTransform[5] = -mGeoTransform[5];
    }
  }

  mWidth = GDALGetRasterXSize( view );
  mHeight = GDALGetRasterYSize( view );
  mBandCount = GDALGetRasterCount( view );
  if ( mRotated && mGeoTransform[1] > 0 && mGeoTransform[5] < 0 )
  {
    // GDAL rounds the warped view's size to the nearest pixel, which can cut up to half a
    // pixel off the rotated footprint at its right and bottom: the grid goes on, from the same
    // origin at the same resolution, until it covers every corner of the footprint.
    double maxX = mGeoTransform[0], minY = mGeoTransform[3];
    const double *gt = nullptr;
    double own[6];
    if ( GDALGetGeoTransform( ds, own ) == CE_None )
      gt = own;
    // The low bit of the counter picks the column and the other bit the row, so the corners come
    // as (0, 0), (cols, 0), (0, rows) and (cols, rows).
    for ( int corner = 0; gt && corner < 4; ++corner )
    {
      const double c = corner % 2 ? mCellCols : 0;
      const double r = corner / 2 ? mCellRows : 0;
      maxX = std::max( maxX, gt[0] + c * gt[1] + r * gt[2] );
      minY = std::min( minY, gt[3] + c * gt[4] + r * gt[5] );
    }
    // The grid can only grow here. Subtracting 1e-6 keeps rounding noise from adding a column:
    // 100.0000001 pixels stay 100, while 100.4 become 101.
    mWidth = std::max( mWidth, static_cast< int >( std::ceil( ( maxX - mGeoTransform[0] ) / mGeoTransform[1] - 1e-6 ) ) );
    mHeight = std::max( mHeight, static_cast< int >( std::ceil( ( mGeoTransform[3] - minY ) / -mGeoTransform[5] - 1e-6 ) ) );
  }
  // Refused at this point because later reads divide by the pixel sizes.
  if ( mWidth <= 0 || mHeight <= 0 || mGeoTransform[1] == 0 || mGeoTransform[5] == 0 )
  {
    setLastError( tr( "Invalid raster" ), tr( "The raster %1 has no size" ).arg( uri ) );
    return false;
  }
  const double x0 = mGeoTransform[0];
  const double y0 = mGeoTransform[3];
  const double x1 = x0 + mWidth * mGeoTransform[1];
  const double y1 = y0 + mHeight * mGeoTransform[5];
  // The corners are put in order because a rotated raster open for update keeps the signs of its
  // own pixel sizes.
  mExtent = VlmRectangle( std::min( x0, x1 ), std::min( y0, y1 ), std::max( x0, x1 ), std::max( y0, y1 ) );

  const char *wkt = GDALGetProjectionRef( view );
  if ( wkt && *wkt )
    mCrs = VlmCoordinateReferenceSystem::fromWkt( QString::fromUtf8( wkt ) );
  else
    mCrs = VlmCoordinateReferenceSystem();

  // Each list gets one entry per band, so that index bandNo - 1 fits all of them. The NaN stored
  // for a band without a no-data value is only a filler; mSrcHasNoDataValue tells whether the
  // value counts.
  for ( int b = 1; b <= mBandCount; ++b )
  {
    GDALRasterBandH band = GDALGetRasterBand( view, b );
    mGdalDataType << velmType( GDALGetRasterDataType( band ) );
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue( band, &hasNoData );
    mSrcHasNoDataValue << ( hasNoData != 0 );
    mSrcNoDataValue << ( hasNoData ? noData : std::numeric_limits<double>::quiet_NaN() );
    // Scale and offset are the data set's own (a warped view does not carry them).
    GDALRasterBandH own = b <= GDALGetRasterCount( ds ) ? GDALGetRasterBand( ds, b ) : band;
    int hasScale = 0, hasOffset = 0;
    const double scale = GDALGetRasterScale( own, &hasScale );
    const double offset = GDALGetRasterOffset( own, &hasOffset );
    // The band's mask as GDAL gives it: a mask of its own (internal, an external .msk, a
    // per-data-set mask) makes its masked cells no data; one that GDAL derives from the no-data
    // value or from an alpha band is the no-data value's or the alpha band's business.
    const int maskFlags = GDALGetMaskFlags( own );
    mMaskFlags << maskFlags;
    // A mask for the whole data set (GMF_PER_DATASET alone) or a band's own mask (no flags) passes
    // this test; the three flags named here rule a band out.
    mHasMask << ( ( maskFlags & ( GMF_ALL_VALID | GMF_ALPHA | GMF_NODATA ) ) == 0 );
    mScale << ( hasScale ? scale : 1.0 );
    mOffset << ( hasOffset ? offset : 0.0 );
    if ( mUseSrcNoDataValue.size() < b )
      mUseSrcNoDataValue << true;
  }
  mValid = true;
  mTimestamp = QDateTime::currentDateTime();
  return true;
}

// Gives a read-only provider that the caller owns. A valid provider open for reading is copied
// cheaply; an invalid one, or one open for update, leads to a fresh opening of the URI, so that a
// reader does not share a handle that is being written to.
VlmGdalProvider *VlmGdalProvider::clone() const
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid || mUpdate )
  {
    // The new provider gets a Shared of its own, so its opening needs nothing that this lock
    // guards.
    locker.unlock();
    VlmGdalProvider *provider = new VlmGdalProvider( dataSourceUri(), false );
    provider->copyBaseSettings( *this );
    return provider;
  }
  // A copy for reading (a rendering's, for instance) shares the open data set, its block cache
  // and its lock instead of opening the file again.
  VlmGdalProvider *provider = new VlmGdalProvider( *this );
  provider->copyBaseSettings( *this );
  return provider;
}

// Takes over what initFromDataset() worked out and shares the open handles, so nothing is read
// again. mUpdate is false whatever the other provider had. A field added to the class has to be
// added here as well, or copies start with its default.
VlmGdalProvider::VlmGdalProvider( const VlmGdalProvider &other )
  : VlmRasterDataProvider( other.dataSourceUri() )
  , mUpdate( false )
  , mValid( other.mValid )
  , mBandCount( other.mBandCount )
  , mWidth( other.mWidth )
  , mHeight( other.mHeight )
  , mExtent( other.mExtent )
  , mCrs( other.mCrs )
  , mGdalDataType( other.mGdalDataType )
  , mRotated( other.mRotated )
  , mHasCellInverse( other.mHasCellInverse )
  , mCellSpace( other.mCellSpace )
  , mFlipped( other.mFlipped )
  , mMaskFlags( other.mMaskFlags )
  , mHasMask( other.mHasMask )
  , mCellCols( other.mCellCols )
  , mCellRows( other.mCellRows )
  , mScale( other.mScale )
  , mOffset( other.mOffset )
  , mSubLayers( other.mSubLayers )
  , mShared( other.mShared )
{
  std::copy( other.mGeoTransform, other.mGeoTransform + 6, mGeoTransform );
  std::copy( other.mCellInverse, other.mCellInverse + 6, mCellInverse );
  std::copy( other.mReadTransform, other.mReadTransform + 6, mReadTransform );
  mSrcHasNoDataValue = other.mSrcHasNoDataValue;
  mSrcNoDataValue = other.mSrcNoDataValue;
  mUseSrcNoDataValue = other.mUseSrcNoDataValue;
  mTimestamp = other.mTimestamp;
}

// Statistics and histograms are dropped because they describe the content before the reload.
// Clones made earlier go on reading the old data set, since close() leaves it to them.
bool VlmGdalProvider::reload()
{
  QMutexLocker locker( &mShared->mutex );
  mStatistics.clear();
  mHistograms.clear();
  return open();
}

int VlmGdalProvider::capabilities() const
{
  return Size | Create | Remove | BuildPyramids | Identify | IdentifyValue;
}

// A UInt16 band with a scale of 0.1 is therefore Float64 here and still UInt16 in
// sourceDataType(). Buffers sized by this type need 8 bytes a pixel, not 2.
Velm::DataType VlmGdalProvider::dataType( int bandNo ) const
{
  // A band with a scale or an offset gives its values in double precision.
  if ( isScaled( bandNo ) )
    return Velm::Float64;
  return sourceDataType( bandNo );
}

// Band numbers start at 1, as in GDAL, while the list starts at 0.
Velm::DataType VlmGdalProvider::sourceDataType( int bandNo ) const
{
  if ( bandNo < 1 || bandNo > mGdalDataType.size() )
    return Velm::UnknownDataType;
  return mGdalDataType.at( bandNo - 1 );
}

int VlmGdalProvider::colorInterpretation( int bandNo ) const
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid || bandNo < 1 || bandNo > mBandCount )
    return VlmRaster::UndefinedColorInterpretation;
  GDALRasterBandH band = static_cast< GDALRasterBandH >( viewBand( bandNo ) );
  // A number above 16, which a newer GDAL may return, is reported as undefined instead of being
  // passed on.
  const int ci = band ? GDALGetRasterColorInterpretation( band ) : 0;
  // GDAL's colour interpretations 0 to 16 are the library's own, in the same order.
  return ci >= 0 && ci <= 16 ? ci : VlmRaster::UndefinedColorInterpretation;
}

// Band 1 speaks for the whole raster. An invalid provider gives 0, so check the result before
// dividing by it.
int VlmGdalProvider::xBlockSize() const
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid )
    return 0;
  int x = 0, y = 0;
  GDALGetBlockSize( static_cast< GDALRasterBandH >( viewBand( 1 ) ), &x, &y );
  return x;
}

int VlmGdalProvider::yBlockSize() const
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid )
    return 0;
  int x = 0, y = 0;
  GDALGetBlockSize( static_cast< GDALRasterBandH >( viewBand( 1 ) ), &x, &y );
  return y;
}

// 1 here and 0 in bandOffset() are neutral, so a band number out of range leaves values as they
// are.
double VlmGdalProvider::bandScale( int bandNo ) const
{
  return bandNo >= 1 && bandNo <= mScale.size() ? mScale.at( bandNo - 1 ) : 1.0;
}

double VlmGdalProvider::bandOffset( int bandNo ) const
{
  return bandNo >= 1 && bandNo <= mOffset.size() ? mOffset.at( bandNo - 1 ) : 0.0;
}

// Gives a band the scale and offset its stored numbers need, and the palette of a source band if
// that band is palette-indexed. A neutral scale and offset are not written at all. The result is
// false if any step that was tried failed, but a failing palette does not undo a scale already
// written.
bool VlmGdalProvider::setBandMeaning( int bandNo, double scale, double offset, const VlmGdalProvider *source, int sourceBand )
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid || !mUpdate || bandNo < 1 || bandNo > mBandCount )
    return false;
  QuietErrors quiet;
  GDALRasterBandH band = GDALGetRasterBand( static_cast< GDALDatasetH >( mShared->dataset ), bandNo );
  bool ok = true;
  if ( scale != 1.0 || offset != 0.0 )
  {
    ok = GDALSetRasterScale( band, scale ) == CE_None && GDALSetRasterOffset( band, offset ) == CE_None;
    // The lists mirror the file, so bandScale() and bandOffset() give the new values without a
    // reopening.
    if ( ok && bandNo <= mScale.size() )
    {
      mScale[bandNo - 1] = scale;
      mOffset[bandNo - 1] = offset;
    }
  }
  if ( source && source != this && source->mValid && sourceBand >= 1 && sourceBand <= source->mBandCount )
  {
    QMutexLocker sourceLocker( &source->mShared->mutex );
    GDALRasterBandH from = GDALGetRasterBand( static_cast< GDALDatasetH >( source->mShared->dataset ), sourceBand );
    GDALColorTableH table = from ? GDALGetRasterColorTable( from ) : nullptr;
    if ( table && GDALGetRasterColorInterpretation( from ) == GCI_PaletteIndex )
      ok = GDALSetRasterColorTable( band, table ) == CE_None && ok;
  }
  return ok;
}

// The text comes from the data set itself, neither from the warped view nor by way of mCrs.
QString VlmGdalProvider::projectionWkt() const
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mShared->dataset )
    return QString();
  return QString::fromUtf8( GDALGetProjectionRef( static_cast< GDALDatasetH >( mShared->dataset ) ) );
}

// Writes to the data set only; mCrs is read afresh at the next open().
bool VlmGdalProvider::setProjectionWkt( const QString &wkt )
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid || !mUpdate )
    return false;
  QuietErrors quiet;
  return GDALSetProjection( static_cast< GDALDatasetH >( mShared->dataset ), wkt.toUtf8().constData() ) == CE_None;
}

// A grid in cell units with its origin at the top left and y falling with the rows: the cell in
// column 3 and row 2 has its centre at (3.5, -2.5). It goes together with toCellSpace(), which
// turns map points into the same units.
VlmRasterSampler::Grid VlmGdalProvider::cellGrid() const
{
  VlmRasterSampler::Grid grid;
  grid.xMin = 0;
  grid.yMax = 0;
  grid.xRes = 1;
  grid.yRes = 1;
  grid.cols = mCellCols;
  grid.rows = mCellRows;
  return grid;
}

// Usable only while mHasCellInverse is true. Both results are computed before x is overwritten,
// because the row needs the old x. With an origin of (100, 200) and pixels of 10, the point (125,
// 170) gives column 2.5 and row 3, returned as x = 2.5 and y = -3.
void VlmGdalProvider::toCellSpace( double &x, double &y ) const
{
  const double col = mCellInverse[0] + mCellInverse[1] * x + mCellInverse[2] * y;
  const double row = mCellInverse[3] + mCellInverse[4] * x + mCellInverse[5] * y;
  x = col;
  y = -row;
}

// The no-data value set here is the stored, unscaled one, because raw cells are read into the
// block first and finishCells() scales them afterwards. It is left out if the band's type cannot
// represent it. The caller owns the block.
VlmRasterBlock *VlmGdalProvider::emptyCellBlock( int bandNo, int cols, int rows ) const
{
  VlmRasterBlock *out = new VlmRasterBlock( dataType( bandNo ), cols, rows );
  if ( out->isValid() && sourceHasNoDataValue( bandNo ) && useSourceNoDataValue( bandNo )
       && isRepresentable( sourceDataType( bandNo ), sourceNoDataValue( bandNo ) ) )
    out->setNoDataValue( sourceNoDataValue( bandNo ) );
  return out;
}

// The order matters: user no-data values are compared with scaled values, the ones a user gets to
// see. Both readCells() and the direct block reads of sampleBlocks() end with this step.
void VlmGdalProvider::finishCells( int bandNo, VlmRasterBlock &block ) const
{
  if ( isScaled( bandNo ) )
    block.applyScaleOffset( bandScale( bandNo ), bandOffset( bandNo ) );
  block.applyNoDataValues( userNoDataValues( bandNo ) );
}

// Reads a window of the data set's own cells into a block of the output size; GDAL resamples when
// the two differ. The window is not checked here, so callers must keep it inside the raster. The
// result is never null: a failed read gives an invalid block that carries the error.
VlmRasterBlock *VlmGdalProvider::readCells( int bandNo, int col0, int row0, int cols, int rows, int outCols, int outRows )
{
  std::unique_ptr< VlmRasterBlock > out( emptyCellBlock( bandNo, outCols, outRows ) );
  if ( !out->isValid() )
    return out.release();
  {
    // This scope releases the lock before finishCells(), which works on the block alone. The mask
    // read further down takes it again.
    QMutexLocker locker( &mShared->mutex );
    QuietErrors quiet;
    GDALRasterBandH band = GDALGetRasterBand( static_cast< GDALDatasetH >( mShared->dataset ), bandNo );
    if ( GDALRasterIO( band, GF_Read, col0, row0, cols, rows, out->bits(), out->width(), out->height(),
                       static_cast< GDALDataType >( gdalType( out->dataType() ) ), 0, 0 ) != CE_None )
    {
      setLastError( tr( "Cannot read raster data" ), lastGdalError() );
      out->setValid( false );
      out->setError( mError );
      return out.release();
    }
  }
  finishCells( bandNo, *out );
  if ( hasMask( bandNo ) )
  {
    // The band's mask over the same cells: masked cells are no data.
    std::vector<unsigned char> mask( static_cast< size_t >( out->width() ) * out->height(), 255 );
    QMutexLocker locker( &mShared->mutex );
    QuietErrors quiet;
    GDALRasterBandH band = GDALGetMaskBand( GDALGetRasterBand( static_cast< GDALDatasetH >( mShared->dataset ), bandNo ) );
    if ( GDALRasterIO( band, GF_Read, col0, row0, cols, rows, mask.data(), out->width(), out->height(), GDT_Byte, 0, 0 ) != CE_None )
    {
      setLastError( tr( "Cannot read raster data" ), lastGdalError() );
      out->setValid( false );
      out->setError( mError );
      return out.release();
    }
    // The mask was read with the same window and output size, so entry i belongs to pixel i of the
    // block.
    for ( size_t i = 0; i < mask.size(); ++i )
      if ( mask[i] == 0 )
        out->setIsNoData( static_cast< quint64 >( i ) );
  }
  return out.release();
}

// The checked way into readCells(). A window that reaches outside the raster is not clipped but
// answered with an invalid block of at least 1 x 1 pixel, which the caller owns like any other
// result.
VlmRasterBlock *VlmGdalProvider::cellBlock( int bandNo, const VlmRasterSampler::Window &window )
{
  const int width = std::max( 1, window.width() ), height = std::max( 1, window.height() );
  if ( !mValid || bandNo < 1 || bandNo > mBandCount || window.cols <= 0 || window.rows <= 0 || window.col0 < 0 || window.row0 < 0
       || window.col0 + window.cols > mCellCols || window.row0 + window.rows > mCellRows )
  {
    VlmRasterBlock *out = new VlmRasterBlock( dataType( bandNo ), width, height );
    out->setValid( false );
    return out;
  }
  return readCells( bandNo, window.col0, window.row0, window.cols, window.rows, width, height );
}

// Shows a sample of the band's cells to the visitor: a single block if an overview is large
// enough, otherwise a regular choice of native blocks. A failed read ends the run with false,
// possibly after some blocks have been visited. Each block is gone once the visitor returns, so
// anything to be kept must be copied.
bool VlmGdalProvider::sampleBlocks( int bandNo, qint64 sampleSize, const std::function<void( const VlmRasterBlock & )> &visit )
{
  if ( !mValid || bandNo < 1 || bandNo > mBandCount || mCellCols <= 0 || mCellRows <= 0 )
    return false;
  int blockXSize = 0, blockYSize = 0, overviewCols = 0, overviewRows = 0;
  bool interleaved = false;
  {
    QMutexLocker locker( &mShared->mutex );
    QuietErrors quiet;
    GDALDatasetH ds = static_cast< GDALDatasetH >( mShared->dataset );
    GDALRasterBandH band = GDALGetRasterBand( ds, bandNo );
    GDALGetBlockSize( band, &blockXSize, &blockYSize );
    // the bands of a block share its bytes in the file: GDAL's cache keeps the others' share
    const char *interleave = GDALGetMetadataItem( ds, "INTERLEAVE", "IMAGE_STRUCTURE" );
    interleaved = GDALGetRasterCount( ds ) > 1 && interleave && EQUAL( interleave, "PIXEL" );
    // Finds the smallest overview that still has sampleSize cells. For a sample of 1,000,000 and
    // overviews 2500, 1250 and 625 pixels square, the one of 1250 is taken with 1,562,500 cells,
    // as 625 squared is only 390,625.
    double best = static_cast< double >( mCellCols ) * mCellRows;
    const int overviews = GDALGetOverviewCount( band );
    for ( int i = 0; i < overviews; ++i )
    {
      GDALRasterBandH ov = GDALGetOverview( band, i );
      if ( !ov )
        continue;
      const double cells = static_cast< double >( GDALGetRasterBandXSize( ov ) ) * GDALGetRasterBandYSize( ov );
      if ( cells >= static_cast< double >( sampleSize ) && cells < best )
      {
        best = cells;
        overviewCols = GDALGetRasterBandXSize( ov );
        overviewRows = GDALGetRasterBandYSize( ov );
      }
    }
  }
  if ( overviewCols > 0 && overviewRows > 0 )
  {
    // the whole data set into a buffer of the overview's size: GDAL reads it from the overview
    std::unique_ptr< VlmRasterBlock > out( readCells( bandNo, 0, 0, mCellCols, mCellRows, overviewCols, overviewRows ) );
    if ( !out->isValid() )
      return false;
    visit( *out );
    return true;
  }
  if ( blockXSize <= 0 || blockYSize <= 0 )
    return false;
  // Rounded up, so that partly filled blocks at the edge count: 1000 columns in blocks of 256 make
  // 4 blocks a row.
  const qint64 perRow = ( mCellCols + blockXSize - 1 ) / blockXSize;
  const qint64 perColumn = ( mCellRows + blockYSize - 1 ) / blockYSize;
  const qint64 blocks = perRow * perColumn;
  // The square root serves as the step, which makes the number of blocks read about the same. With
  // 4 x 4 blocks the step is 4, equal to a row, so it is raised to 5 and blocks 0, 5, 10 and 15
  // along the diagonal are read.
  qint64 rate = std::max< qint64 >( 1, static_cast< qint64 >( std::sqrt( static_cast< double >( blocks ) ) ) );
  // a square raster would otherwise be sampled in its first column of blocks only
  if ( rate == perRow && perRow > 1 )
    ++rate;
  for ( qint64 i = 0; i < blocks; i += rate )
  {
    const qint64 by = i / perRow;
    const qint64 bx = i % perRow;
    VlmRasterSampler::Window window;
    window.col0 = static_cast< int >( bx * blockXSize );
    window.row0 = static_cast< int >( by * blockYSize );
    // Blocks at the edge are cut to the raster: with 1000 columns and blocks of 256, the fourth
    // starts at 768 and keeps 232 columns.
    window.cols = std::min( blockXSize, mCellCols - window.col0 );
    window.rows = std::min( blockYSize, mCellRows - window.row0 );
    std::unique_ptr< VlmRasterBlock > cells;
    // Edge blocks go through cellBlock() instead, because GDALReadBlock() fills a full block
    // however little of it lies inside the raster. Bands with a mask do so as well, since the
    // direct read does not apply one.
    if ( !interleaved && !hasMask( bandNo ) && window.cols == blockXSize && window.rows == blockYSize && sourceDataType( bandNo ) == dataType( bandNo ) )
    {
      // a whole block straight from the driver into the block: it does not stay in GDAL's cache
      cells.reset( emptyCellBlock( bandNo, blockXSize, blockYSize ) );
      if ( !cells->isValid() )
        return false;
      {
        QMutexLocker locker( &mShared->mutex );
        QuietErrors quiet;
        GDALRasterBandH band = GDALGetRasterBand( static_cast< GDALDatasetH >( mShared->dataset ), bandNo );
        if ( GDALReadBlock( band, static_cast< int >( bx ), static_cast< int >( by ), cells->bits() ) != CE_None )
          return false;
      }
      finishCells( bandNo, *cells );
    }
    else
      cells.reset( cellBlock( bandNo, window ) );
    if ( !cells || !cells->isValid() )
      return false;
    visit( *cells );
  }
  return true;
}

// Rasters that are not rotated are read by the base class and get the band's mask on top; rotated
// ones are sampled here from their own cells. The caller owns the block. If the mask cannot be
// read, the block becomes invalid rather than showing masked cells as data.
VlmRasterBlock *VlmGdalProvider::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  if ( !mRotated || width <= 0 || height <= 0 || bandNo < 1 || bandNo > mBandCount )
  {
    std::unique_ptr< VlmRasterBlock > out( VlmRasterDataProvider::block( bandNo, extent, width, height, feedback ) );
    if ( out && out->isValid() && hasMask( bandNo ) && extent.intersects( mExtent ) && !applyViewMask( bandNo, extent, *out ) )
    {
      out->setValid( false );
      out->setError( mError );
    }
    return out.release();
  }

  // Each pixel takes the cell of the data set that contains its centre, through the inverse of
  // the full geotransform: pixels outside the rotated footprint hold no data.
  std::unique_ptr< VlmRasterBlock > out( new VlmRasterBlock( dataType( bandNo ), width, height ) );
  if ( !out->isValid() || out->isEmpty() )
    return out.release();
  if ( sourceHasNoDataValue( bandNo ) && useSourceNoDataValue( bandNo ) && isRepresentable( sourceDataType( bandNo ), sourceNoDataValue( bandNo ) ) )
  {
    out->setNoDataValue( sourceNoDataValue( bandNo ) );
    // The block holds scaled values, so the no-data value is scaled too: -9999 with a scale of 0.1
    // and an offset of 5 becomes -994.9.
    if ( isScaled( bandNo ) )
      out->setNoDataValue( sourceNoDataValue( bandNo ) * bandScale( bandNo ) + bandOffset( bandNo ) );
  }
  std::vector<double> xs, ys;
  VlmRasterSampler::pixelCentres( extent, width, height, xs, ys );
  VlmRectangle found;
  found.setMinimal();
  for ( size_t i = 0; i < xs.size(); ++i )
  {
    // The centres are changed to cell units in place, and the rectangle grows to enclose them, so
    // that only the cells under the request are read.
    toCellSpace( xs[i], ys[i] );
    found.setXMinimum( std::min( found.xMinimum(), xs[i] ) );
    found.setXMaximum( std::max( found.xMaximum(), xs[i] ) );
    found.setYMinimum( std::min( found.yMinimum(), ys[i] ) );
    found.setYMaximum( std::max( found.yMaximum(), ys[i] ) );
  }
  const VlmRasterSampler::Grid grid = cellGrid();
  VlmRasterSampler::Window window;
  // The limit on cells is 16 per pixel but at least four million: a request of 100 x 100 pixels
  // gets 4,000,000 and one of 1000 x 1000 gets 16,000,000. A false result is taken to mean that
  // nothing lies under the request, and the whole block becomes no data.
  if ( !VlmRasterSampler::window( grid, found, 0, std::max( 16.0 * width * height, 4.0e6 ), window ) )
  {
    out->setIsNoData();
    return out.release();
  }
  std::unique_ptr< VlmRasterBlock > cells( cellBlock( bandNo, window ) );
  if ( !cells || !cells->isValid() )
  {
    out->setValid( false );
    out->setError( mError );
    return out.release();
  }
  if ( cells->hasNoDataValue() )
    out->setNoDataValue( cells->noDataValue() );
  // The coordinates are in cell units by now, which is why cellGrid() describes the cells and not
  // the extent in map units.
  VlmRasterSampler::sample( *cells, grid, window, xs.data(), ys.data(), *out, VlmRasterSampler::Nearest );
  return out.release();
}

// Changes col and row only when this path succeeds. Without an inverse the base class finds the
// cell instead.
bool VlmGdalProvider::cellAt( const VlmPointXY &point, int &col, int &row ) const
{
  if ( !mHasCellInverse )
    return VlmRasterDataProvider::cellAt( point, col, row );
  // As gdallocationinfo: the floor of the fractional column and row of the inverse geotransform.
  double x = point.x(), y = point.y();
  toCellSpace( x, y );
  const double c = std::floor( x );
  const double r = std::floor( -y );
  // The negated form also turns away NaN, and testing before the casts matters because converting
  // a double beyond the range of int is undefined.
  if ( !( c >= 0 && c < mCellCols && r >= 0 && r < mCellRows ) )
    return false;
  col = static_cast< int >( c );
  row = static_cast< int >( r );
  return true;
}

// Returns NaN and sets ok to false for a point outside the raster, a no-data cell or a failed
// read; ok may be null. On the path handled here the value comes from a window of exactly one
// cell, and the bounding box, size and resolution arguments play no part.
double VlmGdalProvider::sample( const VlmPointXY &point, int band, bool *ok, const VlmRectangle &boundingBox, int width, int height, int dpi )
{
  // A rotated or flipped raster takes the cell of the data set's own geotransform, as
  // gdallocationinfo does (the north-up grid around it may put a point on an edge in the other cell).
  if ( !mRotated && !( mFlipped && mHasCellInverse ) )
    return VlmRasterDataProvider::sample( point, band, ok, boundingBox, width, height, dpi );
  if ( ok )
    *ok = false;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  int col = 0, row = 0;
  if ( band < 1 || band > mBandCount || !cellAt( point, col, row ) )
    return nan;
  VlmRasterSampler::Window window;
  window.col0 = col;
  window.row0 = row;
  window.cols = window.rows = 1;
  std::unique_ptr< VlmRasterBlock > b( cellBlock( band, window ) );
  if ( !b || !b->isValid() || b->isNoData( 0ULL ) )
    return nan;
  if ( ok )
    *ok = true;
  return b->value( 0ULL );
}

// Describes the grid shown to callers, which for a flipped or rotated raster is not the data set's
// own transform.
QVector<double> VlmGdalProvider::geoTransform() const
{
  return QVector<double>( { mGeoTransform[0], mGeoTransform[1], mGeoTransform[2], mGeoTransform[3], mGeoTransform[4], mGeoTransform[5] } );
}

// The list is empty for a band without a palette as well as for a band number out of range.
QList<QPair<int, QColor> > VlmGdalProvider::paletteEntries( int bandNo ) const
{
  QMutexLocker locker( &mShared->mutex );
  QList<QPair<int, QColor> > entries;
  if ( !mValid || bandNo < 1 || bandNo > mBandCount )
    return entries;
  GDALColorTableH table = GDALGetRasterColorTable( GDALGetRasterBand( static_cast< GDALDatasetH >( mShared->dataset ), bandNo ) );
  if ( !table )
    return entries;
  const int count = GDALGetColorEntryCount( table );
  for ( int i = 0; i < count; ++i )
  {
    const GDALColorEntry *e = GDALGetColorEntry( table, i );
    // The four components go in as red, green, blue and alpha, their order in an RGB palette of
    // GDAL.
    if ( e )
      entries << qMakePair( i, QColor( e->c1, e->c2, e->c3, e->c4 ) );
  }
  return entries;
}

// Takes no lock of its own, because paletteEntries() holds the mutex while it reads. Each label is
// simply the cell value as text.
QList<VlmColorRampShader::ColorRampItem> VlmGdalProvider::colorTable( int bandNo ) const
{
  QList<VlmColorRampShader::ColorRampItem> items;
  const QList<QPair<int, QColor> > entries = paletteEntries( bandNo );
  for ( const QPair<int, QColor> &e : entries )
    items << VlmColorRampShader::ColorRampItem( e.first, e.second, QString::number( e.first ) );
  return items;
}

QString VlmGdalProvider::htmlMetadata()
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid )
    return QString();
  GDALDatasetH ds = static_cast< GDALDatasetH >( mShared->dataset );
  QString html = QStringLiteral( "<table>" );
  // Both texts go into a single arg() call, so that a %1 inside a value is not mistaken for a
  // placeholder. Text from GDAL is escaped so that markup in it appears as text.
  html += QStringLiteral( "<tr><td>%1</td><td>%2</td></tr>" ).arg( tr( "GDAL Driver Description" ), QString::fromUtf8( GDALGetDriverShortName( GDALGetDatasetDriver( ds ) ) ).toHtmlEscaped() );
  html += QStringLiteral( "<tr><td>%1</td><td>%2</td></tr>" ).arg( tr( "GDAL Driver Metadata" ), QString::fromUtf8( GDALGetDriverLongName( GDALGetDatasetDriver( ds ) ) ).toHtmlEscaped() );
  html += QStringLiteral( "<tr><td>%1</td><td>%2 x %3 x %4</td></tr>" ).arg( tr( "Dimensions" ) ).arg( mWidth ).arg( mHeight ).arg( mBandCount );
  char **md = GDALGetMetadata( ds, nullptr );
  for ( int i = 0; md && md[i]; ++i )
    html += QStringLiteral( "<tr><td colspan=\"2\">%1</td></tr>" ).arg( QString::fromUtf8( md[i] ).toHtmlEscaped() );
  html += QStringLiteral( "</table>" );
  return html;
}

// Copies one native block as it is stored: nothing is turned, scaled or masked. The buffer must
// have room for a full block, also at the edge of the raster.
bool VlmGdalProvider::readBlock( int bandNo, int xBlock, int yBlock, void *data )
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid || bandNo < 1 || bandNo > mBandCount || !data )
    return false;
  GDALDatasetH view = static_cast< GDALDatasetH >( mShared->warped ? mShared->warped : mShared->dataset );
  QuietErrors quiet;
  return GDALReadBlock( GDALGetRasterBand( view, bandNo ), xBlock, yBlock, data ) == CE_None;
}

// Fills width x height pixels, north row first, in the type that dataType() reports. The numbers
// are still the stored ones, as no scale is applied here. Pixels beyond the raster keep what the
// caller put there. The mutex is taken here because readView() expects it to be held.
bool VlmGdalProvider::readBlock( int bandNo, const VlmRectangle &viewExtent, int width, int height, void *data, VlmRasterBlockFeedback *feedback )
{
  if ( !mValid || bandNo < 1 || bandNo > mBandCount || !data || width <= 0 || height <= 0 )
    return false;
  if ( feedback && feedback->isCanceled() )
    return false;
  const Velm::DataType type = dataType( bandNo );
  const int typeSize = VlmRasterBlock::typeSize( type );
  if ( typeSize <= 0 || viewExtent.width() <= 0 || viewExtent.height() <= 0 )
    return false;
  QMutexLocker locker( &mShared->mutex );
  return readView( viewBand( bandNo ), gdalType( type ), typeSize, viewExtent, width, height, data );
}

// Call with the mutex held. Chooses the band for reads by extent: the warped one for a rotated
// raster, but the data set's own for a cellSpaceView(), although that copy shares the warped
// handle. Null for a band number out of range.
void *VlmGdalProvider::viewBand( int bandNo ) const
{
  GDALDatasetH view = static_cast< GDALDatasetH >( mShared->warped && !mCellSpace ? mShared->warped : mShared->dataset );
  return view && bandNo >= 1 && bandNo <= GDALGetRasterCount( view ) ? GDALGetRasterBand( view, bandNo ) : nullptr;
}

namespace
{
  // Reverses the order of the pixels of each row (columns) or of the rows of a region of a buffer.
  void flipRegion( char *first, int cols, int rows, int typeSize, qint64 lineBytes, bool flipColumns, bool flipRows )
  {
    // One buffer serves both passes, holding a single pixel while columns are swapped and a row
    // while rows are. Rows are lineBytes apart, which may be more than the region's own width, so
    // pixels beside the region stay untouched. The middle one of an odd count stays in place.
    std::vector<char> tmp( static_cast< size_t >( std::max( cols * typeSize, typeSize ) ) );
    if ( flipColumns )
    {
      for ( int j = 0; j < rows; ++j )
      {
        char *row = first + j * lineBytes;
        for ( int i = 0, k = cols - 1; i < k; ++i, --k )
        {
          std::memcpy( tmp.data(), row + static_cast< qint64 >( i ) * typeSize, typeSize );
          std::memcpy( row + static_cast< qint64 >( i ) * typeSize, row + static_cast< qint64 >( k ) * typeSize, typeSize );
          std::memcpy( row + static_cast< qint64 >( k ) * typeSize, tmp.data(), typeSize );
        }
      }
    }
    if ( flipRows )
    {
      const size_t bytes = static_cast< size_t >( cols ) * typeSize;
      for ( int j = 0, k = rows - 1; j < k; ++j, --k )
      {
        std::memcpy( tmp.data(), first + j * lineBytes, bytes );
        std::memcpy( first + j * lineBytes, first + k * lineBytes, bytes );
        std::memcpy( first + k * lineBytes, tmp.data(), bytes );
      }
    }
  }
}

// Gives each pixel the cell under its centre, by one of three routes: straight into the buffer
// when pixels and cells match one to one, through a temporary buffer for a moderate number of
// cells, or by GDAL's own resampling when there are far more. The caller holds the mutex. An
// extent that misses the raster counts as success and leaves the data untouched.
bool VlmGdalProvider::readView( void *bandHandle, int gdalDataType, int typeSize, const VlmRectangle &viewExtent, int width, int height, void *data )
{
  GDALRasterBandH band = static_cast< GDALRasterBandH >( bandHandle );
  if ( !band )
    return false;
  // The cell under each pixel centre, as GDAL's inverse geotransform gives it (of the data set
  // read, whatever the signs of its pixel sizes); pixels whose centre is outside the raster are
  // left alone (the caller marks them as no data).
  const double *gt = mReadTransform;
  // the size of the band read (the grid of a rotated raster's view may reach beyond its warped view)
  const int bandCols = GDALGetRasterBandXSize( band );
  const int bandRows = GDALGetRasterBandYSize( band );
  const double dstXRes = viewExtent.width() / width;
  const double dstYRes = viewExtent.height() / height;
  std::vector<int> cols( width ), rows( height );
  // The limits start out reversed, so that the first hit replaces them. If no column hits, dstW
  // ends up as -width and the function returns early.
  int dstLeft = width, dstRight = 0, dstTop = height, dstBottom = 0;
  int ix = bandCols, ixLast = -1, iy = bandRows, iyLast = -1;
  for ( int i = 0; i < width; ++i )
  {
    // With cells of 10 from x = 100 and pixels of 5 from the same edge, the centres 102.5 and
    // 107.5 fall in cell 0 and 112.5 in cell 1. The added 1e-10 keeps a centre that lies on a cell
    // edge from slipping into the cell before through rounding.
    const double c = std::floor( ( viewExtent.xMinimum() + ( i + 0.5 ) * dstXRes - gt[0] ) / gt[1] + 1e-10 );
    cols[i] = c >= 0 && c < bandCols ? static_cast< int >( c ) : -1;
    if ( cols[i] >= 0 )
    {
      dstLeft = std::min( dstLeft, i );
      dstRight = std::max( dstRight, i + 1 );
      ix = std::min( ix, cols[i] );
      ixLast = std::max( ixLast, cols[i] );
    }
  }
  for ( int j = 0; j < height; ++j )
  {
    // A north-up gt[5] is negative, so the quotient grows downwards. For a south-up raster it is
    // positive, and the row numbers fall as j rises.
    const double r = std::floor( ( viewExtent.yMaximum() - ( j + 0.5 ) * dstYRes - gt[3] ) / gt[5] + 1e-10 );
    rows[j] = r >= 0 && r < bandRows ? static_cast< int >( r ) : -1;
    if ( rows[j] >= 0 )
    {
      dstTop = std::min( dstTop, j );
      dstBottom = std::max( dstBottom, j + 1 );
      iy = std::min( iy, rows[j] );
      iyLast = std::max( iyLast, rows[j] );
    }
  }
  const int dstW = dstRight - dstLeft;
  const int dstH = dstBottom - dstTop;
  if ( dstW <= 0 || dstH <= 0 )
    return true;
  // Works in either direction, because the smallest and largest cell numbers were collected rather
  // than the first and last.
  const int iw = ixLast - ix + 1;
  const int ih = iyLast - iy + 1;
  if ( iw <= 0 || ih <= 0 )
    return true;
  // Columns or rows that run against the block's (a south-up raster's rows).
  const bool flipColumns = gt[1] < 0;
  const bool flipRows = gt[5] > 0;

  const GDALDataType gtype = static_cast< GDALDataType >( gdalDataType );
  char *out = static_cast< char * >( data );
  QuietErrors quiet;
  CPLErr err = CE_None;
  // Computed as a double, since the product of two large int values could overflow.
  const double cells = static_cast< double >( iw ) * ih;
  // Stays true only if each pixel takes the very next cell in both directions; then there is
  // nothing to resample or turn.
  bool aligned = !flipColumns && !flipRows && iw == dstW && ih == dstH;
  for ( int i = dstLeft; aligned && i < dstRight; ++i )
    aligned = cols[i] == ix + ( i - dstLeft );
  for ( int j = dstTop; aligned && j < dstBottom; ++j )
    aligned = rows[j] == iy + ( j - dstTop );
  if ( aligned )
  {
    // One pixel a cell, in order: straight into the block.
    char *target = out + ( static_cast< qint64 >( dstTop ) * width + dstLeft ) * typeSize;
    // The pixel and line spacings let GDAL fill just a part of the block. With a width of 100,
    // dstTop 2 and dstLeft 5, the first cell lands on pixel 205.
    err = GDALRasterIO( band, GF_Read, ix, iy, iw, ih, target, iw, ih, gtype, typeSize, width * typeSize );
  }
  else if ( cells <= std::max( 16.0 * dstW * dstH, 4.0e6 ) )
  {
    // The cells at their own resolution, then each pixel takes its own cell.
    std::vector<char> buffer( static_cast< size_t >( cells ) * typeSize );
    // The condition above bounds this buffer: at the floor of four million cells, Float64 values
    // take 32 million bytes.
    err = GDALRasterIO( band, GF_Read, ix, iy, iw, ih, buffer.data(), iw, ih, gtype, 0, 0 );
    if ( err == CE_None )
    {
      for ( int j = dstTop; j < dstBottom; ++j )
      {
        if ( rows[j] < 0 )
          continue;
        // rows and cols hold cell numbers of the band, so iy and ix are subtracted to find the
        // place in the buffer.
        const char *srcRow = buffer.data() + static_cast< size_t >( rows[j] - iy ) * iw * typeSize;
        char *dstRow = out + static_cast< size_t >( j ) * width * typeSize;
        for ( int i = dstLeft; i < dstRight; ++i )
          if ( cols[i] >= 0 )
            std::memcpy( dstRow + static_cast< size_t >( i ) * typeSize, srcRow + static_cast< size_t >( cols[i] - ix ) * typeSize, typeSize );
      }
    }
  }
  else
  {
    // Far more cells than pixels: GDAL's own nearest-neighbour reading of the window of the
    // pixels inside, from the first pixel's left edge to the last one's right edge (clipped),
    // turned round afterwards where the data set's columns or rows run the other way.
    const double xa = ( viewExtent.xMinimum() + dstLeft * dstXRes - gt[0] ) / gt[1];
    const double xb = ( viewExtent.xMinimum() + dstRight * dstXRes - gt[0] ) / gt[1];
    const double ya = ( viewExtent.yMaximum() - dstTop * dstYRes - gt[3] ) / gt[5];
    const double yb = ( viewExtent.yMaximum() - dstBottom * dstYRes - gt[3] ) / gt[5];
    // On an axis that runs backwards xa is the larger of the two, so they are put in order before
    // being clipped to the band.
    double sx = std::min( xa, xb ), sy = std::min( ya, yb );
    const double sx1 = std::min( static_cast< double >( bandCols ), std::max( xa, xb ) );
    const double sy1 = std::min( static_cast< double >( bandRows ), std::max( ya, yb ) );
    sx = std::max( 0.0, sx );
    sy = std::max( 0.0, sy );
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG( extra );
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    // Tells GDAL to use the fractional window set below and not just the whole-cell one, so that
    // pixels keep their place when the extent cuts through cells.
    extra.bFloatingPointWindowValidity = TRUE;
    extra.dfXOff = sx;
    extra.dfYOff = sy;
    extra.dfXSize = sx1 - sx;
    extra.dfYSize = sy1 - sy;
    // The whole-cell window has to enclose the fractional one: from 10.4 to 20.2 it starts at 10
    // and is 11 cells wide. The 1e-6 keeps an end of 20.0000001 from taking in another cell, and
    // the width never drops below 1.
    const int wx = static_cast< int >( std::floor( sx ) );
    const int wy = static_cast< int >( std::floor( sy ) );
    const int ww = std::max( 1, std::min( bandCols - wx, static_cast< int >( std::ceil( sx1 - 1e-6 ) ) - wx ) );
    const int wh = std::max( 1, std::min( bandRows - wy, static_cast< int >( std::ceil( sy1 - 1e-6 ) ) - wy ) );
    char *target = out + ( static_cast< qint64 >( dstTop ) * width + dstLeft ) * typeSize;
    err = GDALRasterIOEx( band, GF_Read, wx, wy, ww, wh, target, dstW, dstH, gtype, typeSize,
                          static_cast< GSpacing >( width ) * typeSize, &extra );
    // GDAL has filled the region in the order of the data set's cells, so only that region is
    // turned, not the whole block.
    if ( err == CE_None && ( flipColumns || flipRows ) )
      flipRegion( target, dstW, dstH, typeSize, static_cast< qint64 >( width ) * typeSize, flipColumns, flipRows );
  }
  if ( err != CE_None )
  {
    setLastError( tr( "Cannot read raster data" ), lastGdalError() );
    return false;
  }
  return true;
}

// Marks the masked pixels of a block that was read for the same extent. The mask goes through
// readView() at the block's size, so it follows the same rule for finding cells as the values.
// True also means that there was nothing to do; false means that the mask could not be read.
bool VlmGdalProvider::applyViewMask( int bandNo, const VlmRectangle &viewExtent, VlmRasterBlock &block )
{
  if ( !hasMask( bandNo ) || !block.isValid() || block.isEmpty() || viewExtent.width() <= 0 || viewExtent.height() <= 0 )
    return true;
  // Pixels that readView() leaves alone (beyond the raster) keep 255: they are no data already.
  std::vector<unsigned char> mask( static_cast< size_t >( block.width() ) * block.height(), 255 );
  {
    QMutexLocker locker( &mShared->mutex );
    GDALRasterBandH band = static_cast< GDALRasterBandH >( viewBand( bandNo ) );
    if ( !band || !readView( GDALGetMaskBand( band ), GDT_Byte, 1, viewExtent, block.width(), block.height(), mask.data() ) )
      return false;
  }
  for ( size_t i = 0; i < mask.size(); ++i )
    if ( mask[i] == 0 )
      block.setIsNoData( static_cast< quint64 >( i ) );
  return true;
}

// A band number out of range, 0 included, gives false through the default of value().
bool VlmGdalProvider::hasMask( int bandNo ) const
{
  return mHasMask.value( bandNo - 1, false );
}

// The raw GDAL flags from which mHasMask was derived. The 0 given for a band out of range is also
// what GDAL reports for a band with its own mask, so check the number first.
int VlmGdalProvider::maskFlags( int bandNo ) const
{
  return mMaskFlags.value( bandNo - 1, 0 );
}

// Gives a read-only copy, owned by the caller, that is addressed in cells: x runs from 0 to the
// column count and y from 0 down to minus the row count, so (3.5, -2.5) is column 3, row 2.
// mCellSpace makes viewBand() read the data set's own band. mHasCellInverse is cleared because
// that inverse expects map coordinates, which this copy no longer uses.
VlmGdalProvider *VlmGdalProvider::cellSpaceView() const
{
  QMutexLocker locker( &mShared->mutex );
  VlmGdalProvider *view = new VlmGdalProvider( *this );
  view->copyBaseSettings( *this );
  view->mCellSpace = true;
  view->mRotated = false;
  view->mFlipped = false;
  view->mHasCellInverse = false;
  view->mWidth = mCellCols;
  view->mHeight = mCellRows;
  const double cellSpace[6] = { 0, 1, 0, 0, 0, -1 };
  std::copy( cellSpace, cellSpace + 6, view->mGeoTransform );
  std::copy( cellSpace, cellSpace + 6, view->mReadTransform );
  view->mExtent = VlmRectangle( 0, -mCellRows, mCellCols, 0 );
  return view;
}

// Describes levels and tells which exist already, without building any. With no factors given, a
// raster of 2000 x 600 gets 2 and 4: at 8 both sides, 250 and 75, are below 256.
QList<VlmRasterPyramid> VlmGdalProvider::buildPyramidList( const QList<int> &overviewList )
{
  QMutexLocker locker( &mShared->mutex );
  QList<VlmRasterPyramid> list;
  if ( !mValid )
    return list;
  QList<int> factors = overviewList;
  if ( factors.isEmpty() )
  {
    // Halve the raster until it fits in a tile of 256 pixels.
    for ( int f = 2; mWidth / f >= 256 || mHeight / f >= 256; f *= 2 )
      factors << f;
    if ( factors.isEmpty() )
      factors << 2;
  }
  GDALRasterBandH band = GDALGetRasterBand( static_cast< GDALDatasetH >( mShared->dataset ), 1 );
  const int existing = GDALGetOverviewCount( band );
  for ( int f : std::as_const( factors ) )
  {
    if ( f <= 0 )
      continue;
    VlmRasterPyramid p;
    p.level = f;
    // Sizes are rounded up, so 1001 columns at factor 2 make 501.
    p.xDim = static_cast< int >( std::ceil( mWidth / static_cast< double >( f ) ) );
    p.yDim = static_cast< int >( std::ceil( mHeight / static_cast< double >( f ) ) );
    for ( int i = 0; i < existing; ++i )
    {
      GDALRasterBandH ov = GDALGetOverview( band, i );
      // GDAL rounds overview sizes either way; a difference of one pixel is the same level.
      if ( ov && std::abs( GDALGetRasterBandXSize( ov ) - p.xDim ) <= 1 && std::abs( GDALGetRasterBandYSize( ov ) - p.yDim ) <= 1 )
        p.exists = true;
    }
    list << p;
  }
  return list;
}

namespace
{
  // GDAL calls this with complete going from 0 to 1. Returning FALSE stops the build, which
  // buildPyramids() then reports as cancelled. The feedback may be null, and then the build simply
  // goes on.
  int CPL_STDCALL pyramidProgress( double complete, const char *, void *data )
  {
    VlmRasterBlockFeedback *feedback = static_cast< VlmRasterBlockFeedback * >( data );
    if ( !feedback )
      return TRUE;
    feedback->setProgress( complete * 100 );
    return feedback->isCanceled() ? FALSE : TRUE;
  }
}

// Builds the levels marked for building and returns an empty string on success or an error code.
// Level 1 is skipped, since it is the raster at full size. Having nothing to build counts as
// success. The mutex is held during the build, so reads by clones wait for it.
QString VlmGdalProvider::buildPyramids( const QList<VlmRasterPyramid> &pyramidList, const QString &resamplingMethod, VlmRaster::RasterPyramidsFormat format,
                                        const QStringList &configOptions, VlmRasterBlockFeedback *feedback )
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid )
    return QStringLiteral( "ERROR_VALIDATE" );
  QVector<int> levels;
  for ( const VlmRasterPyramid &p : pyramidList )
    if ( p.build && p.level > 1 )
      levels << p.level;
  if ( levels.isEmpty() )
    return QString();

  const QString method = resamplingMethod.isEmpty() ? QStringLiteral( "NEAREST" ) : resamplingMethod.toUpper();
  static const QStringList known = { QStringLiteral( "NEAREST" ), QStringLiteral( "AVERAGE" ), QStringLiteral( "GAUSS" ), QStringLiteral( "CUBIC" ),
                                     QStringLiteral( "CUBICSPLINE" ), QStringLiteral( "LANCZOS" ), QStringLiteral( "MODE" ), QStringLiteral( "NONE" ),
                                     QStringLiteral( "BILINEAR" ), QStringLiteral( "AVERAGE_MAGPHASE" ) };
  // Checked before any configuration option is changed, so this return has nothing to put back.
  if ( !known.contains( method ) )
    return QStringLiteral( "ERROR_VALIDATE" );

  // Configuration options ("KEY=VALUE") apply for this call only.
  QList<QPair<QByteArray, QByteArray> > saved;
  for ( const QString &opt : configOptions )
  {
    const int eq = opt.indexOf( QLatin1Char( '=' ) );
    // Skips an entry without an equals sign and one with nothing before it.
    if ( eq <= 0 )
      continue;
    const QByteArray key = opt.left( eq ).trimmed().toUtf8();
    const char *old = CPLGetThreadLocalConfigOption( key.constData(), nullptr );
    // A null byte array records that the option was not set, which the restoring loop below tells
    // apart from an option set to empty text.
    saved << qMakePair( key, old ? QByteArray( old ) : QByteArray() );
    CPLSetThreadLocalConfigOption( key.constData(), opt.mid( eq + 1 ).trimmed().toUtf8().constData() );
  }

  QuietErrors quiet;
  QString result;
  GDALDatasetH target = static_cast< GDALDatasetH >( mShared->dataset );
  GDALDatasetH updated = nullptr;
  // Internal overviews are written into the file itself, which takes write access. A provider open
  // for reading therefore opens the file a second time for update and builds through that handle.
  if ( format == VlmRaster::PyramidsInternal && !mUpdate )
  {
    updated = GDALOpenEx( dataSourceUri().toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, nullptr, nullptr );
    if ( !updated )
      result = QStringLiteral( "ERROR_WRITE_FORMAT" );
    target = updated;
  }
  if ( format == VlmRaster::PyramidsErdas )
    CPLSetThreadLocalConfigOption( "USE_RRD", "YES" );
  if ( result.isEmpty() && target )
  {
    const CPLErr err = GDALBuildOverviews( target, method.toUtf8().constData(), levels.size(), levels.data(), 0, nullptr,
                                           pyramidProgress, feedback );
    if ( err != CE_None )
    {
      setLastError( tr( "Cannot build pyramids" ), lastGdalError() );
      // GDAL returns an error in both cases; only the feedback tells a cancelled build from a
      // failed one.
      result = feedback && feedback->isCanceled() ? QStringLiteral( "ERROR_CANCELED" ) : QStringLiteral( "FAILED_NOT_SUPPORTED" );
    }
  }
  if ( format == VlmRaster::PyramidsErdas )
    CPLSetThreadLocalConfigOption( "USE_RRD", nullptr );
  // Closing flushes the new overviews to the file, so it has to come before the reopening below.
  if ( updated )
    GDALClose( updated );
  for ( const auto &s : std::as_const( saved ) )
    CPLSetThreadLocalConfigOption( s.first.constData(), s.second.isNull() ? nullptr : s.second.constData() );
  locker.unlock();

  // The data set is reopened so that it sees the new overviews.
  if ( result.isEmpty() )
  {
    QMutexLocker relock( &mShared->mutex );
    open();
  }
  return result;
}

// Access is fixed when GDAL opens a data set, so a change of mode means opening it again. If that
// fails, the old mode is restored and the data set reopened in it, and the result is false. Asking
// for the current mode does nothing.
bool VlmGdalProvider::setEditable( bool enabled )
{
  QMutexLocker locker( &mShared->mutex );
  if ( enabled == mUpdate )
    return true;
  mUpdate = enabled;
  if ( !open() )
  {
    mUpdate = !enabled;
    open();
    return false;
  }
  return true;
}

// Takes width x height pixels, north row first, with offsets in the grid shown to callers. The
// request must lie wholly inside the raster; it is refused, not clipped. The caller's buffer is
// not changed, because turning is done on a copy.
bool VlmGdalProvider::write( void *data, int band, int width, int height, int xOffset, int yOffset )
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid || !mUpdate || !data || band < 1 || band > mBandCount || width <= 0 || height <= 0 || xOffset < 0 || yOffset < 0
       || xOffset + width > mWidth || yOffset + height > mHeight )
    return false;
  // The band's source type, not dataType(): for a band with a scale the caller supplies the stored
  // numbers.
  const Velm::DataType type = mGdalDataType.at( band - 1 );
  // The offsets and rows of the data are the provider's north-up grid: a data set whose columns
  // or rows run the other way gets them turned round.
  const bool flipColumns = mFlipped && mReadTransform[1] < 0;
  const bool flipRows = mFlipped && mReadTransform[5] > 0;
  std::vector<char> turned;
  if ( flipColumns || flipRows )
  {
    const int typeSize = VlmRasterBlock::typeSize( type );
    turned.assign( static_cast< const char * >( data ), static_cast< const char * >( data ) + static_cast< size_t >( width ) * height * typeSize );
    flipRegion( turned.data(), width, height, typeSize, static_cast< qint64 >( width ) * typeSize, flipColumns, flipRows );
    data = turned.data();
    // The window is mirrored along with its content. In a grid 100 columns wide, 20 columns from
    // offset 10 go to offset 70, that is columns 70 to 89 of the data set.
    if ( flipColumns )
      xOffset = mWidth - xOffset - width;
    if ( flipRows )
      yOffset = mHeight - yOffset - height;
  }
  QuietErrors quiet;
  const CPLErr err = GDALRasterIO( GDALGetRasterBand( static_cast< GDALDatasetH >( mShared->dataset ), band ), GF_Write, xOffset, yOffset, width, height,
                                   data, width, height, static_cast< GDALDataType >( gdalType( type ) ), 0, 0 );
  if ( err != CE_None )
  {
    setLastError( tr( "Cannot write raster data" ), lastGdalError() );
    return false;
  }
  // Cached results describe the cells as they were before this write.
  mStatistics.clear();
  mHistograms.clear();
  return true;
}

// Creates one mask for all bands or one for bandNo alone. bandNo has to be valid in both cases.
bool VlmGdalProvider::createMask( bool perDataset, int bandNo )
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid || !mUpdate || bandNo < 1 || bandNo > mBandCount )
    return false;
  QuietErrors quiet;
  // GeoTIFF keeps the mask in the file itself (not in a .msk beside it)
  const char *old = CPLGetThreadLocalConfigOption( "GDAL_TIFF_INTERNAL_MASK", nullptr );
  const QByteArray saved = old ? QByteArray( old ) : QByteArray();
  CPLSetThreadLocalConfigOption( "GDAL_TIFF_INTERNAL_MASK", "YES" );
  GDALDatasetH ds = static_cast< GDALDatasetH >( mShared->dataset );
  const CPLErr err = perDataset ? GDALCreateDatasetMaskBand( ds, GMF_PER_DATASET )
                     : GDALCreateMaskBand( GDALGetRasterBand( ds, bandNo ), 0 );
  // Put back before the result is looked at, so that a failure does not leave the option changed
  // for later calls on this thread.
  CPLSetThreadLocalConfigOption( "GDAL_TIFF_INTERNAL_MASK", saved.isNull() ? nullptr : saved.constData() );
  if ( err != CE_None )
  {
    setLastError( tr( "Cannot write raster data" ), lastGdalError() );
    return false;
  }
  return true;
}

// Expects one byte a pixel, where 0 hides the pixel, just as readCells() and applyViewMask()
// interpret it.
bool VlmGdalProvider::writeMask( const unsigned char *data, int bandNo, int width, int height, int xOffset, int yOffset )
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid || !mUpdate || !data || bandNo < 1 || bandNo > mBandCount || width <= 0 || height <= 0 || xOffset < 0 || yOffset < 0
       || xOffset + width > mWidth || yOffset + height > mHeight )
    return false;
  QuietErrors quiet;
  GDALRasterBandH mask = GDALGetMaskBand( GDALGetRasterBand( static_cast< GDALDatasetH >( mShared->dataset ), bandNo ) );
  // The cast is needed because GDALRasterIO() takes one non-const pointer for both directions;
  // when writing, it only reads from it.
  if ( !mask || GDALRasterIO( mask, GF_Write, xOffset, yOffset, width, height, const_cast< unsigned char * >( data ), width, height, GDT_Byte, 0, 0 ) != CE_None )
  {
    setLastError( tr( "Cannot write raster data" ), lastGdalError() );
    return false;
  }
  return true;
}

// Declares a value as no data without rewriting any cell. The lists are changed only after GDAL
// has accepted the value, and cached statistics go because cells with that value no longer count.
bool VlmGdalProvider::setNoDataValue( int bandNo, double noDataValue )
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mValid || !mUpdate || bandNo < 1 || bandNo > mBandCount )
    return false;
  QuietErrors quiet;
  if ( GDALSetRasterNoDataValue( GDALGetRasterBand( static_cast< GDALDatasetH >( mShared->dataset ), bandNo ), noDataValue ) != CE_None )
    return false;
  mSrcHasNoDataValue[bandNo - 1] = true;
  mSrcNoDataValue[bandNo - 1] = noDataValue;
  mStatistics.clear();
  mHistograms.clear();
  return true;
}

// The driver is fetched first, since it cannot be asked for once the handle is closed, and the
// data set is closed before its files are deleted. The provider is invalid afterwards even if the
// deletion fails.
bool VlmGdalProvider::remove()
{
  QMutexLocker locker( &mShared->mutex );
  if ( !mShared->dataset )
    return false;
  GDALDriverH driver = GDALGetDatasetDriver( static_cast< GDALDatasetH >( mShared->dataset ) );
  close();
  QuietErrors quiet;
  return driver && GDALDeleteDataset( driver, dataSourceUri().toUtf8().constData() ) == CE_None;
}

// An empty string means that the options are accepted; otherwise the text says why not. No file is
// created.
QString VlmGdalProvider::validateCreationOptions( const QStringList &createOptions, const QString &format )
{
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName( format.toUtf8().constData() );
  if ( !driver )
    return tr( "Unknown format %1" ).arg( format );
  char **options = nullptr;
  for ( const QString &o : createOptions )
    options = CSLAddString( options, o.toUtf8().constData() );
  QuietErrors quiet;
  const int ok = GDALValidateCreationOptions( driver, options );
  // The list belongs to this function. With no options it is still null, which CSLDestroy()
  // accepts.
  CSLDestroy( options );
  if ( !ok )
  {
    const QString message = lastGdalError();
    return message.isEmpty() ? tr( "Invalid creation options" ) : message;
  }
  return QString();
}

// Creates the file and returns a provider open for update, which the caller owns. On failure it
// returns null, with the reason in errorMessage if one was passed. geoTransform may be null, and
// the raster then gets the plain grid of one unit per pixel.
VlmGdalProvider *VlmGdalProvider::create( const QString &uri, const QString &format, int nBands, Velm::DataType type, int width, int height,
                                          double *geoTransform, const VlmCoordinateReferenceSystem &crs, const QStringList &createOptions,
                                          QString *errorMessage )
{
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName( format.toUtf8().constData() );
  const int gtype = gdalType( type );
  if ( !driver || gtype == GDT_Unknown || nBands < 1 || width < 1 || height < 1 )
  {
    if ( errorMessage )
      *errorMessage = driver ? tr( "Invalid raster size, band count or data type" ) : tr( "Unknown format %1" ).arg( format );
    return nullptr;
  }
  char **options = nullptr;
  for ( const QString &o : createOptions )
    options = CSLAddString( options, o.toUtf8().constData() );
  QuietErrors quiet;
  GDALDatasetH ds = GDALCreate( driver, uri.toUtf8().constData(), width, height, nBands, static_cast< GDALDataType >( gtype ), options );
  CSLDestroy( options );
  if ( !ds )
  {
    if ( errorMessage )
      *errorMessage = lastGdalError();
    return nullptr;
  }
  // Georeferencing is set before the provider exists, because initFromDataset() reads it back from
  // the data set.
  if ( geoTransform )
    GDALSetGeoTransform( ds, geoTransform );
  if ( crs.isValid() )
    GDALSetProjection( ds, crs.toWkt().toUtf8().constData() );

  // The provider owns the handle from here on, so deleting it in the failure branch also closes
  // the data set.
  VlmGdalProvider *provider = new VlmGdalProvider( uri, static_cast< void * >( ds ) );
  if ( !provider->isValid() )
  {
    if ( errorMessage )
      *errorMessage = provider->lastError();
    delete provider;
    return nullptr;
  }
  return provider;
}
