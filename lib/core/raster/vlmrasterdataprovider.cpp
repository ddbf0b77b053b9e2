/*
 * Turns the raw pixels that readBlock() delivers into finished blocks, with no-data marks, scaling
 * and the user's no-data ranges applied, and answers point queries from them. identify() calls
 * sample(), which finds the cell with cellAt() and requests a block of that single cell, so point
 * values follow the same rules as block values. The no-data settings are kept per band, and
 * changing one drops the cached statistics and histograms. The rest selects code by provider key
 * and translates identify formats to names, labels and capabilities.
 */
#include "vlmrasterdataprovider.h"
#include "vlmgdalprovider.h"
#include "vlmrastersampler.h"

#include <cmath>
#include <limits>
#include <memory>

VlmRasterDataProvider::VlmRasterDataProvider()
  : VlmDataProvider( QString() )
  , VlmRasterInterface( nullptr )
  , mTimestamp( QDateTime::currentDateTime() )
{
}

VlmRasterDataProvider::VlmRasterDataProvider( const QString &uri, const VlmDataProvider::ProviderOptions &options )
  : VlmDataProvider( uri, options )
  , VlmRasterInterface( nullptr )
  , mTimestamp( QDateTime::currentDateTime() )
{
}

VlmRasterDataProvider::~VlmRasterDataProvider() = default;

// The caller owns the returned block, which is never null here: failure shows as an invalid block,
// so isValid() must be checked before the pixels are used.
VlmRasterBlock *VlmRasterDataProvider::block( int bandNo, const VlmRectangle &boundingBox, int width, int height, VlmRasterBlockFeedback *feedback )
{
  // A block of no pixels is no block.
  if ( width <= 0 || height <= 0 )
  {
    VlmRasterBlock *none = new VlmRasterBlock();
    none->setValid( false );
    return none;
  }
  std::unique_ptr< VlmRasterBlock > block( new VlmRasterBlock( dataType( bandNo ), width, height ) );
  if ( !block->isValid() )
    return block.release();
  // A no-data value that the band's type cannot hold matches no cell: the pixels without data
  // (beyond the raster) are then marked in the block's bitmap.
  if ( sourceHasNoDataValue( bandNo ) && useSourceNoDataValue( bandNo ) && isRepresentable( sourceDataType( bandNo ), sourceNoDataValue( bandNo ) ) )
    block->setNoDataValue( sourceNoDataValue( bandNo ) );
  if ( block->isEmpty() )
    return block.release();

  const VlmRectangle full = extent();
  if ( !boundingBox.intersects( full ) )
  {
    // A box that misses the raster is not a read error: nothing is read, and the block comes back
    // filled with no data.
    block->setIsNoData();
    return block.release();
  }

  if ( !readBlock( bandNo, boundingBox, width, height, block->bits(), feedback ) )
  {
    // The pixel buffer may be only partly filled after a failed read, so the block is marked
    // invalid and carries the provider's error.
    block->setValid( false );
    block->setError( mError );
    return block.release();
  }
  if ( !full.contains( boundingBox ) )
  {
    // Pixels beyond the raster hold no data.
    const QRect inside = VlmRasterBlock::subRect( boundingBox, width, height, full.intersect( boundingBox ) );
    // This has to follow the read, which is handed the whole buffer and could overwrite earlier
    // marks. For a box from x = -50 to 50, 10 pixels wide, over a raster that starts at x = 0,
    // columns 0 to 4 become no data.
    block->setIsNoDataExcept( inside );
  }
  // Scaled bands give their values as they are meant (raw x scale + offset) on every path;
  // the user's no-data ranges are in those values too.
  if ( isScaled( bandNo ) )
    block->applyScaleOffset( bandScale( bandNo ), bandOffset( bandNo ) );
  // With scale 0.1 and offset -5 a raw 200 has become 15 by now, and it is 15 that is tested
  // against the user's ranges.
  block->applyNoDataValues( userNoDataValues( bandNo ) );
  return block.release();
}

// Tells whether block() has to rescale the band. Scale 1 with offset 0 changes nothing and is
// skipped, while scale 1 with offset 10 counts as scaled. A zero or non-finite scale, or a
// non-finite offset, leaves the raw values as they are.
bool VlmRasterDataProvider::isScaled( int bandNo ) const
{
  const Velm::DataType type = sourceDataType( bandNo );
  // This relies on the order of the data type values: every type from CInt16 upwards is left
  // unscaled.
  if ( type == Velm::UnknownDataType || type >= Velm::CInt16 )
    return false;
  const double scale = bandScale( bandNo );
  const double offset = bandOffset( bandNo );
  return std::isfinite( scale ) && std::isfinite( offset ) && scale != 0 && ( scale != 1.0 || offset != 0.0 );
}

// Tells whether a band of this type can contain the value. Integer types need a whole number
// within their range: -9999 fits Int16 but not Byte, and 0.5 fits neither.
bool VlmRasterDataProvider::isRepresentable( Velm::DataType type, double value )
{
  auto integral = [value]( double lo, double hi ) { return std::isfinite( value ) && value == std::floor( value ) && value >= lo && value <= hi; };
  switch ( type )
  {
    case Velm::Byte: return integral( 0, 255 );
    case Velm::UInt16: return integral( 0, 65535 );
    case Velm::Int16: return integral( -32768, 32767 );
    case Velm::UInt32: return integral( 0, 4294967295.0 );
    case Velm::Int32: return integral( -2147483648.0, 2147483647.0 );
    // Only the magnitude is checked, not the precision. A value such as -88.8888 is accepted
    // although it is rounded when stored, because the block's isNoData() also compares with the
    // rounded value. Infinities and NaN exist in single precision too.
    case Velm::Float32: return !std::isfinite( value ) || std::fabs( value ) <= std::numeric_limits<float>::max();
    default: return true;
  }
}

// On failure col and row are left untouched, so callers must test the result before using them.
bool VlmRasterDataProvider::cellAt( const VlmPointXY &point, int &col, int &row ) const
{
  // GDAL's inverse geotransform: the floor of the fractional column and row, so that a point
  // on an interior edge is in the cell right of or below it and the right and bottom edges of
  // the raster are outside it.
  const VlmRasterSampler::Grid grid = VlmRasterSampler::Grid::of( this );
  if ( !grid.isValid() )
    return false;
  // floor() rather than a cast, which would turn -0.5 into 0 and take a point just left of the
  // raster into its first column.
  const double c = std::floor( grid.column( point.x() ) );
  const double r = std::floor( grid.row( point.y() ) );
  // Written as a negated range test so that NaN coordinates fail as well. It also has to precede
  // the casts to int, which are undefined for values beyond the int range. With 10 columns, a
  // fractional column of 9.99 gives cell 9 and 10.0 is rejected.
  if ( !( c >= 0 && c < grid.cols && r >= 0 && r < grid.rows ) )
    return false;
  col = static_cast< int >( c );
  row = static_cast< int >( r );
  return true;
}

void VlmRasterDataProvider::setUseSourceNoDataValue( int bandNo, bool use )
{
  // bands the provider does not have keep no flag (the list grows to the band's number)
  if ( bandNo < 1 || bandNo > bandCount() )
    return;
  // Bands count from 1 and the list from 0. Setting band 3 first creates three entries, with bands
  // 1 and 2 set to false.
  while ( mUseSrcNoDataValue.size() < bandNo )
    mUseSrcNoDataValue.append( false );
  if ( mUseSrcNoDataValue[bandNo - 1] != use )
  {
    mUseSrcNoDataValue[bandNo - 1] = use;
    // The flag decides which cells count as data, so results computed under the old one no longer
    // hold. The caches are cleared for all bands, and only if the flag really changed.
    mStatistics.clear();
    mHistograms.clear();
  }
}

void VlmRasterDataProvider::setUserNoDataValue( int bandNo, const VlmRasterRangeList &noData )
{
  if ( bandNo < 1 || bandNo > bandCount() )
    return;
  // Bands skipped while the list grows get an empty range list, which excludes no values.
  while ( mUserNoDataValue.size() < bandNo )
    mUserNoDataValue.append( VlmRasterRangeList() );
  if ( mUserNoDataValue[bandNo - 1] != noData )
  {
    // The new ranges replace the band's old ones; they are not merged.
    mUserNoDataValue[bandNo - 1] = noData;
    mStatistics.clear();
    mHistograms.clear();
  }
}

// Expects a value as block() returns it, with scale and offset already applied.
bool VlmRasterDataProvider::userNoDataValuesContains( int bandNo, double value ) const
{
  return VlmRasterRange::contains( value, userNoDataValues( bandNo ) );
}

// The cached statistics and histograms and the timestamp are not copied.
void VlmRasterDataProvider::copyBaseSettings( const VlmRasterDataProvider &other )
{
  mDpi = other.mDpi;
  mSrcNoDataValue = other.mSrcNoDataValue;
  mSrcHasNoDataValue = other.mSrcHasNoDataValue;
  mUseSrcNoDataValue = other.mUseSrcNoDataValue;
  mUserNoDataValue = other.mUserNoDataValue;
}

bool VlmRasterDataProvider::hasPyramids()
{
  // The list may also name pyramids that are not built, so its length says nothing; the exists
  // flag of each entry decides.
  const QList<VlmRasterPyramid> list = buildPyramidList();
  for ( const VlmRasterPyramid &p : list )
    if ( p.exists )
      return true;
  return false;
}

// Only the value format is handled here, and others return an error. The box, size and dpi are
// ignored because the value is taken from the raster's own cell. The results are keyed by band
// number, starting at 1.
VlmRasterIdentifyResult VlmRasterDataProvider::identify( const VlmPointXY &point, VlmRaster::IdentifyFormat format, const VlmRectangle &boundingBox,
                                                         int width, int height, int dpi )
{
  Q_UNUSED( boundingBox ) Q_UNUSED( width ) Q_UNUSED( height ) Q_UNUSED( dpi )
  QMap<int, QVariant> results;
  if ( format != VlmRaster::IdentifyFormatValue || !( capabilities() & IdentifyValue ) )
    return VlmRasterIdentifyResult( VlmError( tr( "Format not supported" ), QStringLiteral( "identify" ) ) );

  int col = 0, row = 0;
  if ( !cellAt( point, col, row ) )
  {
    // Outside the raster every band is reported without a value.
    for ( int band = 1; band <= bandCount(); ++band )
      results.insert( band, QVariant() );
    return VlmRasterIdentifyResult( VlmRaster::IdentifyFormatValue, results );
  }

  for ( int band = 1; band <= bandCount(); ++band )
  {
    bool ok = false;
    const double value = sample( point, band, &ok );
    // A cell without data gives the same empty variant as a point outside the raster, so callers
    // cannot tell the two apart from the result.
    results.insert( band, ok ? QVariant( value ) : QVariant() );
  }
  return VlmRasterIdentifyResult( VlmRaster::IdentifyFormatValue, results );
}

// Goes through block(), so no-data handling, scaling and user ranges apply to a single point as
// well. NaN is returned on failure, with ok set to false.
double VlmRasterDataProvider::sample( const VlmPointXY &point, int band, bool *ok, const VlmRectangle &boundingBox, int width, int height, int dpi )
{
  // Clearing ok first lets each early return below report failure without setting it again.
  Q_UNUSED( boundingBox ) Q_UNUSED( width ) Q_UNUSED( height ) Q_UNUSED( dpi )
  if ( ok )
    *ok = false;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if ( band < 1 || band > bandCount() )
    return nan;
  int col = 0, row = 0;
  if ( !cellAt( point, col, row ) )
    return nan;

  // The block of the one cell under the point, at the raster's own resolution.
  const VlmRasterSampler::Grid grid = VlmRasterSampler::Grid::of( this );
  // The box is exactly one cell and the block one pixel, so no neighbouring cell needs to be mixed
  // in.
  std::unique_ptr< VlmRasterBlock > b( block( band, grid.cellExtent( col, row, 1, 1 ), 1, 1 ) );
  if ( !b || !b->isValid() || b->isNoData( 0ULL ) )
    return nan;
  if ( ok )
    *ok = true;
  // The block's value, scaled as every block of the band is.
  return b->value( 0ULL );
}

bool VlmRasterDataProvider::writeBlock( VlmRasterBlock *block, int band, int xOffset, int yOffset )
{
  if ( !block || !isEditable() || !block->bits() )
    return false;
  // Only the value array is passed on. The block's data type and no-data bitmap are not, so a
  // pixel marked only in the bitmap is written with whatever value it holds.
  return write( block->bits(), band, block->width(), block->height(), xOffset, yOffset );
}

VlmRasterDataProvider *VlmRasterDataProvider::create( const QString &providerKey, const QString &uri, const QString &format, int nBands,
                                                      Velm::DataType type, int width, int height, double *geoTransform,
                                                      const VlmCoordinateReferenceSystem &crs, const QStringList &createOptions )
{
  if ( providerKey == QLatin1String( "gdal" ) )
    return VlmGdalProvider::create( uri, format, nBands, type, width, height, geoTransform, crs, createOptions );
  // Any key other than "gdal" gives null, which callers have to check for.
  return nullptr;
}

// Each pair holds the method's fixed key first and its translated label second. The list is empty
// for other providers.
QList<QPair<QString, QString> > VlmRasterDataProvider::pyramidResamplingMethods( const QString &providerKey )
{
  QList<QPair<QString, QString> > methods;
  if ( providerKey == QLatin1String( "gdal" ) )
  {
    methods << qMakePair( QStringLiteral( "NEAREST" ), tr( "Nearest Neighbour" ) )
            << qMakePair( QStringLiteral( "AVERAGE" ), tr( "Average" ) )
            << qMakePair( QStringLiteral( "GAUSS" ), tr( "Gauss" ) )
            << qMakePair( QStringLiteral( "CUBIC" ), tr( "Cubic" ) )
            << qMakePair( QStringLiteral( "CUBICSPLINE" ), tr( "Cubic Spline" ) )
            << qMakePair( QStringLiteral( "LANCZOS" ), tr( "Lanczos" ) )
            << qMakePair( QStringLiteral( "MODE" ), tr( "Mode" ) )
            << qMakePair( QStringLiteral( "NONE" ), tr( "None" ) );
  }
  return methods;
}

// These names are not translated, so identifyFormatFromName() can read them back; a new format has
// to be added to both.
QString VlmRasterDataProvider::identifyFormatName( VlmRaster::IdentifyFormat format )
{
  switch ( format )
  {
    case VlmRaster::IdentifyFormatValue: return QStringLiteral( "Value" );
    case VlmRaster::IdentifyFormatText: return QStringLiteral( "Text" );
    case VlmRaster::IdentifyFormatHtml: return QStringLiteral( "Html" );
    case VlmRaster::IdentifyFormatFeature: return QStringLiteral( "Feature" );
    default: return QStringLiteral( "Undefined" );
  }
}

// Labels are translated for display and must not be parsed: the label "HTML" already differs from
// the name "Html".
QString VlmRasterDataProvider::identifyFormatLabel( VlmRaster::IdentifyFormat format )
{
  switch ( format )
  {
    case VlmRaster::IdentifyFormatValue: return tr( "Value" );
    case VlmRaster::IdentifyFormatText: return tr( "Text" );
    case VlmRaster::IdentifyFormatHtml: return tr( "HTML" );
    case VlmRaster::IdentifyFormatFeature: return tr( "Feature" );
    default: return QStringLiteral( "Undefined" );
  }
}

// The match is exact and case-sensitive, so "html" gives the undefined format, as does an empty
// name.
VlmRaster::IdentifyFormat VlmRasterDataProvider::identifyFormatFromName( const QString &formatName )
{
  if ( formatName == QLatin1String( "Value" ) ) return VlmRaster::IdentifyFormatValue;
  if ( formatName == QLatin1String( "Text" ) ) return VlmRaster::IdentifyFormatText;
  if ( formatName == QLatin1String( "Html" ) ) return VlmRaster::IdentifyFormatHtml;
  if ( formatName == QLatin1String( "Feature" ) ) return VlmRaster::IdentifyFormatFeature;
  return VlmRaster::IdentifyFormatUndefined;
}

// Gives the flag to look for in capabilities() before asking for a format, as identify() does for
// values.
VlmRasterInterface::Capability VlmRasterDataProvider::identifyFormatToCapability( VlmRaster::IdentifyFormat format )
{
  switch ( format )
  {
    case VlmRaster::IdentifyFormatValue: return IdentifyValue;
    case VlmRaster::IdentifyFormatText: return IdentifyText;
    case VlmRaster::IdentifyFormatHtml: return IdentifyHtml;
    case VlmRaster::IdentifyFormatFeature: return IdentifyFeature;
    default: return NoCapabilities;
  }
}
