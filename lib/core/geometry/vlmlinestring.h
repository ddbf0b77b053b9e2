#ifndef VLMLINESTRING_H
#define VLMLINESTRING_H

#include <QVector>

#include "velm_core.h"
#include "vlmcurve.h"

namespace VlmGeometryFormat { struct WktCursor; }
class VlmCompoundCurve;

/**
 * Line string: a curve of straight segments through a sequence of points.
 */
class VlmLineSegment2D;

class VELM_CORE_EXPORT VlmLineString : public VlmCurve
{
    Q_GADGET

  public:
    VlmLineString();
    //! Builds a line string through \a points; its type follows the first point.
    VlmLineString( const QVector<VlmPoint> &points );
    //! Builds a two-dimensional line string through \a points.
    VlmLineString( const QVector<VlmPointXY> &points );
    //! Builds a line string from coordinate arrays; z and m are used when not empty.
    VlmLineString( const QVector<double> &x, const QVector<double> &y, const QVector<double> &z = QVector<double>(),
                   const QVector<double> &m = QVector<double>(), bool is25DType = false );
    /**
     * Builds a two-dimensional (or, with \a z and \a m, a three- or four-dimensional) line string
     * from coordinate arrays whose extent the caller has measured while filling them (a reader
     * copying a file's coordinates in): \a box is kept as the line's bounding box instead of
     * measured again. The caller vouches that it is the box boundingBox() would give.
     */
    VlmLineString( const QVector<double> &x, const QVector<double> &y, const QVector<double> &z,
                   const QVector<double> &m, const VlmRectangle &box );
    /**
     * Builds a two-dimensional line string that takes over the coordinate arrays \a x and \a y
     * (of the same length) of a reader, with the bounding box \a box it measured while filling
     * them, as the constructor above does, without sharing the arrays with the caller.
     */
    VlmLineString( QVector<double> &&x, QVector<double> &&y, const VlmRectangle &box );
    //! Builds a line string of one segment.
    VlmLineString( const VlmPoint &p1, const VlmPoint &p2 );
    //! Constructs a 2D line string from the start and end of a segment.
    explicit VlmLineString( const VlmLineSegment2D &segment );

    //! Returns the point at index \a i (no bounds check beyond the arrays').
    VlmPoint pointN( int i ) const;
    double xAt( int index ) const override;
    double yAt( int index ) const override;
    double zAt( int index ) const
    {
      if ( index >= 0 && index < mZ.size() )
        return mZ.at( index );
      return std::numeric_limits<double>::quiet_NaN();
    }
    double mAt( int index ) const
    {
      if ( index >= 0 && index < mM.size() )
        return mM.at( index );
      return std::numeric_limits<double>::quiet_NaN();
    }
    void setXAt( int index, double x );
    void setYAt( int index, double y );
    void setZAt( int index, double z )
    {
      if ( index >= 0 && index < mZ.size() )
        mZ[index] = z;
    }
    void setMAt( int index, double m )
    {
      if ( index >= 0 && index < mM.size() )
        mM[index] = m;
    }
    //! Replaces the points; the type follows the first point.
    void setPoints( const QVector<VlmPoint> &points );
    //! Appends the points of \a line.
    void append( const VlmLineString *line );
    //! Appends one vertex.
    void addVertex( const VlmPoint &pt );
    //! Closes the line string by repeating its first point.
    void close();
    //! Extends the first and the last segment by the given distances.
    void extend( double startDistance, double endDistance );

    const QVector<double> &xVector() const { return mX; }
    const QVector<double> &yVector() const { return mY; }

    bool equals( const VlmCurve &other ) const override;
    VlmLineString *clone() const override;
    void clear() override;
    bool isEmpty() const override { return mX.isEmpty(); }
    int dimension() const override { return 1; }
    QString geometryType() const override { return QStringLiteral( "LineString" ); }
    bool fromWkb( VlmConstWkbPtr &wkb ) override;
    bool fromWkt( const QString &wkt ) override;
    QByteArray asWkb() const override;
    QString asWkt( int precision = 17 ) const override;
    QDomElement asGml2( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QDomElement asGml3( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QString asJson( int precision = 17 ) const override;
    double length() const override;
    VlmPoint startPoint() const override;
    VlmPoint endPoint() const override;
    VlmLineString *curveToLine( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;
    VlmLineString *snappedToGrid( double hSpacing, double vSpacing, double dSpacing = 0, double mSpacing = 0 ) const override;
    bool removeDuplicateNodes( double epsilon = 4 * DBL_EPSILON, bool useZValues = false ) override;
    int numPoints() const override { return mX.size(); }
    QPolygonF asQPolygonF() const override;
    int nCoordinates() const override { return mX.size(); }
    void points( VlmPointSequence &pt ) const override;
    void transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d = VlmCoordinateTransform::ForwardTransform, bool transformZ = false ) override;
    void transform( const QTransform &t, double zTranslate = 0.0, double zScale = 1.0, double mTranslate = 0.0, double mScale = 1.0 ) override;
    void addToPainterPath( QPainterPath &path ) const override;
    void drawAsPolygon( QPainter &p ) const override;
    bool insertVertex( VlmVertexId position, const VlmPoint &vertex ) override;
    bool moveVertex( VlmVertexId position, const VlmPoint &newPos ) override;
    bool deleteVertex( VlmVertexId position ) override;
    VlmLineString *reversed() const override;
    VlmPoint *interpolatePoint( double distance ) const override;
    VlmLineString *curveSubstring( double startDistance, double endDistance ) const override;
    double closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter, int *leftOf = nullptr, double epsilon = 4 * DBL_EPSILON ) const override;
    bool pointAt( int node, VlmPoint &point, VlmVertexId::VertexType &type ) const override;
    VlmPoint centroid() const override;
    void sumUpArea( double &sum ) const override;
    double vertexAngle( VlmVertexId vertex ) const override;
    double segmentLength( VlmVertexId startVertex ) const override;
    bool addZValue( double zValue = 0 ) override;
    bool addMValue( double mValue = 0 ) override;
    bool dropZValue() override;
    bool dropMValue() override;
    void swapXy() override;
    bool convertTo( VlmWkbTypes::Type type ) override;
    void filterVertices( const std::function< bool( const VlmPoint & ) > &filter ) override;
    void transformVertices( const std::function< VlmPoint( const VlmPoint & ) > &transform ) override;
    VlmLineString *createEmptyWithSameType() const override;
    void draw( QPainter &p ) const override;
    VlmAbstractGeometry *boundary() const override;
    //! Returns a compound curve of this line string; ownership to the caller.
    VlmCurve *toCurveType() const override;

    //! Computes the bounding box as xmin, ymin, xmax, ymax; false when empty.
    bool bounds( double &xmin, double &ymin, double &xmax, double &ymax ) const;

    //! Reads the point list of a WKT body after its opening parenthesis.
    bool readWktPoints( VlmGeometryFormat::WktCursor &c, bool hasZ, bool hasM, bool typeGiven );
    //! Appends " (x y, ...)" or " EMPTY" to \a out, without the leading space when
    //! \a leadingSpace is false (a ring or part inside a longer text).
    void appendWktPoints( QString &out, int precision, bool leadingSpace = true ) const;
    //! Appends the point count and coordinates of the WKB body.
    void appendWkbPoints( QByteArray &out ) const;
    //! Reads the point count and coordinates of a WKB body for \a type.
    bool readWkbPoints( VlmConstWkbPtr &wkb, VlmWkbTypes::Type type );
    //! Appends "[[x, y], ...]" to \a out.
    void appendJsonPoints( QString &out, int precision ) const;
    //! Writes the coordinate text of GML 2 or 3.
    QString gmlCoordinates( int precision, bool gml3, AxisOrder axisOrder ) const;

  protected:
    void clearCache() const override { VlmCurve::clearCache(); }
    VlmRectangle calculateBoundingBox() const override;

  private:
    //! Takes \a box as the line's bounding box (nothing for an empty line).
    void keepBox( const VlmRectangle &box );

    QVector<double> mX;
    QVector<double> mY;
    QVector<double> mZ;
    QVector<double> mM;
};

#endif // VLMLINESTRING_H
