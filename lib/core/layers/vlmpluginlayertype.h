#ifndef VLMPLUGINLAYERTYPE_H
#define VLMPLUGINLAYERTYPE_H

#include "velm_core.h"

#include <QString>

class VlmPluginLayer;

/**
 * The factory of one kind of plug-in layer: it has a name and creates new layers of its kind.
 * Plug-ins subclass it and register it in the plug-in layer registry.
 */
class VELM_CORE_EXPORT VlmPluginLayerType
{
  public:
    VlmPluginLayerType( const QString &name )
      : mName( name )
    {}
    virtual ~VlmPluginLayerType() = default;

    //! The type name.
    QString name() const { return mName; }

    //! A new layer of this type; the caller owns it. The base implementation gives none.
    virtual VlmPluginLayer *createLayer() { return nullptr; }

    //! A new layer of this type on the layer URI \a uri; the caller owns it.
    virtual VlmPluginLayer *createLayer( const QString &uri )
    {
      Q_UNUSED( uri )
      return nullptr;
    }

    //! Shows the properties dialog of \a layer; false when it cannot be shown.
    virtual bool showLayerProperties( VlmPluginLayer *layer )
    {
      Q_UNUSED( layer )
      return false;
    }

  private:
    QString mName;
};

#endif // VLMPLUGINLAYERTYPE_H
