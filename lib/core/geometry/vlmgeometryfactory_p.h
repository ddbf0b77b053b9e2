#ifndef VLMGEOMETRYFACTORY_P_H
#define VLMGEOMETRYFACTORY_P_H

// Creation of empty geometries by type, used by the parsers of the container geometries.
// Not part of the library's interface.

#include "vlmwkbtypes.h"

class VlmAbstractGeometry;

namespace VlmGeometryFactory
{
  //! Returns a new empty geometry for the flat type of \a type, null for none.
  VlmAbstractGeometry *create( VlmWkbTypes::Type type );
  //! Returns a new geometry parsed from \a wkt, null on failure.
  VlmAbstractGeometry *fromWkt( const QString &wkt );
}

#endif // VLMGEOMETRYFACTORY_P_H
