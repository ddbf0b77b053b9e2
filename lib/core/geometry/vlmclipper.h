#ifndef VLMCLIPPER_H
#define VLMCLIPPER_H

#include "velm_core.h"
#include "vlmrectangle.h"

#include <QPolygonF>
#include <QVector>
#include <cmath>

class VlmCurve;

/**
 * Trims lines and polygons to within a rectangular region.
 *
 * Some display systems limit screen coordinates to 16-bit integers (+/- 32768): a line far
 * outside the view must be cut before it is drawn, or it wraps around and shows in the wrong
 * place. The operations run inside render loops and are kept as cheap as possible: they work on
 * flat coordinate arrays and alternate between two buffers over the four passes.
 */
class VELM_CORE_EXPORT VlmClipper
{
  public:
    //! The four edges of the clipping rectangle.
    enum Boundary
    {
      XMax,
      XMin,
      YMax,
      YMin
    };

    //! Bounds of the drawable coordinate window.
    static const double MAX_X;
    static const double MIN_X;
    static const double MAX_Y;
    static const double MIN_Y;

    //! Trims the feature \a x, \a y (parallel coordinate arrays) in place to the drawable window.
    static void trimFeature( QVector<double> &x, QVector<double> &y, bool shapeOpen );

    //! Trims the polygon \a pts in place to \a clipRect.
    static void trimPolygon( QPolygonF &pts, const VlmRectangle &clipRect );

    //! Returns the part of \a curve that lies within \a clipExtent (the visible stretches joined in order).
    static QPolygonF clippedLine( const VlmCurve &curve, const VlmRectangle &clipExtent );

  private:
    //! A tolerance for degenerate crossings.
    static const double SMALL_NUM;

    static void trimFeatureToBoundary( const QVector<double> &inX, const QVector<double> &inY, QVector<double> &outX, QVector<double> &outY, Boundary b, bool shapeOpen );
    static void trimPolygonToBoundary( const QPolygonF &inPts, QPolygonF &outPts, const VlmRectangle &rect, Boundary b, double boundaryValue );

    static bool inside( double x, double y, Boundary b )
    {
      switch ( b )
      {
        case XMax:
          return x < MAX_X;
        case XMin:
          return x > MIN_X;
        case YMax:
          return y < MAX_Y;
        case YMin:
          return y > MIN_Y;
      }
      return false;
    }

    static bool inside( QPointF pt, Boundary b, double val )
    {
      switch ( b )
      {
        case XMax:
          return pt.x() < val;
        case XMin:
          return pt.x() > val;
        case YMax:
          return pt.y() < val;
        case YMin:
          return pt.y() > val;
      }
      return false;
    }

    // crossing of the edge (x1, y1) -> (x2, y2) with the boundary of the drawable window
    static void intersect( double x1, double y1, double x2, double y2, Boundary b, double &xOut, double &yOut )
    {
      double r_n = SMALL_NUM, r_d = SMALL_NUM;
      switch ( b )
      {
        case XMax:
          r_n = -( x1 - MAX_X ) * ( MAX_Y - MIN_Y );
          r_d = ( x2 - x1 ) * ( MAX_Y - MIN_Y );
          break;
        case XMin:
          r_n = -( x1 - MIN_X ) * ( MAX_Y - MIN_Y );
          r_d = ( x2 - x1 ) * ( MAX_Y - MIN_Y );
          break;
        case YMax:
          r_n = ( y1 - MAX_Y ) * ( MAX_X - MIN_X );
          r_d = -( y2 - y1 ) * ( MAX_X - MIN_X );
          break;
        case YMin:
          r_n = ( y1 - MIN_Y ) * ( MAX_X - MIN_X );
          r_d = -( y2 - y1 ) * ( MAX_X - MIN_X );
          break;
      }
      double r = 0;
      if ( std::fabs( r_d ) > SMALL_NUM )
        r = r_n / r_d;
      xOut = x1 + r * ( x2 - x1 );
      yOut = y1 + r * ( y2 - y1 );
    }

    // crossing of the edge pt1 -> pt2 with the boundary b of rect
    static QPointF intersectRect( QPointF pt1, QPointF pt2, Boundary b, const VlmRectangle &rect )
    {
      double r_n = 0, r_d = 0;
      const double x1 = pt1.x(), y1 = pt1.y(), x2 = pt2.x(), y2 = pt2.y();
      switch ( b )
      {
        case XMax:
          r_n = -( x1 - rect.xMaximum() ) * ( rect.yMaximum() - rect.yMinimum() );
          r_d = ( x2 - x1 ) * ( rect.yMaximum() - rect.yMinimum() );
          break;
        case XMin:
          r_n = -( x1 - rect.xMinimum() ) * ( rect.yMaximum() - rect.yMinimum() );
          r_d = ( x2 - x1 ) * ( rect.yMaximum() - rect.yMinimum() );
          break;
        case YMax:
          r_n = ( y1 - rect.yMaximum() ) * ( rect.xMaximum() - rect.xMinimum() );
          r_d = -( y2 - y1 ) * ( rect.xMaximum() - rect.xMinimum() );
          break;
        case YMin:
          r_n = ( y1 - rect.yMinimum() ) * ( rect.xMaximum() - rect.xMinimum() );
          r_d = -( y2 - y1 ) * ( rect.xMaximum() - rect.xMinimum() );
          break;
      }
      const double eps = 4 * 2.220446049250313e-16; // four machine epsilons of a double
      double r = 0;
      if ( !( r_d > -eps && r_d <= eps ) )
        r = r_n / r_d;
      return QPointF( x1 + r * ( x2 - x1 ), y1 + r * ( y2 - y1 ) );
    }
};

inline void VlmClipper::trimFeature( QVector<double> &x, QVector<double> &y, bool shapeOpen )
{
  // the passes walk the x array and read y at the same index: never past the shorter one
  if ( x.size() != y.size() )
  {
    const int n = std::min( x.size(), y.size() );
    x.resize( n );
    y.resize( n );
  }
  QVector<double> tmpX;
  tmpX.reserve( x.size() );
  QVector<double> tmpY;
  tmpY.reserve( y.size() );
  trimFeatureToBoundary( x, y, tmpX, tmpY, XMax, shapeOpen );

  x.resize( 0 );
  y.resize( 0 );
  trimFeatureToBoundary( tmpX, tmpY, x, y, YMax, shapeOpen );

  tmpX.resize( 0 );
  tmpY.resize( 0 );
  trimFeatureToBoundary( x, y, tmpX, tmpY, XMin, shapeOpen );

  x.resize( 0 );
  y.resize( 0 );
  trimFeatureToBoundary( tmpX, tmpY, x, y, YMin, shapeOpen );
}

inline void VlmClipper::trimPolygon( QPolygonF &pts, const VlmRectangle &clipRect )
{
  QPolygonF tmpPts;
  tmpPts.reserve( pts.size() );

  trimPolygonToBoundary( pts, tmpPts, clipRect, XMax, clipRect.xMaximum() );
  pts.resize( 0 );
  trimPolygonToBoundary( tmpPts, pts, clipRect, YMax, clipRect.yMaximum() );
  tmpPts.resize( 0 );
  trimPolygonToBoundary( pts, tmpPts, clipRect, XMin, clipRect.xMinimum() );
  pts.resize( 0 );
  trimPolygonToBoundary( tmpPts, pts, clipRect, YMin, clipRect.yMinimum() );
}

inline void VlmClipper::trimFeatureToBoundary( const QVector<double> &inX, const QVector<double> &inY, QVector<double> &outX, QVector<double> &outY, Boundary b, bool shapeOpen )
{
  const int n = inX.size();
  if ( n < 1 )
    return;
  int i1 = n - 1; // start with the last point
  for ( int i2 = 0; i2 < n; ++i2 )
  {
    if ( !std::isfinite( inX[i2] ) || !std::isfinite( inY[i2] ) || !std::isfinite( inX[i1] ) || !std::isfinite( inY[i1] ) )
    {
      i1 = i2;
      continue;
    }
    const bool curIn = inside( inX[i2], inY[i2], b );
    const bool prevIn = inside( inX[i1], inY[i1], b );
    if ( curIn && prevIn )
    {
      outX.push_back( inX[i2] );
      outY.push_back( inY[i2] );
    }
    else if ( curIn )
    {
      // entering: the crossing, then the current point
      if ( i2 != 0 || !shapeOpen )
      {
        double xi, yi;
        intersect( inX[i1], inY[i1], inX[i2], inY[i2], b, xi, yi );
        outX.push_back( xi );
        outY.push_back( yi );
      }
      outX.push_back( inX[i2] );
      outY.push_back( inY[i2] );
    }
    else if ( prevIn )
    {
      // leaving: the crossing only
      if ( i2 != 0 || !shapeOpen )
      {
        double xi, yi;
        intersect( inX[i1], inY[i1], inX[i2], inY[i2], b, xi, yi );
        outX.push_back( xi );
        outY.push_back( yi );
      }
    }
    i1 = i2;
  }
}

inline void VlmClipper::trimPolygonToBoundary( const QPolygonF &inPts, QPolygonF &outPts, const VlmRectangle &rect, Boundary b, double boundaryValue )
{
  const int n = inPts.size();
  if ( n <= 0 )
    return;
  int i1 = n - 1;
  for ( int i2 = 0; i2 < n; ++i2 )
  {
    const bool curIn = inside( inPts[i2], b, boundaryValue );
    const bool prevIn = inside( inPts[i1], b, boundaryValue );
    if ( curIn && prevIn )
      outPts.append( inPts[i2] );
    else if ( curIn )
    {
      outPts.append( intersectRect( inPts[i1], inPts[i2], b, rect ) );
      outPts.append( inPts[i2] );
    }
    else if ( prevIn )
      outPts.append( intersectRect( inPts[i1], inPts[i2], b, rect ) );
    i1 = i2;
  }
}

#endif
