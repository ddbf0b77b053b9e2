/*
 * Implements the browser item for one layer and translates its layer type into the forms other
 * code needs: a kind of map layer, a drag record, a text and an icon. mimeUri() builds on
 * mapLayerType(), so finer types such as Point and TableLayer travel as plain vector layers. The
 * icon getters and the constructor share iconName(), which keeps an item's icon and the static
 * ones in step.
 */
#include "vlmlayeritem.h"
#include "vlmapplication.h"

VlmLayerItem::VlmLayerItem( VlmDataItem *parent, const QString &name, const QString &path, const QString &uri,
                            VlmLayerItem::LayerType layerType, const QString &providerKey )
  : VlmDataItem( VlmDataItem::Layer, parent, name, path )
  , mProviderKey( providerKey )
  , mUri( uri )
  , mLayerType( layerType )
{
  mIconName = iconName( layerType );
  mState = Populated;  // no children
}

VlmLayerItem::~VlmLayerItem() = default;

bool VlmLayerItem::equal( const VlmDataItem *other )
{
  // The cast gives null for a null item or one of another class, which then counts as different.
  // Name and layer type are not compared, so a change in them alone leaves two items equal.
  const VlmLayerItem *o = qobject_cast<const VlmLayerItem *>( other );
  return o && o->type() == type() && o->mPath == mPath && o->mUri == mUri && o->mProviderKey == mProviderKey;
}

VlmMapLayer::LayerType VlmLayerItem::mapLayerType() const
{
  switch ( mLayerType )
  {
    case Raster:
      return VlmMapLayer::RasterLayer;
    case Mesh:
      return VlmMapLayer::MeshLayer;
    case Plugin:
      return VlmMapLayer::PluginLayer;
    // Point, Line, Polygon and the table types end here, and so do NoType and Database.
    default:
      return VlmMapLayer::VectorLayer;
  }
}

VlmMimeDataUtils::Uri VlmLayerItem::mimeUri() const
{
  VlmMimeDataUtils::Uri u;
  // The strings set here are the kinds that the openers of VlmMimeDataUtils::Uri compare with, so
  // both sides must change together.
  switch ( mapLayerType() )
  {
    case VlmMapLayer::VectorLayer:
      u.layerType = QStringLiteral( "vector" );
      break;
    case VlmMapLayer::RasterLayer:
      u.layerType = QStringLiteral( "raster" );
      break;
    case VlmMapLayer::MeshLayer:
      u.layerType = QStringLiteral( "mesh" );
      break;
    case VlmMapLayer::PluginLayer:
      u.layerType = QStringLiteral( "plugin" );
      break;
  }
  u.providerKey = mProviderKey;
  u.name = layerName();
  u.uri = mUri;
  u.supportedCrs = mSupportedCRS;
  u.supportedFormats = mSupportFormats;
  return u;
}

QString VlmLayerItem::layerTypeAsString( VlmLayerItem::LayerType layerType )
{
  // The order must follow the LayerType enum, as the value is the index: TableLayer is 6 and
  // names[6] is "TableLayer".
  static const char *names[] = { "NoType", "Vector", "Raster", "Point", "Line", "Polygon", "TableLayer",
                                 "Database", "Table", "Plugin", "Mesh"
                               };
  const int i = static_cast<int>( layerType );
  // Mesh is the last value; one added after it gives an empty string until this bound and the
  // table are extended.
  return i >= 0 && i <= Mesh ? QString::fromLatin1( names[i] ) : QString();
}

QString VlmLayerItem::iconName( VlmLayerItem::LayerType layerType )
{
  switch ( layerType )
  {
    case Point:
      return QStringLiteral( "/mIconPointLayer.svg" );
    case Line:
      return QStringLiteral( "/mIconLineLayer.svg" );
    case Polygon:
      return QStringLiteral( "/mIconPolygonLayer.svg" );
    case TableLayer:
    case Table:
      return QStringLiteral( "/mIconTableLayer.svg" );
    case Raster:
      return QStringLiteral( "/mIconRaster.svg" );
    case Mesh:
      return QStringLiteral( "/mIconMeshLayer.svg" );
    // NoType, Vector, Database and Plugin share this generic icon.
    default:
      return QStringLiteral( "/mIconLayer.png" );
  }
}

QIcon VlmLayerItem::iconDefault() { return VlmApplication::getThemeIcon( iconName( NoType ) ); }
QIcon VlmLayerItem::iconPoint() { return VlmApplication::getThemeIcon( iconName( Point ) ); }
QIcon VlmLayerItem::iconLine() { return VlmApplication::getThemeIcon( iconName( Line ) ); }
QIcon VlmLayerItem::iconPolygon() { return VlmApplication::getThemeIcon( iconName( Polygon ) ); }
QIcon VlmLayerItem::iconTable() { return VlmApplication::getThemeIcon( iconName( Table ) ); }
QIcon VlmLayerItem::iconRaster() { return VlmApplication::getThemeIcon( iconName( Raster ) ); }
QIcon VlmLayerItem::iconMesh() { return VlmApplication::getThemeIcon( iconName( Mesh ) ); }
