#ifndef VLMPOINTXY_H
#define VLMPOINTXY_H

#include "velm_core.h"
#include "vlmvector.h"

#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <cfloat>
#include <cmath>

/**
 * A two-dimensional point: a plain pair of double-precision coordinates.
 */
class VELM_CORE_EXPORT VlmPointXY
{
    Q_GADGET

  public:
    //! Point (0, 0).
    VlmPointXY() = default;

    VlmPointXY( const VlmPointXY &p );

    //! Point (x, y).
    VlmPointXY( double x, double y )
      : mX( x ), mY( y ) {}

    //! Point from a QPointF.
    VlmPointXY( QPointF point )
      : mX( point.x() ), mY( point.y() ) {}

    //! Point from a QPoint.
    VlmPointXY( QPoint point )
      : mX( point.x() ), mY( point.y() ) {}

    VlmPointXY &operator=( const VlmPointXY &other ) = default;

    void setX( double x ) { mX = x; }
    void setY( double y ) { mY = y; }
    void set( double x, double y )
    {
      mX = x;
      mY = y;
    }

    double x() const { return mX; }
    double y() const { return mY; }

    //! The point as a QPointF.
    QPointF toQPointF() const { return QPointF( mX, mY ); }

    //! Text "x,y"; \a precision decimals, or the shortest exact text when negative.
    QString toString( int precision = -1 ) const;

    //! WKT of the point, "POINT(x y)".
    QString asWkt() const;

    //! Squared distance to (x, y).
    double sqrDist( double x, double y ) const
    {
      return ( mX - x ) * ( mX - x ) + ( mY - y ) * ( mY - y );
    }

    //! Squared distance to \a other.
    double sqrDist( const VlmPointXY &other ) const { return sqrDist( other.x(), other.y() ); }

    //! Distance to (x, y).
    double distance( double x, double y ) const { return std::sqrt( sqrDist( x, y ) ); }

    //! Distance to \a other.
    double distance( const VlmPointXY &other ) const { return std::sqrt( sqrDist( other ) ); }

    /**
     * Squared distance to the segment (x1, y1)-(x2, y2); \a minDistPoint receives the closest
     * point of the segment.
     */
    double sqrDistToSegment( double x1, double y1, double x2, double y2, VlmPointXY &minDistPoint, double epsilon = 1e-8 ) const;

    //! Azimuth from this point to \a other, in degrees clockwise from north, in (-180, 180].
    double azimuth( const VlmPointXY &other ) const;

    //! Point at \a distance from this one along \a bearing (degrees clockwise from north).
    VlmPointXY project( double distance, double bearing ) const;

    //! Compares with \a other with the tolerance \a epsilon on each coordinate.
    bool compare( const VlmPointXY &other, double epsilon = 4 * DBL_EPSILON ) const
    {
      return near( mX, other.x(), epsilon ) && near( mY, other.y(), epsilon );
    }

    bool operator==( const VlmPointXY &other ) const
    {
      return near( mX, other.x() ) && near( mY, other.y() );
    }
    bool operator!=( const VlmPointXY &other ) const { return !( *this == other ); }

    //! Multiplies both coordinates by \a scalar.
    void multiply( double scalar )
    {
      mX *= scalar;
      mY *= scalar;
    }

    VlmVector operator-( const VlmPointXY &p ) const { return VlmVector( mX - p.mX, mY - p.mY ); }
    VlmPointXY &operator+=( VlmVector v )
    {
      *this = *this + v;
      return *this;
    }
    VlmPointXY &operator-=( VlmVector v )
    {
      *this = *this - v;
      return *this;
    }
    VlmPointXY operator+( VlmVector v ) const { return VlmPointXY( mX + v.x(), mY + v.y() ); }
    VlmPointXY operator-( VlmVector v ) const { return VlmPointXY( mX - v.x(), mY - v.y() ); }
    VlmPointXY operator*( double scalar ) const { return VlmPointXY( mX * scalar, mY * scalar ); }
    VlmPointXY operator/( double scalar ) const { return VlmPointXY( mX / scalar, mY / scalar ); }
    VlmPointXY &operator*=( double scalar )
    {
      mX *= scalar;
      mY *= scalar;
      return *this;
    }
    VlmPointXY &operator/=( double scalar )
    {
      mX /= scalar;
      mY /= scalar;
      return *this;
    }

    //! The point as a variant of the meta-type "VlmPointXY".
    operator QVariant() const;

    //! Near test: a - b in (-eps, eps].
    static bool near( double a, double b, double eps = 4 * DBL_EPSILON )
    {
      const double d = a - b;
      return d > -eps && d <= eps;
    }

  private:
    double mX = 0.0;
    double mY = 0.0;
};

Q_DECLARE_METATYPE( VlmPointXY )

#endif // VLMPOINTXY_H
