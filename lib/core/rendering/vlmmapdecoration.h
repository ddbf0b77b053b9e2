#ifndef VLMMAPDECORATION_H
#define VLMMAPDECORATION_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

class VlmMapSettings;
class VlmRenderContext;

/**
 * A decoration drawn over a rendered map (a grid, a north arrow, a title ...).
 */
class VELM_CORE_EXPORT VlmMapDecoration : public VlmDeletionNotice
{
  public:
    //! Constructor for VlmMapDecoration.
    VlmMapDecoration() = default;
    VlmMapDecoration( const VlmMapDecoration & ) = default;
    virtual ~VlmMapDecoration() = default;

    //! Renders the decoration for the map described by \a mapSettings into \a context.
    virtual void render( const VlmMapSettings &mapSettings, VlmRenderContext &context ) = 0;
};

#endif // VLMMAPDECORATION_H
