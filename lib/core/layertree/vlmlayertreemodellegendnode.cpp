/*
 * Measures and paints one legend entry, a symbol with its label beside it, and gives legend nodes
 * their default behaviour. draw() lets drawSymbol() place the symbol first, then hands the
 * resulting size to drawSymbolText(), which positions the label from it. Both take their content
 * from data() and return sizes even without a context or painter, so one path serves layout and
 * painting. Hints about the map view come from the model, which is reached through the QObject
 * parent.
 */
#include "vlmlayertreemodellegendnode.h"

#include "vlmlayertreelayer.h"
#include "vlmlayertreemodel.h"
#include "vlmlegendsettings.h"
#include "vlmmaptopixel.h"
#include "vlmrendercontext.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

VlmLayerTreeModelLegendNode::VlmLayerTreeModelLegendNode( VlmLayerTreeLayer *nodeL, QObject *parent )
  : QObject( parent )
  , mLayerNode( nodeL )
{
}

VlmLayerTreeModelLegendNode::~VlmLayerTreeModelLegendNode() = default;

VlmLayerTreeModel *VlmLayerTreeModelLegendNode::model() const
{
  // Null when the parent is missing or is another kind of object, so callers must check the
  // result.
  return qobject_cast<VlmLayerTreeModel *>( parent() );
}

QVariant VlmLayerTreeModelLegendNode::decoration( const QImage &image )
{
  // QPixmap needs a GUI application; without one the plain image is passed on, and drawSymbol()
  // has a branch for it.
  if ( qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    return QPixmap::fromImage( image );
  return image;
}

Qt::ItemFlags VlmLayerTreeModelLegendNode::flags() const
{
  return Qt::ItemIsEnabled;
}

bool VlmLayerTreeModelLegendNode::setData( const QVariant &, int )
{
  return false;
}

// The caller owns the returned context and must delete it. The result is null without a model or
// while any of the three map view hints is zero, as they are initially.
VlmRenderContext *VlmLayerTreeModelLegendNode::createTemporaryRenderContext() const
{
  VlmLayerTreeModel *m = model();
  if ( !m )
    return nullptr;
  double mupp = 0, scale = 0;
  int dpi = 0;
  m->legendMapViewData( &mupp, &dpi, &scale );
  if ( qFuzzyIsNull( mupp ) || dpi == 0 || qFuzzyIsNull( scale ) )
    return nullptr;
  VlmRenderContext *context = new VlmRenderContext;
  // Converts dots per inch to dots per millimetre: 96 dpi gives about 3.78.
  context->setScaleFactor( dpi / 25.4 );
  context->setRendererScale( scale );
  context->setMapToPixel( VlmMapToPixel( mupp ) );
  return context;
}

VlmLayerTreeModelLegendNode::ItemMetrics VlmLayerTreeModelLegendNode::draw( const VlmLegendSettings &settings, ItemContext *ctx )
{
  const QFont symbolLabelFont = settings.style( VlmLegendStyle::SymbolLabel ).font();
  const double textHeight = settings.fontHeightCharacterMM( symbolLabelFont, QChar( '0' ) );
  // the symbol is centred on the first line of the label
  const double itemHeight = std::max( settings.symbolSize().height(), textHeight );

  ItemMetrics im;
  im.symbolSize = drawSymbol( settings, ctx, itemHeight );
  im.labelSize = drawSymbolText( settings, ctx, im.symbolSize );
  return im;
}

QSizeF VlmLayerTreeModelLegendNode::drawIcon( const QIcon &icon, const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const
{
  if ( icon.isNull() )
    return QSizeF();
  const QSizeF size = settings.symbolSize();
  if ( ctx && ctx->painter )
  {
    // Centres the icon vertically: an item height of 6 and an icon height of 4 shift it down by 1.
    const QRectF target( ctx->point.x(), ctx->point.y() + ( itemHeight - size.height() ) / 2, size.width(), size.height() );
    // an icon drawn at the resolution of the device, not in whole millimetres
    const QTransform t = ctx->painter->deviceTransform();
    const QRectF deviceRect = t.mapRect( target );
    // At least one pixel each way, so that a tiny target still asks for a usable pixmap.
    const QSize pixelSize( std::max( 1, qRound( deviceRect.width() ) ), std::max( 1, qRound( deviceRect.height() ) ) );
    const QPixmap pixmap = icon.pixmap( pixelSize );
    // The source is the pixmap's real size, because QIcon may return one smaller than requested.
    ctx->painter->drawPixmap( target, pixmap, QRectF( QPointF( 0, 0 ), QSizeF( pixmap.size() ) ) );
  }
  return size;
}

QSizeF VlmLayerTreeModelLegendNode::drawSymbol( const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const
{
  const QVariant decoration = data( Qt::DecorationRole );
  if ( decoration.userType() == QMetaType::QImage )
  {
    // an image draws without icons (which need an application of the GUI kind)
    const QImage image = decoration.value<QImage>();
    if ( image.isNull() )
      return QSizeF();
    const QSizeF size = settings.symbolSize();
    if ( ctx && ctx->painter )
      ctx->painter->drawImage( QRectF( ctx->point.x(), ctx->point.y() + ( itemHeight - size.height() ) / 2, size.width(), size.height() ), image );
    return size;
  }
  if ( !qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    return QSizeF();
  QIcon symbolIcon;
  if ( decoration.userType() == QMetaType::QPixmap )
    symbolIcon = QIcon( decoration.value<QPixmap>() );
  else
    symbolIcon = decoration.value<QIcon>();
  // A decoration of any other type yields a null icon, for which drawIcon() returns an invalid
  // size and paints nothing.
  return drawIcon( symbolIcon, settings, ctx, itemHeight );
}

QSizeF VlmLayerTreeModelLegendNode::drawSymbolText( const VlmLegendSettings &settings, ItemContext *ctx, QSizeF symbolSize ) const
{
  QSizeF labelSize( 0, 0 );
  const QFont symbolLabelFont = settings.style( VlmLegendStyle::SymbolLabel ).font();
  const double textHeight = settings.fontHeightCharacterMM( symbolLabelFont, QChar( '0' ) );
  const double textDescent = settings.fontDescentMillimeters( symbolLabelFont );

  const QStringList lines = settings.splitStringForWrapping( data( Qt::DisplayRole ).toString() );
  // Gaps lie only between lines: three lines of height 4 with spacing 1 and descent 0.5 need 12 +
  // 2 * 1.5 = 15.
  labelSize.rheight() = lines.count() * textHeight + ( lines.count() - 1 ) * ( settings.lineSpacing() + textDescent );

  double labelX = 0.0, labelY = 0.0;
  if ( ctx && ctx->painter )
  {
    // The larger width wins, so labels line up beside symbols of different widths: with an offset
    // of 10, a symbol 7 wide still has its label start at 10 plus the margins.
    labelX = ctx->point.x() + std::max( symbolSize.width(), ctx->labelXOffset )
             + settings.style( VlmLegendStyle::Symbol ).margin( VlmLegendStyle::Right )
             + settings.style( VlmLegendStyle::SymbolLabel ).margin( VlmLegendStyle::Left );
    labelY = ctx->point.y();
    // a label lower than its symbol is centred on it
    if ( labelSize.height() < symbolSize.height() )
      labelY += symbolSize.height() / 2 - labelSize.height() / 2;
    // With a symbol 10 high and one line of 4, centring adds 3 and this adds 4, so the text is
    // drawn at 7 below the item's top.
    labelY += textHeight;
  }

  for ( int i = 0; i < lines.count(); ++i )
  {
    const QString &line = lines.at( i );
    // The widest line sets the label width, also when only measuring.
    labelSize.rwidth() = std::max( settings.textWidthMillimeters( symbolLabelFont, line ), labelSize.width() );
    if ( ctx && ctx->painter )
    {
      settings.drawText( ctx->painter, labelX, labelY, line, symbolLabelFont );
      // Must match the line step used for the label height above, or the text would not fit the
      // reported size.
      labelY += settings.lineSpacing() + textHeight + textDescent;
    }
  }
  return labelSize;
}
