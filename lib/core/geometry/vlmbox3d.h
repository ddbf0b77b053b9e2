#ifndef VLMBOX3D_H
#define VLMBOX3D_H

#include "velm_core.h"
#include "vlmrectangle.h"

/**
 * An axis-aligned three-dimensional box: a rectangle for x and y plus a z range.
 */
class VELM_CORE_EXPORT VlmBox3d
{
  public:
    //! Box from its six bounds.
    VlmBox3d( double xmin = 0, double ymin = 0, double zmin = 0, double xmax = 0, double ymax = 0, double zmax = 0 );

    //! Box of a rectangle with a zero z range.
    VlmBox3d( const VlmRectangle &rect );

    void setXMinimum( double x );
    void setXMaximum( double x );
    double xMinimum() const { return mBounds2d.xMinimum(); }
    double xMaximum() const { return mBounds2d.xMaximum(); }
    void setYMinimum( double y );
    void setYMaximum( double y );
    double yMinimum() const { return mBounds2d.yMinimum(); }
    double yMaximum() const { return mBounds2d.yMaximum(); }
    void setZMinimum( double z );
    void setZMaximum( double z );
    double zMinimum() const { return mZmin; }
    double zMaximum() const { return mZmax; }

    //! Swaps inverted bounds.
    void normalize();

    double width() const { return mBounds2d.xMaximum() - mBounds2d.xMinimum(); }
    double height() const { return mBounds2d.yMaximum() - mBounds2d.yMinimum(); }
    double depth() const { return mZmax - mZmin; }
    double volume() const { return mBounds2d.area() * ( mZmax - mZmin ); }

    //! Intersection of two boxes (a zero box when disjoint).
    VlmBox3d intersect( const VlmBox3d &other ) const;

    //! True when the z range is empty, so that the box is flat.
    bool is2d() const;

    //! True when the boxes share at least a point.
    bool intersects( const VlmBox3d &other ) const;

    //! True when \a other lies inside this box.
    bool contains( const VlmBox3d &other ) const;

    //! The 2D bounds, unchanged.
    VlmRectangle toRectangle() const { return mBounds2d; }

    bool operator==( const VlmBox3d &other ) const;

  private:
    VlmRectangle mBounds2d;
    double mZmin = 0.0;
    double mZmax = 0.0;
};

#endif // VLMBOX3D_H
