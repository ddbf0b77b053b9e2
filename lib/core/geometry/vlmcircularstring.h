/*
 * Declares a curve whose arcs are held only as their defining points, in a private line string;
 * centres, radii and angles are not stored. Simple queries are forwarded inline to that line
 * string, so their counts and indexes refer to defining points, not to segmentized ones. Editing
 * methods work on the same points and keep the inherited type and cached values in step. Methods
 * that return a pointer to a new geometry leave its ownership to the caller.
 */
#ifndef VLMCIRCULARSTRING_H
#define VLMCIRCULARSTRING_H

#include "velm_core.h"
#include "vlmcurve.h"
#include "vlmlinestring.h"

/**
 * Circular string: a curve of circular arcs, each through three points (start, a point on
 * the arc, end), consecutive arcs sharing their end points.
 */
class VELM_CORE_EXPORT VlmCircularString : public VlmCurve
{
    Q_GADGET

  public:
    VlmCircularString();
    //! One arc through the three points.
    VlmCircularString( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &p3 );

    //! Arc from \a p1 to \a p2 around \a center, the shorter or the longer way.
    static VlmCircularString fromTwoPointsAndCenter( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &center, bool useShortestArc = true );

    // The index is passed on without a range check here; pointAt is the checked way to read a
    // vertex.
    VlmPoint pointN( int i ) const;
    // An odd count is expected: 3 points for one arc, 5 for two, 2n + 1 for n.
    void setPoints( const QVector<VlmPoint> &points );

    bool equals( const VlmCurve &other ) const override;
    VlmCircularString *clone() const override;
    void clear() override;
    bool isEmpty() const override { return mPoints.isEmpty(); }
    int dimension() const override { return 1; }
    QString geometryType() const override { return QStringLiteral( "CircularString" ); }
    // On failure the read position of wkb is restored.
    bool fromWkb( VlmConstWkbPtr &wkb ) override;
    // The previous content is cleared even when parsing fails.
    bool fromWkt( const QString &wkt ) override;
    QByteArray asWkb() const override;
    QString asWkt( int precision = 17 ) const override;
    QDomElement asGml2( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QDomElement asGml3( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QString asJson( int precision = 17 ) const override;
    double length() const override;
    VlmPoint startPoint() const override { return mPoints.startPoint(); }
    VlmPoint endPoint() const override { return mPoints.endPoint(); }
    // The default is one degree (90 degrees divided by 90), in radians. With MaximumDifference the
    // tolerance is a distance in coordinate units instead.
    VlmLineString *curveToLine( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;
    // Returns null when fewer than three points remain.
    VlmCircularString *snappedToGrid( double hSpacing, double vSpacing, double dSpacing = 0, double mSpacing = 0 ) const override;
    bool removeDuplicateNodes( double epsilon = 4 * DBL_EPSILON, bool useZValues = false ) override;
    // Includes the middle points of the arcs, so one arc counts as 3.
    int numPoints() const override { return mPoints.numPoints(); }
    int nCoordinates() const override { return mPoints.numPoints(); }
    void points( VlmPointSequence &pt ) const override { mPoints.points( pt ); }
    void transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d = VlmCoordinateTransform::ForwardTransform, bool transformZ = false ) override;
    void transform( const QTransform &t, double zTranslate = 0.0, double zScale = 1.0, double mTranslate = 0.0, double mScale = 1.0 ) override;
    void addToPainterPath( QPainterPath &path ) const override;
    void drawAsPolygon( QPainter &p ) const override;
    void draw( QPainter &p ) const override;
    // Adds two points, the vertex and a generated one, so indexes after the position shift by two.
    bool insertVertex( VlmVertexId position, const VlmPoint &vertex ) override;
    bool moveVertex( VlmVertexId position, const VlmPoint &newPos ) override;
    // Removes two points, or empties the curve when it has three or fewer.
    bool deleteVertex( VlmVertexId position ) override;
    double closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter, int *leftOf = nullptr, double epsilon = 4 * DBL_EPSILON ) const override;
    bool pointAt( int node, VlmPoint &point, VlmVertexId::VertexType &type ) const override;
    void sumUpArea( double &sum ) const override;
    // Holds even if every triple is collinear; the answer depends on the class, not on the
    // coordinates.
    bool hasCurvedSegments() const override { return true; }
    double vertexAngle( VlmVertexId vertex ) const override;
    // Non-zero only for the even index at which an arc starts.
    double segmentLength( VlmVertexId startVertex ) const override;
    VlmCircularString *reversed() const override;
    VlmPoint *interpolatePoint( double distance ) const override;
    VlmCircularString *curveSubstring( double startDistance, double endDistance ) const override;
    bool addZValue( double zValue = 0 ) override;
    bool addMValue( double mValue = 0 ) override;
    bool dropZValue() override;
    bool dropMValue() override;
    void swapXy() override;
    double xAt( int index ) const override { return mPoints.xAt( index ); }
    double yAt( int index ) const override { return mPoints.yAt( index ); }
    VlmCircularString *createEmptyWithSameType() const override;
    VlmRectangle calculateBoundingBox() const override;

    //! Appends the segmentized arcs to \a line (without repeating a shared first point).
    void appendSegmentized( VlmLineString &line, double tolerance, SegmentationToleranceType toleranceType ) const;
    //! Reads the point list of a WKT body after its opening parenthesis.
    bool readWktPoints( VlmGeometryFormat::WktCursor &c, bool hasZ, bool hasM, bool typeGiven );

  private:
    // Has to run after mPoints gains or loses Z or M.
    void syncType();
    // Ends at even indexes, points on the arcs at odd ones. Its own length or drawing would follow
    // the straight chords, so such calls go through arcOf or curveToLine.
    VlmLineString mPoints;
};

#endif // VLMCIRCULARSTRING_H
