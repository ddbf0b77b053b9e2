#ifndef VLMGEOMETRY_H
#define VLMGEOMETRY_H

#include "velm_core.h"
#include "vlmabstractgeometry.h"
#include "vlmpoint.h"
#include "vlmpointxy.h"
#include "vlmrectangle.h"
#include "vlmwkbtypes.h"
#include "vlmcoordinatetransform.h"
#include "velm.h"
#include "vlmvertexid.h"
#include "vlmvertexiterator.h"
#include "vlmgeometrypartiterator.h"
#include "vlmgeometryconstpartiterator.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cfloat>
#include <memory>

class VlmGeometryEngine;
class VlmLineString;
class VlmCurve;
class VlmVectorLayer;
class VlmMapToPixel;
class QPainter;
class QTransform;
struct VlmGeometryPrivate;

typedef QVector<VlmPointXY> VlmPolylineXY;
typedef QVector<VlmPoint> VlmPolyline;
typedef QVector<VlmPolylineXY> VlmPolygonXY;
typedef QVector<VlmPointXY> VlmMultiPointXY;
typedef QVector<VlmPolylineXY> VlmMultiPolylineXY;
typedef QVector<VlmPolygonXY> VlmMultiPolygonXY;

/**
 * The geometry value: holds at most one abstract geometry and hides its concrete type.
 * Copies share one geometry until one of them is changed (get() detaches). Spatial operations
 * run through GEOS; the GEOS form of an unchanged geometry is kept between calls.
 */
class VELM_CORE_EXPORT VlmGeometry
{
    Q_GADGET

  public:
    enum OperationResult
    {
      Success = 0,
      NothingHappened = 1000,
      InvalidBaseGeometry,
      InvalidInputGeometryType,
      SelectionIsEmpty,
      SelectionIsGreaterThanOne,
      GeometryEngineError,
      LayerNotEditable,
      AddPartSelectedGeometryNotFound,
      AddPartNotMultiGeometry,
      AddRingNotClosed,
      AddRingNotValid,
      AddRingCrossesExistingRings,
      AddRingNotInExistingFeature,
      SplitCannotSplitPoint,
    };
    Q_ENUM( OperationResult )

    enum BufferSide { SideLeft = 0, SideRight };
    Q_ENUM( BufferSide )
    enum EndCapStyle { CapRound = 1, CapFlat, CapSquare };
    Q_ENUM( EndCapStyle )
    enum JoinStyle { JoinStyleRound = 1, JoinStyleMiter, JoinStyleBevel };
    Q_ENUM( JoinStyle )
    enum ValidationMethod { ValidatorVelmInternal = 0, ValidatorGeos };
    Q_ENUM( ValidationMethod )

    //! One problem found by validating a geometry: a message and, where it has one, its place.
    class Error
    {
      public:
        Error() : mMessage( QStringLiteral( "none" ) ) {}
        explicit Error( const QString &m ) : mMessage( m ) {}
        Error( const QString &m, const VlmPointXY &p ) : mMessage( m ), mLocation( p ), mHasLocation( true ) {}

        //! The message of the error.
        QString what() const { return mMessage; }
        //! The coordinates at which the error is located and should be visualized.
        VlmPointXY where() const { return mLocation; }
        //! True if the location available from where() is valid.
        bool hasWhere() const { return mHasLocation; }

      private:
        QString mMessage;
        VlmPointXY mLocation;
        bool mHasLocation = false;
    };

    //! The null geometry.
    VlmGeometry();
    VlmGeometry( const VlmGeometry &other );
    VlmGeometry &operator=( const VlmGeometry &other );
    //! Takes ownership of \a geom (may be null).
    explicit VlmGeometry( VlmAbstractGeometry *geom );
    /**
     * Wraps a geometry that the library has just made and that no pointer of anyone else's
     * reaches (a reader's new geometry), which the value owns from now on. Unlike the
     * constructor, the value may keep the geometry's GEOS form, and deleting it announces
     * nothing to the bindings (nothing of theirs can point into it).
     */
    static VlmGeometry owning( VlmAbstractGeometry *g );
    ~VlmGeometry();

    operator QVariant() const;

    // Building
    static VlmGeometry fromWkt( const QString &wkt );
    static VlmGeometry fromPointXY( const VlmPointXY &point );
    static VlmGeometry fromMultiPointXY( const VlmMultiPointXY &multipoint );
    static VlmGeometry fromPolylineXY( const VlmPolylineXY &polyline );
    static VlmGeometry fromPolyline( const VlmPolyline &polyline );
    static VlmGeometry fromMultiPolylineXY( const VlmMultiPolylineXY &multiline );
    static VlmGeometry fromPolygonXY( const VlmPolygonXY &polygon );
    static VlmGeometry fromMultiPolygonXY( const VlmMultiPolygonXY &multipoly );
    static VlmGeometry fromRect( const VlmRectangle &rect );
    static VlmGeometry fromQPointF( QPointF point );
    static VlmGeometry fromQPolygonF( const QPolygonF &polygon );
    static VlmGeometry collectGeometry( const QVector<VlmGeometry> &geometries );
    static VlmPolygonXY createPolygonFromQPolygonF( const QPolygonF &polygon );
    static VlmPolylineXY createPolylineFromQPolygonF( const QPolygonF &polygon );
    static void convertPointList( const QVector<VlmPointXY> &input, VlmPointSequence &output );
    static void convertPointList( const VlmPointSequence &input, QVector<VlmPointXY> &output );
    void fromWkb( const QByteArray &wkb );
    void set( VlmAbstractGeometry *geometry );

    // Access
    VlmAbstractGeometry *get();
    const VlmAbstractGeometry *constGet() const;
    /**
     * The geometry for reading inside the library: as constGet(), but it does not count as
     * handed out, so that releasing the geometry skips the hand-off function. Only for code
     * that gives the pointer to no language binding (drawing, for one).
     */
    const VlmAbstractGeometry *constGetInternal() const;
    bool isNull() const;
    bool isEmpty() const;
    VlmWkbTypes::Type wkbType() const;
    VlmWkbTypes::GeometryType type() const;
    bool isMultipart() const;
    QString lastError() const;

    // Export
    QString asWkt( int precision = 17 ) const;
    QString asJson( int precision = 17 ) const;
    QByteArray asWkb() const;
    VlmPointXY asPoint() const;
    VlmPolylineXY asPolyline() const;
    VlmPolygonXY asPolygon() const;
    VlmMultiPointXY asMultiPoint() const;
    VlmMultiPolylineXY asMultiPolyline() const;
    VlmMultiPolygonXY asMultiPolygon() const;
    QPointF asQPointF() const;
    QPolygonF asQPolygonF() const;
    QVector<VlmGeometry> asGeometryCollection() const;

    // Comparison
    bool equals( const VlmGeometry &geometry ) const;
    bool isGeosEqual( const VlmGeometry &geometry ) const;
    static bool compare( const VlmPolylineXY &p1, const VlmPolylineXY &p2, double epsilon = 4 * DBL_EPSILON );
    static bool compare( const VlmPolygonXY &p1, const VlmPolygonXY &p2, double epsilon = 4 * DBL_EPSILON );
    static bool compare( const VlmMultiPolygonXY &p1, const VlmMultiPolygonXY &p2, double epsilon = 4 * DBL_EPSILON );

    // Measurement
    double area() const;
    double length() const;
    double distance( const VlmGeometry &geom ) const;
    VlmRectangle boundingBox() const;

    // Relations
    bool intersects( const VlmRectangle &rectangle ) const;
    bool intersects( const VlmGeometry &geometry ) const;
    bool boundingBoxIntersects( const VlmRectangle &rectangle ) const;
    bool boundingBoxIntersects( const VlmGeometry &geometry ) const;
    bool contains( const VlmPointXY *p ) const;
    bool contains( const VlmGeometry &geometry ) const;
    bool disjoint( const VlmGeometry &geometry ) const;
    bool touches( const VlmGeometry &geometry ) const;
    bool overlaps( const VlmGeometry &geometry ) const;
    bool within( const VlmGeometry &geometry ) const;
    bool crosses( const VlmGeometry &geometry ) const;
    bool isSimple() const;
    bool isGeosValid() const;

    // Constructive operations
    VlmGeometry combine( const VlmGeometry &geometry ) const;
    VlmGeometry intersection( const VlmGeometry &geometry ) const;
    VlmGeometry difference( const VlmGeometry &geometry ) const;
    VlmGeometry symDifference( const VlmGeometry &geometry ) const;
    static VlmGeometry unaryUnion( const QVector<VlmGeometry> &geometries );
    VlmGeometry buffer( double distance, int segments ) const;
    VlmGeometry buffer( double distance, int segments, EndCapStyle endCapStyle, JoinStyle joinStyle, double miterLimit ) const;
    VlmGeometry offsetCurve( double distance, int segments, JoinStyle joinStyle, double miterLimit ) const;
    VlmGeometry convexHull() const;
    VlmGeometry centroid() const;
    VlmGeometry pointOnSurface() const;
    VlmGeometry interpolate( double distance ) const;
    VlmGeometry delaunayTriangulation( double tolerance = 0.0, bool edgesOnly = false ) const;
    VlmGeometry voronoiDiagram( const VlmGeometry &extent = VlmGeometry(), double tolerance = 0.0, bool edgesOnly = false ) const;
    VlmGeometry simplify( double tolerance ) const;
    VlmGeometry mergeLines() const;
    VlmGeometry makeValid() const;
    OperationResult splitGeometry( const VlmPolylineXY &splitLine, QVector<VlmGeometry> &newGeometries, bool topological, VlmPolylineXY &topologyTestPoints );

    /**
     * Changes this polygon geometry so that it no longer intersects the features of the
     * layers \a avoidIntersectionsLayers: their geometries that meet its bounding box are
     * subtracted from it (the features whose ids \a ignoreFeatures lists for a layer are
     * left out). The layers' features are taken in the geometry's coordinates.
     * Returns 0 on success (also when nothing was subtracted), 1 when the geometry is not a
     * polygon, 2 when the change would alter the geometry type (a single polygon split into
     * several parts, or nothing left of it) and 3 on another error. On every code but 0 the
     * geometry is left unchanged.
     */
    int avoidIntersections( const QList<VlmVectorLayer *> &avoidIntersectionsLayers,
                            const QHash<VlmVectorLayer *, QSet<qint64> > &ignoreFeatures = ( QHash<VlmVectorLayer *, QSet<qint64> >() ) );

    /**
     * Sets the function that a value calls before it deletes a geometry that it handed out
     * (get(), constGet(), or adopted from the caller) and that no other value shares. When the
     * function returns true it has taken the geometry over and the value does not delete it.
     * Language bindings use it so that no wrapper of theirs is left on a deleted geometry.
     */
    typedef bool ( *HandOffFunction )( VlmAbstractGeometry *geometry );
    static void setHandOffFunction( HandOffFunction function );

    /**
     * Sets the function that get() and constGet() ask whether the calling thread can wrap the
     * geometry they hand out; only then is the hand-off function called when the geometry
     * goes. Library threads that never run binding code (rendering workers) then release
     * their geometries without a detour through the binding. Without a function every
     * geometry handed out is treated as possibly wrapped.
     */
    typedef bool ( *HandOutCheckFunction )();
    static void setHandOutCheckFunction( HandOutCheckFunction function );

    /**
     * Returns the value that owns \a geometry and shares it, when \a geometry is the whole
     * geometry of a value that handed it out (get(), constGet(), or adopted from the caller);
     * a null geometry otherwise. The returned value is a copy sharing the same geometry: a
     * binding holds it to keep the geometry alive for as long as it walks it.
     */
    static VlmGeometry sharedValueOf( const VlmAbstractGeometry *geometry );

    /**
     * Returns a part iterator over \a geometry, the whole geometry of \a value, that keeps
     * \a value's geometry alive for as long as it or a copy of it exists. Both these iterators
     * hold the geometry live (see keeper()).
     */
    static VlmGeometryPartIterator heldParts( const VlmGeometry &value, VlmAbstractGeometry *geometry );
    //! Returns a vertex iterator over \a geometry that keeps \a value's geometry alive.
    static VlmVertexIterator heldVertices( const VlmGeometry &value, const VlmAbstractGeometry *geometry );

    // Vertices, parts and editing
    VlmVertexIterator vertices() const;
    VlmGeometryPartIterator parts();
    VlmGeometryConstPartIterator constParts() const;
    bool convertToMultiType();
    bool convertToSingleType();
    bool requiresConversionToStraightSegments() const;
    void convertToStraightSegment( double tolerance = M_PI / 180., VlmAbstractGeometry::SegmentationToleranceType toleranceType = VlmAbstractGeometry::MaximumAngle );
    OperationResult translate( double dx, double dy, double dz = 0.0, double dm = 0.0 );
    OperationResult rotate( double rotation, const VlmPointXY &center );
    bool vertexIdFromVertexNr( int number, VlmVertexId &id ) const;
    int vertexNrFromVertexId( VlmVertexId id ) const;
    VlmPoint vertexAt( int atVertex ) const;
    bool moveVertex( double x, double y, int atVertex );
    bool moveVertex( const VlmPoint &p, int atVertex );
    bool insertVertex( double x, double y, int beforeVertex );
    bool insertVertex( const VlmPoint &point, int beforeVertex );
    bool deleteVertex( int atVertex );
    bool removeDuplicateNodes( double epsilon = 4 * DBL_EPSILON, bool useZValues = false );
    VlmGeometry snappedToGrid( double hSpacing, double vSpacing, double dSpacing = 0, double mSpacing = 0 ) const;
    VlmGeometry removeInteriorRings( double minimumAllowedArea = -1 ) const;

    // More measures and constructions through GEOS
    double hausdorffDistance( const VlmGeometry &geom ) const;
    double hausdorffDistanceDensify( const VlmGeometry &geom, double densifyFraction ) const;
    VlmGeometry nearestPoint( const VlmGeometry &other ) const;
    VlmGeometry shortestLine( const VlmGeometry &other ) const;
    double lineLocatePoint( const VlmGeometry &point ) const;
    static VlmGeometry polygonize( const QVector<VlmGeometry> &geometries );

    //! Validates the geometry with the chosen validator and fills \a errors with the problems found.
    void validateGeometry( QVector<VlmGeometry::Error> &errors, ValidationMethod method = ValidatorVelmInternal ) const;

    //! The smallest rotated rectangle holding the geometry, with its area, angle (clockwise from north, degrees), width and height.
    VlmGeometry orientedMinimumBoundingBox( double &area, double &angle, double &width, double &height ) const;
    //! The smallest circle holding the geometry, segmentized with \a segments segments, with its centre and radius.
    VlmGeometry minimalEnclosingCircle( VlmPointXY &center, double &radius, unsigned int segments = 36 ) const;

    //! A new GEOS engine for \a geometry, which must outlive it.
    static VlmGeometryEngine *createGeometryEngine( const VlmAbstractGeometry *geometry );

    // Editing of parts and rings
    //! Adds \a part (owned from now on); \a geomType is the type to create when the geometry is null.
    OperationResult addPart( VlmAbstractGeometry *part, VlmWkbTypes::GeometryType geomType = VlmWkbTypes::UnknownGeometry );
    //! Adds a part made of \a points (a point for one, a line or ring otherwise).
    OperationResult addPart( const VlmPointSequence &points, VlmWkbTypes::GeometryType geomType = VlmWkbTypes::UnknownGeometry );
    OperationResult addPart( const QVector<VlmPointXY> &points, VlmWkbTypes::GeometryType geomType = VlmWkbTypes::UnknownGeometry );
    //! Adds (a copy of) the geometry \a newPart as a new part.
    OperationResult addPart( const VlmGeometry &newPart );
    //! Adds an interior ring to a polygon or multipolygon.
    OperationResult addRing( const QVector<VlmPointXY> &ring );
    //! Adds \a ring (owned from now on) as an interior ring.
    OperationResult addRing( VlmCurve *ring );
    bool deletePart( int partNum );
    bool deleteRing( int ringNum, int partNum = 0 );
    //! Transforms the geometry with \a ct; throws VlmCsException when the transform fails.
    OperationResult transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection direction = VlmCoordinateTransform::ForwardTransform, bool transformZ = false );
    OperationResult transform( const QTransform &t, double zTranslate = 0.0, double zScale = 1.0, double mTranslate = 0.0, double mScale = 1.0 );
    //! Replaces the stretch of the geometry between its first and last crossing with the line by the line.
    OperationResult reshapeGeometry( const VlmLineString &reshapeLineString );

    // Vertex queries
    double angleAtVertex( int vertex ) const;
    double distanceToVertex( int vertex ) const;
    double interpolateAngle( double distance ) const;
    double sqrDistToVertexAt( const VlmPointXY &point, int atVertex ) const;
    VlmPointXY closestVertex( const VlmPointXY &point, int &closestVertexIndex, int &previousVertexIndex, int &nextVertexIndex, double &sqrDist ) const;
    double closestVertexWithContext( const VlmPointXY &point, int &atVertex ) const;
    double closestSegmentWithContext( const VlmPointXY &point, VlmPointXY &minDistPoint, int &nextVertexIndex, int *leftOf = nullptr, double epsilon = DEFAULT_SEGMENT_EPSILON ) const;
    void adjacentVertices( int atVertex, int &beforeVertex, int &afterVertex ) const;

    // More constructive operations
    VlmGeometry singleSidedBuffer( double distance, int segments, BufferSide side, JoinStyle joinStyle = JoinStyleRound, double miterLimit = 2.0 ) const;
    VlmGeometry taperedBuffer( double startWidth, double endWidth, int segments ) const;
    VlmGeometry variableWidthBufferByM( int segments ) const;
    static VlmGeometry createWedgeBuffer( const VlmPoint &center, double azimuth, double angularWidth, double outerRadius, double innerRadius = 0 );
    VlmGeometry makeDifference( const VlmGeometry &other ) const;
    VlmGeometry clipped( const VlmRectangle &rectangle ) const;
    VlmGeometry densifyByCount( int extraNodesPerSegment ) const;
    VlmGeometry densifyByDistance( double distance ) const;
    VlmGeometry smooth( unsigned int iterations = 1, double offset = 0.25, double minimumDistance = -1.0, double maxAngle = 180.0 ) const;
    VlmGeometry subdivide( int maxNodes = 256 ) const;
    VlmGeometry orthogonalize( double tolerance = 1.0E-8, int maxIterations = 1000, double angleThreshold = 15.0 ) const;
    VlmGeometry extendLine( double startDistance, double endDistance ) const;
    VlmGeometry extrude( double x, double y ) const;
    VlmGeometry forceRHR() const;
    VlmGeometry poleOfInaccessibility( double precision, double *distanceToBoundary = nullptr ) const;
    void draw( QPainter &p ) const;
    //! Transforms the geometry's map coordinates to device coordinates in place.
    void mapToPixel( const VlmMapToPixel &mtp );
    VlmGeometry convertToType( VlmWkbTypes::GeometryType destType, bool destMultipart = false ) const;
    bool convertGeometryCollectionToSubclass( VlmWkbTypes::GeometryType geomType );

  private:
    std::shared_ptr<VlmGeometryPrivate> d;
    // the failure of the last operation; predicates and measures, which are const, set it too
    mutable QString mLastError;

    void detach();
    void release();
    /**
     * A shared hold on this value's geometry for an iterator (null for a null geometry). A
     * live hold (a part iterator's, which hands out the parts to change them) does not count
     * as a copy: changing this value then changes the geometry being walked, as without the
     * hold; any other hold is a copy, and a change of this value leaves it as it was.
     */
    std::shared_ptr<const void> keeper( bool live = false ) const;
    //! True when an x or y of the geometry is NaN or infinite (an empty point's pair excepted).
    bool hasNonFinite() const;
    //! Sets the last error from the thread's GEOS error (a generic text when GEOS gave none).
    void failed() const;
    //! A null geometry whose last error is \a message (the thread's GEOS error when empty).
    static VlmGeometry failure( const QString &message = QString() );
    friend struct VlmGeometryPrivate;
    friend struct VlmGeometryLiveHold;
    // The GEOS form of the held geometry, kept until the geometry changes; null when none.
    const void *geosForm() const;
    const void *preparedForm() const;
    VlmGeometry overlay( int op, const VlmGeometry &other ) const;
    bool relation( int r, const VlmGeometry &other ) const;
    static VlmGeometry fromGeosResult( void *geos, QString *error );
    OperationResult addRingTo( VlmCurve *ring );
};

Q_DECLARE_METATYPE( VlmGeometry )
Q_DECLARE_METATYPE( VlmGeometry::Error )

#endif // VLMGEOMETRY_H
