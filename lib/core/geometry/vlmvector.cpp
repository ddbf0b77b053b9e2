/*
 * Component-wise arithmetic, lengths, angles and rotation for a two-dimensional vector. Angles
 * rest on atan2, normalized() on length(), and equality on a small absolute tolerance instead of
 * exact comparison.
 */
#include "vlmvector.h"
#include "vlmexception.h"

#include <cfloat>
#include <cmath>

namespace
{
  // The tolerance is absolute, about 8.9e-16, so for values well above 8 only identical ones
  // match. NaN equals nothing, as both comparisons fail.
  bool near( double a, double b )
  {
    const double d = a - b;
    return d > -4 * DBL_EPSILON && d <= 4 * DBL_EPSILON;
  }
}

VlmVector::VlmVector( double x, double y )
  : mX( x )
  , mY( y )
{
}

VlmVector VlmVector::operator-() const { return VlmVector( -mX, -mY ); }
VlmVector VlmVector::operator*( double scalar ) const { return VlmVector( mX * scalar, mY * scalar ); }
VlmVector VlmVector::operator/( double scalar ) const { return VlmVector( mX / scalar, mY / scalar ); }
double VlmVector::operator*( VlmVector v ) const { return mX * v.mX + mY * v.mY; }
VlmVector VlmVector::operator+( VlmVector other ) const { return VlmVector( mX + other.mX, mY + other.mY ); }
VlmVector VlmVector::operator-( VlmVector other ) const { return VlmVector( mX - other.mX, mY - other.mY ); }

VlmVector &VlmVector::operator+=( VlmVector other )
{
  mX += other.mX;
  mY += other.mY;
  return *this;
}

VlmVector &VlmVector::operator-=( VlmVector other )
{
  mX -= other.mX;
  mY -= other.mY;
  return *this;
}

double VlmVector::length() const { return std::sqrt( mX * mX + mY * mY ); }
double VlmVector::x() const { return mX; }
double VlmVector::y() const { return mY; }
VlmVector VlmVector::perpVector() const { return VlmVector( -mY, mX ); }

// atan2 gives a result in [-pi, pi]; negative ones move up a full turn, so (0, -1) becomes 3 pi /
// 2 instead of -pi / 2.
double VlmVector::angle() const
{
  const double a = std::atan2( mY, mX );
  return a < 0.0 ? a + 2.0 * M_PI : a;
}

// Plain difference of the two angles, not wrapped: from (0, -1) to (1, 0) it gives -3 pi / 2, not
// pi / 2.
double VlmVector::angle( VlmVector v ) const { return v.angle() - angle(); }
double VlmVector::crossProduct( VlmVector v ) const { return mX * v.mY - mY * v.mX; }

VlmVector VlmVector::rotateBy( double rot ) const
{
  const double c = std::cos( rot );
  const double s = std::sin( rot );
  return VlmVector( mX * c - mY * s, mX * s + mY * c );
}

VlmVector VlmVector::normalized() const
{
  const double len = length();
  // A null vector has no direction; 0 / 0 would make both components NaN.
  if ( len == 0.0 )
    throw VlmException( QStringLiteral( "normalized vector of null vector undefined" ) );
  return *this / len;
}

bool VlmVector::operator==( VlmVector other ) const { return near( mX, other.mX ) && near( mY, other.mY ); }
bool VlmVector::operator!=( VlmVector other ) const { return !( *this == other ); }
