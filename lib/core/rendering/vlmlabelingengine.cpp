#include "vlmlabelingengine.h"
#include "vlmabstractvectorlayerlabeling.h"
#include "vlmexception.h"
#include "vlmexpressioncontextutils.h"
#include "vlmlabelfeature.h"
#include "vlmlabelingresults.h"
#include "vlmlabelrtree.h"
#include "vlmlabelsearch_p.h"
#include "vlmpallabeling.h"
#include "vlmrendercontext.h"
#include "vlmtextrenderer.h"
#include "vlmtextsettingsio_p.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerlabelprovider.h"
#include "vlmextentaccumulator_p.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLineF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
  constexpr double DEG = M_PI / 180.0;

  //! Turns \a v by \a angle degrees clockwise (device coordinates, y down).
  QPointF rotated( QPointF v, double angle )
  {
    const double a = angle * DEG;
    const double c = std::cos( a ), s = std::sin( a );
    return QPointF( v.x() * c - v.y() * s, v.x() * s + v.y() * c );
  }

  //! The box of a text block whose bottom-left corner is \a b, turned by \a angle about it, grown by the margins.
  QPolygonF blockBox( QPointF b, double w, double h, double angle )
  {
    QPolygonF poly;
    poly << b << b + rotated( QPointF( w, 0 ), angle ) << b + rotated( QPointF( w, -h ), angle ) << b + rotated( QPointF( 0, -h ), angle );
    return poly;
  }

  //! The box that a label takes when its text block's bottom-left corner is \a b.
  QPolygonF labelBox( const VlmLabelFeature &lf, QPointF b, double angle )
  {
    const double w = std::max( 0.0, lf.width + lf.marginLeft + lf.marginRight );
    const double h = std::max( 0.0, lf.height + lf.marginTop + lf.marginBottom );
    return blockBox( b + rotated( QPointF( -lf.marginLeft, lf.marginBottom ), angle ), w, h, angle );
  }

  //! The text block's bottom-left corner for a label box whose bottom-left corner is \a boxCorner.
  QPointF cornerForBox( const VlmLabelFeature &lf, QPointF boxCorner, double angle )
  {
    return boxCorner + rotated( QPointF( lf.marginLeft, -lf.marginBottom ), angle );
  }

  // --- convex polygon overlap by separating axes ----------------------------------------
  bool separatedOnAxes( const QPolygonF &a, const QPolygonF &b )
  {
    const int n = a.size();
    for ( int i = 0; i < n; ++i )
    {
      const QPointF e = a[( i + 1 ) % n] - a[i];
      const QPointF axis( -e.y(), e.x() );
      double minA = 1e300, maxA = -1e300, minB = 1e300, maxB = -1e300;
      for ( const QPointF &p : a )
      {
        const double d = p.x() * axis.x() + p.y() * axis.y();
        minA = std::min( minA, d );
        maxA = std::max( maxA, d );
      }
      for ( const QPointF &p : b )
      {
        const double d = p.x() * axis.x() + p.y() * axis.y();
        minB = std::min( minB, d );
        maxB = std::max( maxB, d );
      }
      if ( maxA <= minB || maxB <= minA )
        return true;
    }
    return false;
  }

  bool convexOverlap( const QPolygonF &a, const QPolygonF &b )
  {
    return !separatedOnAxes( a, b ) && !separatedOnAxes( b, a );
  }

  bool segmentsCross( QPointF p1, QPointF p2, QPointF q1, QPointF q2 )
  {
    auto cross = []( QPointF o, QPointF a, QPointF b ) { return ( a.x() - o.x() ) * ( b.y() - o.y() ) - ( a.y() - o.y() ) * ( b.x() - o.x() ); };
    const double d1 = cross( q1, q2, p1 ), d2 = cross( q1, q2, p2 ), d3 = cross( p1, p2, q1 ), d4 = cross( p1, p2, q2 );
    return ( ( d1 > 0 ) != ( d2 > 0 ) ) && ( ( d3 > 0 ) != ( d4 > 0 ) );
  }

  bool segmentHitsBox( QPointF a, QPointF b, const QPolygonF &box )
  {
    if ( box.containsPoint( a, Qt::OddEvenFill ) || box.containsPoint( b, Qt::OddEvenFill ) )
      return true;
    for ( int i = 0; i < box.size(); ++i )
    {
      if ( segmentsCross( a, b, box[i], box[( i + 1 ) % box.size()] ) )
        return true;
    }
    return false;
  }

  //! Whether the box lies wholly inside the ring (and outside its holes).
  bool boxInsidePolygon( const QPolygonF &box, const QPolygonF &ring, const QVector<QPolygonF> &holes )
  {
    for ( const QPointF &p : box )
    {
      if ( !ring.containsPoint( p, Qt::OddEvenFill ) )
        return false;
    }
    for ( int i = 0; i < ring.size() - 1; ++i )
    {
      for ( int j = 0; j < box.size(); ++j )
      {
        if ( segmentsCross( ring[i], ring[i + 1], box[j], box[( j + 1 ) % box.size()] ) )
          return false;
      }
    }
    for ( const QPolygonF &hole : holes )
    {
      for ( int i = 0; i < hole.size() - 1; ++i )
      {
        if ( segmentHitsBox( hole[i], hole[i + 1], box ) )
          return false;
      }
    }
    return true;
  }

  // --- candidates -------------------------------------------------------------------------
  struct Candidate
  {
    QPointF corner;                         //!< bottom-left corner of the text block
    double angle = 0;                       //!< degrees clockwise
    QVector<QPolygonF> boxes;               //!< one box, or one per glyph for curved labels
    QVector<VlmTextRenderer::Glyph> glyphs; //!< curved labels only
    double cost = 0;
    VlmTextRenderer::HAlignment alignment = VlmTextRenderer::AlignLeft;
    bool upsideDown = false;
    QRectF bounds() const
    {
      QRectF r;
      for ( const QPolygonF &b : boxes )
        r = r.isNull() ? b.boundingRect() : r.united( b.boundingRect() );
      return r;
    }
  };

  struct Obstacle
  {
    const VlmLabelFeature *feature = nullptr;
    int kind = 0; //!< 0 box, 1 segment, 2 polygon
    QPolygonF shape;
    QVector<QPolygonF> holes;
    double factor = 1;
  };

  struct Placed
  {
    const VlmLabelFeature *feature = nullptr;
    Candidate candidate;
    int order = 0;
  };

  typedef pal::RTree<Obstacle *, double, 2, double, 8, 4> ObstacleTree;

  //! Whether the box is an upright rectangle (its edges run along the axes), so its bounds.
  bool isUprightBox( const QPolygonF &box )
  {
    if ( box.size() != 4 )
      return false;
    for ( int i = 0; i < 4; ++i )
    {
      const QPointF &a = box[i], &b = box[( i + 1 ) % 4];
      if ( a.x() != b.x() && a.y() != b.y() )
        return false;
    }
    return true;
  }

  void boxOf( const QRectF &r, double amin[2], double amax[2] )
  {
    amin[0] = r.left();
    amin[1] = r.top();
    amax[0] = r.right();
    amax[1] = r.bottom();
  }

  VlmTextRenderer::HAlignment alignmentFor( const VlmLabelFeature &lf, VlmTextRenderer::HAlignment follow )
  {
    switch ( lf.multilineAlign )
    {
      case VlmPalLayerSettings::MultiLeft:
        return VlmTextRenderer::AlignLeft;
      case VlmPalLayerSettings::MultiCenter:
        return VlmTextRenderer::AlignCenter;
      case VlmPalLayerSettings::MultiRight:
        return VlmTextRenderer::AlignRight;
      default:
        return follow;
    }
  }

  //! The bounds of a candidate's text alone (without the room of its buffer or shape).
  QRectF textBounds( const VlmLabelFeature &lf, const Candidate &c )
  {
    if ( !c.glyphs.isEmpty() || c.boxes.size() != 1 )
      return c.bounds();
    return blockBox( c.corner, std::max( 0.0, lf.width ), std::max( 0.0, lf.height ), c.angle ).boundingRect();
  }

  void addBlock( QVector<Candidate> &out, const VlmLabelFeature &lf, QPointF corner, double angle, double cost, VlmTextRenderer::HAlignment align )
  {
    Candidate c;
    c.corner = corner;
    c.angle = angle;
    c.boxes << labelBox( lf, corner, angle );
    c.cost = cost;
    c.alignment = alignmentFor( lf, align );
    out << c;
  }

  //! Candidates around (or over) a point.
  void pointCandidates( const VlmLabelFeature &lf, QPointF p, int count, QVector<Candidate> &out )
  {
    // positions are worked out for the label's box (text with its margins, its buffer's room
    // included): the text and its buffer keep clear of the point, and of a symbol no wider
    // than the buffer and the distance together
    const double w = std::max( 0.0, lf.width + lf.marginLeft + lf.marginRight );
    const double h = std::max( 0.0, lf.height + lf.marginTop + lf.marginBottom );
    const double angle = lf.angle;
    // the label's box keeps the set distance from the point, at any resolution
    const double gap = std::max( 0.0, lf.distance );
    auto place = [&]( QPointF boxCornerRel, double cost, VlmTextRenderer::HAlignment align )
    {
      const QPointF boxCorner = p + rotated( boxCornerRel + QPointF( lf.xOffset, lf.yOffset ), angle );
      addBlock( out, lf, cornerForBox( lf, boxCorner, angle ), angle, cost, align );
    };
    if ( lf.placement == VlmPalLayerSettings::OverPoint || ( lf.hasFixedAngle && lf.placement != VlmPalLayerSettings::AroundPoint && lf.placement != VlmPalLayerSettings::OrderedPositionsAroundPoint ) )
    {
      const int q = std::min( 8, std::max( 0, lf.quadrant ) );
      const int col = q % 3, row = q / 3;
      const double x = col == 0 ? -w : col == 1 ? -w / 2 : 0;
      const double y = row == 0 ? 0 : row == 1 ? h / 2 : h;
      place( QPointF( x, y ), 0.0, col == 0 ? VlmTextRenderer::AlignRight : col == 1 ? VlmTextRenderer::AlignCenter : VlmTextRenderer::AlignLeft );
      return;
    }
    const double d = gap * M_SQRT1_2;
    // cartographic order: top right first, then top left, bottom right, bottom left, sides, top, bottom
    const struct
    {
      QPointF corner;
      VlmTextRenderer::HAlignment align;
    } positions[] =
    {
      { QPointF( d, -d ), VlmTextRenderer::AlignLeft },
      { QPointF( -d - w, -d ), VlmTextRenderer::AlignRight },
      { QPointF( d, d + h ), VlmTextRenderer::AlignLeft },
      { QPointF( -d - w, d + h ), VlmTextRenderer::AlignRight },
      { QPointF( gap, h / 2 ), VlmTextRenderer::AlignLeft },
      { QPointF( -gap - w, h / 2 ), VlmTextRenderer::AlignRight },
      { QPointF( -w / 2, -gap ), VlmTextRenderer::AlignCenter },
      { QPointF( -w / 2, gap + h ), VlmTextRenderer::AlignCenter },
    };
    const int n = std::max( 1, std::min( count, 8 ) );
    out.reserve( out.size() + n );
    for ( int i = 0; i < n; ++i )
      place( positions[i].corner, 0.0001 + i * 0.1, positions[i].align );
  }

  //! The point at distance \a s along the polyline, and the index of its segment.
  QPointF pointAlong( const QPolygonF &line, const QVector<double> &cum, double s, int *segment = nullptr )
  {
    if ( s <= 0 )
    {
      if ( segment )
        *segment = 0;
      return line.first();
    }
    const int n = line.size();
    auto it = std::upper_bound( cum.begin(), cum.end(), s );
    int i = static_cast<int>( it - cum.begin() ) - 1;
    if ( i >= n - 1 )
    {
      if ( segment )
        *segment = n - 2;
      return line.last();
    }
    if ( segment )
      *segment = i;
    const double segLen = cum[i + 1] - cum[i];
    const double t = segLen > 0 ? ( s - cum[i] ) / segLen : 0;
    return line[i] + ( line[i + 1] - line[i] ) * t;
  }

  QVector<double> cumulative( const QPolygonF &line )
  {
    QVector<double> cum;
    cum.reserve( line.size() );
    double l = 0;
    cum << 0;
    for ( int i = 1; i < line.size(); ++i )
    {
      l += std::hypot( line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y() );
      cum << l;
    }
    return cum;
  }

  double normAngle( double a )
  {
    a = std::fmod( a, 360.0 );
    if ( a < 0 )
      a += 360.0;
    return a;
  }

  /**
   * The angle a candidate reads at, in degrees clockwise: a curved label's from the bottom
   * left of its first cluster to the bottom right of its last one (the angle its results give),
   * any other label's its own.
   */
  double readingAngle( const Candidate &c )
  {
    const QVector<QPolygonF> &boxes = c.boxes;
    if ( boxes.size() > 1 && boxes.first().size() == 4 && boxes.last().size() == 4 )
    {
      const QPointF chord = boxes.last().at( 1 ) - boxes.first().at( 0 );
      if ( chord.x() != 0 || chord.y() != 0 )
        return std::atan2( chord.y(), chord.x() ) / DEG;
    }
    return c.angle;
  }

  //! Whether a label that reads at \a angle (degrees clockwise) reads upside down.
  bool upsideDownAt( double angle )
  {
    const double na = normAngle( angle );
    return na > 90 && na < 270;
  }

  //! Parallel (straight) candidates along a line.
  void lineCandidates( const VlmLabelFeature &lf, const QPolygonF &line, int count, QVector<Candidate> &out )
  {
    if ( line.size() < 2 )
      return;
    const QVector<double> cum = cumulative( line );
    const double length = cum.last();
    const double w = lf.width, h = lf.height;
    if ( length < w || w <= 0 )
      return;
    const int steps = std::max( 1, std::min( 60, static_cast<int>( count * length / std::max( w, 1.0 ) ) ) );
    const double span = length - w;
    unsigned int flags = lf.placementFlags;
    if ( !( flags & ( VlmPalLayerSettings::OnLine | VlmPalLayerSettings::AboveLine | VlmPalLayerSettings::BelowLine ) ) )
      flags |= VlmPalLayerSettings::OnLine;
    for ( int k = 0; k <= steps; ++k )
    {
      const double s = steps == 0 ? 0 : span * k / steps;
      const QPointF a = pointAlong( line, cum, s );
      const QPointF b = pointAlong( line, cum, s + w );
      // the line must stay near the straight label: curved stretches are for curved labels
      int ia = 0, ib = 0;
      pointAlong( line, cum, s, &ia );
      pointAlong( line, cum, s + w, &ib );
      const QPointF dir = b - a;
      const double chord = std::hypot( dir.x(), dir.y() );
      if ( chord < w * 0.8 )
        continue;
      bool straight = true;
      for ( int i = ia + 1; i <= ib && i < line.size(); ++i )
      {
        const QPointF v = line[i] - a;
        const double dist = std::fabs( v.x() * dir.y() - v.y() * dir.x() ) / chord;
        if ( dist > h / 2 )
        {
          straight = false;
          break;
        }
      }
      if ( !straight )
        continue;
      double angle = std::atan2( dir.y(), dir.x() ) / DEG;
      QPointF start = a + ( dir / chord ) * ( ( chord - w ) / 2 );
      bool flipped = false;
      const double na = normAngle( angle );
      if ( lf.upsideDown != VlmPalLayerSettings::ShowAll && na > 90 && na < 270 )
      {
        angle += 180;
        start = start + dir / chord * w;
        flipped = true;
      }
      const double centreCost = std::fabs( ( s + w / 2 ) - length / 2 ) / std::max( length, 1.0 );
      auto offsetCorner = [&]( double dy )
      {
        return start + rotated( QPointF( 0, dy ), angle );
      };
      // "above" is on the map's upper side with MapOrientation, else on the line's left side
      const bool swapSides = !( flags & VlmPalLayerSettings::MapOrientation ) && flipped;
      const double dist = lf.distance;
      if ( flags & VlmPalLayerSettings::OnLine )
        addBlock( out, lf, offsetCorner( h / 2 ), angle, 0.1 + centreCost, VlmTextRenderer::AlignCenter );
      if ( flags & VlmPalLayerSettings::AboveLine )
        addBlock( out, lf, offsetCorner( swapSides ? h + dist : -dist ), angle, 0.2 + centreCost, VlmTextRenderer::AlignCenter );
      if ( flags & VlmPalLayerSettings::BelowLine )
        addBlock( out, lf, offsetCorner( swapSides ? -dist : h + dist ), angle, 0.3 + centreCost, VlmTextRenderer::AlignCenter );
    }
  }

  //! One cluster of a curved label's text as its text layout shapes it.
  struct ShapedCluster
  {
    int from = 0;        //!< its first character in the text
    int length = 0;      //!< its characters
    double x = 0;        //!< its left end on the laid out line
    double advance = 0;  //!< the room it takes along the line
    QList<QGlyphRun> runs; //!< its glyphs, placed from its left end on the baseline
  };

  /**
   * The text laid out on one line as its parallel label lays it out (bidirectional runs in
   * visual order, shaped, kerned, spaced), cut into the clusters that the layout shapes
   * together, from the left; \a width is the line's width.
   */
  QVector<ShapedCluster> shapedClusters( const QFont &font, const QString &text, double &width )
  {
    QVector<ShapedCluster> clusters;
    width = 0;
    QTextLayout layout( text, font );
    const QTextLine line = vlmtextio::layOutOneLine( layout );
    if ( !line.isValid() )
      return clusters;
    width = line.naturalTextWidth();
    const double baseline = line.y() + line.ascent();

    // the glyphs of each grapheme; graphemes that share a glyph (a ligature) are one cluster,
    // and a grapheme that gives no glyph of its own goes with the next
    struct Piece
    {
      int from, length;
      QList<QGlyphRun> runs;
    };
    QVector<Piece> pieces;
    QTextBoundaryFinder finder( QTextBoundaryFinder::Grapheme, text );
    int prev = 0;
    while ( finder.toNextBoundary() != -1 )
    {
      const int pos = finder.position();
      if ( pos > prev )
        pieces << Piece{ prev, pos - prev, layout.glyphRuns( prev, pos - prev ) };
      prev = pos;
    }
    auto glyphCount = []( const QList<QGlyphRun> &runs )
    {
      int n = 0;
      for ( const QGlyphRun &r : runs )
        n += r.glyphIndexes().size();
      return n;
    };
    auto shareGlyph = []( const QList<QGlyphRun> &a, const QList<QGlyphRun> &b )
    {
      for ( const QGlyphRun &ra : a )
      {
        const QVector<quint32> ia = ra.glyphIndexes();
        const QVector<QPointF> pa = ra.positions();
        for ( const QGlyphRun &rb : b )
        {
          if ( !( ra.rawFont() == rb.rawFont() ) )
            continue;
          const QVector<quint32> ib = rb.glyphIndexes();
          const QVector<QPointF> pb = rb.positions();
          for ( int i = 0; i < ia.size() && i < pa.size(); ++i )
          {
            for ( int j = 0; j < ib.size() && j < pb.size(); ++j )
            {
              if ( ia[i] == ib[j] && pa[i] == pb[j] )
                return true;
            }
          }
        }
      }
      return false;
    };
    struct Group
    {
      int from, length;
      QList<QGlyphRun> runs;
    };
    QVector<Group> groups;
    bool pendingEmpty = false;
    for ( const Piece &piece : qAsConst( pieces ) )
    {
      const bool empty = glyphCount( piece.runs ) == 0;
      if ( !groups.isEmpty() && ( pendingEmpty || shareGlyph( groups.last().runs, piece.runs ) ) )
      {
        Group &g = groups.last();
        g.length = piece.from + piece.length - g.from;
        // (the glyphs shared with the group are there already)
        for ( const QGlyphRun &r : piece.runs )
        {
          if ( !shareGlyph( g.runs, QList<QGlyphRun>() << r ) )
            g.runs << r;
        }
      }
      else
        groups << Group{ piece.from, piece.length, piece.runs };
      pendingEmpty = empty && glyphCount( groups.last().runs ) == 0;
    }
    // (characters at the end that give no glyph go with the cluster before them)
    if ( groups.size() > 1 && glyphCount( groups.last().runs ) == 0 )
    {
      groups[groups.size() - 2].length = groups.last().from + groups.last().length - groups[groups.size() - 2].from;
      groups.removeLast();
    }

    // each cluster's left end: its leftmost glyph that advances (marks may hang over)
    for ( const Group &g : qAsConst( groups ) )
    {
      ShapedCluster c;
      c.from = g.from;
      c.length = g.length;
      double left = std::numeric_limits<double>::infinity(), anyLeft = left;
      for ( const QGlyphRun &r : g.runs )
      {
        const QVector<quint32> indexes = r.glyphIndexes();
        const QVector<QPointF> positions = r.positions();
        const QVector<QPointF> advances = r.rawFont().advancesForGlyphIndexes( indexes );
        for ( int i = 0; i < positions.size(); ++i )
        {
          anyLeft = std::min( anyLeft, positions[i].x() );
          if ( i < advances.size() && advances[i].x() > 0 )
            left = std::min( left, positions[i].x() );
        }
      }
      if ( !std::isfinite( left ) )
        left = anyLeft;
      if ( !std::isfinite( left ) )
        left = line.cursorToX( g.from );
      c.x = left;
      for ( const QGlyphRun &r : g.runs )
      {
        QGlyphRun placed = r;
        QVector<QPointF> positions = r.positions();
        for ( QPointF &pt : positions )
          pt -= QPointF( left, baseline );
        placed.setPositions( positions );
        c.runs << placed;
      }
      clusters << c;
    }
    std::stable_sort( clusters.begin(), clusters.end(), []( const ShapedCluster & a, const ShapedCluster & b ) { return a.x < b.x; } );
    // a cluster takes the room up to the next one (its kerning and spacing included)
    for ( int i = 0; i < clusters.size(); ++i )
      clusters[i].advance = std::max( 0.0, ( i + 1 < clusters.size() ? clusters[i + 1].x : width ) - clusters[i].x );
    return clusters;
  }

  //! Curved candidates: one shaped cluster after another along the line.
  void curvedCandidates( const VlmLabelFeature &lf, QPolygonF line, int count, QVector<Candidate> &out )
  {
    if ( line.size() < 2 || lf.lines.isEmpty() )
      return;
    // a soft hyphen shows only where a line breaks, and a curved label has no breaks: the
    // shaping would otherwise leave a gap for it
    const QString text = lf.lines.join( QLatin1Char( ' ' ) ).remove( QChar( 0x00AD ) );
    const QFontMetricsF fm( lf.font );
    QVector<double> cum = cumulative( line );
    const double length = cum.last();
    // (a line far shorter than the text takes no curved label: it is not laid out)
    if ( length < 0.9 * fm.horizontalAdvance( text ) )
      return;
    double total = 0;
    const QVector<ShapedCluster> clusters = shapedClusters( lf.font, text, total );
    if ( clusters.isEmpty() || total <= 0 || length < total )
      return;
    // the direction that reads upright, decided for each place: an open line running leftwards
    // on the whole is laid out from its end, and a place where the text would read upside
    // down that way (a line that turns back) is laid out the other way; a ring runs every way,
    // so each stretch of it that a candidate takes is read along the ring's direction or
    // against it, whichever runs from left to right there
    const bool upright = lf.upsideDown != VlmPalLayerSettings::ShowAll;
    const bool perStretch = upright && line.size() > 3 && line.first() == line.last();
    const QPointF overall = line.last() - line.first();
    if ( upright && !perStretch && overall.x() < 0 )
    {
      std::reverse( line.begin(), line.end() );
      cum = cumulative( line );
    }
    // (the line the other way round; an open line needs it only where it turns back)
    QPolygonF against;
    QVector<double> cumAgainst;
    auto needAgainst = [&]
    {
      if ( !against.isEmpty() )
        return;
      against = line;
      std::reverse( against.begin(), against.end() );
      cumAgainst = cumulative( against );
    };
    if ( perStretch )
      needAgainst();
    unsigned int flags = lf.placementFlags;
    double dy = 0; // baseline offset from the line
    if ( flags & VlmPalLayerSettings::OnLine || !( flags & ( VlmPalLayerSettings::AboveLine | VlmPalLayerSettings::BelowLine ) ) )
      dy = ( fm.ascent() - fm.descent() ) / 2;
    else if ( flags & VlmPalLayerSettings::AboveLine )
      dy = -lf.distance - fm.descent();
    else
      dy = lf.distance + fm.ascent();
    const double span = length - total;
    const int steps = std::max( 1, std::min( 60, static_cast<int>( count * length / std::max( total, 1.0 ) ) ) );

    // the angle of cluster i of the text starting at s0 along the path (a cluster that takes no
    // room, or none there, turns as the one before it)
    auto clusterAngle = [&]( const QPolygonF & path, const QVector<double> &pathCum, double s0, int i )
    {
      for ( ; i >= 0; --i )
      {
        const ShapedCluster &cl = clusters[i];
        if ( cl.advance <= 0 )
          continue;
        const QPointF d = pointAlong( path, pathCum, s0 + cl.x + cl.advance ) - pointAlong( path, pathCum, s0 + cl.x );
        if ( d.x() != 0 || d.y() != 0 )
          return std::atan2( d.y(), d.x() ) / DEG;
      }
      return 0.0;
    };
    const ShapedCluster &first = clusters.first(), &last = clusters.last();
    // how far to the right the text's chord runs, at the offset h from the line: from its first
    // cluster's start to its last one's end, worked out from where those two clusters start
    // (a0, aL) and end (b0, bL) on the line, from the clusters' directions without their
    // angles (the line between the clusters' starts, the offsets from the line there and the
    // last cluster's room); false where a cluster takes no room to tell its direction
    auto chordRun = [&]( QPointF a0, QPointF b0, QPointF aL, QPointF bL, double h, double & x )
    {
      const QPointF d0 = b0 - a0, dL = bL - aL;
      const double l0 = std::sqrt( d0.x() * d0.x() + d0.y() * d0.y() );
      const double lL = std::sqrt( dL.x() * dL.x() + dL.y() * dL.y() );
      if ( !( first.advance > 0 && last.advance > 0 && l0 > 0 && lL > 0 ) )
        return false;
      x = aL.x() - a0.x() + h * ( d0.y() / l0 - dL.y() / lL ) + last.advance * dL.x() / lL;
      return true;
    };
    // whether the text starting at s0 along the path reads from left to right: from its first
    // cluster's start to its last one's end on its baseline as the layout places them
    auto readsRightwards = [&]( const QPolygonF & path, const QVector<double> &pathCum, double s0, QPointF a0, QPointF b0, QPointF aL, QPointF bL )
    {
      double x = 0;
      // (a chord that runs nearly upright is worked out as the layout places the clusters,
      // angles and all: their rounding decides)
      if ( chordRun( a0, b0, aL, bL, dy, x ) && std::fabs( x ) > 1e-6 )
        return x > 0;
      const double firstAngle = clusterAngle( path, pathCum, s0, 0 );
      const double lastAngle = clusterAngle( path, pathCum, s0, clusters.size() - 1 );
      const QPointF start = a0 + rotated( QPointF( 0, dy ), firstAngle );
      const QPointF end = aL + rotated( QPointF( 0, dy ), lastAngle ) + rotated( QPointF( last.advance, 0 ), lastAngle );
      const QPointF chord = end - start;
      return chord.x() > 0 || ( chord.x() == 0 && chord.y() > 0 );
    };

    // the offset from the line of the bottom of the text, from which its results tell whether
    // a curved label reads upside down
    const double bottom = dy + fm.descent();

    enum class Layout
    {
      Placed,
      NotRightwards, //!< the text would not read from left to right there
      TooBent,
    };
    //! What is asked of a candidate's reading direction before it is laid out.
    enum class Reading
    {
      Any,
      Rightwards,     //!< it reads from left to right
      NotLeftwards,   //!< it does not read plainly upside down (from right to left)
    };
    // the candidate whose text starts at s0 along the path, where it reads as \a reading asks
    // (which its first and last clusters tell before it is laid out)
    auto layOut = [&]( const QPolygonF & path, const QVector<double> &pathCum, double s0, Reading reading, Candidate & c )
    {
      const int lastIndex = clusters.size() - 1;
      const QPointF a0 = pointAlong( path, pathCum, s0 + first.x );
      const QPointF b0 = pointAlong( path, pathCum, s0 + first.x + first.advance );
      const QPointF aL = lastIndex > 0 ? pointAlong( path, pathCum, s0 + last.x ) : a0;
      const QPointF bL = lastIndex > 0 ? pointAlong( path, pathCum, s0 + last.x + last.advance ) : b0;
      if ( reading == Reading::Rightwards && !readsRightwards( path, pathCum, s0, a0, b0, aL, bL ) )
        return Layout::NotRightwards;
      double run = 0;
      // (a chord that runs nearly upright is left to the layout)
      if ( reading == Reading::NotLeftwards && chordRun( a0, b0, aL, bL, bottom, run ) && run < -1e-6 )
        return Layout::NotRightwards;
      double prevAngle = 0;
      double maxDelta = 0;
      for ( int i = 0; i < clusters.size(); ++i )
      {
        const ShapedCluster &cl = clusters[i];
        const double s = s0 + cl.x;
        const QPointF a = i == 0 ? a0 : i == lastIndex ? aL : pointAlong( path, pathCum, s );
        const QPointF b = i == 0 ? b0 : i == lastIndex ? bL : pointAlong( path, pathCum, s + cl.advance );
        const QPointF d = b - a;
        const double angle = cl.advance > 0 && ( d.x() != 0 || d.y() != 0 ) ? std::atan2( d.y(), d.x() ) / DEG : prevAngle;
        if ( i > 0 )
        {
          double delta = angle - prevAngle;
          while ( delta > 180 )
            delta -= 360;
          while ( delta < -180 )
            delta += 360;
          // bends towards the text's inside and outside are limited separately
          if ( delta > std::fabs( lf.maxCurvedAngleIn ) || delta < -std::fabs( lf.maxCurvedAngleOut ) )
            return Layout::TooBent;
          maxDelta = std::max( maxDelta, std::fabs( delta ) );
        }
        const QPointF pos = a + rotated( QPointF( 0, dy ), angle );
        VlmTextRenderer::Glyph g;
        g.text = text.mid( cl.from, cl.length );
        g.position = pos;
        g.angle = angle;
        g.runs = cl.runs;
        g.textPosition = cl.from;
        c.glyphs << g;
        QPolygonF box;
        box << pos + rotated( QPointF( 0, fm.descent() ), angle ) << pos + rotated( QPointF( cl.advance, fm.descent() ), angle )
            << pos + rotated( QPointF( cl.advance, -fm.ascent() ), angle ) << pos + rotated( QPointF( 0, -fm.ascent() ), angle );
        c.boxes << box;
        prevAngle = angle;
      }
      c.angle = c.glyphs.first().angle;
      c.corner = c.glyphs.first().position;
      c.cost = 0.1 + std::fabs( ( s0 + total / 2 ) - length / 2 ) / std::max( length, 1.0 ) + maxDelta / 180.0;
      return Layout::Placed;
    };

    // on a ring, the direction of each stretch is decided once, as an open line's is: the text
    // is read the way the stretch itself runs from left to right (from its start to its end,
    // along the ring or against it) where it reads from left to right that way, or else the
    // other way where it does so; a stretch that reads neither way (one running nearly upright
    // and bending) takes no candidate. The candidates read against the ring's direction follow
    // those read along it, in the order of their places against it.
    QVector<Candidate> readAgainst;
    for ( int k = 0; k <= steps; ++k )
    {
      const double s0 = span * k / steps;
      // (the same stretch read the other way starts where it ends)
      const double s0Against = span * ( steps - k ) / steps;
      Candidate c;
      if ( !perStretch )
      {
        // on an open line the place is read the way the line is laid out unless the text
        // reads upside down there (as its results report it: told from its first and last
        // clusters before it is laid out, or from the layout where it runs nearly upright),
        // and then the other way round where that reads upright; a place that reads upside
        // down both ways takes no candidate
        const Layout laidOut = layOut( line, cum, s0, upright ? Reading::NotLeftwards : Reading::Any, c );
        if ( laidOut == Layout::TooBent )
          continue;
        if ( laidOut == Layout::Placed && !( upright && upsideDownAt( readingAngle( c ) ) ) )
        {
          out.append( std::move( c ) );
          continue;
        }
        needAgainst();
        c = Candidate();
        if ( layOut( against, cumAgainst, s0Against, Reading::Any, c ) == Layout::Placed && !upsideDownAt( readingAngle( c ) ) )
          out.append( std::move( c ) );
        continue;
      }
      const QPointF run = pointAlong( line, cum, s0 + total ) - pointAlong( line, cum, s0 );
      const bool alongFirst = run.x() > 0 || ( run.x() == 0 && run.y() > 0 );
      for ( const bool along : { alongFirst, !alongFirst } )
      {
        const Layout laidOut = along ? layOut( line, cum, s0, Reading::Rightwards, c ) : layOut( against, cumAgainst, s0Against, Reading::Rightwards, c );
        if ( laidOut == Layout::Placed )
          ( along ? out : readAgainst ).append( std::move( c ) );
        if ( laidOut != Layout::NotRightwards )
          break;
      }
    }
    for ( int i = readAgainst.size() - 1; i >= 0; --i )
      out.append( std::move( readAgainst[i] ) );
  }

  //! Horizontal candidates inside a polygon, nearest its interior point first.
  void polygonCandidates( const VlmLabelFeature &lf, int part, int count, QVector<Candidate> &out )
  {
    const QPolygonF &ring = lf.parts.at( part );
    const QVector<QPolygonF> holes = part < lf.holes.size() ? lf.holes.at( part ) : QVector<QPolygonF>();
    const QPointF centre = part < lf.interiorPoints.size() ? lf.interiorPoints.at( part ) : ring.boundingRect().center();
    const double w = lf.width, h = lf.height;
    const double angle = lf.placement == VlmPalLayerSettings::Free || lf.hasFixedAngle ? lf.angle : 0;
    QVector<QPointF> points;
    points << centre;
    const QRectF bounds = ring.boundingRect();
    const int grid = std::max( 2, std::min( 12, count ) );
    QVector<QPair<double, QPointF>> extra;
    for ( int i = 0; i <= grid; ++i )
    {
      for ( int j = 0; j <= grid; ++j )
      {
        // the centres of a grid's cells: never on the bounding box, where straight borders run
        const QPointF p( bounds.left() + bounds.width() * ( i + 0.5 ) / ( grid + 1 ), bounds.top() + bounds.height() * ( j + 0.5 ) / ( grid + 1 ) );
        if ( ring.containsPoint( p, Qt::OddEvenFill )
             && std::none_of( holes.begin(), holes.end(), [&p]( const QPolygonF & hole ) { return hole.containsPoint( p, Qt::OddEvenFill ); } ) )
          extra << qMakePair( std::hypot( p.x() - centre.x(), p.y() - centre.y() ), p );
      }
    }
    std::sort( extra.begin(), extra.end(), []( const QPair<double, QPointF> &a, const QPair<double, QPointF> &b ) { return a.first < b.first; } );
    for ( const auto &e : extra )
      points << e.second;
    const double diag = std::max( 1.0, std::hypot( bounds.width(), bounds.height() ) );
    // the label's box (text with its margins, which differ side to side) is centred on the point
    const double bw = std::max( 0.0, w + lf.marginLeft + lf.marginRight );
    const double bh = std::max( 0.0, h + lf.marginTop + lf.marginBottom );
    for ( const QPointF &p : points )
    {
      const QPointF boxCorner = p + rotated( QPointF( -bw / 2, bh / 2 ) + QPointF( lf.xOffset, lf.yOffset ), angle );
      const QPointF corner = cornerForBox( lf, boxCorner, angle );
      const QPolygonF box = labelBox( lf, corner, angle );
      const bool inside = boxInsidePolygon( box, ring, holes );
      if ( lf.fitInPolygonOnly && !inside )
        continue;
      const double cost = ( inside ? 0.0 : 0.5 ) + std::hypot( p.x() - centre.x(), p.y() - centre.y() ) / diag;
      Candidate c;
      c.corner = corner;
      c.angle = angle;
      c.boxes << box;
      c.cost = cost;
      c.alignment = alignmentFor( lf, VlmTextRenderer::AlignCenter );
      out << c;
    }
  }

  //! The candidates along one line (straight, curved or horizontal as the placement says).
  void lineGeometryCandidates( const VlmLabelFeature &lf, const QPolygonF &geom, int candLine, QVector<Candidate> &out )
  {
    if ( geom.size() < 2 )
      return;
    if ( lf.placement == VlmPalLayerSettings::Curved || lf.placement == VlmPalLayerSettings::PerimeterCurved )
      curvedCandidates( lf, geom, candLine, out );
    else if ( lf.placement == VlmPalLayerSettings::Horizontal )
    {
      const QVector<double> cum = cumulative( geom );
      const int n = std::max( 1, candLine );
      for ( int i = 1; i <= n; ++i )
      {
        const QPointF p = pointAlong( geom, cum, cum.last() * i / ( n + 1 ) );
        addBlock( out, lf, p + QPointF( -lf.width / 2, lf.height / 2 ), 0, std::fabs( i - ( n + 1 ) / 2.0 ) / n, VlmTextRenderer::AlignCenter );
      }
    }
    else
      lineCandidates( lf, geom, candLine, out );
  }

  //! The line cut into pieces of \a repeat length (the last takes the rest), for repeated labels.
  QVector<QPolygonF> repeatedPieces( const QPolygonF &line, double repeat )
  {
    QVector<QPolygonF> pieces;
    const QVector<double> cum = cumulative( line );
    const double length = cum.isEmpty() ? 0 : cum.last();
    if ( repeat <= 0 || length <= repeat )
      return pieces;
    // at most a few hundred repeats of one line
    const int count = std::min( 500, static_cast<int>( length / repeat ) );
    const double step = length / count;
    for ( int k = 0; k < count; ++k )
    {
      const double from = k * step, to = ( k + 1 ) * step;
      QPolygonF piece;
      int seg = 0;
      piece << pointAlong( line, cum, from, &seg );
      for ( int i = seg + 1; i < line.size() && cum[i] < to; ++i )
        piece << line[i];
      piece << pointAlong( line, cum, to );
      pieces << piece;
    }
    return pieces;
  }

  //! The candidates of one part of a feature.
  QVector<Candidate> candidatesFor( const VlmLabelFeature &lf, int part, const VlmLabelingEngineSettings &engineSettings )
  {
    int candPoint = 8, candLine = 8, candPolygon = 8;
    engineSettings.numCandidatePositions( candPoint, candLine, candPolygon );
    QVector<Candidate> out;
    if ( lf.hasFixedPosition )
    {
      addBlock( out, lf, lf.fixedPosition + rotated( QPointF( lf.xOffset, lf.yOffset ), lf.angle ), lf.angle, 0, VlmTextRenderer::AlignLeft );
      return out;
    }
    const QPolygonF &geom = lf.parts.at( part );
    switch ( lf.kind )
    {
      case VlmLabelFeature::PointGeometry:
        pointCandidates( lf, geom.first(), candPoint, out );
        break;
      case VlmLabelFeature::LineGeometry:
        lineGeometryCandidates( lf, geom, candLine, out );
        break;
      case VlmLabelFeature::PolygonGeometry:
        switch ( lf.placement )
        {
          case VlmPalLayerSettings::AroundPoint:
          case VlmPalLayerSettings::OverPoint:
          case VlmPalLayerSettings::OrderedPositionsAroundPoint:
          {
            const QPointF p = part < lf.interiorPoints.size() ? lf.interiorPoints.at( part ) : geom.boundingRect().center();
            pointCandidates( lf, p, candPolygon, out );
            break;
          }
          case VlmPalLayerSettings::Line:
            lineCandidates( lf, geom, candPolygon, out );
            break;
          case VlmPalLayerSettings::Curved:
          case VlmPalLayerSettings::PerimeterCurved:
            curvedCandidates( lf, geom, candPolygon, out );
            break;
          default:
            polygonCandidates( lf, part, candPolygon, out );
            break;
        }
        break;
    }
    return out;
  }

  bool hitsObstacle( const Obstacle &o, const QPolygonF &box )
  {
    switch ( o.kind )
    {
      case 0:
        return convexOverlap( o.shape, box );
      case 1:
        return segmentHitsBox( o.shape[0], o.shape[1], box );
      default:
      {
        for ( const QPointF &p : box )
        {
          if ( o.shape.containsPoint( p, Qt::OddEvenFill ) )
            return true;
        }
        for ( const QPointF &p : o.shape )
        {
          if ( box.containsPoint( p, Qt::OddEvenFill ) )
            return true;
        }
        return false;
      }
    }
  }

  // --- what can be drawn ------------------------------------------------------------------

  /**
   * The line or ring without the vertices that lie within a quarter of a pixel of the last
   * one kept (the first and last vertices stay), and a part smaller than a pixel as its box:
   * an obstacle costs what it covers in the image, however detailed its source is.
   */
  QPolygonF thinned( const QPolygonF &line )
  {
    constexpr double TOLERANCE = 0.25;
    if ( line.size() <= 4 )
      return line;
    const QRectF r = line.boundingRect();
    if ( r.width() < 1 && r.height() < 1 )
    {
      // smaller than a pixel: its box (closed, as the ring was)
      QPolygonF box( r );
      if ( line.first() != line.last() )
        box.removeLast();
      return box;
    }
    QPolygonF out;
    out.reserve( line.size() );
    out << line.first();
    for ( int i = 1; i < line.size() - 1; ++i )
    {
      const QPointF d = line[i] - out.last();
      if ( std::fabs( d.x() ) > TOLERANCE || std::fabs( d.y() ) > TOLERANCE )
        out << line[i];
    }
    out << line.last();
    return out.size() == line.size() ? line : out;
  }

  /**
   * A grid over the view that bounds how many labels compete in one place. Its cells are
   * about the size of the smaller labels, so that two labels of that size whose boxes are
   * centred in one cell always overlap: one of them at most is placed there. A candidate is
   * kept only while fewer than MAX_LABELS labels (taken in the order of the run, the higher
   * priorities first) have candidates centred in its cell; the others are left out there.
   * One label keeps at most MAX_CANDIDATES_IN_CELL candidates centred in one cell (the first
   * generated: the cheapest around points and in polygons; along lines, eight positions on
   * each of three sides). The candidates, and the overlaps that the search lists between them, then grow with the
   * room that the view has for labels, not with the number of features in view.
   */
  class CrowdGrid
  {
    public:
      static constexpr int MAX_LABELS = 32;
      static constexpr int MAX_CANDIDATES_IN_CELL = 24;

      CrowdGrid( const QRectF &view, double cellWidth, double cellHeight )
      {
        // at most about a million cells, whatever the labels' sizes
        cellWidth = std::max( cellWidth, 1.0 );
        cellHeight = std::max( cellHeight, 1.0 );
        while ( ( view.width() / cellWidth + 1 ) * ( view.height() / cellHeight + 1 ) > 1048576.0 )
        {
          cellWidth *= 2;
          cellHeight *= 2;
        }
        mX0 = view.left();
        mY0 = view.top();
        mCellWidth = cellWidth;
        mCellHeight = cellHeight;
        mNx = std::max( 1, static_cast<int>( std::ceil( view.width() / cellWidth ) ) );
        mNy = std::max( 1, static_cast<int>( std::ceil( view.height() / cellHeight ) ) );
        mCount.assign( static_cast<std::size_t>( mNx ) * mNy, 0 );
        mLast.assign( mCount.size(), -1 );
      }

      //! The cell holding \a p (points out of the view go to the cells on its edge).
      std::size_t cellOf( QPointF p ) const
      {
        const double fx = ( p.x() - mX0 ) / mCellWidth, fy = ( p.y() - mY0 ) / mCellHeight;
        const int ix = std::isfinite( fx ) ? static_cast<int>( std::max( 0.0, std::min( static_cast<double>( mNx - 1 ), std::floor( fx ) ) ) ) : 0;
        const int iy = std::isfinite( fy ) ? static_cast<int>( std::max( 0.0, std::min( static_cast<double>( mNy - 1 ), std::floor( fy ) ) ) ) : 0;
        return static_cast<std::size_t>( iy ) * mNx + ix;
      }

      //! Whether label \a label can have a candidate centred in \a cell.
      bool hasRoom( std::size_t cell, int label ) const { return mLast[cell] == label || mCount[cell] < MAX_LABELS; }

      //! Counts label \a label in \a cell (once).
      void add( std::size_t cell, int label )
      {
        if ( mLast[cell] != label )
        {
          mLast[cell] = label;
          ++mCount[cell];
        }
      }

    private:
      double mX0 = 0, mY0 = 0, mCellWidth = 1, mCellHeight = 1;
      int mNx = 1, mNy = 1;
      std::vector<int> mCount;
      std::vector<int> mLast;
  };

  //! A low quantile (a quarter of the way up) of \a values, or \a fallback without any.
  double lowQuantile( std::vector<double> values, double fallback )
  {
    if ( values.empty() )
      return fallback;
    const std::size_t k = values.size() / 4;
    std::nth_element( values.begin(), values.begin() + k, values.end() );
    return values[k];
  }

  //! Label parts: every part with labelPerPart, else the largest (or first point).
  QVector<int> labeledParts( const VlmLabelFeature &lf )
  {
    QVector<int> parts;
    if ( lf.parts.isEmpty() )
      return parts;
    if ( lf.settings && lf.settings->labelPerPart )
    {
      for ( int i = 0; i < lf.parts.size(); ++i )
        parts << i;
      return parts;
    }
    parts << lf.largestPart();
    return parts;
  }
}

VlmLabelingEngine::VlmLabelingEngine( const VlmMapSettings &settings )
  : mMapSettings( settings )
{
}

VlmLabelingEngine::~VlmLabelingEngine() = default;

void VlmLabelingEngine::addProvider( VlmVectorLayerLabelProvider *provider )
{
  if ( provider )
    mProviders.emplace_back( provider );
}

VlmLabelingResults *VlmLabelingEngine::takeResults()
{
  return mResults.release();
}

std::unique_ptr<VlmLabelingEngine> VlmLabelingEngine::forMapSettings( const VlmMapSettings &settings, const VlmFeatureFilterProvider *filterProvider )
{
  if ( !settings.testFlag( VlmMapSettings::DrawLabeling ) )
    return nullptr;
  std::unique_ptr<VlmLabelingEngine> engine = std::make_unique<VlmLabelingEngine>( settings );
  const QList<VlmMapLayer *> layers = settings.layers();
  for ( VlmMapLayer *ml : layers )
  {
    VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( ml );
    if ( !vl || !VlmPalLabeling::staticWillUseLayer( vl ) )
      continue;
    if ( vl->hasScaleBasedVisibility() && !vl->isInScaleRange( settings.scale() ) )
      continue;
    VlmVectorLayerLabelProvider *provider = nullptr;
    try
    {
      provider = vl->labeling()->provider( vl );
    }
    catch ( ... )
    {
      provider = nullptr;
    }
    if ( !provider )
      continue;
    const VlmCoordinateTransform ct = settings.layerTransform( vl );
    VlmRectangle extent = settings.visibleExtent();
    if ( ct.isValid() )
    {
      try
      {
        extent = ct.transformBoundingBox( extent, VlmCoordinateTransform::ReverseTransform );
      }
      catch ( const VlmCsException & )
      {
        extent = vl->extent();
      }
    }
    provider->setTransform( ct, extent );
    // labels show only the features that the layer's renderer is allowed to draw
    provider->setFeatureFilterProvider( filterProvider );
    engine->addProvider( provider );
  }
  if ( !engine->hasProviders() )
    return nullptr;
  return engine;
}

void VlmLabelingEngine::run( VlmRenderContext &context )
{
  mErrors.clear();
  mPlacedCount = 0;
  mResults = std::make_unique<VlmLabelingResults>();
  QPainter *painter = context.painter();
  if ( !painter )
    return;
  if ( !vlmtextio::fontsAvailable() )
  {
    mErrors << QStringLiteral( "Labels need a QGuiApplication (fonts cannot be used without one)" );
    return;
  }
  const VlmLabelingEngineSettings engineSettings = mMapSettings.labelingEngineSettings();

  // 1. registration
  std::vector<std::unique_ptr<VlmLabelFeature>> features;
  for ( const std::unique_ptr<VlmVectorLayerLabelProvider> &provider : mProviders )
  {
    if ( context.renderingStopped() )
      return;
    VlmRenderContext layerContext( context );
    layerContext.expressionContext().appendScope( VlmExpressionContextUtils::globalScope() );
    QList<VlmLabelFeature *> registered;
    QStringList errors;
    try
    {
      provider->registerFeatures( layerContext, registered, errors );
    }
    catch ( const std::exception &e )
    {
      errors << QString::fromUtf8( e.what() );
    }
    catch ( ... )
    {
      errors << QStringLiteral( "The labels of layer %1 could not be registered" ).arg( provider->layerId() );
    }
    for ( const QString &e : qAsConst( errors ) )
    {
      const QString msg = QStringLiteral( "%1: %2" ).arg( provider->layerId(), e );
      if ( !mErrors.contains( msg ) )
        mErrors << msg;
    }
    for ( VlmLabelFeature *lf : qAsConst( registered ) )
      features.emplace_back( lf );
  }

  // 2. obstacles
  std::vector<std::unique_ptr<Obstacle>> obstacles;
  ObstacleTree obstacleTree;
  const double symbolHalf = std::max( 1.0, context.convertToPainterUnits( 1.0, VlmUnitTypes::RenderMillimeters ) );
  for ( const std::unique_ptr<VlmLabelFeature> &lf : features )
  {
    if ( !lf->isObstacle )
      continue;
    for ( int part = 0; part < lf->parts.size(); ++part )
    {
      const QPolygonF &g = lf->kind == VlmLabelFeature::PointGeometry ? lf->parts.at( part ) : thinned( lf->parts.at( part ) );
      if ( lf->kind == VlmLabelFeature::PointGeometry )
      {
        auto o = std::make_unique<Obstacle>();
        o->feature = lf.get();
        o->kind = 0;
        const QPointF p = g.first();
        o->shape = QPolygonF( QRectF( p.x() - symbolHalf, p.y() - symbolHalf, 2 * symbolHalf, 2 * symbolHalf ) );
        o->shape.removeLast();
        o->factor = lf->obstacleFactor;
        double amin[2], amax[2];
        boxOf( o->shape.boundingRect(), amin, amax );
        obstacleTree.Insert( amin, amax, o.get() );
        obstacles.push_back( std::move( o ) );
      }
      else if ( lf->kind == VlmLabelFeature::LineGeometry || lf->obstacleType == VlmPalLayerSettings::PolygonBoundary )
      {
        for ( int i = 1; i < g.size(); ++i )
        {
          auto o = std::make_unique<Obstacle>();
          o->feature = lf.get();
          o->kind = 1;
          o->shape << g[i - 1] << g[i];
          o->factor = lf->obstacleFactor;
          double amin[2], amax[2];
          boxOf( o->shape.boundingRect(), amin, amax );
          obstacleTree.Insert( amin, amax, o.get() );
          obstacles.push_back( std::move( o ) );
        }
      }
      else
      {
        auto o = std::make_unique<Obstacle>();
        o->feature = lf.get();
        o->kind = 2;
        o->shape = g;
        o->factor = lf->obstacleFactor;
        double amin[2], amax[2];
        boxOf( g.boundingRect(), amin, amax );
        obstacleTree.Insert( amin, amax, o.get() );
        obstacles.push_back( std::move( o ) );
      }
    }
  }

  // 3. the candidates of every label (a feature's part, or a repeat along a line), in view
  // and weighed by the obstacles they cover, labels of higher priority first
  // labels of one priority go row by row of 64-pixel cells: neighbours on the map are neighbours
  // in memory, which keeps the search's lists of overlapping candidates close together
  struct Ordered
  {
    VlmLabelFeature *lf;
    int row;
    int column;
  };
  std::vector<Ordered> ordered;
  ordered.reserve( features.size() );
  for ( const std::unique_ptr<VlmLabelFeature> &lf : features )
  {
    if ( lf->obstacleOnly )
      continue;
    const QPointF centre = lf->parts.isEmpty() ? QPointF() : lf->parts.first().boundingRect().center();
    ordered.push_back( Ordered{ lf.get(), static_cast<int>( std::floor( centre.y() / 64.0 ) ), static_cast<int>( std::floor( centre.x() / 64.0 ) ) } );
  }
  std::stable_sort( ordered.begin(), ordered.end(), []( const Ordered & a, const Ordered & b )
  {
    if ( a.lf->priority != b.lf->priority )
      return a.lf->priority > b.lf->priority;
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  } );
  std::vector<VlmLabelFeature *> order;
  order.reserve( ordered.size() );
  for ( const Ordered &o : ordered )
    order.push_back( o.lf );

  const QRectF view( 0, 0, mMapSettings.outputSize().width(), mMapSettings.outputSize().height() );
  const bool partial = engineSettings.testFlag( VlmLabelingEngineSettings::UsePartialCandidates );
  const bool showAll = engineSettings.testFlag( VlmLabelingEngineSettings::UseAllLabels );
  const bool drawCandidates = engineSettings.testFlag( VlmLabelingEngineSettings::DrawCandidates );
  QVector<QPolygonF> allCandidates;

  // the grid that bounds the labels competing in one place, its cells the size of the smaller labels
  std::vector<double> boxWidths, boxHeights;
  boxWidths.reserve( order.size() );
  boxHeights.reserve( order.size() );
  for ( const VlmLabelFeature *lf : order )
  {
    const double w = lf->width + lf->marginLeft + lf->marginRight, h = lf->height + lf->marginTop + lf->marginBottom;
    if ( w > 0 && h > 0 && std::isfinite( w ) && std::isfinite( h ) )
    {
      boxWidths.push_back( w );
      boxHeights.push_back( h );
    }
  }
  CrowdGrid crowd( view, lowQuantile( boxWidths, 16.0 ), lowQuantile( boxHeights, 16.0 ) );
  // labels that are always shown but find no room: drawn at their cheapest candidate, outside the search
  std::vector<std::pair<const VlmLabelFeature *, Candidate>> forced;
  // the candidates of the current label centred in each cell
  std::vector<std::pair<std::size_t, int>> cellCandidates;

  vlmlabelsearch::Problem problem;
  std::vector<const VlmLabelFeature *> labelFeature;
  std::vector<Candidate> candidates;
  for ( VlmLabelFeature *lf : order )
  {
    if ( context.renderingStopped() )
      break;
    // a label for every part (or the largest), and along lines one for every repeat distance
    QVector<QPair<int, QPolygonF>> pieces;
    for ( int part : labeledParts( *lf ) )
    {
      // (a label that is always shown is drawn even on a feature far smaller than it)
      if ( !lf->alwaysShow && lf->partTooSmallToLabel( part ) )
        continue;
      const QVector<QPolygonF> repeated = lf->kind == VlmLabelFeature::LineGeometry && !lf->hasFixedPosition
                                          ? repeatedPieces( lf->parts.at( part ), lf->repeatDistance ) : QVector<QPolygonF>();
      if ( repeated.isEmpty() )
        pieces << qMakePair( part, QPolygonF() );
      for ( const QPolygonF &piece : repeated )
        pieces << qMakePair( part, piece );
    }
    for ( const QPair<int, QPolygonF> &piece : qAsConst( pieces ) )
    {
      QVector<Candidate> generated;
      if ( piece.second.isEmpty() )
        generated = candidatesFor( *lf, piece.first, engineSettings );
      else
      {
        int candPoint = 8, candLine = 8, candPolygon = 8;
        engineSettings.numCandidatePositions( candPoint, candLine, candPolygon );
        lineGeometryCandidates( *lf, piece.second, candLine, generated );
      }
      // the candidates in view, where the label finds room
      const int labelIndex = problem.labelCount();
      QVector<Candidate> inView;
      inView.reserve( generated.size() );
      std::vector<std::size_t> cells;
      cells.reserve( generated.size() );
      int withoutRoom = -1;
      cellCandidates.clear();
      for ( int i = 0; i < generated.size(); ++i )
      {
        Candidate &c = generated[i];
        const QRectF b = c.bounds();
        // (a box that is not made of finite numbers is nowhere)
        if ( !std::isfinite( b.left() ) || !std::isfinite( b.top() ) || !std::isfinite( b.width() ) || !std::isfinite( b.height() ) )
          continue;
        // (a label partly outside the map keeps some of its text on the map: its buffer or its
        // shape alone on the map is no label there)
        if ( partial ? !view.intersects( textBounds( *lf, c ) ) : !view.contains( b ) )
          continue;
        const std::size_t cell = crowd.cellOf( b.center() );
        // (a label's candidates that are centred in one cell differ little: the cheapest few)
        auto inCell = std::find_if( cellCandidates.begin(), cellCandidates.end(), [cell]( const std::pair<std::size_t, int> &e ) { return e.first == cell; } );
        if ( inCell == cellCandidates.end() )
        {
          cellCandidates.emplace_back( cell, 0 );
          inCell = cellCandidates.end() - 1;
        }
        if ( inCell->second >= CrowdGrid::MAX_CANDIDATES_IN_CELL )
          continue;
        if ( !crowd.hasRoom( cell, labelIndex ) )
        {
          // (the cheapest, for a label that is always shown)
          if ( withoutRoom < 0 || c.cost < generated[withoutRoom].cost )
            withoutRoom = i;
          continue;
        }
        ++inCell->second;
        cells.push_back( cell );
        inView << std::move( c );
      }
      if ( inView.isEmpty() && withoutRoom >= 0 && ( lf->alwaysShow || showAll ) )
      {
        forced.emplace_back( lf, generated[withoutRoom] );
        continue;
      }
      for ( std::size_t cell : cells )
        crowd.add( cell, labelIndex );
      QVector<Candidate> kept;
      kept.reserve( inView.size() );
      for ( Candidate &c : inView )
      {
        const QRectF b = c.bounds();
        double amin[2], amax[2];
        boxOf( b, amin, amax );
        double penalty = 0;
        obstacleTree.Search( amin, amax, [&]( Obstacle * o )
        {
          if ( o->feature == lf )
            return true;
          for ( const QPolygonF &box : qAsConst( c.boxes ) )
          {
            if ( hitsObstacle( *o, box ) )
            {
              penalty += o->factor;
              break;
            }
          }
          return penalty < vlmlabelsearch::MAX_OBSTACLE_COST;
        } );
        c.cost += std::min( penalty, vlmlabelsearch::MAX_OBSTACLE_COST );
        if ( drawCandidates )
          allCandidates << c.boxes;
        kept << std::move( c );
      }
      if ( kept.isEmpty() )
        continue;
      // (candidates mostly come cheapest first already)
      auto cheaper = []( const Candidate & a, const Candidate & b ) { return a.cost < b.cost; };
      if ( !std::is_sorted( kept.begin(), kept.end(), cheaper ) )
        std::stable_sort( kept.begin(), kept.end(), cheaper );
      problem.addLabel( vlmlabelsearch::missingLabelCost( lf->priority, lf->alwaysShow ), lf->priority );
      labelFeature.push_back( lf );
      for ( Candidate &c : kept )
      {
        problem.addCandidate( c.cost );
        candidates.push_back( std::move( c ) );
      }
    }
  }
  problem.finish();

  // which candidates overlap: their bounds when a candidate is one upright box, else box by box
  std::vector<QRectF> bounds;
  std::vector<char> exact;
  bounds.reserve( candidates.size() );
  exact.reserve( candidates.size() );
  for ( const Candidate &c : candidates )
  {
    bounds.push_back( c.bounds() );
    exact.push_back( c.boxes.size() == 1 && isUprightBox( c.boxes.first() ) ? 1 : 0 );
  }
  problem.buildOverlaps( bounds, exact, [&]( int a, int b )
  {
    for ( const QPolygonF &mine : candidates[a].boxes )
    {
      for ( const QPolygonF &theirs : candidates[b].boxes )
      {
        if ( convexOverlap( mine, theirs ) )
          return true;
      }
    }
    return false;
  } );

  // the search method chooses at most one candidate per label, no two overlapping
  std::vector<int> solution = vlmlabelsearch::solve( problem, engineSettings.searchMethod(), [&context] { return context.renderingStopped(); } );

  // labels that are always shown take their cheapest candidate that is free, else their cheapest
  std::vector<char> taken( candidates.size(), 0 );
  for ( int c : solution )
  {
    if ( c >= 0 )
      taken[c] = 1;
  }
  for ( int l = 0; l < problem.labelCount(); ++l )
  {
    if ( solution[l] >= 0 || !( labelFeature[l]->alwaysShow || showAll ) )
      continue;
    problem.listCandidateOverlaps();
    int chosen = problem.first[l];
    for ( int c = problem.first[l]; c < problem.first[l + 1]; ++c )
    {
      bool free = true;
      for ( int k = problem.adjFirst[c]; k < problem.adjFirst[c + 1] && free; ++k )
        free = !taken[problem.adj[k]];
      if ( free )
      {
        chosen = c;
        break;
      }
    }
    solution[l] = chosen;
    taken[chosen] = 1;
  }

  std::vector<std::unique_ptr<Placed>> placed;
  for ( int l = 0; l < problem.labelCount(); ++l )
  {
    if ( solution[l] < 0 )
      continue;
    auto p = std::make_unique<Placed>();
    p->feature = labelFeature[l];
    p->candidate = candidates[solution[l]];
    p->order = static_cast<int>( placed.size() );
    placed.push_back( std::move( p ) );
  }
  for ( std::pair<const VlmLabelFeature *, Candidate> &f : forced )
  {
    auto p = std::make_unique<Placed>();
    p->feature = f.first;
    p->candidate = std::move( f.second );
    p->order = static_cast<int>( placed.size() );
    placed.push_back( std::move( p ) );
  }

  // 4. drawing, lowest z-index first
  std::vector<Placed *> drawOrder;
  for ( const std::unique_ptr<Placed> &p : placed )
    drawOrder.push_back( p.get() );
  std::stable_sort( drawOrder.begin(), drawOrder.end(), []( const Placed * a, const Placed * b ) { return a->feature->zIndex < b->feature->zIndex; } );

  VlmRenderContext drawContext( context );
  drawContext.setTextRenderFormat( engineSettings.defaultTextRenderFormat() );
  if ( !engineSettings.testFlag( VlmLabelingEngineSettings::RenderOutlineLabels ) )
    drawContext.setTextRenderFormat( VlmRenderContext::TextFormatAlwaysText );
  const bool rectOnly = engineSettings.testFlag( VlmLabelingEngineSettings::DrawLabelRectOnly );
  // the labels share their letters: each glyph's outline is loaded from its font once
  VlmTextRenderer::GlyphOutlines outlines;
  painter->save();
  painter->setRenderHint( QPainter::Antialiasing, true );
  for ( const Placed *p : drawOrder )
  {
    if ( context.renderingStopped() )
      break;
    const VlmLabelFeature &lf = *p->feature;
    const Candidate &c = p->candidate;
    if ( rectOnly )
    {
      painter->save();
      painter->setPen( QPen( lf.format->color(), 1 ) );
      painter->setBrush( Qt::NoBrush );
      for ( const QPolygonF &box : c.boxes )
        painter->drawPolygon( box );
      painter->restore();
    }
    else if ( !c.glyphs.isEmpty() )
    {
      VlmTextRenderer::drawGlyphs( drawContext, *lf.format, lf.font, c.glyphs, &outlines );
    }
    else
    {
      const QFontMetricsF fm( lf.font );
      // the text origin is the last line's baseline, above the descent
      const QPointF origin = c.corner + rotated( QPointF( 0, -fm.descent() ), c.angle );
      VlmTextRenderer::drawLines( drawContext, *lf.format, lf.font, origin, c.angle, c.alignment, lf.lines, 0xF, &outlines, &lf.lineWidths );
    }
  }
  if ( drawCandidates )
  {
    painter->setPen( QPen( QColor( 255, 0, 0, 120 ), 0.5 ) );
    painter->setBrush( Qt::NoBrush );
    for ( const QPolygonF &b : qAsConst( allCandidates ) )
      painter->drawPolygon( b );
  }
  painter->restore();

  // 5. results, in map coordinates
  const VlmMapToPixel &mtp = mMapSettings.mapToPixel();
  const double mupp = mMapSettings.mapUnitsPerPixel();
  for ( const Placed *p : drawOrder )
  {
    const VlmLabelFeature &lf = *p->feature;
    // the label's box in device coordinates: a straight label's own box; for a curved label,
    // the box along the line from its first glyph to its last that holds every glyph
    QPolygonF box;
    const double angle = readingAngle( p->candidate );
    const QVector<QPolygonF> &boxes = p->candidate.boxes;
    if ( boxes.size() == 1 )
      box = boxes.first();
    else if ( !boxes.isEmpty() && boxes.first().size() == 4 && boxes.last().size() == 4 )
    {
      const double ca = std::cos( angle * DEG ), sa = std::sin( angle * DEG );
      double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
      for ( const QPolygonF &b : boxes )
      {
        for ( const QPointF &pt : b )
        {
          const double u = pt.x() * ca + pt.y() * sa;
          const double v = -pt.x() * sa + pt.y() * ca;
          umin = std::min( umin, u );
          umax = std::max( umax, u );
          vmin = std::min( vmin, v );
          vmax = std::max( vmax, v );
        }
      }
      auto at = [&]( double u, double v ) { return QPointF( u * ca - v * sa, u * sa + v * ca ); };
      box << at( umin, vmax ) << at( umax, vmax ) << at( umax, vmin ) << at( umin, vmin );
    }
    QVector<VlmPointXY> corners;
    VlmExtentAccumulator cornerBox;
    for ( const QPointF &pt : qAsConst( box ) )
    {
      const VlmPointXY m = mtp.toMapCoordinates( pt.x(), pt.y() );
      corners << m;
      cornerBox.add( m.x(), m.y() );
    }
    const VlmRectangle rect = cornerBox.extent();
    // the reported size is that of the box the corners give
    double width = lf.width * mupp, height = lf.height * mupp;
    if ( box.size() == 4 )
    {
      width = QLineF( box.at( 0 ), box.at( 1 ) ).length() * mupp;
      height = QLineF( box.at( 1 ), box.at( 2 ) ).length() * mupp;
    }
    mResults->addLabel( VlmLabelPosition( static_cast<int>( lf.id ), -angle * DEG, corners, rect, width, height,
                                          lf.layerId, lf.text, lf.font, upsideDownAt( angle ), false, lf.hasFixedPosition, lf.providerId ) );
  }
  mPlacedCount = static_cast<int>( placed.size() );
}
