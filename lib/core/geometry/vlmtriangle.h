#ifndef VLMTRIANGLE_H
#define VLMTRIANGLE_H

#include "velm_core.h"
#include "vlmpolygon.h"
#include "vlmlinestring.h"

/**
 * Triangle: a polygon whose exterior ring has four points (A, B, C and A again) and which
 * has no interior rings.
 */
class VlmCircle;

class VELM_CORE_EXPORT VlmTriangle : public VlmPolygon
{
    Q_GADGET

  public:
    VlmTriangle();
    VlmTriangle( const VlmPoint &p1, const VlmPoint &p2, const VlmPoint &p3 );
    VlmTriangle( const VlmPointXY &p1, const VlmPointXY &p2, const VlmPointXY &p3 );
    VlmTriangle( QPointF p1, QPointF p2, QPointF p3 );

    bool operator==( const VlmAbstractGeometry &other ) const override;
    bool operator!=( const VlmAbstractGeometry &other ) const override;

    QString geometryType() const override { return QStringLiteral( "Triangle" ); }
    VlmTriangle *clone() const override;
    void clear() override;
    bool fromWkb( VlmConstWkbPtr &wkbPtr ) override;
    bool fromWkt( const QString &wkt ) override;
    QString asWkt( int precision = 17 ) const override;
    QDomElement asGml3( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    VlmPolygon *surfaceToPolygon() const override;
    VlmAbstractGeometry *toCurveType() const override;
    VlmTriangle *createEmptyWithSameType() const override;
    VlmAbstractGeometry *boundary() const override;
    //! A triangle has no interior rings: the ring is deleted.
    void addInteriorRing( VlmCurve *ring ) override;
    //! Accepts a closed ring of four points; other rings are deleted.
    void setExteriorRing( VlmCurve *ring ) override;
    bool insertVertex( VlmVertexId position, const VlmPoint &vertex ) override;
    bool moveVertex( VlmVertexId position, const VlmPoint &newPos ) override;
    bool deleteVertex( VlmVertexId position ) override;

    using VlmCurvePolygon::vertexAt;
    //! Returns the vertex \a atVertex (0 to 3), an empty point otherwise.
    VlmPoint vertexAt( int atVertex ) const;
    //! Lengths of the sides [AB], [BC], [CA].
    QVector< double > lengths() const;
    //! Angles BAC, ABC, ACB in radians.
    QVector< double > angles() const;
    //! Segments from each vertex to the foot of its perpendicular on the opposite side.
    QVector< VlmLineString > altitudes() const;
    //! Segments from each vertex to the middle of the opposite side.
    QVector< VlmLineString > medians() const;
    //! Segments from each vertex along its angle bisector to the opposite side.
    QVector< VlmLineString > bisectors( double lengthTolerance = 0.0001 ) const;
    bool isDegenerate() const;
    bool isIsocele( double lengthTolerance = 0.0001 ) const;
    bool isEquilateral( double lengthTolerance = 0.0001 ) const;
    bool isRight( double angleTolerance = 0.0001 ) const;
    bool isScalene( double lengthTolerance = 0.0001 ) const;
    VlmPoint circumscribedCenter() const;
    double circumscribedRadius() const;
    VlmPoint inscribedCenter() const;
    double inscribedRadius() const;
    //! The circumscribed circle; an empty circle for an empty triangle.
    VlmCircle circumscribedCircle() const;
    //! The inscribed circle; an empty circle for an empty triangle.
    VlmCircle inscribedCircle() const;
    VlmTriangle medial() const;
    VlmPoint orthocenter( double lengthTolerance = 0.0001 ) const;
};

#endif // VLMTRIANGLE_H
