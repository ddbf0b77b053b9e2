/*
 * Turns an elevation band into premultiplied grey pixels, lit from one direction or from four. A
 * request enters through block(), which picks the cell size for the slopes: the raster's own cells
 * when zoomed in, output cells otherwise. Both paths fetch a ring of extra cells and hand the
 * elevations to shade(), which computes slope, aspect and light for each cell. The settings travel
 * through XML in writeXml() and create(), whose attribute names must stay in step.
 */
#include "vlmhillshaderenderer.h"
#include "vlmrastersampler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

VlmHillshadeRenderer::VlmHillshadeRenderer( VlmRasterInterface *input, int band, double lightAzimuth, double lightAltitude )
  : VlmRasterRenderer( input, QStringLiteral( "hillshade" ) )
  , mBand( band )
  , mLightAngle( lightAltitude )
  , mLightAzimuth( lightAzimuth )
{
}

VlmHillshadeRenderer *VlmHillshadeRenderer::clone() const
{
  // The copy has no input, so the caller must connect one before asking it for blocks. The
  // constructor takes azimuth before altitude.
  VlmHillshadeRenderer *r = new VlmHillshadeRenderer( nullptr, mBand, mLightAzimuth, mLightAngle );
  r->copyCommonProperties( this );
  r->mType = mType;
  r->mZFactor = mZFactor;
  r->mMultiDirectional = mMultiDirectional;
  return r;
}

VlmRasterRenderer *VlmHillshadeRenderer::create( const QDomElement &elem, VlmRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  VlmHillshadeRenderer *r = new VlmHillshadeRenderer( input, elem.attribute( QStringLiteral( "band" ), QStringLiteral( "0" ) ).toInt(),
      elem.attribute( QStringLiteral( "azimuth" ), QStringLiteral( "315" ) ).toDouble(),
      elem.attribute( QStringLiteral( "angle" ), QStringLiteral( "45" ) ).toDouble() );
  // The base class restores its own settings here; the two attributes below are the ones the
  // constructor has no parameter for.
  r->readXml( elem );
  r->mZFactor = elem.attribute( QStringLiteral( "zfactor" ), QStringLiteral( "1" ) ).toDouble();
  r->mMultiDirectional = elem.attribute( QStringLiteral( "multidirection" ), QStringLiteral( "0" ) ).toInt() != 0;
  return r;
}

void VlmHillshadeRenderer::setBand( int bandNo )
{
  // The range check needs an input to ask; without one, any number is stored as it is.
  if ( mInput && ( bandNo < 1 || bandNo > mInput->bandCount() ) )
    return;
  mBand = bandNo;
}

void VlmHillshadeRenderer::shade( const VlmRasterBlock &in, int firstRow, int firstCol, int rows, int cols, double cellX, double cellY,
                                  VlmRasterBlock &out ) const
{
  const double zenith = ( 90.0 - mLightAngle ) * M_PI / 180.0;
  const double cosZenith = std::cos( zenith );
  const double sinZenith = std::sin( zenith );
  // Converts a compass bearing (clockwise from north) to a mathematical angle (counterclockwise
  // from east), the convention of the aspect below: 315 becomes 360 - 315 + 90 = 135 degrees.
  auto azimuthRad = []( double azimuth ) { return std::fmod( 360.0 - azimuth + 90.0, 360.0 ) * M_PI / 180.0; };
  const double azRad = azimuthRad( mLightAzimuth );
  const double multiAz[4] = { azimuthRad( 225 ), azimuthRad( 270 ), azimuthRad( 315 ), azimuthRad( 360 ) };
  const int baseAlpha = static_cast< int >( mOpacity * 255.0 + 0.5 );
  const int inRows = in.height();
  const int inCols = in.width();

  for ( int row = 0; row < rows; ++row )
  {
    for ( int col = 0; col < cols; ++col )
    {
      // Widened before the multiplication so that large blocks do not overflow int.
      const quint64 outIdx = static_cast< quint64 >( row ) * cols + col;
      const int pr = row + firstRow;
      const int pc = col + firstCol;
      if ( in.isNoData( pr, pc ) )
      {
        out.setColor( outIdx, NODATA_COLOR );
        continue;
      }
      const double center = in.value( pr, pc );
      // A neighbour without data, or beyond the block, counts as level with the cell.
      auto z = [&]( int r, int c )
      {
        return r < 0 || c < 0 || r >= inRows || c >= inCols || in.isNoData( r, c ) ? center : in.value( r, c );
      };
      const double a = z( pr - 1, pc - 1 ), b = z( pr - 1, pc ), c = z( pr - 1, pc + 1 );
      const double d = z( pr, pc - 1 ), f = z( pr, pc + 1 );
      const double g = z( pr + 1, pc - 1 ), h = z( pr + 1, pc ), i = z( pr + 1, pc + 1 );
      // The weights 1, 2, 1 add up to 4 and the outer columns lie two cells apart, hence the 8.
      // Elevations rising 10 per column on cells 10 wide give 80 / 80 = 1, a slope of 45 degrees
      // at a z factor of 1.
      const double dzdx = ( ( c + 2 * f + i ) - ( a + 2 * d + g ) ) / ( 8 * cellX );
      const double dzdy = ( ( g + 2 * h + i ) - ( a + 2 * b + c ) ) / ( 8 * cellY );
      const double slope = std::atan( mZFactor * std::sqrt( dzdx * dzdx + dzdy * dzdy ) );
      double aspect;
      if ( dzdx != 0 )
      {
        // The negated dzdx makes this the downhill direction: ground rising to the east (dzdx 1,
        // dzdy 0) gives pi, facing west.
        aspect = std::atan2( dzdy, -dzdx );
        if ( aspect < 0 )
          aspect += 2 * M_PI;
      }
      else
      {
        // Without an east-west gradient the slope faces straight along a column. Level ground gets
        // 0, which has no effect because the sine of its slope is 0.
        aspect = dzdy > 0 ? M_PI / 2 : dzdy < 0 ? 2 * M_PI - M_PI / 2 : 0;
      }
      double shade;
      if ( mMultiDirectional )
      {
        shade = 0;
        // Each light is cut at 0 before averaging, so one behind the slope adds nothing instead of
        // darkening the others. The configured azimuth is not used here, but the altitude is.
        for ( double az : multiAz )
          shade += std::max( 0.0, cosZenith * std::cos( slope ) + sinZenith * std::sin( slope ) * std::cos( az - aspect ) );
        shade /= 4;
      }
      else
      {
        shade = cosZenith * std::cos( slope ) + sinZenith * std::sin( slope ) * std::cos( azRad - aspect );
      }
      // A negative shade, on a slope turned away from the light, becomes black. Level ground under
      // a light at 45 degrees gives 0.7071 * 255, so 180.
      const int gray = static_cast< int >( std::clamp( 255.0 * shade, 0.0, 255.0 ) );
      // Transparency is looked up by the elevation, not by the grey it produced.
      const int alpha = mRasterTransparency ? mRasterTransparency->alphaValue( center, baseAlpha ) : baseAlpha;
      out.setColor( outIdx, premultiplied( gray, gray, gray, alpha ) );
    }
  }
}

VlmRasterBlock *VlmHillshadeRenderer::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo )
  bool ok = false;
  std::unique_ptr<VlmRasterBlock> out( startBlock( mBand, width, height, ok ) );
  if ( !ok )
    return out.release();

  const double cellX = extent.width() / width;
  const double cellY = extent.height() / height;
  const VlmRasterSampler::Grid grid = VlmRasterSampler::Grid::of( mInput );
  // The small tolerance keeps rounding noise in the extent from treating a request at the native
  // resolution as zoomed in. One finer axis is enough to take this path.
  if ( grid.isValid() && ( cellX < grid.xRes * ( 1 - 1e-9 ) || cellY < grid.yRes * ( 1 - 1e-9 ) ) )
  {
    // Zoomed in: the slopes of the raster's own cells (one more cell on every side for the
    // neighbours), then each pixel shows the shade of the cell under its centre.
    VlmRasterSampler::Window window;
    if ( !VlmRasterSampler::window( grid, extent, 1, 0, window ) )
    {
      out->setIsNoData();
      return out.release();
    }
    std::unique_ptr<VlmRasterBlock> in( mInput->block( mBand, window.extent( grid ), window.cols, window.rows, feedback ) );
    // shade() walks the whole window by its row and column counts, so a block of another size
    // cannot be used.
    if ( !in || in->isEmpty() || in->width() != window.cols || in->height() != window.rows )
      return out.release();
    VlmRasterBlock shaded( Velm::ARGB32_Premultiplied, window.cols, window.rows );
    shade( *in, 0, 0, window.rows, window.cols, grid.xRes, grid.yRes, shaded );
    std::vector<double> xs, ys;
    VlmRasterSampler::pixelCentres( extent, width, height, xs, ys );
    // Nearest keeps each cell's colour whole instead of blending neighbouring shades.
    VlmRasterSampler::sample( shaded, grid, window, xs.data(), ys.data(), *out, VlmRasterSampler::Nearest );
    return out.release();
  }

  // One more output cell on every side gives every pixel its eight neighbours.
  const VlmRectangle padded( extent.xMinimum() - cellX, extent.yMinimum() - cellY, extent.xMaximum() + cellX, extent.yMaximum() + cellY );
  std::unique_ptr<VlmRasterBlock> in( mInput->block( mBand, padded, width + 2, height + 2, feedback ) );
  if ( !in || in->isEmpty() )
    return out.release();
  // The offset of 1 skips the padding: output pixel (0, 0) is input cell (1, 1).
  shade( *in, 1, 1, height, width, cellX, cellY, *out );
  return out.release();
}

void VlmHillshadeRenderer::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  if ( parentElem.isNull() )
    return;
  QDomElement elem = startXml( doc, parentElem );
  elem.setAttribute( QStringLiteral( "band" ), mBand );
  // Seventeen significant digits let a double survive the trip through text unchanged.
  elem.setAttribute( QStringLiteral( "azimuth" ), QString::number( mLightAzimuth, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "angle" ), QString::number( mLightAngle, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "zfactor" ), QString::number( mZFactor, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "multidirection" ), mMultiDirectional ? 1 : 0 );
}

QList<int> VlmHillshadeRenderer::usesBands() const
{
  QList<int> bands;
  // A band of -1 stands for none, so the list stays empty.
  if ( mBand != -1 )
    bands << mBand;
  return bands;
}
