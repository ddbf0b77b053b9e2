#ifndef VLMPROCESSING_H
#define VLMPROCESSING_H

#include "velm_core.h"

/**
 * Constants of the processing framework.
 */
class VELM_CORE_EXPORT VlmProcessing
{
  public:
    //! The kinds of layers that parameters and algorithms accept or create.
    enum SourceType
    {
      TypeMapLayer = -2,          //!< any map layer
      TypeVectorAnyGeometry = -1, //!< vector layers with any geometry type
      TypeVectorPoint = 0,        //!< point layers
      TypeVectorLine = 1,         //!< line layers
      TypeVectorPolygon = 2,      //!< polygon layers
      TypeRaster = 3,             //!< raster layers
      TypeFile = 4,               //!< files (layers of the file kind)
      TypeVector = 5,             //!< tables, with or without geometry
    };
};

#endif // VLMPROCESSING_H
