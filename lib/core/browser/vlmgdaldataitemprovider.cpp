#include "vlmgdaldataitemprovider.h"
#include "vlmdatacollectionitem.h"
#include "vlmdataprovider.h"
#include "vlmlayeritem.h"
#include "vlmdirectoryitem.h"

#include <QFileInfo>

#include <gdal.h>
#include <ogr_api.h>
#include <cpl_error.h>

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
  return itemForFile( path, info.fileName(), itemPath );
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
  if ( driver && !serviceDrivers.contains( QString::fromUtf8( GDALGetDriverShortName( driver ) ) ) )
  {
    const char *const allowed[] = { GDALGetDriverShortName( driver ), nullptr };
    ds = GDALOpenEx( path.toUtf8().constData(), flags, allowed, nullptr, nullptr );
  }
  CPLPopErrorHandler();
  if ( !ds )
    return nullptr;

  VlmDataItem *item = nullptr;
  const int layers = GDALDatasetGetLayerCount( ds );
  if ( GDALGetRasterCount( ds ) > 0 && layers == 0 )
  {
    item = new VlmLayerItem( nullptr, name, itemPath, path, VlmLayerItem::Raster, QStringLiteral( "gdal" ) );
  }
  else if ( layers == 1 )
  {
    OGRLayerH layer = GDALDatasetGetLayer( ds, 0 );
    item = new VlmLayerItem( nullptr, name, itemPath, path, layerTypeOf( layer ), QStringLiteral( "ogr" ) );
  }
  else if ( layers > 1 )
  {
    VlmDataCollectionItem *collection = new VlmDataCollectionItem( nullptr, name, itemPath );
    for ( int i = 0; i < layers; ++i )
    {
      OGRLayerH layer = GDALDatasetGetLayer( ds, i );
      const QString layerName = QString::fromUtf8( OGR_L_GetName( layer ) );
      collection->addChildItem( new VlmLayerItem( nullptr, layerName, itemPath + '/' + layerName,
                                path + QStringLiteral( "|layername=" ) + layerName,
                                layerTypeOf( layer ), QStringLiteral( "ogr" ) ) );
    }
    collection->setState( VlmDataItem::Populated );
    item = collection;
  }
  GDALClose( ds );
  return item;
}
