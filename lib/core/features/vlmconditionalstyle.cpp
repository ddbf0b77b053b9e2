/*
 * Pairs a rule expression with the look used when the rule holds, and tests lists of such pairs
 * against a value. A caller gets the first match or all matches for a value, evaluated in the
 * expression context it supplies, and can fold several matches into one style with
 * compressStyles(). The setters raise the validity flag, so a style that was only
 * default-constructed can be told from one that was configured. The icon isn't saved to XML: it is
 * made from the symbol in setSymbol(), which reading goes through too.
 */
#include "vlmconditionalstyle.h"
#include "vlmsymbol.h"
#include "vlmsymbollayerutils.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmreadwritecontext.h"

#include <QDomDocument>
#include <QDomElement>
#include <QPainter>

VlmConditionalStyle::VlmConditionalStyle() = default;

VlmConditionalStyle::VlmConditionalStyle( const QString &rule )
{
  setRule( rule );
}

// The symbol is cloned because each style deletes its own through unique_ptr. The icon is copied
// as it is, with no need to draw it again.
VlmConditionalStyle::VlmConditionalStyle( const VlmConditionalStyle &other )
  : mValid( other.mValid )
  , mName( other.mName )
  , mRule( other.mRule )
  , mSymbol( other.mSymbol ? other.mSymbol->clone() : nullptr )
  , mFont( other.mFont )
  , mBackColor( other.mBackColor )
  , mTextColor( other.mTextColor )
  , mIcon( other.mIcon )
{
}

VlmConditionalStyle::~VlmConditionalStyle() = default;

VlmConditionalStyle &VlmConditionalStyle::operator=( const VlmConditionalStyle &other )
{
  if ( this == &other )
    return *this;
  mValid = other.mValid;
  mName = other.mName;
  mRule = other.mRule;
  mSymbol.reset( other.mSymbol ? other.mSymbol->clone() : nullptr );
  mFont = other.mFont;
  mBackColor = other.mBackColor;
  mTextColor = other.mTextColor;
  mIcon = other.mIcon;
  return *this;
}

void VlmConditionalStyle::setSymbol( VlmSymbol *value )
{
  // Set for a null value too: removing the symbol also counts as configuring the style.
  mValid = true;
  if ( value )
  {
    // The clone is made before reset() deletes the old symbol, so passing the style's own symbol()
    // works.
    mSymbol.reset( value->clone() );
    mIcon = VlmSymbolLayerUtils::symbolPreviewPixmap( mSymbol.get(), QSize( 16, 16 ) );
  }
  else
  {
    mSymbol.reset();
    mIcon = QPixmap();
  }
}

bool VlmConditionalStyle::matches( const QVariant &value, VlmExpressionContext &context ) const
{
  // "value" is set in a scope of its own at the end of the context, where it wins
  VlmExpressionContextScope *scope = context.lastScope();
  if ( !scope )
  {
    context.appendScope( new VlmExpressionContextScope() );
    scope = context.lastScope();
  }
  scope->setVariable( QStringLiteral( "value" ), value, true );
  // The rule is parsed anew on each call. The result goes through QVariant::toBool(): an invalid
  // variant or the number 0 is no match, and a text matches unless it is empty, "0" or "false".
  VlmExpression exp( mRule );
  return exp.evaluate( &context ).toBool();
}

QPixmap VlmConditionalStyle::renderPreview() const
{
  QPixmap pixmap( 64, 32 );
  // A new QPixmap has undefined content, so it is cleared before anything is drawn.
  pixmap.fill( Qt::transparent );
  QPainter painter( &pixmap );
  // Without a brush, and with no pen, drawRect() paints nothing and the background stays
  // transparent.
  if ( validBackgroundColor() )
    painter.setBrush( mBackColor );
  QRect rect( 0, 0, 64, 32 );
  painter.setPen( Qt::NoPen );
  painter.drawRect( rect );
  // A 16 by 16 icon covers 8 to 24 both ways, centred in the left half; the sample text takes the
  // right half, from x = 32.
  painter.drawPixmap( 8, 8, mIcon );
  painter.setPen( validTextColor() ? mTextColor : QColor( Qt::black ) );
  painter.setRenderHint( QPainter::Antialiasing );
  painter.setFont( mFont );
  rect = QRect( 32, 0, 32, 32 );
  painter.drawText( rect, Qt::AlignCenter, QStringLiteral( "abc\n123" ) );
  painter.end();
  return pixmap;
}

QString VlmConditionalStyle::displayText() const
{
  // Name "High" with rule "a > 10" gives "High ", a line break, then "a > 10". The two-argument
  // arg() fills both places in one pass, so a "%2" inside the name is left alone.
  return mName.isEmpty() ? mRule : QStringLiteral( "%1 \n%2" ).arg( mName, mRule );
}

bool VlmConditionalStyle::validBackgroundColor() const
{
  // A fully transparent colour counts as not set, even though QColor itself calls it valid.
  return mBackColor.isValid() && mBackColor.alpha() > 0;
}

bool VlmConditionalStyle::validTextColor() const
{
  return mTextColor.isValid() && mTextColor.alpha() > 0;
}

QList<VlmConditionalStyle> VlmConditionalStyle::matchingConditionalStyles( const QList<VlmConditionalStyle> &styles, const QVariant &value, VlmExpressionContext &context )
{
  QList<VlmConditionalStyle> matching;
  for ( const VlmConditionalStyle &style : styles )
  {
    if ( style.matches( value, context ) )
      matching << style;
  }
  return matching;
}

VlmConditionalStyle VlmConditionalStyle::matchingConditionalStyle( const QList<VlmConditionalStyle> &styles, const QVariant &value, VlmExpressionContext &context )
{
  // The order of the list is the priority: the first match ends the search, and with no match the
  // result's isValid() is false.
  for ( const VlmConditionalStyle &style : styles )
  {
    if ( style.matches( value, context ) )
      return style;
  }
  return VlmConditionalStyle();
}

VlmConditionalStyle VlmConditionalStyle::compressStyles( const QList<VlmConditionalStyle> &styles )
{
  VlmConditionalStyle style;
  for ( const VlmConditionalStyle &s : styles )
  {
    // The font is taken over unconditionally, unlike the colours: red background followed by a
    // style without one stays red. The name and rule are not carried over.
    style.setFont( s.font() );
    if ( s.backgroundColor().isValid() && s.backgroundColor() != QColor( 0, 0, 0, 0 ) )
      style.setBackgroundColor( s.backgroundColor() );
    if ( s.textColor().isValid() && s.textColor() != QColor( 0, 0, 0, 0 ) )
      style.setTextColor( s.textColor() );
    if ( s.symbol() )
      style.setSymbol( s.symbol() );
  }
  return style;
}

bool VlmConditionalStyle::writeXml( QDomNode &node, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  QDomElement styleElement = doc.createElement( QStringLiteral( "style" ) );
  styleElement.setAttribute( QStringLiteral( "rule" ), mRule );
  styleElement.setAttribute( QStringLiteral( "name" ), mName );
  // An unset colour writes no attribute, which readXml() turns back into an unset colour.
  if ( mBackColor.isValid() )
    styleElement.setAttribute( QStringLiteral( "background_color" ), VlmSymbolLayerUtils::encodeColor( mBackColor ) );
  if ( mTextColor.isValid() )
    styleElement.setAttribute( QStringLiteral( "text_color" ), VlmSymbolLayerUtils::encodeColor( mTextColor ) );
  QDomElement fontElement = doc.createElement( QStringLiteral( "font" ) );
  fontElement.setAttribute( QStringLiteral( "description" ), mFont.toString() );
  styleElement.appendChild( fontElement );
  if ( mSymbol )
  {
    QDomElement symbolElement = VlmSymbolLayerUtils::saveSymbol( QStringLiteral( "icon" ), mSymbol.get(), doc, context );
    styleElement.appendChild( symbolElement );
  }
  node.appendChild( styleElement );
  return true;
}

bool VlmConditionalStyle::readXml( const QDomNode &node, const VlmReadWriteContext &context )
{
  const QDomElement styleElement = node.toElement();
  if ( styleElement.isNull() )
    return false;
  setRule( styleElement.attribute( QStringLiteral( "rule" ) ) );
  setName( styleElement.attribute( QStringLiteral( "name" ) ) );
  if ( styleElement.hasAttribute( QStringLiteral( "background_color" ) ) )
    setBackgroundColor( VlmSymbolLayerUtils::decodeColor( styleElement.attribute( QStringLiteral( "background_color" ) ) ) );
  else
    mBackColor = QColor();
  if ( styleElement.hasAttribute( QStringLiteral( "text_color" ) ) )
    setTextColor( VlmSymbolLayerUtils::decodeColor( styleElement.attribute( QStringLiteral( "text_color" ) ) ) );
  else
    mTextColor = QColor();
  const QDomElement fontElement = styleElement.firstChildElement( QStringLiteral( "font" ) );
  if ( !fontElement.isNull() )
  {
    QFont font;
    if ( font.fromString( fontElement.attribute( QStringLiteral( "description" ) ) ) )
      setFont( font );
  }
  const QDomElement symbolElement = styleElement.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !symbolElement.isNull() )
  {
    // setSymbol() keeps its own clone, so the loaded symbol is freed at the end of this block.
    std::unique_ptr<VlmSymbol> symbol( VlmSymbolLayerUtils::loadSymbol( symbolElement, context ) );
    setSymbol( symbol.get() );
  }
  else
    setSymbol( nullptr );
  return true;
}
