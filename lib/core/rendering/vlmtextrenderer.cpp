/*
 * Turns lines of text into one painter path and paints that path as shadow, background, buffer and
 * fill. The drawText() and drawPart() calls reduce their arguments to a scaled font, an origin and
 * a mask of PartBits and end in drawLines(), which lays the lines out once and paints from the
 * lowest layer up. In that layout x starts at the left edge of the widest line and y is zero on
 * the last baseline, so earlier lines have negative y. drawGlyphs() instead takes clusters that
 * are already placed and turned one by one, and paints just their buffer and fill. A GlyphOutlines
 * object passed to several calls keeps the glyph outlines between them, while the measuring
 * functions use the same line step as the layout so that sizes and drawing agree.
 */
#include "vlmtextrenderer.h"
#include "vlmimageoperation.h"
#include "vlmpainteffect.h"
#include "vlmrendercontext.h"
#include "vlmtextsettingsio_p.h"

#include <QPainter>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QVarLengthArray>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace
{
  bool nearZero( double v )
  {
    return std::fabs( v ) < 1e-9;
  }

  // Combined with | into the parts argument of drawLines(). A bit only permits a part: background,
  // buffer and shadow must also be enabled in the format, while the text has no such switch.
  enum PartBits
  {
    BitText = 1,
    BitBuffer = 2,
    BitBackground = 4,
    BitShadow = 8,
  };

  struct Layout
  {
    // Used for the buffer, for a shadow cast by buffer or text, and for the fill when text is
    // drawn as outlines.
    QPainterPath path;          //!< the text outlines, origin at the last baseline
    QRectF textRect;            //!< the box of the lines
    // Needed when the text is drawn as characters, where the path cannot be used.
    QVector<QPointF> origins;   //!< baseline origin of each line
  };

  // Stacks the lines upwards from the last baseline: three lines with a step of 20 get baselines
  // at -40, -20 and 0. Both pointers may be null: without outlines Qt builds the path itself, and
  // without lineWidths, or with a count that differs from the lines, the widths are measured here.
  Layout layoutLines( const QFont &font, const QStringList &lines, double lineHeight, VlmTextRenderer::HAlignment alignment, VlmTextRenderer::GlyphOutlines *outlines, const QVector<double> *lineWidths )
  {
    Layout l;
    const QFontMetricsF fm( font );
    const int n = lines.size();
    const double step = fm.lineSpacing() * lineHeight;
    // each line is measured once (or not at all when its width is known)
    const bool known = lineWidths && lineWidths->size() == n;
    // Up to four lines need no heap allocation for their widths.
    QVarLengthArray<double, 4> widths( n );
    double maxW = 0;
    for ( int i = 0; i < n; ++i )
    {
      widths[i] = known ? lineWidths->at( i ) : fm.horizontalAdvance( lines.at( i ) );
      maxW = std::max( maxW, widths[i] );
    }
    for ( int i = 0; i < n; ++i )
    {
      // Alignment moves a line inside the widest one, not about the origin: with a widest line of
      // 100, a line of 60 starts at 0 (left), 20 (centre) or 40 (right).
      const double w = widths[i];
      double x = 0;
      if ( alignment == VlmTextRenderer::AlignCenter )
        x = ( maxW - w ) / 2.0;
      else if ( alignment == VlmTextRenderer::AlignRight )
        x = maxW - w;
      const QPointF o( x, -( n - 1 - i ) * step );
      l.origins << o;
      if ( outlines )
        outlines->addText( l.path, o, font, lines.at( i ) );
      else
        l.path.addText( o, font, lines.at( i ) );
    }
    // Runs from the first line's ascent to the last line's descent. With two lines, step 20,
    // ascent 12 and descent 4 the top is -32, the height 36 and the bottom 4.
    l.textRect = QRectF( 0, -( n - 1 ) * step - fm.ascent(), maxW, ( n - 1 ) * step + fm.ascent() + fm.descent() );
    return l;
  }

  //! Whether \a v is a whole number of 64ths (where QPainterPath::addText() puts an origin as it is).
  bool onFixedGrid( double v )
  {
    // Multiplying by 64 is exact in binary floating point, so the comparison needs no tolerance:
    // 12.25 gives 784 and passes, 0.1 gives about 6.4 and fails. NaN fails the first test.
    return std::fabs( v ) < 1e6 && v * 64.0 == std::trunc( v * 64.0 );
  }

  //! Whether QPainterPath::addText() lays out \a text as one plain run of glyphs (no tabs, breaks or objects).
  bool plainText( const QString &text )
  {
    for ( const QChar ch : text )
    {
      // Tabs and line feeds are control characters, so the first test catches them.
      const QChar::Category cat = ch.category();
      if ( cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph || ch == QChar::ObjectReplacementCharacter )
        return false;
    }
    return true;
  }

  double bufferPixels( const VlmRenderContext &context, const VlmTextBufferSettings &buffer )
  {
    return vlmtextio::bufferPixels( context, buffer );
  }

  QColor withOpacity( QColor c, double opacity )
  {
    // Scales the alpha the colour already has instead of replacing it: alpha 0.5 with opacity 0.5
    // gives 0.25. The clamp keeps the result in the range setAlphaF() accepts.
    c.setAlphaF( std::max( 0.0, std::min( 1.0, c.alphaF() * opacity ) ) );
    return c;
  }

  //! The background shape's path around the text box (painter units, text coordinates).
  QPainterPath backgroundPath( const VlmRenderContext &context, const VlmTextBackgroundSettings &bg, const QRectF &textRect, QRectF *shapeRect )
  {
    QRectF r = textRect;
    const double sx = context.convertToPainterUnits( bg.size().width(), bg.sizeUnit(), bg.sizeMapUnitScale() );
    const double sy = context.convertToPainterUnits( bg.size().height(), bg.sizeUnit(), bg.sizeMapUnitScale() );
    switch ( bg.sizeType() )
    {
      case VlmTextBackgroundSettings::SizeBuffer:
        // The size is a margin on each side here: a box 100 wide with sx 5 becomes 110 wide.
        r.adjust( -sx, -sy, sx, sy );
        break;
      case VlmTextBackgroundSettings::SizeFixed:
        // The size is the whole shape here, centred on the text whatever the text's own extent.
        r = QRectF( r.center().x() - sx / 2, r.center().y() - sy / 2, sx, sy );
        break;
      case VlmTextBackgroundSettings::SizePercent:
      {
        // Percentages use the raw size, not the converted sx and sy: 150 on a box 100 wide gives
        // 150, around the same centre.
        const double w = r.width() * bg.size().width() / 100.0;
        const double h = r.height() * bg.size().height() / 100.0;
        r = QRectF( r.center().x() - w / 2, r.center().y() - h / 2, w, h );
        break;
      }
    }
    if ( bg.type() == VlmTextBackgroundSettings::ShapeSquare || bg.type() == VlmTextBackgroundSettings::ShapeCircle )
    {
      // The longer side wins, so a 100 by 20 box becomes 100 by 100 around the same centre. This
      // comes after the size types, since each of them may leave unequal sides.
      const double side = std::max( r.width(), r.height() );
      r = QRectF( r.center().x() - side / 2, r.center().y() - side / 2, side, side );
    }
    const double ox = context.convertToPainterUnits( bg.offset().x(), bg.offsetUnit(), bg.offsetMapUnitScale() );
    const double oy = context.convertToPainterUnits( bg.offset().y(), bg.offsetUnit(), bg.offsetMapUnitScale() );
    // The shift comes before shapeRect is handed out, so the caller rotates the shape about its
    // moved centre and sizes the shadow from its moved bounds.
    r.translate( ox, oy );
    if ( shapeRect )
      *shapeRect = r;
    QPainterPath path;
    switch ( bg.type() )
    {
      case VlmTextBackgroundSettings::ShapeEllipse:
      case VlmTextBackgroundSettings::ShapeCircle:
        // A circle needs no case of its own because its rectangle was made square above.
        path.addEllipse( r );
        break;
      case VlmTextBackgroundSettings::ShapeRectangle:
      case VlmTextBackgroundSettings::ShapeSquare:
      {
        const double rx = context.convertToPainterUnits( bg.radii().width(), bg.radiiUnit(), bg.radiiMapUnitScale() );
        const double ry = context.convertToPainterUnits( bg.radii().height(), bg.radiiUnit(), bg.radiiMapUnitScale() );
        if ( rx > 0 || ry > 0 )
          path.addRoundedRect( r, rx, ry );
        else
          path.addRect( r );
        break;
      }
      case VlmTextBackgroundSettings::ShapeSVG:
        // An SVG is represented by its rectangle: drawBackground() renders the image into
        // shapeRect and leaves this path aside, but the shadow is cast from it and is therefore
        // rectangular.
        path.addRect( r );
        break;
    }
    return path;
  }

  // Expects the painter to be moved to the text origin and turned by labelRotation already, as
  // drawLines() does; only the difference to the shape's own rotation is applied here.
  void drawBackground( VlmRenderContext &context, const VlmTextFormat &format, const QRectF &textRect, double labelRotation )
  {
    const VlmTextBackgroundSettings &bg = format.background();
    QPainter *p = context.painter();
    QRectF shapeRect;
    QPainterPath path = backgroundPath( context, bg, textRect, &shapeRect );
    p->save();
    // the shape's own rotation: with the label, added to it, or fixed on the map
    double extra = 0;
    // For a fixed rotation the label's turn is taken out again: with the label at 30 and the shape
    // at 45 the extra is 15, and the painter ends at 45 in total.
    if ( bg.rotationType() == VlmTextBackgroundSettings::RotationOffset )
      extra = bg.rotation();
    else if ( bg.rotationType() == VlmTextBackgroundSettings::RotationFixed )
      extra = bg.rotation() - labelRotation;
    if ( !nearZero( extra ) )
    {
      // Moving to the centre and back makes the shape turn about its own middle instead of the
      // text origin.
      const QPointF c = shapeRect.center();
      p->translate( c );
      p->rotate( extra );
      p->translate( -c );
    }
    p->setCompositionMode( bg.blendMode() );
    if ( bg.type() == VlmTextBackgroundSettings::ShapeSVG )
    {
      QSvgRenderer svg( bg.svgFile() );
      // A file that cannot be loaded leaves the background undrawn, while buffer and text still
      // follow.
      if ( svg.isValid() )
      {
        // The image brings its own colours, so the opacity goes through the painter here instead
        // of into a pen and brush.
        p->setOpacity( bg.opacity() );
        svg.render( p, shapeRect );
      }
    }
    else
    {
      const double sw = context.convertToPainterUnits( bg.strokeWidth(), bg.strokeWidthUnit(), bg.strokeWidthMapUnitScale() );
      QPen pen( withOpacity( bg.strokeColor(), bg.opacity() ) );
      pen.setWidthF( std::min( std::max( sw, 0.0 ), VlmTextRenderer::MAXIMUM_BUFFER_PIXELS ) );
      pen.setJoinStyle( bg.joinStyle() );
      // Qt draws a pen of width 0 as a one pixel line, so a stroke without width must be turned
      // off explicitly.
      p->setPen( sw > 0 ? pen : Qt::NoPen );
      p->setBrush( withOpacity( bg.fillColor(), bg.opacity() ) );
      p->drawPath( path );
    }
    p->restore();
  }

  // Strokes the text path. It saves and restores the painter itself, so the blend mode set here
  // does not reach the text drawn afterwards.
  void drawBuffer( VlmRenderContext &context, const VlmTextFormat &format, const QPainterPath &path )
  {
    const VlmTextBufferSettings &buffer = format.buffer();
    const double px = bufferPixels( context, buffer );
    if ( px <= 0 )
      return;
    QPainter *p = context.painter();
    p->save();
    p->setCompositionMode( buffer.blendMode() );
    const QColor c = withOpacity( buffer.color(), buffer.opacity() );
    QPen pen( c );
    // The pen is centred on the outline, so half its width falls inside the glyph: a buffer of 3
    // needs a pen of 6 to reach 3 outwards.
    pen.setWidthF( px * 2 );
    pen.setJoinStyle( buffer.joinStyle() );
    p->setPen( pen );
    // Without the interior fill only the band along the outline is painted, which shows in wide
    // strokes when the text over it is translucent.
    p->setBrush( buffer.fillBufferInterior() ? QBrush( c ) : QBrush( Qt::NoBrush ) );
    p->drawPath( path );
    p->restore();
  }

  void drawTextPath( VlmRenderContext &context, const VlmTextFormat &format, const QFont &font, const QPainterPath &path, const QStringList &lines, const QVector<QPointF> &origins )
  {
    QPainter *p = context.painter();
    p->save();
    p->setCompositionMode( format.blendMode() );
    const QColor c = withOpacity( format.color(), format.opacity() );
    // Writes real characters at each line's baseline, so that output formats that can hold text
    // keep it as text; otherwise the outlines are filled.
    if ( context.textRenderFormat() == VlmRenderContext::TextFormatAlwaysText )
    {
      p->setFont( font );
      p->setPen( c );
      for ( int i = 0; i < lines.size() && i < origins.size(); ++i )
        p->drawText( origins.at( i ), lines.at( i ) );
    }
    else
    {
      p->setPen( Qt::NoPen );
      p->setBrush( c );
      p->drawPath( path );
    }
    p->restore();
  }

  //! Draws the shadow of the shape \a casting (painted by \a paint into an image).
  void drawShadow( VlmRenderContext &context, const VlmTextFormat &format, const QRectF &bounds, const std::function<void( QPainter * )> &paint )
  {
    // Works through an image: paint the casting shape, recolour it, blur it, then draw it shifted
    // and scaled. The bounds must enclose all that paint draws, or the shape is cut off at the
    // image's edge.
    const VlmTextShadowSettings &shadow = format.shadow();
    QPainter *p = context.painter();
    const double radius = std::min( context.convertToPainterUnits( shadow.blurRadius(), shadow.blurRadiusUnit(), shadow.blurRadiusMapUnitScale() ), 100.0 );
    // The setting is a percentage, held between 1 and 2000, which gives factors from 0.01 to 20.
    const double scale = std::max( 1, std::min( shadow.scale(), 2000 ) ) / 100.0;
    // Leaves the blur room to spread on each side: a radius of 5 gives a margin of 12.
    const int margin = static_cast<int>( std::ceil( std::max( radius, 0.0 ) * 2 + 2 ) );
    const QRectF r = bounds.adjusted( -margin, -margin, margin, margin );
    // Beyond 4096 by 4096 pixels, about 64 MiB at four bytes each, the shadow is left out to bound
    // memory and blur time.
    if ( r.width() * r.height() > 4096.0 * 4096.0 || r.isEmpty() )
      return;
    QImage img( static_cast<int>( std::ceil( r.width() ) ), static_cast<int>( std::ceil( r.height() ) ), QImage::Format_ARGB32_Premultiplied );
    // A failed allocation gives a null image; the shadow is dropped and the rest of the label is
    // still drawn.
    if ( img.isNull() )
      return;
    img.fill( Qt::transparent );
    {
      // The inner block ends this painter before the blur works on the image's pixels.
      QPainter ip( &img );
      ip.setRenderHint( QPainter::Antialiasing );
      ip.translate( -r.topLeft() );
      paint( &ip );
      // SourceIn keeps the coverage painted so far and takes the colour from the fill, so whatever
      // opaque colour paint used does not matter. The transform is reset first so that the fill
      // covers the whole image.
      ip.setCompositionMode( QPainter::CompositionMode_SourceIn );
      ip.resetTransform();
      ip.fillRect( img.rect(), shadow.color() );
    }
    // Radii above 0.5 round to at least 1, so the blur is not called with zero.
    if ( radius > 0.5 )
      VlmImageOperation::stackBlur( img, static_cast<int>( std::lround( radius ) ), shadow.blurAlphaOnly() );
    const double dist = std::min( context.convertToPainterUnits( shadow.offsetDistance(), shadow.offsetUnit(), shadow.offsetMapUnitScale() ), 1000.0 );
    // the angle is clockwise from north
    const double a = ( shadow.offsetAngle() - 90 ) * M_PI / 180.0;
    // Since y grows downwards, an angle of 0 gives (0, -dist), straight up, and 90 gives (dist,
    // 0), to the right.
    const QPointF offset( std::cos( a ) * dist, std::sin( a ) * dist );
    p->save();
    p->setCompositionMode( shadow.blendMode() );
    p->setOpacity( std::max( 0.0, std::min( 1.0, shadow.opacity() ) ) );
    const QPointF c = bounds.center();
    // Scales about the shape's centre, so the shadow grows evenly on all sides. The offset is
    // applied outside the scaling and keeps its length.
    p->translate( c + offset );
    p->scale( scale, scale );
    p->translate( -c );
    p->drawImage( r.topLeft(), img );
    p->restore();
  }
}

// Appends the outlines of one line to path, taking each glyph from the cache and moving it into
// place. The text is still shaped on every call; what the cache saves is extracting the outlines
// from the font.
void VlmTextRenderer::GlyphOutlines::addText( QPainterPath &path, QPointF origin, const QFont &font, const QString &text )
{
  // QPainterPath::addText() puts the origin on a grid of 64ths, draws the lines under and
  // through the text as rectangles and steps over tabs and objects: text and origins that
  // these concern take its own route
  if ( text.isEmpty() || !onFixedGrid( origin.x() ) || !onFixedGrid( origin.y() ) || font.underline() || font.overline() || font.strikeOut() || !plainText( text ) )
  {
    // This route neither reads nor fills the cache.
    path.addText( origin, font, text );
    return;
  }
  // the glyphs and their places as QPainterPath::addText() shapes them: design metrics, one line
  QTextLayout layout( text, font );
  const QTextLine line = vlmtextio::layOutOneLine( layout );
  if ( !line.isValid() )
    return;
  // the runs are placed from the line's top; the outlines from its baseline
  const double dy = origin.y() - line.y() - line.ascent();
  // one run per font and direction, in no fixed order: they go by their first glyph's place
  // (the outline's contours come in another order than addText()'s for text of several runs,
  // which fills the same pixels)
  QList<QGlyphRun> runs = layout.glyphRuns();
  // A run without positions counts as starting at (0, 0), which avoids calling first() on an empty
  // vector.
  auto firstPlace = []( const QGlyphRun & run ) { return run.positions().isEmpty() ? QPointF() : run.positions().first(); };
  std::stable_sort( runs.begin(), runs.end(), [&]( const QGlyphRun & a, const QGlyphRun & b )
  {
    const QPointF pa = firstPlace( a ), pb = firstPlace( b );
    if ( pa.x() != pb.x() )
      return pa.x() < pb.x();
    if ( pa.y() != pb.y() )
      return pa.y() < pb.y();
    // The last tie-breaker for runs that start at the same point, so the order does not depend on
    // how glyphRuns() happened to return them.
    return a.glyphIndexes() < b.glyphIndexes();
  } );
  for ( const QGlyphRun &run : qAsConst( runs ) )
  {
    const QRawFont raw = run.rawFont();
    const QVector<quint32> indexes = run.glyphIndexes();
    const QVector<QPointF> positions = run.positions();
    for ( int i = 0; i < indexes.size() && i < positions.size(); ++i )
    {
      // The reference points into the cache and the next glyph() call may move its storage, so it
      // is used up within this pass.
      const QPainterPath &outline = glyph( raw, indexes.at( i ) );
      if ( !outline.isEmpty() )
        path.addPath( outline.translated( origin.x() + positions.at( i ).x(), dy + positions.at( i ).y() ) );
    }
  }
}

// Returns the outline of a glyph, extracting it on first use. The reference stays good only until
// the next call, which may add a font or an outline.
const QPainterPath &VlmTextRenderer::GlyphOutlines::glyph( const QRawFont &raw, quint32 index )
{
  // the runs of one text mostly share a font, and the labels of one layer too
  if ( mLast < 0 || !( mFonts[mLast].raw == raw ) )
  {
    // Marks the font as not found, so that the test after the loop can tell a failed search from a
    // hit.
    mLast = -1;
    for ( std::size_t i = 0; i < mFonts.size(); ++i )
    {
      if ( mFonts[i].raw == raw )
      {
        mLast = static_cast<int>( i );
        break;
      }
    }
    if ( mLast < 0 )
    {
      mFonts.push_back( Font{ raw, {} } );
      // The font in use is remembered by index, which remains right when mFonts grows and moves
      // its elements.
      mLast = static_cast<int>( mFonts.size() ) - 1;
    }
  }
  QHash<quint32, QPainterPath> &glyphs = mFonts[mLast].glyphs;
  auto it = glyphs.find( index );
  // Empty outlines, such as that of a space, are stored too, so they are not asked from the font
  // again.
  if ( it == glyphs.end() )
    it = glyphs.insert( index, raw.pathForGlyph( index ) );
  return it.value();
}

int VlmTextRenderer::sizeToPixel( double size, const VlmRenderContext &c, VlmUnitTypes::RenderUnit unit, const VlmMapUnitScale &mapUnitScale )
{
  const double px = c.convertToPainterUnits( size, unit, mapUnitScale );
  // Infinity and NaN have no integer value and become 0.
  if ( !std::isfinite( px ) )
    return 0;
  // Bounding the value to a thousand million before the cast keeps it within a 32-bit int. Halves
  // round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  return static_cast<int>( std::lround( std::max( -1e9, std::min( 1e9, px ) ) ) );
}

// The origin is the left end of the last baseline, whatever the alignment, and rotation turns the
// whole block about it. Without a painter, lines or fonts nothing is drawn.
void VlmTextRenderer::drawLines( VlmRenderContext &context, const VlmTextFormat &format, const QFont &font, QPointF origin, double rotation, HAlignment alignment, const QStringList &lines, int parts, GlyphOutlines *outlines, const QVector<double> *lineWidths )
{
  QPainter *p = context.painter();
  if ( !p || lines.isEmpty() || !vlmtextio::fontsAvailable() )
    return;
  const Layout l = layoutLines( font, lines, vlmtextio::lineHeightFactor( format.lineHeight() ), alignment, outlines, lineWidths );
  // Zero stands for no buffer, and the tests below rely on it.
  const double bufferPx = format.buffer().enabled() ? bufferPixels( context, format.buffer() ) : 0;

  p->save();
  p->setRenderHint( QPainter::Antialiasing, true );
  // Moving before turning makes the origin the pivot; the other order would swing the origin
  // itself around.
  p->translate( origin );
  if ( !nearZero( rotation ) )
    p->rotate( rotation );

  const bool drawBg = ( parts & BitBackground ) && format.background().enabled();
  const bool drawBuf = ( parts & BitBuffer ) && format.buffer().enabled() && bufferPx > 0;
  const bool drawTxt = parts & BitText;
  const VlmTextShadowSettings &shadow = format.shadow();
  if ( shadow.enabled() && ( parts & BitShadow ) )
  {
    VlmTextShadowSettings::ShadowPlacement placement = shadow.shadowPlacement();
    // Resolves to the lowest part this call paints: with the background off and a buffer of some
    // width on, the buffer casts the shadow.
    if ( placement == VlmTextShadowSettings::ShadowLowest )
      placement = drawBg ? VlmTextShadowSettings::ShadowShape : drawBuf ? VlmTextShadowSettings::ShadowBuffer : VlmTextShadowSettings::ShadowText;
    if ( placement == VlmTextShadowSettings::ShadowShape && format.background().enabled() )
    {
      QRectF shapeRect;
      const QPainterPath bgPath = backgroundPath( context, format.background(), l.textRect, &shapeRect );
      // Black is only a mask: drawShadow() keeps its coverage and puts in the shadow's colour.
      drawShadow( context, format, shapeRect, [&]( QPainter * ip ) { ip->setPen( Qt::NoPen ); ip->setBrush( Qt::black ); ip->drawPath( bgPath ); } );
    }
    else if ( placement == VlmTextShadowSettings::ShadowBuffer && format.buffer().enabled() && bufferPx > 0 )
    {
      // The stroke reaches bufferPx beyond the text, so the bounds grow by as much before the
      // shadow image is sized from them.
      const QRectF b = l.textRect.adjusted( -bufferPx, -bufferPx, bufferPx, bufferPx );
      drawShadow( context, format, b, [&]( QPainter * ip )
      {
        QPen pen( Qt::black );
        pen.setWidthF( bufferPx * 2 );
        pen.setJoinStyle( format.buffer().joinStyle() );
        ip->setPen( pen );
        // The interior is filled whatever fillBufferInterior() says, so the buffer's shadow is
        // solid.
        ip->setBrush( Qt::black );
        ip->drawPath( l.path );
      } );
    }
    else
    {
      // Also reached when the chosen caster is the background or buffer but that part is disabled:
      // the shadow then falls back to the text.
      drawShadow( context, format, l.textRect, [&]( QPainter * ip ) { ip->setPen( Qt::NoPen ); ip->setBrush( Qt::black ); ip->drawPath( l.path ); } );
    }
  }
  if ( drawBg )
  {
    // The scope object lives for this block alone, so it ends before the buffer is drawn.
    VlmPaintEffectScope effect( format.background().paintEffect(), context );
    drawBackground( context, format, l.textRect, rotation );
  }
  if ( drawBuf )
  {
    VlmPaintEffectScope effect( format.buffer().paintEffect(), context );
    drawBuffer( context, format, l.path );
  }
  if ( drawTxt )
    drawTextPath( context, format, font, l.path, lines, l.origins );
  p->restore();
}

// Each cluster has its own position and angle in painter coordinates, so no common origin or
// rotation is applied. Clusters with glyph runs are drawn from those; the others are laid out from
// their text.
void VlmTextRenderer::drawGlyphs( VlmRenderContext &context, const VlmTextFormat &format, const QFont &font, const QVector<Glyph> &glyphs, GlyphOutlines *outlines )
{
  QPainter *p = context.painter();
  if ( !p || glyphs.isEmpty() || !vlmtextio::fontsAvailable() )
    return;
  // Without a cache from the caller the outlines are kept for this call only.
  GlyphOutlines own;
  GlyphOutlines &cache = outlines ? *outlines : own;
  // All clusters share one path, so the whole buffer is painted before any fill and a cluster's
  // buffer cannot cover its neighbour's text.
  QPainterPath path;
  for ( const Glyph &g : glyphs )
  {
    QPainterPath gp;
    // No runs means no shaped glyphs, so Qt lays out the cluster's characters itself.
    if ( g.runs.isEmpty() )
      gp.addText( QPointF( 0, 0 ), font, g.text );
    for ( const QGlyphRun &run : g.runs )
    {
      const QRawFont raw = run.rawFont();
      const QVector<quint32> indexes = run.glyphIndexes();
      const QVector<QPointF> positions = run.positions();
      for ( int i = 0; i < indexes.size() && i < positions.size(); ++i )
      {
        const QPainterPath &outline = cache.glyph( raw, indexes.at( i ) );
        if ( !outline.isEmpty() )
          gp.addPath( outline.translated( positions.at( i ) ) );
      }
    }
    QTransform t;
    // The glyph turns about its own origin and then moves to its place: with position (50, 10) and
    // angle 90, the local point (4, 0) lands on (50, 14).
    t.translate( g.position.x(), g.position.y() );
    t.rotate( g.angle );
    path.addPath( t.map( gp ) );
  }
  p->save();
  p->setRenderHint( QPainter::Antialiasing, true );
  if ( format.buffer().enabled() )
  {
    VlmPaintEffectScope effect( format.buffer().paintEffect(), context );
    drawBuffer( context, format, path );
  }
  p->setCompositionMode( format.blendMode() );
  const QColor c = withOpacity( format.color(), format.opacity() );
  if ( context.textRenderFormat() == VlmRenderContext::TextFormatAlwaysText )
  {
    // one run of text a cluster, in the order of the label's text (so that a reader that
    // takes the runs as they come reads the label's words); an SVG file holds characters,
    // not glyphs: its clusters are written as their characters
    const bool writesCharacters = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::SVG;
    // Holds pointers instead of copies; they stay valid because glyphs is not changed during the
    // call.
    QVector<const Glyph *> logical;
    logical.reserve( glyphs.size() );
    for ( const Glyph &g : glyphs )
      logical << &g;
    // A stable sort keeps clusters with the same text position in the order they were given.
    std::stable_sort( logical.begin(), logical.end(), []( const Glyph * a, const Glyph * b ) { return a->textPosition < b->textPosition; } );
    p->setFont( font );
    p->setPen( c );
    for ( const Glyph *g : qAsConst( logical ) )
    {
      // Saved and restored per cluster, because the moves and turns would otherwise add up from
      // one to the next.
      p->save();
      p->translate( g->position );
      p->rotate( g->angle );
      if ( writesCharacters || g->runs.isEmpty() )
        p->drawText( QPointF( 0, 0 ), g->text );
      else
      {
        for ( const QGlyphRun &run : g->runs )
          p->drawGlyphRun( QPointF( 0, 0 ), run );
      }
      p->restore();
    }
  }
  else
  {
    p->setPen( Qt::NoPen );
    p->setBrush( c );
    p->drawPath( path );
  }
  p->restore();
}

// Maps a public part to the bits drawLines() tests. Background and buffer bring the shadow bit
// along, and a result of 0 paints nothing.
static int partBits( VlmTextRenderer::TextPart part )
{
  switch ( part )
  {
    case VlmTextRenderer::Text:
      return BitText;
    case VlmTextRenderer::Buffer:
      return BitBuffer | BitShadow;
    case VlmTextRenderer::Background:
      return BitBackground | BitShadow;
    case VlmTextRenderer::Shadow:
      return 0; // a shadow comes with the component that casts it
  }
  return 0;
}

// Finds the origin that puts the block into rect and leaves the drawing to drawLines(). The
// rectangle only places the text: lines that are too long or too many are neither wrapped nor
// clipped.
static void drawInRect( const QRectF &rect, double rotation, VlmTextRenderer::HAlignment alignment, const QStringList &textLines, VlmRenderContext &context, const VlmTextFormat &format, int bits )
{
  if ( textLines.isEmpty() || !vlmtextio::fontsAvailable() )
    return;
  const QFont font = format.scaledFont( context );
  const QFontMetricsF fm( font );
  // Step and widest line must be worked out as in layoutLines(), or the block would be drawn
  // beside the place computed here.
  const double step = fm.lineSpacing() * vlmtextio::lineHeightFactor( format.lineHeight() );
  double maxW = 0;
  for ( const QString &line : textLines )
    maxW = std::max( maxW, fm.horizontalAdvance( line ) );
  // the origin is the last line's baseline; the first line's top is the rectangle's top
  double x = rect.left();
  // This aligns the block as a whole within the rectangle; drawLines() then aligns the shorter
  // lines within the block.
  if ( alignment == VlmTextRenderer::AlignCenter )
    x = rect.center().x() - maxW / 2;
  else if ( alignment == VlmTextRenderer::AlignRight )
    x = rect.right() - maxW;
  const QPointF origin( x, rect.top() + fm.ascent() + ( textLines.size() - 1 ) * step );
  VlmTextRenderer::drawLines( context, format, font, origin, rotation, alignment, textLines, bits );
}

void VlmTextRenderer::drawText( const QRectF &rect, double rotation, HAlignment alignment, const QStringList &textLines, VlmRenderContext &context, const VlmTextFormat &format, bool )
{
  drawInRect( rect, rotation, alignment, textLines, context, format, BitText | BitBuffer | BitBackground | BitShadow );
}

// The point is the left end of the last baseline for each alignment, so right alignment does not
// move the block to the left of it.
void VlmTextRenderer::drawText( QPointF point, double rotation, HAlignment alignment, const QStringList &textLines, VlmRenderContext &context, const VlmTextFormat &format, bool )
{
  drawLines( context, format, format.scaledFont( context ), point, rotation, alignment, textLines, BitText | BitBuffer | BitBackground | BitShadow );
}

// Paints one layer, so the caller decides the stacking by the order of its calls: background,
// buffer, then text. Asking for the shadow alone paints nothing.
void VlmTextRenderer::drawPart( const QRectF &rect, double rotation, HAlignment alignment, const QStringList &textLines, VlmRenderContext &context, const VlmTextFormat &format, TextPart part, bool )
{
  drawInRect( rect, rotation, alignment, textLines, context, format, partBits( part ) );
}

void VlmTextRenderer::drawPart( QPointF origin, double rotation, HAlignment alignment, const QStringList &textLines, VlmRenderContext &context, const VlmTextFormat &format, TextPart part, bool )
{
  drawLines( context, format, format.scaledFont( context ), origin, rotation, alignment, textLines, partBits( part ) );
}

// The metrics belong to the font as scaled for this context, and can be passed to textWidth() and
// textHeight() for the same format and context.
QFontMetricsF VlmTextRenderer::fontMetrics( VlmRenderContext &context, const VlmTextFormat &format )
{
  return QFontMetricsF( format.scaledFont( context ) );
}

double VlmTextRenderer::textWidth( const VlmRenderContext &context, const VlmTextFormat &format, const QStringList &textLines, QFontMetricsF *fontMetrics )
{
  // Fonts need to be available only when the metrics have to be made here. No lines measure 0.
  if ( textLines.isEmpty() || ( !fontMetrics && !vlmtextio::fontsAvailable() ) )
    return 0;
  const QFontMetricsF own( format.scaledFont( context ) );
  const QFontMetricsF &fm = fontMetrics ? *fontMetrics : own;
  double w = 0;
  for ( const QString &line : textLines )
    w = std::max( w, fm.horizontalAdvance( line ) );
  return w;
}

double VlmTextRenderer::textHeight( const VlmRenderContext &context, const VlmTextFormat &format, const QStringList &textLines, DrawMode mode, QFontMetricsF *fontMetrics )
{
  if ( textLines.isEmpty() || ( !fontMetrics && !vlmtextio::fontsAvailable() ) )
    return 0;
  const QFontMetricsF own( format.scaledFont( context ) );
  const QFontMetricsF &fm = fontMetrics ? *fontMetrics : own;
  // The same step as in drawing, so a Label height equals the height of the layout's text box.
  const double step = fm.lineSpacing() * vlmtextio::lineHeightFactor( format.lineHeight() );
  const int n = textLines.size();
  switch ( mode )
  {
    case Rect:
      return fm.height() + ( n - 1 ) * step;
    case Point:
      return fm.ascent() + ( n - 1 ) * step;
    case Label:
      return fm.ascent() + fm.descent() + ( n - 1 ) * step;
  }
  return 0;
}
