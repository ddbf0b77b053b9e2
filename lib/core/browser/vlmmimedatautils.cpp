/*
 * Turns layers into drag-and-drop records and back, and opens the layer a record names. Each
 * record is a JSON array kept as a string inside an outer JSON array; encode() writes that form
 * for URI lists and layer tree nodes alike, and decodeUriList() reads it. Decoding only fills in
 * the fields: kind and provider are checked later, when vectorLayer(), rasterLayer() or
 * meshLayer() passes the record to openLayer().
 */
#include "vlmmimedatautils.h"
#include "vlmvectorlayer.h"
#include "vlmrasterlayer.h"
#include "vlmmeshlayer.h"
#include "vlmlayertreenode.h"
#include "vlmlayertreegroup.h"
#include "vlmlayertreelayer.h"
#include "vlmproviderregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

namespace
{
  QJsonArray toJson( const QStringList &list )
  {
    QJsonArray array;
    for ( const QString &s : list )
      array.append( s );
    return array;
  }

  QStringList fromJson( const QJsonValue &value )
  {
    QStringList list;
    const QJsonArray array = value.toArray();
    for ( const QJsonValue &v : array )
      list << v.toString();
    return list;
  }

  // The providers of each kind of layer that a dropped record may name. Records from other
  // applications are only plain data: nothing but these registered providers is opened.
  bool providerAllowed( const QString &kind, const QString &providerKey, QString &error )
  {
    static const QMap<QString, QStringList> allowed
    {
      { QStringLiteral( "vector" ), { QStringLiteral( "ogr" ), QStringLiteral( "memory" ), QStringLiteral( "virtual" ) } },
      { QStringLiteral( "raster" ), { QStringLiteral( "gdal" ) } },
      { QStringLiteral( "mesh" ), { QStringLiteral( "mesh_memory" ) } },
    };
    // An unknown kind such as "plugin" looks up an empty list and is refused. A listed provider
    // must also be registered in the running application.
    if ( !allowed.value( kind ).contains( providerKey ) || !VlmProviderRegistry::instance()->providerList().contains( providerKey ) )
    {
      error = QStringLiteral( "Cannot open a %1 layer with the provider '%2'" ).arg( kind, providerKey );
      return false;
    }
    return true;
  }

  // Returns null with a reason in error when the kind or provider does not fit: a "raster" record
  // asked for as "vector" gives "Not a vector layer: raster".
  template<class L> L *openLayer( const VlmMimeDataUtils::Uri &uri, const QString &kind, bool &owner, QString &error )
  {
    owner = false;
    error.clear();
    if ( uri.layerType != kind )
    {
      error = QStringLiteral( "Not a %1 layer: %2" ).arg( kind, uri.layerType );
      return nullptr;
    }
    if ( !providerAllowed( kind, uri.providerKey, error ) )
      return nullptr;
    L *layer = new L( uri.uri, uri.name, uri.providerKey );
    // A broken source still yields a layer object. The caller gets it together with the reason in
    // error, and must delete it, because owner becomes true in this case too.
    if ( !layer->isValid() )
    {
      const QString reason = layer->error().summary();
      error = reason.isEmpty() ? QStringLiteral( "Invalid %1 layer: %2" ).arg( kind, uri.uri ) : reason;
    }
    owner = true;
    return layer;
  }
}

VlmMimeDataUtils::Uri::Uri( const QString &encData )
{
  const QJsonArray array = QJsonDocument::fromJson( encData.toUtf8() ).array();
  // Text that is not a JSON array gives size 0 and also ends here, leaving the kind empty and so
  // isValid() false.
  if ( array.size() < 4 )
    return;
  layerType = array.at( 0 ).toString();
  providerKey = array.at( 1 ).toString();
  name = array.at( 2 ).toString();
  uri = array.at( 3 ).toString();
  // An index past the end reads as an undefined value, which becomes an empty list, so a record of
  // only four fields is accepted.
  supportedCrs = fromJson( array.at( 4 ) );
  supportedFormats = fromJson( array.at( 5 ) );
}

QString VlmMimeDataUtils::Uri::data() const
{
  // The order is the one the constructor reads by index, for example
  // ["raster","gdal","dem","/d/dem.tif",[],[]].
  const QJsonArray array { layerType, providerKey, name, uri, toJson( supportedCrs ), toJson( supportedFormats ) };
  return QString::fromUtf8( QJsonDocument( array ).toJson( QJsonDocument::Compact ) );
}

VlmVectorLayer *VlmMimeDataUtils::Uri::vectorLayer( bool &owner, QString &error ) const
{
  return openLayer<VlmVectorLayer>( *this, QStringLiteral( "vector" ), owner, error );
}

VlmRasterLayer *VlmMimeDataUtils::Uri::rasterLayer( bool &owner, QString &error ) const
{
  return openLayer<VlmRasterLayer>( *this, QStringLiteral( "raster" ), owner, error );
}

VlmMeshLayer *VlmMimeDataUtils::Uri::meshLayer( bool &owner, QString &error ) const
{
  return openLayer<VlmMeshLayer>( *this, QStringLiteral( "mesh" ), owner, error );
}

QString VlmMimeDataUtils::uriListMimeType()
{
  return QStringLiteral( "application/x-vnd.velm.uri-list" );
}

static QByteArray encode( const VlmMimeDataUtils::UriList &layers )
{
  QJsonArray array;
  for ( const VlmMimeDataUtils::Uri &u : layers )
    array.append( u.data() );
  return QJsonDocument( array ).toJson( QJsonDocument::Compact );
}

QMimeData *VlmMimeDataUtils::encodeUriList( const UriList &layers )
{
  // The object has no parent, so it belongs to the caller.
  QMimeData *data = new QMimeData();
  data->setData( uriListMimeType(), encode( layers ) );
  return data;
}

bool VlmMimeDataUtils::isUriList( const QMimeData *data )
{
  return data && data->hasFormat( uriListMimeType() );
}

VlmMimeDataUtils::UriList VlmMimeDataUtils::decodeUriList( const QMimeData *data )
{
  UriList list;
  if ( !isUriList( data ) )
    return list;
  const QJsonArray array = QJsonDocument::fromJson( data->data( uriListMimeType() ) ).array();
  for ( const QJsonValue &v : array )
  {
    // Elements that are not strings are skipped, but a string that holds no proper record still
    // adds an invalid Uri, so callers need isValid().
    if ( v.isString() )
      list << Uri( v.toString() );
  }
  return list;
}

// Walks the tree depth first, so the records come in tree order. A layer node whose layer is null
// adds nothing.
static void addLayers( VlmLayerTreeNode *node, VlmMimeDataUtils::UriList &list )
{
  if ( !node )
    return;
  if ( VlmLayerTreeLayer *nodeLayer = qobject_cast<VlmLayerTreeLayer *>( node ) )
  {
    VlmMapLayer *layer = nodeLayer->layer();
    if ( !layer )
      return;
    VlmMimeDataUtils::Uri uri;
    uri.name = layer->name();
    uri.uri = layer->source();
    switch ( layer->type() )
    {
      case VlmMapLayer::VectorLayer:
        uri.layerType = QStringLiteral( "vector" );
        uri.providerKey = static_cast<VlmVectorLayer *>( layer )->providerType();
        break;
      case VlmMapLayer::RasterLayer:
        uri.layerType = QStringLiteral( "raster" );
        uri.providerKey = static_cast<VlmRasterLayer *>( layer )->providerType();
        break;
      case VlmMapLayer::MeshLayer:
        uri.layerType = QStringLiteral( "mesh" );
        // The provider is fixed rather than asked from the layer, and is the one providerAllowed()
        // lists for meshes.
        uri.providerKey = QStringLiteral( "mesh_memory" );
        break;
      case VlmMapLayer::PluginLayer:
        // The provider key stays empty, and none of the three openers takes this kind.
        uri.layerType = QStringLiteral( "plugin" );
        break;
    }
    list << uri;
    return;
  }
  const QList<VlmLayerTreeNode *> children = node->children();
  for ( VlmLayerTreeNode *child : children )
    addLayers( child, list );
}

QByteArray VlmMimeDataUtils::layerTreeNodesToUriList( const QList<VlmLayerTreeNode *> &nodes )
{
  UriList list;
  // Nothing removes duplicates: given both a group and a layer inside it, that layer is listed
  // twice.
  for ( VlmLayerTreeNode *node : nodes )
    addLayers( node, list );
  return encode( list );
}
