/*
 * Draws a text label, either as plain text through QPainter or as HTML through a QTextDocument,
 * and measures the text so that the item can be fitted to it. currentText() evaluates the
 * expressions in the stored text afresh for each drawing and measurement. sizeForText() and draw()
 * reserve the same space for margins and frame and both work with enlarged fonts, so a change to
 * one needs the matching change in the other. Margins and the item's rectangle are in layout
 * units, font sizes are converted through millimetres, and painting is in pixels.
 */
#include "vlmlayoutitemlabel.h"
#include "vlmlayoututils.h"
#include "vlmapplication.h"
#include "vlmdistancearea.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmlayout.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

#include <QAbstractTextDocumentLayout>
#include <QDomDocument>
#include <QFontMetricsF>
#include <QTextDocument>
#include <cmath>

namespace
{
  // Text is laid out this many times larger than drawn: fonts are hinted for whole pixels.
  constexpr double FONT_SCALE = 10.0;
  // Points per millimetre.
  constexpr double POINTS_TO_MM = 25.4 / 72.0;
}

VlmLayoutItemLabel::VlmLayoutItemLabel( VlmLayout *layout )
  : VlmLayoutItem( layout )
  , mDistanceArea( new VlmDistanceArea() )
{
  mFont.setPointSizeF( 10.0 );
  // The distance area is passed to the expressions in currentText(), so lengths and areas they
  // compute follow the project's CRS and ellipsoid.
  if ( mLayout && mLayout->project() )
  {
    mDistanceArea->setSourceCrs( mLayout->project()->crs(), mLayout->project()->transformContext() );
    mDistanceArea->setEllipsoid( mLayout->project()->ellipsoid() );
  }
  // Covers size and position changes made by the base class, which do not pass through the setters
  // here.
  connect( this, &VlmLayoutItem::sizePositionChanged, this, [this] { updateBoundingRect(); } );
}

VlmLayoutItemLabel::~VlmLayoutItemLabel() = default;

VlmLayoutItemLabel *VlmLayoutItemLabel::create( VlmLayout *layout )
{
  return new VlmLayoutItemLabel( layout );
}

int VlmLayoutItemLabel::type() const
{
  return VlmLayoutItemRegistry::LayoutLabel;
}

QIcon VlmLayoutItemLabel::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mLayoutItemLabel.svg" ) );
}

QString VlmLayoutItemLabel::displayName() const
{
  if ( !id().isEmpty() )
    return id();
  if ( mMode == ModeHtml )
    return tr( "<HTML Label>" );
  // The first line of the text, shortened.
  QString text = mText.section( '\n', 0, 0 );
  // The raw text is used, so expressions appear unevaluated. A text that starts with a line break
  // has an empty first line and gets the generic name.
  if ( text.isEmpty() )
    return tr( "<Label>" );
  // A first line of 30 characters is cut to its first 25, runs of white space in them are
  // collapsed, and an ellipsis is added.
  if ( text.length() > 25 )
    text = tr( "%1…" ).arg( text.left( 25 ).simplified() );
  return text;
}

void VlmLayoutItemLabel::setText( const QString &text )
{
  mText = text;
  update();
  emit changed();
}

QString VlmLayoutItemLabel::currentText() const
{
  const VlmExpressionContext context = createExpressionContext();
  return VlmExpression::replaceExpressionText( mText, &context, mDistanceArea.get() );
}

void VlmLayoutItemLabel::setMode( Mode mode )
{
  mMode = mode;
  update();
}

QFont VlmLayoutItemLabel::font() const
{
  return mFont;
}

void VlmLayoutItemLabel::setFont( const QFont &font )
{
  mFont = font;
  update();
}

void VlmLayoutItemLabel::setMargin( double margin )
{
  // A margin does not resize the item: a larger one leaves less room for the text until
  // adjustSizeToText() is called.
  mMarginX = margin;
  mMarginY = margin;
  updateBoundingRect();
  update();
}

void VlmLayoutItemLabel::setMarginX( double margin )
{
  mMarginX = margin;
  updateBoundingRect();
  update();
}

void VlmLayoutItemLabel::setMarginY( double margin )
{
  mMarginY = margin;
  updateBoundingRect();
  update();
}

void VlmLayoutItemLabel::setFrameEnabled( bool drawFrame )
{
  // The base class comes first, because updateBoundingRect() reads the new frame state to decide
  // on the bleed.
  VlmLayoutItem::setFrameEnabled( drawFrame );
  updateBoundingRect();
}

void VlmLayoutItemLabel::setFrameStrokeWidth( VlmLayoutMeasurement strokeWidth )
{
  VlmLayoutItem::setFrameStrokeWidth( strokeWidth );
  updateBoundingRect();
}

void VlmLayoutItemLabel::refresh()
{
  VlmLayoutItem::refresh();
  if ( mLayout && mLayout->project() )
  {
    // Set again on each refresh, since the project's CRS or ellipsoid may have changed after the
    // label was constructed.
    mDistanceArea->setSourceCrs( mLayout->project()->crs(), mLayout->project()->transformContext() );
    mDistanceArea->setEllipsoid( mLayout->project()->ellipsoid() );
  }
  update();
}

void VlmLayoutItemLabel::updateBoundingRect()
{
  const double bleed = frameEnabled() ? estimatedFrameBleed() : 0.0;
  // The frame's stroke reaches outside the rectangle, so the bounds grow on all four sides: with a
  // bleed of 0.5, a 40x10 item has bounds of 41x11. boundingRect() repeats this formula, and the
  // two must stay the same.
  const QRectF bounds = rect().adjusted( -bleed, -bleed, bleed, bleed );
  if ( bounds != mCurrentRectangle )
  {
    prepareGeometryChange();
    mCurrentRectangle = bounds;
  }
}

QRectF VlmLayoutItemLabel::boundingRect() const
{
  const double bleed = frameEnabled() ? estimatedFrameBleed() : 0.0;
  return rect().adjusted( -bleed, -bleed, bleed, bleed );
}

QFont VlmLayoutItemLabel::scaledFont( double unitsPerMm ) const
{
  QFont font = mFont;
  double sizeMm = 0;
  // QFont reports a point size of -1 when its size was set in pixels, hence the second case, which
  // counts pixels at 96 to the inch. A font of 10 points is about 3.53 mm, so 10 units per
  // millimetre give a pixel size of 35.
  if ( mFont.pointSizeF() > 0 )
    sizeMm = mFont.pointSizeF() * POINTS_TO_MM;
  else if ( mFont.pixelSize() > 0 )
    sizeMm = mFont.pixelSize() * 25.4 / 96.0;
  else
    sizeMm = 10.0 * POINTS_TO_MM;
  // The pixel size has to be a whole number of at least 1, because QFont rejects zero. Rounding
  // matters less the larger unitsPerMm is, which is why callers multiply by FONT_SCALE.
  font.setPixelSize( std::max( 1, static_cast<int>( std::round( sizeMm * unitsPerMm ) ) ) );
  return font;
}

void VlmLayoutItemLabel::prepareDocument( QTextDocument &document, const QString &text, double unitsPerMm, double textWidth ) const
{
  // The defaults are set before setHtml(), since the default style sheet applies just to HTML that
  // is inserted after it.
  document.setDocumentMargin( 0 );
  document.setDefaultFont( scaledFont( unitsPerMm ) );
  QTextOption option = document.defaultTextOption();
  option.setAlignment( mHAlignment );
  document.setDefaultTextOption( option );
  // HTML lengths in points and pixels are taken at the layout's scale.
  document.setDefaultStyleSheet( QStringLiteral( "body { color: %1; }" ).arg( mFontColor.name() ) );
  document.setHtml( text );
  // A width of zero or less, such as the -1 from sizeForText(), leaves the lines unwrapped.
  if ( textWidth > 0 )
    document.setTextWidth( textWidth );
}

QSizeF VlmLayoutItemLabel::sizeForText() const
{
  const double mmToLayout = mLayout ? 1.0 / VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), 96.0 ) : 1.0;
  const QString text = currentText();
  QSizeF textMm;
  if ( mMode == ModeHtml )
  {
    QTextDocument document;
    prepareDocument( document, text, FONT_SCALE, -1 );
    // The ideal width is what the text really takes up, so size() then reports a tight width
    // together with the height at that width.
    document.setTextWidth( document.idealWidth() );
    textMm = document.size() / FONT_SCALE;
  }
  else
  {
    const QFontMetricsF metrics( scaledFont( FONT_SCALE ) );
    const QStringList lines = text.split( '\n' );
    double width = 0;
    for ( const QString &line : lines )
      width = std::max( width, metrics.horizontalAdvance( line ) );
    // The first line counts its ascent and descent, and each further line adds one line spacing.
    // With an ascent of 28, a descent of 7 and a spacing of 36, three lines take 35 + 72 = 107, or
    // 10.7 mm. Empty text splits into one empty line and so keeps the height of a line.
    const double height = metrics.ascent() + metrics.descent() + ( lines.size() - 1 ) * metrics.lineSpacing();
    textMm = QSizeF( width / FONT_SCALE, height / FONT_SCALE );
  }
  const double bleed = frameEnabled() ? estimatedFrameBleed() : 0.0;
  // Margins and bleed count on both sides: with margins of 2 and a bleed of 0.5, a text of 30x10.7
  // needs an item of 35x15.7.
  return QSizeF( textMm.width() * mmToLayout + 2 * mMarginX + 2 * bleed, textMm.height() * mmToLayout + 2 * mMarginY + 2 * bleed );
}

void VlmLayoutItemLabel::adjustSizeToText()
{
  const QSizeF size = sizeForText();
  // The top left corner stays where it is, whatever the reference point.
  attemptSetSceneRect( QRectF( pos(), size ) );
  update();
}

void VlmLayoutItemLabel::draw( VlmLayoutItemRenderContext &context )
{
  QPainter *painter = context.renderContext().painter();
  if ( !painter )
    return;
  // The scale factor is in pixels per millimetre, so about 11.81 gives 300 dpi.
  const double dpi = context.renderContext().scaleFactor() * 25.4;
  const double layoutToMm = mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), dpi ) : 1.0;
  const double toPixels = context.renderContext().scaleFactor() * layoutToMm;
  const double pixelsPerMm = context.renderContext().scaleFactor();

  const double bleed = frameEnabled() ? estimatedFrameBleed() : 0.0;
  // What remains for the text inside margins and frame, in pixels. A 40x10 label with margins of 2
  // and a bleed of 0.5 leaves 35x5, starting at (2.5, 2.5) before conversion.
  const QRectF area( ( mMarginX + bleed ) * toPixels, ( mMarginY + bleed ) * toPixels,
                     ( rect().width() - 2 * ( mMarginX + bleed ) ) * toPixels, ( rect().height() - 2 * ( mMarginY + bleed ) ) * toPixels );
  // Margins that use up the whole item leave no room, so nothing is drawn.
  if ( area.width() <= 0 || area.height() <= 0 )
    return;
  const QString text = currentText();

  painter->save();
  // Set before the scaling, as it is in unenlarged pixels. It covers the whole item, so
  // overflowing text may run into the margin but is cut at the item's edge.
  painter->setClipRect( QRectF( 0, 0, rect().width() * toPixels, rect().height() * toPixels ) );
  // Cancels the enlargement of font and area below. At 300 dpi a 10 point font is 41.67 pixels
  // high: laid out at 417 and shrunk tenfold it comes out at 41.7, where a direct size would be
  // rounded to 42.
  painter->scale( 1.0 / FONT_SCALE, 1.0 / FONT_SCALE );
  const QRectF scaled( area.x() * FONT_SCALE, area.y() * FONT_SCALE, area.width() * FONT_SCALE, area.height() * FONT_SCALE );
  if ( mMode == ModeHtml )
  {
    QTextDocument document;
    prepareDocument( document, text, pixelsPerMm * FONT_SCALE, scaled.width() );
    double y = scaled.y();
    const double height = document.size().height();
    // QTextDocument has no vertical alignment, so the start is shifted by hand: in an area 500
    // high, a document 300 high moves down by 100 when centred and by 200 at the bottom. A centred
    // document taller than the area overflows equally above and below.
    if ( mVAlignment == Qt::AlignVCenter )
      y += ( scaled.height() - height ) / 2.0;
    else if ( mVAlignment == Qt::AlignBottom )
      y += scaled.height() - height;
    painter->translate( scaled.x(), y );
    QAbstractTextDocumentLayout::PaintContext paintContext;
    paintContext.palette.setColor( QPalette::Text, mFontColor );
    paintContext.clip = QRectF( 0, 0, scaled.width(), scaled.height() );
    if ( VlmLayoutUtils::textAsOutlines( painter, mLayout ) )
      VlmLayoutUtils::drawTextDocument( painter, document, paintContext, true, pixelsPerMm * FONT_SCALE * 25.4 );
    else
      document.documentLayout()->draw( painter, paintContext );
  }
  else
  {
    painter->setFont( scaledFont( pixelsPerMm * FONT_SCALE ) );
    painter->setPen( mFontColor );
    if ( VlmLayoutUtils::textAsOutlines( painter, mLayout ) )
      VlmLayoutUtils::drawTextOutlines( painter, scaled, mHAlignment | mVAlignment | Qt::TextWordWrap, text, painter->font(), mFontColor );
    else
      painter->drawText( scaled, mHAlignment | mVAlignment | Qt::TextWordWrap, text );
  }
  painter->restore();
}

bool VlmLayoutItemLabel::writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext & ) const
{
  element.setAttribute( QStringLiteral( "htmlState" ), static_cast<int>( mMode ) );
  element.setAttribute( QStringLiteral( "labelText" ), mText );
  element.setAttribute( QStringLiteral( "marginX" ), QString::number( mMarginX ) );
  element.setAttribute( QStringLiteral( "marginY" ), QString::number( mMarginY ) );
  element.setAttribute( QStringLiteral( "halign" ), mHAlignment );
  element.setAttribute( QStringLiteral( "valign" ), mVAlignment );
  QDomElement fontElement = document.createElement( QStringLiteral( "LabelFont" ) );
  fontElement.setAttribute( QStringLiteral( "description" ), mFont.toString() );
  element.appendChild( fontElement );
  QDomElement colorElement = document.createElement( QStringLiteral( "FontColor" ) );
  colorElement.setAttribute( QStringLiteral( "red" ), mFontColor.red() );
  colorElement.setAttribute( QStringLiteral( "green" ), mFontColor.green() );
  colorElement.setAttribute( QStringLiteral( "blue" ), mFontColor.blue() );
  colorElement.setAttribute( QStringLiteral( "alpha" ), mFontColor.alpha() );
  element.appendChild( colorElement );
  return true;
}

bool VlmLayoutItemLabel::readPropertiesFromElement( const QDomElement &element, const QDomDocument &, const VlmReadWriteContext & )
{
  // Any number other than that of ModeHtml falls back to ModeFont, so an unknown value cannot end
  // up in mMode.
  mMode = element.attribute( QStringLiteral( "htmlState" ) ).toInt() == ModeHtml ? ModeHtml : ModeFont;
  mText = element.attribute( QStringLiteral( "labelText" ) );
  mMarginX = element.attribute( QStringLiteral( "marginX" ), QStringLiteral( "0" ) ).toDouble();
  mMarginY = element.attribute( QStringLiteral( "marginY" ), QStringLiteral( "0" ) ).toDouble();
  mHAlignment = static_cast<Qt::AlignmentFlag>( element.attribute( QStringLiteral( "halign" ), QString::number( Qt::AlignLeft ) ).toInt() );
  mVAlignment = static_cast<Qt::AlignmentFlag>( element.attribute( QStringLiteral( "valign" ), QString::number( Qt::AlignTop ) ).toInt() );
  const QDomElement fontElement = element.firstChildElement( QStringLiteral( "LabelFont" ) );
  // Without this element the label keeps the font it already has, and the same goes for the colour
  // below.
  if ( !fontElement.isNull() )
    mFont.fromString( fontElement.attribute( QStringLiteral( "description" ) ) );
  const QDomElement colorElement = element.firstChildElement( QStringLiteral( "FontColor" ) );
  // A missing alpha reads as 255, so a colour stored without one is opaque.
  if ( !colorElement.isNull() )
    mFontColor = QColor( colorElement.attribute( QStringLiteral( "red" ), QStringLiteral( "0" ) ).toInt(),
                         colorElement.attribute( QStringLiteral( "green" ), QStringLiteral( "0" ) ).toInt(),
                         colorElement.attribute( QStringLiteral( "blue" ), QStringLiteral( "0" ) ).toInt(),
                         colorElement.attribute( QStringLiteral( "alpha" ), QStringLiteral( "255" ) ).toInt() );
  // The fields were assigned without their setters, so the bounds are brought up to date once at
  // the end.
  updateBoundingRect();
  return true;
}
