#ifndef VLMABSTRACT3DRENDERER_H
#define VLMABSTRACT3DRENDERER_H

#include "velm_core.h"

#include <QString>

/**
 * Base class of the 3D renderers of layers; a layer owns its 3D renderer.
 */
class VELM_CORE_EXPORT VlmAbstract3DRenderer
{
  public:
    VlmAbstract3DRenderer() = default;
    virtual ~VlmAbstract3DRenderer() = default;

    //! The type name of the renderer.
    virtual QString type() const = 0;

    //! A copy of the renderer; the caller owns it.
    virtual VlmAbstract3DRenderer *clone() const = 0;

  private:
    VlmAbstract3DRenderer( const VlmAbstract3DRenderer & ) = delete;
    VlmAbstract3DRenderer &operator=( const VlmAbstract3DRenderer & ) = delete;
};

#endif // VLMABSTRACT3DRENDERER_H
