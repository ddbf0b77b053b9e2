#ifndef VLMCURVEPOLYGON_H
#define VLMCURVEPOLYGON_H

#include <memory>

#include "velm_core.h"
#include "vlmsurface.h"
#include "vlmcurve.h"

/**
 * Curve polygon: a surface bounded by an exterior ring and any number of interior rings,
 * each a closed curve. The polygon owns its rings.
 */
class VELM_CORE_EXPORT VlmCurvePolygon : public VlmSurface
{
    Q_GADGET

  public:
    VlmCurvePolygon();
    VlmCurvePolygon( const VlmCurvePolygon &other );
    VlmCurvePolygon &operator=( const VlmCurvePolygon &other );
    ~VlmCurvePolygon() override;

    bool operator==( const VlmAbstractGeometry &other ) const override;
    bool operator!=( const VlmAbstractGeometry &other ) const override;

    int numInteriorRings() const { return mInteriorRings.size(); }
    const VlmCurve *exteriorRing() const { return mExteriorRing.get(); }
    const VlmCurve *interiorRing( int i ) const { return i >= 0 && i < mInteriorRings.size() ? mInteriorRings.at( i ) : nullptr; }
    //! Sets the exterior ring; ownership passes to the polygon.
    virtual void setExteriorRing( VlmCurve *ring );
    //! Adds an interior ring; ownership passes to the polygon.
    virtual void addInteriorRing( VlmCurve *ring );
    //! Replaces every interior ring by \a rings (each added as addInteriorRing adds it); ownership passes to the polygon.
    void setInteriorRings( const QVector< VlmCurve * > &rings );
    //! Removes and deletes the interior ring \a ringIndex.
    bool removeInteriorRing( int ringIndex );
    //! Removes the interior ring \a ringIndex and hands it to the caller.
    VlmCurve *takeInteriorRing( int ringIndex );
    //! Hands the exterior ring to the caller, leaving the polygon without one.
    VlmCurve *takeExteriorRing();
    //! Removes interior rings whose area is below \a minimumAllowedArea (all when negative).
    void removeInteriorRings( double minimumAllowedArea = -1 );

    VlmCurvePolygon *clone() const override;
    void clear() override;
    int dimension() const override { return 2; }
    QString geometryType() const override { return QStringLiteral( "CurvePolygon" ); }
    VlmAbstractGeometry *boundary() const override;
    bool fromWkb( VlmConstWkbPtr &wkb ) override;
    bool fromWkt( const QString &wkt ) override;
    QByteArray asWkb() const override;
    QString asWkt( int precision = 17 ) const override;
    QDomElement asGml2( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QDomElement asGml3( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QString asJson( int precision = 17 ) const override;
    void transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d = VlmCoordinateTransform::ForwardTransform, bool transformZ = false ) override;
    void transform( const QTransform &t, double zTranslate = 0.0, double zScale = 1.0, double mTranslate = 0.0, double mScale = 1.0 ) override;
    void draw( QPainter &p ) const override;
    int vertexNumberFromVertexId( VlmVertexId id ) const override;
    bool nextVertex( VlmVertexId &id, VlmPoint &vertex ) const override;
    void adjacentVertices( VlmVertexId vertex, VlmVertexId &previousVertex, VlmVertexId &nextVertex ) const override;
    VlmCoordinateSequence coordinateSequence() const override;
    int nCoordinates() const override;
    VlmPoint vertexAt( VlmVertexId id ) const override;
    double closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter, int *leftOf = nullptr, double epsilon = 4 * DBL_EPSILON ) const override;
    bool insertVertex( VlmVertexId position, const VlmPoint &vertex ) override;
    bool moveVertex( VlmVertexId position, const VlmPoint &newPos ) override;
    bool deleteVertex( VlmVertexId position ) override;
    double perimeter() const override;
    double area() const override;
    double segmentLength( VlmVertexId startVertex ) const override;
    bool isEmpty() const override;
    bool hasCurvedSegments() const override;
    VlmAbstractGeometry *segmentize( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;
    VlmAbstractGeometry *toCurveType() const override;
    VlmCurvePolygon *snappedToGrid( double hSpacing, double vSpacing, double dSpacing = 0, double mSpacing = 0 ) const override;
    bool removeDuplicateNodes( double epsilon = 4 * DBL_EPSILON, bool useZValues = false ) override;
    double vertexAngle( VlmVertexId vertex ) const override;
    int vertexCount( int part = 0, int ring = 0 ) const override;
    int ringCount( int part = 0 ) const override;
    int partCount() const override;
    bool addZValue( double zValue = 0 ) override;
    bool addMValue( double mValue = 0 ) override;
    bool dropZValue() override;
    bool dropMValue() override;
    void swapXy() override;
    VlmCurvePolygon *createEmptyWithSameType() const override;
    void filterVertices( const std::function< bool( const VlmPoint & ) > &filter ) override;
    void transformVertices( const std::function< VlmPoint( const VlmPoint & ) > &transform ) override;
    VlmPolygon *surfaceToPolygon() const override;
    VlmPoint centroid() const override;

    //! Computes the bounding box as xmin, ymin, xmax, ymax; false when empty.
    bool bounds( double &xmin, double &ymin, double &xmax, double &ymax ) const;

  protected:
    int childCount() const override;
    VlmRectangle calculateBoundingBox() const override;
    VlmAbstractGeometry *childGeometry( int index ) const override;
    VlmCurve *ringAt( int ring ) const { return ring == 0 ? mExteriorRing.get() : ( ring - 1 < mInteriorRings.size() && ring >= 1 ? mInteriorRings.at( ring - 1 ) : nullptr ); }
    //! Parses the ring list after the header; rings in parentheses become line strings.
    bool readWktRings( const QByteArray &body, bool hasZ, bool hasM, bool typeGiven );
    void appendWktRings( QString &out, int precision, bool bareLineRings ) const;

    std::unique_ptr< VlmCurve > mExteriorRing;
    QVector< VlmCurve * > mInteriorRings;
};

#endif // VLMCURVEPOLYGON_H
