/*
 * Builds and runs the chain of stages that turns a raster source into a picture: the provider, a
 * renderer, then filters for brightness, saturation, resampling and projection. Choosing a
 * provider empties the chain, takes over the source's extent and coordinate system, and sets up a
 * default renderer, whose contrast limits may come from a sample of a large file. Drawing pulls
 * tiles from the last stage. A saved style changes the renderer and the filters, and has to be
 * read after the provider is set, because setting it rebuilds the chain.
 */
#include "vlmrasterlayer.h"
#include "vlmpathresolver_p.h"

#include "vlmmaplayerlegend.h"
#include "vlmgdalprovider.h"
#include "vlmproviderregistry.h"
#include "vlmrasterdataprovider.h"

#include "vlmbrightnesscontrastfilter.h"
#include "vlmhuesaturationfilter.h"
#include "vlmhillshaderenderer.h"
#include "vlmmaptopixel.h"
#include "vlmmultibandcolorrenderer.h"
#include "vlmpalettedrasterrenderer.h"
#include "vlmrasterdrawer.h"
#include "vlmrasteriterator.h"
#include "vlmrasterlayerrenderer.h"
#include "vlmrasterprojector.h"
#include "vlmrasterresamplefilter.h"
#include "vlmrasterviewport.h"
#include "vlmrendercontext.h"
#include "vlmsinglebandcolordatarenderer.h"
#include "vlmsinglebandgrayrenderer.h"
#include "vlmsinglebandpseudocolorrenderer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include <gdal.h>

// Counted in cells. It serves sampledLimits() twice: as the size up to which a raster is not
// sampled, and as the number of cells asked of the provider.
const double VlmRasterLayer::SAMPLE_SIZE = 250000;
const VlmContrastEnhancement::ContrastEnhancementAlgorithm VlmRasterLayer::SINGLE_BAND_ENHANCEMENT_ALGORITHM = VlmContrastEnhancement::StretchToMinimumMaximum;
const VlmRasterMinMaxOrigin::Limits VlmRasterLayer::SINGLE_BAND_MIN_MAX_LIMITS = VlmRasterMinMaxOrigin::MinMax;
// With NoEnhancement, setContrastEnhancement() measures no limits, so a byte colour image needs no
// statistics there; the limits below are just recorded in the renderer's origin.
const VlmContrastEnhancement::ContrastEnhancementAlgorithm VlmRasterLayer::MULTIPLE_BAND_SINGLE_BYTE_ENHANCEMENT_ALGORITHM = VlmContrastEnhancement::NoEnhancement;
const VlmRasterMinMaxOrigin::Limits VlmRasterLayer::MULTIPLE_BAND_SINGLE_BYTE_MIN_MAX_LIMITS = VlmRasterMinMaxOrigin::MinMax;
const VlmContrastEnhancement::ContrastEnhancementAlgorithm VlmRasterLayer::MULTIPLE_BAND_MULTI_BYTE_ENHANCEMENT_ALGORITHM = VlmContrastEnhancement::StretchToMinimumMaximum;
const VlmRasterMinMaxOrigin::Limits VlmRasterLayer::MULTIPLE_BAND_MULTI_BYTE_MIN_MAX_LIMITS = VlmRasterMinMaxOrigin::CumulativeCut;

namespace
{
  /**
   * Limits of a band from a sample of its file, as GDAL's approximate statistics take it:
   * the minimum and maximum, the mean and standard deviation, or the values at two
   * cumulative fractions. False when the provider reads no such sample (then the limits are
   * computed from the grid of cells that the statistics use).
   */
  bool sampledLimits( VlmRasterDataProvider *provider, int band, VlmRasterMinMaxOrigin::Limits limits, const VlmRasterMinMaxOrigin &origin,
                      double &min, double &max )
  {
    // The sample comes from the GDAL provider's sampleBlocks(); with another provider the caller
    // goes on to bandStatistics() or cumulativeCut().
    VlmGdalProvider *gdal = dynamic_cast< VlmGdalProvider * >( provider );
    // A raster of 500 x 500 cells is exactly at the limit below and is not sampled. The product is
    // taken in double because two int sizes can overflow.
    if ( !gdal || !( gdal->capabilities() & VlmRasterInterface::Size ) )
      return false;
    // a raster of no more cells than the sample is read whole, as before
    if ( static_cast< double >( gdal->xSize() ) * gdal->ySize() <= VlmRasterLayer::SAMPLE_SIZE )
      return false;
    // The cut needs the values themselves, to pick them by rank; the other limits come from
    // running figures without storing the sample.
    const bool keepValues = limits == VlmRasterMinMaxOrigin::CumulativeCut;
    std::vector< double > values;
    double lo = std::numeric_limits< double >::infinity();
    double hi = -std::numeric_limits< double >::infinity();
    double mean = 0, m2 = 0;
    quint64 n = 0;
    const bool ok = gdal->sampleBlocks( band, static_cast< qint64 >( VlmRasterLayer::SAMPLE_SIZE ), [&]( const VlmRasterBlock & block )
    {
      const quint64 count = static_cast< quint64 >( block.width() ) * block.height();
      const bool hasNoData = block.hasNoData();
      for ( quint64 i = 0; i < count; ++i )
      {
        if ( hasNoData && block.isNoData( i ) )
          continue;
        const double v = block.value( i );
        if ( std::isnan( v ) )
          continue;
        lo = std::min( lo, v );
        hi = std::max( hi, v );
        ++n;
        // Mean and squared deviations are updated value by value, which avoids the precision lost
        // in large sums of squares. For the values 2 and 4 the mean goes 2, 3 and m2 goes 0, 2, so
        // the variance m2 / n is 1. The last factor needs the mean already moved.
        const double d = v - mean;
        mean += d / n;
        m2 += d * ( v - mean );
        if ( keepValues )
          values.push_back( v );
      }
    } );
    if ( !ok )
      return false;
    // NaN limits with a true result say that the band was sampled but gave no valid cell. The
    // caller then leaves the enhancement's limits alone and does not start a full read.
    min = max = std::numeric_limits< double >::quiet_NaN();
    if ( !n )
      return true;
    switch ( limits )
    {
      case VlmRasterMinMaxOrigin::MinMax:
        min = lo;
        max = hi;
        break;
      case VlmRasterMinMaxOrigin::StdDev:
      {
        const double sd = std::sqrt( m2 / n );
        min = mean - origin.stdDevFactor() * sd;
        max = mean + origin.stdDevFactor() * sd;
        break;
      }
      case VlmRasterMinMaxOrigin::CumulativeCut:
      {
        const auto at = [&values]( double fraction )
        {
          // Rounds to the nearest rank: of 101 values the fraction 0.02 gives 0.02 * 100 + 0.5 =
          // 2.5, hence index 2. Clamping keeps the index inside the vector, which is not empty
          // here because n was checked.
          const size_t index = static_cast< size_t >( std::clamp( fraction, 0.0, 1.0 ) * ( values.size() - 1 ) + 0.5 );
          // A partial sort is enough, as just the element at index has to be in its sorted place.
          // It reorders the values, which does not matter to the second call.
          std::nth_element( values.begin(), values.begin() + index, values.end() );
          return values[index];
        };
        min = at( origin.cumulativeCutLower() );
        max = at( origin.cumulativeCutUpper() );
        break;
      }
      default:
        return false;
    }
    return true;
  }
}

//! A renderer read from a "rasterrenderer" element, by its type.
static VlmRasterRenderer *rendererFromXml( const QDomElement &elem, VlmRasterInterface *input )
{
  const QString type = elem.attribute( QStringLiteral( "type" ) );
  if ( type == QLatin1String( "singlebandgray" ) )
    return VlmSingleBandGrayRenderer::create( elem, input );
  if ( type == QLatin1String( "multibandcolor" ) )
    return VlmMultiBandColorRenderer::create( elem, input );
  if ( type == QLatin1String( "paletted" ) )
    return VlmPalettedRasterRenderer::create( elem, input );
  if ( type == QLatin1String( "singlebandpseudocolor" ) )
    return VlmSingleBandPseudoColorRenderer::create( elem, input );
  if ( type == QLatin1String( "hillshade" ) )
    return VlmHillshadeRenderer::create( elem, input );
  if ( type == QLatin1String( "singlebandcolordata" ) )
    return VlmSingleBandColorDataRenderer::create( elem, input );
  // An unknown or absent type gives null, and readStyle() then keeps the present renderer.
  return nullptr;
}

VlmRasterLayer::VlmRasterLayer()
  : VlmMapLayer( VlmMapLayer::RasterLayer, QString(), QString() )
  , mProviderKey( QStringLiteral( "gdal" ) )
{
  setLegend( VlmMapLayerLegend::defaultRasterLegend( this ) );
}

// a path relative to the working folder is kept absolute, as GDAL opened it
VlmRasterLayer::VlmRasterLayer( const QString &path, const QString &baseName, const QString &providerKey, const LayerOptions &options )
  : VlmMapLayer( VlmMapLayer::RasterLayer, baseName, providerKey == QLatin1String( "gdal" ) ? vlmSourceAgainstWorkingFolder( path ) : path )
  , mProviderKey( providerKey )
{
  setLegend( VlmMapLayerLegend::defaultRasterLegend( this ) );
  if ( !path.isEmpty() )
  {
    setDataProvider( providerKey, VlmDataProvider::ProviderOptions() );
    if ( options.loadDefaultStyle && isValid() )
    {
      bool loaded = false;
      loadDefaultStyle( loaded );
    }
  }
}

VlmRasterLayer::~VlmRasterLayer()
{
  // while the pipe and the provider are still there
  emitWillBeDeleted();
}

// The copy opens the same source through a provider of its own, then gets copies of the later
// stages in place of the default ones that setUpPipe() made.
VlmRasterLayer *VlmRasterLayer::clone() const
{
  VlmRasterLayer *layer = new VlmRasterLayer( source(), name(), mProviderKey, LayerOptions( false ) );
  VlmMapLayer::clone( layer );
  // The new layer has its own provider; the stages after it are copied.
  for ( int i = 1; i < mPipe.size(); ++i )
  {
    VlmRasterInterface *stage = mPipe.at( i )->clone();
    if ( stage && !layer->mPipe.set( stage ) )
      delete stage;
  }
  return layer;
}

VlmRasterDataProvider *VlmRasterLayer::dataProvider()
{
  return mPipe.provider();
}

const VlmRasterDataProvider *VlmRasterLayer::dataProvider() const
{
  return mPipe.provider();
}

void VlmRasterLayer::setDataProvider( const QString &provider )
{
  setDataProvider( provider, VlmDataProvider::ProviderOptions() );
}

// Rebuilds the layer from its source with the named provider. The layer is marked invalid at the
// start and valid in the last step, so every early return leaves it invalid. Renderer and filter
// settings go with the old pipe, hence a style has to be read after this call.
void VlmRasterLayer::setDataProvider( const QString &provider, const VlmDataProvider::ProviderOptions &options )
{
  mProviderKey = provider;
  setValid( false );
  // The old provider goes with every stage that reads from it.
  while ( mPipe.size() )
    mPipe.remove( mPipe.size() - 1 );

  // Providers come from the registry: "gdal" and those registered with a creation function.
  VlmDataProvider *made = VlmProviderRegistry::instance()->createProvider( provider, source(), options );
  // The cast gives null both when nothing was made and when the provider is not a raster one; in
  // the second case the object still has to be deleted.
  VlmRasterDataProvider *p = dynamic_cast<VlmRasterDataProvider *>( made );
  if ( !p )
  {
    delete made;
    setError( VlmError( tr( "Unknown raster data provider %1" ).arg( provider ), QStringLiteral( "raster" ) ) );
    return;
  }
  if ( !mPipe.set( p ) )
  {
    delete p;
    return;
  }
  // A provider that could not open its source stays in the pipe, so dataProvider() still returns
  // it, but no renderer or filter is put behind it.
  if ( !p->isValid() )
  {
    setError( p->error() );
    return;
  }
  setError( VlmError() );
  setExtent( p->extent() );
  setCrs( p->crs(), false );
  // a source that keeps layer metadata gives the layer its metadata
  if ( p->providerCapabilities() & VlmRasterDataProvider::ReadLayerMetadata )
    setMetadata( p->layerMetadata() );
  setUpPipe();
  setValid( true );
}

// Sorts the source into one of four types by its first band and its band count, and adds the
// stages behind the provider. The tests go from the special to the general: a file of several
// bands whose first holds ready colours is a ColorLayer, not Multiband.
void VlmRasterLayer::setUpPipe()
{
  VlmRasterDataProvider *p = dataProvider();
  if ( !p )
    return;
  const int bands = p->bandCount();
  if ( bands >= 1 && VlmRasterBlock::typeIsColor( p->dataType( 1 ) ) )
    mRasterType = ColorLayer;
  else if ( bands >= 1 && p->colorInterpretation( 1 ) == VlmRaster::PaletteIndex && !p->colorTable( 1 ).isEmpty() )
    mRasterType = Palette;
  else if ( bands > 1 )
    mRasterType = Multiband;
  else
    mRasterType = GrayOrUndefined;

  if ( VlmRasterRenderer *r = defaultRenderer() )
  {
    if ( !mPipe.set( r ) )
      delete r;
  }
  // The filters that every layer has, in the pipe's order behind the renderer.
  for ( VlmRasterInterface *stage : std::initializer_list<VlmRasterInterface *> { new VlmBrightnessContrastFilter(), new VlmHueSaturationFilter(),
        new VlmRasterResampleFilter(), new VlmRasterProjector() } )
  {
    if ( !mPipe.set( stage ) )
      delete stage;
  }
  if ( mPipe.renderer() && mRasterType != Palette && mRasterType != ColorLayer )
    setDefaultContrastEnhancement();
}

// Makes a renderer for the type that setUpPipe() found, so that type must be set first. The caller
// owns the result and has to delete it if the pipe refuses it.
VlmRasterRenderer *VlmRasterLayer::defaultRenderer()
{
  VlmRasterDataProvider *p = dataProvider();
  VlmRasterRenderer *renderer = nullptr;
  switch ( mRasterType )
  {
    case ColorLayer:
      return new VlmSingleBandColorDataRenderer( p, 1 );
    case Palette:
    {
      return new VlmPalettedRasterRenderer( p, 1, VlmPalettedRasterRenderer::colorTableToClassData( p->colorTable( 1 ) ) );
    }
    case Multiband:
    {
      const int bands = p->bandCount();
      // With fewer than three bands the last one is repeated: two bands give 1, 2, 2.
      renderer = new VlmMultiBandColorRenderer( p, 1, std::min( 2, bands ), std::min( 3, bands ) );
      break;
    }
    case GrayOrUndefined:
      break;
  }
  if ( !renderer )
    renderer = new VlmSingleBandGrayRenderer( p, 1 );
  // The band that the source marks as alpha (an RGBA file's fourth band, say) is the default
  // renderer's alpha band, so that its transparent cells draw transparent, as GDAL's tools
  // take them.
  for ( int b = 2; p && b <= p->bandCount(); ++b )
  {
    if ( p->colorInterpretation( b ) == VlmRaster::AlphaBand )
    {
      renderer->setAlphaBand( b );
      break;
    }
  }
  return renderer;
}

// Takes ownership in every case: the renderer is either kept by the pipe or deleted, so a caller
// must not use the pointer unless it was accepted. Null removes the present renderer. The signals
// are sent after a new renderer was accepted.
void VlmRasterLayer::setRenderer( VlmRasterRenderer *renderer )
{
  if ( !renderer )
  {
    if ( VlmRasterRenderer *old = mPipe.renderer() )
      mPipe.remove( old );
    return;
  }
  if ( renderer == mPipe.renderer() )
    return;
  if ( !mPipe.set( renderer ) )
  {
    // The pipe refused the renderer (it does not accept the provider's bands): it is not kept.
    delete renderer;
    return;
  }
  emit rendererChanged();
  emit styleChanged();
}

void VlmRasterLayer::draw( QPainter *theQPainter, VlmRasterViewPort *myRasterViewPort, const VlmMapToPixel *vlmMapToPixel )
{
  if ( !theQPainter || !myRasterViewPort || !mPipe.last() )
    return;
  VlmRasterIterator iterator( mPipe.last() );
  VlmRasterDrawer drawer( &iterator );
  drawer.draw( theQPainter, myRasterViewPort, vlmMapToPixel );
}

QImage VlmRasterLayer::previewAsImage( QSize size, const QColor &bgColor, QImage::Format format )
{
  // Sizes outside 1 to 10000 give a null image, which bounds the memory asked for. A layer without
  // stages or with an empty extent gives the plain background instead.
  if ( size.width() <= 0 || size.height() <= 0 || size.width() > 10000 || size.height() > 10000 )
    return QImage();
  QImage image( size, format );
  if ( image.isNull() )
    return image;
  image.fill( bgColor );
  VlmRectangle ext = extent();
  if ( !mPipe.last() || ext.isEmpty() )
    return image;
  // The whole layer, centred, at one scale for both axes.
  const double mupp = std::max( ext.width() / size.width(), ext.height() / size.height() );
  // An extent of 200 x 100 units in an image of 100 x 100 pixels gives mupp 2, so the view is 100
  // x 50 pixels and starts at y = 25.
  VlmRasterViewPort vp;
  const double w = ext.width() / mupp;
  const double h = ext.height() / mupp;
  vp.mWidth = std::max( 1, static_cast< int >( std::lround( w ) ) );
  vp.mHeight = std::max( 1, static_cast< int >( std::lround( h ) ) );
  vp.mTopLeftPoint = VlmPointXY( ( size.width() - vp.mWidth ) / 2, ( size.height() - vp.mHeight ) / 2 );
  vp.mBottomRightPoint = VlmPointXY( vp.mTopLeftPoint.x() + vp.mWidth, vp.mTopLeftPoint.y() + vp.mHeight );
  vp.mDrawnExtent = ext;
  vp.mSrcCRS = crs();
  vp.mDestCRS = crs();
  QPainter painter( &image );
  draw( &painter, &vp, nullptr );
  painter.end();
  return image;
}

QPixmap VlmRasterLayer::paletteAsPixmap( int bandNumber )
{
  // Pixmaps need a GUI application; without one there is no pixmap to make.
  if ( !qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    return QPixmap();
  QImage image( 100, 100, QImage::Format_ARGB32 );
  image.fill( Qt::white );
  VlmRasterDataProvider *p = dataProvider();
  const QList<VlmColorRampShader::ColorRampItem> table = p && bandNumber >= 1 && bandNumber <= p->bandCount() ? p->colorTable( bandNumber ) : QList<VlmColorRampShader::ColorRampItem>();
  if ( !table.isEmpty() )
  {
    // One square of 16 x 16 cells, one cell for each of the first 256 entries.
    const int cells = std::min( 256, static_cast< int >( table.size() ) );
    // The smallest square grid that holds all the cells: 5 entries give side 3, and entry 4 falls
    // in column 1, row 1, counted from zero.
    const int side = static_cast< int >( std::ceil( std::sqrt( double( cells ) ) ) );
    const double cell = 100.0 / side;
    QPainter painter( &image );
    painter.setPen( Qt::NoPen );
    for ( int i = 0; i < cells; ++i )
    {
      painter.setBrush( table.at( i ).color );
      painter.drawRect( QRectF( ( i % side ) * cell, ( i / side ) * cell, cell, cell ) );
    }
  }
  return QPixmap::fromImage( image );
}

QList< QPair< QString, QColor > > VlmRasterLayer::legendSymbologyItems() const
{
  QList< QPair< QString, QColor > > items;
  if ( const VlmRasterRenderer *r = mPipe.renderer() )
    r->legendSymbologyItems( items );
  return items;
}

// Works on the bands of a gray or multiband renderer; with another renderer it returns without a
// change or a signal. For each band it builds an enhancement, measures the limits on the
// provider's values rather than on rendered ones, and hands the enhancements to the renderer at
// the end.
void VlmRasterLayer::setContrastEnhancement( VlmContrastEnhancement::ContrastEnhancementAlgorithm algorithm, VlmRasterMinMaxOrigin::Limits limits,
    const VlmRectangle &extent, int sampleSize, bool generateLookupTableFlag )
{
  VlmRasterDataProvider *p = dataProvider();
  VlmRasterRenderer *renderer = mPipe.renderer();
  if ( !p || !renderer )
    return;
  VlmSingleBandGrayRenderer *gray = dynamic_cast<VlmSingleBandGrayRenderer *>( renderer );
  VlmMultiBandColorRenderer *multi = dynamic_cast<VlmMultiBandColorRenderer *>( renderer );
  QList<int> bands;
  if ( gray )
    bands << gray->grayBand();
  else if ( multi )
    bands << multi->redBand() << multi->greenBand() << multi->blueBand();
  else
    return;

  // Changes just the kind of limits, so the cut fractions and the deviation factor already set in
  // the renderer stay and are used below.
  VlmRasterMinMaxOrigin origin = renderer->minMaxOrigin();
  origin.setLimits( limits );
  renderer->setMinMaxOrigin( origin );

  QList<VlmContrastEnhancement *> enhancements;
  for ( int band : std::as_const( bands ) )
  {
    if ( band < 1 || band > p->bandCount() )
    {
      // A colour without a band gets null, to keep the list in step with the red, green and blue
      // positions read at the end.
      enhancements << nullptr;
      continue;
    }
    VlmContrastEnhancement *ce = new VlmContrastEnhancement( p->dataType( band ) );
    if ( algorithm != VlmContrastEnhancement::NoEnhancement && limits != VlmRasterMinMaxOrigin::None )
    {
      double min = std::numeric_limits<double>::quiet_NaN();
      double max = std::numeric_limits<double>::quiet_NaN();
      // Sampling is kept to calls from setDefaultContrastEnhancement(), which pass no extent. A
      // sample without valid cells also ends here, with NaN limits, so the branches below are
      // skipped.
      if ( mSampledLimits && extent.isEmpty() && sampledLimits( p, band, limits, origin, min, max ) )
      {
        // the default limits of a large raster: a sample, not a read of the whole file
      }
      else if ( limits == VlmRasterMinMaxOrigin::MinMax )
      {
        const VlmRasterBandStats stats = p->bandStatistics( band, VlmRasterBandStats::Min | VlmRasterBandStats::Max, extent, sampleSize );
        min = stats.minimumValue;
        max = stats.maximumValue;
      }
      else if ( limits == VlmRasterMinMaxOrigin::StdDev )
      {
        const VlmRasterBandStats stats = p->bandStatistics( band, VlmRasterBandStats::Mean | VlmRasterBandStats::StdDev, extent, sampleSize );
        min = stats.mean - origin.stdDevFactor() * stats.stdDev;
        max = stats.mean + origin.stdDevFactor() * stats.stdDev;
      }
      else if ( limits == VlmRasterMinMaxOrigin::CumulativeCut )
      {
        p->cumulativeCut( band, origin.cumulativeCutLower(), origin.cumulativeCutUpper(), min, max, extent, sampleSize );
      }
      // Limits that could not be measured stay NaN and are not set. Equal limits, as in a band of
      // one value, are accepted.
      if ( !std::isnan( min ) && !std::isnan( max ) && min <= max )
      {
        ce->setMinimumValue( min, false );
        ce->setMaximumValue( max, false );
      }
    }
    ce->setContrastEnhancementAlgorithm( algorithm, generateLookupTableFlag );
    enhancements << ce;
  }
  if ( gray )
  {
    gray->setContrastEnhancement( enhancements.value( 0 ) );
  }
  else
  {
    multi->setRedContrastEnhancement( enhancements.value( 0 ) );
    multi->setGreenContrastEnhancement( enhancements.value( 1 ) );
    multi->setBlueContrastEnhancement( enhancements.value( 2 ) );
  }
  emit styleChanged();
}

void VlmRasterLayer::setDefaultContrastEnhancement()
{
  VlmRasterDataProvider *p = dataProvider();
  VlmRasterRenderer *renderer = mPipe.renderer();
  if ( !p || !renderer )
    return;
  mSampledLimits = true;
  // Clears the flag on every way out, exceptions included. If it stayed set, a later explicit call
  // with an empty extent could be sampled too, and its sampleSize ignored.
  struct Reset
  {
    bool &flag;
    ~Reset() { flag = false; }
  } reset { mSampledLimits };
  if ( dynamic_cast<VlmSingleBandGrayRenderer *>( renderer ) )
  {
    setContrastEnhancement( SINGLE_BAND_ENHANCEMENT_ALGORITHM, SINGLE_BAND_MIN_MAX_LIMITS );
  }
  else if ( VlmMultiBandColorRenderer *multi = dynamic_cast<VlmMultiBandColorRenderer *>( renderer ) )
  {
    // The red band decides for all three colours. If its number is below 1, band 1 is asked
    // instead.
    const bool bytes = p->dataType( std::max( 1, multi->redBand() ) ) == Velm::Byte;
    if ( bytes )
      setContrastEnhancement( MULTIPLE_BAND_SINGLE_BYTE_ENHANCEMENT_ALGORITHM, MULTIPLE_BAND_SINGLE_BYTE_MIN_MAX_LIMITS );
    else
      setContrastEnhancement( MULTIPLE_BAND_MULTI_BYTE_ENHANCEMENT_ALGORITHM, MULTIPLE_BAND_MULTI_BYTE_MIN_MAX_LIMITS );
  }
}

QDateTime VlmRasterLayer::timestamp() const
{
  const VlmRasterDataProvider *p = dataProvider();
  return p ? p->timestamp() : QDateTime();
}

QDateTime VlmRasterLayer::lastModified( const QString &name )
{
  const QFileInfo fi( name );
  return fi.exists() ? fi.lastModified() : QDateTime();
}

void VlmRasterLayer::showStatusMessage( const QString &message )
{
  emit statusChanged( message );
}

int VlmRasterLayer::bandCount() const
{
  const VlmRasterDataProvider *p = dataProvider();
  return p ? p->bandCount() : 0;
}

QString VlmRasterLayer::bandName( int bandNoInt ) const
{
  const VlmRasterDataProvider *p = dataProvider();
  return p ? p->generateBandName( bandNoInt ) : QString();
}

int VlmRasterLayer::width() const
{
  const VlmRasterDataProvider *p = dataProvider();
  return p ? p->xSize() : 0;
}

int VlmRasterLayer::height() const
{
  const VlmRasterDataProvider *p = dataProvider();
  return p ? p->ySize() : 0;
}

// Width of a cell in units of the provider's extent: 1000 units over 500 columns give 2. Without a
// provider or columns the result is 1, which avoids a division by zero.
double VlmRasterLayer::rasterUnitsPerPixelX() const
{
  const VlmRasterDataProvider *p = dataProvider();
  if ( !p || p->xSize() <= 0 )
    return 1;
  return std::fabs( p->extent().width() / p->xSize() );
}

double VlmRasterLayer::rasterUnitsPerPixelY() const
{
  const VlmRasterDataProvider *p = dataProvider();
  if ( !p || p->ySize() <= 0 )
    return 1;
  return std::fabs( p->extent().height() / p->ySize() );
}

// Refreshes the provider in place. Unlike setDataProvider(), it keeps the pipe with its renderer
// and filters, and contrast limits are not measured again.
void VlmRasterLayer::reload()
{
  if ( VlmRasterDataProvider *p = dataProvider() )
  {
    p->reload();
    setValid( p->isValid() );
    if ( p->isValid() )
      setExtent( p->extent() );
    else
      setError( p->error() );
  }
}

QString VlmRasterLayer::htmlMetadata() const
{
  VlmRasterDataProvider *p = const_cast< VlmRasterLayer * >( this )->dataProvider();
  return p ? p->htmlMetadata() : QString();
}

QStringList VlmRasterLayer::subLayers() const
{
  const VlmRasterDataProvider *p = dataProvider();
  return p ? p->subLayers() : QStringList();
}

// Tests a file by opening it read-only, without making a layer. retError is written on failure and
// left as it was on success.
bool VlmRasterLayer::isValidRasterFileName( const QString &fileNameQString, QString &retError )
{
  GDALAllRegister();
  // A failed open is an expected answer here, so GDAL's messages are silenced until the matching
  // pop. The reset drops earlier errors, which could otherwise be reported as this file's.
  CPLPushErrorHandler( CPLQuietErrorHandler );
  CPLErrorReset();
  GDALDatasetH ds = GDALOpenEx( fileNameQString.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr );
  const QString message = QString::fromUtf8( CPLGetLastErrorMsg() );
  CPLPopErrorHandler();
  if ( !ds )
  {
    retError = message;
    return false;
  }
  const bool hasBands = GDALGetRasterCount( ds ) > 0;
  // A container may hold its rasters as subdatasets and have no band itself; it counts as valid.
  // Both answers have to be taken before the dataset is closed.
  const bool hasSub = GDALGetMetadata( ds, "SUBDATASETS" ) != nullptr;
  GDALClose( ds );
  if ( !hasBands && !hasSub )
  {
    retError = tr( "This raster file has no bands and is invalid as a raster layer." );
    return false;
  }
  return true;
}

bool VlmRasterLayer::isValidRasterFileName( const QString &fileNameQString )
{
  QString error;
  return isValidRasterFileName( fileNameQString, error );
}

VlmMapLayerRenderer *VlmRasterLayer::createMapRenderer( VlmRenderContext &rendererContext )
{
  return new VlmRasterLayerRenderer( this, rendererContext );
}

bool VlmRasterLayer::readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  return readStyle( node, errorMessage, context, categories );
}

// Applies a saved style to the present pipe: the renderer is replaced, the filters read their
// settings in place. Without a pipe or renderer element the present renderer stays. The result is
// that of the common part alone, so a renderer that could not be made or was refused does not show
// in it.
bool VlmRasterLayer::readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  Q_UNUSED( errorMessage )
  const bool common = readCommonStyleOnly( node, context, categories );
  if ( !( categories & VlmMapLayer::Symbology ) )
    return common;
  const QDomElement pipeElem = node.firstChildElement( QStringLiteral( "pipe" ) );
  if ( pipeElem.isNull() )
    return common;
  const QDomElement rendererElem = pipeElem.firstChildElement( QStringLiteral( "rasterrenderer" ) );
  if ( !rendererElem.isNull() )
  {
    if ( VlmRasterRenderer *r = rendererFromXml( rendererElem, dataProvider() ) )
      setRenderer( r );
  }
  if ( VlmBrightnessContrastFilter *f = brightnessFilter() )
    f->readXml( pipeElem.firstChildElement( QStringLiteral( "brightnesscontrast" ) ) );
  if ( VlmHueSaturationFilter *f = hueSaturationFilter() )
    f->readXml( pipeElem.firstChildElement( QStringLiteral( "huesaturation" ) ) );
  if ( VlmRasterResampleFilter *f = resampleFilter() )
    f->readXml( pipeElem.firstChildElement( QStringLiteral( "rasterresampler" ) ) );
  return common;
}

bool VlmRasterLayer::writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  return writeStyle( node, doc, errorMessage, context, categories );
}

// The counterpart of readStyle(): renderer and filters write themselves below one pipe element,
// where readStyle() looks for them. The provider and the projector are not part of the style.
bool VlmRasterLayer::writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  Q_UNUSED( errorMessage )
  if ( !writeCommonStyleOnly( node, doc, context, categories ) )
    return false;
  if ( categories & VlmMapLayer::Symbology )
  {
    QDomElement pipeElem = doc.createElement( QStringLiteral( "pipe" ) );
    if ( const VlmRasterRenderer *r = renderer() )
      r->writeXml( doc, pipeElem );
    if ( const VlmBrightnessContrastFilter *f = brightnessFilter() )
      f->writeXml( doc, pipeElem );
    if ( const VlmHueSaturationFilter *f = hueSaturationFilter() )
      f->writeXml( doc, pipeElem );
    if ( const VlmRasterResampleFilter *f = resampleFilter() )
      f->writeXml( doc, pipeElem );
    node.appendChild( pipeElem );
  }
  return true;
}

// The source must be set before this call, since it is not read here and setDataProvider() opens
// source(). The pipe then starts with default stages, so a saved style has to be applied
// afterwards.
bool VlmRasterLayer::readXml( const QDomNode &layer_node, VlmReadWriteContext &context )
{
  Q_UNUSED( context )
  const QDomElement provider = layer_node.firstChildElement( QStringLiteral( "provider" ) );
  if ( !provider.isNull() )
    mProviderKey = provider.text();
  setDataProvider( mProviderKey );
  return isValid();
}

bool VlmRasterLayer::writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  Q_UNUSED( context )
  QDomElement e = layer_node.toElement();
  // toElement() is null for a node that is not an element, which cannot take attributes. Otherwise
  // e shares its data with layer_node, so the changes below reach the document.
  if ( e.isNull() )
    return false;
  e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "raster" ) );
  QDomElement provider = document.createElement( QStringLiteral( "provider" ) );
  provider.appendChild( document.createTextNode( mProviderKey ) );
  e.appendChild( provider );
  return true;
}
