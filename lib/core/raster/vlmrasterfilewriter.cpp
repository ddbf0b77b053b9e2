#include "vlmrasterfilewriter.h"
#include "vlmgdalprovider.h"
#include "vlmrasterdataprovider.h"
#include "vlmrasterpipe.h"
#include "vlmrasterprojector.h"
#include "vlmrasterbandstats.h"
#include "vlmrasterhistogram.h"
#include "vlmmessagelog.h"
#include "vlmstagedoutput.h"
#include "vlmgdalfailures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_utils.h>

#include <cmath>
#include <memory>
#include <vector>

// Output sizes beyond this many pixels are refused: a request of a hostile size must not
// create a file that fills the disk.
static const qint64 MAX_OUTPUT_PIXELS = qint64( 1 ) << 36;

namespace
{

  // Outputs up to this many cells are read back whole before they replace anything; larger
  // ones are only opened again.
  const qint64 MAX_CHECKED_CELLS = qint64( 1 ) << 26;

  /**
   * Reads the raster just written at \a path back: it opens as a raster of \a width x \a height
   * cells and \a bands bands, and (up to MAX_CHECKED_CELLS) every cell reads without an error.
   * The reason of a failure, empty when the file is whole.
   */
  QString readBackFailure( const QString &path, int width, int height, int bands )
  {
    VlmGdalFailures failures;
    GDALDatasetH ds = GDALOpenEx( path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr );
    if ( !ds )
      return QStringLiteral( "The file written cannot be read back: %1" ).arg( failures.messages.join( '\n' ) );
    QString failure;
    if ( GDALGetRasterXSize( ds ) != width || GDALGetRasterYSize( ds ) != height || GDALGetRasterCount( ds ) != bands )
      failure = QStringLiteral( "The file written does not hold the raster written" );
    else if ( static_cast<qint64>( width ) * height * bands <= MAX_CHECKED_CELLS )
    {
      for ( int b = 1; b <= bands && failures.messages.isEmpty(); ++b )
        GDALChecksumImage( GDALGetRasterBand( ds, b ), 0, 0, width, height );
    }
    GDALClose( ds );
    if ( failure.isEmpty() && !failures.messages.isEmpty() )
      failure = QStringLiteral( "The file written cannot be read back: %1" ).arg( failures.messages.join( '\n' ) );
    return failure;
  }

  VlmRasterFileWriter::WriterError logged( VlmRasterFileWriter::WriterError error, const QString &reason )
  {
    if ( !reason.isEmpty() )
      VlmMessageLog::logMessage( reason, QStringLiteral( "Raster" ), Velm::Critical );
    return error;
  }
}

VlmRasterFileWriter::VlmRasterFileWriter( const QString &outputUrl )
  : mOutputUrl( outputUrl )
{
}

VlmRasterDataProvider *VlmRasterFileWriter::createRaster( const QString &path, Velm::DataType dataType, int width, int height, const VlmRectangle &extent,
                                                          const VlmCoordinateReferenceSystem &crs, int nBands, const QStringList &options )
{
  if ( mOutputProviderKey != QLatin1String( "gdal" ) || width <= 0 || height <= 0 || extent.isEmpty() )
    return nullptr;
  double geoTransform[6] = { extent.xMinimum(), extent.width() / width, 0, extent.yMaximum(), 0, -extent.height() / height };
  return VlmGdalProvider::create( path, mOutputFormat, nBands, dataType, width, height, geoTransform, crs, options );
}

VlmRasterDataProvider *VlmRasterFileWriter::createOneBandRaster( Velm::DataType dataType, int width, int height, const VlmRectangle &extent, const VlmCoordinateReferenceSystem &crs )
{
  return createRaster( mOutputUrl, dataType, width, height, extent, crs, 1, mCreateOptions );
}

VlmRasterDataProvider *VlmRasterFileWriter::createMultiBandRaster( Velm::DataType dataType, int width, int height, const VlmRectangle &extent, const VlmCoordinateReferenceSystem &crs, int nBands )
{
  return createRaster( mOutputUrl, dataType, width, height, extent, crs, nBands, mCreateOptions );
}

VlmRasterFileWriter::WriterError VlmRasterFileWriter::writeRaster( const VlmRasterPipe *pipe, int nCols, int nRows, const VlmRectangle &outputExtent,
                                                                   const VlmCoordinateReferenceSystem &crs, VlmRasterBlockFeedback *feedback )
{
  if ( !pipe || !pipe->provider() || !pipe->last() || !pipe->provider()->isValid() )
    return SourceProviderError;
  if ( mOutputProviderKey != QLatin1String( "gdal" ) )
    return DestProviderError;
  if ( outputExtent.isEmpty() || nCols <= 0 )
    return CreateDatasourceError;
  if ( nRows == -1 )
    nRows = std::max( 1, static_cast< int >( std::round( nCols * outputExtent.height() / outputExtent.width() ) ) );
  if ( nRows <= 0 || static_cast< qint64 >( nCols ) * nRows > MAX_OUTPUT_PIXELS )
    return CreateDatasourceError;
  mOutputCRS = crs;

  // Reprojection to crs through a projector of the writer's own after the pipe's last stage;
  // the pipe itself is not changed.
  // A projector stage of the pipe already delivers its cells in its destination system: that
  // is the system the pipe's output is in, and only a different crs needs one more projector.
  VlmRasterInterface *iface = pipe->last();
  std::unique_ptr< VlmRasterProjector > projector;
  VlmCoordinateReferenceSystem srcCrs = pipe->provider()->crs();
  const VlmRasterProjector *stage = pipe->projector();
  const bool pipeProjects = stage && stage->on() && stage->sourceCrs().isValid() && stage->destinationCrs().isValid()
                            && !( stage->sourceCrs() == stage->destinationCrs() );
  if ( stage && stage->on() && stage->destinationCrs().isValid() )
    srcCrs = stage->destinationCrs();
  if ( crs.isValid() && srcCrs.isValid() && !( crs == srcCrs ) )
  {
    projector.reset( new VlmRasterProjector );
    projector->setCrs( srcCrs, crs );
    projector->setInput( iface );
    iface = projector.get();
  }
  mReprojected = pipeProjects || projector;
  mPipeCrs = srcCrs;
  const bool image = VlmRasterBlock::typeIsColor( iface->dataType( 1 ) );

  // Every file is written beside its target (with the side files GDAL makes) and replaces it
  // only once the whole output is complete on disk: a failure leaves the old files or none.
  VlmStagedOutput staged;
  if ( !mTiledMode )
  {
    const QString stagedPath = staged.stage( mOutputUrl );
    if ( stagedPath.isEmpty() )
      return logged( CreateDatasourceError, staged.error() );
    // the old file's overviews and auxiliary files go with it
    staged.replacesFilesOf( mOutputUrl );
    const WriterError err = writeToFile( iface, stagedPath, nCols, nRows, outputExtent, crs, image, pipe, feedback, 0, 100 );
    if ( err != NoError )
      return err;
    if ( !staged.commit() )
      return logged( WriteError, staged.error() );
    return NoError;
  }

  // Tiles of at most maxTileWidth x maxTileHeight in the output directory, and a VRT file that
  // gathers them, named after the directory. The VRT names its tiles relative to itself, so
  // that the set written in the staging folder holds in the output directory.
  QDir dir( mOutputUrl );
  if ( !dir.exists() && !QDir().mkpath( mOutputUrl ) )
    return CreateDatasourceError;
  const int tileW = std::max( 1, maxTileWidth() );
  const int tileH = std::max( 1, maxTileHeight() );
  const int nTilesX = ( nCols + tileW - 1 ) / tileW;
  const int nTilesY = ( nRows + tileH - 1 ) / tileH;
  const double xRes = outputExtent.width() / nCols;
  const double yRes = outputExtent.height() / nRows;
  const QString ext = extensionsForFormat( mOutputFormat ).value( 0, QStringLiteral( "tif" ) );
  QStringList tiles;
  for ( int ty = 0; ty < nTilesY; ++ty )
  {
    for ( int tx = 0; tx < nTilesX; ++tx )
    {
      const int x0 = tx * tileW;
      const int y0 = ty * tileH;
      const int w = std::min( tileW, nCols - x0 );
      const int h = std::min( tileH, nRows - y0 );
      const VlmRectangle tileExtent( outputExtent.xMinimum() + x0 * xRes, outputExtent.yMaximum() - ( y0 + h ) * yRes,
                                     outputExtent.xMinimum() + ( x0 + w ) * xRes, outputExtent.yMaximum() - y0 * yRes );
      const QString tilePath = staged.stage( dir.filePath( QStringLiteral( "%1.%2.%3" ).arg( ty ).arg( tx ).arg( ext ) ) );
      if ( tilePath.isEmpty() )
        return logged( CreateDatasourceError, staged.error() );
      const int index = ty * nTilesX + tx;
      const double span = 100.0 / ( nTilesX * nTilesY );
      const WriterError err = writeToFile( iface, tilePath, w, h, tileExtent, crs, image, pipe, feedback, index * span, span );
      if ( err != NoError )
        return err;
      tiles << tilePath;
    }
  }

  const QString vrtPath = staged.stage( dir.filePath( QFileInfo( QDir::cleanPath( mOutputUrl ) ).fileName() + QStringLiteral( ".vrt" ) ) );
  if ( vrtPath.isEmpty() )
    return logged( CreateDatasourceError, staged.error() );
  std::vector<QByteArray> names;
  std::vector<const char *> pointers;
  for ( const QString &t : std::as_const( tiles ) )
    names.push_back( t.toUtf8() );
  for ( const QByteArray &n : names )
    pointers.push_back( n.constData() );
  CPLPushErrorHandler( CPLQuietErrorHandler );
  int usageError = 0;
  GDALDatasetH vrt = GDALBuildVRT( vrtPath.toUtf8().constData(), static_cast< int >( pointers.size() ), nullptr, pointers.data(), nullptr, &usageError );
  CPLPopErrorHandler();
  if ( !vrt )
    return WriteError;
  {
    VlmGdalFailures failures;
    GDALClose( vrt );
    if ( !failures.messages.isEmpty() )
      return logged( WriteError, failures.messages.join( '\n' ) );
  }
  if ( !staged.commit() )
    return logged( WriteError, staged.error() );
  return NoError;
}

namespace
{
  // The GeoTIFF that a format whose driver only copies is copied from: removed when the write ends.
  struct CopySource
  {
    QString path;
    ~CopySource()
    {
      if ( path.isEmpty() || !QFileInfo::exists( path ) )
        return;
      CPLPushErrorHandler( CPLQuietErrorHandler );
      if ( GDALDriverH gtiff = GDALGetDriverByName( "GTiff" ) )
        GDALDeleteDataset( gtiff, path.toUtf8().constData() );
      CPLPopErrorHandler();
      QFile::remove( path );
    }
  };

  // Writes the no-data state of a block into its values: every no-data pixel gets noData.
  void fillNoData( VlmRasterBlock &block, double noData )
  {
    if ( !block.hasNoData() || ( block.hasNoDataValue() && block.noDataValue() == noData ) )
      return;
    const quint64 n = static_cast< quint64 >( block.width() ) * block.height();
    for ( quint64 i = 0; i < n; ++i )
      if ( block.isNoData( i ) )
        block.setValue( i, noData );
  }
}

namespace
{
  // The raw values of a block of scaled values, (v - offset) / scale, whole numbers for an
  // integer type; no-data pixels get noData (without a no-data value they keep their value).
  VlmRasterBlock *rawValues( const VlmRasterBlock &block, double scale, double offset, Velm::DataType type, bool hasNoData, double noData )
  {
    std::unique_ptr< VlmRasterBlock > raw( new VlmRasterBlock( Velm::Float64, block.width(), block.height() ) );
    if ( !raw->isValid() )
      return nullptr;
    const bool integral = type != Velm::Float32 && type != Velm::Float64;
    const quint64 n = static_cast< quint64 >( block.width() ) * block.height();
    for ( quint64 i = 0; i < n; ++i )
    {
      if ( hasNoData && block.isNoData( i ) )
      {
        raw->setValue( i, noData );
        continue;
      }
      const double r = ( block.value( i ) - offset ) / scale;
      raw->setValue( i, integral ? std::round( r ) : r );
    }
    if ( hasNoData )
      raw->setNoDataValue( noData );
    return raw.release();
  }
}

bool VlmRasterFileWriter::freeValue( VlmRasterDataProvider *source, int band, Velm::DataType type, bool raw, double &value )
{
  double lo = 0, hi = 0;
  switch ( type )
  {
    case Velm::Byte: lo = 0; hi = 255; break;
    case Velm::UInt16: lo = 0; hi = 65535; break;
    case Velm::Int16: lo = -32768; hi = 32767; break;
    case Velm::UInt32: lo = 0; hi = 4294967295.0; break;
    case Velm::Int32: lo = -2147483648.0; hi = 2147483647.0; break;
    default: return false;  // floating-point types take the wider type's value (the lowest one)
  }
  const VlmRasterBandStats stats = source->bandStatistics( band, VlmRasterBandStats::Min | VlmRasterBandStats::Max, source->extent() );
  if ( stats.elementCount == 0 )
  {
    value = lo;
    return true;
  }
  double mn = stats.minimumValue, mx = stats.maximumValue;
  if ( raw && source->isScaled( band ) )
  {
    const double a = ( mn - source->bandOffset( band ) ) / source->bandScale( band );
    const double b = ( mx - source->bandOffset( band ) ) / source->bandScale( band );
    mn = std::round( std::min( a, b ) );
    mx = std::round( std::max( a, b ) );
  }
  if ( mn > lo )
  {
    value = lo;
    return true;
  }
  if ( mx < hi )
  {
    value = hi;
    return true;
  }
  if ( type == Velm::Byte && !( raw && source->isScaled( band ) ) )
  {
    // Every value from 0 to 255 may still not be used: one bin a value.
    const VlmRasterHistogram histogram = source->histogram( band, 256, -0.5, 255.5, source->extent() );
    for ( int i = 0; i < histogram.histogramVector.size() && i < 256; ++i )
    {
      if ( histogram.histogramVector.at( i ) == 0 )
      {
        value = i;
        return true;
      }
    }
  }
  return false;
}

VlmRasterFileWriter::WriterError VlmRasterFileWriter::writeToFile( VlmRasterInterface *iface, const QString &path, int nCols, int nRows, const VlmRectangle &extent,
                                                                   const VlmCoordinateReferenceSystem &crs, bool image, const VlmRasterPipe *pipe,
                                                                   VlmRasterBlockFeedback *feedback, double progressStart, double progressSpan )
{
  VlmRasterDataProvider *source = pipe->provider();
  const int bands = image ? 4 : iface->bandCount();
  if ( bands < 1 )
    return SourceProviderError;

  // A scaled band is written as the source holds it, raw values with their scale and offset,
  // so that the file read back means what the source means: when every band is scaled and all
  // hold the same raw type. Otherwise the values are written as the pipe gives them.
  bool keepScale = !image;
  for ( int b = 1; b <= bands && keepScale; ++b )
    keepScale = source->isScaled( b ) && iface->dataType( b ) == source->dataType( b ) && source->sourceDataType( b ) == source->sourceDataType( 1 );
  QList<double> scales, offsets;
  for ( int b = 1; b <= bands && !image; ++b )
  {
    scales << ( keepScale ? source->bandScale( b ) : 1.0 );
    offsets << ( keepScale ? source->bandOffset( b ) : 0.0 );
  }

  // Output types and no-data values per band. A band without a no-data value of its own gets
  // one where the output has pixels without data (beyond the source, reprojected, or the
  // user's no-data values): a value of its type that no cell holds, else a wider type.
  Velm::DataType outType = image ? Velm::Byte : keepScale ? source->sourceDataType( 1 ) : iface->dataType( 1 );
  const Velm::DataType valueType = outType;
  QList<double> noData;
  QList<bool> hasNoData;
  // Pixels without data appear where the output reaches beyond the source or is reprojected.
  // Pixels without data appear where the output reaches beyond the source, is reprojected, or
  // lies outside the footprint of a rotated raster (which is written north up, warped).
  const VlmGdalProvider *gdalSource = dynamic_cast< const VlmGdalProvider * >( source );
  const bool beyondSource = mReprojected || !source->extent().contains( extent ) || ( gdalSource && gdalSource->isRotated() );
  // The source's masks (GDAL's mask bands) go with the cells: as a mask where the output format
  // holds one and the cells are written as they are, as gdal_translate copies them; otherwise
  // the masked cells are pixels without data like those beyond the source.
  bool masked = false;
  bool perDatasetMask = true;
  for ( int b = 1; b <= bands && !image && gdalSource; ++b )
  {
    masked = masked || gdalSource->hasMask( b );
    perDatasetMask = perDatasetMask && gdalSource->hasMask( b ) && ( gdalSource->maskFlags( b ) & GMF_PER_DATASET );
  }
  const bool keepMask = masked && !beyondSource && ( mOutputFormat == QLatin1String( "GTiff" ) || mOutputFormat == QLatin1String( "COG" ) );
  const bool withoutData = beyondSource || ( masked && !keepMask );
  // Formats whose driver only copies (COG, PNG): the raster is written into a GeoTIFF beside
  // the output first and copied into the format from it, as gdal_translate writes them.
  GDALDriverH driver = GDALGetDriverByName( mOutputFormat.toUtf8().constData() );
  const bool copyOnly = driver && !GDALGetMetadataItem( driver, GDAL_DCAP_CREATE, nullptr ) && GDALGetMetadataItem( driver, GDAL_DCAP_CREATECOPY, nullptr );
  Velm::DataType wider = outType;
  for ( int b = 1; b <= bands && !image; ++b )
  {
    if ( !keepScale && iface->dataType( b ) != valueType )
      return NoDataConflict;
    const double own = source->sourceNoDataValue( b );
    if ( source->sourceHasNoDataValue( b ) && source->useSourceNoDataValue( b ) && VlmRasterDataProvider::isRepresentable( source->sourceDataType( b ), own ) )
    {
      // In the values written: raw for a kept scale, as the pipe gives them otherwise.
      noData << ( keepScale || !source->isScaled( b ) ? own : own * source->bandScale( b ) + source->bandOffset( b ) );
      hasNoData << true;
    }
    else if ( !source->userNoDataValues( b ).isEmpty() || withoutData )
    {
      double value = 0;
      if ( !freeValue( source, b, valueType, keepScale, value ) )
      {
        const Velm::DataType w = VlmRasterBlock::typeWithNoDataValue( valueType, &value );
        if ( w == Velm::UnknownDataType )
          return NoDataConflict;
        wider = w;
      }
      noData << value;
      hasNoData << true;
    }
    else
    {
      noData << 0;
      hasNoData << false;
    }
  }
  // the cells' own type, before a widening for a no-data value
  const auto ownType = outType;
  if ( wider != outType )
  {
    // A wider type for one band moves all bands to it, with the wider type's no-data value for
    // the bands that had a free value of the narrower one.
    double value = 0;
    VlmRasterBlock::typeWithNoDataValue( valueType, &value );
    for ( int b = 0; b < bands; ++b )
    {
      const double own = source->sourceNoDataValue( b + 1 );
      const bool kept = source->sourceHasNoDataValue( b + 1 ) && source->useSourceNoDataValue( b + 1 )
                        && VlmRasterDataProvider::isRepresentable( source->sourceDataType( b + 1 ), own );
      if ( !kept )
      {
        noData[b] = value;
        hasNoData[b] = true;
      }
    }
    outType = wider;
  }

  // A format that holds fewer cell types than the output's (PNG: Byte and UInt16) would have
  // GDAL clamp the values into one of its own, and with them the no-data value, so that cells
  // without data read back as data: such a write is refused with the reason.
  if ( driver )
  {
    const QStringList held = QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_CREATIONDATATYPES, nullptr ) ).split( ' ', Qt::SkipEmptyParts );
    const QString name = QString::fromUtf8( GDALGetDataTypeName( static_cast< GDALDataType >( VlmGdalProvider::gdalType( outType ) ) ) );
    if ( !held.isEmpty() && !held.contains( name ) )
    {
      QStringList noDataValues;
      for ( int b = 0; b < bands && !image; ++b )
        if ( hasNoData[b] )
          noDataValues << QString::number( noData[b], 'g', 17 );
      noDataValues.removeDuplicates();
      const QString ownName = QString::fromUtf8( GDALGetDataTypeName( static_cast< GDALDataType >( VlmGdalProvider::gdalType( ownType ) ) ) );
      QString reason = QStringLiteral( "The %1 format holds %2 cells, not the %3 cells of this raster: GDAL would change its values" )
                       .arg( mOutputFormat, held.join( QLatin1String( ", " ) ), name );
      if ( ownType != outType && held.contains( ownName ) )
      {
        // the cells are of a type the format holds: the writer widened them to mark the cells
        // without data, for which no value of their own type is left
        reason = QStringLiteral( "The %1 format holds the %2 cells of this raster, but no %2 value is left to mark its cells without data: "
                                 "the cells with data take every one. Write it into a format that holds %3 cells (GTiff), or give its cells without data a value of their own first." )
                 .arg( mOutputFormat, ownName, name );
        return logged( CreateDatasourceError, reason );
      }
      if ( !noDataValues.isEmpty() )
        reason += QStringLiteral( " and its no-data value (%1), so that cells without data would read back as data" ).arg( noDataValues.join( QLatin1String( ", " ) ) );
      reason += QStringLiteral( ". Write it into a format that holds %1 cells (GTiff), or convert the cells first." ).arg( name );
      return logged( CreateDatasourceError, reason );
    }
  }

  CopySource copySource;
  std::unique_ptr< VlmRasterDataProvider > dest;
  if ( copyOnly )
  {
    copySource.path = path + QStringLiteral( ".copy.tif" );
    double geoTransform[6] = { extent.xMinimum(), extent.width() / nCols, 0, extent.yMaximum(), 0, -extent.height() / nRows };
    dest.reset( VlmGdalProvider::create( copySource.path, QStringLiteral( "GTiff" ), bands, outType, nCols, nRows, geoTransform,
                                         crs.isValid() ? crs : mPipeCrs, { QStringLiteral( "TILED=YES" ), QStringLiteral( "BIGTIFF=IF_SAFER" ) } ) );
  }
  else
    dest.reset( createRaster( path, outType, nCols, nRows, extent, crs.isValid() ? crs : mPipeCrs, bands, mCreateOptions ) );
  if ( !dest )
    return CreateDatasourceError;
  for ( int b = 0; b < bands && !image; ++b )
    if ( hasNoData[b] )
      dest->setNoDataValue( b + 1, noData[b] );
  // What the values mean goes with them: scale and offset, and the colour table of a band
  // whose values are the source's own.
  VlmGdalProvider *gdalDest = dynamic_cast< VlmGdalProvider * >( dest.get() );
  // A system that the library does not model (an engineering or local one) goes over as GDAL's
  // own text of it, where the cells are not reprojected.
  if ( gdalDest && gdalSource && !mReprojected && !crs.isValid() && !mPipeCrs.isValid() )
  {
    const QString wkt = gdalSource->projectionWkt();
    if ( !wkt.isEmpty() )
      gdalDest->setProjectionWkt( wkt );
  }
  if ( keepMask && gdalDest )
  {
    bool made = true;
    for ( int b = 1; b <= bands && made; ++b )
      if ( perDatasetMask ? b == 1 : gdalSource->hasMask( b ) )
        made = gdalDest->createMask( perDatasetMask, b );
    if ( !made )
      return logged( WriteError, gdalDest->lastError() );
  }
  for ( int b = 1; b <= bands && !image && gdalDest; ++b )
  {
    const bool ownValues = keepScale || !source->isScaled( b );
    gdalDest->setBandMeaning( b, scales[b - 1], offsets[b - 1], ownValues ? gdalSource : nullptr, b );
  }

  const int typeSize = VlmRasterBlock::typeSize( outType );
  const int rowsPerStrip = std::max( 1, std::min( nRows, static_cast< int >( ( 64 << 20 ) / ( static_cast< qint64 >( nCols ) * std::max( typeSize, 4 ) ) ) ) );
  const double yRes = extent.height() / nRows;
  for ( int row = 0; row < nRows; row += rowsPerStrip )
  {
    if ( feedback && feedback->isCanceled() )
    {
      dest->remove();
      return WriteCanceled;
    }
    const int rows = std::min( rowsPerStrip, nRows - row );
    const VlmRectangle strip( extent.xMinimum(), extent.yMaximum() - ( row + rows ) * yRes, extent.xMaximum(), extent.yMaximum() - row * yRes );
    if ( image )
    {
      std::unique_ptr< VlmRasterBlock > block( iface->block( 1, strip, nCols, rows, feedback ) );
      if ( !block || !block->isValid() )
        return WriteError;
      std::vector<quint8> channel( static_cast< size_t >( nCols ) * rows );
      for ( int c = 0; c < 4; ++c )
      {
        for ( quint64 i = 0; i < channel.size(); ++i )
        {
          const QRgb px = qUnpremultiply( block->color( i ) );
          channel[i] = static_cast< quint8 >( c == 0 ? qRed( px ) : c == 1 ? qGreen( px ) : c == 2 ? qBlue( px ) : qAlpha( px ) );
        }
        if ( !dest->write( channel.data(), c + 1, nCols, rows, 0, row ) )
          return logged( WriteError, dest->lastError() );
      }
    }
    else
    {
      for ( int b = 1; b <= bands; ++b )
      {
        std::unique_ptr< VlmRasterBlock > block( iface->block( b, strip, nCols, rows, feedback ) );
        if ( !block || !block->isValid() || !block->constBits() )
          return feedback && feedback->isCanceled() ? WriteCanceled : WriteError;
        if ( keepMask && gdalDest && ( perDatasetMask ? b == 1 : gdalSource->hasMask( b ) ) )
        {
          // the mask of the cells: the pixels of the block without data
          std::vector<unsigned char> mask( static_cast< size_t >( nCols ) * rows );
          for ( size_t i = 0; i < mask.size(); ++i )
            mask[i] = block->isNoData( static_cast< quint64 >( i ) ) ? 0 : 255;
          if ( !gdalDest->writeMask( mask.data(), b, nCols, rows, 0, row ) )
            return logged( WriteError, gdalDest->lastError() );
        }
        if ( keepScale )
          block.reset( rawValues( *block, scales[b - 1], offsets[b - 1], valueType, hasNoData[b - 1], noData[b - 1] ) );
        if ( !block || ( block->dataType() != outType && !block->convert( outType ) ) )
          return WriteError;
        if ( hasNoData[b - 1] )
          fillNoData( *block, noData[b - 1] );
        if ( !dest->write( block->bits(), b, nCols, rows, 0, row ) )
          return logged( WriteError, dest->lastError() );
      }
    }
    if ( feedback )
      feedback->setProgress( progressStart + progressSpan * ( row + rows ) / nRows );
  }

  if ( mBuildPyramidsFlag == VlmRaster::PyramidsFlagYes )
  {
    QList<VlmRasterPyramid> pyramids = dest->buildPyramidList( mPyramidsList );
    for ( VlmRasterPyramid &p : pyramids )
      p.build = true;
    // The file is closed for writing first, so that the pyramids see all its data.
    dest->setEditable( false );
    const QString result = dest->buildPyramids( pyramids, mPyramidsResampling, mPyramidsFormat, mPyramidsConfigOptions );
    if ( !result.isEmpty() )
      return logged( WriteError, dest->lastError() );
  }
  // the close writes what GDAL still holds: its failures fail the write, and the file is read
  // back before it counts as written
  {
    VlmGdalFailures failures;
    dest.reset();
    if ( !failures.messages.isEmpty() )
      return logged( WriteError, failures.messages.join( '\n' ) );
  }
  if ( copyOnly )
  {
    // the GeoTIFF written copied into the output's format, with its creation options
    VlmGdalFailures failures;
    GDALDatasetH from = GDALOpenEx( copySource.path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr );
    char **options = nullptr;
    for ( const QString &o : std::as_const( mCreateOptions ) )
      options = CSLAddString( options, o.toUtf8().constData() );
    GDALDatasetH copy = from ? GDALCreateCopy( driver, path.toUtf8().constData(), from, FALSE, options, nullptr, nullptr ) : nullptr;
    CSLDestroy( options );
    if ( copy )
      GDALClose( copy );
    if ( from )
      GDALClose( from );
    if ( !copy || !failures.messages.isEmpty() )
      return logged( WriteError, failures.messages.isEmpty() ? QStringLiteral( "The raster cannot be copied into %1" ).arg( mOutputFormat ) : failures.messages.join( '\n' ) );
  }
  const QString failure = readBackFailure( path, nCols, nRows, bands );
  if ( !failure.isEmpty() )
    return logged( WriteError, failure );
  return NoError;
}

QString VlmRasterFileWriter::driverForExtension( const QString &extension )
{
  QString ext = extension.trimmed();
  if ( ext.isEmpty() )
    return QString();
  if ( ext.startsWith( QLatin1Char( '.' ) ) )
    ext.remove( 0, 1 );
  GDALAllRegister();
  for ( int i = 0; i < GDALGetDriverCount(); ++i )
  {
    GDALDriverH driver = GDALGetDriver( i );
    if ( !driver || !GDALGetMetadataItem( driver, GDAL_DCAP_RASTER, nullptr ) )
      continue;
    const QStringList exts = QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_EXTENSIONS, nullptr ) ).split( QLatin1Char( ' ' ), Qt::SkipEmptyParts );
    for ( const QString &e : exts )
      if ( e.compare( ext, Qt::CaseInsensitive ) == 0 )
        return QString::fromUtf8( GDALGetDriverShortName( driver ) );
  }
  return QString();
}

QStringList VlmRasterFileWriter::extensionsForFormat( const QString &format )
{
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName( format.toUtf8().constData() );
  if ( !driver )
    return QStringList();
  return QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_EXTENSIONS, nullptr ) ).split( QLatin1Char( ' ' ), Qt::SkipEmptyParts );
}

QString VlmRasterFileWriter::filterForDriver( const QString &driverName )
{
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName( driverName.toUtf8().constData() );
  if ( !driver )
    return QString();
  const QStringList exts = extensionsForFormat( driverName );
  if ( exts.isEmpty() )
    return QString();
  QStringList globs;
  for ( const QString &e : exts )
    globs << QStringLiteral( "*.%1" ).arg( e.toLower() ) << QStringLiteral( "*.%1" ).arg( e.toUpper() );
  globs.removeDuplicates();
  return QStringLiteral( "%1 (%2)" ).arg( QString::fromUtf8( GDALGetDriverLongName( driver ) ), globs.join( QLatin1Char( ' ' ) ) );
}

QList<VlmRasterFileWriter::FilterFormatDetails> VlmRasterFileWriter::supportedFiltersAndFormats( RasterFormatOptions options )
{
  GDALAllRegister();
  QList<FilterFormatDetails> results;
  for ( int i = 0; i < GDALGetDriverCount(); ++i )
  {
    GDALDriverH driver = GDALGetDriver( i );
    if ( !driver || !GDALGetMetadataItem( driver, GDAL_DCAP_RASTER, nullptr ) )
      continue;
    // drivers that only copy (COG, PNG) are written through a copy
    if ( !GDALGetMetadataItem( driver, GDAL_DCAP_CREATE, nullptr ) && !GDALGetMetadataItem( driver, GDAL_DCAP_CREATECOPY, nullptr ) )
      continue;
    const QString name = QString::fromUtf8( GDALGetDriverShortName( driver ) );
    const QString filter = filterForDriver( name );
    if ( filter.isEmpty() )
      continue;
    results.append( { name, filter } );
  }
  std::sort( results.begin(), results.end(), [options]( const FilterFormatDetails & a, const FilterFormatDetails & b )
  {
    if ( options & SortRecommended )
    {
      if ( a.driverName == QLatin1String( "GTiff" ) )
        return b.driverName != QLatin1String( "GTiff" );
      if ( b.driverName == QLatin1String( "GTiff" ) )
        return false;
    }
    return a.filterString.compare( b.filterString, Qt::CaseInsensitive ) < 0;
  } );
  return results;
}

QStringList VlmRasterFileWriter::supportedFormatExtensions( RasterFormatOptions options )
{
  QStringList extensions;
  for ( const FilterFormatDetails &f : supportedFiltersAndFormats( options ) )
    extensions << extensionsForFormat( f.driverName );
  extensions.removeDuplicates();
  return extensions;
}
