#include "vlmgdaldataitemprovider.h"
#include "vlmdatacollectionitem.h"
#include "vlmdataprovider.h"
#include "vlmlayeritem.h"
#include "vlmdirectoryitem.h"
#include "vlmerroritem.h"

#include <QFile>

#include <QFileInfo>

#include <gdal.h>
#include <ogr_api.h>
#include <cpl_error.h>
#include <cpl_string.h>

namespace
{
  bool skipped( const QFileInfo &info )
  {
    return VlmGdalDataItemProvider::isSkippedFile( info.filePath(), []( const QString & sibling ) { return QFileInfo::exists( sibling ); } );
  }

  // Files whose bytes a driver must not read to identify them: empty files hold no layer, and
  // the files of the kernel's pseudo file systems can block a reader for ever (/proc/kmsg waits
  // for kernel messages) or describe devices. Special files (pipes, devices) are not files to
  // QFileInfo and never get here.
  bool unreadableByDrivers( const QFileInfo &info )
  {
    if ( info.size() <= 0 )
      return true;
    const QString path = info.absoluteFilePath();
    static const QStringList pseudo { QStringLiteral( "/proc" ), QStringLiteral( "/sys" ), QStringLiteral( "/dev" ) };
    for ( const QString &root : pseudo )
    {
      if ( path == root || path.startsWith( root + '/' ) )
        return true;
    }
    return false;
  }

  VlmLayerItem::LayerType layerTypeOf( OGRLayerH layer )
  {
    switch ( wkbFlatten( OGR_L_GetGeomType( layer ) ) )
    {
      case wkbPoint:
      case wkbMultiPoint:
        return VlmLayerItem::Point;
      case wkbLineString:
      case wkbMultiLineString:
        return VlmLayerItem::Line;
      case wkbPolygon:
      case wkbMultiPolygon:
        return VlmLayerItem::Polygon;
      case wkbNone:
        return VlmLayerItem::TableLayer;
      default:
        return VlmLayerItem::Vector;
    }
  }
}

// Files that are parts of other formats or that other providers show.
bool VlmGdalDataItemProvider::isSkippedFile( const QString &fileName, const std::function<bool( const QString & )> &siblingExists )
{
  const QFileInfo info( fileName );
  const QString suffix = info.suffix().toLower();
  static const QStringList never { QStringLiteral( "vlm" ), QStringLiteral( "vlk" ), QStringLiteral( "zip" ),
                                   QStringLiteral( "shx" ), QStringLiteral( "prj" ), QStringLiteral( "cpg" ),
                                   QStringLiteral( "qix" ), QStringLiteral( "sbn" ), QStringLiteral( "sbx" ),
                                   QStringLiteral( "aux" ), QStringLiteral( "ovr" ), QStringLiteral( "qmd" ),
                                   QStringLiteral( "py" ), QStringLiteral( "txt" ) };
  if ( never.contains( suffix ) || info.fileName().endsWith( QLatin1String( ".aux.xml" ), Qt::CaseInsensitive )
       || info.fileName().endsWith( QLatin1String( ".shp.xml" ), Qt::CaseInsensitive ) )
    return true;
  // the table of a shapefile is shown by its .shp
  if ( suffix == QLatin1String( "dbf" ) )
  {
    const QString base = info.path() + '/' + info.completeBaseName();
    return siblingExists( base + QStringLiteral( ".shp" ) ) || siblingExists( base + QStringLiteral( ".SHP" ) );
  }
  return false;
}

QString VlmGdalDataItemProvider::name()
{
  return QStringLiteral( "GDAL/OGR" );
}

int VlmGdalDataItemProvider::capabilities()
{
  return VlmDataProvider::File;
}

VlmDataItem *VlmGdalDataItemProvider::createDataItem( const QString &path, VlmDataItem *parentItem )
{
  const QFileInfo info( path );
  if ( path.isEmpty() || !info.isFile() || skipped( info ) || unreadableByDrivers( info ) )
    return nullptr;
  const QString itemPath = parentItem && !parentItem->path().isEmpty() && parentItem->path() != info.path()
                           ? parentItem->path() + '/' + info.fileName() : path;
  // A data file that cannot be read is shown with the reason, as a folder that cannot be read is.
  if ( !info.isReadable() && dataFileSuffixes().contains( info.suffix().toLower() ) )
  {
    QFile file( path );
    QString reason = QStringLiteral( "Permission denied" );
    if ( !file.open( QIODevice::ReadOnly ) && !file.errorString().isEmpty() )
      reason = file.errorString();
    return new VlmErrorItem( nullptr, QStringLiteral( "Cannot read %1: %2" ).arg( info.fileName(), reason ), itemPath );
  }
  return itemForFile( path, info.fileName(), itemPath );
}

QSet<QString> VlmGdalDataItemProvider::dataFileSuffixes()
{
  static const QSet<QString> suffixes = []
  {
    GDALAllRegister();
    QSet<QString> all;
    for ( int i = 0; i < GDALGetDriverCount(); ++i )
    {
      GDALDriverH driver = GDALGetDriver( i );
      if ( !GDALGetMetadataItem( driver, GDAL_DCAP_VECTOR, nullptr ) && !GDALGetMetadataItem( driver, GDAL_DCAP_RASTER, nullptr ) )
        continue;
      const QString extensions = QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_EXTENSIONS, nullptr ) );
      for ( const QString &extension : extensions.split( ' ', Qt::SkipEmptyParts ) )
        all.insert( extension.toLower() );
    }
    return all;
  }();
  return suffixes;
}

namespace
{
  // The name of a sub-dataset: the variable or table at the end of its GDAL name
  // ('NETCDF:"f.nc":temp' gives "temp", 'GPKG:f.gpkg:tiles' gives "tiles"), else its description.
  QString subDatasetName( const QString &gdalName, const QString &description, const QString &fileName )
  {
    QString tail = gdalName.section( ':', -1 );
    tail.remove( '"' );
    while ( tail.startsWith( '/' ) )
      tail.remove( 0, 1 );
    if ( tail.isEmpty() || tail.endsWith( fileName ) )
      return description.isEmpty() ? gdalName : description;
    return tail;
  }

  // The raster tables of a GeoPackage, from its table of contents.
  QStringList geoPackageRasterTables( GDALDatasetH ds )
  {
    QStringList tables;
    OGRLayerH result = GDALDatasetExecuteSQL( ds, "SELECT table_name FROM gpkg_contents WHERE data_type IN ('tiles', '2d-gridded-coverage') ORDER BY table_name",
                       nullptr, nullptr );
    if ( !result )
      return tables;
    OGR_L_ResetReading( result );
    while ( OGRFeatureH f = OGR_L_GetNextFeature( result ) )
    {
      tables << QString::fromUtf8( OGR_F_GetFieldAsString( f, 0 ) );
      OGR_F_Destroy( f );
    }
    GDALDatasetReleaseResultSet( ds, result );
    return tables;
  }
}

QString VlmGdalDataItemProvider::layerUri( const QString &path, const QString &layerName, int layerIndex )
{
  // The provider reads "|" as the start of its next option: a name holding one is written as
  // the layer's index, which names that layer whatever its name.
  if ( layerName.contains( '|' ) )
    return path + QStringLiteral( "|layerid=" ) + QString::number( layerIndex );
  return path + QStringLiteral( "|layername=" ) + layerName;
}

VlmDataItem *VlmGdalDataItemProvider::itemForFile( const QString &path, const QString &name, const QString &itemPath,
    bool vector, bool raster )
{
  static const bool registered = []
  {
    GDALAllRegister();
    return true;
  }();
  Q_UNUSED( registered )

  if ( !vector && !raster )
    return nullptr;
  const unsigned int flags = ( vector ? GDAL_OF_VECTOR : 0 ) | ( raster ? GDAL_OF_RASTER : 0 ) | GDAL_OF_READONLY;
  CPLPushErrorHandler( CPLQuietErrorHandler );
  CPLErrorReset();
  // Browsing a folder never goes to the network: files that describe web services are not
  // opened (their layers are reached through the providers' own connections).
  GDALDriverH driver = GDALIdentifyDriverEx( path.toUtf8().constData(), flags, nullptr, nullptr );
  static const QStringList serviceDrivers { QStringLiteral( "WMS" ), QStringLiteral( "WMTS" ), QStringLiteral( "WCS" ),
                                            QStringLiteral( "WFS" ), QStringLiteral( "OAPIF" ), QStringLiteral( "OGCAPI" ),
                                            QStringLiteral( "CSW" ), QStringLiteral( "EEDA" ), QStringLiteral( "EEDAI" ),
                                            QStringLiteral( "PLSCENES" ), QStringLiteral( "DAAS" ), QStringLiteral( "NGW" ),
                                            QStringLiteral( "Elasticsearch" ), QStringLiteral( "CouchDB" ),
                                            QStringLiteral( "Carto" ), QStringLiteral( "AmigoCloud" ), QStringLiteral( "STACTA" ),
                                            QStringLiteral( "STACIT" ), QStringLiteral( "HTTP" ) };
  GDALDatasetH ds = nullptr;
  QString failure;
  const QString driverName = driver ? QString::fromUtf8( GDALGetDriverShortName( driver ) ) : QString();
  if ( driver && !serviceDrivers.contains( driverName ) )
  {
    const char *const allowed[] = { GDALGetDriverShortName( driver ), nullptr };
    CPLErrorReset();
    ds = GDALOpenEx( path.toUtf8().constData(), flags, allowed, nullptr, nullptr );
    // A file that its format's driver claims but cannot open is shown with the driver's reason.
    if ( !ds && CPLGetLastErrorType() >= CE_Failure )
      failure = QString::fromUtf8( CPLGetLastErrorMsg() ).trimmed();
  }
  CPLPopErrorHandler();
  if ( !ds )
  {
    if ( !failure.isEmpty() )
      return new VlmErrorItem( nullptr, QStringLiteral( "%1: %2" ).arg( name, failure ), itemPath );
    return nullptr;
  }

  // Every vector layer, every sub-dataset (netCDF variables, raster tables, ...) and the
  // dataset's own bands are items of their own.
  struct Entry
  {
    QString name;
    QString uri;
    VlmLayerItem::LayerType type;
    QString provider;
  };
  QVector<Entry> entries;
  const int layers = vector ? GDALDatasetGetLayerCount( ds ) : 0;
  for ( int i = 0; i < layers; ++i )
  {
    OGRLayerH layer = GDALDatasetGetLayer( ds, i );
    const QString layerName = QString::fromUtf8( OGR_L_GetName( layer ) );
    entries.append( { layerName, layerUri( path, layerName, i ), layerTypeOf( layer ), QStringLiteral( "ogr" ) } );
  }
  if ( raster )
  {
    const QString fileName = QFileInfo( path ).fileName();
    char **subdatasets = GDALGetMetadata( ds, "SUBDATASETS" );
    for ( int i = 1; ; ++i )
    {
      const char *gdalName = CSLFetchNameValue( subdatasets, QStringLiteral( "SUBDATASET_%1_NAME" ).arg( i ).toUtf8().constData() );
      if ( !gdalName )
        break;
      const QString description = QString::fromUtf8( CSLFetchNameValueDef( subdatasets, QStringLiteral( "SUBDATASET_%1_DESC" ).arg( i ).toUtf8().constData(), "" ) );
      const QString uri = QString::fromUtf8( gdalName );
      entries.append( { subDatasetName( uri, description, fileName ), uri, VlmLayerItem::Raster, QStringLiteral( "gdal" ) } );
    }
    if ( !CSLFetchNameValue( subdatasets, "SUBDATASET_1_NAME" ) && GDALGetRasterCount( ds ) > 0 )
    {
      QString rasterName = name;
      QString uri = path;
      if ( driverName == QLatin1String( "GPKG" ) )
      {
        const QStringList tables = geoPackageRasterTables( ds );
        if ( tables.size() == 1 )
        {
          rasterName = tables.first();
          uri = QStringLiteral( "GPKG:%1:%2" ).arg( path, rasterName );
        }
      }
      entries.append( { rasterName, uri, VlmLayerItem::Raster, QStringLiteral( "gdal" ) } );
    }
  }
  GDALClose( ds );

  if ( entries.isEmpty() )
    return nullptr;
  if ( entries.size() == 1 )
  {
    // one layer: the file is the item; a vector layer's own file opens it
    const Entry &e = entries.first();
    const QString uri = e.provider == QLatin1String( "ogr" ) ? path : e.uri;
    return new VlmLayerItem( nullptr, name, itemPath, uri, e.type, e.provider );
  }
  VlmDataCollectionItem *collection = new VlmDataCollectionItem( nullptr, name, itemPath );
  for ( const Entry &e : qAsConst( entries ) )
    collection->addChildItem( new VlmLayerItem( nullptr, e.name, itemPath + '/' + e.name, e.uri, e.type, e.provider ) );
  collection->setState( VlmDataItem::Populated );
  return collection;
}
