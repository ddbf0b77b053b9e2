#ifndef VLMVIRTUALLAYERDEFINITIONUTILS_H
#define VLMVIRTUALLAYERDEFINITIONUTILS_H

#include "velm_core.h"
#include "vlmvirtuallayerdefinition.h"

class VlmVectorLayer;

//! Utilities of virtual layer definitions.
class VELM_CORE_EXPORT VlmVirtualLayerDefinitionUtils
{
  public:
    /**
     * A definition over \a joinedLayer, referenced by its id, that selects every column of the
     * layer with its geometry. The layer's features carry the values of its vector joins, so the
     * joined columns come with them. An empty definition without a layer.
     */
    static VlmVirtualLayerDefinition fromJoinedLayer( VlmVectorLayer *joinedLayer );
};

#endif // VLMVIRTUALLAYERDEFINITIONUTILS_H
