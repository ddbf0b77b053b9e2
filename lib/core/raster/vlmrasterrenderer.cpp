/*
 * Holds what raster renderers share: the input, opacity, alpha band, transparency table and
 * min/max origin, with their XML form and helpers for drawing a block. While the stage is on it
 * presents a single premultiplied ARGB band; while off it reports the bands and types of its
 * input. startBlock() checks a request and allocates the output, and readValues() turns an input
 * block into doubles with no-data flags. The transparency table is owned by the renderer, so
 * replacing it, copying it and destroying the renderer all go through that ownership.
 */
#include "vlmrasterrenderer.h"

#include <cmath>

// All four channels are zero because a premultiplied pixel may not have a colour channel above its
// alpha.
const QRgb VlmRasterRenderer::NODATA_COLOR = qRgba( 0, 0, 0, 0 );

VlmRasterRenderer::VlmRasterRenderer( VlmRasterInterface *input, const QString &type )
  : VlmRasterInterface( input )
  , mType( type )
{
}

VlmRasterRenderer::~VlmRasterRenderer()
{
  delete mRasterTransparency;
}

int VlmRasterRenderer::bandCount() const
{
  if ( mOn )
    return 1;
  return mInput ? mInput->bandCount() : 0;
}

Velm::DataType VlmRasterRenderer::dataType( int bandNo ) const
{
  if ( mOn )
    return Velm::ARGB32_Premultiplied;
  return mInput ? mInput->dataType( bandNo ) : Velm::UnknownDataType;
}

// A null input is accepted and detaches the renderer. One band of a non-numeric type is enough to
// refuse the input, and the previous one then stays in place.
bool VlmRasterRenderer::setInput( VlmRasterInterface *input )
{
  if ( input )
  {
    // Band numbers start at 1, so the last one equals the band count.
    for ( int i = 1; i <= input->bandCount(); ++i )
    {
      if ( !VlmRasterBlock::typeIsNumeric( input->dataType( i ) ) )
        return false;
    }
  }
  mInput = input;
  return true;
}

// Takes ownership of t; null removes the table.
void VlmRasterRenderer::setRasterTransparency( VlmRasterTransparency *t )
{
  // Without this check, passing the current table again would delete it and then store the
  // dangling pointer.
  if ( t == mRasterTransparency )
    return;
  delete mRasterTransparency;
  mRasterTransparency = t;
}

bool VlmRasterRenderer::usesTransparency() const
{
  // Opacity is compared with a tolerance, so a rounding error around 1 does not count as
  // transparency.
  return mAlphaBand > 0 || ( mRasterTransparency && !mRasterTransparency->isEmpty() ) || std::fabs( mOpacity - 1.0 ) > 1e-9;
}

void VlmRasterRenderer::copyCommonProperties( const VlmRasterRenderer *other, bool copyMinMaxOrigin )
{
  if ( !other || other == this )
    return;
  setOpacity( other->opacity() );
  setAlphaBand( other->alphaBand() );
  // The table is cloned because each renderer deletes its own; sharing the pointer would free it
  // twice.
  setRasterTransparency( other->rasterTransparency() ? new VlmRasterTransparency( *other->rasterTransparency() ) : nullptr );
  if ( copyMinMaxOrigin )
    setMinMaxOrigin( other->minMaxOrigin() );
}

void VlmRasterRenderer::readXml( const QDomElement &rendererElem )
{
  if ( rendererElem.isNull() )
    return;
  // A missing type keeps the current one, whereas a missing opacity or alpha band falls back to
  // 1.0 or -1, the latter meaning no alpha band.
  mType = rendererElem.attribute( QStringLiteral( "type" ), mType );
  mOpacity = rendererElem.attribute( QStringLiteral( "opacity" ), QStringLiteral( "1.0" ) ).toDouble();
  mAlphaBand = rendererElem.attribute( QStringLiteral( "alphaBand" ), QStringLiteral( "-1" ) ).toInt();
  const QDomElement transparencyElem = rendererElem.firstChildElement( QStringLiteral( "rasterTransparency" ) );
  if ( !transparencyElem.isNull() )
  {
    VlmRasterTransparency *t = new VlmRasterTransparency();
    t->readXml( transparencyElem );
    setRasterTransparency( t );
  }
  else
  {
    // An absent element clears the table, matching _writeXml(), which writes none when there is no
    // table. An absent minMaxOrigin, by contrast, leaves the current origin as it is.
    setRasterTransparency( nullptr );
  }
  const QDomElement originElem = rendererElem.firstChildElement( QStringLiteral( "minMaxOrigin" ) );
  if ( !originElem.isNull() )
    mMinMaxOrigin.readXml( originElem );
}

void VlmRasterRenderer::_writeXml( QDomDocument &doc, QDomElement &rasterRendererElem ) const
{
  if ( rasterRendererElem.isNull() )
    return;
  rasterRendererElem.setAttribute( QStringLiteral( "type" ), mType );
  rasterRendererElem.setAttribute( QStringLiteral( "opacity" ), QString::number( mOpacity, 'g', 17 ) );
  rasterRendererElem.setAttribute( QStringLiteral( "alphaBand" ), mAlphaBand );
  if ( mRasterTransparency )
    mRasterTransparency->writeXml( doc, rasterRendererElem );
  mMinMaxOrigin.writeXml( doc, rasterRendererElem );
}

// The returned element is a handle to the node already appended to the parent, so a caller can
// still add its own attributes and children to it.
QDomElement VlmRasterRenderer::startXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  QDomElement elem = doc.createElement( QStringLiteral( "rasterrenderer" ) );
  _writeXml( doc, elem );
  parentElem.appendChild( elem );
  return elem;
}

// Returns a new block in every case, which the caller owns. Pixels may be written only if ok is
// true; otherwise the block is to be returned as it is, with an error set here for a missing input
// or band.
VlmRasterBlock *VlmRasterRenderer::startBlock( int band, int width, int height, bool &ok ) const
{
  ok = false;
  VlmRasterBlock *out = new VlmRasterBlock();
  if ( !mInput )
  {
    out->setError( VlmError( tr( "The renderer has no input" ), QStringLiteral( "raster" ) ) );
    return out;
  }
  if ( band < 1 || band > mInput->bandCount() )
  {
    // Nothing is drawn for a band that the input does not have; the block says why.
    out->setError( VlmError( tr( "Band %1 does not exist: the input has %2 bands" ).arg( band ).arg( mInput->bandCount() ), QStringLiteral( "raster" ) ) );
    return out;
  }
  if ( width <= 0 || height <= 0 || !out->reset( Velm::ARGB32_Premultiplied, width, height ) )
    return out;
  ok = true;
  return out;
}

namespace
{
  template <typename T>
  void readTyped( const void *data, quint64 n, double *out )
  {
    const T *p = static_cast< const T * >( data );
    for ( quint64 i = 0; i < n; ++i )
      out[i] = static_cast< double >( p[i] );
  }
}

void VlmRasterRenderer::readValues( const VlmRasterBlock &block, std::vector<double> &values, std::vector<char> &noData )
{
  // Widening before the multiplication avoids int overflow: 50000 x 50000 pixels is 2500000000,
  // above the int limit of 2147483647.
  const quint64 n = static_cast< quint64 >( block.width() ) * block.height();
  values.assign( n, std::numeric_limits<double>::quiet_NaN() );
  noData.assign( n, 0 );
  const void *data = block.constBits();
  bool typed = data != nullptr;
  if ( typed )
  {
    // Reading the buffer through its real type saves a call per pixel; types not listed take the
    // slower path through value() below.
    switch ( block.dataType() )
    {
      case Velm::Byte: readTyped<quint8>( data, n, values.data() ); break;
      case Velm::UInt16: readTyped<quint16>( data, n, values.data() ); break;
      case Velm::Int16: readTyped<qint16>( data, n, values.data() ); break;
      case Velm::UInt32: readTyped<quint32>( data, n, values.data() ); break;
      case Velm::Int32: readTyped<qint32>( data, n, values.data() ); break;
      case Velm::Float32: readTyped<float>( data, n, values.data() ); break;
      case Velm::Float64: readTyped<double>( data, n, values.data() ); break;
      default: typed = false; break;
    }
  }
  if ( !typed )
  {
    for ( quint64 i = 0; i < n; ++i )
    {
      values[i] = block.value( i );
      noData[i] = block.isNoData( i );
    }
    return;
  }
  if ( block.hasNoData() )
  {
    for ( quint64 i = 0; i < n; ++i )
      noData[i] = block.isNoData( i );
  }
  else
  {
    // With no no-data defined, only NaN marks a pixel as missing, so integer blocks get no flags
    // at all.
    for ( quint64 i = 0; i < n; ++i )
      noData[i] = std::isnan( values[i] );
  }
}
