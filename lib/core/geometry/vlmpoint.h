/*
 * Stores one position as x, y, z and m and answers the abstract geometry interface for the
 * one-vertex case. The inherited mWkbType decides whether z and m count: setZ() and setM() do
 * nothing on a type without that value, and operator== compares z and m only on types that have
 * them. The inline distance methods, the vector operators and the bounding box work on x and y
 * alone. The setters call clearCache() before they write, so new code that changes a coordinate
 * should go through them.
 */
#ifndef VLMPOINT_H
#define VLMPOINT_H

#include <cmath>
#include <limits>

#include <QPointF>

#include "velm_core.h"
#include "vlmabstractgeometry.h"
#include "vlmpointxy.h"
#include "vlmvector.h"

/**
 * Point geometry: x and y with optional z and m values. A NaN in z or m stands for a
 * missing value.
 */
class VELM_CORE_EXPORT VlmPoint : public VlmAbstractGeometry
{
    Q_GADGET

  public:
    /**
     * Builds a point. With \a wkbType Unknown the type follows from which of z and m are
     * given (not NaN); a point type given in \a wkbType is used as it is.
     */
    VlmPoint( double x = 0.0, double y = 0.0, double z = std::numeric_limits<double>::quiet_NaN(),
              double m = std::numeric_limits<double>::quiet_NaN(), VlmWkbTypes::Type wkbType = VlmWkbTypes::Unknown );
    // Explicit, like the next constructor, so that a plain 2D point does not silently become a
    // geometry: distance( const VlmPoint & ) takes a VlmPointXY only after a written conversion.
    explicit VlmPoint( QPointF p );
    explicit VlmPoint( const VlmPointXY &p );

    // Equality with a tolerance, so it is not transitive: x values 0, 0.8e-8 and 1.6e-8 match
    // pairwise along the chain, yet the first and last differ. That makes it unsuitable for
    // hashing or for strict grouping.
    bool operator==( const VlmAbstractGeometry &other ) const override
    {
      // The static_cast below does no run-time check, so the type number must first rule out every
      // other kind of geometry.
      const int t = static_cast<int>( other.wkbType() );
      if ( t != VlmWkbTypes::Point && t != VlmWkbTypes::PointZ && t != VlmWkbTypes::PointM
           && t != VlmWkbTypes::PointZM && t != VlmWkbTypes::Point25D )
        return false;
      const VlmPoint *pt = static_cast<const VlmPoint *>( &other );
      // Accepts a difference in (-1e-8, 1e-8]: 5e-9 passes and 2e-8 fails. The limit is absolute
      // and does not grow with the size of the coordinates. A NaN difference fails both
      // comparisons and so gives false.
      auto near = []( double d ) { return d > -1e-8 && d <= 1e-8; };
      // The types must match exactly: a Point and a PointZ differ even when x and y agree.
      if ( pt->mWkbType != mWkbType )
        return false;
      if ( !near( pt->mX - mX ) || !near( pt->mY - mY ) )
        return false;
      // Since near() rejects NaN, two missing z values need the isnan pair to count as equal. A
      // missing z against a present one stays unequal. The same holds for m below.
      if ( VlmWkbTypes::hasZ( mWkbType ) && !( near( pt->mZ - mZ ) || ( std::isnan( pt->mZ ) && std::isnan( mZ ) ) ) )
        return false;
      if ( VlmWkbTypes::hasM( mWkbType ) && !( near( pt->mM - mM ) || ( std::isnan( pt->mM ) && std::isnan( mM ) ) ) )
        return false;
      return true;
    }
    bool operator!=( const VlmAbstractGeometry &other ) const override { return !operator==( other ); }

    // The vector from p to this point, in x and y only; z and m play no part.
    VlmVector operator-( const VlmPoint &p ) const { return VlmVector( mX - p.mX, mY - p.mY ); }
    VlmPoint &operator+=( VlmVector v ) { mX += v.x(); mY += v.y(); return *this; }
    VlmPoint &operator-=( VlmVector v ) { mX -= v.x(); mY -= v.y(); return *this; }
    // Shifts a copy and leaves this point alone; z and m carry over unshifted.
    VlmPoint operator+( VlmVector v ) const { VlmPoint r( *this ); r.clearCache(); r.mX += v.x(); r.clearCache(); r.mY += v.y(); return r; }
    VlmPoint operator-( VlmVector v ) const { VlmPoint r( *this ); r.clearCache(); r.mX -= v.x(); r.clearCache(); r.mY -= v.y(); return r; }

    double x() const { return mX; }
    double y() const { return mY; }
    double z() const { return mZ; }
    double m() const { return mM; }
    void setX( double x ) { clearCache(); mX = x; }
    void setY( double y ) { clearCache(); mY = y; }
    // Ignored without any signal when the type has no z, so the type has to gain z before a value
    // can be stored. The early return also leaves the cache as it was.
    void setZ( double z )
    {
      if ( !VlmWkbTypes::hasZ( mWkbType ) )
        return;
      clearCache();
      mZ = z;
    }
    // Same rule as setZ(): a type without m keeps its old mM and the call has no effect.
    void setM( double m )
    {
      if ( !VlmWkbTypes::hasM( mWkbType ) )
        return;
      clearCache();
      mM = m;
    }
    QPointF toQPointF() const { return QPointF( mX, mY ); }

    // Planar even for types with z: from (0, 0, 0) to (3, 4, 12) it gives 5. Use distance3D()
    // where height matters.
    double distance( double x, double y ) const { return std::sqrt( ( mX - x ) * ( mX - x ) + ( mY - y ) * ( mY - y ) ); }
    double distance( const VlmPoint &other ) const { return distance( other.x(), other.y() ); }
    // Saves the square root when distances are only compared. The limit must then be squared too:
    // to test for 5, compare with 25.
    double distanceSquared( double x, double y ) const { return ( mX - x ) * ( mX - x ) + ( mY - y ) * ( mY - y ); }
    double distanceSquared( const VlmPoint &other ) const { return distanceSquared( other.x(), other.y() ); }
    double distance3D( double x, double y, double z ) const;
    double distance3D( const VlmPoint &other ) const;
    double distanceSquared3D( double x, double y, double z ) const;
    double distanceSquared3D( const VlmPoint &other ) const;
    //! Azimuth to \a other in degrees clockwise from north.
    double azimuth( const VlmPoint &other ) const;
    //! Inclination to \a other in degrees (0 up, 90 horizontal, 180 down).
    double inclination( const VlmPoint &other ) const;
    //! Returns the point at \a distance along \a azimuth and \a inclination (degrees).
    VlmPoint project( double distance, double azimuth, double inclination = 90.0 ) const;

    // The return type is narrowed to VlmPoint, so a caller that holds a point needs no cast.
    VlmPoint *clone() const override;
    void clear() override;
    int dimension() const override { return 0; }
    QString geometryType() const override { return QStringLiteral( "Point" ); }
    // A point has no boundary, so callers that work on any geometry must be ready for a null
    // result.
    VlmAbstractGeometry *boundary() const override { return nullptr; }
    bool fromWkb( VlmConstWkbPtr &wkb ) override;
    bool fromWkt( const QString &wkt ) override;
    QByteArray asWkb() const override;
    QString asWkt( int precision = 17 ) const override;
    QDomElement asGml2( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QDomElement asGml3( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QString asJson( int precision = 17 ) const override;
    // A box without width or height: (3, 4) gives 3, 4, 3, 4. For an empty point all four values
    // are NaN.
    VlmRectangle boundingBox() const override { return VlmRectangle( mX, mY, mX, mY ); }
    void transform( const VlmCoordinateTransform &ct, VlmCoordinateTransform::TransformDirection d = VlmCoordinateTransform::ForwardTransform, bool transformZ = false ) override;
    void transform( const QTransform &t, double zTranslate = 0.0, double zScale = 1.0, double mTranslate = 0.0, double mScale = 1.0 ) override;
    void draw( QPainter &p ) const override;
    int vertexNumberFromVertexId( VlmVertexId id ) const override;
    bool nextVertex( VlmVertexId &id, VlmPoint &vertex ) const override;
    void adjacentVertices( VlmVertexId vertex, VlmVertexId &previousVertex, VlmVertexId &nextVertex ) const override;
    VlmCoordinateSequence coordinateSequence() const override;
    // Stays 1 for an empty point as well, so a count cannot replace isEmpty().
    int nCoordinates() const override { return 1; }
    VlmPoint vertexAt( VlmVertexId id ) const override;
    double closestSegment( const VlmPoint &pt, VlmPoint &segmentPt, VlmVertexId &vertexAfter, int *leftOf = nullptr, double epsilon = 4 * DBL_EPSILON ) const override;
    bool insertVertex( VlmVertexId position, const VlmPoint &vertex ) override;
    bool moveVertex( VlmVertexId position, const VlmPoint &newPos ) override;
    bool deleteVertex( VlmVertexId position ) override;
    double segmentLength( VlmVertexId startVertex ) const override;
    //! A point is empty when both of its coordinates are NaN (the form of POINT EMPTY).
    bool isEmpty() const override { return std::isnan( mX ) && std::isnan( mY ); }
    VlmPoint *toCurveType() const override;
    VlmPoint *snappedToGrid( double hSpacing, double vSpacing, double dSpacing = 0, double mSpacing = 0 ) const override;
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
    bool convertTo( VlmWkbTypes::Type type ) override;
    void filterVertices( const std::function< bool( const VlmPoint & ) > &filter ) override;
    void transformVertices( const std::function< VlmPoint( const VlmPoint & ) > &transform ) override;
    VlmPoint *createEmptyWithSameType() const override;

  protected:
    int childCount() const override { return 1; }
    VlmPoint childPoint( int index ) const override;

  private:
    // Zero rather than NaN: isEmpty() is false at (0, 0), and also when just one of the two
    // coordinates is NaN.
    double mX = 0.0;
    double mY = 0.0;
    // NaN marks a missing value because 0 is a valid height or measure. Test it with std::isnan(),
    // as NaN never equals itself.
    double mZ = std::numeric_limits<double>::quiet_NaN();
    double mM = std::numeric_limits<double>::quiet_NaN();
};

#endif // VLMPOINT_H
