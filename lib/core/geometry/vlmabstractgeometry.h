#ifndef VLMABSTRACTGEOMETRY_H
#define VLMABSTRACTGEOMETRY_H

#include <cfloat>
#include <cmath>
#include <functional>

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QString>
#include <QTransform>
#include <QVector>

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmwkbtypes.h"
#include "vlmvertexid.h"
#include "vlmrectangle.h"
#include "vlmcoordinatetransform.h"

class QPainter;
class VlmPoint;
class VlmConstWkbPtr;
class VlmVertexIterator;
class VlmGeometryPartIterator;
class VlmGeometryConstPartIterator;

typedef QVector<VlmPoint> VlmPointSequence;
typedef QVector<VlmPointSequence> VlmRingSequence;
typedef QVector<VlmRingSequence> VlmCoordinateSequence;

/**
 * Abstract root of the geometry class tree. Holds the WKB type of the geometry and
 * declares every operation common to all geometries.
 */
class VELM_CORE_EXPORT VlmAbstractGeometry : public VlmDeletionNotice
{
    Q_GADGET

  public:
    enum SegmentationToleranceType
    {
      MaximumAngle = 0,
      MaximumDifference
    };
    Q_ENUM( SegmentationToleranceType )

    enum AxisOrder
    {
      XY = 0,
      YX
    };
    Q_ENUM( AxisOrder )

    VlmAbstractGeometry() = default;
    VlmAbstractGeometry( const VlmAbstractGeometry &geom ) = default;
    VlmAbstractGeometry &operator=( const VlmAbstractGeometry &geom ) = default;
    virtual ~VlmAbstractGeometry() = default;

    virtual bool operator==( const VlmAbstractGeometry &other ) const = 0;
    virtual bool operator!=( const VlmAbstractGeometry &other ) const = 0;

    //! Returns a deep copy; ownership is transferred to the caller.
    virtual VlmAbstractGeometry *clone() const = 0;
    //! Clears the geometry, keeping its type.
    virtual void clear() = 0;
    //! Returns the bounding box (cached by the classes that keep a cache).
    virtual VlmRectangle boundingBox() const = 0;
    //! Returns the topological dimension (0 points, 1 curves, 2 surfaces).
    virtual int dimension() const = 0;
    //! Returns a unique name of the geometry type ("LineString").
    virtual QString geometryType() const = 0;
    //! Returns the closure of the combinatorial boundary; ownership to the caller.
    virtual VlmAbstractGeometry *boundary() const = 0;

    //! Reads a geometry from a WKB cursor and advances the cursor past it.
    virtual bool fromWkb( VlmConstWkbPtr &wkb ) = 0;
    //! Reads a geometry from a WKT text.
    virtual bool fromWkt( const QString &wkt ) = 0;
    //! Returns the WKB form.
    virtual QByteArray asWkb() const = 0;
    //! Returns the WKT form, coordinates written with \a precision decimals.
    virtual QString asWkt( int precision = 17 ) const = 0;
    //! Returns the GML 2 form.
    virtual QDomElement asGml2( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const = 0;
    //! Returns the GML 3 form.
    virtual QDomElement asGml3( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const = 0;
    //! Returns the GeoJSON form.
    virtual QString asJson( int precision = 17 ) const = 0;

    /**
     * Transforms the vertices with \a ct (z as well when \a transformZ is true).
     * Throws VlmCsException when the transform fails.
     */
    virtual void transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d = VlmCoordinateTransform::ForwardTransform,
                            bool transformZ = false ) = 0;
    //! Transforms the vertices by \a t and scales and translates z and m.
    virtual void transform( const QTransform &t, double zTranslate = 0.0, double zScale = 1.0,
                            double mTranslate = 0.0, double mScale = 1.0 ) = 0;
    //! Draws the geometry with \a p.
    virtual void draw( QPainter &p ) const = 0;

    virtual int vertexNumberFromVertexId( VlmVertexId id ) const = 0;
    virtual bool nextVertex( VlmVertexId &id, VlmPoint &vertex ) const = 0;
    virtual void adjacentVertices( VlmVertexId vertex, VlmVertexId &previousVertex, VlmVertexId &nextVertex ) const = 0;
    //! Returns the vertices as parts of rings of points.
    virtual VlmCoordinateSequence coordinateSequence() const;
    virtual int nCoordinates() const;
    virtual VlmPoint vertexAt( VlmVertexId id ) const = 0;
    virtual double closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter,
                                   int *leftOf = nullptr, double epsilon = 4 * DBL_EPSILON ) const = 0;
    virtual bool insertVertex( VlmVertexId position, const VlmPoint &vertex ) = 0;
    virtual bool moveVertex( VlmVertexId position, const VlmPoint &newPos ) = 0;
    virtual bool deleteVertex( VlmVertexId position ) = 0;

    virtual double length() const;
    virtual double perimeter() const;
    virtual double area() const;
    virtual double segmentLength( VlmVertexId startVertex ) const = 0;
    virtual VlmPoint centroid() const;
    virtual bool isEmpty() const;
    virtual bool hasCurvedSegments() const;
    virtual VlmAbstractGeometry *segmentize( double tolerance = M_PI / 180., SegmentationToleranceType toleranceType = MaximumAngle ) const;
    virtual VlmAbstractGeometry *toCurveType() const = 0;
    virtual VlmAbstractGeometry *snappedToGrid( double hSpacing, double vSpacing, double dSpacing = 0, double mSpacing = 0 ) const = 0;
    virtual bool removeDuplicateNodes( double epsilon = 4 * DBL_EPSILON, bool useZValues = false ) = 0;
    virtual double vertexAngle( VlmVertexId vertex ) const = 0;
    virtual int vertexCount( int part = 0, int ring = 0 ) const = 0;
    virtual int ringCount( int part = 0 ) const = 0;
    virtual int partCount() const = 0;
    virtual bool addZValue( double zValue = 0 ) = 0;
    virtual bool addMValue( double mValue = 0 ) = 0;
    virtual bool dropZValue() = 0;
    virtual bool dropMValue() = 0;
    virtual void swapXy() = 0;
    virtual bool convertTo( VlmWkbTypes::Type type );
    virtual void filterVertices( const std::function< bool( const VlmPoint & ) > &filter );
    virtual void transformVertices( const std::function< VlmPoint( const VlmPoint & ) > &transform );
    //! Returns a new empty geometry of the same type; ownership to the caller.
    virtual VlmAbstractGeometry *createEmptyWithSameType() const = 0;

    //! Returns an iterator over the vertices.
    VlmVertexIterator vertices() const;
    //! Returns an iterator over the parts.
    VlmGeometryPartIterator parts();
    //! Returns a read-only iterator over the parts.
    VlmGeometryConstPartIterator constParts() const;

    //! Returns the WKB type of the geometry.
    VlmWkbTypes::Type wkbType() const { return mWkbType; }
    //! Returns the WKT type name with its dimension suffix ("LineStringZ").
    QString wktTypeStr() const;
    //! True when the geometry has z values.
    bool is3D() const { return VlmWkbTypes::hasZ( mWkbType ); }
    //! True when the geometry has m values.
    bool isMeasure() const { return VlmWkbTypes::hasM( mWkbType ); }

  protected:
    virtual bool hasChildGeometries() const;
    virtual int childCount() const { return 0; }
    virtual VlmAbstractGeometry *childGeometry( int index ) const { Q_UNUSED( index ) return nullptr; }
    virtual VlmPoint childPoint( int index ) const;
    virtual void clearCache() const;
    //! Computes the bounding box from the vertices.
    virtual VlmRectangle calculateBoundingBox() const;
    //! Sets the z and m flags of the type from \a subggeom over \a baseGeomType.
    void setZMTypeFromSubGeometry( const VlmAbstractGeometry *subggeom, VlmWkbTypes::Type baseGeomType );

    VlmWkbTypes::Type mWkbType = VlmWkbTypes::Unknown;
};

#endif // VLMABSTRACTGEOMETRY_H
