#ifndef VLMEXTENTACCUMULATOR_P_H
#define VLMEXTENTACCUMULATOR_P_H

#include "vlmrectangle.h"
#include "vlmgeometry.h"

#include <algorithm>

/**
 * Unites boxes and points one by one into the box that covers them all.
 *
 * VlmRectangle::combineExtentWith() takes a rectangle of (0, 0, 0, 0) for "no rectangle yet":
 * the box of a point at the origin would be dropped, or replaced by the next box. Here every
 * box and point added counts, whatever its values; whether anything was added is kept apart.
 *
 * An empty geometry has no box: its boundingBox() is the null rectangle, which add() would take
 * for the origin. Geometries therefore go through addGeometry(), which leaves out null and
 * empty ones, so that an empty geometry adds nothing while a point at the origin counts.
 */
class VlmExtentAccumulator
{
  public:
    //! Adds \a box, taken as it is (a (0, 0, 0, 0) box is the origin).
    void add( const VlmRectangle &box )
    {
      if ( !mHasExtent )
      {
        mExtent = box;
        mHasExtent = true;
        return;
      }
      mExtent = VlmRectangle( std::min( mExtent.xMinimum(), box.xMinimum() ), std::min( mExtent.yMinimum(), box.yMinimum() ),
                              std::max( mExtent.xMaximum(), box.xMaximum() ), std::max( mExtent.yMaximum(), box.yMaximum() ) );
    }

    //! Adds the point (\a x, \a y).
    void add( double x, double y ) { add( VlmRectangle( x, y, x, y ) ); }

    //! Adds the box of \a geometry; a null or empty geometry adds nothing.
    void addGeometry( const VlmGeometry &geometry )
    {
      if ( !geometry.isEmpty() )
        add( geometry.boundingBox() );
    }

    //! Adds the box of \a geometry; an empty geometry adds nothing.
    void addGeometry( const VlmAbstractGeometry &geometry )
    {
      if ( !geometry.isEmpty() )
        add( geometry.boundingBox() );
    }

    //! True once a box or a point was added.
    bool hasExtent() const { return mHasExtent; }

    //! The box covering everything added; the null rectangle when nothing was.
    VlmRectangle extent() const { return mHasExtent ? mExtent : VlmRectangle(); }

  private:
    VlmRectangle mExtent;
    bool mHasExtent = false;
};

#endif // VLMEXTENTACCUMULATOR_P_H
