#ifndef VLM3DRENDERERREGISTRY_H
#define VLM3DRENDERERREGISTRY_H

#include "velm_core.h"

#include <QDomElement>
#include <QMap>
#include <QSet>
#include <QStringList>

class VlmAbstract3DRenderer;
class VlmReadWriteContext;

//! Stores metadata about one 3D renderer type: its type name and the creation of renderers from XML.
class VELM_CORE_EXPORT Vlm3DRendererAbstractMetadata
{
  public:
    explicit Vlm3DRendererAbstractMetadata( const QString &type ) : mType( type ) {}
    Vlm3DRendererAbstractMetadata( const Vlm3DRendererAbstractMetadata &other ) = default;
    virtual ~Vlm3DRendererAbstractMetadata() = default;

    QString type() const { return mType; }

    //! A new 3D renderer read from the XML element; the caller owns it.
    virtual VlmAbstract3DRenderer *createRenderer( QDomElement &elem, const VlmReadWriteContext &context ) = 0;

  protected:
    QString mType;
};

/**
 * The application-wide registry of 3D renderer types, keyed by type name. A registry owns the
 * metadata added to it; a copy refers to the same metadata objects without owning them.
 */
class VELM_CORE_EXPORT Vlm3DRendererRegistry
{
  public:
    Vlm3DRendererRegistry() = default;
    Vlm3DRendererRegistry( const Vlm3DRendererRegistry &other );
    Vlm3DRendererRegistry &operator=( const Vlm3DRendererRegistry &other );
    ~Vlm3DRendererRegistry();

    //! Adds a type; the registry takes metadata (a type name registered already is replaced).
    void addRenderer( Vlm3DRendererAbstractMetadata *metadata );
    //! Unregisters the type (and deletes its metadata when this registry owns it).
    void removeRenderer( const QString &type );
    //! The metadata of the type or null.
    Vlm3DRendererAbstractMetadata *rendererMetadata( const QString &type ) const;
    //! The registered type names.
    QStringList renderersList() const;

  private:
    QMap<QString, Vlm3DRendererAbstractMetadata *> mRenderers;
    QSet<Vlm3DRendererAbstractMetadata *> mOwned;
};

#endif // VLM3DRENDERERREGISTRY_H
