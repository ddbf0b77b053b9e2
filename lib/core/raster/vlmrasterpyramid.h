#ifndef VLMRASTERPYRAMID_H
#define VLMRASTERPYRAMID_H

#include "velm_core.h"

/**
 * One pyramid (overview) level of a raster: its level, size and whether it exists or is to be built.
 */
struct VELM_CORE_EXPORT VlmRasterPyramid
{
  int level = 0;
  int xDim = 0;
  int yDim = 0;
  bool exists = false;
  bool build = false;
};

#endif // VLMRASTERPYRAMID_H
