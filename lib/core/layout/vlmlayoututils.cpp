/*
 * Provides layout geometry, render contexts, text measuring and drawing, and layer lookup. Text
 * helpers share one path: scaledFontPixelSize() turns a point size into tenths of a millimetre, Qt
 * measures or draws at that size, and the result is divided by FONT_WORKAROUND_SCALE. Where text
 * must become shapes, the drawTextOutlines() overloads lay it out themselves and fill the glyph
 * paths. Rich text documents instead draw on a TextForwardingDevice, whose engine repeats each
 * operation on the caller's painter and treats text separately.
 */
#include "vlmlayoututils.h"
#include "vlmlayout.h"
#include "vlmlayoutitemmap.h"
#include "vlmmapsettings.h"
#include <cmath>
#include "vlmlayoutrendercontext.h"
#include "vlmmaplayer.h"
#include "vlmproject.h"
#include "vlmrendercontext.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <memory>
#include <vector>
#include <QPaintDevice>
#include <QTextDocument>
#include <climits>
#include <QStyleOptionGraphicsItem>
#include <cmath>
#include <limits>

namespace
{
  // Qt lays fonts out poorly at small pixel sizes: text is laid out at this scale and drawn
  // scaled down again.
  const double FONT_WORKAROUND_SCALE = 10.0;
}

void VlmLayoutUtils::rotate( double angle, double &x, double &y )
{
  const double radians = angle * M_PI / 180.0;
  // Both results are computed before either reference is written, because the second formula still
  // needs the old x. An angle of 90 turns (1, 0) into (0, 1), which is clockwise where y points
  // down.
  const double rx = x * std::cos( radians ) - y * std::sin( radians );
  const double ry = x * std::sin( radians ) + y * std::cos( radians );
  x = rx;
  y = ry;
}

double VlmLayoutUtils::normalizedAngle( double angle, bool allowNegative )
{
  // fmod keeps the sign of the angle: 725 gives 5 and -30 stays -30, which becomes 330 unless
  // negative results are allowed.
  double clipped = std::fmod( angle, 360.0 );
  if ( !allowNegative && clipped < 0.0 )
    clipped += 360.0;
  return clipped;
}

double VlmLayoutUtils::snappedAngle( double angle )
{
  const double normalized = normalizedAngle( angle );
  // Rounds to the nearest multiple of 45: 100 gives 90. From 337.5 upwards the rounding reaches
  // 360, which is returned as 0 so that the result stays below a full turn.
  const double snapped = std::round( normalized / 45.0 ) * 45.0;
  return snapped >= 360.0 ? 0.0 : snapped;
}

VlmRenderContext VlmLayoutUtils::createRenderContextForLayout( VlmLayout *layout, QPainter *painter, double dpi )
{
  VlmRenderContext context = VlmRenderContext::fromQPainter( painter );
  double resolution = dpi;
  // Without a usable dpi the painter's device decides, then the layout's own setting, and a fixed
  // value only when neither exists.
  if ( resolution <= 0 )
  {
    if ( painter && painter->device() )
      resolution = painter->device()->logicalDpiX();
    else if ( layout )
      resolution = layout->renderContext()->dpi();
    else
      resolution = 88.0;
  }
  // The scale factor is in pixels per millimetre: 300 dpi gives about 11.81.
  context.setScaleFactor( resolution / 25.4 );
  if ( layout )
  {
    context.setExpressionContext( layout->createExpressionContext() );
    context.setSelectionColor( layout->renderContext()->selectionColor() );
    context.setTextRenderFormat( layout->renderContext()->textRenderFormat() );
  }
  return context;
}

VlmRenderContext VlmLayoutUtils::createRenderContextForMap( VlmLayoutItemMap *map, QPainter *painter, double dpi )
{
  if ( !map )
    return createRenderContextForLayout( nullptr, painter, dpi );
  double resolution = dpi;
  // NaN, infinite and non-positive resolutions take the device's
  if ( !( resolution > 0 ) || !std::isfinite( resolution ) )
    resolution = painter && painter->device() ? painter->device()->logicalDpiX() : 88.0;
  const QRectF rect = map->rect();
  // Pixels per layout unit, by way of millimetres. At 300 dpi, a map 100 units wide whose unit is
  // one millimetre comes out 1181 pixels wide.
  const double pixelsPerUnit = resolution / 25.4 * map->layoutUnitsToMillimeters();
  VlmMapSettings settings = map->mapSettings( map->extent(), rect.size(), resolution, false );
  // at least one pixel; a size beyond the int range is clamped (its conversion is undefined)
  auto pixels = []( double value )
  {
    // The negated comparison also catches NaN, which fails every ordered comparison and would
    // otherwise reach the int conversion.
    if ( !( value >= 1 ) )
      return 1;
    if ( value >= static_cast<double>( std::numeric_limits<int>::max() ) )
      return std::numeric_limits<int>::max();
    return static_cast<int>( std::round( value ) );
  };
  settings.setOutputSize( QSize( pixels( rect.width() * pixelsPerUnit ), pixels( rect.height() * pixelsPerUnit ) ) );
  VlmRenderContext context = VlmRenderContext::fromMapSettings( settings );
  context.setPainter( painter );
  if ( map->layout() )
  {
    context.setSelectionColor( map->layout()->renderContext()->selectionColor() );
    context.setTextRenderFormat( map->layout()->renderContext()->textRenderFormat() );
  }
  return context;
}

void VlmLayoutUtils::relativeResizeRect( QRectF &rectToResize, const QRectF &boundsBefore, const QRectF &boundsAfter )
{
  // Each edge is mapped on its own, and all four are known before the rectangle is overwritten.
  // With bounds growing from 0..100 to 0..200, a rectangle spanning 10..30 becomes 20..60.
  const double left = relativePosition( rectToResize.left(), boundsBefore.left(), boundsBefore.right(), boundsAfter.left(), boundsAfter.right() );
  const double right = relativePosition( rectToResize.right(), boundsBefore.left(), boundsBefore.right(), boundsAfter.left(), boundsAfter.right() );
  const double top = relativePosition( rectToResize.top(), boundsBefore.top(), boundsBefore.bottom(), boundsAfter.top(), boundsAfter.bottom() );
  const double bottom = relativePosition( rectToResize.bottom(), boundsBefore.top(), boundsBefore.bottom(), boundsAfter.top(), boundsAfter.bottom() );
  rectToResize.setRect( left, top, right - left, bottom - top );
}

double VlmLayoutUtils::relativePosition( double position, double beforeMin, double beforeMax, double afterMin, double afterMax )
{
  // Bounds without extent would divide by zero below, so every position falls on the start of the
  // new range.
  if ( beforeMax == beforeMin )
    return afterMin;
  // A straight line through both pairs of limits: mapping 10..20 onto 100..300 gives m = 20 and c
  // = -100, so position 15 lands on 200. Positions outside the old range are extrapolated, not
  // clamped.
  const double m = ( afterMax - afterMin ) / ( beforeMax - beforeMin );
  const double c = afterMin - beforeMin * m;
  return m * position + c;
}

QFont VlmLayoutUtils::scaledFontPixelSize( const QFont &font )
{
  QFont scaled = font;
  // Points become millimetres and then tenths of a millimetre, so one pixel of the scaled font
  // stands for 0.1 mm. A 10 point font is 3.53 mm high, which gives 35 pixels. The floor of 1 is
  // there because Qt rejects a pixel size of zero or less.
  const double pixelSize = font.pointSizeF() / 72.0 * 25.4 * FONT_WORKAROUND_SCALE;
  scaled.setPixelSize( std::max( 1, static_cast<int>( std::round( pixelSize ) ) ) );
  return scaled;
}

double VlmLayoutUtils::fontAscentMM( const QFont &font )
{
  const QFontMetricsF metrics( scaledFontPixelSize( font ) );
  return metrics.ascent() / FONT_WORKAROUND_SCALE;
}

double VlmLayoutUtils::fontDescentMM( const QFont &font )
{
  const QFontMetricsF metrics( scaledFontPixelSize( font ) );
  return metrics.descent() / FONT_WORKAROUND_SCALE;
}

double VlmLayoutUtils::fontHeightMM( const QFont &font )
{
  const QFontMetricsF metrics( scaledFontPixelSize( font ) );
  // The added pixel is worth 0.1 mm after scaling: an ascent of 32 and a descent of 8 give 4.1 mm.
  return ( metrics.ascent() + metrics.descent() + 1 ) / FONT_WORKAROUND_SCALE;
}

double VlmLayoutUtils::fontHeightCharacterMM( const QFont &font, QChar character )
{
  const QFontMetricsF metrics( scaledFontPixelSize( font ) );
  // Measures the character's own bounding box, not the font's line height, so a full stop is much
  // lower than a capital letter.
  return metrics.boundingRect( character ).height() / FONT_WORKAROUND_SCALE;
}

double VlmLayoutUtils::textWidthMM( const QFont &font, const QString &text )
{
  const QFontMetricsF metrics( scaledFontPixelSize( font ) );
  // The widest line decides; starting at zero makes empty text zero wide.
  double width = 0;
  const QStringList lines = text.split( '\n' );
  for ( const QString &line : lines )
    width = std::max( width, metrics.horizontalAdvance( line ) );
  return width / FONT_WORKAROUND_SCALE;
}

double VlmLayoutUtils::textHeightMM( const QFont &font, const QString &text, double multiLineHeight )
{
  const QStringList lines = text.split( '\n' );
  // Splitting yields at least one entry, so empty text still measures one ascent. With an ascent
  // of 30, a metrics height of 40 and a multiplier of 1.5, three lines take 30 + 2 * 60 = 150
  // pixels, or 15 mm.
  const int lineCount = lines.count();
  const QFontMetricsF metrics( scaledFontPixelSize( font ) );
  // Only the ascent counts for the first line.
  const double height = metrics.ascent() + ( lineCount - 1 ) * ( metrics.height() * multiLineHeight );
  return height / FONT_WORKAROUND_SCALE;
}

void VlmLayoutUtils::drawText( QPainter *painter, QPointF position, const QString &text, const QFont &font, const QColor &color, bool asOutlines )
{
  // An inactive painter has no device to draw on.
  if ( !painter || !painter->isActive() )
    return;
  const QFont scaled = scaledFontPixelSize( font );
  painter->save();
  if ( color.isValid() )
    painter->setPen( color );
  painter->setFont( scaled );
  // The painter is shrunk by the factor the font was enlarged by, and the position is multiplied
  // to match: (5, 7) is passed as (50, 70) and lands where the caller asked. Text comes out at its
  // true size only if one painter unit is a millimetre.
  painter->scale( 1.0 / FONT_WORKAROUND_SCALE, 1.0 / FONT_WORKAROUND_SCALE );
  if ( asOutlines )
    drawTextOutlines( painter, position * FONT_WORKAROUND_SCALE, text, scaled, color );
  else
    painter->drawText( position * FONT_WORKAROUND_SCALE, text );
  painter->restore();
}

void VlmLayoutUtils::drawText( QPainter *painter, const QRectF &rectangle, const QString &text, const QFont &font, const QColor &color,
                               Qt::AlignmentFlag halignment, Qt::AlignmentFlag valignment, int flags, bool asOutlines )
{
  // An inactive painter has no device to draw on.
  if ( !painter || !painter->isActive() )
    return;
  const QFont scaled = scaledFontPixelSize( font );
  // The rectangle grows with the font, so wrapping and alignment work on the same proportions as
  // at the original size.
  const QRectF scaledRect( rectangle.x() * FONT_WORKAROUND_SCALE, rectangle.y() * FONT_WORKAROUND_SCALE,
                           rectangle.width() * FONT_WORKAROUND_SCALE, rectangle.height() * FONT_WORKAROUND_SCALE );
  painter->save();
  if ( color.isValid() )
    painter->setPen( color );
  painter->setFont( scaled );
  painter->scale( 1.0 / FONT_WORKAROUND_SCALE, 1.0 / FONT_WORKAROUND_SCALE );
  if ( asOutlines )
    drawTextOutlines( painter, scaledRect, halignment | valignment | flags, text, scaled, color );
  else
    painter->drawText( scaledRect, halignment | valignment | flags, text );
  painter->restore();
}

bool VlmLayoutUtils::textAsOutlines( const QPainter *painter, const VlmLayout *layout )
{
  if ( !layout || layout->renderContext()->textRenderFormat() != VlmRenderContext::TextFormatAlwaysOutlines )
    return false;
  // The engine type tells vector output from the rest: outlines are chosen for PDF and SVG only,
  // and a screen or image painter keeps normal text even when the layout asks for outlines.
  const QPaintEngine *engine = painter && painter->isActive() ? painter->paintEngine() : nullptr;
  return engine && ( engine->type() == QPaintEngine::Pdf || engine->type() == QPaintEngine::SVG );
}

bool VlmLayoutUtils::textAsOutlines( const VlmRenderContext &context )
{
  if ( context.textRenderFormat() != VlmRenderContext::TextFormatAlwaysOutlines )
    return false;
  // The same engine test as in the overload above, with the painter and the text format both taken
  // from the render context.
  const QPainter *painter = context.painter();
  const QPaintEngine *engine = painter && painter->isActive() ? painter->paintEngine() : nullptr;
  return engine && ( engine->type() == QPaintEngine::Pdf || engine->type() == QPaintEngine::SVG );
}

namespace
{
  //! Adds the outlines of the glyphs of \a layout, moved by \a offset, to \a path.
  void addGlyphOutlines( QPainterPath &path, const QTextLayout &layout, QPointF offset )
  {
    // Glyph runs exist only once the layout has its lines, so callers finish endLayout() first.
    // Glyph positions are relative to the layout's origin; the offset moves them into painter
    // coordinates.
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for ( const QGlyphRun &run : runs )
    {
      const QRawFont font = run.rawFont();
      const QVector<quint32> indexes = run.glyphIndexes();
      const QVector<QPointF> positions = run.positions();
      for ( int i = 0; i < indexes.size() && i < positions.size(); ++i )
        path.addPath( font.pathForGlyph( indexes.at( i ) ).translated( positions.at( i ) + offset ) );
    }
  }

  void fillOutlines( QPainter *painter, QPainterPath path, const QColor &color )
  {
    // All glyphs share one path. Under the default odd-even rule, overlapping glyphs would cut
    // holes into each other; winding fill keeps the overlap solid.
    path.setFillRule( Qt::WindingFill );
    painter->save();
    painter->setPen( Qt::NoPen );
    painter->setBrush( color.isValid() ? QBrush( color ) : painter->pen().brush() );
    painter->drawPath( path );
    painter->restore();
  }
}

namespace
{
  /**
   * A paint device that hands everything drawn on it to another painter, except text: the
   * SVG generator writes a font's size from its point size at the generator's own resolution,
   * whatever the resolution the text was laid out for: the text of a document laid out at 96 dpi
   * and drawn on a 300 dpi generator would be three times too large. Each piece of text goes on as
   * text in a font sized in pixels of the document, or as the outlines of the very glyphs the
   * document laid out, so that it inks what it inks on an image.
   */
  class TextForwardingEngine : public QPaintEngine
  {
    public:
      // The target's transform, clip and opacity are captured here, at construction. updateState()
      // combines the document's state with these values, so the target must already be set up for
      // the frame when the engine is created.
      TextForwardingEngine( QPainter *target, bool outlines, double documentDpi, const QRectF &textClip )
        : QPaintEngine( QPaintEngine::AllFeatures )
        , mTarget( target )
        , mOutlines( outlines )
        , mDocumentDpi( documentDpi )
        , mTextClip( textClip )
        , mBaseTransform( target->transform() )
        , mBaseClipping( target->hasClipping() )
        , mBaseClip( target->hasClipping() ? target->clipPath() : QPainterPath() )
        , mBaseOpacity( target->opacity() )
      {}

      bool begin( QPaintDevice * ) override { return true; }
      bool end() override { return true; }
      // Being neither Pdf nor Svg, this type makes textAsOutlines() return false for a painter on
      // this device; the outline choice comes in through the constructor instead.
      Type type() const override { return QPaintEngine::User; }

      void updateState( const QPaintEngineState &state ) override
      {
        // Only the parts flagged as changed are passed on. The transform is handled before the
        // clip, since the clip branch reads the target's current transform.
        const DirtyFlags flags = state.state();
        if ( flags & DirtyTransform )
        {
          mTransform = state.transform();
          // Qt applies the left matrix first: document coordinates are transformed by the document
          // and then by the frame. A document shift of 10 under a frame scale of 2 moves the
          // origin to 20.
          mTarget->setTransform( mTransform * mBaseTransform );
        }
        if ( flags & DirtyPen )
          mTarget->setPen( state.pen() );
        if ( flags & DirtyBrush )
          mTarget->setBrush( state.brush() );
        if ( flags & DirtyBrushOrigin )
          mTarget->setBrushOrigin( state.brushOrigin() );
        if ( flags & DirtyBackground )
          mTarget->setBackground( state.backgroundBrush() );
        if ( flags & DirtyBackgroundMode )
          mTarget->setBackgroundMode( state.backgroundMode() );
        if ( flags & DirtyHints )
          mTarget->setRenderHints( state.renderHints() );
        if ( flags & DirtyOpacity )
          mTarget->setOpacity( mBaseOpacity * state.opacity() );
        if ( flags & DirtyCompositionMode )
          mTarget->setCompositionMode( state.compositionMode() );
        if ( flags & ( DirtyClipPath | DirtyClipRegion | DirtyClipEnabled ) )
        {
          // the document's clip within the clip the frame drew under
          const QTransform transform = mTarget->transform();
          // The base clip was read in the coordinates of the base transform and has to be set
          // under it again. The document's transform is put back afterwards because its clip is
          // given in document coordinates.
          mTarget->setTransform( mBaseTransform );
          // Starting again from the base clip, or from none, drops the document's previous clip;
          // intersecting alone could only ever shrink the area.
          mTarget->setClipPath( mBaseClip, mBaseClipping ? Qt::ReplaceClip : Qt::NoClip );
          mTarget->setTransform( transform );
          if ( state.isClipEnabled() && state.clipOperation() != Qt::NoClip )
          {
            if ( flags & DirtyClipRegion )
              mTarget->setClipRegion( state.clipRegion(), Qt::IntersectClip );
            else if ( flags & DirtyClipPath )
              mTarget->setClipPath( state.clipPath(), Qt::IntersectClip );
          }
        }
      }

      void drawPath( const QPainterPath &path ) override { mTarget->drawPath( path ); }
      void drawRects( const QRectF *rects, int count ) override { mTarget->drawRects( rects, count ); }
      void drawLines( const QLineF *lines, int count ) override { mTarget->drawLines( lines, count ); }
      void drawEllipse( const QRectF &rect ) override { mTarget->drawEllipse( rect ); }
      void drawPoints( const QPointF *points, int count ) override { mTarget->drawPoints( points, count ); }
      void drawPolygon( const QPointF *points, int count, PolygonDrawMode mode ) override
      {
        // The mode carries the fill rule. A polyline is neither closed nor filled, so it needs its
        // own call.
        switch ( mode )
        {
          case PolylineMode:
            mTarget->drawPolyline( points, count );
            break;
          case ConvexMode:
            mTarget->drawConvexPolygon( points, count );
            break;
          case WindingMode:
            mTarget->drawPolygon( points, count, Qt::WindingFill );
            break;
          case OddEvenMode:
            mTarget->drawPolygon( points, count, Qt::OddEvenFill );
            break;
        }
      }
      void drawPixmap( const QRectF &rect, const QPixmap &pixmap, const QRectF &source ) override { mTarget->drawPixmap( rect, pixmap, source ); }
      void drawTiledPixmap( const QRectF &rect, const QPixmap &pixmap, const QPointF &offset ) override { mTarget->drawTiledPixmap( rect, pixmap, offset ); }
      void drawImage( const QRectF &rect, const QImage &image, const QRectF &source, Qt::ImageConversionFlags flags ) override
      {
        mTarget->drawImage( rect, image, source, flags );
      }

      void drawTextItem( const QPointF &position, const QTextItem &item ) override
      {
        // A line whose baseline lies above or below the text clip belongs to the frame before
        // or after (breaks fall between lines): drawn here it would show twice where the
        // output keeps no clip.
        const double baseline = mTransform.map( position ).y();
        if ( mTextClip.isValid() && ( baseline < mTextClip.top() || baseline > mTextClip.bottom() ) )
          return;
        if ( mOutlines )
        {
          // the base class fills the outlines of the item's glyphs through drawPath()
          QPaintEngine::drawTextItem( position, item );
          return;
        }
        // a pixel size (of the document's pixels) is written as it is; drawn ten times larger
        // and scaled down, so that the whole pixels of the size keep a tenth of a pixel
        const QFont itemFont = item.font();
        // pixelSize() is -1 for a font sized in points, which is then converted at the document's
        // resolution: 10 points at 96 dpi are 13.33 pixels. The size set below is 133, drawn at a
        // tenth as 13.3.
        const double pixels = itemFont.pixelSize() > 0 ? itemFont.pixelSize() : itemFont.pointSizeF() * mDocumentDpi / 72.0;
        QFont font( itemFont );
        font.setPixelSize( std::max( 1, static_cast<int>( std::lround( pixels * 10 ) ) ) );
        mTarget->save();
        mTarget->setFont( font );
        // Moving to the baseline start before scaling keeps the position itself from being scaled,
        // so the text can be drawn at the origin.
        mTarget->translate( position );
        mTarget->scale( 0.1, 0.1 );
        mTarget->drawText( QPointF( 0, 0 ), item.text() );
        mTarget->restore();
      }

    private:
      QPainter *mTarget = nullptr;
      bool mOutlines = false;
      double mDocumentDpi = 96.0;
      QRectF mTextClip;
      QTransform mTransform;
      QTransform mBaseTransform;
      bool mBaseClipping = false;
      QPainterPath mBaseClip;
      double mBaseOpacity = 1.0;
  };

  class TextForwardingDevice : public QPaintDevice
  {
    public:
      TextForwardingDevice( QPainter *target, bool outlines, double documentDpi, const QRectF &textClip )
        : mEngine( target, outlines, documentDpi, textClip )
        , mDocumentDpi( documentDpi )
      {}
      // paintEngine() is const but hands out a modifiable engine, which is why mEngine is mutable.
      QPaintEngine *paintEngine() const override { return &mEngine; }

    protected:
      int metric( PaintDeviceMetric metric ) const override
      {
        switch ( metric )
        {
          case PdmWidth:
          case PdmHeight:
            return 1 << 24;
          case PdmWidthMM:
          case PdmHeightMM:
            // The size in millimetres must agree with the pixel size and resolution: 16777216
            // pixels at 96 dpi are about 4438971 mm.
            return static_cast<int>( ( 1 << 24 ) / mDocumentDpi * 25.4 );
          case PdmNumColors:
            return INT_MAX;
          case PdmDepth:
            return 32;
          case PdmDpiX:
          case PdmDpiY:
          case PdmPhysicalDpiX:
          case PdmPhysicalDpiY:
            return static_cast<int>( std::lround( mDocumentDpi ) );
          case PdmDevicePixelRatio:
            return 1;
          case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the same scale to get the fractional pixel ratio, so the
            // ratio is 1 here too.
            return static_cast<int>( devicePixelRatioFScale() );
        }
        return 0;
      }

    private:
      mutable TextForwardingEngine mEngine;
      double mDocumentDpi = 96.0;
  };
}

void VlmLayoutUtils::drawTextDocument( QPainter *painter, const QTextDocument &document, const QAbstractTextDocumentLayout::PaintContext &context,
                                       bool outlines, double documentDpi, const QRectF &textClip )
{
  if ( !painter || !painter->isActive() )
    return;
  // The device is declared before the painter that uses it and so outlives it.
  TextForwardingDevice device( painter, outlines, documentDpi, textClip );
  QPainter forwarding( &device );
  // A new QPainter starts with default settings, so the caller's hints, pen and font are copied
  // for content that sets none of its own.
  forwarding.setRenderHints( painter->renderHints() );
  forwarding.setPen( painter->pen() );
  forwarding.setFont( painter->font() );
  document.documentLayout()->draw( &forwarding, context );
  forwarding.end();
}

void VlmLayoutUtils::drawTextOutlines( QPainter *painter, const QRectF &rectangle, int flags, const QString &text, const QFont &font, const QColor &color )
{
  if ( !painter || !painter->isActive() || text.isEmpty() )
    return;
  // laid out as QPainter::drawText() does: paragraphs at the line breaks, each line aligned
  // in the rectangle's width, the whole block aligned in its height
  QTextOption option;
  option.setWrapMode( flags & Qt::TextWordWrap ? QTextOption::WordWrap : QTextOption::ManualWrap );
  option.setAlignment( Qt::Alignment( flags & Qt::AlignHorizontal_Mask ) );
  // Metrics and layouts are made for the painter's device, so that the leading and the line
  // heights share one resolution.
  const QFontMetricsF metrics( font, painter->device() );
  const double leading = metrics.leading();
  // Dropping carriage returns makes a CR LF pair count as one break. Each paragraph gets its own
  // QTextLayout, because a layout does not start a new line at a newline character.
  const QStringList paragraphs = QString( text ).replace( QChar( '\r' ), QString() ).split( QChar( '\n' ) );
  // The finished layouts are kept until the total height is known, since vertical alignment
  // depends on it.
  std::vector<std::unique_ptr<QTextLayout>> layouts;
  double height = 0;
  bool firstLine = true;
  for ( const QString &paragraph : paragraphs )
  {
    auto layout = std::make_unique<QTextLayout>( paragraph, font, painter->device() );
    layout->setTextOption( option );
    layout->beginLayout();
    while ( true )
    {
      QTextLine line = layout->createLine();
      if ( !line.isValid() )
        break;
      // The width has to be set first: it decides how much text the line takes, and the height
      // read below depends on that.
      line.setLineWidth( rectangle.width() );
      // Leading goes between lines, also across paragraphs, but not above the first. Three lines
      // of height 20 with a leading of 2 start at 0, 22 and 44 and total 64.
      if ( !firstLine )
        height += leading;
      line.setPosition( QPointF( 0, height ) );
      height += line.height();
      firstLine = false;
    }
    layout->endLayout();
    layouts.push_back( std::move( layout ) );
  }
  // Without a vertical flag the block stays at the top. In a rectangle 100 high, a block of 64
  // moves down 18 when centred and 36 at the bottom; a taller block gets a negative shift and
  // sticks out.
  double top = rectangle.top();
  if ( flags & Qt::AlignVCenter )
    top += ( rectangle.height() - height ) / 2.0;
  else if ( flags & Qt::AlignBottom )
    top += rectangle.height() - height;
  QPainterPath path;
  for ( const std::unique_ptr<QTextLayout> &layout : layouts )
    addGlyphOutlines( path, *layout, QPointF( rectangle.left(), top ) );
  fillOutlines( painter, path, color );
}

void VlmLayoutUtils::drawTextOutlines( QPainter *painter, QPointF position, const QString &text, const QFont &font, const QColor &color )
{
  if ( !painter || !painter->isActive() || text.isEmpty() )
    return;
  QTextLayout layout( text, font, painter->device() );
  layout.beginLayout();
  // One line is created and given no width, so this overload does not wrap text.
  QTextLine line = layout.createLine();
  layout.endLayout();
  if ( !line.isValid() )
    return;
  // Layout coordinates start at the top of the line, so the ascent is subtracted: a baseline at 70
  // with an ascent of 30 puts the layout's top at 40.
  QPainterPath path;
  // the position is the baseline's start, as for QPainter::drawText()
  addGlyphOutlines( path, layout, QPointF( position.x(), position.y() - line.ascent() ) );
  fillOutlines( painter, path, color );
}

QRectF VlmLayoutUtils::largestRotatedRectWithinBounds( const QRectF &originalRect, const QRectF &boundsRect, double rotation )
{
  const double originalWidth = originalRect.width();
  const double originalHeight = originalRect.height();
  const double boundsWidth = boundsRect.width();
  const double boundsHeight = boundsRect.height();
  // An empty original could make the rotated size zero and the division below meaningless.
  if ( originalWidth <= 0 || originalHeight <= 0 )
    return QRectF();
  const double radians = normalizedAngle( rotation ) * M_PI / 180.0;
  // Only the sizes of the projections matter, so absolute values let one formula serve all four
  // quadrants.
  const double c = std::fabs( std::cos( radians ) );
  const double s = std::fabs( std::sin( radians ) );
  // The bounds of the rotated rectangle grow with its scale: the scale is the largest at which
  // they fit into the bounds.
  const double rotatedWidth = originalWidth * c + originalHeight * s;
  const double rotatedHeight = originalWidth * s + originalHeight * c;
  // The tighter direction decides. A 40 x 20 rectangle turned by 90 degrees measures 20 x 40; in
  // bounds of 100 x 100 the scale is min(5, 2.5) = 2.5. The result is the unrotated 100 x 50
  // rectangle, centred at (0, 25) relative to the bounds' top left corner.
  const double scale = std::min( boundsWidth / rotatedWidth, boundsHeight / rotatedHeight );
  const double width = originalWidth * scale;
  const double height = originalHeight * scale;
  return QRectF( ( boundsWidth - width ) / 2.0, ( boundsHeight - height ) / 2.0, width, height );
}

VlmLayoutItemPage::Orientation VlmLayoutUtils::decodePaperOrientation( const QString &string, bool &ok )
{
  return VlmLayoutItemPage::decodePageOrientation( string, &ok );
}

VlmMapLayer *VlmLayoutUtils::mapLayerFromString( const QString &string, VlmProject *project )
{
  if ( !project )
    return nullptr;
  const QMap<QString, VlmMapLayer *> layers = project->mapLayers();
  // An identifier wins over a name, and an exact name over one that differs only in case, so
  // "roads" finds the layer "roads" even when "Roads" exists. Among equal names the lowest
  // identifier wins, because QMap iterates in key order.
  if ( VlmMapLayer *byId = layers.value( string ) )
    return byId;
  for ( VlmMapLayer *layer : layers )
  {
    if ( layer->name() == string )
      return layer;
  }
  for ( VlmMapLayer *layer : layers )
  {
    if ( layer->name().compare( string, Qt::CaseInsensitive ) == 0 )
      return layer;
  }
  return nullptr;
}

double VlmLayoutUtils::scaleFactorFromItemStyle( const QStyleOptionGraphicsItem *style )
{
  // Without a style the neutral factor 1.0 is returned, which leaves sizes multiplied by it
  // unchanged.
  if ( !style )
    return 1.0;
  return style->matrix.m11();
}
