#ifndef VLMSPATIALINDEXKDBUSHDATA_H
#define VLMSPATIALINDEXKDBUSHDATA_H

#include "velm_core.h"
#include "vlmfeatureid.h"
#include "vlmpointxy.h"

//! One point of a VlmSpatialIndexKDBush: a feature id and its coordinates.
class VELM_CORE_EXPORT VlmSpatialIndexKDBushData
{
  public:
    VlmSpatialIndexKDBushData( VlmFeatureId id, double x, double y ) : id( id ), x( x ), y( y ) {}

    //! The point of the feature.
    VlmPointXY point() const { return VlmPointXY( x, y ); }

    VlmFeatureId id;
    double x;
    double y;
};

#endif // VLMSPATIALINDEXKDBUSHDATA_H
