#ifndef VLMPLUGINLAYERREGISTRY_H
#define VLMPLUGINLAYERREGISTRY_H

#include "velm_core.h"

#include <QMap>
#include <QStringList>

class VlmPluginLayer;
class VlmPluginLayerType;

/**
 * The registry of plug-in layer types by name. It owns the types added to it and creates
 * layers by type name. The application's registry is VlmApplication::pluginLayerRegistry().
 */
class VELM_CORE_EXPORT VlmPluginLayerRegistry
{
  public:
    VlmPluginLayerRegistry() = default;
    ~VlmPluginLayerRegistry();

    //! The names of the registered types.
    QStringList pluginLayerTypes() const { return mPluginLayerTypes.keys(); }

    //! Adds \a pluginLayerType and takes ownership; false (and the type deleted) for a used name.
    bool addPluginLayerType( VlmPluginLayerType *pluginLayerType );

    //! Removes and deletes the type \a typeName; false when there is none.
    bool removePluginLayerType( const QString &typeName );

    //! The type \a typeName, or null.
    VlmPluginLayerType *pluginLayerType( const QString &typeName ) const { return mPluginLayerTypes.value( typeName ); }

    //! A new layer of the type \a typeName (with \a uri when it is not empty); null when there is no such type.
    VlmPluginLayer *createLayer( const QString &typeName, const QString &uri = QString() );

  private:
    VlmPluginLayerRegistry( const VlmPluginLayerRegistry & ) = delete;
    VlmPluginLayerRegistry &operator=( const VlmPluginLayerRegistry & ) = delete;

    QMap<QString, VlmPluginLayerType *> mPluginLayerTypes;
};

#endif // VLMPLUGINLAYERREGISTRY_H
