/*
 * Turns one raster band into a colour image. block() reads the band's values, asks the shader's
 * function for a colour for each one, and folds layer opacity, the transparency list and the alpha
 * band into a premultiplied pixel. The renderer owns its shader and keeps the classification
 * limits beside it; the limit setters pass their value on to both the shader and its function.
 * createShader() builds a colour-ramp shader from those limits, so both have to be set before it
 * is called. create() and writeXml() load and store the same state.
 */
#include "vlmsinglebandpseudocolorrenderer.h"
#include "vlmcolorramp.h"
#include "vlmrastershaderfunction.h"

#include <cmath>
#include <limits>

// NaN stands for a limit that has not been set; createShader() builds nothing while either limit
// is NaN.
VlmSingleBandPseudoColorRenderer::VlmSingleBandPseudoColorRenderer( VlmRasterInterface *input, int band, VlmRasterShader *shader )
  : VlmRasterRenderer( input, QStringLiteral( "singlebandpseudocolor" ) )
  , mShader( shader )
  , mBand( band )
  , mClassificationMin( std::numeric_limits<double>::quiet_NaN() )
  , mClassificationMax( std::numeric_limits<double>::quiet_NaN() )
{
}

VlmSingleBandPseudoColorRenderer::~VlmSingleBandPseudoColorRenderer() = default;

VlmSingleBandPseudoColorRenderer *VlmSingleBandPseudoColorRenderer::clone() const
{
  VlmRasterShader *shader = nullptr;
  if ( mShader )
  {
    shader = new VlmRasterShader( mShader->minimumValue(), mShader->maximumValue() );
    // The colour-ramp shader is copied; another function (which may be written in Python and
    // cannot be copied) is shared with the copy.
    if ( const VlmColorRampShader *crs = dynamic_cast<const VlmColorRampShader *>( mShader->rasterShaderFunction() ) )
      shader->setRasterShaderFunction( new VlmColorRampShader( *crs ) );
    else
      shader->shareRasterShaderFunction( *mShader );
  }
  // The copy is constructed with a null input and owns the new shader; it needs an input before
  // block() can fetch data.
  VlmSingleBandPseudoColorRenderer *r = new VlmSingleBandPseudoColorRenderer( nullptr, mBand, shader );
  r->copyCommonProperties( this );
  r->mType = mType;
  r->mClassificationMin = mClassificationMin;
  r->mClassificationMax = mClassificationMax;
  return r;
}

VlmRasterRenderer *VlmSingleBandPseudoColorRenderer::create( const QDomElement &elem, VlmRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  // A missing attribute gives -1, the value usesBands() treats as no band.
  const int band = elem.attribute( QStringLiteral( "band" ), QStringLiteral( "-1" ) ).toInt();
  VlmRasterShader *shader = nullptr;
  const QDomElement shaderElem = elem.firstChildElement( QStringLiteral( "rastershader" ) );
  if ( !shaderElem.isNull() )
  {
    shader = new VlmRasterShader();
    shader->readXml( shaderElem );
  }
  VlmSingleBandPseudoColorRenderer *r = new VlmSingleBandPseudoColorRenderer( input, band, shader );
  r->readXml( elem );
  // Missing or unreadable text leaves ok false and the limit becomes NaN. The members are set
  // directly, not through the setters, so the range that the shader has just read from its own
  // element is not overwritten.
  bool ok = false;
  double v = elem.attribute( QStringLiteral( "classificationMin" ) ).toDouble( &ok );
  r->mClassificationMin = ok ? v : std::numeric_limits<double>::quiet_NaN();
  v = elem.attribute( QStringLiteral( "classificationMax" ) ).toDouble( &ok );
  r->mClassificationMax = ok ? v : std::numeric_limits<double>::quiet_NaN();
  return r;
}

void VlmSingleBandPseudoColorRenderer::setShader( VlmRasterShader *shader )
{
  // Resetting the pointer to the shader it already holds would delete that shader and leave a
  // dangling pointer, so the same object is skipped.
  if ( shader != mShader.get() )
    mShader.reset( shader );
}

void VlmSingleBandPseudoColorRenderer::createShader( VlmColorRamp *colorRamp, VlmColorRampShader::Type colorRampType,
    VlmColorRampShader::ClassificationMode classificationMode, int classes, bool clip, const VlmRectangle &extent )
{
  // Comparisons with NaN are false, so unset limits need their own test. Equal limits are
  // accepted. The ramp belongs to this method from the call on, which is why it is deleted on this
  // early return too.
  if ( std::isnan( mClassificationMin ) || std::isnan( mClassificationMax ) || mClassificationMin > mClassificationMax )
  {
    delete colorRamp;
    return;
  }
  VlmRasterShader *shader = new VlmRasterShader( mClassificationMin, mClassificationMax );
  VlmColorRampShader *crs = new VlmColorRampShader( mClassificationMin, mClassificationMax, colorRamp, colorRampType, classificationMode );
  crs->setClip( clip );
  crs->classifyColorRamp( classes, mBand, extent, mInput );
  shader->setRasterShaderFunction( crs );
  // The former shader is destroyed here, so pointers obtained earlier from shader() are no longer
  // valid.
  setShader( shader );
}

// Bands are numbered from 1: with a three-band input, 0 and 4 leave the current band as it was.
// Without an input there is nothing to check against, and the number is stored as given.
void VlmSingleBandPseudoColorRenderer::setBand( int bandNo )
{
  // A band that the input does not have is not taken.
  if ( mInput && ( bandNo < 1 || bandNo > mInput->bandCount() ) )
    return;
  mBand = bandNo;
}

// The limit is held by the renderer, the shader and the shader function; all of them are updated
// together so that they agree.
void VlmSingleBandPseudoColorRenderer::setClassificationMin( double min )
{
  mClassificationMin = min;
  if ( mShader )
  {
    mShader->setMinimumValue( min );
    if ( VlmRasterShaderFunction *f = mShader->rasterShaderFunction() )
      f->setMinimumValue( min );
  }
}

void VlmSingleBandPseudoColorRenderer::setClassificationMax( double max )
{
  mClassificationMax = max;
  if ( mShader )
  {
    mShader->setMaximumValue( max );
    if ( VlmRasterShaderFunction *f = mShader->rasterShaderFunction() )
      f->setMaximumValue( max );
  }
}

// The requested band number is ignored: the band that is read is the configured one. The caller
// owns the returned block, also on the early returns.
VlmRasterBlock *VlmSingleBandPseudoColorRenderer::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo )
  bool ok = false;
  std::unique_ptr<VlmRasterBlock> out( startBlock( mBand, width, height, ok ) );
  if ( !ok || !mShader )
    return out.release();
  std::unique_ptr<VlmRasterBlock> in( mInput->block( mBand, extent, width, height, feedback ) );
  if ( !in || in->isEmpty() )
    return out.release();
  std::unique_ptr<VlmRasterBlock> alphaBlock;
  if ( mAlphaBand > 0 )
    alphaBlock.reset( mInput->block( mAlphaBand, extent, width, height, feedback ) );

  const VlmRasterShaderFunction *function = mShader->rasterShaderFunction();
  if ( !function )
    return out.release();
  // Adding 0.5 rounds to the nearest integer: an opacity of 0.5 gives 128.
  const int baseAlpha = static_cast< int >( mOpacity * 255.0 + 0.5 );
  // The cast comes before the multiplication so that the product is computed in 64 bits.
  const quint64 count = static_cast< quint64 >( width ) * height;
  std::vector<double> values;
  std::vector<char> noData;
  readValues( *in, values, noData );
  QRgb *dst = out->colorData();
  const VlmRasterBlock *alpha = alphaBlock.get();
  const VlmRasterTransparency *transparency = mRasterTransparency;
  // Each pass writes only the pixels of its own range, so the ranges do not depend on one another.
  forRanges( count, [&, dst, alpha, transparency, function, baseAlpha]( quint64 begin, quint64 end )
  {
    for ( quint64 i = begin; i < end; ++i )
    {
      if ( noData[i] )
      {
        dst[i] = NODATA_COLOR;
        continue;
      }
      const double value = values[i];
      int r = 0, g = 0, b = 0, a = 0;
      // A value for which the function has no colour is painted like missing data.
      if ( !function->shade( value, &r, &g, &b, &a ) )
      {
        dst[i] = NODATA_COLOR;
        continue;
      }
      // The alpha factors multiply, each step truncating to an integer. With a base alpha of 128
      // and no transparency list, an alpha band value of 128 gives 128 * 128 / 255 = 64, and a
      // shader alpha of 128 then brings it to 32.
      int pixelAlpha = transparency ? transparency->alphaValue( value, baseAlpha ) : baseAlpha;
      if ( alpha )
        pixelAlpha = static_cast< int >( pixelAlpha * std::clamp( alpha->value( i ), 0.0, 255.0 ) / 255.0 );
      pixelAlpha = pixelAlpha * std::clamp( a, 0, 255 ) / 255;
      dst[i] = premultiplied( std::clamp( r, 0, 255 ), std::clamp( g, 0, 255 ), std::clamp( b, 0, 255 ), pixelAlpha );
    }
  } );
  return out.release();
}

void VlmSingleBandPseudoColorRenderer::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  if ( parentElem.isNull() )
    return;
  QDomElement elem = startXml( doc, parentElem );
  elem.setAttribute( QStringLiteral( "band" ), mBand );
  // Seventeen significant digits restore a double exactly when it is read back.
  elem.setAttribute( QStringLiteral( "classificationMin" ), QString::number( mClassificationMin, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "classificationMax" ), QString::number( mClassificationMax, 'g', 17 ) );
  if ( mShader )
    mShader->writeXml( doc, elem );
}

void VlmSingleBandPseudoColorRenderer::legendSymbologyItems( QList< QPair< QString, QColor > > &symbolItems ) const
{
  if ( mShader && mShader->rasterShaderFunction() )
    mShader->rasterShaderFunction()->legendSymbologyItems( symbolItems );
}

QList<int> VlmSingleBandPseudoColorRenderer::usesBands() const
{
  QList<int> bands;
  if ( mBand != -1 )
    bands << mBand;
  return bands;
}
