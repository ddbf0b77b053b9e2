#ifndef VLMGEOS_H
#define VLMGEOS_H

#include "velm_core.h"
#include "vlmgeometryengine.h"
#include "vlmpointxy.h"

#include <memory>

struct GEOSContextHandle_HS;
typedef struct GEOSContextHandle_HS *GEOSContextHandle_t;
struct GEOSGeom_t;
typedef struct GEOSGeom_t GEOSGeometry;
struct GEOSPrepGeom_t;
typedef struct GEOSPrepGeom_t GEOSPreparedGeometry;

/**
 * The geometry engine backed by the GEOS library (its reentrant C API). Every thread gets its own
 * GEOS context; curved geometries are segmentized before they are handed to GEOS. GEOS failures
 * are reported as null results, false or negative values, and their message is written into the
 * error string when one is given.
 */
class VELM_CORE_EXPORT VlmGeos : public VlmGeometryEngine
{
  public:
    //! Creates an engine for \a geometry, which must outlive the engine.
    explicit VlmGeos( const VlmAbstractGeometry *geometry );
    ~VlmGeos() override;

    //! The GEOS context of the calling thread.
    static GEOSContextHandle_t context();
    //! The message of the last GEOS error met on this thread (cleared by each call of resetError()).
    static QString lastGeosError();
    static void resetError();

    /**
     * Converts a geometry to a new GEOS geometry (segmentized first when curved); null for a null
     * input. A geometry with a coordinate that is not a finite number (NaN or infinite x or y;
     * the NaN pair of an empty point excepted) is not converted: GEOS's algorithms crash or never
     * end on such coordinates. The result is then null and lastGeosError() says why.
     */
    static GEOSGeometry *asGeos( const VlmAbstractGeometry *geometry );

    /**
     * True when \a geometry has an x or y that is NaN or infinite (an empty point's NaN pair
     * does not count); \a where receives the first such vertex when given.
     */
    static bool hasNonFiniteCoordinates( const VlmAbstractGeometry *geometry, VlmPointXY *where = nullptr );
    //! The error message of an operation refused for a coordinate that is not a finite number.
    static QString nonFiniteCoordinateMessage();
    //! The error message of an operation refused for a numeric argument that is not a finite number.
    static QString nonFiniteArgumentMessage( const QString &argument );
    //! Sets the thread's last GEOS error to \a message (for failures found before GEOS runs).
    static void setError( const QString &message );
    //! Writes a failure of GEOS into the message log (tag "GEOS"), where users see it.
    static void logError( const QString &message );
    //! Converts a GEOS geometry to a new geometry of this library; null for a null input.
    static VlmAbstractGeometry *fromGeos( const GEOSGeometry *geos );
    //! Releases a GEOS geometry made by asGeos().
    static void destroy( GEOSGeometry *geos );
    static void destroyPrepared( const GEOSPreparedGeometry *prepared );

    void geometryChanged() override;
    void prepareGeometry() override;

    VlmAbstractGeometry *intersection( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    VlmAbstractGeometry *difference( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    VlmAbstractGeometry *combine( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    VlmAbstractGeometry *combine( const QVector<VlmAbstractGeometry *> &geomList, QString *errorMsg ) const override;
    VlmAbstractGeometry *combine( const QVector<VlmGeometry> &geometries, QString *errorMsg = nullptr ) const override;
    VlmAbstractGeometry *symDifference( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    VlmAbstractGeometry *buffer( double distance, int segments, QString *errorMsg = nullptr ) const override;
    VlmAbstractGeometry *buffer( double distance, int segments, int endCapStyle, int joinStyle, double miterLimit, QString *errorMsg = nullptr ) const override;
    VlmAbstractGeometry *simplify( double tolerance, QString *errorMsg = nullptr ) const override;
    VlmAbstractGeometry *interpolate( double distance, QString *errorMsg = nullptr ) const override;
    VlmAbstractGeometry *envelope( QString *errorMsg = nullptr ) const override;
    VlmPoint *centroid( QString *errorMsg = nullptr ) const override;
    VlmPoint *pointOnSurface( QString *errorMsg = nullptr ) const override;
    VlmAbstractGeometry *convexHull( QString *errorMsg = nullptr ) const override;
    double distance( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    bool intersects( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    bool touches( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    bool crosses( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    bool within( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    bool overlaps( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    bool contains( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    bool disjoint( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    QString relate( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    bool relatePattern( const VlmAbstractGeometry *geom, const QString &pattern, QString *errorMsg = nullptr ) const override;
    double area( QString *errorMsg = nullptr ) const override;
    double length( QString *errorMsg = nullptr ) const override;
    bool isValid( QString *errorMsg = nullptr ) const override;
    bool isEqual( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const override;
    bool isEmpty( QString *errorMsg ) const override;
    bool isSimple( QString *errorMsg = nullptr ) const override;
    EngineOperationResult splitGeometry( const VlmLineString &splitLine, QVector<VlmGeometry> &newGeometries, bool topological,
                                         QVector<VlmPoint> &topologyTestPoints, QString *errorMsg = nullptr ) const override;
    VlmAbstractGeometry *offsetCurve( double distance, int segments, int joinStyle, double miterLimit, QString *errorMsg = nullptr ) const override;

    //! Relation codes used by the predicate helpers.
    enum Relation { Intersects, Touches, Crosses, Within, Overlaps, Contains, Disjoint, Equals };
    //! Evaluates a relation between two GEOS geometries, using \a prepared for the first when given.
    static bool relation( Relation r, const GEOSGeometry *a, const GEOSPreparedGeometry *prepared, const GEOSGeometry *b, bool *ok = nullptr );

    // Operations on GEOS geometries that the geometry value class uses directly; each returns a
    // new GEOS geometry (null on failure) and leaves its inputs alone.
    static GEOSGeometry *makeValid( const GEOSGeometry *g );
    static GEOSGeometry *delaunay( const GEOSGeometry *g, double tolerance, bool edgesOnly );
    static GEOSGeometry *voronoi( const GEOSGeometry *g, const GEOSGeometry *extent, double tolerance, bool edgesOnly );
    static GEOSGeometry *mergeLines( const GEOSGeometry *g );

  private:
    const GEOSGeometry *geos() const;
    VlmAbstractGeometry *overlay( int op, const VlmAbstractGeometry *geom, QString *errorMsg ) const;
    bool predicate( Relation r, const VlmAbstractGeometry *geom, QString *errorMsg ) const;

    mutable GEOSGeometry *mGeos = nullptr;
    const GEOSPreparedGeometry *mPrepared = nullptr;
    // whether GEOS finds the prepared geometry valid (prepared predicates are used only then)
    bool mPreparedValid = false;
};

#endif // VLMGEOS_H
