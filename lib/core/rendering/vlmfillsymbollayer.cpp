#include "vlmfillsymbollayer.h"
#include "vlmdrawinbatches_p.h"
#include "vlmrendercontext.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

VlmFillSymbolLayer::VlmFillSymbolLayer( bool locked )
  : VlmSymbolLayer( VlmSymbol::Fill, locked )
{
}

void VlmFillSymbolLayer::drawPreviewIcon( VlmSymbolRenderContext &context, QSize size )
{
  // A rectangle one pixel inside the icon, so that a stroke stays visible.
  const QPolygonF poly = QRectF( QPointF( 1, 1 ), QPointF( size.width() - 1, size.height() - 1 ) );
  startRender( context );
  renderPolygon( poly, nullptr, context );
  stopRender( context );
}

namespace
{
  // Clips a closed ring to the rows yMin <= y <= yMax (Sutherland-Hodgman on the two edges);
  // `tmp` is scratch space kept between calls.
  void clipToRows( const QPolygonF &ring, double yMin, double yMax, QPolygonF &out, QPolygonF &tmp )
  {
    auto pass = []( const QPolygonF & in, QPolygonF & res, double edge, bool keepBelow )
    {
      res.resize( 0 );
      const int n = in.size();
      if ( n == 0 )
        return;
      QPointF prev = in.at( n - 1 );
      bool prevIn = keepBelow ? prev.y() <= edge : prev.y() >= edge;
      for ( int i = 0; i < n; ++i )
      {
        const QPointF cur = in.at( i );
        const bool curIn = keepBelow ? cur.y() <= edge : cur.y() >= edge;
        if ( curIn != prevIn )
        {
          const double t = ( edge - prev.y() ) / ( cur.y() - prev.y() );
          res.append( QPointF( prev.x() + t * ( cur.x() - prev.x() ), edge ) );
        }
        if ( curIn )
          res.append( cur );
        prev = cur;
        prevIn = curIn;
      }
    };
    pass( ring, tmp, yMin, false );
    pass( tmp, out, yMax, true );
  }

  //! Rings of one polygon from which it is filled in bands of rows, each band with its share.
  constexpr int MIN_RINGS = 256;
  constexpr int RINGS_PER_BAND = 512;
  /**
   * The rasterizer's work for one polygon grows with the pixels its edges pass through (the
   * lengths of its edges along x and y, in device pixels), and much faster than that where
   * long edges crowd the same rows: a ring of a couple of thousand vertices zigzagging across a
   * 4096-pixel image takes the antialiasing rasterizer seconds in one call, and a polygon of
   * very many vertices takes long however short its edges. From these counts a polygon is
   * filled in bands of rows, each band with its own share of the edges, and a cancelled render
   * stops between them.
   */
  constexpr double MIN_BANDED_PIXELS = 1 << 19;
  constexpr double PIXELS_PER_BAND = 1 << 16;
  constexpr int MIN_BANDED_VERTICES = 4 * VlmDrawInBatches::LINE_BATCH;

  //! The vertices of the polygon and the device pixels its edges pass through.
  void rasterWork( const QPolygonF &points, const QList<QPolygonF> *rings, const QTransform &t, qint64 &vertices, double &pixels )
  {
    vertices = 0;
    double xs = 0;
    double ys = 0;
    auto add = [&]( const QPolygonF & ring )
    {
      vertices += ring.size();
      const QPointF *p = ring.constData();
      for ( int i = 1; i < ring.size(); ++i )
      {
        xs += std::fabs( p[i].x() - p[i - 1].x() );
        ys += std::fabs( p[i].y() - p[i - 1].y() );
      }
    };
    add( points );
    if ( rings )
      for ( const QPolygonF &ring : *rings )
        add( ring );
    pixels = xs * ( std::fabs( t.m11() ) + std::fabs( t.m12() ) ) + ys * ( std::fabs( t.m21() ) + std::fabs( t.m22() ) );
    if ( !std::isfinite( pixels ) )
      pixels = std::numeric_limits<double>::max();
  }

  /**
   * Fills the polygon in bands of \a rows device rows, as fillInBands() below, for a raster
   * device with an unrotated painter; false when it was not drawn that way. Between two bands
   * the drawing stops once \a context is asked to stop.
   */
  bool fillInBands( QPainter *p, const QPolygonF &points, const QList<QPolygonF> &rings, int rows, const VlmRenderContext &context );

  /**
   * Fills a polygon of very many rings (a sea with thousands of islands) in bands of device
   * rows, each band's rings clipped to its rows. The antialiasing rasterizer's cost grows much
   * faster than the number of rings of one path, while a band holds only its own share; bands
   * end on whole device rows, so every pixel is covered by exactly one band, as by the whole path.
   * Only for raster devices with an unrotated painter; false when the polygon was not drawn.
   */
  bool fillInBands( QPainter *p, const QPolygonF &points, const QList<QPolygonF> &rings, const VlmRenderContext &context )
  {
    if ( rings.size() < MIN_RINGS || !p->device() )
      return false;
    const int height = p->device()->height();
    const int ringCount = rings.size() + 1;
    const int rows = std::max( 4, static_cast<int>( static_cast<qint64>( height ) * RINGS_PER_BAND / ringCount ) );
    return fillInBands( p, points, rings, rows, context );
  }

  bool fillInBands( QPainter *p, const QPolygonF &points, const QList<QPolygonF> &rings, int rows, const VlmRenderContext &context )
  {
    if ( !p->device() || p->device()->devType() != QInternal::Image )
      return false;
    if ( p->transform().type() > QTransform::TxScale && VlmDrawInBatches::DeviceSpace::wanted( p, VlmDrawInBatches::DeviceSpace::Fill ) )
    {
      // rotated or sheared: the rows are the device's, and so are the points
      const VlmDrawInBatches::DeviceSpace device( p, VlmDrawInBatches::DeviceSpace::Fill );
      QList<QPolygonF> mapped;
      mapped.reserve( rings.size() );
      for ( const QPolygonF &ring : rings )
        mapped.append( device.map( ring ) );
      return fillInBands( p, device.map( points ), mapped, rows, context );
    }
    const QTransform t = p->transform();
    if ( t.type() > QTransform::TxScale || !( t.m22() != 0 ) )
      return false;
    const int height = p->device()->height();
    if ( height <= 0 )
      return false;
    const int ringCount = rings.size() + 1;
    const int bands = ( height + rows - 1 ) / rows;
    if ( bands < 2 )
      return false;
    const double sy = t.m22();
    const double ty = t.dy();
    // the logical y of a device row boundary
    auto logicalY = [sy, ty]( double deviceY ) { return ( deviceY - ty ) / sy; };

    // the bands each ring reaches
    struct Span
    {
      int first;
      int last;
    };
    std::vector<Span> spans( ringCount );
    std::vector<std::vector<int>> members( bands );
    for ( int i = 0; i < ringCount; ++i )
    {
      const QPolygonF &ring = i == 0 ? points : rings.at( i - 1 );
      if ( ring.size() < 3 )
      {
        spans[i] = { 1, 0 };
        continue;
      }
      double yMin = ring.first().y();
      double yMax = yMin;
      for ( const QPointF &pt : ring )
      {
        yMin = std::min( yMin, pt.y() );
        yMax = std::max( yMax, pt.y() );
      }
      double d0 = sy * yMin + ty;
      double d1 = sy * yMax + ty;
      if ( d0 > d1 )
        std::swap( d0, d1 );
      if ( !( d1 >= 0 ) || !( d0 < height ) )
      {
        spans[i] = { 1, 0 }; // outside the device
        continue;
      }
      // (a ring may reach far beyond the device: its rows are counted from the device's top)
      const int first = static_cast<int>( std::floor( std::max( 0.0, d0 ) ) ) / rows;
      const int last = std::min( bands - 1, static_cast<int>( std::floor( std::min<double>( d1, height - 1 ) ) ) / rows );
      spans[i] = { first, last };
      for ( int b = first; b <= last; ++b )
        members[b].push_back( i );
    }

    QPolygonF clipped;
    QPolygonF scratch;
    for ( int b = 0; b < bands; ++b )
    {
      if ( members[b].empty() )
        continue;
      if ( context.renderingStopped() )
        return true;
      double y0 = logicalY( b * rows );
      double y1 = logicalY( std::min( height, ( b + 1 ) * rows ) );
      if ( y0 > y1 )
        std::swap( y0, y1 );
      QPainterPath path;
      path.setFillRule( Qt::OddEvenFill );
      for ( int i : members[b] )
      {
        const QPolygonF &ring = i == 0 ? points : rings.at( i - 1 );
        if ( spans[i].first == spans[i].last && spans[i].first == b )
        {
          // the whole ring lies in this band's rows
          path.addPolygon( ring );
        }
        else
        {
          clipToRows( ring, y0, y1, clipped, scratch );
          if ( clipped.size() < 3 )
            continue;
          path.addPolygon( clipped );
        }
        path.closeSubpath();
      }
      p->drawPath( path );
    }
    return true;
  }
}

namespace
{
  /**
   * Strokes the polygon's rings with the painter's pen, each joined round to its first vertex
   * as the polygon's outline is, heavy ones in batches (VlmDrawInBatches::drawRing()), stopping
   * between rings and between batches once \a context is asked to stop. Under a transform that
   * stretches one way more than another they are stroked in device pixels (DeviceSpace).
   * Returns false when the drawing stopped before the end.
   */
  bool strokeRings( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, const VlmRenderContext &context )
  {
    const QBrush brush = p->brush();
    p->setBrush( Qt::NoBrush );
    bool done = true;
    {
      const VlmDrawInBatches::DeviceSpace device( p, VlmDrawInBatches::DeviceSpace::Stroke );
      done = VlmDrawInBatches::drawRing( p, device.map( points ), context );
      if ( done && rings )
      {
        for ( const QPolygonF &ring : *rings )
        {
          if ( !( done = VlmDrawInBatches::drawRing( p, device.map( ring ), context ) ) )
            break;
        }
      }
    }
    p->setBrush( brush );
    return done;
  }
}

void VlmFillSymbolLayer::_renderPolygon( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  if ( !p || points.isEmpty() )
    return;
  const VlmRenderContext &rc = context.renderContext();
  if ( rc.renderingStopped() )
    return;
  const QPen pen = p->pen();
  const bool manyRings = rings && rings->size() >= MIN_RINGS;
  qint64 vertices = 0;
  double pixels = 0;
  if ( !manyRings )
    rasterWork( points, rings, p->transform(), vertices, pixels );
  if ( manyRings || vertices >= MIN_BANDED_VERTICES || pixels >= MIN_BANDED_PIXELS )
  {
    // A polygon this heavy is one long uninterruptible call to the painter: its fill goes in
    // bands of rows and its outline in batches of vertices (ring by ring), and a cancelled
    // render stops between them.
    bool filled = p->brush().style() == Qt::NoBrush;
    if ( !filled && p->device() )
    {
      p->setPen( Qt::NoPen );
      if ( manyRings )
      {
        // a sea of thousands of islands: each band holds its share of the rings
        filled = fillInBands( p, points, *rings, rc );
      }
      else
      {
        const double wanted = std::max( static_cast<double>( vertices / VlmDrawInBatches::LINE_BATCH ), pixels / PIXELS_PER_BAND );
        const int bands = static_cast<int>( std::max( 2.0, std::min( 64.0, wanted ) ) );
        const int rows = std::max( 4, ( p->device()->height() + bands - 1 ) / bands );
        filled = fillInBands( p, points, rings ? *rings : QList<QPolygonF>(), rows, rc );
      }
      p->setPen( pen );
    }
    if ( filled )
    {
      if ( pen.style() != Qt::NoPen && !rc.renderingStopped() )
        strokeRings( p, points, rings, rc );
      return;
    }
  }
  // Under a transform that stretches one way more than another, the outline is stroked apart
  // from the fill, in device pixels (strokeRings()).
  const bool apart = VlmDrawInBatches::DeviceSpace::wanted( p, VlmDrawInBatches::DeviceSpace::Stroke );
  if ( !apart || p->brush().style() != Qt::NoBrush )
  {
    if ( apart )
      p->setPen( Qt::NoPen );
    if ( !rings || rings->isEmpty() )
      p->drawPolygon( points );
    else
    {
      QPainterPath path;
      path.setFillRule( Qt::OddEvenFill );
      path.addPolygon( points );
      path.closeSubpath();
      for ( const QPolygonF &ring : *rings )
      {
        path.addPolygon( ring );
        path.closeSubpath();
      }
      p->drawPath( path );
    }
    p->setPen( pen );
  }
  if ( apart )
    strokeRings( p, points, rings, rc );
}
