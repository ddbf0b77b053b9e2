#ifndef VLMACCESSCONTROLFILTER_H
#define VLMACCESSCONTROLFILTER_H

#include "velm_server.h"

#include <QMultiMap>
#include <QStringList>

class VlmServerInterface;
class VlmMapLayer;
class VlmVectorLayer;
class VlmFeature;

/**
 * The access-control interface for server plug-ins; subclasses may define any or none of
 * the hooks. The default implementations grant everything.
 */
class VELM_SERVER_EXPORT VlmAccessControlFilter
{
  public:
    //! The permissions of a layer.
    struct LayerPermissions
    {
      bool canRead = false;
      bool canUpdate = false;
      bool canInsert = false;
      bool canDelete = false;
    };

    VlmAccessControlFilter( const VlmServerInterface *serverInterface );
    virtual ~VlmAccessControlFilter() = default;

    const VlmServerInterface *serverInterface() const { return mServerInterface; }

    //! An additional filter expression for the features of \a layer.
    virtual QString layerFilterExpression( const VlmVectorLayer *layer ) const;
    //! An additional subset string (typically SQL) for the features of \a layer.
    virtual QString layerFilterSubsetString( const VlmVectorLayer *layer ) const;
    virtual LayerPermissions layerPermissions( const VlmMapLayer *layer ) const;
    //! The attributes among \a attributes that may be shown.
    virtual QStringList authorizedLayerAttributes( const VlmVectorLayer *layer, const QStringList &attributes ) const;
    //! Whether \a feature of \a layer may be modified.
    virtual bool allowToEdit( const VlmVectorLayer *layer, const VlmFeature &feature ) const;
    //! The key used to build the capabilities cache; an empty string means no cache.
    virtual QString cacheKey() const;

    /**
     * Records that a hook reimplemented outside the library failed on this thread (the
     * bindings call it when a Python reimplementation raises), so that the caller can deny
     * access instead of taking the empty answer for "no restriction".
     */
    static void reportHookFailure();
    //! Returns whether a hook failure was recorded on this thread since the last call, and clears it.
    static bool takeHookFailure();

  private:
    const VlmServerInterface *mServerInterface = nullptr;
};

typedef QMultiMap<int, VlmAccessControlFilter *> VlmAccessControlFilterMap;

#endif // VLMACCESSCONTROLFILTER_H
