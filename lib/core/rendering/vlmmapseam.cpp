#include "vlmmapseam.h"
#include "vlmcurve.h"
#include "vlmexception.h"
#include "vlmgeometry.h"
#include "vlmgeometrycollection.h"
#include "vlmlinestring.h"
#include "vlmpoint.h"
#include "vlmpolygon.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <cmath>

namespace
{
  using MapCut = VlmMapSeam::Cut;

  /**
   * A step in longitude taken the short way round, in [-180, 180]: as std::remainder( step, 360 ),
   * which is only called for the rare step that needs it (the loops over every vertex of a ring
   * run this).
   */
  inline double shortStep( double step )
  {
    return step > 180.0 || step < -180.0 ? std::remainder( step, 360.0 ) : step;
  }

  //! Whether a longitude lies on the antimeridian, 180 or -180 degrees (to about a centimetre).
  inline bool onAntimeridian( double lon )
  {
    return std::fabs( std::fabs( lon ) - 180.0 ) <= 1e-7;
  }

  /**
   * Which edges of a line or ring in geographic coordinates go the shorter way round. An edge
   * is straight in the layer's coordinates, as the simple-features and GeoJSON definitions
   * have it, however wide, but where the line crosses the antimeridian through explicit
   * vertices on it: at a run of consecutive vertices at 180 or -180 degrees whose vertices
   * just before and just after it lie on opposite sides of it, and which does not turn back
   * along the antimeridian, as the world files hold their rings cut there (178.6, -180, -177.5
   * or 179.4, 180, -180, -179.8, each run at one latitude). The edges into, along and out of
   * such a run go the shorter way round, across the antimeridian. A box, band or line between
   * ordinary longitudes (-100 to 100, -179.9 to 179.9), one that only touches the antimeridian
   * from one side (a box from -180 to 100) and a box from -180 to 180 (its vertices all on the
   * antimeridian, or its run up one side and down the other, however densified its other
   * edges: the run read the shorter way round would be a spike along the antimeridian) is
   * drawn as stored.
   *
   * \a x and \a y give the longitude and latitude of vertex i of the \a n vertices; a \a closed
   * line (its last vertex its first) is taken round. Returns whether an edge more than half a
   * turn wide as stored goes the shorter way round; the indices of those that stay straight
   * (edge i runs from vertex i to i + 1) are put in \a straight.
   */
  template <class Longitude, class Latitude>
  bool crossesAntimeridian( Longitude x, Latitude y, int n, bool closed, std::vector<int> &straight )
  {
    straight.clear();
    bool wide = false;
    for ( int i = 1; i < n && !wide; ++i )
      wide = std::fabs( x( i ) - x( i - 1 ) ) > 180.0;
    if ( !wide )
      return false;
    // the vertices of runs on the antimeridian where the line crosses it
    const int m = closed ? n - 1 : n;
    std::vector<char> crossing( static_cast<size_t>( m ), 0 );
    int offSeam = -1;
    for ( int i = 0; i < m && offSeam < 0; ++i )
    {
      if ( !onAntimeridian( x( i ) ) )
        offSeam = i;
    }
    if ( offSeam >= 0 )
    {
      // a closed line is walked from a vertex off the antimeridian, once round
      const int start = closed ? offSeam : 0;
      const int count = closed ? m + 1 : m;
      int k = 0;
      while ( k < count )
      {
        const int i = ( start + k ) % m;
        if ( !onAntimeridian( x( i ) ) )
        {
          ++k;
          continue;
        }
        int end = k;
        while ( end < count && onAntimeridian( x( ( start + end ) % m ) ) )
          ++end;
        // the run is k .. end - 1; its neighbours are k - 1 and end, where the line has them
        if ( k > 0 && end < count )
        {
          const bool before = x( ( start + k - 1 ) % m ) > 0;
          const bool after = x( ( start + end ) % m ) > 0;
          bool north = false, south = false;
          for ( int r = k + 1; r < end; ++r )
          {
            const double step = y( ( start + r ) % m ) - y( ( start + r - 1 ) % m );
            north = north || step > 0;
            south = south || step < 0;
          }
          if ( before != after && !( north && south ) )
          {
            for ( int r = k; r < end; ++r )
              crossing[static_cast<size_t>( ( start + r ) % m )] = 1;
          }
        }
        k = end;
      }
    }
    bool across = false;
    for ( int i = 0; i + 1 < n; ++i )
    {
      if ( !( std::fabs( x( i + 1 ) - x( i ) ) > 180.0 ) )
        continue;
      if ( crossing[static_cast<size_t>( i % m )] || crossing[static_cast<size_t>( ( i + 1 ) % m )] )
        across = true;
      else
        straight.push_back( i );
    }
    return across;
  }

  bool crossesAntimeridian( const QPolygonF &pts, std::vector<int> &straight )
  {
    const QPointF *p = pts.constData();
    return crossesAntimeridian( [p]( int i ) { return p[i].x(); }, [p]( int i ) { return p[i].y(); }, pts.size(),
                                pts.size() > 2 && pts.first() == pts.last(), straight );
  }

  bool crossesAntimeridian( const VlmCurve &curve, std::vector<int> &straight )
  {
    if ( VlmWkbTypes::flatType( curve.wkbType() ) == VlmWkbTypes::LineString )
    {
      const VlmLineString &line = static_cast<const VlmLineString &>( curve );
      const double *x = line.xVector().constData();
      const double *y = line.yVector().constData();
      const int n = line.numPoints();
      const bool closed = n > 2 && x[0] == x[n - 1] && y[0] == y[n - 1];
      return crossesAntimeridian( [x]( int i ) { return x[i]; }, [y]( int i ) { return y[i]; }, n, closed, straight );
    }
    return crossesAntimeridian( curve.asQPolygonF(), straight );
  }

  /**
   * Splits the \a straight edges of \a pts (as crossesAntimeridian() gives them, in order) into
   * steps of at most a third of a turn along the same straight edge, so that no step of the line
   * is taken the shorter way round when it is unwrapped.
   */
  void splitStraightEdges( QPolygonF &pts, const std::vector<int> &straight )
  {
    if ( straight.empty() )
      return;
    QPolygonF out;
    out.reserve( pts.size() + 4 * static_cast<int>( straight.size() ) );
    size_t next = 0;
    for ( int i = 0; i < pts.size(); ++i )
    {
      out << pts.at( i );
      if ( next < straight.size() && straight[next] == i )
      {
        ++next;
        const QPointF a = pts.at( i ), b = pts.at( i + 1 );
        const int parts = static_cast<int>( std::ceil( std::fabs( b.x() - a.x() ) / 120.0 ) );
        for ( int k = 1; k < parts; ++k )
        {
          const double t = static_cast<double>( k ) / parts;
          out << QPointF( a.x() + ( b.x() - a.x() ) * t, a.y() + ( b.y() - a.y() ) * t );
        }
      }
    }
    pts = std::move( out );
  }

  MapCut computeMapCut( const VlmCoordinateTransform &ct )
  {
    MapCut cut;
    if ( ct.isShortCircuited() )
    {
      cut.seam = 180.0;
      return cut;
    }
    const VlmRectangle area = ct.destinationCrs().bounds();
    if ( !area.isEmpty() && area.width() >= 360.0 - 1e-6 )
    {
      cut.south = std::max( area.yMinimum(), -90.0 );
      cut.north = std::min( area.yMaximum(), 90.0 );
      cut.band = cut.south < cut.north && ( cut.south > -90.0 || cut.north < 90.0 );
      if ( !cut.band )
        cut.south = -90, cut.north = 90;
    }

    // the central meridian of the destination's projection, 0 unless its definition names one
    double centre = 0;
    static const QRegularExpression lon0( QStringLiteral( "\\+lon_0=([-+0-9.eE]+)" ) );
    const QRegularExpressionMatch match = lon0.match( ct.destinationCrs().toProj4() );
    if ( match.hasMatch() )
    {
      bool ok = false;
      const double value = match.captured( 1 ).toDouble( &ok );
      if ( ok && std::isfinite( value ) )
        centre = std::remainder( value, 360.0 );
    }
    const double seam = centre == 0 ? 180.0 : std::remainder( centre + 180.0, 360.0 );
    const double lat = area.isEmpty() ? 0.0 : std::clamp( ( area.yMinimum() + area.yMaximum() ) / 2, -80.0, 80.0 );
    try
    {
      // a cut: one small step east of the seam is a thousand times shorter than the step across
      const VlmPointXY east = ct.transform( seam - 1e-3, lat );
      const VlmPointXY nearEast = ct.transform( seam - 2e-3, lat );
      const VlmPointXY west = ct.transform( seam + 1e-3, lat );
      const double step = std::hypot( east.x() - nearEast.x(), east.y() - nearEast.y() );
      const double across = std::hypot( east.x() - west.x(), east.y() - west.y() );
      if ( !std::isfinite( step ) || !std::isfinite( across ) || across <= 1000.0 * step )
        return cut;
      cut.seam = seam;
      cut.centre = centre == 0 ? 0.0 : centre;
      if ( cut.band )
        return cut;
      // a pole the projection cannot draw: the band stops where the map is as tall as it is wide
      const VlmPointXY middle = ct.transform( centre, 0.0 );
      const double halfWidth = std::fabs( east.x() - middle.x() );
      for ( const double pole : { -90.0, 90.0 } )
      {
        bool drawable = true;
        try
        {
          const VlmPointXY p = ct.transform( centre, pole );
          // Mercator gives the pole a finite place a dozen widths away, not a line on the map
          drawable = std::isfinite( p.x() ) && std::isfinite( p.y() ) && std::fabs( p.y() - middle.y() ) <= 2 * halfWidth;
        }
        catch ( const VlmCsException & )
        {
          drawable = false;
        }
        if ( drawable )
          continue;
        double inside = 0, outside = pole;
        for ( int i = 0; i < 60; ++i )
        {
          const double mid = ( inside + outside ) / 2;
          bool within = false;
          try
          {
            const VlmPointXY p = ct.transform( centre, mid );
            within = std::isfinite( p.y() ) && std::fabs( p.y() - middle.y() ) <= halfWidth;
          }
          catch ( const VlmCsException & )
          {
          }
          ( within ? inside : outside ) = mid;
        }
        ( pole < 0 ? cut.south : cut.north ) = inside;
        cut.band = true;
      }
    }
    catch ( const VlmCsException & )
    {
    }
    return cut;
  }

  /**
   * Moves the longitudes of \a pts into the frame of a map centred on \a centre, each in
   * [-180, 180]: the map's seam is then at 180 degrees.
   */
  void toMapFrame( QPolygonF &pts, double centre )
  {
    if ( centre == 0 )
      return;
    for ( QPointF &p : pts )
      p.setX( std::remainder( p.x() - centre, 360.0 ) );
  }

  /**
   * A longitude \a x of a map centred on \a centre, in the map's own frame, back in the source's:
   * a point on the seam is kept a hair (about a centimetre) inside its own side of the seam,
   * since after adding the centre the projection can no longer tell 180 from -180 exactly.
   */
  double fromMapFrame( double x, double centre )
  {
    if ( centre == 0 )
      return x;
    return std::clamp( x, -180.0 + 1e-7, 180.0 - 1e-7 ) + centre;
  }

  /**
   * The latitude where the edge from \a p to \a q, the short way round, meets the seam at
   * longitude \a edge (180 or -180, on \a p's side) of a map's own frame.
   */
  double latitudeAtSeam( QPointF p, QPointF q, double edge )
  {
    const double step = std::remainder( q.x() - p.x(), 360.0 );
    const double t = step != 0 ? std::clamp( ( edge - p.x() ) / step, 0.0, 1.0 ) : 0.0;
    return p.y() + ( q.y() - p.y() ) * t;
  }

  /**
   * Clips a ring in geographic coordinates to the band of valid latitudes by clamping its
   * latitudes: what lies beyond runs along the band's edge. A ring wholly beyond the band has
   * nothing to draw: it is emptied. A ring that goes round a pole is first closed along the
   * map's seam and the pole, where the destination cannot draw the pole as a point or its seam
   * is not at 180 degrees (a map centred on \a centre, not on Greenwich): in the map's own
   * frame, it is cut where it jumps across the seam in the direction it turns (at a vertex on
   * the seam, as files of the whole world cut their rings at 180; in a map centred elsewhere at
   * such a vertex where it has one, else where it first crosses), and runs
   * from there along the seam to the pole, along the pole and back. Clamped, it then bounds the
   * polar region down to the band's edge (a continent round the south pole with its coast closed
   * at the seam) instead of stopping where it crosses the seam. The pole is the one on the
   * ring's side of the equator. Only a ring that crosses the antimeridian through vertices on it
   * (see crossesAntimeridian()) can go round a pole: its other edges are straight, and those
   * wider than half a turn are split first so that they stay so.
   */
  void clipToBand( QPolygonF &ring, const MapCut &cut )
  {
    const double south = cut.south, north = cut.north, centre = cut.centre;
    {
      std::vector<int> straight;
      crossesAntimeridian( ring, straight );
      splitStraightEdges( ring, straight );
    }
    const int n = ring.size();
    double winding = 0, latitudes = 0;
    bool allSouth = true, allNorth = true;
    for ( int i = 0; i < n; ++i )
    {
      const QPointF &p = ring.at( i );
      winding += shortStep( ring.at( ( i + 1 ) % n ).x() - p.x() );
      latitudes += p.y();
      allSouth = allSouth && p.y() < south;
      allNorth = allNorth && p.y() > north;
    }
    const bool roundPole = std::fabs( winding ) >= 180.0;
    if ( !roundPole && ( allSouth || allNorth ) )
    {
      ring.clear();
      return;
    }
    const double pole = latitudes < 0 ? -90.0 : 90.0;
    if ( roundPole && ( std::isfinite( cut.seam ) || ( pole < 0 ? south > -90.0 : north < 90.0 ) ) )
    {
      toMapFrame( ring, centre );
      // turning eastward the ring jumps from the east edge (180) to the west edge (-180)
      int at = -1;
      for ( int i = 0; i < n; ++i )
      {
        const double jump = ring.at( ( i + 1 ) % n ).x() - ring.at( i ).x();
        if ( winding > 0 ? jump >= -180.0 : jump <= 180.0 )
          continue;
        const bool onSeam = std::fabs( std::fabs( ring.at( i ).x() ) - 180.0 ) <= 1e-9 || std::fabs( std::fabs( ring.at( ( i + 1 ) % n ).x() ) - 180.0 ) <= 1e-9;
        // at 180 degrees the ring jumps only through its vertices there (an edge from 170 to
        // -170 is straight, as a box from -170 to 170 is); a map centred elsewhere cuts the ring
        // at its own seam, where the ring's vertices do not fall
        if ( onSeam || ( at < 0 && centre != 0 ) )
          at = i;
        if ( onSeam )
          break;
      }
      if ( at >= 0 )
      {
        const QPointF p = ring.at( at );
        const QPointF q = ring.at( ( at + 1 ) % n );
        const double edge = winding > 0 ? 180.0 : -180.0;
        const double lat = latitudeAtSeam( p, q, edge );
        const QPointF detour[4] = { QPointF( edge, lat ), QPointF( edge, pole ), QPointF( -edge, pole ), QPointF( -edge, lat ) };
        for ( int k = 3; k >= 0; --k )
          ring.insert( at + 1, detour[k] );
      }
      for ( QPointF &p : ring )
        p.setX( fromMapFrame( p.x(), centre ) );
    }
    if ( cut.band )
    {
      for ( QPointF &p : ring )
        p.setY( std::clamp( p.y(), south, north ) );
    }
  }

  /**
   * Unwraps the longitudes of \a pts in place, each step taken the short way round, so that a
   * line or a ring crossing the antimeridian runs on continuously past 180 degrees. Returns the
   * longitude that a ring has turned by when it is back at its start: zero for a ring that
   * closes, a whole turn for one that goes round a pole. Each longitude is moved by whole turns
   * only (the turns summed exactly), so that a stretch that does not cross the antimeridian
   * keeps its longitudes exactly.
   */
  double unwrapLongitudes( QPolygonF &pts )
  {
    const int n = pts.size();
    if ( n == 0 )
      return 0;
    const double first = pts.at( 0 ).x();
    double previous = first;
    double turns = 0;
    QPointF *p = pts.data();
    for ( int i = 1; i < n; ++i )
    {
      const double lon = p[i].x();
      const double step = lon - previous;
      // the remainder is exact, and so is the whole number of turns it takes off the step
      if ( step > 180.0 || step < -180.0 )
        turns += std::remainder( step, 360.0 ) - step;
      p[i].setX( lon + turns );
      previous = lon;
    }
    const double turned = pts.at( n - 1 ).x() + shortStep( first - previous ) - first;
    if ( n > 1 && previous == first && std::fabs( turned ) < 180.0 )
      pts[n - 1].setX( first ); // a closed ring stays exactly closed
    return turned;
  }

  /**
   * The turn unwrapLongitudes( \a pts ) returns, worked out the same way without unwrapping
   * the points.
   */
  double unwrappedTurn( const QPolygonF &pts )
  {
    const int n = pts.size();
    if ( n == 0 )
      return 0;
    const QPointF *p = pts.constData();
    const double first = p[0].x();
    double previous = first;
    double turns = 0;
    for ( int i = 1; i < n; ++i )
    {
      const double lon = p[i].x();
      const double step = lon - previous;
      if ( step > 180.0 || step < -180.0 )
        turns += std::remainder( step, 360.0 ) - step;
      previous = lon;
    }
    return ( p[n - 1].x() + turns ) + shortStep( first - previous ) - first;
  }

  std::unique_ptr<VlmLineString> lineFrom( const QPolygonF &pts )
  {
    QVector<double> x( pts.size() ), y( pts.size() );
    for ( int i = 0; i < pts.size(); ++i )
    {
      x[i] = pts.at( i ).x();
      y[i] = pts.at( i ).y();
    }
    return std::make_unique<VlmLineString>( x, y );
  }

  // Copies the polygons (or the curves) of \a geometry into \a pieces, collections taken apart.
  void addPieces( const VlmAbstractGeometry *geometry, bool polygons, VlmMapSeam::Pieces &pieces )
  {
    if ( !geometry || geometry->isEmpty() )
      return;
    if ( const auto *collection = dynamic_cast<const VlmGeometryCollection *>( geometry ) )
    {
      for ( int i = 0; i < collection->numGeometries(); ++i )
        addPieces( collection->geometryN( i ), polygons, pieces );
    }
    else if ( polygons ? dynamic_cast<const VlmPolygon *>( geometry ) != nullptr : dynamic_cast<const VlmCurve *>( geometry ) != nullptr )
      pieces.emplace_back( geometry->clone() );
  }

  /**
   * The overlays of polygons round a pole (a continent whose coast is a hole round the pole)
   * worked out lately, by the polygon's coordinates and the map's cut: the overlay is the one
   * costly step of cutting such a polygon, and a map drawn again (the next tile, the next
   * frame) reads the same polygon anew. A polygon is found only with exactly the same
   * coordinates, bit for bit, so the overlay found is the one it would give. A few are kept,
   * the most recently used, and none of a huge polygon.
   */
  class OverlayMemo
  {
    public:
      static OverlayMemo &instance()
      {
        static OverlayMemo memo;
        return memo;
      }

      std::unique_ptr<VlmAbstractGeometry> find( const QVector<const VlmCurve *> &rings, const MapCut &cut )
      {
        Key key;
        if ( !keyOf( rings, cut, key ) )
          return nullptr;
        const std::lock_guard<std::mutex> lock( mMutex );
        for ( auto it = mEntries.begin(); it != mEntries.end(); ++it )
        {
          if ( it->key.hash != key.hash || !sameCoordinates( it->key, key ) )
            continue;
          mEntries.splice( mEntries.begin(), mEntries, it );
          return std::unique_ptr<VlmAbstractGeometry>( mEntries.front().overlay->clone() );
        }
        return nullptr;
      }

      void store( const QVector<const VlmCurve *> &rings, const MapCut &cut, const VlmAbstractGeometry &overlay )
      {
        Entry entry;
        if ( !keyOf( rings, cut, entry.key ) )
          return;
        entry.overlay.reset( overlay.clone() );
        const std::lock_guard<std::mutex> lock( mMutex );
        mEntries.push_front( std::move( entry ) );
        while ( mEntries.size() > 16 )
          mEntries.pop_back();
      }

    private:
      struct Key
      {
        double seam = 0, centre = 0;
        // the rings' coordinates, shared with the rings (not copied)
        std::vector<QVector<double>> x, y;
        size_t hash = 0;
      };
      struct Entry
      {
        Key key;
        std::unique_ptr<VlmAbstractGeometry> overlay;
      };

      static bool keyOf( const QVector<const VlmCurve *> &rings, const MapCut &cut, Key &key )
      {
        key.seam = cut.seam;
        key.centre = cut.centre;
        size_t points = 0;
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h]( const void *data, size_t bytes )
        {
          const unsigned char *b = static_cast<const unsigned char *>( data );
          for ( size_t i = 0; i < bytes; i += 8 )
          {
            uint64_t word = 0;
            std::memcpy( &word, b + i, std::min<size_t>( 8, bytes - i ) );
            h = ( h ^ word ) * 1099511628211ull;
          }
        };
        mix( &key.seam, sizeof( double ) );
        mix( &key.centre, sizeof( double ) );
        for ( const VlmCurve *c : rings )
        {
          if ( VlmWkbTypes::flatType( c->wkbType() ) != VlmWkbTypes::LineString )
            return false;
          const VlmLineString *line = static_cast<const VlmLineString *>( c );
          key.x.push_back( line->xVector() );
          key.y.push_back( line->yVector() );
          const size_t n = static_cast<size_t>( line->xVector().size() );
          points += n;
          mix( &n, sizeof( n ) );
          mix( line->xVector().constData(), n * sizeof( double ) );
          mix( line->yVector().constData(), n * sizeof( double ) );
        }
        key.hash = static_cast<size_t>( h );
        return points <= 200000;
      }

      static bool sameCoordinates( const Key &a, const Key &b )
      {
        auto same = []( const QVector<double> &u, const QVector<double> &v )
        {
          return u.size() == v.size() && ( u.constData() == v.constData() || std::memcmp( u.constData(), v.constData(), sizeof( double ) * static_cast<size_t>( u.size() ) ) == 0 );
        };
        if ( std::memcmp( &a.seam, &b.seam, sizeof( double ) ) != 0 || std::memcmp( &a.centre, &b.centre, sizeof( double ) ) != 0 || a.x.size() != b.x.size() )
          return false;
        for ( size_t r = 0; r < a.x.size(); ++r )
        {
          if ( !same( a.x[r], b.x[r] ) || !same( a.y[r], b.y[r] ) )
            return false;
        }
        return true;
      }

      std::mutex mMutex;
      std::list<Entry> mEntries;
  };

  /**
   * The pieces to draw of a polygon (or a line, when \a polygon is null) in geographic
   * coordinates, drawn into a system cut at a seam. Where a ring crosses the antimeridian
   * through vertices on it (crossesAntimeridian()), its edges there go the shorter way round,
   * so a ring through vertices at 179.9 and -180 degrees is the same ring as one split at the
   * antimeridian; every other edge is straight in the source's coordinates, however wide (a box
   * from -100 to 100 degrees). The longitudes are
   * unwrapped along each ring, each hole is moved by whole turns beside its shell, and what then
   * lies beyond 180 degrees either way is cut off at the antimeridian and moved back by a whole
   * turn, so that each piece is drawn on its own side of the map. Returns false (the geometry
   * is drawn as it is) when no edge crosses the map's seam, when the destination is not cut
   * there, and for a polygon with a ring that goes round a pole, which keeps the drawing of
   * such rings, but for a shell round a pole in a map centred away from Greenwich. The pieces are two-dimensional: they are only drawn.
   */
  bool antimeridianPieces( const VlmPolygon *polygon, const VlmCurve *line, const MapCut &cutOfMap,
                           VlmMapSeam::Pieces &pieces )
  {
    QVector<const VlmCurve *> curves;
    if ( polygon )
    {
      if ( !polygon->exteriorRing() )
        return false;
      curves << polygon->exteriorRing();
      for ( int i = 0; i < polygon->numInteriorRings(); ++i )
        curves << polygon->interiorRing( i );
    }
    else if ( line )
      curves << line;
    if ( curves.isEmpty() )
      return false;
    // The rings are cut where they cross the map's seam. In a map cut at 180 degrees, only a
    // geometry with an edge across 180 is (one that crosses through vertices there, as
    // crossesAntimeridian() tells; any other edge is straight and stays within the map, however
    // wide); in one centred on another meridian, the longitudes
    // are first taken into the map's own frame, where its seam is at 180. A ring at most half a
    // turn wide has no such edge: its box (which the ring keeps, for drawing it after) tells.
    const MapCut *cut = &cutOfMap;
    if ( !std::isfinite( cut->seam ) )
      return false;
    const double centre = cut->centre;

    // Each ring is looked at once here. In a map cut at 180 degrees, a line string at most half
    // a turn wide (every step of it, the closing one too, at most half a turn) comes out of the
    // unwrapping as it is and turns by nothing: it is kept as it is, its coordinates shared with
    // the source's ring instead of copied (the holes of a polygon of the world's seas, or its
    // countries, are most of its vertices). The other rings are copied and worked on.
    struct Ring
    {
      const VlmCurve *curve = nullptr;
      const VlmLineString *asIs = nullptr;
      VlmRectangle extent;
      int size = 0;
      //! the copy worked on (in the map's frame), in worked; -1 for a ring kept as it is
      int work = -1;
      QRectF box;
      //! closed along a pole in the plane
      bool roundPole = false;
      //! its edges more than half a turn wide that are straight (split before it is unwrapped)
      std::vector<int> straight;
    };
    std::vector<Ring> frames( curves.size() );
    bool crosses180 = false;
    for ( int r = 0; r < curves.size(); ++r )
    {
      Ring &ring = frames[r];
      const VlmCurve *c = curves.at( r );
      ring.curve = c;
      ring.extent = c->boundingBox();
      const bool narrow = ring.extent.width() <= 180.0;
      crosses180 = ( !narrow && crossesAntimeridian( *c, ring.straight ) ) || crosses180;
      if ( centre == 0 && narrow && VlmWkbTypes::flatType( c->wkbType() ) == VlmWkbTypes::LineString )
      {
        ring.asIs = static_cast<const VlmLineString *>( c );
        ring.size = ring.asIs->numPoints();
      }
    }
    if ( centre == 0 && !crosses180 )
      return false;
    if ( centre != 0 && !crosses180 )
    {
      // with no edge across 180 degrees a ring is a plain polygon in the source's longitudes
      // (its wide edges straight):
      // it can cross the seam only where its extent reaches over it
      const double seam = cut->seam;
      if ( std::none_of( frames.cbegin(), frames.cend(), [seam]( const Ring & ring )
      {
        return ring.extent.xMinimum() <= seam && seam <= ring.extent.xMaximum();
      } ) )
        return false;
    }

    std::vector<QPolygonF> worked;
    bool jumps = centre == 0;
    for ( Ring &ring : frames )
    {
      if ( ring.asIs )
        continue;
      ring.work = static_cast<int>( worked.size() );
      worked.push_back( ring.curve->asQPolygonF() );
      QPolygonF &pts = worked.back();
      // a straight edge wider than half a turn is split, so that unwrapping keeps it straight
      splitStraightEdges( pts, ring.straight );
      ring.size = pts.size();
      toMapFrame( pts, centre );
      for ( int i = 1; i < pts.size() && !jumps; ++i )
        jumps = std::fabs( pts.at( i ).x() - pts.at( i - 1 ).x() ) > 180.0;
    }
    if ( !jumps )
      return false;

    std::vector<const Ring *> rings;
    rings.reserve( frames.size() );
    QRectF bounds;
    double shellCentre = 0;
    for ( int r = 0; r < static_cast<int>( frames.size() ); ++r )
    {
      Ring &ring = frames[r];
      if ( ring.size < 2 )
        continue;
      double turned = 0;
      if ( ring.asIs )
        ring.box = QRectF( QPointF( ring.extent.xMinimum(), ring.extent.yMinimum() ), QPointF( ring.extent.xMaximum(), ring.extent.yMaximum() ) );
      else
      {
        QPolygonF &pts = worked[ring.work];
        turned = unwrappedTurn( pts );
        if ( polygon && std::fabs( turned ) >= 180.0 )
        {
          // A ring that goes once round a pole is closed along the pole in the plane: unwrapped it
          // runs a whole turn, and then back along the pole to its start, so that cut into turns
          // it crosses the map's seam as often as it likes, and a polygon whose shell and holes
          // go round the pole (a continent whose shell is a tiny ring at the pole and whose coast
          // is a hole round it) is the region between them. Only a ring that crosses the
          // antimeridian through vertices on it turns so, as files of the whole world cut their
          // rings there; an edge from 170 to -170 is straight, as in a box from -170 to 170.
          if ( std::fabs( turned ) >= 540.0 )
            return false;
          // (pts is still the ring in the map's frame, as it is before unwrapping)
          const QPolygonF &frame = pts;
          bool onSeam = false;
          double latitudes = 0;
          for ( const QPointF &p : frame )
          {
            onSeam = onSeam || std::fabs( std::fabs( p.x() ) - 180.0 ) <= 1e-9;
            latitudes += p.y();
          }
          if ( centre == 0 && !onSeam )
            return false;
          const double pole = latitudes < 0 ? -90.0 : 90.0;
          // the ring is started where it first crosses the seam, so that its run along the pole
          // and back lies on the seam, as the edge of the map, not across the land
          const int m = frame.size() - ( frame.first() == frame.last() ? 1 : 0 );
          int at = -1;
          for ( int i = 0; i < m && at < 0; ++i )
          {
            if ( std::fabs( frame.at( ( i + 1 ) % m ).x() - frame.at( i ).x() ) > 180.0 )
              at = i;
          }
          if ( at >= 0 )
          {
            const QPointF a = frame.at( at ), b = frame.at( ( at + 1 ) % m );
            const double edge = a.x() > 0 ? 180.0 : -180.0;
            const double lat = latitudeAtSeam( a, b, edge );
            QPolygonF started;
            started.reserve( m + 5 );
            started << QPointF( -edge, lat );
            for ( int k = 1; k <= m; ++k )
              started << frame.at( ( at + k ) % m );
            started << QPointF( edge, lat );
            unwrapLongitudes( started );
            pts = std::move( started );
          }
          else
            unwrapLongitudes( pts );
          const QPointF start = pts.first();
          const QPointF end = pts.last();
          pts << QPointF( end.x(), pole ) << QPointF( start.x(), pole ) << start;
        }
        else
          unwrapLongitudes( pts );
        ring.size = pts.size();
        ring.box = pts.boundingRect();
      }
      if ( r == 0 )
        shellCentre = ring.box.center().x();
      else
      {
        // a hole lies beside its shell, by the whole turns between them
        const double shift = 360.0 * std::round( ( shellCentre - ring.box.center().x() ) / 360.0 );
        if ( shift != 0 )
        {
          if ( ring.asIs )
          {
            ring.work = static_cast<int>( worked.size() );
            worked.push_back( ring.asIs->asQPolygonF() );
            ring.asIs = nullptr;
          }
          worked[ring.work].translate( shift, 0 );
          ring.box.translate( shift, 0 );
        }
      }
      bounds = rings.empty() ? ring.box : bounds.united( ring.box );
      ring.roundPole = polygon && std::fabs( turned ) >= 180.0;
      rings.push_back( &ring );
    }
    // coordinates that are no longitudes at all (or a line round the world dozens of times)
    // are drawn as they are
    if ( rings.empty() || ( polygon && rings.front()->size < 4 ) || !std::isfinite( bounds.left() )
         || !std::isfinite( bounds.right() ) || bounds.width() > 360.0 * 64 )
      return false;

    // a two-dimensional line of a ring; one kept as it is shares the source's coordinates (and
    // its box, when it has only two)
    auto lineOf = [&worked]( const Ring * ring ) -> std::unique_ptr<VlmLineString>
    {
      if ( !ring->asIs )
        return lineFrom( worked[ring->work] );
      if ( !ring->asIs->is3D() && !ring->asIs->isMeasure() )
        return std::unique_ptr<VlmLineString>( ring->asIs->clone() );
      return std::make_unique<VlmLineString>( ring->asIs->xVector(), ring->asIs->yVector() );
    };
    std::unique_ptr<VlmAbstractGeometry> unwrapped;
    if ( polygon )
    {
      auto p = std::make_unique<VlmPolygon>();
      p->setExteriorRing( lineOf( rings.front() ).release() );
      for ( size_t r = 1; r < rings.size(); ++r )
      {
        if ( !rings[r]->roundPole )
          p->addInteriorRing( lineOf( rings[r] ).release() );
      }
      unwrapped = std::move( p );
    }
    else
      unwrapped = lineOf( rings.front() );
    // A hole round the pole, closed along the pole, covers the region between it and the pole
    // that the polygon leaves out: the polygon is what lies in one of the two regions but not
    // in both (a continent whose shell is a tiny ring round the pole and whose coast is a hole
    // round it is the land between the coast and the pole).
    // (the overlay is worked out once for the same polygon in the same cut: a map drawn again
    // reads its polygons anew)
    if ( polygon && std::any_of( rings.cbegin() + 1, rings.cend(), []( const Ring * ring ) { return ring->roundPole; } ) )
    {
      std::unique_ptr<VlmAbstractGeometry> overlaid = OverlayMemo::instance().find( curves, *cut );
      if ( !overlaid )
      {
        VlmGeometry planar( unwrapped.release() );
        for ( size_t r = 1; r < rings.size() && !planar.isNull(); ++r )
        {
          if ( !rings[r]->roundPole )
            continue;
          auto region = std::make_unique<VlmPolygon>();
          region->setExteriorRing( lineOf( rings[r] ).release() );
          planar = planar.symDifference( VlmGeometry( region.release() ) );
        }
        if ( planar.isNull() || planar.isEmpty() )
          return false;
        overlaid.reset( planar.constGet()->clone() );
        OverlayMemo::instance().store( curves, *cut, *overlaid );
      }
      unwrapped = std::move( overlaid );
    }

    // the turns of the map that the unwrapped geometry reaches into, the map itself being 0
    // (each piece is then moved back from the map's frame by its centre)
    const int first = static_cast<int>( std::floor( ( bounds.left() + 180.0 ) / 360.0 ) );
    const int last = static_cast<int>( std::ceil( ( bounds.right() - 180.0 ) / 360.0 ) );
    if ( first == 0 && last == 0 )
    {
      if ( centre != 0 )
        unwrapped->transformVertices( [centre]( const VlmPoint & p ) { return VlmPoint( fromMapFrame( p.x(), centre ), p.y() ); } );
      // a single polygon or line is itself the piece (a large one is not copied again)
      if ( !unwrapped->isEmpty() && ( polygon ? dynamic_cast<const VlmPolygon *>( unwrapped.get() ) != nullptr
                                      : dynamic_cast<const VlmCurve *>( unwrapped.get() ) != nullptr ) )
        pieces.emplace_back( std::move( unwrapped ) );
      else
        addPieces( unwrapped.get(), polygon != nullptr, pieces );
      return !pieces.empty();
    }
    const VlmGeometry whole( unwrapped.release() );
    for ( int turn = first; turn <= last; ++turn )
    {
      VlmGeometry part = whole.clipped( VlmRectangle( -180.0 + 360.0 * turn, bounds.top() - 1.0, 180.0 + 360.0 * turn, bounds.bottom() + 1.0 ) );
      if ( part.isNull() || part.isEmpty() )
        continue;
      if ( turn != 0 || centre != 0 )
      {
        const double back = -360.0 * turn;
        part.get()->transformVertices( [centre, back]( const VlmPoint & p ) { return VlmPoint( fromMapFrame( p.x() + back, centre ), p.y() ); } );
      }
      addPieces( part.constGetInternal(), polygon != nullptr, pieces );
    }
    return !pieces.empty();
  }
}

namespace
{
  /**
   * Whether the seam may cut \a polygon (or \a line): false where the boxes of its rings tell
   * that cutGeometry() leaves it as it is (no ring more than half a turn wide, which no step of
   * it can then cross; in a map centred away from Greenwich, nor reaching over the seam), so
   * that most geometries of a map cost no more than that look.
   */
  bool mayBeCut( const VlmPolygon *polygon, const VlmCurve *line, const MapCut &cut )
  {
    auto cutsRing = [&cut]( const VlmCurve *ring )
    {
      if ( !ring )
        return false;
      const VlmRectangle box = ring->boundingBox();
      if ( !( box.width() <= 180.0 ) )
        return true;
      return cut.centre != 0 && box.xMinimum() <= cut.seam && cut.seam <= box.xMaximum();
    };
    if ( polygon )
    {
      if ( !polygon->exteriorRing() )
        return false;
      if ( cutsRing( polygon->exteriorRing() ) )
        return true;
      for ( int i = 0; i < polygon->numInteriorRings(); ++i )
      {
        if ( cutsRing( polygon->interiorRing( i ) ) )
          return true;
      }
      return false;
    }
    return cutsRing( line );
  }
}

struct VlmMapSeam::Memo
{
  // The geometry is held, so that no other geometry can take its address (or its parts'
  // addresses) while its pieces are kept.
  VlmGeometry whole;
  struct Entry
  {
    bool known = false;
    std::shared_ptr<const Pieces> pieces;
  };
  // the geometry itself and each of its parts, and what is known of their pieces
  std::unordered_map<const VlmAbstractGeometry *, Entry> parts;
};

VlmMapSeam::VlmMapSeam( const VlmCoordinateTransform &ct )
{
  if ( !ct.isValid() || !ct.sourceCrs().isGeographic() )
    return;
  mGeographic = true;
  mCut = computeMapCut( ct );
}

VlmMapSeam::~VlmMapSeam() = default;

bool VlmMapSeam::clipsRing( const VlmCurve &ring ) const
{
  if ( !mGeographic || ( !mCut.band && !std::isfinite( mCut.seam ) ) )
    return false;
  // A ring round a pole has vertices over at least half the longitudes; any other ring is only
  // clamped to the band, which leaves a ring inside it as it is.
  const VlmRectangle box = ring.boundingBox();
  if ( box.width() >= 180.0 )
    return true;
  return mCut.band && ( box.yMinimum() < mCut.south || box.yMaximum() > mCut.north );
}

void VlmMapSeam::clipRing( QPolygonF &ring ) const
{
  if ( mGeographic && !ring.isEmpty() )
    clipToBand( ring, mCut );
}

bool VlmMapSeam::cutGeometry( const VlmPolygon *polygon, const VlmCurve *line, Pieces &pieces ) const
{
  if ( !mGeographic || !std::isfinite( mCut.seam ) )
    return false;
  return antimeridianPieces( polygon, line, mCut, pieces );
}

std::shared_ptr<const VlmMapSeam::Pieces> VlmMapSeam::pieces( const VlmGeometry &whole, const VlmAbstractGeometry *part,
    const VlmPolygon *polygon, const VlmCurve *line ) const
{
  if ( !mGeographic || !std::isfinite( mCut.seam ) || !part || !mayBeCut( polygon, line, mCut ) )
    return nullptr;
  const VlmAbstractGeometry *geometry = whole.constGetInternal();
  bool memoized = false;
  if ( geometry )
  {
    const std::lock_guard<std::mutex> lock( mMutex );
    if ( !mMemo )
      mMemo = std::make_unique<Memo>();
    if ( mMemo->whole.constGetInternal() != geometry )
    {
      mMemo->whole = whole;
      mMemo->parts.clear();
      mMemo->parts[geometry];
      if ( const auto *collection = dynamic_cast<const VlmGeometryCollection *>( geometry ) )
      {
        for ( int i = 0; i < collection->numGeometries(); ++i )
          mMemo->parts[collection->geometryN( i )];
      }
    }
    // a part that is not the geometry's own (a segmentized copy, a generated geometry) is cut
    // each time: its address may be taken by the next one
    const auto found = mMemo->parts.find( part );
    if ( found != mMemo->parts.end() )
    {
      if ( found->second.known )
        return found->second.pieces;
      memoized = true;
    }
  }
  auto own = std::make_shared<Pieces>();
  std::shared_ptr<const Pieces> result;
  if ( cutGeometry( polygon, line, *own ) )
    result = own;
  if ( memoized )
  {
    const std::lock_guard<std::mutex> lock( mMutex );
    if ( mMemo->whole.constGetInternal() == geometry )
    {
      Memo::Entry &entry = mMemo->parts[part];
      entry.known = true;
      entry.pieces = result;
    }
  }
  return result;
}
