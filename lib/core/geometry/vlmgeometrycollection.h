#ifndef VLMGEOMETRYCOLLECTION_H
#define VLMGEOMETRYCOLLECTION_H

#include <QVector>
#include <memory>

#include "velm_core.h"
#include "vlmabstractgeometry.h"

/**
 * Geometry collection: an ordered list of geometries of any type. The collection owns its
 * parts.
 */
class VELM_CORE_EXPORT VlmGeometryCollection : public VlmAbstractGeometry
{
    Q_GADGET

  public:
    VlmGeometryCollection();
    VlmGeometryCollection( const VlmGeometryCollection &other );
    VlmGeometryCollection &operator=( const VlmGeometryCollection &other );
    ~VlmGeometryCollection() override;

    bool operator==( const VlmAbstractGeometry &other ) const override;
    bool operator!=( const VlmAbstractGeometry &other ) const override;

    int numGeometries() const { return mGeometries.size(); }
    VlmAbstractGeometry *geometryN( int n ) { return n >= 0 && n < mGeometries.size() ? mGeometries.at( n ) : nullptr; }
    const VlmAbstractGeometry *geometryN( int n ) const { return n >= 0 && n < mGeometries.size() ? mGeometries.at( n ) : nullptr; }

    //! Adds a part; ownership passes to the collection, also when it is refused (then deleted).
    virtual bool addGeometry( VlmAbstractGeometry *g );
    //! Inserts a part at \a index (appended when out of range); ownership to the collection.
    virtual bool insertGeometry( VlmAbstractGeometry *g, int index );
    //! Removes and deletes the part \a nr.
    virtual bool removeGeometry( int nr );
    //! Removes the part \a nr and hands it to the caller.
    VlmAbstractGeometry *takeGeometry( int nr );
    //! Reserves room for \a size parts.
    void reserve( int size ) { mGeometries.reserve( size ); }

    VlmGeometryCollection *clone() const override;
    void clear() override;
    int dimension() const override;
    QString geometryType() const override { return QStringLiteral( "GeometryCollection" ); }
    VlmAbstractGeometry *boundary() const override;
    bool fromWkb( VlmConstWkbPtr &wkb ) override;
    bool fromWkt( const QString &wkt ) override;
    QByteArray asWkb() const override;
    QString asWkt( int precision = 17 ) const override;
    QDomElement asGml2( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QDomElement asGml3( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QString asJson( int precision = 17 ) const override;
    VlmRectangle boundingBox() const override;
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
    double length() const override;
    double area() const override;
    double perimeter() const override;
    double segmentLength( VlmVertexId startVertex ) const override;
    bool isEmpty() const override;
    bool hasCurvedSegments() const override;
    VlmAbstractGeometry *segmentize( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;
    VlmAbstractGeometry *toCurveType() const override;
    VlmGeometryCollection *snappedToGrid( double hSpacing, double vSpacing, double dSpacing = 0, double mSpacing = 0 ) const override;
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
    VlmGeometryCollection *createEmptyWithSameType() const override;
    void filterVertices( const std::function< bool( const VlmPoint & ) > &filter ) override;
    void transformVertices( const std::function< VlmPoint( const VlmPoint & ) > &transform ) override;

  protected:
    int childCount() const override { return mGeometries.size(); }
    VlmAbstractGeometry *childGeometry( int index ) const override { return index >= 0 && index < mGeometries.size() ? mGeometries.at( index ) : nullptr; }
    void clearCache() const override {}
    //! True when the WKT of the parts leaves out their type names.
    virtual bool wktOmitChildType() const { return false; }
    //! Reads the collection from WKT; parts named by \a subtypes' types, bare parts as \a defaultChildWkbType.
    bool fromCollectionWkt( const QString &wkt, const QVector< VlmAbstractGeometry * > &subtypes, const QString &defaultChildWkbType = QString() );
    //! Reads a multi geometry from WKT whose parts are of \a partType ("Point", "LineString",
    //! "Polygon"); the points of a multi point may come without their own parentheses.
    bool fromMultiWkt( const QString &wkt, const QString &partType );
    //! The GML of the parts, each in a \a memberName element of a \a name element; GML 2 gets
    //! the parts segmentised when \a segmentizeParts is true.
    QDomElement partsAsGml( QDomDocument &doc, int precision, const QString &ns, AxisOrder axisOrder,
                            const QString &name, const QString &memberName, bool gml3, bool segmentizeParts ) const;
    //! The GeoJSON of a multi geometry of \a jsonType: the coordinates of each (segmentised) part.
    QString multiAsJson( int precision, const QString &jsonType ) const;
    //! True when \a g may be a part of this collection.
    virtual bool acceptsPart( const VlmAbstractGeometry *g ) const { Q_UNUSED( g ) return true; }

    QVector< VlmAbstractGeometry * > mGeometries;
};

#endif // VLMGEOMETRYCOLLECTION_H
