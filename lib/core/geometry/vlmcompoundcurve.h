#ifndef VLMCOMPOUNDCURVE_H
#define VLMCOMPOUNDCURVE_H

#include "velm_core.h"
#include "vlmcurve.h"
#include "vlmlinestring.h"

/**
 * Compound curve: one curve made of an ordered list of curves (line strings, circular
 * strings), each starting where the previous one ends. The compound curve owns them.
 */
class VELM_CORE_EXPORT VlmCompoundCurve : public VlmCurve
{
    Q_GADGET

  public:
    VlmCompoundCurve();
    VlmCompoundCurve( const VlmCompoundCurve &other );
    VlmCompoundCurve &operator=( const VlmCompoundCurve &other );
    ~VlmCompoundCurve() override;

    int nCurves() const { return mCurves.size(); }
    //! Returns the curve \a i, null when out of range.
    const VlmCurve *curveAt( int i ) const { return i >= 0 && i < mCurves.size() ? mCurves.at( i ) : nullptr; }
    //! Adds a curve; ownership passes to the compound curve. Null is ignored.
    void addCurve( VlmCurve *c );
    //! Removes and deletes the curve \a i (ignored when out of range).
    void removeCurve( int i );
    //! Removes the curve \a i and hands it to the caller.
    VlmCurve *takeCurve( int i );
    //! Adds a vertex to the last line string (a new one when the last curve is not one).
    void addVertex( const VlmPoint &pt );
    //! Closes the curve with a straight segment back to its start.
    void close();

    bool equals( const VlmCurve &other ) const override;
    VlmCompoundCurve *clone() const override;
    void clear() override;
    bool isEmpty() const override;
    int dimension() const override { return 1; }
    QString geometryType() const override { return QStringLiteral( "CompoundCurve" ); }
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
    VlmCompoundCurve *snappedToGrid( double hSpacing, double vSpacing, double dSpacing = 0, double mSpacing = 0 ) const override;
    bool removeDuplicateNodes( double epsilon = 4 * DBL_EPSILON, bool useZValues = false ) override;
    int numPoints() const override;
    int nCoordinates() const override { return numPoints(); }
    void transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d = VlmCoordinateTransform::ForwardTransform, bool transformZ = false ) override;
    void transform( const QTransform &t, double zTranslate = 0.0, double zScale = 1.0, double mTranslate = 0.0, double mScale = 1.0 ) override;
    void addToPainterPath( QPainterPath &path ) const override;
    void drawAsPolygon( QPainter &p ) const override;
    void draw( QPainter &p ) const override;
    bool insertVertex( VlmVertexId position, const VlmPoint &vertex ) override;
    bool moveVertex( VlmVertexId position, const VlmPoint &newPos ) override;
    bool deleteVertex( VlmVertexId position ) override;
    double closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter, int *leftOf = nullptr, double epsilon = 4 * DBL_EPSILON ) const override;
    bool pointAt( int node, VlmPoint &point, VlmVertexId::VertexType &type ) const override;
    void sumUpArea( double &sum ) const override;
    bool hasCurvedSegments() const override;
    double vertexAngle( VlmVertexId vertex ) const override;
    double segmentLength( VlmVertexId startVertex ) const override;
    VlmCompoundCurve *reversed() const override;
    VlmPoint *interpolatePoint( double distance ) const override;
    VlmCompoundCurve *curveSubstring( double startDistance, double endDistance ) const override;
    bool addZValue( double zValue = 0 ) override;
    bool addMValue( double mValue = 0 ) override;
    bool dropZValue() override;
    bool dropMValue() override;
    void swapXy() override;
    double xAt( int index ) const override;
    double yAt( int index ) const override;
    VlmCompoundCurve *createEmptyWithSameType() const override;
    void filterVertices( const std::function< bool( const VlmPoint & ) > &filter ) override;
    void transformVertices( const std::function< VlmPoint( const VlmPoint & ) > &transform ) override;

  protected:
    VlmRectangle calculateBoundingBox() const override;

  private:
    //! The curve holding vertex \a node and the index within it.
    bool locate( int node, int &curve, int &index ) const;
    QVector< VlmCurve * > mCurves;
};

#endif // VLMCOMPOUNDCURVE_H
