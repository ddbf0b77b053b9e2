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
     * A definition over \a joinedLayer in which the layer's vector joins become SQL left joins:
     * the layer is the source "t", each joined layer a source "j1", "j2" ... (all referenced by
     * their ids), and the query selects the layer's fields in their order, each joined field from
     * its joined layer under the name the layer gives it, with the layer's geometry. Each joined
     * layer is read once into rows of the columns the join needs ("j1_rows" ...), which the
     * query left-joins. An empty definition without a layer.
     */
    static VlmVirtualLayerDefinition fromJoinedLayer( VlmVectorLayer *joinedLayer );
};

#endif // VLMVIRTUALLAYERDEFINITIONUTILS_H
