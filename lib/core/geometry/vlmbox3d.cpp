/*
 * Keeps x and y in a rectangle and z in two numbers, so each test combines a rectangle test with a
 * z comparison. Setters and constructors do not order the bounds; callers with possibly inverted
 * input run normalize() before comparing boxes.
 */
#include "vlmbox3d.h"

VlmBox3d::VlmBox3d( double xmin, double ymin, double zmin, double xmax, double ymax, double zmax )
  : mZmin( zmin )
  , mZmax( zmax )
{
  mBounds2d.setXMinimum( xmin );
  mBounds2d.setYMinimum( ymin );
  mBounds2d.setXMaximum( xmax );
  mBounds2d.setYMaximum( ymax );
}

// The z range keeps its in-class zeros, so the box is flat at height 0.
VlmBox3d::VlmBox3d( const VlmRectangle &rect )
  : mBounds2d( rect )
{
}

void VlmBox3d::setXMinimum( double x ) { mBounds2d.setXMinimum( x ); }
void VlmBox3d::setXMaximum( double x ) { mBounds2d.setXMaximum( x ); }
void VlmBox3d::setYMinimum( double y ) { mBounds2d.setYMinimum( y ); }
void VlmBox3d::setYMaximum( double y ) { mBounds2d.setYMaximum( y ); }
void VlmBox3d::setZMinimum( double z ) { mZmin = z; }
void VlmBox3d::setZMaximum( double z ) { mZmax = z; }

void VlmBox3d::normalize()
{
  // Each axis is put in order independently of the others.
  if ( mBounds2d.xMinimum() > mBounds2d.xMaximum() )
  {
    const double x = mBounds2d.xMinimum();
    mBounds2d.setXMinimum( mBounds2d.xMaximum() );
    mBounds2d.setXMaximum( x );
  }
  if ( mBounds2d.yMinimum() > mBounds2d.yMaximum() )
  {
    const double y = mBounds2d.yMinimum();
    mBounds2d.setYMinimum( mBounds2d.yMaximum() );
    mBounds2d.setYMaximum( y );
  }
  if ( mZmin > mZmax )
    std::swap( mZmin, mZmax );
}

VlmBox3d VlmBox3d::intersect( const VlmBox3d &other ) const
{
  // Checked first, because max and min of disjoint z ranges would build an inverted box.
  if ( !intersects( other ) )
    return VlmBox3d();
  const VlmRectangle r = mBounds2d.intersect( other.mBounds2d );
  return VlmBox3d( r.xMinimum(), r.yMinimum(), std::max( mZmin, other.mZmin ),
                   r.xMaximum(), r.yMaximum(), std::min( mZmax, other.mZmax ) );
}

bool VlmBox3d::is2d() const
{
  // An inverted z range counts as flat too.
  return VlmPointXY::near( mZmin, mZmax ) || ( mZmin > mZmax );
}

bool VlmBox3d::intersects( const VlmBox3d &other ) const
{
  if ( !mBounds2d.intersects( other.mBounds2d ) )
    return false;
  const double z1 = std::max( mZmin, other.mZmin );
  const double z2 = std::min( mZmax, other.mZmax );
  // Touching ranges intersect: 0 to 5 and 5 to 8 give 5 <= 5.
  return z1 <= z2;
}

bool VlmBox3d::contains( const VlmBox3d &other ) const
{
  if ( !mBounds2d.contains( other.mBounds2d ) )
    return false;
  // Bounds are inclusive, so a box contains itself in z.
  return other.mZmin >= mZmin && other.mZmax <= mZmax;
}

bool VlmBox3d::operator==( const VlmBox3d &other ) const
{
  return mBounds2d == other.mBounds2d && VlmPointXY::near( mZmin, other.mZmin ) && VlmPointXY::near( mZmax, other.mZmax );
}
