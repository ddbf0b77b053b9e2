#ifndef VLMORDERBYGEOMETRY_P_H
#define VLMORDERBYGEOMETRY_P_H

#include "vlmexpression.h"
#include "vlmfeaturerequest.h"

// Whether one of the request's order-by expressions looks at the geometry ($x, $area, ...):
// the features are then read with their geometries to be sorted, even for a request that
// wants none, and the geometries are dropped after sorting.
inline bool orderNeedsGeometry( const VlmFeatureRequest &request )
{
  const VlmFeatureRequest::OrderBy clauses = request.orderBy();
  for ( const VlmFeatureRequest::OrderByClause &clause : clauses )
    if ( clause.expression().needsGeometry() )
      return true;
  return false;
}

#endif // VLMORDERBYGEOMETRY_P_H
