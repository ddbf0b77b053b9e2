#ifndef VLMABSTRACT3DRENDERER_H
#define VLMABSTRACT3DRENDERER_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QDomElement>
#include <QString>

class VlmProject;
class VlmReadWriteContext;

/**
 * Base class of the 3D renderers of layers; a layer owns its 3D renderer.
 */
class VELM_CORE_EXPORT VlmAbstract3DRenderer : public VlmDeletionNotice
{
  public:
    VlmAbstract3DRenderer() = default;
    virtual ~VlmAbstract3DRenderer() = default;

    //! The type name of the renderer.
    virtual QString type() const = 0;

    //! A copy of the renderer; the caller owns it.
    virtual VlmAbstract3DRenderer *clone() const = 0;

    //! Writes the renderer's properties into the element (a layer's "renderer-3d" element).
    virtual void writeXml( QDomElement &elem, const VlmReadWriteContext &context ) const = 0;

    //! Reads the renderer's properties from the element.
    virtual void readXml( const QDomElement &elem, const VlmReadWriteContext &context ) = 0;

    //! Second loading phase, after readXml(): the project's layers are all loaded now, so
    //! references to them (by id) can be resolved. Does nothing by default.
    virtual void resolveReferences( const VlmProject &project ) { Q_UNUSED( project ) }

  private:
    VlmAbstract3DRenderer( const VlmAbstract3DRenderer & ) = delete;
    VlmAbstract3DRenderer &operator=( const VlmAbstract3DRenderer & ) = delete;
};

#endif // VLMABSTRACT3DRENDERER_H
