/*
 * Renders up to three raster bands as the red, green and blue of a premultiplied colour image.
 * block() reads each band it needs from the input, turns the raw values into colour components
 * through the optional contrast enhancements, and then works out the alpha from opacity,
 * transparency settings and an alpha band. A band number of -1 leaves a channel unused. The
 * renderer owns its enhancements, so clone() copies them and the setters take over the pointer
 * they are given. create() and writeXml() exchange the same attributes and child elements.
 */
#include "vlmmultibandcolorrenderer.h"

#include <QMap>
#include <algorithm>

VlmMultiBandColorRenderer::VlmMultiBandColorRenderer( VlmRasterInterface *input, int redBand, int greenBand, int blueBand,
    VlmContrastEnhancement *redEnhancement, VlmContrastEnhancement *greenEnhancement, VlmContrastEnhancement *blueEnhancement )
  : VlmRasterRenderer( input, QStringLiteral( "multibandcolor" ) )
  , mRedBand( redBand )
  , mGreenBand( greenBand )
  , mBlueBand( blueBand )
  , mRedContrastEnhancement( redEnhancement )
  , mGreenContrastEnhancement( greenEnhancement )
  , mBlueContrastEnhancement( blueEnhancement )
{
}

VlmMultiBandColorRenderer::~VlmMultiBandColorRenderer() = default;

// A deep copy, as two renderers owning one enhancement would both delete it.
static VlmContrastEnhancement *copyOf( const std::unique_ptr<VlmContrastEnhancement> &ce )
{
  return ce ? new VlmContrastEnhancement( *ce ) : nullptr;
}

// The clone has no input; one has to be set before it can render.
VlmMultiBandColorRenderer *VlmMultiBandColorRenderer::clone() const
{
  VlmMultiBandColorRenderer *r = new VlmMultiBandColorRenderer( nullptr, mRedBand, mGreenBand, mBlueBand,
      copyOf( mRedContrastEnhancement ), copyOf( mGreenContrastEnhancement ), copyOf( mBlueContrastEnhancement ) );
  r->copyCommonProperties( this );
  r->mType = mType;
  return r;
}

// Returns null when the element is absent, which means that the channel is drawn without
// enhancement. Float64 stands in when there is no input or no valid band to ask for a data type.
static VlmContrastEnhancement *readEnhancement( const QDomElement &elem, const QString &name, VlmRasterInterface *input, int band )
{
  const QDomElement ceElem = elem.firstChildElement( name );
  if ( ceElem.isNull() )
    return nullptr;
  VlmContrastEnhancement *ce = new VlmContrastEnhancement( input && band > 0 ? input->dataType( band ) : Velm::Float64 );
  ce->readXml( ceElem );
  return ce;
}

VlmRasterRenderer *VlmMultiBandColorRenderer::create( const QDomElement &elem, VlmRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  const int red = elem.attribute( QStringLiteral( "redBand" ), QStringLiteral( "-1" ) ).toInt();
  const int green = elem.attribute( QStringLiteral( "greenBand" ), QStringLiteral( "-1" ) ).toInt();
  const int blue = elem.attribute( QStringLiteral( "blueBand" ), QStringLiteral( "-1" ) ).toInt();
  VlmMultiBandColorRenderer *r = new VlmMultiBandColorRenderer( input, red, green, blue,
      readEnhancement( elem, QStringLiteral( "redContrastEnhancement" ), input, red ),
      readEnhancement( elem, QStringLiteral( "greenContrastEnhancement" ), input, green ),
      readEnhancement( elem, QStringLiteral( "blueContrastEnhancement" ), input, blue ) );
  r->readXml( elem );
  return r;
}

void VlmMultiBandColorRenderer::setRedContrastEnhancement( VlmContrastEnhancement *ce )
{
  // Resetting a unique_ptr to the pointer it already holds would delete the object and keep a
  // dangling pointer, so the same pointer is left alone. The green and blue setters need this
  // check too.
  if ( ce != mRedContrastEnhancement.get() )
    mRedContrastEnhancement.reset( ce );
}

void VlmMultiBandColorRenderer::setGreenContrastEnhancement( VlmContrastEnhancement *ce )
{
  if ( ce != mGreenContrastEnhancement.get() )
    mGreenContrastEnhancement.reset( ce );
}

void VlmMultiBandColorRenderer::setBlueContrastEnhancement( VlmContrastEnhancement *ce )
{
  if ( ce != mBlueContrastEnhancement.get() )
    mBlueContrastEnhancement.reset( ce );
}

VlmRasterBlock *VlmMultiBandColorRenderer::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo )
  bool ok = false;
  VlmRasterBlock *out = nullptr;
  // Every band used must exist; the first that does not is reported.
  for ( int band : { mRedBand, mGreenBand, mBlueBand } )
  {
    if ( band == -1 )
      continue;
    // Each pass starts a new output block, so the one from the previous band is released; the last
    // one becomes the image.
    delete out;
    out = startBlock( band, width, height, ok );
    if ( !ok )
      return out;
  }
  // Reached without a block only when all three channels are -1.
  if ( !out )
    out = startBlock( mRedBand, width, height, ok );
  if ( !ok )
    return out;

  // Keyed by band number, so a band shared by several channels is read once and deleted once:
  // bands 3, 3, 3 need a single block.
  QMap<int, VlmRasterBlock *> blocks;
  for ( int band : { mRedBand, mGreenBand, mBlueBand, mAlphaBand } )
  {
    if ( band > 0 && !blocks.contains( band ) )
    {
      VlmRasterBlock *b = mInput->block( band, extent, width, height, feedback );
      // If one band cannot be read, the blocks fetched so far are released and the output is
      // returned with no pixel coloured here.
      if ( !b || b->isEmpty() )
      {
        delete b;
        qDeleteAll( blocks );
        return out;
      }
      blocks.insert( band, b );
    }
  }
  // value() gives null for a band that is not in the map, which marks the channel as unused below.
  const VlmRasterBlock *redBlock = blocks.value( mRedBand );
  const VlmRasterBlock *greenBlock = blocks.value( mGreenBand );
  const VlmRasterBlock *blueBlock = blocks.value( mBlueBand );
  const VlmRasterBlock *alphaBlock = blocks.value( mAlphaBand );
  // Adding 0.5 rounds to the nearest step: an opacity of 0.5 gives 128.
  const int baseAlpha = static_cast< int >( mOpacity * 255.0 + 0.5 );

  // Returns false when the pixel has to become no-data. An unused channel counts as 0 and does not
  // fail. The raw value is handed back beside the colour component because the transparency lookup
  // needs it unstretched.
  auto component = [&]( const VlmRasterBlock * b, VlmContrastEnhancement * ce, quint64 i, double & raw, int &valueOut ) -> bool
  {
    if ( !b )
    {
      raw = 0;
      valueOut = 0;
      return true;
    }
    if ( b->isNoData( i ) )
      return false;
    raw = b->value( i );
    if ( ce )
    {
      if ( !ce->isValueInDisplayableRange( raw ) )
        return false;
      valueOut = ce->enhanceContrast( raw );
      return valueOut >= 0;
    }
    // Without enhancement the value is clamped and its fraction cut: 300 becomes 255 and 12.7
    // becomes 12.
    valueOut = static_cast< int >( std::clamp( raw, 0.0, 255.0 ) );
    return true;
  };

  // Widening before the multiplication avoids int overflow: 50000 by 50000 is 2.5 billion pixels.
  const quint64 count = static_cast< quint64 >( width ) * height;
  for ( quint64 i = 0; i < count; ++i )
  {
    double rr, gr, br;
    int r, g, b;
    // One failing channel is enough to make the whole pixel no-data.
    if ( !component( redBlock, mRedContrastEnhancement.get(), i, rr, r ) || !component( greenBlock, mGreenContrastEnhancement.get(), i, gr, g )
         || !component( blueBlock, mBlueContrastEnhancement.get(), i, br, b ) )
    {
      out->setColor( i, NODATA_COLOR );
      continue;
    }
    int alpha = baseAlpha;
    if ( mRasterTransparency )
      alpha = mRasterTransparency->alphaValue( rr, gr, br, alpha );
    // The alpha band scales the alpha found so far: 128 with a band value of 128 gives 64.
    if ( alphaBlock )
      alpha = static_cast< int >( alpha * std::clamp( alphaBlock->value( i ), 0.0, 255.0 ) / 255.0 );
    out->setColor( i, premultiplied( r, g, b, alpha ) );
  }
  qDeleteAll( blocks );
  return out;
}

void VlmMultiBandColorRenderer::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  if ( parentElem.isNull() )
    return;
  QDomElement elem = startXml( doc, parentElem );
  elem.setAttribute( QStringLiteral( "redBand" ), mRedBand );
  elem.setAttribute( QStringLiteral( "greenBand" ), mGreenBand );
  elem.setAttribute( QStringLiteral( "blueBand" ), mBlueBand );
  auto write = [&]( const std::unique_ptr<VlmContrastEnhancement> &ce, const QString & name )
  {
    // No element is written for an unset enhancement, so create() reads it back as null.
    if ( !ce )
      return;
    QDomElement ceElem = doc.createElement( name );
    ce->writeXml( doc, ceElem );
    elem.appendChild( ceElem );
  };
  write( mRedContrastEnhancement, QStringLiteral( "redContrastEnhancement" ) );
  write( mGreenContrastEnhancement, QStringLiteral( "greenContrastEnhancement" ) );
  write( mBlueContrastEnhancement, QStringLiteral( "blueContrastEnhancement" ) );
}

// Unused channels are left out, but a band used by several channels is listed once for each.
QList<int> VlmMultiBandColorRenderer::usesBands() const
{
  QList<int> bands;
  for ( int b : { mRedBand, mGreenBand, mBlueBand } )
    if ( b != -1 )
      bands << b;
  return bands;
}
