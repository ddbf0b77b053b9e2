/*
 * Holds a directed pair of 2D points and computes lengths and sides from them on each call, so the
 * setters have no derived value to keep up to date. For a segment whose ends differ, swapping them
 * flips the side that pointLeftOfLine() reports.
 */
#ifndef VLMLINESEGMENT_H
#define VLMLINESEGMENT_H

#include "velm_core.h"
#include "vlmpointxy.h"

#include <cfloat>
#include <cmath>

/**
 * Represents a single 2D line segment, consisting of a 2D start and end vertex only.
 */
class VELM_CORE_EXPORT VlmLineSegment2D
{
  public:
    VlmLineSegment2D( const VlmPointXY &start, const VlmPointXY &end ) : mStart( start ), mEnd( end ) {}
    VlmLineSegment2D( double x1, double y1, double x2, double y2 ) : mStart( x1, y1 ), mEnd( x2, y2 ) {}

    double length() const { return std::sqrt( lengthSquared() ); }
    double lengthSquared() const
    {
      const double dx = mStart.x() - mEnd.x();
      const double dy = mStart.y() - mEnd.y();
      return dx * dx + dy * dy;
    }

    double startX() const { return mStart.x(); }
    double startY() const { return mStart.y(); }
    double endX() const { return mEnd.x(); }
    double endY() const { return mEnd.y(); }
    VlmPointXY start() const { return mStart; }
    VlmPointXY end() const { return mEnd; }

    void setStartX( double x ) { mStart.setX( x ); }
    void setStartY( double y ) { mStart.setY( y ); }
    void setEndX( double x ) { mEnd.setX( x ); }
    void setEndY( double y ) { mEnd.setY( y ); }
    void setStart( const VlmPointXY &start ) { mStart = start; }
    void setEnd( const VlmPointXY &end ) { mEnd = end; }

    //! -1 when \a point lies left of the segment's line, 1 when right, 0 when on it.
    int pointLeftOfLine( const VlmPointXY &point ) const;

    //! Swaps start and end.
    void reverse()
    {
      const VlmPointXY tmp = mStart;
      mStart = mEnd;
      mEnd = tmp;
    }

    // Direction counts: a segment equals its reverse only when its two ends match.
    bool operator==( const VlmLineSegment2D &other ) const
    {
      return matches( mStart.x(), other.mStart.x() ) && matches( mStart.y(), other.mStart.y() )
             && matches( mEnd.x(), other.mEnd.x() ) && matches( mEnd.y(), other.mEnd.y() );
    }
    bool operator!=( const VlmLineSegment2D &other ) const { return !( *this == other ); }

  private:
    // The margin is absolute, about 8.9e-16: 0.1 + 0.2 matches 0.3, while near 1000, where
    // neighbouring doubles lie about 1.1e-13 apart, only identical values do. NaN matches nothing,
    // not even itself.
    static bool matches( double a, double b )
    {
      const double d = a - b;
      return d > -4 * DBL_EPSILON && d <= 4 * DBL_EPSILON;
    }

    VlmPointXY mStart;
    VlmPointXY mEnd;
};

#endif // VLMLINESEGMENT_H
