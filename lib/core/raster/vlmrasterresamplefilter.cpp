/*
 * Chooses, for each requested block, how the colour image of the input stage is scaled to the
 * output pixels. The ratio of the source raster's cell size to the requested pixel size picks the
 * zoomed-in or the zoomed-out resampler. A bilinear or cubic one is then applied to the source's
 * own cells through VlmRasterSampler, and a resampler of another type scales an image read at an
 * intermediate size. With no resampler for the case the input's block passes through unchanged. An
 * input has to be set before blocks can be read, and both resamplers are owned by the filter.
 */
#include "vlmrasterresamplefilter.h"
#include "vlmbilinearrasterresampler.h"
#include "vlmcubicrasterresampler.h"
#include "vlmrastersampler.h"

#include <cmath>
#include <memory>
#include <vector>

VlmRasterResampleFilter::VlmRasterResampleFilter( VlmRasterInterface *input )
  : VlmRasterInterface( input )
{
}

VlmRasterResampleFilter::~VlmRasterResampleFilter()
{
  mZoomedOutResampler.reset();
  mZoomedInResampler.reset();
}

// The copy has no input, so the caller has to connect it with setInput() before reading blocks.
// Each resampler is cloned, because two filters owning the same object would both delete it.
VlmRasterResampleFilter *VlmRasterResampleFilter::clone() const
{
  VlmRasterResampleFilter *f = new VlmRasterResampleFilter( nullptr );
  if ( mZoomedInResampler )
    f->setZoomedInResampler( mZoomedInResampler->clone() );
  if ( mZoomedOutResampler )
    f->setZoomedOutResampler( mZoomedOutResampler->clone() );
  f->mMaxOversampling = mMaxOversampling;
  f->setOn( on() );
  return f;
}

int VlmRasterResampleFilter::bandCount() const
{
  if ( mOn )
    return 1;
  return mInput ? mInput->bandCount() : 0;
}

Velm::DataType VlmRasterResampleFilter::dataType( int bandNo ) const
{
  if ( mOn )
    return Velm::ARGB32_Premultiplied;
  return mInput ? mInput->dataType( bandNo ) : Velm::UnknownDataType;
}

// Resampling mixes colour components, so band 1 of the input has to be a colour type. A rejected
// input leaves the previous one in place, and null disconnects the filter.
bool VlmRasterResampleFilter::setInput( VlmRasterInterface *input )
{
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

void VlmRasterResampleFilter::setZoomedInResampler( VlmRasterResampler *r )
{
  // Resetting a unique_ptr to the pointer it already holds would delete the object and keep a
  // dangling pointer. Null removes the resampler. One object must not be given to both setters,
  // since each member deletes what it holds.
  if ( r != mZoomedInResampler.get() )
    mZoomedInResampler.reset( r );
}

void VlmRasterResampleFilter::setZoomedOutResampler( VlmRasterResampler *r )
{
  if ( r != mZoomedOutResampler.get() )
    mZoomedOutResampler.reset( r );
}

namespace
{
  // The library's own kernels, applied to the cells of the input at each pixel centre (as
  // GDAL's warper does), not to an image already read on a grid of another alignment.
  VlmRasterBlock *sampledBlock( VlmRasterInterface *input, VlmRasterSampler::Method method, const VlmRectangle &extent, int width, int height,
                                VlmRasterBlockFeedback *feedback )
  {
    const VlmRasterSampler::Grid grid = VlmRasterSampler::Grid::of( input );
    std::unique_ptr<VlmRasterBlock> out( new VlmRasterBlock( input->dataType( 1 ), width, height ) );
    if ( !out->isValid() || !grid.isValid() )
      return out.release();
    // Every pixel starts as no data, so an extent that misses the grid can return the block as it
    // is.
    out->setIsNoData();
    VlmRasterSampler::Window window;
    // This first call, without padding or a cell limit, only tests whether the extent meets the
    // grid. The real window needs the kernel's scale, which is worked out next.
    if ( !VlmRasterSampler::window( grid, extent, 0, 0, window ) )
      return out.release();
    // the extent's span in (fractional, unclipped) cells sets the kernel's scale
    const double xScale = VlmRasterSampler::kernelScale( grid.column( extent.xMinimum() ), grid.column( extent.xMaximum() ), grid.cols, width );
    // Rows count downwards from the top, so the extent's upper edge gives the lower row number and
    // comes first.
    const double yScale = VlmRasterSampler::kernelScale( grid.row( extent.yMaximum() ), grid.row( extent.yMinimum() ), grid.rows, height );
    // Limits the read to 16 cells per output pixel, but never below 4 million: 500 x 400 pixels
    // would give 3.2 million, so 4 million applies. Larger windows are read with a step above 1.
    const double maxCells = std::max( 16.0 * width * height, 4.0e6 );
    // The smaller of the two scales has the wider kernel, so padding by it covers both axes.
    VlmRasterSampler::window( grid, extent, VlmRasterSampler::kernelPad( method, std::min( xScale, yScale ) ), maxCells, window );
    std::unique_ptr<VlmRasterBlock> src( input->block( 1, window.extent( grid ), window.width(), window.height(), feedback ) );
    // The sampler turns window cells into block pixels by the window's size, so a block of another
    // size would be read at wrong positions. The result is marked invalid instead.
    if ( !src || !src->isValid() || src->width() != window.width() || src->height() != window.height() )
    {
      out->setValid( false );
      return out.release();
    }
    std::vector<double> xs, ys;
    VlmRasterSampler::pixelCentres( extent, width, height, xs, ys );
    VlmRasterSampler::sample( *src, grid, window, xs.data(), ys.data(), *out, method, xScale, yScale );
    return out.release();
  }
}

VlmRasterBlock *VlmRasterResampleFilter::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo )
  if ( !mInput )
    return new VlmRasterBlock();
  if ( !mOn || width <= 0 || height <= 0 || ( !mZoomedInResampler && !mZoomedOutResampler ) )
    return mInput->block( 1, extent, width, height, feedback );

  // The resolution of the source raster against the requested one.
  const VlmRasterInterface *source = mInput->sourceInput();
  const VlmRectangle sourceExtent = source ? source->extent() : VlmRectangle();
  if ( !source || source->xSize() <= 0 || source->ySize() <= 0 || sourceExtent.width() <= 0 || extent.width() <= 0 )
    return mInput->block( 1, extent, width, height, feedback );
  // Only the horizontal resolutions are compared; the one ratio then sets the read size for both
  // axes. With cells 10 units wide and pixels 2 units wide, oversampling is 5, which is zoomed in.
  const double sourceResX = sourceExtent.width() / source->xSize();
  const double requestedResX = extent.width() / width;
  // > 1: zoomed in; a ratio within rounding of 1 is the raster's own resolution
  double oversampling = sourceResX / requestedResX;
  if ( std::fabs( oversampling - 1.0 ) < 1e-9 )
    oversampling = 1.0;

  VlmRasterResampler *resampler = nullptr;
  int readWidth = width;
  int readHeight = height;
  if ( oversampling > 1.0 && mZoomedInResampler )
  {
    // At an oversampling of 5, an output 100 pixels wide is read 20 pixels wide. The lower bound
    // of 1 keeps the read size valid.
    resampler = mZoomedInResampler.get();
    const double f = oversampling;
    // Read at (about) the raster's own resolution.
    readWidth = std::max( 1, static_cast< int >( std::ceil( width / f ) ) );
    readHeight = std::max( 1, static_cast< int >( std::ceil( height / f ) ) );
  }
  else if ( oversampling < 1.0 && mZoomedOutResampler )
  {
    resampler = mZoomedOutResampler.get();
    // Zoomed out four times with a limit of 2, the input is read at twice the output size. A limit
    // below 1 counts as 1, so the read is never smaller than the output.
    const double f = std::min( 1.0 / oversampling, std::max( 1.0, mMaxOversampling ) );
    readWidth = static_cast< int >( std::ceil( width * f ) );
    readHeight = static_cast< int >( std::ceil( height * f ) );
  }
  // A null resampler yields Nearest and so falls through to the plain read below. The read size
  // computed above matters only to resamplers of other types.
  const VlmRasterSampler::Method method = VlmRasterSampler::methodOf( resampler );
  if ( resampler && method != VlmRasterSampler::Nearest )
    return sampledBlock( mInput, method, extent, width, height, feedback );
  if ( !resampler || ( readWidth == width && readHeight == height ) )
    return mInput->block( 1, extent, width, height, feedback );

  std::unique_ptr<VlmRasterBlock> in( mInput->block( 1, extent, readWidth, readHeight, feedback ) );
  if ( !in || in->isEmpty() )
    return new VlmRasterBlock();
  const QImage src = in->image();
  QImage dst( width, height, QImage::Format_ARGB32_Premultiplied );
  // A new QImage has uninitialised pixels; clearing it makes those the resampler leaves untouched
  // transparent.
  dst.fill( 0 );
  resampler->resample( src, dst );
  VlmRasterBlock *out = new VlmRasterBlock( Velm::ARGB32_Premultiplied, width, height );
  // The resampler gets the image by reference and could replace it, so its bytes are used only if
  // the size still fits the block.
  if ( dst.size() == QSize( width, height ) )
  {
    const QImage conv = dst.convertToFormat( QImage::Format_ARGB32_Premultiplied );
    out->setData( QByteArray::fromRawData( reinterpret_cast< const char * >( conv.constBits() ), static_cast< int >( conv.sizeInBytes() ) ) );
  }
  return out;
}

void VlmRasterResampleFilter::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  if ( parentElem.isNull() )
    return;
  QDomElement elem = doc.createElement( QStringLiteral( "rasterresampler" ) );
  // Seventeen significant digits let the double be read back exactly.
  elem.setAttribute( QStringLiteral( "maxOversampling" ), QString::number( mMaxOversampling, 'g', 17 ) );
  if ( mZoomedInResampler )
    elem.setAttribute( QStringLiteral( "zoomedInResampler" ), mZoomedInResampler->type() );
  if ( mZoomedOutResampler )
    elem.setAttribute( QStringLiteral( "zoomedOutResampler" ), mZoomedOutResampler->type() );
  parentElem.appendChild( elem );
}

// Maps the type names written by writeXml() back to objects. The caller owns the result, and
// another or a missing name gives null, meaning no resampler.
static VlmRasterResampler *resamplerOfType( const QString &type )
{
  if ( type == QLatin1String( "bilinear" ) )
    return new VlmBilinearRasterResampler();
  if ( type == QLatin1String( "cubic" ) )
    return new VlmCubicRasterResampler();
  return nullptr;
}

void VlmRasterResampleFilter::readXml( const QDomElement &filterElem )
{
  if ( filterElem.isNull() )
    return;
  // Text that is not a number becomes 0, which block() treats as a limit of 1.
  mMaxOversampling = filterElem.attribute( QStringLiteral( "maxOversampling" ), QStringLiteral( "2.0" ) ).toDouble();
  setZoomedInResampler( resamplerOfType( filterElem.attribute( QStringLiteral( "zoomedInResampler" ) ) ) );
  setZoomedOutResampler( resamplerOfType( filterElem.attribute( QStringLiteral( "zoomedOutResampler" ) ) ) );
}
