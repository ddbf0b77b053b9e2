/*
 * Adjusts the brightness and contrast of a colour image as one stage in a chain of raster
 * interfaces. block() fetches band 1 of the input, converts it to premultiplied ARGB if needed and
 * runs the pixels through mapPixels(), which handles alpha and clamping. When the stage is off,
 * the input's band count, data type and pixels pass through.
 */
#include "vlmbrightnesscontrastfilter.h"

#include <cmath>
#include <memory>

VlmBrightnessContrastFilter::VlmBrightnessContrastFilter( VlmRasterInterface *input )
  : VlmRasterInterface( input )
{
}

// The copy has no input: the caller must connect one with setInput() before block() can yield
// pixels.
VlmBrightnessContrastFilter *VlmBrightnessContrastFilter::clone() const
{
  VlmBrightnessContrastFilter *f = new VlmBrightnessContrastFilter( nullptr );
  f->mBrightness = mBrightness;
  f->mContrast = mContrast;
  f->setOn( on() );
  return f;
}

int VlmBrightnessContrastFilter::bandCount() const
{
  if ( mOn )
    return 1;
  return mInput ? mInput->bandCount() : 0;
}

Velm::DataType VlmBrightnessContrastFilter::dataType( int bandNo ) const
{
  if ( mOn )
    return Velm::ARGB32_Premultiplied;
  return mInput ? mInput->dataType( bandNo ) : Velm::UnknownDataType;
}

bool VlmBrightnessContrastFilter::setInput( VlmRasterInterface *input )
{
  if ( !input )
  {
    mInput = nullptr;
    return true;
  }
  // Only band 1 is checked because block() reads no other. A refused input leaves the previous one
  // connected.
  if ( input->bandCount() < 1 || !VlmRasterBlock::typeIsColor( input->dataType( 1 ) ) )
    return false;
  mInput = input;
  return true;
}

// Applies a per-component map to every pixel of a colour block, in unpremultiplied space.
template <typename F>
static void mapPixels( VlmRasterBlock *block, F f )
{
  const quint64 count = static_cast< quint64 >( block->width() ) * block->height();
  for ( quint64 i = 0; i < count; ++i )
  {
    const QRgb c = block->color( i );
    const int a = qAlpha( c );
    if ( a == 0 )
      continue;
    // The stored components are scaled by alpha; without dividing it out, the same shift would act
    // more strongly on translucent pixels.
    const QRgb u = qUnpremultiply( c );
    int r = qRed( u ), g = qGreen( u ), b = qBlue( u );
    f( r, g, b );
    // qRgba() keeps the low 8 bits of each component, so an unclamped 300 would wrap to 44.
    block->setColor( i, qPremultiply( qRgba( std::clamp( r, 0, 255 ), std::clamp( g, 0, 255 ), std::clamp( b, 0, 255 ), a ) ) );
  }
}

VlmRasterBlock *VlmBrightnessContrastFilter::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo )
  if ( !mInput )
    return new VlmRasterBlock();
  std::unique_ptr<VlmRasterBlock> in( mInput->block( 1, extent, width, height, feedback ) );
  if ( !in || in->isEmpty() )
    return in ? in.release() : new VlmRasterBlock();
  if ( !mOn || ( mBrightness == 0 && mContrast == 0 ) )
    return in.release();
  if ( in->dataType() != Velm::ARGB32_Premultiplied && !in->convert( Velm::ARGB32_Premultiplied ) )
    return in.release();
  // Contrast 0 gives factor 1, 100 gives 4 and -100 gives 0 (flat gray). At contrast 50 the factor
  // is 2.25, so 100 becomes 65.625, rounded to 66.
  const double factor = std::pow( ( mContrast + 100.0 ) / 100.0, 2 );
  const int brightness = mBrightness;
  mapPixels( in.get(), [&]( int &r, int &g, int &b )
  {
    auto adjust = [&]( int v ) { return static_cast< int >( std::lround( ( v + brightness - 127.5 ) * factor + 127.5 ) ); };
    r = adjust( r );
    g = adjust( g );
    b = adjust( b );
  } );
  return in.release();
}

void VlmBrightnessContrastFilter::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  if ( parentElem.isNull() )
    return;
  QDomElement elem = doc.createElement( QStringLiteral( "brightnesscontrast" ) );
  elem.setAttribute( QStringLiteral( "brightness" ), mBrightness );
  elem.setAttribute( QStringLiteral( "contrast" ), QString::number( mContrast ) );
  parentElem.appendChild( elem );
}

void VlmBrightnessContrastFilter::readXml( const QDomElement &filterElem )
{
  if ( filterElem.isNull() )
    return;
  // Missing attributes reset to 0, and the setters clamp what is read. A fractional contrast is
  // truncated: 12.7 becomes 12.
  setBrightness( filterElem.attribute( QStringLiteral( "brightness" ), QStringLiteral( "0" ) ).toInt() );
  setContrast( static_cast< int >( filterElem.attribute( QStringLiteral( "contrast" ), QStringLiteral( "0" ) ).toDouble() ) );
}
