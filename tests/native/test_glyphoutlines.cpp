// The glyph outlines that the labeling engine keeps while it draws its labels: the text they
// add must be the outline that QPainterPath::addText() makes, wherever the glyphs come from.

#include "vlmtextrenderer.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
  void ensureGuiApplication()
  {
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = { name, nullptr };
    if ( !QCoreApplication::instance() )
    {
      qputenv( "QT_QPA_PLATFORM", "offscreen" );
      new QGuiApplication( argc, argv );
    }
  }

  QFont labelFont( int pixels = 10 )
  {
    QFont font( QStringLiteral( "DejaVu Sans" ) );
    font.setPixelSize( pixels );
    return font;
  }

  struct Point
  {
    int type;
    double x;
    double y;
  };

  //! The contours of a path (from each move on), ordered by their elements.
  std::vector<std::vector<Point>> contours( const QPainterPath &path )
  {
    std::vector<std::vector<Point>> out;
    // (QPainterPath::addText() leaves a lone move to the origin where there is nothing to draw)
    if ( path.isEmpty() )
      return out;
    for ( int i = 0; i < path.elementCount(); ++i )
    {
      const QPainterPath::Element e = path.elementAt( i );
      if ( e.type == QPainterPath::MoveToElement || out.empty() )
        out.emplace_back();
      out.back().push_back( Point{ e.type, e.x, e.y } );
    }
    // text of several runs may come in another order; places differ in the last bits at most
    auto less = []( const std::vector<Point> &a, const std::vector<Point> &b )
    {
      for ( std::size_t i = 0; i < a.size() && i < b.size(); ++i )
      {
        if ( std::fabs( a[i].x - b[i].x ) > 1e-6 )
          return a[i].x < b[i].x;
        if ( std::fabs( a[i].y - b[i].y ) > 1e-6 )
          return a[i].y < b[i].y;
      }
      return a.size() < b.size();
    };
    std::stable_sort( out.begin(), out.end(), less );
    return out;
  }

  //! The largest distance between the paths' elements, contour by contour; -1 when their contours differ in number or kind.
  double difference( const QPainterPath &a, const QPainterPath &b )
  {
    if ( a.fillRule() != b.fillRule() )
      return -1;
    const std::vector<std::vector<Point>> ca = contours( a ), cb = contours( b );
    if ( ca.size() != cb.size() )
      return -1;
    double d = 0;
    for ( std::size_t i = 0; i < ca.size(); ++i )
    {
      if ( ca[i].size() != cb[i].size() )
        return -1;
      for ( std::size_t j = 0; j < ca[i].size(); ++j )
      {
        if ( ca[i][j].type != cb[i][j].type )
          return -1;
        d = std::max( d, std::max( std::fabs( ca[i][j].x - cb[i][j].x ), std::fabs( ca[i][j].y - cb[i][j].y ) ) );
      }
    }
    return d;
  }

  QPainterPath reference( QPointF origin, const QFont &font, const QString &text )
  {
    QPainterPath path;
    path.addText( origin, font, text );
    return path;
  }
}

struct OutlineCase
{
  const char *text;
  double x;
  double y;
};

class GlyphOutlinesText : public ::testing::TestWithParam<OutlineCase>
{
};

// kerning, ligatures, accents, right-to-left and fallback fonts, from the origin and off it
// (origins off the 64ths of a pixel, tabs and breaks take QPainterPath::addText() itself)
TEST_P( GlyphOutlinesText, SameOutlineAsAddText )
{
  ensureGuiApplication();
  const OutlineCase c = GetParam();
  const QString text = QString::fromUtf8( c.text );
  const QFont font = labelFont();
  VlmTextRenderer::GlyphOutlines outlines;
  // twice: the second time every glyph comes from what the first one kept
  for ( int round = 0; round < 2; ++round )
  {
    QPainterPath path;
    outlines.addText( path, QPointF( c.x, c.y ), font, text );
    const QPainterPath expected = reference( QPointF( c.x, c.y ), font, text );
    const double d = difference( path, expected );
    EXPECT_GE( d, 0 ) << "elements differ, round " << round;
    EXPECT_LT( d, 1e-9 ) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P( Texts, GlyphOutlinesText, ::testing::Values(
                            OutlineCase{ "N1234", 0, 0 },
                            OutlineCase{ "AVAWAY To", 3.5, -12 },
                            OutlineCase{ "ffi office", -17.25, 40.125 },
                            OutlineCase{ "Z\xc3\xbcrich \xc3\x85lesund", 1024, 768 },
                            OutlineCase{ "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 abc", 0, 0 },
                            OutlineCase{ "\xe6\x97\xa5\xe6\x9c\xac abc", 0, 0 },
                            OutlineCase{ "N1234", 0.3, 0.7 },
                            OutlineCase{ "a\tb", 0, 0 },
                            OutlineCase{ "   ", 0, 0 } ) );

// lines after one another in one path, and another font size and style in between: each
// font keeps its own glyphs
TEST( GlyphOutlines, FontsKeepTheirOwnGlyphs )
{
  ensureGuiApplication();
  QFont bold = labelFont( 14 );
  bold.setBold( true );
  QFont underlined = labelFont();
  underlined.setUnderline( true );
  VlmTextRenderer::GlyphOutlines outlines;
  QPainterPath path, expected;
  const struct
  {
    QFont font;
    const char *text;
    QPointF origin;
  } lines[] =
  {
    { labelFont(), "Oslo", QPointF( 0, -24 ) },
    { bold, "Oslo", QPointF( 2, -12 ) },
    { underlined, "Oslo", QPointF( 0, 0 ) },
    { labelFont(), "Olso", QPointF( 4, 0 ) },
  };
  for ( const auto &line : lines )
  {
    outlines.addText( path, line.origin, line.font, QString::fromUtf8( line.text ) );
    expected.addText( line.origin, line.font, QString::fromUtf8( line.text ) );
  }
  const double d = difference( path, expected );
  EXPECT_GE( d, 0 );
  EXPECT_LT( d, 1e-9 );
}
