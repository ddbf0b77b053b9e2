/*
 * Keeps plug-in layer types by unique name, owns them, and passes layer creation on to the type
 * that is found.
 */
#include "vlmpluginlayerregistry.h"

#include "vlmpluginlayer.h"
#include "vlmpluginlayertype.h"

VlmPluginLayerRegistry::~VlmPluginLayerRegistry()
{
  // The map is emptied before the types are deleted, so a type's destructor that asks the registry
  // finds no pointer to a deleted type.
  const QList<VlmPluginLayerType *> types = mPluginLayerTypes.values();
  mPluginLayerTypes.clear();
  qDeleteAll( types );
}

bool VlmPluginLayerRegistry::addPluginLayerType( VlmPluginLayerType *pluginLayerType )
{
  if ( !pluginLayerType )
    return false;
  const QString name = pluginLayerType->name();
  // Adding the registered object again also gives false, but leaves it in place.
  if ( mPluginLayerTypes.contains( name ) )
  {
    // the registry owns what it is given, also a type it refuses
    if ( mPluginLayerTypes.value( name ) != pluginLayerType )
      delete pluginLayerType;
    return false;
  }
  mPluginLayerTypes.insert( name, pluginLayerType );
  return true;
}

bool VlmPluginLayerRegistry::removePluginLayerType( const QString &typeName )
{
  VlmPluginLayerType *type = mPluginLayerTypes.take( typeName );
  if ( !type )
    return false;
  delete type;
  return true;
}

VlmPluginLayer *VlmPluginLayerRegistry::createLayer( const QString &typeName, const QString &uri )
{
  VlmPluginLayerType *type = mPluginLayerTypes.value( typeName );
  if ( !type )
    return nullptr;
  return uri.isEmpty() ? type->createLayer() : type->createLayer( uri );
}
