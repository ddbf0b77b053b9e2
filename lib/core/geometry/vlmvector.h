#ifndef VLMVECTOR_H
#define VLMVECTOR_H

#include "velm_core.h"

/**
 * A two-dimensional vector of double-precision components: what subtracting two points
 * gives and what a point is offset by.
 */
class VELM_CORE_EXPORT VlmVector
{
  public:
    //! Null vector (0, 0).
    VlmVector() = default;

    //! Vector with components \a x and \a y.
    VlmVector( double x, double y );

    //! Swaps the sign of both components.
    VlmVector operator-() const;

    //! Vector scaled by \a scalar.
    VlmVector operator*( double scalar ) const;

    //! Vector divided by \a scalar.
    VlmVector operator/( double scalar ) const;

    //! Dot product of two vectors.
    double operator*( VlmVector v ) const;

    VlmVector operator+( VlmVector other ) const;
    VlmVector &operator+=( VlmVector other );
    VlmVector operator-( VlmVector other ) const;
    VlmVector &operator-=( VlmVector other );

    //! Length of the vector.
    double length() const;

    //! Squared length of the vector.
    double lengthSquared() const { return mX * mX + mY * mY; }

    //! X component.
    double x() const;

    //! Y component.
    double y() const;

    //! Perpendicular vector, rotated by 90 degrees counter-clockwise.
    VlmVector perpVector() const;

    //! Angle of the vector in radians, in [0, 2 pi).
    double angle() const;

    //! Angle from this vector to \a v in radians.
    double angle( VlmVector v ) const;

    //! 2D cross product (the z component of the 3D cross product).
    double crossProduct( VlmVector v ) const;

    //! Vector rotated by \a rot radians counter-clockwise.
    VlmVector rotateBy( double rot ) const;

    /**
     * Vector of length 1 in the same direction.
     * \throws VlmException for a vector of length 0
     */
    VlmVector normalized() const;

    bool operator==( VlmVector other ) const;
    bool operator!=( VlmVector other ) const;

  private:
    double mX = 0.0;
    double mY = 0.0;
};

#endif // VLMVECTOR_H
