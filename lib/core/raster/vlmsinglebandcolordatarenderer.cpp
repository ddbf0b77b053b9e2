/*
 * Draws a band whose pixels are already colours, changing only their opacity. block() obtains an
 * output block from startBlock(), reads the same area from the input and converts it pixel by
 * pixel into premultiplied colours. The band number comes from the constructor or the XML element,
 * and the bandNo argument of block() is ignored.
 */
#include "vlmsinglebandcolordatarenderer.h"

#include <memory>

VlmSingleBandColorDataRenderer::VlmSingleBandColorDataRenderer( VlmRasterInterface *input, int band )
  : VlmRasterRenderer( input, QStringLiteral( "singlebandcolordata" ) )
  , mBand( band )
{
}

VlmSingleBandColorDataRenderer *VlmSingleBandColorDataRenderer::clone() const
{
  // The copy starts without an input, so one must be set before it can read pixels.
  VlmSingleBandColorDataRenderer *r = new VlmSingleBandColorDataRenderer( nullptr, mBand );
  r->copyCommonProperties( this );
  r->mType = mType;
  return r;
}

VlmRasterRenderer *VlmSingleBandColorDataRenderer::create( const QDomElement &elem, VlmRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  // Without a band attribute the band becomes -1, which usesBands() treats as unset.
  VlmSingleBandColorDataRenderer *r = new VlmSingleBandColorDataRenderer( input, elem.attribute( QStringLiteral( "band" ), QStringLiteral( "-1" ) ).toInt() );
  r->readXml( elem );
  return r;
}

bool VlmSingleBandColorDataRenderer::setInput( VlmRasterInterface *input )
{
  // Null detaches the renderer from its input and counts as success.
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

VlmRasterBlock *VlmSingleBandColorDataRenderer::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo )
  bool ok = false;
  // The smart pointer frees the block if an exception is thrown; release() hands ownership to the
  // caller.
  std::unique_ptr<VlmRasterBlock> out( startBlock( mBand, width, height, ok ) );
  if ( !ok )
    return out.release();
  std::unique_ptr<VlmRasterBlock> in( mInput->block( mBand, extent, width, height, feedback ) );
  if ( !in || in->isEmpty() || !VlmRasterBlock::typeIsColor( in->dataType() ) )
    return out.release();
  // Adding 0.5 rounds to nearest: an opacity of 0.5 gives 128.
  const int baseAlpha = static_cast< int >( mOpacity * 255.0 + 0.5 );
  const quint64 count = static_cast< quint64 >( width ) * height;
  const bool premultipliedInput = in->dataType() == Velm::ARGB32_Premultiplied;
  for ( quint64 i = 0; i < count; ++i )
  {
    if ( in->isNoData( i ) )
    {
      out->setColor( i, NODATA_COLOR );
      continue;
    }
    QRgb c = in->color( i );
    // The colour is premultiplied again on output, so its alpha has to be divided out first or it
    // would be applied twice and darken the pixel.
    if ( premultipliedInput )
      c = qUnpremultiply( c );
    // Integer division rounds down: a pixel alpha of 128 with a base alpha of 128 gives 16384 /
    // 255 = 64.
    const int alpha = qAlpha( c ) * baseAlpha / 255;
    out->setColor( i, premultiplied( qRed( c ), qGreen( c ), qBlue( c ), alpha ) );
  }
  return out.release();
}

void VlmSingleBandColorDataRenderer::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  if ( parentElem.isNull() )
    return;
  QDomElement elem = startXml( doc, parentElem );
  elem.setAttribute( QStringLiteral( "band" ), mBand );
}

QList<int> VlmSingleBandColorDataRenderer::usesBands() const
{
  QList<int> bands;
  if ( mBand != -1 )
    bands << mBand;
  return bands;
}
