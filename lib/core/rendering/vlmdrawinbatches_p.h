#ifndef VLMDRAWINBATCHES_P_H
#define VLMDRAWINBATCHES_P_H

#include "vlmrendercontext.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPen>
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
   * The largest factor by which the 2 x 2 part of \a t stretches a length (its larger singular
   * value); \a uniform tells whether it stretches every direction alike (a rotation, a
   * reflection or a uniform scale).
   */
  inline double stretch( const QTransform &t, bool &uniform )
  {
    // for a 2 x 2 matrix, s1 + s2 and |s1 - s2| in closed form (no cancellation near s1 == s2)
    const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
    const double sum = std::hypot( a + d, b - c );
    const double difference = std::hypot( a - d, b + c );
    uniform = std::min( sum, difference ) <= 1e-9 * std::max( sum, difference );
    return ( sum + difference ) / 2;
  }

  //! Whether \a p draws on a raster device under an affine transform other than a translation.
  inline bool rasterUnderAffine( const QPainter *p, QTransform &t )
  {
    if ( !p || !p->isActive() || !p->paintEngine() || p->paintEngine()->type() != QPaintEngine::Raster )
      return false;
    t = p->combinedTransform();
    return t.type() != QTransform::TxProject && t.type() > QTransform::TxTranslate;
  }

  /**
   * Draws in device pixels while it lives: the points are mapped by the painter's whole
   * transform (map()), and the painter draws them untransformed.
   *
   * As a Stroke, with the painter's pen, under an affine transform that is not a similarity:
   * there the raster engine cannot use its fast stroker for a pen; it strokes the outline in
   * the painter's coordinates and fills that outline through the transform, many times slower
   * (a map image whose pixels are not square, as a map service may be asked for). In device
   * pixels a stroke costs what it costs on an untransformed painter. The pen is widened by the
   * transform's largest stretch: a line is as wide in device pixels as along the transform's
   * finer axis, alike in every direction, its dash pattern measured in that width. A map drawn
   * with square pixels at the finer of two resolutions and stretched onto its image so gets the
   * lines of the same map drawn unstretched. A pen whose width is in device pixels already (a
   * cosmetic pen) keeps it; a pen painted with a brush other than a plain colour is left to the
   * painter (its pattern belongs to the painter's coordinates).
   *
   * As a Fill, for the fill of a polygon in bands of device rows under a rotation or a shear,
   * with a plain colour or no brush.
   *
   * Otherwise (another device, a projective transform, nothing to gain) it changes nothing and
   * map() gives the points as they are.
   */
  class DeviceSpace
  {
    public:
      enum Use { Stroke, Fill };

      //! Whether a DeviceSpace of \a use would draw in device pixels on \a p.
      static bool wanted( const QPainter *p, Use use )
      {
        QTransform t;
        if ( !rasterUnderAffine( p, t ) )
          return false;
        // a transform that flattens the plane, or that is not finite, is left to the painter
        const double det = t.m11() * t.m22() - t.m12() * t.m21();
        if ( !std::isfinite( det ) || det == 0 || !std::isfinite( t.dx() ) || !std::isfinite( t.dy() ) )
          return false;
        if ( use == Fill )
        {
          const Qt::BrushStyle style = p->brush().style();
          return t.type() > QTransform::TxScale && ( style == Qt::NoBrush || style == Qt::SolidPattern );
        }
        const QPen &pen = p->pen();
        if ( pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern )
          return false;
        bool uniform = true;
        const double factor = stretch( t, uniform );
        return !uniform && std::isfinite( factor ) && factor > 0;
      }

      DeviceSpace( QPainter *p, Use use )
        : mPainter( p )
      {
        if ( !wanted( p, use ) )
          return;
        mActive = true;
        mTransform = p->combinedTransform();
        mWorld = p->worldTransform();
        mView = p->viewTransformEnabled();
        p->setViewTransformEnabled( false );
        p->setWorldTransform( QTransform() );
        if ( use == Stroke && !p->pen().isCosmetic() )
        {
          mPen = p->pen();
          mPenChanged = true;
          bool uniform = true;
          QPen wide = mPen;
          wide.setWidthF( mPen.widthF() * stretch( mTransform, uniform ) );
          p->setPen( wide );
        }
      }
      ~DeviceSpace()
      {
        if ( !mActive )
          return;
        mPainter->setWorldTransform( mWorld );
        mPainter->setViewTransformEnabled( mView );
        if ( mPenChanged )
          mPainter->setPen( mPen );
      }
      DeviceSpace( const DeviceSpace & ) = delete;
      DeviceSpace &operator=( const DeviceSpace & ) = delete;

      //! Whether the painter now draws in device pixels.
      bool active() const { return mActive; }
      //! The points in the coordinates the painter now draws in.
      QPolygonF map( const QPolygonF &points ) const { return mActive ? mTransform.map( points ) : points; }

    private:
      QPainter *mPainter = nullptr;
      bool mActive = false;
      bool mPenChanged = false;
      bool mView = false;
      QTransform mTransform;
      QTransform mWorld;
      QPen mPen;
  };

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
   * Whether \a points are stroked in one call of the painter: fewer than LINE_BATCH vertices
   * and LINE_PIXELS pixels, or a pen that does not allow pieces (strokeSplits()).
   */
  inline bool oneCall( const QPainter *p, const QPolygonF &points )
  {
    const int n = points.size();
    if ( n > LINE_BATCH )
      return !strokeSplits( p );
    const QPointF *pts = points.constData();
    const double budget = LINE_PIXELS / deviceScale( p );
    double length = 0;
    for ( int i = 1; i < n; ++i )
    {
      if ( ( length += std::fabs( pts[i].x() - pts[i - 1].x() ) + std::fabs( pts[i].y() - pts[i - 1].y() ) ) > budget )
        return !strokeSplits( p );
    }
    return true;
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
    if ( DeviceSpace::wanted( p, DeviceSpace::Stroke ) )
    {
      // stroked in device pixels, where the painter's fast stroker draws it (DeviceSpace)
      const DeviceSpace device( p, DeviceSpace::Stroke );
      if ( device.active() )
        return drawPolyline( p, device.map( points ), context );
    }
    const int n = points.size();
    const QPointF *pts = points.constData();
    // the budget of one call, in the units of the painter's coordinates
    const double budget = LINE_PIXELS / deviceScale( p );
    auto extent = [pts]( int i ) { return std::fabs( pts[i].x() - pts[i - 1].x() ) + std::fabs( pts[i].y() - pts[i - 1].y() ); };
    if ( oneCall( p, points ) )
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

  /**
   * Strokes the closed ring \a ring (its last point its first again, or not) as the painter
   * strokes a polygon's outline: joined at every vertex, the first one too. A ring too heavy
   * for one call (oneCall()) is stroked as a line in batches (drawPolyline()) that begins and
   * ends in the middle of the ring's last segment, where its two ends overlap along the
   * segment. Under a transform that stretches one way more than another it is stroked in
   * device pixels (DeviceSpace). Returns false when the drawing stopped before the end.
   */
  inline bool drawRing( QPainter *p, const QPolygonF &ring, const VlmRenderContext &context )
  {
    if ( context.renderingStopped() )
      return false;
    if ( DeviceSpace::wanted( p, DeviceSpace::Stroke ) )
    {
      const DeviceSpace device( p, DeviceSpace::Stroke );
      if ( device.active() )
        return drawRing( p, device.map( ring ), context );
    }
    int n = ring.size();
    if ( n > 1 && ring.first() == ring.last() )
      --n; // the distinct vertices
    if ( n < 3 )
    {
      QPolygonF closed = ring;
      if ( !closed.isEmpty() && closed.first() != closed.last() )
        closed << closed.first();
      return drawPolyline( p, closed, context );
    }
    if ( oneCall( p, ring ) )
    {
      const QBrush brush = p->brush();
      const bool filled = brush.style() != Qt::NoBrush;
      if ( filled )
        p->setBrush( Qt::NoBrush );
      p->drawPolygon( ring.constData(), n );
      if ( filled )
        p->setBrush( brush );
      return true;
    }
    const QPointF seam = ( ring.at( n - 1 ) + ring.at( 0 ) ) / 2;
    QPolygonF line;
    line.reserve( n + 2 );
    line << seam;
    for ( int i = 0; i < n; ++i )
      line << ring.at( i );
    line << seam;
    return drawPolyline( p, line, context );
  }
}

#endif // VLMDRAWINBATCHES_P_H
