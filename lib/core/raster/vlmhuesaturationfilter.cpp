/*
 * Recolours the rendered image of its input pixel by pixel. block() fetches the input's first
 * band, brings it to premultiplied ARGB, and for each visible pixel applies grayscale or
 * saturation first and colorizing second, leaving alpha as it was. The setters keep derived values
 * (the saturation scale, the hue and saturation of the colorize colour) that block() relies on, so
 * cloning and reading XML go through them. Switched off, the filter passes the input's blocks and
 * band description through.
 */
#include "vlmhuesaturationfilter.h"

#include <algorithm>
#include <cmath>
#include <memory>

VlmHueSaturationFilter::VlmHueSaturationFilter( VlmRasterInterface *input )
  : VlmRasterInterface( input )
{
  // Derives hue and saturation from the default colour, replacing the initial values of the two
  // members: 255, 128, 128 gives hue 0 and saturation 255.
  setColorizeColor( mColorizeColor );
}

VlmHueSaturationFilter *VlmHueSaturationFilter::clone() const
{
  VlmHueSaturationFilter *f = new VlmHueSaturationFilter( nullptr );
  f->setSaturation( mSaturation );
  f->mGrayscaleMode = mGrayscaleMode;
  f->mColorizeOn = mColorizeOn;
  f->setColorizeColor( mColorizeColor );
  f->mColorizeStrength = mColorizeStrength;
  f->setOn( on() );
  return f;
}

int VlmHueSaturationFilter::bandCount() const
{
  // Switched on, the output is a single colour image however many bands the input has.
  if ( mOn )
    return 1;
  return mInput ? mInput->bandCount() : 0;
}

Velm::DataType VlmHueSaturationFilter::dataType( int bandNo ) const
{
  if ( mOn )
    return Velm::ARGB32_Premultiplied;
  return mInput ? mInput->dataType( bandNo ) : Velm::UnknownDataType;
}

bool VlmHueSaturationFilter::setInput( VlmRasterInterface *input )
{
  // Null is accepted and disconnects the filter. An input whose first band is not a colour type is
  // refused, and the previous one stays.
  if ( !input )
  {
    mInput = nullptr;
    return true;
  }
  if ( input->bandCount() < 1 || !VlmRasterBlock::typeIsColor( input->dataType( 1 ) ) )
    return false;
  mInput = input;
  return true;
}

void VlmHueSaturationFilter::setSaturation( int saturation )
{
  mSaturation = std::clamp( saturation, -100, 100 );
  // Maps -100 to 0 (no colour left), 0 to 1 (unchanged) and 100 to 2 (doubled).
  mSaturationScale = ( mSaturation / 100.0 ) + 1;
}

void VlmHueSaturationFilter::setColorizeColor( const QColor &colorizeColor )
{
  mColorizeColor = colorizeColor;
  mColorizeH = std::max( 0, mColorizeColor.hslHue() );
  mColorizeS = mColorizeColor.hslSaturation();
}

VlmRasterBlock *VlmHueSaturationFilter::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo )
  if ( !mInput )
    return new VlmRasterBlock();
  std::unique_ptr<VlmRasterBlock> in( mInput->block( 1, extent, width, height, feedback ) );
  if ( !in || in->isEmpty() )
    return in ? in.release() : new VlmRasterBlock();
  // With nothing to change, the input's block goes out as it came, without a conversion.
  if ( !mOn || ( mSaturation == 0 && mGrayscaleMode == GrayscaleOff && !mColorizeOn ) )
    return in.release();
  if ( in->dataType() != Velm::ARGB32_Premultiplied && !in->convert( Velm::ARGB32_Premultiplied ) )
    return in.release();

  const quint64 count = static_cast< quint64 >( width ) * height;
  const double strength = mColorizeStrength / 100.0;
  for ( quint64 i = 0; i < count; ++i )
  {
    const QRgb c = in->color( i );
    const int alpha = qAlpha( c );
    if ( alpha == 0 )
      continue;
    // The colour arithmetic needs straight values: red stored as 128 at alpha 128 is really 255.
    const QRgb u = qUnpremultiply( c );
    int r = qRed( u ), g = qGreen( u ), b = qBlue( u );
    QColor color( r, g, b );

    // Grayscale takes precedence: the saturation is not looked at while a mode is set. For 200,
    // 100, 50 the modes give 125 (lightness), 117 (luminosity) and 116 (average).
    if ( mGrayscaleMode != GrayscaleOff )
    {
      int gray = 0;
      switch ( mGrayscaleMode )
      {
        case GrayscaleLightness:
          gray = ( std::max( { r, g, b } ) + std::min( { r, g, b } ) ) / 2;
          break;
        case GrayscaleLuminosity:
          gray = static_cast< int >( 0.21 * r + 0.72 * g + 0.07 * b );
          break;
        case GrayscaleAverage:
          gray = ( r + g + b ) / 3;
          break;
        case GrayscaleOff:
          break;
      }
      color = QColor( gray, gray, gray );
    }
    else if ( mSaturation != 0 )
    {
      int h, s, l;
      color.getHsl( &h, &s, &l );
      s = static_cast< int >( s * mSaturationScale );
      // Saturation 200 at a scale of 1.5 becomes 300, and fromHsl() rejects values over 255, hence
      // the clamp. Greys have saturation 0 and stay grey.
      color = QColor::fromHsl( h, std::clamp( s, 0, 255 ), l );
    }

    if ( mColorizeOn )
    {
      int h, s, l;
      color.getHsl( &h, &s, &l );
      // Just the lightness of the pixel survives, taken after the grayscale or saturation step.
      const QColor colorized = QColor::fromHsl( mColorizeH, mColorizeS, l );
      // Blends each channel by strength: 200 colorized over 100 at 25 percent gives 50 + 75 = 125.
      color = QColor( static_cast< int >( colorized.red() * strength + color.red() * ( 1 - strength ) ),
                      static_cast< int >( colorized.green() * strength + color.green() * ( 1 - strength ) ),
                      static_cast< int >( colorized.blue() * strength + color.blue() * ( 1 - strength ) ) );
    }
    // Premultiplied again with the original alpha, as the block's format requires.
    in->setColor( i, qPremultiply( qRgba( color.red(), color.green(), color.blue(), alpha ) ) );
  }
  return in.release();
}

void VlmHueSaturationFilter::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  if ( parentElem.isNull() )
    return;
  QDomElement elem = doc.createElement( QStringLiteral( "huesaturation" ) );
  elem.setAttribute( QStringLiteral( "saturation" ), mSaturation );
  elem.setAttribute( QStringLiteral( "grayscaleMode" ), static_cast< int >( mGrayscaleMode ) );
  elem.setAttribute( QStringLiteral( "colorizeOn" ), mColorizeOn ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "colorizeRed" ), mColorizeColor.red() );
  elem.setAttribute( QStringLiteral( "colorizeGreen" ), mColorizeColor.green() );
  elem.setAttribute( QStringLiteral( "colorizeBlue" ), mColorizeColor.blue() );
  elem.setAttribute( QStringLiteral( "colorizeStrength" ), mColorizeStrength );
  parentElem.appendChild( elem );
}

void VlmHueSaturationFilter::readXml( const QDomElement &filterElem )
{
  if ( filterElem.isNull() )
    return;
  setSaturation( filterElem.attribute( QStringLiteral( "saturation" ), QStringLiteral( "0" ) ).toInt() );
  const int mode = filterElem.attribute( QStringLiteral( "grayscaleMode" ), QStringLiteral( "0" ) ).toInt();
  // Checked before the cast, so that an unknown number falls back to off instead of becoming a
  // value outside the enum.
  mGrayscaleMode = mode >= 0 && mode <= 3 ? static_cast< GrayscaleMode >( mode ) : GrayscaleOff;
  mColorizeOn = filterElem.attribute( QStringLiteral( "colorizeOn" ), QStringLiteral( "0" ) ).toInt() != 0;
  // The fallback channels repeat the default colour in the header.
  setColorizeColor( QColor( filterElem.attribute( QStringLiteral( "colorizeRed" ), QStringLiteral( "255" ) ).toInt(),
                            filterElem.attribute( QStringLiteral( "colorizeGreen" ), QStringLiteral( "128" ) ).toInt(),
                            filterElem.attribute( QStringLiteral( "colorizeBlue" ), QStringLiteral( "128" ) ).toInt() ) );
  mColorizeStrength = filterElem.attribute( QStringLiteral( "colorizeStrength" ), QStringLiteral( "100" ) ).toInt();
}
