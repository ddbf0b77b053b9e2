#include "vlmrasterfilewriter.h"
#include "vlmgdalprovider.h"
#include "vlmrasterdataprovider.h"
#include "vlmrasterpipe.h"
#include "vlmrasterprojector.h"

#include <QDir>
#include <QFileInfo>

#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <memory>
#include <vector>

// Output sizes beyond this many pixels are refused: a request of a hostile size must not
// create a file that fills the disk.
static const qint64 MAX_OUTPUT_PIXELS = qint64( 1 ) << 36;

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
  VlmRasterInterface *iface = pipe->last();
  std::unique_ptr< VlmRasterProjector > projector;
  const VlmCoordinateReferenceSystem srcCrs = pipe->provider()->crs();
  if ( crs.isValid() && srcCrs.isValid() && !( crs == srcCrs ) )
  {
    projector.reset( new VlmRasterProjector );
    projector->setCrs( srcCrs, crs );
    projector->setInput( iface );
    iface = projector.get();
  }
  const bool image = VlmRasterBlock::typeIsColor( iface->dataType( 1 ) );

  if ( !mTiledMode )
    return writeToFile( iface, mOutputUrl, nCols, nRows, outputExtent, crs, image, pipe, feedback, 0, 100 );

  // Tiles of at most maxTileWidth x maxTileHeight in the output directory, and a VRT file that
  // gathers them, named after the directory.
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
      const QString tilePath = dir.filePath( QStringLiteral( "%1.%2.%3" ).arg( ty ).arg( tx ).arg( ext ) );
      const int index = ty * nTilesX + tx;
      const double span = 100.0 / ( nTilesX * nTilesY );
      const WriterError err = writeToFile( iface, tilePath, w, h, tileExtent, crs, image, pipe, feedback, index * span, span );
      if ( err != NoError )
        return err;
      tiles << tilePath;
    }
  }

  const QString vrtPath = dir.filePath( QFileInfo( QDir::cleanPath( mOutputUrl ) ).fileName() + QStringLiteral( ".vrt" ) );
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
  GDALClose( vrt );
  return NoError;
}

namespace
{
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

VlmRasterFileWriter::WriterError VlmRasterFileWriter::writeToFile( VlmRasterInterface *iface, const QString &path, int nCols, int nRows, const VlmRectangle &extent,
                                                                   const VlmCoordinateReferenceSystem &crs, bool image, const VlmRasterPipe *pipe,
                                                                   VlmRasterBlockFeedback *feedback, double progressStart, double progressSpan )
{
  VlmRasterDataProvider *source = pipe->provider();
  const int bands = image ? 4 : iface->bandCount();
  if ( bands < 1 )
    return SourceProviderError;

  // Output types and no-data values per band; bands without a no-data value of their own get
  // a wider type with a free value when the output reaches beyond the source.
  Velm::DataType outType = image ? Velm::Byte : iface->dataType( 1 );
  QList<double> noData;
  QList<bool> hasNoData;
  // Pixels without data appear where the output reaches beyond the source or is reprojected.
  const bool beyondSource = !source->extent().contains( extent ) || dynamic_cast<VlmRasterProjector *>( iface );
  for ( int b = 1; b <= bands && !image; ++b )
  {
    if ( iface->dataType( b ) != outType )
      return NoDataConflict;
    if ( source->sourceHasNoDataValue( b ) && source->useSourceNoDataValue( b ) )
    {
      noData << source->sourceNoDataValue( b );
      hasNoData << true;
    }
    else if ( !source->userNoDataValues( b ).isEmpty() || beyondSource )
    {
      double value = 0;
      const Velm::DataType wider = VlmRasterBlock::typeWithNoDataValue( outType, &value );
      if ( wider == Velm::UnknownDataType )
        return NoDataConflict;
      noData << value;
      hasNoData << true;
      if ( b == 1 )
        outType = wider;
      else if ( wider != outType )
        return NoDataConflict;
    }
    else
    {
      noData << 0;
      hasNoData << false;
    }
  }
  // A wider type for one band moves all bands to it.
  if ( !image )
  {
    for ( int b = 0; b < bands; ++b )
    {
      if ( !hasNoData[b] && outType != iface->dataType( b + 1 ) )
      {
        double value = 0;
        VlmRasterBlock::typeWithNoDataValue( iface->dataType( b + 1 ), &value );
        noData[b] = value;
        hasNoData[b] = true;
      }
    }
  }

  std::unique_ptr< VlmRasterDataProvider > dest( createRaster( path, outType, nCols, nRows, extent, crs.isValid() ? crs : source->crs(), bands, mCreateOptions ) );
  if ( !dest )
    return CreateDatasourceError;
  for ( int b = 0; b < bands && !image; ++b )
    if ( hasNoData[b] )
      dest->setNoDataValue( b + 1, noData[b] );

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
          return WriteError;
      }
    }
    else
    {
      for ( int b = 1; b <= bands; ++b )
      {
        std::unique_ptr< VlmRasterBlock > block( iface->block( b, strip, nCols, rows, feedback ) );
        if ( !block || !block->isValid() || !block->constBits() )
          return feedback && feedback->isCanceled() ? WriteCanceled : WriteError;
        if ( block->dataType() != outType && !block->convert( outType ) )
          return WriteError;
        if ( hasNoData[b - 1] )
          fillNoData( *block, noData[b - 1] );
        if ( !dest->write( block->bits(), b, nCols, rows, 0, row ) )
          return WriteError;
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
      return WriteError;
  }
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
    if ( !GDALGetMetadataItem( driver, GDAL_DCAP_CREATE, nullptr ) )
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
