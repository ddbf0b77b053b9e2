#ifndef VLMOUTPUTGEOMETRYCONVERTER_H
#define VLMOUTPUTGEOMETRYCONVERTER_H

#include "velm_core.h"
#include "vlmwkbtypes.h"

#include <QString>

#include <gdal.h>
#include <ogr_api.h>

class VlmGeometry;

/**
 * The one rule by which every output (the vector file writer, the file and memory sinks of
 * processing) turns a feature's geometry into the type of the layer it is written to:
 *
 * - a geometry of the layer's own type is written as it is;
 * - a single geometry goes into a multi layer as a collection of one part, and a collection
 *   of one part into a single layer as that part (lines whose parts join end to start make
 *   one line);
 * - a geometry collection whose parts are all of the layer's kind becomes the layer's multi
 *   type; curves are made linear for a linear layer, and lines become curves for a curved one;
 * - Z and M values are dropped or added (as 0) as the layer's type says;
 * - in a layer of any type only the dimensions are set, when that type states them.
 *
 * What cannot be converted (another kind of geometry, several parts for a single layer, a
 * collection of mixed parts) is refused with a reason. Not part of the library's interface:
 * the bindings do not see it.
 */
class VELM_CORE_EXPORT VlmOutputGeometryConverter
{
  public:
    //! The OGR type that a layer of \a type is created with (wkbNone for NoGeometry).
    static OGRwkbGeometryType ogrType( VlmWkbTypes::Type type );

    /**
     * The type that every row of \a layer (of the driver \a driverName) must have so that the
     * file is what its layer says: its declared type, with shapefile lines and polygons in
     * their multi form (their records hold one part or several alike); wkbUnknown with the
     * declared dimensions for a layer that takes any geometry.
     */
    static OGRwkbGeometryType rowType( OGRLayerH layer, const QString &driverName );

    /**
     * \a geometry (consumed) converted to \a target; null when the rule refuses it, with
     * \a reason (when given) set to why; \a geometry is then destroyed.
     */
    static OGRGeometryH convert( OGRGeometryH geometry, OGRwkbGeometryType target, QString *reason = nullptr );

    /**
     * \a geometry converted to the layer type \a target in place by the same rule; false,
     * with \a reason, when the rule refuses it (the geometry is then left as it was).
     */
    static bool convert( VlmGeometry &geometry, VlmWkbTypes::Type target, QString *reason = nullptr );

    //! A geometry type's name as the messages of outputs give it ("Multi Line String Z").
    static QString typeName( OGRwkbGeometryType type );
};

#endif // VLMOUTPUTGEOMETRYCONVERTER_H
