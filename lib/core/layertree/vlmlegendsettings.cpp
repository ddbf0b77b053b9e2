/*
 * Holds the default look of a legend and does its text measuring and drawing in millimetres. Fonts
 * are enlarged by FONT_WORKAROUND_SCALE and set in whole pixels; measured values are divided by
 * that factor, and drawing scales the painter down by it. Both go through scaledFontPixelSize, so
 * measured and painted text agree. Without a GUI application the measures are zero and nothing is
 * drawn.
 */
#include "vlmlegendsettings.h"
#include "vlmlayoututils.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRectF>

VlmLegendSettings::VlmLegendSettings()
  : mTitle( QObject::tr( "Legend" ) )
  , mFontColor( QColor( 0, 0, 0 ) )
  , mSymbolSize( 7, 4 )
  , mWmsLegendSize( 50, 25 )
  , mRasterStrokeColor( Qt::black )
{
  rstyle( VlmLegendStyle::Title ).setMargin( VlmLegendStyle::Bottom, 3.5 );
  rstyle( VlmLegendStyle::Group ).setMargin( VlmLegendStyle::Top, 3 );
  rstyle( VlmLegendStyle::Subgroup ).setMargin( VlmLegendStyle::Top, 3 );
  rstyle( VlmLegendStyle::Symbol ).setMargin( VlmLegendStyle::Top, 2.5 );
  rstyle( VlmLegendStyle::SymbolLabel ).setMargin( VlmLegendStyle::Top, 2 );
  rstyle( VlmLegendStyle::SymbolLabel ).setMargin( VlmLegendStyle::Left, 2 );
  // The size is changed on a copy of the font, which has to be stored back to take effect.
  QFont titleFont = rstyle( VlmLegendStyle::Title ).font();
  titleFont.setPointSizeF( 16.0 );
  rstyle( VlmLegendStyle::Title ).setFont( titleFont );
  QFont groupFont = rstyle( VlmLegendStyle::Group ).font();
  groupFont.setPointSizeF( 14.0 );
  rstyle( VlmLegendStyle::Group ).setFont( groupFont );
  QFont subgroupFont = rstyle( VlmLegendStyle::Subgroup ).font();
  subgroupFont.setPointSizeF( 12.0 );
  rstyle( VlmLegendStyle::Subgroup ).setFont( subgroupFont );
  QFont labelFont = rstyle( VlmLegendStyle::SymbolLabel ).font();
  labelFont.setPointSizeF( 12.0 );
  rstyle( VlmLegendStyle::SymbolLabel ).setFont( labelFont );
}

// Returns a reference into the map, so setters called on the result change the stored style.
VlmLegendStyle &VlmLegendSettings::rstyle( VlmLegendStyle::Style s )
{
  return mStyleMap[s];
}

QStringList VlmLegendSettings::splitStringForWrapping( const QString &stringToSplt ) const
{
  // Splitting by an empty separator would cut the text between its characters, so it stays whole.
  // An empty text still yields one line and keeps a line's height.
  if ( mWrapChar.isEmpty() )
    return QStringList() << stringToSplt;
  return stringToSplt.split( mWrapChar );
}

QFont VlmLegendSettings::scaledFontPixelSize( const QFont &font ) const
{
  QFont scaledFont = font;
  // A font sized in pixels reports a point size of -1; it is treated as 10 points.
  const double pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
  // Adding 0.5 makes the cast below round to the nearest pixel. At a scale of 10, 12 points are
  // 4.2324 mm, so 42.824 is cut to 42.
  const double pixelSize = pixelFontSize( pointSize ) * FONT_WORKAROUND_SCALE + 0.5;
  // Qt needs a pixel size above zero, so tiny fonts are held at 1.
  scaledFont.setPixelSize( std::max( 1, static_cast<int>( pixelSize ) ) );
  return scaledFont;
}

double VlmLegendSettings::pixelFontSize( double pointSize ) const
{
  // one point is 1/72 inch: 0.3527 millimetres
  return pointSize * 0.3527;
}

//! Fonts are measured and drawn only with an application of the GUI kind; without one Qt has
//! no font database and the legend's texts are empty.
static bool fontsAvailable()
{
  // The cast also yields null when no application object exists.
  return qobject_cast<QGuiApplication *>( QCoreApplication::instance() );
}

// The point is the left end of the baseline, not the top of the text.
void VlmLegendSettings::drawText( QPainter *p, double x, double y, const QString &text, const QFont &font ) const
{
  if ( !p || !fontsAvailable() )
    return;
  const QFont textFont = scaledFontPixelSize( font );
  p->save();
  p->setFont( textFont );
  p->setPen( mFontColor );
  const double scaleFactor = 1.0 / FONT_WORKAROUND_SCALE;
  // Shrinking the painter cancels the enlarged font, so coordinates are multiplied by the same
  // factor to stay in place.
  p->scale( scaleFactor, scaleFactor );
  if ( mTextAsOutlines )
    VlmLayoutUtils::drawTextOutlines( p, QPointF( x * FONT_WORKAROUND_SCALE, y * FONT_WORKAROUND_SCALE ), text, textFont, mFontColor );
  else
    p->drawText( QPointF( x * FONT_WORKAROUND_SCALE, y * FONT_WORKAROUND_SCALE ), text );
  p->restore();
}

void VlmLegendSettings::drawText( QPainter *p, const QRectF &rect, const QString &text, const QFont &font, Qt::AlignmentFlag halignment, Qt::AlignmentFlag valignment, int flags ) const
{
  if ( !p || !fontsAvailable() )
    return;
  const QFont textFont = scaledFontPixelSize( font );
  // The whole rectangle is enlarged, so alignment and wrapping work in the same units as the font.
  const QRectF scaledRect( rect.x() * FONT_WORKAROUND_SCALE, rect.y() * FONT_WORKAROUND_SCALE,
                           rect.width() * FONT_WORKAROUND_SCALE, rect.height() * FONT_WORKAROUND_SCALE );
  p->save();
  p->setFont( textFont );
  p->setPen( mFontColor );
  const double scaleFactor = 1.0 / FONT_WORKAROUND_SCALE;
  p->scale( scaleFactor, scaleFactor );
  if ( mTextAsOutlines )
    VlmLayoutUtils::drawTextOutlines( p, scaledRect, halignment | valignment | flags, text, textFont, mFontColor );
  else
    p->drawText( scaledRect, halignment | valignment | flags, text );
  p->restore();
}

// Measures the text as a single line; callers split wrapped text first and take the widest part.
double VlmLegendSettings::textWidthMillimeters( const QFont &font, const QString &text ) const
{
  if ( !fontsAvailable() )
    return 0;
  const QFontMetricsF fontMetrics( scaledFontPixelSize( font ) );
  return fontMetrics.horizontalAdvance( text ) / FONT_WORKAROUND_SCALE;
}

// The height of this character's own bounding box, so it varies with the character.
// VlmLegendRenderer passes the digit 0 to get a uniform line height.
double VlmLegendSettings::fontHeightCharacterMM( const QFont &font, QChar c ) const
{
  if ( !fontsAvailable() )
    return 0;
  const QFontMetricsF fontMetrics( scaledFontPixelSize( font ) );
  return fontMetrics.boundingRect( c ).height() / FONT_WORKAROUND_SCALE;
}

double VlmLegendSettings::fontAscentMillimeters( const QFont &font ) const
{
  if ( !fontsAvailable() )
    return 0;
  const QFontMetricsF fontMetrics( scaledFontPixelSize( font ) );
  return fontMetrics.ascent() / FONT_WORKAROUND_SCALE;
}

// VlmLegendRenderer adds this to the line spacing, which leaves room below the baseline for
// letters such as g before the next line.
double VlmLegendSettings::fontDescentMillimeters( const QFont &font ) const
{
  if ( !fontsAvailable() )
    return 0;
  const QFontMetricsF fontMetrics( scaledFontPixelSize( font ) );
  return fontMetrics.descent() / FONT_WORKAROUND_SCALE;
}
