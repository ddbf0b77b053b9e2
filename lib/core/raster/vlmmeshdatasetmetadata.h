#ifndef VLMMESHDATASETMETADATA_H
#define VLMMESHDATASETMETADATA_H

#include "velm_core.h"

#include <limits>

/**
 * Describes one dataset of a mesh: the time it represents within its group and whether it is
 * loaded and can be read. The mesh interfaces are experimental and open to change.
 */
class VELM_CORE_EXPORT VlmMeshDatasetMetadata
{
  public:
    VlmMeshDatasetMetadata() = default;
    VlmMeshDatasetMetadata( double time, bool isValid ) : mTime( time ), mIsValid( isValid ) {}

    double time() const { return mTime; }
    bool isValid() const { return mIsValid; }

  private:
    double mTime = std::numeric_limits<double>::quiet_NaN();
    bool mIsValid = false;
};

#endif // VLMMESHDATASETMETADATA_H
