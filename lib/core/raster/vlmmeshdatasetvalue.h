#ifndef VLMMESHDATASETVALUE_H
#define VLMMESHDATASETVALUE_H

#include "velm_core.h"

#include <cmath>
#include <limits>

/**
 * One value of a mesh dataset: a scalar (y is NaN) or a vector (x, y). A value without data
 * has NaN components. The mesh interfaces are experimental and open to change.
 */
class VELM_CORE_EXPORT VlmMeshDatasetValue
{
  public:
    //! A vector value.
    VlmMeshDatasetValue( double x, double y ) : mX( x ), mY( y ) {}
    //! A scalar value.
    VlmMeshDatasetValue( double scalar ) : mX( scalar ) {}
    VlmMeshDatasetValue() = default;

    void set( double scalar ) { mX = scalar; }
    void setX( double x ) { mX = x; }
    void setY( double y ) { mY = y; }
    //! The scalar, or the magnitude of a vector.
    double scalar() const
    {
      if ( std::isnan( mY ) )
        return mX;
      if ( std::isnan( mX ) )
        return std::numeric_limits<double>::quiet_NaN();
      return std::sqrt( mX * mX + mY * mY );
    }
    double x() const { return mX; }
    double y() const { return mY; }

    //! Equal components (NaN equals NaN), within a relative tolerance of 1e-9.
    bool operator==( const VlmMeshDatasetValue &other ) const { return same( mX, other.mX ) && same( mY, other.mY ); }

  private:
    static bool same( double a, double b )
    {
      if ( std::isnan( a ) || std::isnan( b ) )
        return std::isnan( a ) && std::isnan( b );
      return std::fabs( a - b ) <= 1e-9 * std::max( 1.0, std::max( std::fabs( a ), std::fabs( b ) ) );
    }

    double mX = std::numeric_limits<double>::quiet_NaN();
    double mY = std::numeric_limits<double>::quiet_NaN();
};

#endif // VLMMESHDATASETVALUE_H
