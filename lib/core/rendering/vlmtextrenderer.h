#ifndef VLMTEXTRENDERER_H
#define VLMTEXTRENDERER_H

#include "velm_core.h"
#include "vlmmapunitscale.h"
#include "vlmtextformat.h"
#include "vlmunittypes.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QStringList>

#include <vector>

class VlmRenderContext;

/**
 * Draws lines of text with a text format (text with its buffer, background shape and
 * shadow, or one component at a time) and measures text for a render context.
 */
class VELM_CORE_EXPORT VlmTextRenderer
{
  public:
    enum HAlignment
    {
      AlignLeft = 0,
      AlignCenter,
      AlignRight,
    };

    enum DrawMode
    {
      Rect = 0, //!< text within a rectangle, from its top
      Point,    //!< text from a point: the baseline of the last line
      Label,    //!< text of a label: like Point, measured without leading
    };

    enum TextPart
    {
      Text = 0,
      Buffer,
      Background,
      Shadow,
    };

    VlmTextRenderer() = default;

    /**
     * The buffer size in pixels that is always drawn as asked; larger buffers are bounded only
     * beyond twice the width and height of the device drawn on, where they cannot change the picture.
     */
    static constexpr double MAXIMUM_BUFFER_PIXELS = 500.0;

    //! The pixel size of \a size in \a unit for the context.
    static int sizeToPixel( double size, const VlmRenderContext &c, VlmUnitTypes::RenderUnit unit, const VlmMapUnitScale &mapUnitScale = VlmMapUnitScale() );

    static void drawText( const QRectF &rect, double rotation, HAlignment alignment, const QStringList &textLines, VlmRenderContext &context, const VlmTextFormat &format, bool drawAsOutlines = true );
    static void drawText( QPointF point, double rotation, HAlignment alignment, const QStringList &textLines, VlmRenderContext &context, const VlmTextFormat &format, bool drawAsOutlines = true );
    static void drawPart( const QRectF &rect, double rotation, HAlignment alignment, const QStringList &textLines, VlmRenderContext &context, const VlmTextFormat &format, TextPart part, bool drawAsOutlines = true );
    static void drawPart( QPointF origin, double rotation, HAlignment alignment, const QStringList &textLines, VlmRenderContext &context, const VlmTextFormat &format, TextPart part, bool drawAsOutlines = true );

    //! Metrics of the format's font scaled for the context.
    static QFontMetricsF fontMetrics( VlmRenderContext &context, const VlmTextFormat &format );
    //! The width of the widest line, in painter units.
    static double textWidth( const VlmRenderContext &context, const VlmTextFormat &format, const QStringList &textLines, QFontMetricsF *fontMetrics = nullptr );
    //! The height of the lines in \a mode, in painter units.
    static double textHeight( const VlmRenderContext &context, const VlmTextFormat &format, const QStringList &textLines, DrawMode mode, QFontMetricsF *fontMetrics = nullptr );

    /**
     * The outlines of the glyphs that were drawn, kept to draw the same glyphs again without
     * loading them from their fonts once more (the labels of a map share most of their
     * letters, and loading a glyph's hinted outline is the dearest part of drawing text).
     * It holds on to the fonts whose glyphs it keeps: it is meant for one rendering.
     */
    class VELM_CORE_EXPORT GlyphOutlines
    {
      public:
        GlyphOutlines() = default;
        GlyphOutlines( const GlyphOutlines & ) = delete;
        GlyphOutlines &operator=( const GlyphOutlines & ) = delete;

        /**
         * Adds the outline of one line of \a text to \a path with its baseline origin at
         * \a origin, the same outline that QPainterPath::addText() adds.
         */
        void addText( QPainterPath &path, QPointF origin, const QFont &font, const QString &text );

        //! The outline of the glyph \a index of \a raw, loaded once.
        const QPainterPath &glyph( const QRawFont &raw, quint32 index );

      private:
        struct Font
        {
          QRawFont raw;
          QHash<quint32, QPainterPath> glyphs;
        };
        std::vector<Font> mFonts;
        int mLast = -1;
    };

    /**
     * Draws the lines with the format's font \a font (already scaled) with their baseline origin at
     * \a origin (the last line's baseline) turned by \a rotation degrees clockwise. The engine
     * draws its labels through this, with \a outlines to reuse the glyphs of the labels drawn
     * before (null: every glyph is loaded from its font), and with \a lineWidths when the
     * lines were measured with \a font already (null: they are measured here).
     */
    static void drawLines( VlmRenderContext &context, const VlmTextFormat &format, const QFont &font, QPointF origin, double rotation, HAlignment alignment, const QStringList &lines, int parts = 0xF, GlyphOutlines *outlines = nullptr, const QVector<double> *lineWidths = nullptr );

    /**
     * One cluster of a curved label: the characters that its text layout shapes together
     * (a letter with its marks, a ligature, a conjunct), placed and turned as one.
     */
    struct Glyph
    {
      //! The cluster's characters, in logical order.
      QString text;
      //! The left end of the cluster on its baseline, in device coordinates.
      QPointF position;
      //! Degrees clockwise.
      double angle = 0;
      //! The shaped glyphs, placed from \a position on an unturned baseline (empty: \a text is shaped alone).
      QList<QGlyphRun> runs;
      //! Where the cluster's characters start in the label's text (clusters are written as text in this order).
      int textPosition = 0;
    };
    /**
     * Draws the clusters of a curved label (buffer first, then text), reusing the outlines of
     * \a outlines when given. Where the context keeps text as text, each cluster is a run of
     * text of its own: its shaped glyphs, or its characters on a device that writes characters
     * (SVG), in the label's logical order.
     */
    static void drawGlyphs( VlmRenderContext &context, const VlmTextFormat &format, const QFont &font, const QVector<Glyph> &glyphs, GlyphOutlines *outlines = nullptr );
};

#endif // VLMTEXTRENDERER_H
