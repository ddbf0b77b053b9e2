/*
 * Supplies the measuring and labelling that scale bar styles share. Positions are worked out in
 * millimetres from the settings and the segment width, and are turned into painter units only when
 * something is drawn. The box size, the start of the bar and the labels rest on the same text
 * measurements and the same limited segment counts, so a change to one of these calculations has
 * to be matched in the others or labels will leave the box or miss their ticks.
 */
#include "vlmscalebarrenderer.h"
#include "vlmlayoututils.h"
#include "vlmrendercontext.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace
{
  // Text is laid out this many times larger than drawn: fonts are hinted for whole pixels.
  constexpr double FONT_SCALE = 10.0;

  // The most segments a scale bar draws on either side of zero: a bar of more would run far
  // off any page, and each segment is a box and a label (a count near INT_MAX would draw for
  // hours and list gigabytes of positions).
  constexpr int MAX_SEGMENTS = 1000;

  // Limits the count to 0 to MAX_SEGMENTS: -3 gives 0 and 5000 gives 1000. Lengths, positions and
  // labels must use this instead of the raw setting to agree with each other.
  int rightSegments( const VlmScaleBarSettings &settings )
  {
    return std::max( 0, std::min( settings.numberOfSegments(), MAX_SEGMENTS ) );
  }

  int leftSegments( const VlmScaleBarSettings &settings )
  {
    return std::max( 0, std::min( settings.numberOfSegmentsLeft(), MAX_SEGMENTS ) );
  }
}

double VlmScaleBarRenderer::textSizeMm( const VlmTextFormat &format )
{
  // A point is 1/72 inch and a pixel is taken as 1/96 inch, so 12 points give 12 * 25.4 / 72 =
  // 4.23 mm. Sizes in other units are returned unchanged, as millimetres.
  const double size = format.size();
  switch ( format.sizeUnit() )
  {
    case VlmUnitTypes::RenderPoints:
      return size * 25.4 / 72.0;
    case VlmUnitTypes::RenderPixels:
      return size * 25.4 / 96.0;
    case VlmUnitTypes::RenderInches:
      return size * 25.4;
    default:
      return size;
  }
}

QSizeF VlmScaleBarRenderer::textExtentMm( const VlmTextFormat &format, const QString &text )
{
  // Fonts need the GUI application: without one, text takes no room.
  if ( !qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    return QSizeF( 0, 0 );
  QFont font = format.font();
  // Pixel sizes are whole numbers and must be above zero. Text of 4.23 mm is measured with a 42
  // pixel font and the result divided by 10, which loses far less than rounding to 4 would.
  font.setPixelSize( std::max( 1, static_cast<int>( std::round( textSizeMm( format ) * FONT_SCALE ) ) ) );
  const QFontMetricsF metrics( font );
  // The height is the ascent only, so parts of letters below the baseline are not counted.
  return QSizeF( metrics.horizontalAdvance( text ) / FONT_SCALE, metrics.ascent() / FONT_SCALE );
}

void VlmScaleBarRenderer::drawText( VlmRenderContext &context, const VlmTextFormat &format, QPointF point, const QString &text, bool centred, int centredLength )
{
  QPainter *painter = context.painter();
  if ( !painter || text.isEmpty() || !qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    return;
  const double pixelsPerMm = context.scaleFactor();
  QFont font = format.font();
  font.setPixelSize( std::max( 1, static_cast<int>( std::round( textSizeMm( format ) * pixelsPerMm * FONT_SCALE ) ) ) );
  const QFontMetricsF metrics( font );
  // Coordinates are enlarged by FONT_SCALE because the painter is scaled down by the same factor
  // below; the two cancel out and only the font gains precision.
  double x = point.x() * pixelsPerMm * FONT_SCALE;
  if ( centred )
    x -= metrics.horizontalAdvance( centredLength >= 0 ? text.left( centredLength ) : text ) / 2.0;
  // The scaling, font and pen set here must not reach what the caller draws next.
  painter->save();
  painter->scale( 1.0 / FONT_SCALE, 1.0 / FONT_SCALE );
  painter->setFont( font );
  painter->setPen( format.color() );
  if ( VlmLayoutUtils::textAsOutlines( context ) )
    VlmLayoutUtils::drawTextOutlines( painter, QPointF( x, point.y() * pixelsPerMm * FONT_SCALE ), text, font, format.color() );
  else
    painter->drawText( QPointF( x, point.y() * pixelsPerMm * FONT_SCALE ), text );
  painter->restore();
}

QString VlmScaleBarRenderer::formatNumber( double value )
{
  // Values within rounding error of a whole number are shown as whole, without an exponent:
  // 2.9999999999999996 gives "3" and 1e12 gives "1000000000000". Others get up to ten significant
  // digits, so 0.1 * 3 gives "0.3".
  if ( std::fabs( value - std::round( value ) ) < 1e-9 * std::max( 1.0, std::fabs( value ) ) )
    return QString::number( static_cast<qlonglong>( std::round( value ) ) );
  return QString::number( value, 'g', 10 );
}

QString VlmScaleBarRenderer::firstLabelString( const VlmScaleBarSettings &settings ) const
{
  // With left segments the bar starts at their outer end, one full segment from zero, so the first
  // label is the units of one segment.
  if ( settings.numberOfSegmentsLeft() > 0 )
    return formatNumber( settings.unitsPerSegment() );
  return QStringLiteral( "0" );
}

double VlmScaleBarRenderer::firstLabelXOffset( const VlmScaleBarSettings &settings ) const
{
  return textExtentMm( settings.textFormat(), firstLabelString( settings ) ).width() / 2.0;
}

double VlmScaleBarRenderer::firstLabelXOffset( const VlmScaleBarSettings &settings, const VlmRenderContext &context ) const
{
  return context.convertToPainterUnits( firstLabelXOffset( settings ), VlmUnitTypes::RenderMillimeters );
}

QList<double> VlmScaleBarRenderer::segmentPositions( const ScaleBarContext &scaleContext, const VlmScaleBarSettings &settings ) const
{
  QList<double> positions;
  double x = 0.0;
  // The left segments together take the width of one right segment. With a width of 20 mm, 4 left
  // and 2 right segments, the positions are 0, 5, 10, 15, 20 and 40. The check also keeps the
  // division from having a zero divisor.
  if ( leftSegments( settings ) > 0 )
  {
    const double leftWidth = scaleContext.segmentWidth / leftSegments( settings );
    for ( int i = 0; i < leftSegments( settings ); ++i )
    {
      positions << x;
      x += leftWidth;
    }
  }
  for ( int i = 0; i < rightSegments( settings ); ++i )
  {
    positions << x;
    x += scaleContext.segmentWidth;
  }
  return positions;
}

QList<double> VlmScaleBarRenderer::segmentWidths( const ScaleBarContext &scaleContext, const VlmScaleBarSettings &settings ) const
{
  // Same order and same number of entries as segmentPositions(), so the two lists can be walked by
  // one index.
  QList<double> widths;
  if ( leftSegments( settings ) > 0 )
  {
    const double leftWidth = scaleContext.segmentWidth / leftSegments( settings );
    for ( int i = 0; i < leftSegments( settings ); ++i )
      widths << leftWidth;
  }
  for ( int i = 0; i < rightSegments( settings ); ++i )
    widths << scaleContext.segmentWidth;
  return widths;
}

double VlmScaleBarRenderer::totalBarLength( const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext )
{
  const int segments = rightSegments( settings );
  // All left segments add one segment width, however many there are: 2 right segments of 20 mm
  // with 4 left ones give 60 mm.
  return scaleContext.segmentWidth * segments + ( leftSegments( settings ) > 0 ? scaleContext.segmentWidth : 0.0 );
}

double VlmScaleBarRenderer::barTopY( const VlmScaleBarSettings &settings )
{
  const VlmTextFormat &format = settings.textFormat();
  // From the top down: margin, label height, then the gap between labels and bar. The "0" stands
  // for the height of all labels.
  return settings.boxContentSpace() + textExtentMm( format, QStringLiteral( "0" ) ).height() + settings.labelBarSpace();
}

double VlmScaleBarRenderer::barStartX( const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const
{
  // The first label is centred on the start of the bar, so the bar moves in by half that label's
  // width to keep the label inside the margin.
  double x = settings.boxContentSpace() + firstLabelXOffset( settings );
  if ( scaleContext.size.width() > 0 && settings.alignment() != VlmScaleBarSettings::AlignLeft )
  {
    // Room left over in a box wider than needed: 100 mm with 70 needed leaves 30, so the bar moves
    // 15 for the middle and 30 for the right. A box that is too narrow leaves the bar at its left
    // position.
    const double spare = scaleContext.size.width() - calculateBoxSize( settings, scaleContext ).width();
    if ( spare > 0 )
      x += settings.alignment() == VlmScaleBarSettings::AlignMiddle ? spare / 2.0 : spare;
  }
  return x;
}

QPen VlmScaleBarRenderer::painterPen( const VlmScaleBarSettings &settings, const VlmRenderContext &context )
{
  QPen pen = settings.pen();
  // Changes a copy; the pen in the settings stays in millimetres.
  pen.setWidthF( context.convertToPainterUnits( pen.widthF(), VlmUnitTypes::RenderMillimeters ) );
  return pen;
}

void VlmScaleBarRenderer::drawDefaultLabels( VlmRenderContext &context, const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const
{
  if ( !context.painter() )
    return;
  const VlmTextFormat &format = settings.textFormat();
  const double x0 = barStartX( settings, scaleContext );
  const double baseline = settings.boxContentSpace() + textExtentMm( format, QStringLiteral( "0" ) ).height();

  // The distance from the start of the bar to its zero tick: one segment width if there are left
  // segments, otherwise none. With 100 units per segment, left segments, 2 right segments and the
  // unit km, the labels read 100, 0, 100, 200 km.
  double junction = 0.0;
  if ( leftSegments( settings ) > 0 )
  {
    drawText( context, format, QPointF( x0, baseline ), formatNumber( settings.unitsPerSegment() ), true );
    junction = scaleContext.segmentWidth;
  }
  drawText( context, format, QPointF( x0 + junction, baseline ), QStringLiteral( "0" ), true );
  for ( int k = 1; k <= rightSegments( settings ); ++k )
  {
    // each number is centred on its tick; the unit follows the last one
    const QString number = formatNumber( k * settings.unitsPerSegment() );
    QString label = number;
    if ( k == rightSegments( settings ) && !settings.unitLabel().isEmpty() )
      label += ' ' + settings.unitLabel();
    // Passing the number's length centres only the number, so the unit does not pull the last
    // label off its tick.
    drawText( context, format, QPointF( x0 + junction + k * scaleContext.segmentWidth, baseline ), label, true, number.size() );
  }
}

QSizeF VlmScaleBarRenderer::calculateBoxSize( const VlmScaleBarSettings &settings, const ScaleBarContext &scaleContext ) const
{
  const VlmTextFormat &format = settings.textFormat();
  // the last label reaches half its number's width beyond the last tick, and its unit further
  const QString number = formatNumber( rightSegments( settings ) * settings.unitsPerSegment() );
  const QString last = settings.unitLabel().isEmpty() ? number : number + ' ' + settings.unitLabel();
  // For a number 6 mm wide and 14 mm with its unit, the label reaches 14 - 6 / 2 = 11 mm beyond
  // the last tick.
  const double lastReach = textExtentMm( format, last ).width() - textExtentMm( format, number ).width() / 2.0;
  const double width = 2 * settings.boxContentSpace() + firstLabelXOffset( settings ) + totalBarLength( settings, scaleContext ) + lastReach;
  // The line width is added to the bar's height, as the outline reaches half a line beyond the bar
  // above and below.
  const double height = barTopY( settings ) + settings.height() + settings.lineWidth() + settings.boxContentSpace();
  return QSizeF( width, height );
}
