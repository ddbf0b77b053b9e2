#ifndef VLMDRAWINBATCHES_P_H
#define VLMDRAWINBATCHES_P_H

#include "vlmrendercontext.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

/**
 * Internal: drawing one big geometry in pieces, so that a cancelled render stops within it. A
 * single QPainter call cannot be interrupted, and one heavy feature (a line of a million
 * vertices at 4096 x 4096 pixels) can take many seconds: its drawing is split into batches of
 * vertices, and the render context's stop flag (one relaxed atomic load) is read between them.
 * Geometries of fewer vertices than a batch are drawn in one call, as before.
 */
namespace VlmDrawInBatches
{
  //! Vertices of a line drawn in one call at most.
  constexpr int LINE_BATCH = 4096;
  /**
   * Device pixels of a line (the lengths of its segments along x and y) drawn in one call at
   * most. The painter's time for a stroke grows with the pixels its edges cross, and faster
   * than that where many long edges cross the same rows: a few thousand segments across a big
   * image take it seconds or minutes in one call, far less in pieces.
   */
  constexpr double LINE_PIXELS = 1 << 17;

  //! Device pixels a unit of length of the painter's coordinates covers (about, for a rotation or a shear).
  inline double deviceScale( const QPainter *p )
  {
    const QTransform &t = p->transform();
    const double det = std::fabs( t.m11() * t.m22() - t.m12() * t.m21() );
    return det > 0 && std::isfinite( det ) ? std::sqrt( det ) : 1.0;
  }

  /**
   * Whether a stroke drawn in pieces looks as the stroke drawn whole: a solid, opaque pen over
   * the destination, where the few pixels that two pieces both cover get the same colour twice.
   * A translucent or dashed pen is drawn whole (its pieces would darken where they overlap, or
   * restart the dash pattern).
   */
  inline bool strokeSplits( const QPainter *p )
  {
    const QPen &pen = p->pen();
    return pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 255
           && p->opacity() >= 1.0 && p->compositionMode() == QPainter::CompositionMode_SourceOver;
  }

  /**
   * Strokes \a points as QPainter::drawPolyline() does with the painter's pen, in batches of
   * LINE_BATCH vertices or LINE_PIXELS pixels where the line is longer and the pen allows it
   * (strokeSplits()),
   * stopping between batches once \a context is asked to stop. Two batches meet in the middle
   * of a segment and overlap there by a little more than half the pen's width on either side,
   * so that the joins at the vertices are the whole line's and no seam shows between them.
   * Returns false when the drawing stopped before the end.
   */
  inline bool drawPolyline( QPainter *p, const QPolygonF &points, const VlmRenderContext &context )
  {
    if ( context.renderingStopped() )
      return false;
    const int n = points.size();
    const QPointF *pts = points.constData();
    // the budget of one call, in the units of the painter's coordinates
    const double budget = LINE_PIXELS / deviceScale( p );
    auto extent = [pts]( int i ) { return std::fabs( pts[i].x() - pts[i - 1].x() ) + std::fabs( pts[i].y() - pts[i - 1].y() ); };
    bool small = n <= LINE_BATCH;
    if ( small )
    {
      double length = 0;
      for ( int i = 1; i < n && small; ++i )
        small = ( length += extent( i ) ) <= budget;
    }
    if ( small || !strokeSplits( p ) )
    {
      p->drawPolyline( points );
      return true;
    }
    const double reach = std::max( 1.0, p->pen().widthF() ) / 2 + 1;
    QPolygonF piece;
    piece.reserve( LINE_BATCH + 2 );
    QPointF start = points.at( 0 );
    int first = 1; // the first vertex after start
    while ( first < n )
    {
      if ( context.renderingStopped() )
        return false;
      // up to LINE_BATCH vertices and LINE_PIXELS pixels, at least one segment
      int last = first;
      double length = std::fabs( pts[first].x() - start.x() ) + std::fabs( pts[first].y() - start.y() );
      while ( last + 1 < n && last + 1 - first < LINE_BATCH && ( length += extent( last + 1 ) ) <= budget )
        ++last;
      piece.resize( 0 );
      piece << start;
      for ( int i = first; i <= last; ++i )
        piece << points.at( i );
      QPointF next;
      if ( last < n - 1 )
      {
        // the piece goes on into the next segment, past its middle
        const QPointF a = points.at( last );
        const QPointF b = points.at( last + 1 );
        const QPointF d = b - a;
        const double segment = std::sqrt( d.x() * d.x() + d.y() * d.y() );
        const QPointF middle = ( a + b ) / 2;
        if ( segment > 0 )
        {
          const double t = std::min( reach, segment / 2 ) / segment;
          piece << middle + d * t;
          next = middle - d * t;
        }
        else
        {
          piece << middle;
          next = middle;
        }
      }
      p->drawPolyline( piece );
      start = next;
      first = last + 1;
    }
    return true;
  }
}

#endif // VLMDRAWINBATCHES_P_H
