/*
 * Turns the values of one band into shades of gray. For each pixel, block() maps the value to a
 * gray level through the contrast enhancement or by clamping, inverts it if the gradient asks for
 * that, then works out the alpha and stores a premultiplied colour. Missing values and those the
 * enhancement rejects become NODATA_COLOR. The renderer owns its enhancement, which clone() copies
 * and the XML methods save and restore.
 */
#include "vlmsinglebandgrayrenderer.h"

#include <algorithm>
#include <memory>

VlmSingleBandGrayRenderer::VlmSingleBandGrayRenderer( VlmRasterInterface *input, int grayBand )
  : VlmRasterRenderer( input, QStringLiteral( "singlebandgray" ) )
  , mGrayBand( grayBand )
{
}

VlmSingleBandGrayRenderer::~VlmSingleBandGrayRenderer() = default;

VlmSingleBandGrayRenderer *VlmSingleBandGrayRenderer::clone() const
{
  VlmSingleBandGrayRenderer *r = new VlmSingleBandGrayRenderer( nullptr, mGrayBand );
  r->copyCommonProperties( this );
  r->mType = mType;
  r->mGradient = mGradient;
  // The enhancement has a single owner, so the clone needs its own copy; sharing the pointer would
  // delete it twice.
  if ( mContrastEnhancement )
    r->setContrastEnhancement( new VlmContrastEnhancement( *mContrastEnhancement ) );
  return r;
}

VlmRasterRenderer *VlmSingleBandGrayRenderer::create( const QDomElement &elem, VlmRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  VlmSingleBandGrayRenderer *r = new VlmSingleBandGrayRenderer( input, elem.attribute( QStringLiteral( "grayBand" ), QStringLiteral( "-1" ) ).toInt() );
  r->readXml( elem );
  // Anything other than the exact text WhiteToBlack, including a missing attribute, selects
  // BlackToWhite.
  r->mGradient = elem.attribute( QStringLiteral( "gradient" ) ) == QLatin1String( "WhiteToBlack" ) ? WhiteToBlack : BlackToWhite;
  const QDomElement ceElem = elem.firstChildElement( QStringLiteral( "contrastEnhancement" ) );
  if ( !ceElem.isNull() )
  {
    // With no input to ask for the band's data type, the enhancement is set up for Float64.
    VlmContrastEnhancement *ce = new VlmContrastEnhancement( input ? input->dataType( r->mGrayBand ) : Velm::Float64 );
    ce->readXml( ceElem );
    r->setContrastEnhancement( ce );
  }
  return r;
}

void VlmSingleBandGrayRenderer::setContrastEnhancement( VlmContrastEnhancement *ce )
{
  // Resetting to the pointer already held would delete the object and leave a dangling pointer to
  // it.
  if ( ce != mContrastEnhancement.get() )
    mContrastEnhancement.reset( ce );
}

VlmRasterBlock *VlmSingleBandGrayRenderer::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo )
  bool ok = false;
  std::unique_ptr<VlmRasterBlock> out( startBlock( mGrayBand, width, height, ok ) );
  if ( !ok )
    return out.release();
  std::unique_ptr<VlmRasterBlock> in( mInput->block( mGrayBand, extent, width, height, feedback ) );
  if ( !in || in->isEmpty() )
    return out.release();
  std::unique_ptr<VlmRasterBlock> alphaBlock;
  // A separate alpha band needs a second read of the same extent and size, so that index i means
  // the same pixel in both blocks. When the alpha band is the gray band, the loop uses the gray
  // level instead.
  if ( mAlphaBand > 0 && mAlphaBand != mGrayBand )
    alphaBlock.reset( mInput->block( mAlphaBand, extent, width, height, feedback ) );

  const qint64 count = static_cast< qint64 >( width ) * height;
  const bool hasTransparency = usesTransparency();
  std::vector<double> values;
  std::vector<char> noData;
  // Unpacks the whole block up front, so the loop indexes plain arrays of values and no-data
  // flags.
  readValues( *in, values, noData );
  for ( qint64 i = 0; i < count; ++i )
  {
    if ( noData[i] )
    {
      out->setColor( static_cast< quint64 >( i ), NODATA_COLOR );
      continue;
    }
    const double value = values[i];
    int gray;
    if ( mContrastEnhancement )
    {
      if ( !mContrastEnhancement->isValueInDisplayableRange( value ) )
      {
        out->setColor( static_cast< quint64 >( i ), NODATA_COLOR );
        continue;
      }
      // A negative result is treated as no gray level and drawn like missing data.
      gray = mContrastEnhancement->enhanceContrast( value );
      if ( gray < 0 )
      {
        out->setColor( static_cast< quint64 >( i ), NODATA_COLOR );
        continue;
      }
    }
    else
    {
      // Without an enhancement the value itself is the gray level, clamped and then truncated: 300
      // becomes 255 and 99.7 becomes 99.
      gray = static_cast< int >( std::clamp( value, 0.0, 255.0 ) );
    }
    // Inversion mirrors the level within 0 to 255, so 200 becomes 55.
    if ( mGradient == WhiteToBlack )
      gray = 255 - gray;
    int alpha = 255;
    if ( hasTransparency )
    {
      // Looked up by the raw band value, not by the stretched or inverted gray.
      alpha = pixelAlpha( value );
      if ( alphaBlock )
        alpha = static_cast< int >( alpha * std::clamp( alphaBlock->value( static_cast< quint64 >( i ) ), 0.0, 255.0 ) / 255.0 );
      else if ( mAlphaBand == mGrayBand )
        alpha = alpha * gray / 255;
    }
    // The colour channels are multiplied by alpha here, so alpha has to be final by this point.
    out->setColor( static_cast< quint64 >( i ), premultiplied( gray, gray, gray, alpha ) );
  }
  return out.release();
}

void VlmSingleBandGrayRenderer::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  if ( parentElem.isNull() )
    return;
  QDomElement elem = startXml( doc, parentElem );
  elem.setAttribute( QStringLiteral( "grayBand" ), mGrayBand );
  elem.setAttribute( QStringLiteral( "gradient" ), mGradient == WhiteToBlack ? QStringLiteral( "WhiteToBlack" ) : QStringLiteral( "BlackToWhite" ) );
  if ( mContrastEnhancement )
  {
    QDomElement ceElem = doc.createElement( QStringLiteral( "contrastEnhancement" ) );
    mContrastEnhancement->writeXml( doc, ceElem );
    elem.appendChild( ceElem );
  }
}

void VlmSingleBandGrayRenderer::legendSymbologyItems( QList< QPair< QString, QColor > > &symbolItems ) const
{
  // The legend labels the two ends of the enhancement's range, so without an active enhancement
  // there is nothing to list.
  if ( !mContrastEnhancement || mContrastEnhancement->contrastEnhancementAlgorithm() == VlmContrastEnhancement::NoEnhancement )
    return;
  // The minimum takes the colour its end of the gradient is drawn in, hence the swap for
  // WhiteToBlack.
  const QColor lo = mGradient == BlackToWhite ? QColor( 0, 0, 0 ) : QColor( 255, 255, 255 );
  const QColor hi = mGradient == BlackToWhite ? QColor( 255, 255, 255 ) : QColor( 0, 0, 0 );
  symbolItems << qMakePair( QString::number( mContrastEnhancement->minimumValue() ), lo );
  symbolItems << qMakePair( QString::number( mContrastEnhancement->maximumValue() ), hi );
}

QList<int> VlmSingleBandGrayRenderer::usesBands() const
{
  QList<int> bands;
  // A band of -1 means none is set, and the list stays empty.
  if ( mGrayBand != -1 )
    bands << mGrayBand;
  return bands;
}
