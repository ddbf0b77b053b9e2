/*
 * Combines a font, its size and colour with buffer, background and shadow settings into one text
 * style, and moves that style between XML, layer properties, QFont and the clipboard. The size
 * lives in mSize with its unit, not in mFont, so a font for drawing has to come from scaledFont()
 * or toQFont(). Reading resolves the font family first and then hands the same element or layer to
 * the three nested settings. The clipboard functions reuse the XML form.
 */
#include "vlmtextformat.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmtextsettingsio_p.h"
#include "vlmvectorlayer.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QMimeData>

#include <cmath>

using namespace vlmtextio;

VlmTextFormat::VlmTextFormat()
{
  // a name that every system resolves, so that freshly made formats draw the same everywhere
  mFont.setFamily( QStringLiteral( "DejaVu Sans" ) );
  // Set directly instead of through resolveFamily(), so constructing a format does not query the
  // font database.
  mTextFontFamily = mFont.family();
}

// Keeps the name twice: mNamedStyle is what writeXml() saves, while the style name in mFont
// affects font matching. An empty name clears both.
void VlmTextFormat::setNamedStyle( const QString &style )
{
  mNamedStyle = style;
  mFont.setStyleName( style );
}

// Returns a copy of the font sized for the painter of this context; mFont itself is not changed.
QFont VlmTextFormat::scaledFont( const VlmRenderContext &context ) const
{
  QFont f = mFont;
  double px = context.convertToPainterUnits( mSize, mSizeUnit, mSizeMapUnitScale );
  // This test comes before the upper limit and the rounding, because lround() has no usable result
  // for NaN or infinity. Such sizes, and those below one pixel, become 1.
  if ( !std::isfinite( px ) || px < 1.0 )
    px = 1.0;
  // enormous sizes (from data or typos) would make glyph paths of gigabytes
  px = std::min( px, MAXIMUM_FONT_SIZE * std::max( 1.0, context.scaleFactor() ) );
  // QFont takes whole pixels greater than 0: 12.6 becomes 13.
  f.setPixelSize( std::max( 1, static_cast<int>( std::lround( px ) ) ) );
  return f;
}

// Makes a font without a render context, so only units with a fixed relation to points or pixels
// can be converted. The limit applies to the number in its own unit, before the conversion.
QFont VlmTextFormat::toQFont() const
{
  QFont f = mFont;
  const double size = std::min( std::max( mSize, 0.0 ), MAXIMUM_FONT_SIZE );
  switch ( mSizeUnit )
  {
    case VlmUnitTypes::RenderPixels:
      f.setPixelSize( std::max( 1, static_cast<int>( std::lround( size ) ) ) );
      break;
    case VlmUnitTypes::RenderMillimeters:
      // An inch is 25.4 mm or 72 points, so 10 mm gives about 28.35 points. The lower bound of 0.1
      // is there because QFont rejects point sizes of 0 or less.
      f.setPointSizeF( std::max( 0.1, size * 72.0 / 25.4 ) );
      break;
    case VlmUnitTypes::RenderInches:
      f.setPointSizeF( std::max( 0.1, size * 72.0 ) );
      break;
    // Points are used as they are; map units and other units that need a context are also taken as
    // points.
    default:
      f.setPointSizeF( std::max( 0.1, size ) );
      break;
  }
  return f;
}

VlmTextFormat VlmTextFormat::fromQFont( const QFont &font )
{
  VlmTextFormat format;
  format.setFont( font );
  format.mTextFontFamily = font.family();
  // QFont reports -1 for the kind of size that was not set, so a font made with setPixelSize( 20 )
  // skips this branch and becomes 20 pixels. With neither size, the format keeps its default.
  if ( font.pointSizeF() > 0 )
  {
    format.setSize( font.pointSizeF() );
    format.setSizeUnit( VlmUnitTypes::RenderPoints );
  }
  else if ( font.pixelSize() > 0 )
  {
    format.setSize( font.pixelSize() );
    format.setSizeUnit( VlmUnitTypes::RenderPixels );
  }
  return format;
}

// Reports whether drawing needs a blend mode other than SourceOver or a paint effect. The buffer,
// background and shadow count only while enabled, and for the shadow just the blend mode is
// tested.
bool VlmTextFormat::containsAdvancedEffects() const
{
  if ( mBlendMode != QPainter::CompositionMode_SourceOver )
    return true;
  if ( mBufferSettings.enabled() && ( mBufferSettings.blendMode() != QPainter::CompositionMode_SourceOver || mBufferSettings.paintEffect() ) )
    return true;
  if ( mBackgroundSettings.enabled() && ( mBackgroundSettings.blendMode() != QPainter::CompositionMode_SourceOver || mBackgroundSettings.paintEffect() ) )
    return true;
  if ( mShadowSettings.enabled() && mShadowSettings.blendMode() != QPainter::CompositionMode_SourceOver )
    return true;
  return false;
}

// Keeps the requested family apart from the one in use: mFont always gets the requested name,
// while mTextFontFamily gets the substitute if the family is missing. Since writeXml() saves the
// name from mFont, saving on a system without the font does not lose the original choice.
void VlmTextFormat::resolveFamily( const QString &family )
{
  mTextFontFamily = family;
  mTextFontFound = true;
  // With an empty name or no font access no lookup is made, and the family counts as found.
  if ( family.isEmpty() || !fontsAvailable() )
  {
    mFont.setFamily( family );
    return;
  }
  const QStringList families = QFontDatabase().families();
  if ( !families.contains( family ) )
  {
    mTextFontFound = false;
    // the family that the system substitutes for the missing one
    mTextFontFamily = QFontInfo( QFont( family ) ).family();
  }
  mFont.setFamily( family );
}

void VlmTextFormat::readXml( const QDomElement &elem, const VlmReadWriteContext &context )
{
  const QDomElement e = elem.tagName() == QLatin1String( "text-style" ) ? elem : elem.firstChildElement( QStringLiteral( "text-style" ) );
  if ( e.isNull() )
    return;
  // A missing attribute falls back to the family already set, which is then looked up again.
  resolveFamily( e.attribute( QStringLiteral( "fontFamily" ), mFont.family() ) );
  mFont.setBold( readBool( e, "fontBold", false ) );
  mFont.setItalic( readBool( e, "fontItalic", false ) );
  mFont.setUnderline( readBool( e, "fontUnderline", false ) );
  mFont.setStrikeOut( readBool( e, "fontStrikeout", false ) );
  // Must follow setBold(), which also sets the weight: a file with fontBold 1 but no fontWeight
  // keeps the bold weight, while an explicit fontWeight wins.
  mFont.setWeight( readInt( e, "fontWeight", mFont.weight() ) );
  mFont.setCapitalization( static_cast<QFont::Capitalization>( readInt( e, "fontCapitals", QFont::MixedCase ) ) );
  mFont.setLetterSpacing( QFont::AbsoluteSpacing, readDouble( e, "fontLetterSpacing", 0.0 ) );
  mFont.setWordSpacing( readDouble( e, "fontWordSpacing", 0.0 ) );
  setNamedStyle( e.attribute( QStringLiteral( "namedStyle" ) ) );
  mSize = readDouble( e, "fontSize", 10.0 );
  mSizeUnit = unitFromString( e.attribute( QStringLiteral( "fontSizeUnit" ) ), VlmUnitTypes::RenderPoints );
  mSizeMapUnitScale = readScale( e, "fontSizeMapUnitScale" );
  mColor = readColor( e, "textColor", Qt::black );
  mOpacity = readDouble( e, "textOpacity", 1.0 );
  mBlendMode = readBlend( e, "blendMode", QPainter::CompositionMode_SourceOver );
  mLineHeight = readDouble( e, "multilineHeight", 1.0 );
  // Each nested reader looks for its own child of this element. If the buffer or background child
  // is missing, that part keeps its current settings.
  mBufferSettings.readXml( e );
  mBackgroundSettings.readXml( e, context );
  mShadowSettings.readXml( e );
}

// Builds the complete style element for the caller to insert; doc is needed because the nested
// elements must belong to the same document.
QDomElement VlmTextFormat::writeXml( QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "text-style" ) );
  auto num = []( double v ) { return QString::number( v, 'g', 17 ); };
  // This is the requested family, not the substitute held in mTextFontFamily.
  e.setAttribute( QStringLiteral( "fontFamily" ), mFont.family() );
  e.setAttribute( QStringLiteral( "namedStyle" ), mNamedStyle );
  e.setAttribute( QStringLiteral( "fontBold" ), mFont.bold() ? 1 : 0 );
  e.setAttribute( QStringLiteral( "fontItalic" ), mFont.italic() ? 1 : 0 );
  e.setAttribute( QStringLiteral( "fontUnderline" ), mFont.underline() ? 1 : 0 );
  e.setAttribute( QStringLiteral( "fontStrikeout" ), mFont.strikeOut() ? 1 : 0 );
  e.setAttribute( QStringLiteral( "fontWeight" ), mFont.weight() );
  e.setAttribute( QStringLiteral( "fontCapitals" ), static_cast<int>( mFont.capitalization() ) );
  e.setAttribute( QStringLiteral( "fontLetterSpacing" ), num( mFont.letterSpacing() ) );
  e.setAttribute( QStringLiteral( "fontWordSpacing" ), num( mFont.wordSpacing() ) );
  e.setAttribute( QStringLiteral( "fontSize" ), num( mSize ) );
  e.setAttribute( QStringLiteral( "fontSizeUnit" ), unitToString( mSizeUnit ) );
  writeScale( e, "fontSizeMapUnitScale", mSizeMapUnitScale );
  writeColor( e, "textColor", mColor );
  e.setAttribute( QStringLiteral( "textOpacity" ), num( mOpacity ) );
  e.setAttribute( QStringLiteral( "blendMode" ), static_cast<int>( mBlendMode ) );
  e.setAttribute( QStringLiteral( "multilineHeight" ), num( mLineHeight ) );
  e.appendChild( mBufferSettings.writeXml( doc ) );
  e.appendChild( mBackgroundSettings.writeXml( doc, context ) );
  e.appendChild( mShadowSettings.writeXml( doc ) );
  return e;
}

void VlmTextFormat::readFromLayer( VlmVectorLayer *layer )
{
  if ( !layer )
    return;
  // Resolved as in readXml(), so a family missing on this system is noticed for layer settings
  // too.
  resolveFamily( layerProperty( layer, QStringLiteral( "fontFamily" ), mFont.family() ).toString() );
  mSize = layerProperty( layer, QStringLiteral( "fontSize" ), 10.0 ).toDouble();
  // The property is a yes/no flag: true means map units, and false or absent means points.
  mSizeUnit = layer->customProperty( QStringLiteral( "labeling/fontSizeInMapUnits" ) ).toBool() ? VlmUnitTypes::RenderMapUnits : VlmUnitTypes::RenderPoints;
  mFont.setBold( layerProperty( layer, QStringLiteral( "fontBold" ), false ).toBool() );
  mFont.setItalic( layerProperty( layer, QStringLiteral( "fontItalic" ), false ).toBool() );
  mFont.setUnderline( layerProperty( layer, QStringLiteral( "fontUnderline" ), false ).toBool() );
  mFont.setStrikeOut( layerProperty( layer, QStringLiteral( "fontStrikeout" ), false ).toBool() );
  setNamedStyle( layerProperty( layer, QStringLiteral( "namedStyle" ), QString() ).toString() );
  // The red component shows whether a colour was stored at all. Without it the current colour
  // stays; with it, a missing green or blue counts as 0.
  const QVariant color = layerProperty( layer, QStringLiteral( "textColorR" ) );
  if ( color.isValid() )
  {
    mColor = QColor( layerProperty( layer, QStringLiteral( "textColorR" ), 0 ).toInt(),
                     layerProperty( layer, QStringLiteral( "textColorG" ), 0 ).toInt(),
                     layerProperty( layer, QStringLiteral( "textColorB" ), 0 ).toInt() );
  }
  const QVariant transp = layerProperty( layer, QStringLiteral( "textTransp" ) );
  // Tested first so that an absent property keeps the current opacity; a stored 30 gives 0.7.
  if ( transp.isValid() )
    mOpacity = 1.0 - transp.toInt() / 100.0;
  mLineHeight = layerProperty( layer, QStringLiteral( "multilineHeight" ), 1.0 ).toDouble();
  mBufferSettings.readFromLayer( layer );
  mBackgroundSettings.readFromLayer( layer );
  mShadowSettings.readFromLayer( layer );
}

// Offers the style in two forms: the full XML under the application's own type, and the family
// name as text for other programs. The caller owns the returned object.
QMimeData *VlmTextFormat::toMimeData() const
{
  QDomDocument doc;
  doc.appendChild( writeXml( doc, VlmReadWriteContext() ) );
  QMimeData *mime = new QMimeData();
  mime->setData( QStringLiteral( "application/x-velm-textformat" ), doc.toByteArray() );
  mime->setText( mFont.family() );
  return mime;
}

// Tries the application's own type, then XML in the plain text, then a bare family name. The
// result is a default format with ok false if none fits; ok may be null.
VlmTextFormat VlmTextFormat::fromMimeData( const QMimeData *data, bool *ok )
{
  if ( ok )
    *ok = false;
  VlmTextFormat format;
  if ( !data )
    return format;
  QDomDocument doc;
  const QByteArray xml = data->hasFormat( QStringLiteral( "application/x-velm-textformat" ) )
                         ? data->data( QStringLiteral( "application/x-velm-textformat" ) )
                         : data->text().toUtf8();
  // Text that is not XML, or XML with another root element, falls through to the family name test
  // below.
  if ( doc.setContent( xml ) )
  {
    const QDomElement e = doc.documentElement();
    if ( e.tagName() == QLatin1String( "text-style" ) )
    {
      format.readXml( e, VlmReadWriteContext() );
      if ( ok )
        *ok = true;
      return format;
    }
  }
  // plain text: a font family on the system
  const QString family = data->text().trimmed();
  // Only the exact name of an installed family is accepted, after trimming spaces, so ordinary
  // text does not turn into a font.
  if ( !family.isEmpty() && fontsAvailable() && QFontDatabase().families().contains( family ) )
  {
    QFont f = format.font();
    f.setFamily( family );
    format.setFont( f );
    // The family is known to exist, so no substitute has to be looked up; size, colour and the
    // other settings keep their defaults.
    format.mTextFontFamily = family;
    if ( ok )
      *ok = true;
  }
  return format;
}
