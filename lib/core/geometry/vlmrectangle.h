#ifndef VLMRECTANGLE_H
#define VLMRECTANGLE_H

#include "velm_core.h"
#include "vlmpointxy.h"
#include "vlmvector.h"

#include <QMetaType>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <cfloat>
#include <cmath>

class VlmBox3d;

/**
 * An axis-aligned rectangle given by double-precision minimum and maximum x and y.
 */
class VELM_CORE_EXPORT VlmRectangle
{
    Q_GADGET

  public:
    //! The null rectangle (0, 0, 0, 0).
    VlmRectangle() = default;

    //! Rectangle from its bounds, normalized.
    explicit VlmRectangle( double xMin, double yMin = 0, double xMax = 0, double yMax = 0 )
      : mXmin( xMin ), mYmin( yMin ), mXmax( xMax ), mYmax( yMax )
    {
      normalize();
    }

    //! Rectangle spanned by two corners, normalized.
    VlmRectangle( const VlmPointXY &p1, const VlmPointXY &p2 )
    {
      set( p1, p2 );
    }

    //! Rectangle of a QRectF, not normalized.
    VlmRectangle( const QRectF &qRectF )
    {
      mXmin = qRectF.topLeft().x();
      mYmin = qRectF.topLeft().y();
      mXmax = qRectF.bottomRight().x();
      mYmax = qRectF.bottomRight().y();
    }

    VlmRectangle( const VlmRectangle &other ) = default;
    VlmRectangle &operator=( const VlmRectangle &other ) = default;

    //! Rectangle of the given \a width and \a height around \a center.
    static VlmRectangle fromCenterAndSize( VlmPointXY center, double width, double height );

    //! Rectangle of an axis-aligned WKT polygon; the null rectangle for any other text.
    static VlmRectangle fromWkt( const QString &wkt );

    void set( const VlmPointXY &p1, const VlmPointXY &p2 )
    {
      mXmin = p1.x();
      mXmax = p2.x();
      mYmin = p1.y();
      mYmax = p2.y();
      normalize();
    }

    void set( double xMin, double yMin, double xMax, double yMax )
    {
      mXmin = xMin;
      mYmin = yMin;
      mXmax = xMax;
      mYmax = yMax;
      normalize();
    }

    void setXMinimum( double x ) { mXmin = x; }
    void setXMaximum( double x ) { mXmax = x; }
    void setYMinimum( double y ) { mYmin = y; }
    void setYMaximum( double y ) { mYmax = y; }

    //! Sets the inverted extreme state from which extents are accumulated.
    void setMinimal()
    {
      mXmin = DBL_MAX;
      mYmin = DBL_MAX;
      mXmax = -DBL_MAX;
      mYmax = -DBL_MAX;
    }

    double xMaximum() const { return mXmax; }
    double xMinimum() const { return mXmin; }
    double yMaximum() const { return mYmax; }
    double yMinimum() const { return mYmin; }

    //! Swaps minimum and maximum where they are inverted (a null rectangle stays).
    void normalize()
    {
      if ( isNull() )
        return;
      if ( mXmin > mXmax )
        std::swap( mXmin, mXmax );
      if ( mYmin > mYmax )
        std::swap( mYmin, mYmax );
    }

    double width() const { return mXmax - mXmin; }
    double height() const { return mYmax - mYmin; }
    double area() const { return ( mXmax - mXmin ) * ( mYmax - mYmin ); }
    double perimeter() const { return 2 * ( mYmax - mYmin ) + 2 * ( mXmax - mXmin ); }

    VlmPointXY center() const
    {
      return VlmPointXY( ( mXmax - mXmin ) * 0.5 + mXmin, ( mYmax - mYmin ) * 0.5 + mYmin );
    }

    //! Scales around \a c (the centre when null), keeping the orientation.
    void scale( double scaleFactor, const VlmPointXY *c = nullptr )
    {
      double centerX, centerY;
      if ( c )
      {
        centerX = c->x();
        centerY = c->y();
      }
      else
      {
        centerX = ( mXmax - mXmin ) * 0.5 + mXmin;
        centerY = ( mYmax - mYmin ) * 0.5 + mYmin;
      }
      scale( scaleFactor, centerX, centerY );
    }

    void scale( double scaleFactor, double centerX, double centerY )
    {
      const double newWidth = ( mXmax - mXmin ) * scaleFactor;
      const double newHeight = ( mYmax - mYmin ) * scaleFactor;
      mXmin = centerX - newWidth / 2.0;
      mXmax = centerX + newWidth / 2.0;
      mYmin = centerY - newHeight / 2.0;
      mYmax = centerY + newHeight / 2.0;
    }

    //! Scaled copy.
    VlmRectangle scaled( double scaleFactor, const VlmPointXY *center = nullptr ) const;

    //! Grows by \a delta on every side, not normalized.
    void grow( double delta )
    {
      mXmin -= delta;
      mXmax += delta;
      mYmin -= delta;
      mYmax += delta;
    }

    //! Extends to include \a p.
    void include( const VlmPointXY &p )
    {
      if ( p.x() < xMinimum() )
        setXMinimum( p.x() );
      else if ( p.x() > xMaximum() )
        setXMaximum( p.x() );
      if ( p.y() < yMinimum() )
        setYMinimum( p.y() );
      if ( p.y() > yMaximum() )
        setYMaximum( p.y() );
    }

    //! Copy grown by \a width on every side, normalized.
    VlmRectangle buffered( double width ) const
    {
      return VlmRectangle( mXmin - width, mYmin - width, mXmax + width, mYmax + width );
    }

    //! Intersection; the null rectangle when disjoint.
    VlmRectangle intersect( const VlmRectangle &rect ) const
    {
      VlmRectangle intersection = VlmRectangle();
      if ( intersects( rect ) )
      {
        intersection.setXMinimum( mXmin > rect.xMinimum() ? mXmin : rect.xMinimum() );
        intersection.setXMaximum( mXmax < rect.xMaximum() ? mXmax : rect.xMaximum() );
        intersection.setYMinimum( mYmin > rect.yMinimum() ? mYmin : rect.yMinimum() );
        intersection.setYMaximum( mYmax < rect.yMaximum() ? mYmax : rect.yMaximum() );
      }
      return intersection;
    }

    //! True when the rectangles share at least a point.
    bool intersects( const VlmRectangle &rect ) const
    {
      const double x1 = ( mXmin > rect.mXmin ? mXmin : rect.mXmin );
      const double x2 = ( mXmax < rect.mXmax ? mXmax : rect.mXmax );
      if ( x1 > x2 )
        return false;
      const double y1 = ( mYmin > rect.mYmin ? mYmin : rect.mYmin );
      const double y2 = ( mYmax < rect.mYmax ? mYmax : rect.mYmax );
      return y1 <= y2;
    }

    //! True when \a rect lies inside this rectangle (boundaries included).
    bool contains( const VlmRectangle &rect ) const
    {
      return ( rect.mXmin >= mXmin && rect.mXmax <= mXmax && rect.mYmin >= mYmin && rect.mYmax <= mYmax );
    }

    //! True when \a p lies inside this rectangle (boundaries included).
    bool contains( const VlmPointXY &p ) const
    {
      return mXmin <= p.x() && p.x() <= mXmax && mYmin <= p.y() && p.y() <= mYmax;
    }

    //! Extends to cover \a rect; a null rectangle becomes a copy of it.
    void combineExtentWith( const VlmRectangle &rect )
    {
      if ( isNull() )
        *this = rect;
      else if ( !rect.isNull() )
      {
        // a NaN on either side keeps this rectangle's value
        mXmin = ( ( rect.xMinimum() < mXmin ) ? rect.xMinimum() : mXmin );
        mXmax = ( ( rect.xMaximum() > mXmax ) ? rect.xMaximum() : mXmax );
        mYmin = ( ( rect.yMinimum() < mYmin ) ? rect.yMinimum() : mYmin );
        mYmax = ( ( rect.yMaximum() > mYmax ) ? rect.yMaximum() : mYmax );
      }
    }

    //! Extends to cover (x, y); a null rectangle becomes that point.
    void combineExtentWith( double x, double y )
    {
      if ( isNull() )
        *this = VlmRectangle( x, y, x, y );
      else
      {
        mXmin = ( ( mXmin < x ) ? mXmin : x );
        mXmax = ( ( mXmax > x ) ? mXmax : x );
        mYmin = ( ( mYmin < y ) ? mYmin : y );
        mYmax = ( ( mYmax > y ) ? mYmax : y );
      }
    }

    void combineExtentWith( const VlmPointXY &point ) { combineExtentWith( point.x(), point.y() ); }

    //! True when inverted or of zero width or height.
    bool isEmpty() const
    {
      return mXmax < mXmin || mYmax < mYmin || VlmPointXY::near( mXmax, mXmin ) || VlmPointXY::near( mYmax, mYmin );
    }

    //! True for the null rectangle (all zero) and for the minimal state.
    bool isNull() const
    {
      return ( VlmPointXY::near( mXmin, 0.0 ) && VlmPointXY::near( mXmax, 0.0 ) && VlmPointXY::near( mYmin, 0.0 ) && VlmPointXY::near( mYmax, 0.0 ) ) ||
             ( VlmPointXY::near( mXmin, DBL_MAX ) && VlmPointXY::near( mYmin, DBL_MAX ) && VlmPointXY::near( mXmax, -DBL_MAX ) && VlmPointXY::near( mYmax, -DBL_MAX ) );
    }

    //! True when no bound is infinite or NaN.
    bool isFinite() const
    {
      return std::isfinite( mXmin ) && std::isfinite( mYmin ) && std::isfinite( mXmax ) && std::isfinite( mYmax );
    }

    //! Swaps the x and y bounds.
    void invert()
    {
      std::swap( mXmin, mYmin );
      std::swap( mXmax, mYmax );
    }

    //! WKT coordinates of the two corners, "xmin ymin, xmax ymax".
    QString asWktCoordinates() const;

    //! WKT polygon of the rectangle.
    QString asWktPolygon() const;

    //! The rectangle as a QRectF.
    QRectF toRectF() const { return QRectF( mXmin, mYmin, mXmax - mXmin, mYmax - mYmin ); }

    //! Text "xmin,ymin : xmax,ymax" with \a precision decimals (negative: automatic).
    QString toString( int precision = 16 ) const;

    //! The ring of the rectangle as a WKT coordinate list.
    QString asPolygon() const;

    bool operator==( const VlmRectangle &r1 ) const
    {
      return VlmPointXY::near( r1.xMaximum(), xMaximum() ) && VlmPointXY::near( r1.xMinimum(), xMinimum() ) &&
             VlmPointXY::near( r1.yMaximum(), yMaximum() ) && VlmPointXY::near( r1.yMinimum(), yMinimum() );
    }
    bool operator!=( const VlmRectangle &r1 ) const { return !operator==( r1 ); }

    VlmRectangle operator-( VlmVector v ) const;
    VlmRectangle operator+( VlmVector v ) const;
    VlmRectangle &operator-=( VlmVector v );
    VlmRectangle &operator+=( VlmVector v );

    //! Copy with the bounds snapped to a grid of the given \a spacing.
    VlmRectangle snappedToGrid( double spacing ) const;

    //! 3D box of this rectangle between \a zMin and \a zMax.
    VlmBox3d toBox3d( double zMin, double zMax ) const;

    //! The rectangle as a variant of the meta-type "VlmRectangle".
    operator QVariant() const;

  private:
    double mXmin = 0.0;
    double mYmin = 0.0;
    double mXmax = 0.0;
    double mYmax = 0.0;
};

Q_DECLARE_METATYPE( VlmRectangle )

#endif // VLMRECTANGLE_H
