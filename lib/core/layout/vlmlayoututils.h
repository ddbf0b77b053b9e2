#ifndef VLMLAYOUTUTILS_H
#define VLMLAYOUTUTILS_H

#include "velm_core.h"
#include "vlmlayoutitempage.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>

class VlmLayout;
class VlmLayoutItemMap;
class VlmMapLayer;
class VlmProject;
class VlmRenderContext;
class QStyleOptionGraphicsItem;

//! Utilities for layouts.
class VELM_CORE_EXPORT VlmLayoutUtils
{
  public:
    //! Rotates the point or vector (\a x, \a y) around the origin by \a angle degrees counter-clockwise.
    static void rotate( double angle, double &x, double &y );

    //! \a angle brought into 0 <= angle < 360 (or into (-360, 360) with \a allowNegative).
    static double normalizedAngle( double angle, bool allowNegative = false );

    //! \a angle snapped to the closest multiple of 45 degrees.
    static double snappedAngle( double angle );

    //! A render context for drawing \a layout on \a painter; dpi -1 takes the painter device's.
    static VlmRenderContext createRenderContextForLayout( VlmLayout *layout, QPainter *painter, double dpi = -1 );
    //! A render context for drawing \a map's content on \a painter (in pixels); dpi -1 takes the painter device's.
    static VlmRenderContext createRenderContextForMap( VlmLayoutItemMap *map, QPainter *painter, double dpi = -1 );

    //! Resizes \a rectToResize in place so that it keeps its relative place when \a boundsBefore becomes \a boundsAfter.
    static void relativeResizeRect( QRectF &rectToResize, const QRectF &boundsBefore, const QRectF &boundsAfter );

    //! \a position in the range \a beforeMin..\a beforeMax scaled into \a afterMin..\a afterMax.
    static double relativePosition( double position, double beforeMin, double beforeMax, double afterMin, double afterMax );

    //! A copy of \a font whose point size is set in pixels, upscaled by the font work-around scale.
    static QFont scaledFontPixelSize( const QFont &font );

    static double fontAscentMM( const QFont &font );
    static double fontDescentMM( const QFont &font );
    //! Ascent + descent + 1 (for the baseline).
    static double fontHeightMM( const QFont &font );
    static double fontHeightCharacterMM( const QFont &font, QChar character );
    static double textWidthMM( const QFont &font, const QString &text );
    static double textHeightMM( const QFont &font, const QString &text, double multiLineHeight = 1.0 );

    /**
     * Draws \a text at \a position (millimetres) with \a font; an invalid \a color keeps the pen colour.
     * With \a asOutlines the letters are drawn as filled outlines instead of text.
     */
    static void drawText( QPainter *painter, QPointF position, const QString &text, const QFont &font, const QColor &color = QColor(), bool asOutlines = false );
    static void drawText( QPainter *painter, const QRectF &rectangle, const QString &text, const QFont &font, const QColor &color = QColor(),
                          Qt::AlignmentFlag halignment = Qt::AlignLeft, Qt::AlignmentFlag valignment = Qt::AlignTop, int flags = Qt::TextWordWrap, bool asOutlines = false );

    /**
     * Whether text that \a layout's items draw with \a painter goes out as outlines: when the
     * layout's text format asks for outlines and the painter draws a vector document (PDF, SVG),
     * where text and outlines differ.
     */
    static bool textAsOutlines( const QPainter *painter, const VlmLayout *layout );
    //! Whether \a context asks for outlines and its painter draws a vector document.
    static bool textAsOutlines( const VlmRenderContext &context );

    /**
     * Fills the outlines of \a text laid out in \a rectangle with \a font as QPainter::drawText()
     * lays it out for the alignment and wrapping \a flags, in \a color (invalid: the pen's).
     */
    static void drawTextOutlines( QPainter *painter, const QRectF &rectangle, int flags, const QString &text, const QFont &font, const QColor &color = QColor() );
    //! Fills the outlines of \a text with its baseline starting at \a position.
    static void drawTextOutlines( QPainter *painter, QPointF position, const QString &text, const QFont &font, const QColor &color = QColor() );

    /**
     * Draws the layout of \a document with \a painter, as its document layout draws it, but with
     * its text as the outlines of the glyphs it laid out when \a outlines is true, or otherwise
     * as text in fonts sized in pixels of the document (laid out for \a documentDpi), which every
     * vector writer states at their true size. With a valid \a textClip (document coordinates),
     * lines whose baseline lies outside it are left out: for outputs that keep no clip.
     */
    static void drawTextDocument( QPainter *painter, const QTextDocument &document, const QAbstractTextDocumentLayout::PaintContext &context,
                                  bool outlines, double documentDpi, const QRectF &textClip = QRectF() );

    //! The largest scaled version of \a originalRect that fits within \a boundsRect when rotated by \a rotation degrees.
    static QRectF largestRotatedRectWithinBounds( const QRectF &originalRect, const QRectF &boundsRect, double rotation );

    //! Decodes a paper orientation name; \a ok tells whether it was one.
    static VlmLayoutItemPage::Orientation decodePaperOrientation( const QString &string, bool &ok );

    //! Resolves \a string to a layer of \a project by id, then by exact name, then by name ignoring case.
    static VlmMapLayer *mapLayerFromString( const QString &string, VlmProject *project );

    //! The scale factor carried by a graphics item style option.
    static double scaleFactorFromItemStyle( const QStyleOptionGraphicsItem *style );
};

#endif // VLMLAYOUTUTILS_H
