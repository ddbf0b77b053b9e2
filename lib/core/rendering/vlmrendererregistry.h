#ifndef VLMRENDERERREGISTRY_H
#define VLMRENDERERREGISTRY_H

#include "velm_core.h"
#include "vlmrendererabstractmetadata.h"

#include <QMap>
#include <QMutex>
#include <QStringList>

class VlmVectorLayer;

/**
 * The application-wide registry of feature renderer types, reached through
 * VlmApplication::rendererRegistry(). It holds the built-in types from the start and owns the
 * metadata registered in it.
 */
class VELM_CORE_EXPORT VlmRendererRegistry
{
  public:
    VlmRendererRegistry();
    ~VlmRendererRegistry();

    //! Adds a renderer type and takes metadata; false for null or a taken name, and the caller keeps metadata.
    bool addRenderer( VlmRendererAbstractMetadata *metadata );
    //! Removes and deletes the metadata of rendererName; false when there is none.
    bool removeRenderer( const QString &rendererName );
    //! The metadata of rendererName, owned by the registry, or null.
    VlmRendererAbstractMetadata *rendererMetadata( const QString &rendererName );
    //! The type names compatible with layerTypes, in the order of registration.
    QStringList renderersList( VlmRendererAbstractMetadata::LayerTypes layerTypes = VlmRendererAbstractMetadata::All ) const;
    //! The type names compatible with the geometry type of layer; empty for null.
    QStringList renderersList( const VlmVectorLayer *layer ) const;

  private:
    VlmRendererRegistry( const VlmRendererRegistry & ) = delete;
    VlmRendererRegistry &operator=( const VlmRendererRegistry & ) = delete;

    mutable QMutex mMutex;
    QMap<QString, VlmRendererAbstractMetadata *> mRenderers;
    QStringList mRenderersOrder;
};

#endif // VLMRENDERERREGISTRY_H
