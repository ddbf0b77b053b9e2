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
        if ( url.scheme().isEmpty() )
          url = QUrl::fromLocalFile( name.toString() );
        if ( !url.isLocalFile() && url.scheme() != QLatin1String( "data" ) )
          return QVariant();
        if ( url.scheme() == QLatin1String( "data" ) )
          return QTextDocument::loadResource( type, url );
        QFile file( url.toLocalFile() );
        if ( !file.open( QIODevice::ReadOnly ) )
          return QVariant();
        const QByteArray data = file.readAll();
        if ( type == QTextDocument::ImageResource )
        {
          QImage image;
          image.loadFromData( data );
          return image;
        }
        return QString::fromUtf8( data );
      }
  };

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
      TextForwardingEngine( QPainter *target, bool outlines, const QRectF &textClip )
        : QPaintEngine( QPaintEngine::AllFeatures )
        , mTarget( target )
        , mOutlines( outlines )
        , mTextClip( textClip )
        , mBaseTransform( target->transform() )
        , mBaseClipping( target->hasClipping() )
        , mBaseClip( target->hasClipping() ? target->clipPath() : QPainterPath() )
        , mBaseOpacity( target->opacity() )
      {}

      bool begin( QPaintDevice * ) override { return true; }
      bool end() override { return true; }
      Type type() const override { return QPaintEngine::User; }

      void updateState( const QPaintEngineState &state ) override
      {
        const DirtyFlags flags = state.state();
        if ( flags & DirtyTransform )
        {
          mTransform = state.transform();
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
          mTarget->setTransform( mBaseTransform );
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
        // The SVG writer keeps no clip: a line whose baseline lies above or below the frame's
        // share of the document belongs to the frame before or after (breaks fall between
        // lines), and drawing it here would show it twice.
        const double baseline = mTransform.map( position ).y();
        if ( baseline < mTextClip.top() || baseline > mTextClip.bottom() )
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
        const double pixels = itemFont.pixelSize() > 0 ? itemFont.pixelSize() : itemFont.pointSizeF() * DOCUMENT_DPI / 72.0;
        QFont font( itemFont );
        font.setPixelSize( std::max( 1, static_cast<int>( std::lround( pixels * 10 ) ) ) );
        mTarget->save();
        mTarget->setFont( font );
        mTarget->translate( position );
        mTarget->scale( 0.1, 0.1 );
        mTarget->drawText( QPointF( 0, 0 ), item.text() );
        mTarget->restore();
      }

    private:
      QPainter *mTarget = nullptr;
      bool mOutlines = false;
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
      TextForwardingDevice( QPainter *target, bool outlines, const QRectF &textClip )
        : mEngine( target, outlines, textClip )
      {}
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
            return static_cast<int>( ( 1 << 24 ) / DOCUMENT_DPI * 25.4 );
          case PdmNumColors:
            return INT_MAX;
          case PdmDepth:
            return 32;
          case PdmDpiX:
          case PdmDpiY:
          case PdmPhysicalDpiX:
          case PdmPhysicalDpiY:
            return static_cast<int>( DOCUMENT_DPI );
          case PdmDevicePixelRatio:
            return 1;
          case PdmDevicePixelRatioScaled:
            return static_cast<int>( devicePixelRatioFScale() );
        }
        return 0;
      }

    private:
      mutable TextForwardingEngine mEngine;
  };
}

VlmLayoutItemHtml::VlmLayoutItemHtml( VlmLayout *layout )
  : VlmLayoutMultiFrame( layout )
  , mDocument( new LocalTextDocument() )
{
  mDocument->setDocumentMargin( 0 );
  if ( layout )
  {
    // expressions see the feature of an atlas or report: the content follows it
    connect( layout->reportContext(), &VlmLayoutReportContext::changed, this, [this]
    {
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
  if ( !url.isLocalFile() )
    return QString();
  QFile file( url.toLocalFile() );
  if ( !file.open( QIODevice::ReadOnly ) )
    return QString();
  return QString::fromUtf8( file.readAll() );
}

void VlmLayoutItemHtml::setUrl( const QUrl &url )
{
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

  if ( mEvaluateExpressions && !content.isEmpty() )
  {
    const VlmExpressionContext scope = context ? *context : createExpressionContext();
    content = VlmExpression::replaceExpressionText( content, &scope );
  }

  mFetchedHtml = content;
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
  return DOCUMENT_DPI / 25.4 * mmPerUnit;
}

void VlmLayoutItemHtml::layoutDocument() const
{
  const VlmLayoutFrame *first = frameCount() > 0 ? frame( 0 ) : nullptr;
  const double width = first ? first->rect().width() : 0;
  if ( width == mLaidOutWidth )
    return;
  mLaidOutWidth = width;
  mDocument->setTextWidth( width > 0 ? width * documentUnitsPerLayoutUnit() : -1 );
}

QSizeF VlmLayoutItemHtml::totalSize() const
{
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
  const double pixelsPerLayoutUnit = context.renderContext().scaleFactor() * mmPerUnit;
  painter->save();
  // painter pixels -> document pixels, with the extent's top at the frame's top
  painter->scale( pixelsPerLayoutUnit / factor, pixelsPerLayoutUnit / factor );
  painter->translate( -renderExtent.left() * factor, -renderExtent.top() * factor );
  const QRectF clip( renderExtent.left() * factor, renderExtent.top() * factor, renderExtent.width() * factor, renderExtent.height() * factor );
  painter->setClipRect( clip, Qt::IntersectClip );
  QAbstractTextDocumentLayout::PaintContext paintContext;
  paintContext.clip = clip;
  paintContext.palette.setColor( QPalette::Text, Qt::black );
  if ( painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::SVG )
  {
    TextForwardingDevice device( painter, VlmLayoutUtils::textAsOutlines( context.renderContext() ), clip );
    QPainter forwarding( &device );
    forwarding.setRenderHints( painter->renderHints() );
    forwarding.setPen( painter->pen() );
    mDocument->documentLayout()->draw( &forwarding, paintContext );
    forwarding.end();
  }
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
      const double top = blockRect.top() + line.y();
      const double bottom = top + line.height();
      if ( bottom <= target )
        best = std::max( best, bottom );
      else if ( top < target )
        cuts = true;
    }
  }
  if ( !cuts || best < 0 )
    return yPos;
  const double candidate = best / factor;
  if ( yPos - candidate > mMaxBreakDistance )
    return yPos;
  return candidate;
}

void VlmLayoutItemHtml::recalculateFrameSizes()
{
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
  loadHtml();
  return true;
}
