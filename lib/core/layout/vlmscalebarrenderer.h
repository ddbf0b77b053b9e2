#ifndef VLMSCALEBARRENDERER_H
#define VLMSCALEBARRENDERER_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmscalebarsettings.h"

#include <QList>
#include <QSizeF>

class VlmRenderContext;

/**
 * Abstract base class of scale bar styles. A style draws a scale bar from its settings and a
 * scale bar context; lengths are in millimetres, drawing is in the render context's painter
 * units.
 */
class VELM_CORE_EXPORT VlmScaleBarRenderer : public VlmDeletionNotice
{
  public:
    //! The parameters of one drawing of a scale bar.
    struct ScaleBarContext
    {
      //! The width of one segment, in millimetres.
      double segmentWidth { 0.0 };
      //! The size of the scale bar's box, in millimetres.
      QSizeF size;
      //! The scale denominator of the linked map.
      double scale { 1.0 };
    };

    //! Constructor for VlmScaleBarRenderer.
    VlmScaleBarRenderer() = default;
    virtual ~VlmScaleBarRenderer() = default;

    //! The unique name of the style.
    virtual QString name() const = 0;

    //! Draws the scale bar with \a settings and \a scaleContext into \a context.
    virtual void draw( VlmRenderContext &context, const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const = 0;

    //! The box size (mm) that a scale bar with \a settings and \a scaleContext needs.
    virtual QSizeF calculateBoxSize( const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const;

  protected:
    //! Draws the labels above the segments.
    void drawDefaultLabels( VlmRenderContext &context, const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const;
    //! The text of the first label.
    QString firstLabelString( const VlmScaleBarSettings &settings ) const;
    //! The x offset of the first label, in millimetres (deprecated: use the overload with a context).
    double firstLabelXOffset( const VlmScaleBarSettings &settings ) const;
    //! The x offset of the first label, in painter units of \a context.
    double firstLabelXOffset( const VlmScaleBarSettings &settings, const VlmRenderContext &context ) const;
    //! The position (mm, from the start of the bar) of each segment.
    QList<double> segmentPositions( const ScaleBarContext &scaleContext, const VlmScaleBarSettings &settings ) const;
    //! The width (mm) of each segment.
    QList<double> segmentWidths( const ScaleBarContext &scaleContext, const VlmScaleBarSettings &settings ) const;

    //! The x (mm) at which the bar starts within the box, after alignment.
    double barStartX( const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const;
    //! The y (mm) of the top of the bar.
    static double barTopY( const VlmScaleBarSettings &settings );
    //! The total length (mm) of the bar.
    static double totalBarLength( const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext );
    //! The pen of the settings with its width converted from millimetres to painter units.
    static QPen painterPen( const VlmScaleBarSettings &settings, const VlmRenderContext &context );

    //! The text format's size in millimetres.
    static double textSizeMm( const VlmTextFormat &format );
    //! The width and ascent (mm) of \a text in \a format.
    static QSizeF textExtentMm( const VlmTextFormat &format, const QString &text );
    /**
     * Draws \a text with its baseline centre (or left end) at \a point (mm). With \a centred and
     * a \a centredLength of 0 or more, the first \a centredLength characters are centred there
     * and the rest follows them (a number on its tick, its unit after it).
     */
    static void drawText( VlmRenderContext &context, const VlmTextFormat &format, QPointF point, const QString &text, bool centred, int centredLength = -1 );
    //! A number as scale bar labels show it.
    static QString formatNumber( double value );
};

#endif // VLMSCALEBARRENDERER_H
