#ifndef VLMVECTOR3D_H
#define VLMVECTOR3D_H

#include "velm_core.h"

#include <QVector3D>

#include <cfloat>
#include <cmath>

/**
 * A three-dimensional vector of double-precision components.
 */
class VELM_CORE_EXPORT VlmVector3D
{
  public:
    //! Null vector (0, 0, 0).
    VlmVector3D() = default;

    //! Vector with the given components.
    VlmVector3D( double x, double y, double z )
      : mX( x ), mY( y ), mZ( z ) {}

    //! Vector from a single-precision QVector3D (each component widened to double).
    VlmVector3D( const QVector3D &v )
      : mX( v.x() ), mY( v.y() ), mZ( v.z() ) {}

    //! True when all three components are 0.
    bool isNull() const { return mX == 0 && mY == 0 && mZ == 0; }

    double x() const { return mX; }
    double y() const { return mY; }
    double z() const { return mZ; }

    //! Replaces the three components.
    void set( double x, double y, double z )
    {
      mX = x;
      mY = y;
      mZ = z;
    }

    bool operator==( const VlmVector3D &other ) const
    {
      return mX == other.mX && mY == other.mY && mZ == other.mZ;
    }
    bool operator!=( const VlmVector3D &other ) const { return !operator==( other ); }

    VlmVector3D operator+( const VlmVector3D &other ) const
    {
      return VlmVector3D( mX + other.mX, mY + other.mY, mZ + other.mZ );
    }
    VlmVector3D operator-( const VlmVector3D &other ) const
    {
      return VlmVector3D( mX - other.mX, mY - other.mY, mZ - other.mZ );
    }
    VlmVector3D operator*( const double factor ) const
    {
      return VlmVector3D( mX * factor, mY * factor, mZ * factor );
    }
    VlmVector3D operator/( const double factor ) const
    {
      return VlmVector3D( mX / factor, mY / factor, mZ / factor );
    }

    //! Dot product of two vectors.
    static double dotProduct( const VlmVector3D &v1, const VlmVector3D &v2 )
    {
      return v1.x() * v2.x() + v1.y() * v2.y() + v1.z() * v2.z();
    }

    //! Cross product of two vectors.
    static VlmVector3D crossProduct( const VlmVector3D &v1, const VlmVector3D &v2 )
    {
      return VlmVector3D( v1.y() * v2.z() - v1.z() * v2.y(),
                          v1.z() * v2.x() - v1.x() * v2.z(),
                          v1.x() * v2.y() - v1.y() * v2.x() );
    }

    //! Length of the vector.
    double length() const { return std::sqrt( mX * mX + mY * mY + mZ * mZ ); }

    //! Scales the vector to length 1; a (near) null vector is left unchanged.
    void normalize()
    {
      const double len = length();
      const double d = len - 0.0;
      if ( d > -4 * DBL_EPSILON && d <= 4 * DBL_EPSILON )
        return;
      mX /= len;
      mY /= len;
      mZ /= len;
    }

  private:
    double mX = 0, mY = 0, mZ = 0;
};

#endif // VLMVECTOR3D_H
