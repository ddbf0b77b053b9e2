/*
 * Lays HTML out in a QTextDocument and shows successive slices of it in the frames of a
 * multiframe. Content takes effect in loadHtml(), which picks the source by mode, evaluates
 * expressions, adds the user style sheet, fills the document and has the frames recalculated;
 * setHtml(), setUserStylesheet() and setContentMode() just store a value, so loadHtml() must
 * follow them. Measuring, painting and break finding first call layoutDocument(), which does
 * nothing while the first frame's width equals mLaidOutWidth. The document works in its own
 * pixels, and documentUnitsPerLayoutUnit() converts between these and layout units.
 */
#include "vlmlayoutitemhtml.h"

#include <QRegularExpression>
#include <climits>
#include <cmath>
#include "vlmapplication.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmlayout.h"
#include "vlmlayoutframe.h"
#include "vlmlayoutitem.h"
#include "vlmlayoutreportcontext.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmlayoututils.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace
{
  // Documents are laid out in pixels of a 96 dpi device.
  constexpr double DOCUMENT_DPI = 96.0;

  /**
   * A text document that loads resources (images, style sheets) from local files only: a
   * remote URL gives nothing, so a layout never reaches the network through its HTML.
   */
  class LocalTextDocument : public QTextDocument
  {
    public:
      QVariant loadResource( int type, const QUrl &name ) override
      {
        QUrl url = baseUrl().resolved( name );
        // With no base URL, as for HTML typed into the item, a relative name still has no scheme
        // here and is taken as a local path.
        if ( url.scheme().isEmpty() )
          url = QUrl::fromLocalFile( name.toString() );
        if ( !url.isLocalFile() && url.scheme() != QLatin1String( "data" ) )
          return QVariant();
        // A data URL carries its content within itself, so the base class can decode it without
        // reading a file.
        if ( url.scheme() == QLatin1String( "data" ) )
          return QTextDocument::loadResource( type, url );
        QFile file( url.toLocalFile() );
        if ( !file.open( QIODevice::ReadOnly ) )
          return QVariant();
        const QByteArray data = file.readAll();
        // Images are handed over decoded; other resources, such as style sheets, are returned as
        // UTF-8 text.
        if ( type == QTextDocument::ImageResource )
        {
          QImage image;
          image.loadFromData( data );
          return image;
        }
        return QString::fromUtf8( data );
      }
  };

}

VlmLayoutItemHtml::VlmLayoutItemHtml( VlmLayout *layout )
  : VlmLayoutMultiFrame( layout )
  , mDocument( new LocalTextDocument() )
{
  // Without a margin, document position 0 falls on the frame's edge, which the conversions in
  // render() and totalSize() count on.
  mDocument->setDocumentMargin( 0 );
  if ( layout )
  {
    // expressions see the feature of an atlas or report: the content follows it
    connect( layout->reportContext(), &VlmLayoutReportContext::changed, this, [this]
    {
      // Without expressions the content does not depend on the current feature, so a reload would
      // change nothing.
      if ( mEvaluateExpressions )
        loadHtml();
    } );
  }
}

VlmLayoutItemHtml::~VlmLayoutItemHtml() = default;

VlmLayoutItemHtml *VlmLayoutItemHtml::create( VlmLayout *layout )
{
  return new VlmLayoutItemHtml( layout );
}

int VlmLayoutItemHtml::type() const
{
  return VlmLayoutItemRegistry::LayoutHtml;
}

QIcon VlmLayoutItemHtml::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mLayoutItemHtml.svg" ) );
}

QString VlmLayoutItemHtml::fetchLocal( const QUrl &url ) const
{
  // A URL that is not local and a file that cannot be opened both give an empty string, which
  // loadHtml() shows as an empty document.
  if ( !url.isLocalFile() )
    return QString();
  QFile file( url.toLocalFile() );
  if ( !file.open( QIODevice::ReadOnly ) )
    return QString();
  return QString::fromUtf8( file.readAll() );
}

void VlmLayoutItemHtml::setUrl( const QUrl &url )
{
  // An invalid URL, which includes an empty one, leaves the present URL and content in place.
  if ( !url.isValid() )
    return;
  mUrl = url;
  loadHtml();
  emit changed();
}

void VlmLayoutItemHtml::setHtml( const QString &html )
{
  mHtml = html;
}

void VlmLayoutItemHtml::setEvaluateExpressions( bool evaluateExpressions )
{
  mEvaluateExpressions = evaluateExpressions;
  loadHtml();
  emit changed();
}

void VlmLayoutItemHtml::setUseSmartBreaks( bool useSmartBreaks )
{
  mUseSmartBreaks = useSmartBreaks;
  // The text itself is unchanged, so the frames are split anew without reading the content again.
  recalculateFrameSizes();
  emit changed();
}

void VlmLayoutItemHtml::setMaxBreakDistance( double distance )
{
  mMaxBreakDistance = distance;
  recalculateFrameSizes();
  emit changed();
}

void VlmLayoutItemHtml::setUserStylesheet( const QString &stylesheet )
{
  mUserStylesheet = stylesheet;
}

void VlmLayoutItemHtml::setUserStylesheetEnabled( bool enabled )
{
  if ( mEnableUserStylesheet == enabled )
    return;
  mEnableUserStylesheet = enabled;
  loadHtml();
  emit changed();
}

QString VlmLayoutItemHtml::displayName() const
{
  return tr( "<HTML frame>" );
}

namespace
{
  // The user style sheet overrides the page's own rules: the document gives the style sheet it
  // meets first the precedence among rules of the same specificity, so the user's sheet goes
  // first, at the start of the head when there is one.
  QString withUserStylesheet( const QString &html, const QString &stylesheet )
  {
    const QString element = QStringLiteral( "<style type=\"text/css\">" ) + stylesheet + QStringLiteral( "</style>" );
    // The optional group must start with white space, so <head> and <head lang="en"> match but
    // <header> does not. For <html><head><title> the sheet lands between <head> and <title>.
    const QRegularExpressionMatch head = QRegularExpression( QStringLiteral( "<head(\\s[^>]*)?>" ), QRegularExpression::CaseInsensitiveOption ).match( html );
    if ( head.hasMatch() )
      return html.left( head.capturedEnd() ) + element + html.mid( head.capturedEnd() );
    return element + html;
  }
}

void VlmLayoutItemHtml::loadHtml( bool, const VlmExpressionContext *context )
{
  QString content;
  if ( mContentMode == ManualHtml )
    content = mHtml;
  else
    content = fetchLocal( mUrl ); // remote content is never fetched

  // Expressions are replaced in the source text before the document parses it. A context passed by
  // the caller is used in place of the item's own.
  if ( mEvaluateExpressions && !content.isEmpty() )
  {
    const VlmExpressionContext scope = context ? *context : createExpressionContext();
    content = VlmExpression::replaceExpressionText( content, &scope );
  }

  mFetchedHtml = content;
  // Relative links resolve against the folder of the page: for /data/report/page.html, img/a.png
  // is read from /data/report/img/a.png. This has to precede setHtml(), which already loads linked
  // style sheets while parsing.
  if ( mContentMode == Url && mUrl.isLocalFile() )
    mDocument->setBaseUrl( QUrl::fromLocalFile( QFileInfo( mUrl.toLocalFile() ).absolutePath() + QLatin1Char( '/' ) ) );
  else
    mDocument->setBaseUrl( QUrl() );
  mDocument->setHtml( mEnableUserStylesheet && !mUserStylesheet.isEmpty() ? withUserStylesheet( mFetchedHtml, mUserStylesheet ) : mFetchedHtml );
  mLaidOutWidth = -1;
  recalculateFrameSizes();
  emit contentsChanged();
}

double VlmLayoutItemHtml::documentUnitsPerLayoutUnit() const
{
  // document pixels per millimetre, times millimetres per layout unit
  const double mmPerUnit = mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), DOCUMENT_DPI ) : 1.0;
  // In a layout measured in millimetres this is 96 / 25.4, about 3.78, so a frame 100 mm wide
  // gives a text width of about 378 document pixels.
  return DOCUMENT_DPI / 25.4 * mmPerUnit;
}

void VlmLayoutItemHtml::layoutDocument() const
{
  // The first frame alone decides where lines wrap; a later frame of another width shows the same
  // lines. With no frame the width is 0 and the text width becomes -1, which means no wrapping
  // limit. Because mLaidOutWidth starts at -1 rather than 0, the first call gets through even
  // then.
  const VlmLayoutFrame *first = frameCount() > 0 ? frame( 0 ) : nullptr;
  const double width = first ? first->rect().width() : 0;
  if ( width == mLaidOutWidth )
    return;
  mLaidOutWidth = width;
  mDocument->setTextWidth( width > 0 ? width * documentUnitsPerLayoutUnit() : -1 );
}

QSizeF VlmLayoutItemHtml::totalSize() const
{
  // An empty QTextDocument still has the height of one line, so empty content is answered here
  // with a zero size.
  if ( mFetchedHtml.isEmpty() )
    return QSizeF( 0, 0 );
  layoutDocument();
  const QSizeF size = mDocument->size();
  const double factor = documentUnitsPerLayoutUnit();
  return QSizeF( size.width() / factor, size.height() / factor );
}

void VlmLayoutItemHtml::render( VlmLayoutItemRenderContext &context, const QRectF &renderExtent, int )
{
  QPainter *painter = context.renderContext().painter();
  if ( !painter )
    return;
  layoutDocument();
  const double factor = documentUnitsPerLayoutUnit();
  const double mmPerUnit = mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), DOCUMENT_DPI ) : 1.0;
  // The scale factor is in painter pixels per millimetre. At 300 dpi it is about 11.81, and in a
  // millimetre layout the painter is then scaled by 11.81 / 3.78, or 3.125, which is 300 / 96.
  const double pixelsPerLayoutUnit = context.renderContext().scaleFactor() * mmPerUnit;
  painter->save();
  // painter pixels -> document pixels, with the extent's top at the frame's top
  painter->scale( pixelsPerLayoutUnit / factor, pixelsPerLayoutUnit / factor );
  // The extent is this frame's slice of the whole document in layout units. This shift comes after
  // the scaling, so it is given in document pixels: a slice starting at 200 mm moves the document
  // up by about 756.
  painter->translate( -renderExtent.left() * factor, -renderExtent.top() * factor );
  const QRectF clip( renderExtent.left() * factor, renderExtent.top() * factor, renderExtent.width() * factor, renderExtent.height() * factor );
  // Intersecting keeps a clip already set on the painter, and stops neighbouring slices from
  // showing in this frame.
  painter->setClipRect( clip, Qt::IntersectClip );
  QAbstractTextDocumentLayout::PaintContext paintContext;
  paintContext.clip = clip;
  // Text without a colour of its own takes the palette's; the default palette follows the
  // application theme, which could be light text on a dark background.
  paintContext.palette.setColor( QPalette::Text, Qt::black );
  const bool outlines = VlmLayoutUtils::textAsOutlines( context.renderContext() );
  if ( painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::SVG )
  {
    // the SVG writer keeps no clip: the lines of the frames before and after are left out
    VlmLayoutUtils::drawTextDocument( painter, *mDocument, paintContext, outlines, DOCUMENT_DPI, clip );
  }
  else if ( outlines )
    VlmLayoutUtils::drawTextDocument( painter, *mDocument, paintContext, true, DOCUMENT_DPI );
  else
    mDocument->documentLayout()->draw( painter, paintContext );
  painter->restore();
}

double VlmLayoutItemHtml::findNearbyPageBreak( double yPos )
{
  if ( !mUseSmartBreaks || mMaxBreakDistance <= 0 )
    return yPos;
  layoutDocument();
  const double factor = documentUnitsPerLayoutUnit();
  // Works in document pixels. With a target of 390 and a line running from 380 to 400, the line is
  // cut, and the best bottom is that of the line above, 380. In millimetres the break moves from
  // about 103.2 to 100.5, which is within the default distance of 10.
  const double target = yPos * factor;
  // the lowest line bottom above the break, so that no line of text is cut
  double best = -1;
  QAbstractTextDocumentLayout *layout = mDocument->documentLayout();
  bool cuts = false;
  for ( QTextBlock block = mDocument->begin(); block.isValid(); block = block.next() )
  {
    const QRectF blockRect = layout->blockBoundingRect( block );
    const QTextLayout *textLayout = block.layout();
    if ( !textLayout )
      continue;
    for ( int i = 0; i < textLayout->lineCount(); ++i )
    {
      const QTextLine line = textLayout->lineAt( i );
      // A line's y counts from the top of its block, so the block's top is added to get a document
      // position.
      const double top = blockRect.top() + line.y();
      const double bottom = top + line.height();
      if ( bottom <= target )
        best = std::max( best, bottom );
      else if ( top < target )
        cuts = true;
    }
  }
  // If the break falls between lines it is already good, and if no line ends above it there is
  // nowhere to move it.
  if ( !cuts || best < 0 )
    return yPos;
  const double candidate = best / factor;
  // Moving further than the limit would leave too large a gap at the bottom of the frame, so the
  // line is cut instead.
  if ( yPos - candidate > mMaxBreakDistance )
    return yPos;
  return candidate;
}

void VlmLayoutItemHtml::recalculateFrameSizes()
{
  // Forgetting the width makes the next layoutDocument() set the text width again even when the
  // first frame is as wide as before, for example after the content or the layout's units changed.
  mLaidOutWidth = -1;
  VlmLayoutMultiFrame::recalculateFrameSizes();
}

void VlmLayoutItemHtml::refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property )
{
  VlmLayoutMultiFrame::refreshDataDefinedProperty( property );
}

bool VlmLayoutItemHtml::writePropertiesToElement( QDomElement &elem, QDomDocument &, const VlmReadWriteContext & ) const
{
  elem.setAttribute( QStringLiteral( "contentMode" ), static_cast<int>( mContentMode ) );
  elem.setAttribute( QStringLiteral( "evaluateExpressions" ), mEvaluateExpressions ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "useSmartBreaks" ), mUseSmartBreaks ? 1 : 0 );
  // Seventeen significant digits are enough for a double to be read back exactly.
  elem.setAttribute( QStringLiteral( "maxBreakDistance" ), QString::number( mMaxBreakDistance, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "html" ), mHtml );
  elem.setAttribute( QStringLiteral( "stylesheet" ), mUserStylesheet );
  elem.setAttribute( QStringLiteral( "stylesheetEnabled" ), mEnableUserStylesheet ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "url" ), mUrl.toString() );
  return true;
}

bool VlmLayoutItemHtml::readPropertiesFromElement( const QDomElement &itemElem, const QDomDocument &, const VlmReadWriteContext & )
{
  auto flag = [&itemElem]( const char *name, bool def )
  {
    // A missing attribute takes the given default, and any text other than "0" counts as true.
    return itemElem.attribute( QLatin1String( name ), def ? QStringLiteral( "1" ) : QStringLiteral( "0" ) ) != QLatin1String( "0" );
  };
  mContentMode = static_cast<ContentMode>( itemElem.attribute( QStringLiteral( "contentMode" ), QStringLiteral( "0" ) ).toInt() );
  mEvaluateExpressions = flag( "evaluateExpressions", true );
  mUseSmartBreaks = flag( "useSmartBreaks", true );
  mMaxBreakDistance = itemElem.attribute( QStringLiteral( "maxBreakDistance" ), QStringLiteral( "10" ) ).toDouble();
  mHtml = itemElem.attribute( QStringLiteral( "html" ) );
  mUserStylesheet = itemElem.attribute( QStringLiteral( "stylesheet" ) );
  mEnableUserStylesheet = flag( "stylesheetEnabled", false );
  const QString url = itemElem.attribute( QStringLiteral( "url" ) );
  mUrl = url.isEmpty() ? QUrl() : QUrl( url );
  // The fields above are assigned directly instead of through their setters, so the content is
  // loaded just once, when all the settings it depends on are in place.
  loadHtml();
  return true;
}
