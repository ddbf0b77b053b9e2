/*
 * Keeps one double per side and does arithmetic on the sides independently of each other. The
 * compound operators change the object in place, while the free operators read both operands
 * through the getters and build a new value. Both equality operators and isNull() rest on the
 * tolerance test in near(), so a change there alters what counts as equal and as null alike.
 */
#ifndef VLMMARGINS_H
#define VLMMARGINS_H

#include "velm_core.h"

#include <QString>
#include <cfloat>

/**
 * Four margins (left, top, right, bottom). Comparison is fuzzy: two margins are equal when
 * they differ by no more than four times the double epsilon.
 */
class VELM_CORE_EXPORT VlmMargins
{
  public:
    // Gives null margins through the member initialisers. fromString() returns the same value on
    // failure, so a caller can't tell bad text from "0,0,0,0".
    VlmMargins() = default;
    // The order is that of toString(). All four parameters are doubles, so swapped arguments
    // compile silently.
    VlmMargins( double left, double top, double right, double bottom )
      : mLeft( left ), mTop( top ), mRight( right ), mBottom( bottom )
    {}

    //! True when all four margins are (nearly) zero.
    bool isNull() const { return near( mLeft, 0 ) && near( mTop, 0 ) && near( mRight, 0 ) && near( mBottom, 0 ); }

    double left() const { return mLeft; }
    double top() const { return mTop; }
    double right() const { return mRight; }
    double bottom() const { return mBottom; }
    void setLeft( double left ) { mLeft = left; }
    void setTop( double top ) { mTop = top; }
    void setRight( double right ) { mRight = right; }
    void setBottom( double bottom ) { mBottom = bottom; }

    // A side reads its own counterpart alone, so adding an object to itself correctly doubles it.
    VlmMargins &operator+=( const VlmMargins &m ) { mLeft += m.mLeft; mTop += m.mTop; mRight += m.mRight; mBottom += m.mBottom; return *this; }
    VlmMargins &operator+=( double v ) { mLeft += v; mTop += v; mRight += v; mBottom += v; return *this; }
    VlmMargins &operator-=( const VlmMargins &m ) { mLeft -= m.mLeft; mTop -= m.mTop; mRight -= m.mRight; mBottom -= m.mBottom; return *this; }
    VlmMargins &operator-=( double v ) { mLeft -= v; mTop -= v; mRight -= v; mBottom -= v; return *this; }
    VlmMargins &operator*=( double v ) { mLeft *= v; mTop *= v; mRight *= v; mBottom *= v; return *this; }
    // The divisor must not be zero: with IEEE doubles 5 / 0 gives infinity and 0 / 0 gives NaN,
    // and near() is false for both.
    VlmMargins &operator/=( double v ) { mLeft /= v; mTop /= v; mRight /= v; mBottom /= v; return *this; }

    //! The margins as "left,top,right,bottom".
    QString toString() const;
    //! Margins decoded from toString(); null margins when \a string is not four numbers.
    static VlmMargins fromString( const QString &string );

    //! The fuzzy test of equality: -eps < a - b <= eps.
    static bool near( double a, double b )
    {
      // The tolerance is absolute, about 8.9e-16. From 8 upwards neighbouring doubles lie at least
      // 8 epsilons apart, so there just identical values pass.
      const double d = a - b;
      return d > -4 * DBL_EPSILON && d <= 4 * DBL_EPSILON;
    }

  private:
    double mLeft = 0.0;
    double mTop = 0.0;
    double mRight = 0.0;
    double mBottom = 0.0;
};

// Not transitive: margins of 0, 3 and 6 epsilons are equal pairwise as neighbours, but the first
// and last differ. Don't rely on it for sorting or for keys.
inline bool operator==( const VlmMargins &a, const VlmMargins &b )
{
  return VlmMargins::near( a.left(), b.left() ) && VlmMargins::near( a.top(), b.top() ) && VlmMargins::near( a.right(), b.right() ) && VlmMargins::near( a.bottom(), b.bottom() );
}
inline bool operator!=( const VlmMargins &a, const VlmMargins &b ) { return !( a == b ); }
inline VlmMargins operator+( const VlmMargins &a, const VlmMargins &b ) { return VlmMargins( a.left() + b.left(), a.top() + b.top(), a.right() + b.right(), a.bottom() + b.bottom() ); }
inline VlmMargins operator+( const VlmMargins &a, double v ) { return VlmMargins( a.left() + v, a.top() + v, a.right() + v, a.bottom() + v ); }
inline VlmMargins operator+( double v, const VlmMargins &a ) { return VlmMargins( v + a.left(), v + a.top(), v + a.right(), v + a.bottom() ); }
inline VlmMargins operator-( const VlmMargins &a, const VlmMargins &b ) { return VlmMargins( a.left() - b.left(), a.top() - b.top(), a.right() - b.right(), a.bottom() - b.bottom() ); }
// Subtraction has no form with the number first, unlike addition and multiplication.
inline VlmMargins operator-( const VlmMargins &a, double v ) { return VlmMargins( a.left() - v, a.top() - v, a.right() - v, a.bottom() - v ); }
inline VlmMargins operator*( const VlmMargins &a, double v ) { return VlmMargins( a.left() * v, a.top() * v, a.right() * v, a.bottom() * v ); }
inline VlmMargins operator*( double v, const VlmMargins &a ) { return VlmMargins( v * a.left(), v * a.top(), v * a.right(), v * a.bottom() ); }
inline VlmMargins operator/( const VlmMargins &a, double v ) { return VlmMargins( a.left() / v, a.top() / v, a.right() / v, a.bottom() / v ); }
inline VlmMargins operator+( const VlmMargins &a ) { return a; }
inline VlmMargins operator-( const VlmMargins &a ) { return VlmMargins( -a.left(), -a.top(), -a.right(), -a.bottom() ); }

#endif // VLMMARGINS_H
