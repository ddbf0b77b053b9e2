/*
 * Draws a map scale as "1:n" text and works out the box it needs. Both methods get their string
 * from scaleText() and measure it with the same text format, so the box fits what is drawn.
 */
#include "vlmnumericscalebarrenderer.h"
#include "vlmrendercontext.h"

#include <QLocale>
#include <QPainter>
#include <cmath>

namespace
{
  QString scaleText( double scale )
  {
    // The C locale leaves out group separators by default, hence the reset of its options. A scale
    // of 24999.6 is rounded to 25000 and gives "1:25,000".
    QLocale locale = QLocale::c();
    locale.setNumberOptions( QLocale::DefaultNumberOptions );
    // Thousands are grouped: "1:25,000".
    return QStringLiteral( "1:%1" ).arg( locale.toString( static_cast<qlonglong>( std::round( scale ) ) ) );
  }
}

QString VlmNumericScaleBarRenderer::name() const
{
  return QStringLiteral( "Numeric" );
}

QSizeF VlmNumericScaleBarRenderer::calculateBoxSize( const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const
{
  const QSizeF text = textExtentMm( settings.textFormat(), scaleText( scaleContext.scale ) );
  // A text 5 mm high with a space of 1 mm needs 5 * 1.3 + 2 = 8.5 mm.
  return QSizeF( text.width() + 2 * settings.boxContentSpace(), text.height() * 1.3 + 2 * settings.boxContentSpace() );
}

void VlmNumericScaleBarRenderer::draw( VlmRenderContext &context, const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const
{
  if ( !context.painter() )
    return;
  const QString text = scaleText( scaleContext.scale );
  const QSizeF extent = textExtentMm( settings.textFormat(), text );
  // Without a given width the box is just text plus spaces, and the three alignments yield the
  // same x.
  const double boxWidth = scaleContext.size.width() > 0 ? scaleContext.size.width() : calculateBoxSize( settings, scaleContext ).width();
  double x = settings.boxContentSpace();
  if ( settings.alignment() == VlmScaleBarSettings::AlignMiddle )
    x = ( boxWidth - extent.width() ) / 2.0;
  else if ( settings.alignment() == VlmScaleBarSettings::AlignRight )
    x = boxWidth - settings.boxContentSpace() - extent.width();
  drawText( context, settings.textFormat(), QPointF( x, settings.boxContentSpace() + extent.height() ), text, false );
}
