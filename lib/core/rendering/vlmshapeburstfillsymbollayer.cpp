/*
 * Fills a polygon with colours that depend on how far each pixel lies from the nearest edge.
 * renderPolygon() rasterises the shape to a mask in device pixels, distanceTransform() turns the
 * mask into distances, and these are scaled to an index into a table of 256 colours. The resulting
 * image may then be blurred and is painted through a clip of the polygon. The mask, the distances
 * and the shading share one width, height and row-by-row layout, so an index into one is valid for
 * the others. The remaining code stores the settings, converts them to and from property maps, and
 * keeps the distance and offset units together.
 */
#include "vlmshapeburstfillsymbollayer.h"
#include "vlmcolorramp.h"
#include "vlmgradientfillsymbollayer.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"
#include "vlmsymbolrendercontext.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <limits>

namespace
{
  // The largest shading image drawn for one polygon part.
  constexpr int MAX_SIDE = 4096;

  // Stands for "no background pixel yet": far above any squared distance of an image side.
  constexpr double FAR = 1e12;

  // One dimension of the squared Euclidean distance transform: the lower envelope of the
  // parabolas rooted at each sample (Felzenszwalb and Huttenlocher).
  void transform1d( const double *f, int n, double *d, int *v, double *z )
  {
    // Computes d[q] as the minimum over p of (q - p)² + f[p] in linear time. v holds the roots of
    // the parabolas on the envelope, and parabola k is the lowest between z[k] and z[k + 1], which
    // is why z needs n + 1 entries. The values of f must be finite, since subtracting two
    // infinities would give NaN; this is why FAR is a large number and not infinity. For f = {0,
    // FAR, FAR, 0} the result is {0, 1, 1, 0}.
    const double inf = std::numeric_limits<double>::infinity();
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for ( int q = 1; q < n; ++q )
    {
      // s is the position where the parabola rooted at q crosses the last one on the envelope; to
      // the right of s the new one is lower.
      double s = ( ( f[q] + double( q ) * q ) - ( f[v[k]] + double( v[k] ) * v[k] ) ) / ( 2.0 * q - 2.0 * v[k] );
      // If the crossing lies at or before the start of the last parabola, that one is hidden
      // completely and is dropped. The loop can't go below k = 0, because z[0] is minus infinity
      // and s is finite.
      while ( s <= z[k] )
      {
        --k;
        s = ( ( f[q] + double( q ) * q ) - ( f[v[k]] + double( v[k] ) * v[k] ) ) / ( 2.0 * q - 2.0 * v[k] );
      }
      ++k;
      v[k] = q;
      z[k] = s;
      z[k + 1] = inf;
    }
    k = 0;
    // The second scan reads the envelope from left to right. Since q only grows, k never has to
    // move back.
    for ( int q = 0; q < n; ++q )
    {
      while ( z[k + 1] < q )
        ++k;
      const double diff = q - v[k];
      d[q] = diff * diff + f[v[k]];
    }
  }
}

QVector<double> VlmShapeburstFillSymbolLayer::distanceTransform( const QVector<bool> &mask, int width, int height )
{
  // Pad by one pixel of background so that the border counts as outside.
  const int w = width + 2, h = height + 2;
  // Pixels in the mask start at FAR and the rest at 0. The padding puts a 0 at both ends of each
  // column, so the first pass already replaces every FAR with a real squared distance. In a 3 by 3
  // mask that is all set, the centre ends up at 2 and the other eight pixels at 1.
  QVector<double> grid( w * h, 0.0 );
  for ( int y = 0; y < height; ++y )
    for ( int x = 0; x < width; ++x )
      grid[( y + 1 ) * w + x + 1] = mask.at( y * width + x ) ? FAR : 0.0;
  // The scratch buffers are sized for the longer side so that both passes can share them.
  const int n = std::max( w, h );
  QVector<double> f( n ), d( n ), z( n + 1 );
  QVector<int> v( n );
  for ( int x = 0; x < w; ++x )
  {
    for ( int y = 0; y < h; ++y )
      f[y] = grid[y * w + x];
    transform1d( f.constData(), h, d.data(), v.data(), z.data() );
    for ( int y = 0; y < h; ++y )
      grid[y * w + x] = d[y];
  }
  // The row pass takes the squared column distances as its input and adds the squared horizontal
  // distance, which yields the full two-dimensional squared distance. The values must stay squared
  // until both passes are done.
  for ( int y = 0; y < h; ++y )
  {
    for ( int x = 0; x < w; ++x )
      f[x] = grid[y * w + x];
    transform1d( f.constData(), w, d.data(), v.data(), z.data() );
    for ( int x = 0; x < w; ++x )
      grid[y * w + x] = d[x];
  }
  // The padding is dropped again here, and the root turns squared distances into pixels.
  QVector<double> result( width * height );
  for ( int y = 0; y < height; ++y )
    for ( int x = 0; x < width; ++x )
      result[y * width + x] = std::sqrt( grid[( y + 1 ) * w + x + 1] );
  return result;
}

VlmShapeburstFillSymbolLayer::VlmShapeburstFillSymbolLayer( const QColor &color, const QColor &color2, ShapeburstColorType colorType,
    int blurRadius, bool useWholeShape, double maxDistance )
  : mBlurRadius( blurRadius )
  , mUseWholeShape( useWholeShape )
  , mMaxDistance( maxDistance )
  , mColorType( colorType )
  , mColor2( color2 )
{
  mColor = color;
}

// The ramp is cloned because each layer owns its own; sharing the pointer would free it twice.
VlmShapeburstFillSymbolLayer::VlmShapeburstFillSymbolLayer( const VlmShapeburstFillSymbolLayer &other )
  : VlmFillSymbolLayer( other )
  , mBlurRadius( other.mBlurRadius )
  , mUseWholeShape( other.mUseWholeShape )
  , mMaxDistance( other.mMaxDistance )
  , mDistanceUnit( other.mDistanceUnit )
  , mDistanceMapUnitScale( other.mDistanceMapUnitScale )
  , mColorType( other.mColorType )
  , mColor2( other.mColor2 )
  , mGradientRamp( other.mGradientRamp ? other.mGradientRamp->clone() : nullptr )
  , mIgnoreRings( other.mIgnoreRings )
  , mOffset( other.mOffset )
  , mOffsetUnit( other.mOffsetUnit )
  , mOffsetMapUnitScale( other.mOffsetMapUnitScale )
{}

VlmShapeburstFillSymbolLayer::~VlmShapeburstFillSymbolLayer() = default;

void VlmShapeburstFillSymbolLayer::setColorRamp( VlmColorRamp *ramp )
{
  // The layer takes ownership of the ramp. Resetting to the ramp it already holds would free the
  // object still in use, so that case returns early.
  if ( ramp == mGradientRamp.get() )
    return;
  mGradientRamp.reset( ramp );
}

VlmSymbolLayer *VlmShapeburstFillSymbolLayer::create( const QMap<QString, QString> &props )
{
  // A key that is absent leaves the layer's default in place, so partial maps are accepted. The
  // caller owns the returned layer.
  auto *layer = new VlmShapeburstFillSymbolLayer();
  if ( props.contains( QStringLiteral( "color" ) ) )
    layer->setColor( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "color" ) ) ) );
  if ( props.contains( QStringLiteral( "gradient_color2" ) ) )
    layer->setColor2( VlmSymbolLayerUtils::decodeColor( props.value( QStringLiteral( "gradient_color2" ) ) ) );
  // Numbers other than ColorRamp, and text that isn't a number unless ColorRamp is 0, select the
  // two-colour mode.
  if ( props.contains( QStringLiteral( "color_type" ) ) )
    layer->setColorType( props.value( QStringLiteral( "color_type" ) ).toInt() == ColorRamp ? ColorRamp : SimpleTwoColor );
  if ( props.contains( QStringLiteral( "blur_radius" ) ) )
    layer->setBlurRadius( props.value( QStringLiteral( "blur_radius" ) ).toInt() );
  if ( props.contains( QStringLiteral( "use_whole_shape" ) ) )
    layer->setUseWholeShape( props.value( QStringLiteral( "use_whole_shape" ) ).toInt() );
  if ( props.contains( QStringLiteral( "max_distance" ) ) )
    layer->setMaxDistance( props.value( QStringLiteral( "max_distance" ) ).toDouble() );
  if ( props.contains( QStringLiteral( "distance_unit" ) ) )
    layer->setDistanceUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "distance_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "distance_map_unit_scale" ) ) )
    layer->setDistanceMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "distance_map_unit_scale" ) ) ) );
  if ( props.contains( QStringLiteral( "ignore_rings" ) ) )
    layer->setIgnoreRings( props.value( QStringLiteral( "ignore_rings" ) ).toInt() );
  if ( props.contains( QStringLiteral( "offset" ) ) )
    layer->setOffset( VlmSymbolLayerUtils::decodePoint( props.value( QStringLiteral( "offset" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    layer->setOffsetUnit( VlmUnitTypes::decodeRenderUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    layer->setOffsetMapUnitScale( VlmSymbolLayerUtils::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  layer->setColorRamp( VlmGradientFillSymbolLayer::rampFromProperties( props ) );
  layer->restoreOldDataDefinedProperties( props );
  return layer;
}

QMap<QString, QString> VlmShapeburstFillSymbolLayer::properties() const
{
  QMap<QString, QString> map;
  // The ramp's entries go in first, so the layer's own keys below win if both use the same name.
  VlmGradientFillSymbolLayer::rampToProperties( mGradientRamp.get(), map );
  map[QStringLiteral( "color" )] = VlmSymbolLayerUtils::encodeColor( mColor );
  map[QStringLiteral( "gradient_color2" )] = VlmSymbolLayerUtils::encodeColor( mColor2 );
  map[QStringLiteral( "color_type" )] = QString::number( mColorType );
  map[QStringLiteral( "blur_radius" )] = QString::number( mBlurRadius );
  map[QStringLiteral( "use_whole_shape" )] = QString::number( mUseWholeShape );
  map[QStringLiteral( "max_distance" )] = QString::number( mMaxDistance );
  map[QStringLiteral( "distance_unit" )] = VlmUnitTypes::encodeUnit( mDistanceUnit );
  map[QStringLiteral( "distance_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mDistanceMapUnitScale );
  map[QStringLiteral( "ignore_rings" )] = QString::number( mIgnoreRings );
  map[QStringLiteral( "offset" )] = VlmSymbolLayerUtils::encodePoint( mOffset );
  map[QStringLiteral( "offset_unit" )] = VlmUnitTypes::encodeUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = VlmSymbolLayerUtils::encodeMapUnitScale( mOffsetMapUnitScale );
  return map;
}

VlmShapeburstFillSymbolLayer *VlmShapeburstFillSymbolLayer::clone() const
{
  return new VlmShapeburstFillSymbolLayer( *this );
}

void VlmShapeburstFillSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  prepareExpressions( context );
}

void VlmShapeburstFillSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  Q_UNUSED( context )
}

void VlmShapeburstFillSymbolLayer::renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  // Fewer than three points enclose no area.
  if ( !p || points.size() < 3 )
    return;
  const VlmRenderContext &rc = context.renderContext();

  QPainterPath shape;
  shape.setFillRule( Qt::OddEvenFill );
  shape.addPolygon( points );
  shape.closeSubpath();
  // Two paths are kept: shape decides where paint may land, distanceShape decides where distances
  // are measured from. With the odd-even rule a ring inside the outline becomes a hole, so unless
  // mIgnoreRings is set the shading also develops from the edges of the rings.
  QPainterPath distanceShape = shape;
  if ( rings )
  {
    for ( const QPolygonF &ring : *rings )
    {
      shape.addPolygon( ring );
      shape.closeSubpath();
      if ( !mIgnoreRings )
      {
        distanceShape.addPolygon( ring );
        distanceShape.closeSubpath();
      }
    }
  }

  // The shading is computed on device pixels of the visible part of the shape.
  const QTransform deviceTransform = p->worldTransform();
  QRectF box = deviceTransform.map( distanceShape ).boundingRect();
  // Only the part near the device is computed, with a margin of 1024 pixels on each side. Where
  // the box cuts through the shape, distanceTransform() treats the cut as an edge, and the margin
  // keeps that artificial edge outside the device.
  if ( p->device() )
    box = box.intersected( QRectF( -MAX_SIDE / 4.0, -MAX_SIDE / 4.0, p->device()->width() + MAX_SIDE / 2.0, p->device()->height() + MAX_SIDE / 2.0 ) );
  const QRect pixelBox = box.toAlignedRect();
  // A box that is still wider or higher than MAX_SIDE draws nothing, which bounds the memory used
  // by the buffers below.
  if ( pixelBox.isEmpty() || pixelBox.width() > MAX_SIDE || pixelBox.height() > MAX_SIDE )
    return;
  const int w = pixelBox.width(), h = pixelBox.height();

  QImage maskImage( w, h, QImage::Format_ARGB32_Premultiplied );
  maskImage.fill( Qt::transparent );
  {
    QPainter mp( &maskImage );
    mp.setRenderHint( QPainter::Antialiasing, false );
    // The shift is set first and the device transform combined with it, so points are mapped to
    // device pixels and then moved to the image's origin. With a box starting at (200, 100),
    // device pixel (203, 105) lands at (3, 5). Passing false to setTransform() would discard the
    // shift.
    mp.translate( -pixelBox.topLeft() );
    mp.setTransform( deviceTransform, true );
    mp.setPen( Qt::NoPen );
    mp.setBrush( Qt::black );
    mp.drawPath( distanceShape );
  }
  QVector<bool> mask( w * h );
  for ( int y = 0; y < h; ++y )
  {
    const QRgb *line = reinterpret_cast<const QRgb *>( maskImage.constScanLine( y ) );
    for ( int x = 0; x < w; ++x )
      mask[y * w + x] = qAlpha( line[x] ) > 127;
  }
  const QVector<double> dist = distanceTransform( mask, w, h );
  double maxDist = 0;
  // Either the deepest pixel of the shape sets the scale, so the last colour is just reached
  // there, or a fixed distance does, and pixels beyond it keep the last colour.
  if ( mUseWholeShape )
  {
    for ( double d : dist )
      maxDist = std::max( maxDist, d );
  }
  else
    maxDist = rc.convertToPainterUnits( mMaxDistance, mDistanceUnit, mDistanceMapUnitScale );
  // Written as a negation so that NaN is rejected along with zero and negative values; the
  // division by maxDist below relies on it.
  if ( !( maxDist > 0 ) )
    return;

  // A ramp of 256 colours from the edge (0) to the inside (1).
  QColor colorTable[256];
  const QColor c1 = context.selected() ? rc.selectionColor() : mColor;
  const QColor c2 = context.selected() ? rc.selectionColor() : mColor2;
  for ( int i = 0; i < 256; ++i )
  {
    const double t = i / 255.0;
    QColor c;
    // The ramp mode without a ramp falls back to blending the two colours.
    if ( mColorType == ColorRamp && mGradientRamp )
      c = mGradientRamp->color( t );
    else
      c = QColor::fromRgbF( c1.redF() + ( c2.redF() - c1.redF() ) * t, c1.greenF() + ( c2.greenF() - c1.greenF() ) * t,
                            c1.blueF() + ( c2.blueF() - c1.blueF() ) * t, c1.alphaF() + ( c2.alphaF() - c1.alphaF() ) * t );
    colorTable[i] = context.withOpacity( c );
  }
  QImage shading( w, h, QImage::Format_ARGB32_Premultiplied );
  shading.fill( Qt::transparent );
  for ( int y = 0; y < h; ++y )
  {
    QRgb *line = reinterpret_cast<QRgb *>( shading.scanLine( y ) );
    for ( int x = 0; x < w; ++x )
    {
      if ( !mask[y * w + x] )
        continue;
      // With maxDist 10, a pixel at distance 4 gets t = 0.4 and takes entry 102. Pixels next to
      // the edge have distance 1, not 0. The colour is premultiplied to suit the format of the
      // image.
      const double t = std::min( 1.0, dist[y * w + x] / maxDist );
      line[x] = qPremultiply( colorTable[qRound( t * 255 )].rgba() );
    }
  }
  if ( mBlurRadius > 0 )
  {
    // A two-pass box blur of the shading's channels inside the shape.
    const int r = std::min( mBlurRadius, 17 );
    QImage blurred = shading;
    for ( int pass = 0; pass < 2; ++pass )
    {
      // src shares its data with blurred until the first write through scanLine() detaches it.
      // Each pass therefore reads unmodified input even while it writes its output.
      const QImage src = blurred;
      for ( int y = 0; y < h; ++y )
      {
        QRgb *out = reinterpret_cast<QRgb *>( blurred.scanLine( y ) );
        for ( int x = 0; x < w; ++x )
        {
          if ( !mask[y * w + x] )
            continue;
          int sr = 0, sg = 0, sb = 0, sa = 0, n = 0;
          for ( int k = -r; k <= r; ++k )
          {
            // The first pass averages along the row, the second along the column, which together
            // cover a square of side 2r + 1 at a far lower cost than visiting it whole for each
            // pixel.
            const int xx = pass == 0 ? x + k : x;
            const int yy = pass == 0 ? y : y + k;
            // Neighbours outside the mask are left out of both sum and count, so transparent
            // background doesn't fade the edges. With r = 1 and red values 0, 90, 30 across a
            // shape three pixels wide, the first becomes 45 and the middle one 40.
            if ( xx < 0 || yy < 0 || xx >= w || yy >= h || !mask[yy * w + xx] )
              continue;
            const QRgb c = reinterpret_cast<const QRgb *>( src.constScanLine( yy ) )[xx];
            sr += qRed( c );
            sg += qGreen( c );
            sb += qBlue( c );
            sa += qAlpha( c );
            ++n;
          }
          if ( n > 0 )
            out[x] = qRgba( sr / n, sg / n, sb / n, sa / n );
        }
      }
    }
    shading = blurred;
  }

  const QPointF offset( rc.convertToPainterUnits( mOffset.x(), mOffsetUnit, mOffsetMapUnitScale ),
                        rc.convertToPainterUnits( mOffset.y(), mOffsetUnit, mOffsetMapUnitScale ) );
  p->save();
  // The rings cut holes in the drawn shading even when the distance ignores them.
  p->setClipPath( shape, Qt::IntersectClip );
  // The shading is already in device pixels, so the world transform must not be applied to it a
  // second time.
  p->resetTransform();
  p->translate( offset );
  p->drawImage( pixelBox.topLeft(), shading );
  p->restore();
}

double VlmShapeburstFillSymbolLayer::estimateMaxBleed( const VlmRenderContext &context ) const
{
  // The larger component counts, regardless of sign: an offset of (-3, 2) gives 3 units before
  // conversion.
  return context.convertToPainterUnits( std::max( std::abs( mOffset.x() ), std::abs( mOffset.y() ) ), mOffsetUnit, mOffsetMapUnitScale );
}

void VlmShapeburstFillSymbolLayer::setOutputUnit( VlmUnitTypes::RenderUnit unit )
{
  mDistanceUnit = unit;
  mOffsetUnit = unit;
}

VlmUnitTypes::RenderUnit VlmShapeburstFillSymbolLayer::outputUnit() const
{
  // The unknown unit signals that the two settings differ. After setOutputUnit() they always
  // agree.
  return mDistanceUnit == mOffsetUnit ? mDistanceUnit : VlmUnitTypes::RenderUnknownUnit;
}

void VlmShapeburstFillSymbolLayer::setMapUnitScale( const VlmMapUnitScale &scale )
{
  mDistanceMapUnitScale = scale;
  mOffsetMapUnitScale = scale;
}

VlmMapUnitScale VlmShapeburstFillSymbolLayer::mapUnitScale() const
{
  // Differing scales are reported as a default-constructed one, so that result alone doesn't tell
  // whether they differ or are both at the default.
  return mDistanceMapUnitScale == mOffsetMapUnitScale ? mDistanceMapUnitScale : VlmMapUnitScale();
}
