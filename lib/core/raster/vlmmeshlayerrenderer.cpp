/*
 * Paints one mesh in a single rendering: first the coloured scalar surface, then the native and
 * triangular frames, then the vector arrows. The constructor copies dataset values and settings
 * out of the layer, and render() works from those copies and the shared triangular mesh without
 * going back to the layer or its provider. An empty value list means that its pass is skipped. The
 * passes turn mesh coordinates into device coordinates through the context's map-to-pixel
 * transform.
 */
#include "vlmmeshlayerrenderer.h"
#include "vlmmeshdataprovider.h"
#include "vlmmeshlayer.h"
#include "vlmrendercontext.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

// The layer and its provider are read only here. With no provider, or a dataset number outside its
// group, the value lists stay empty and just the enabled frames are drawn.
VlmMeshLayerRenderer::VlmMeshLayerRenderer( VlmMeshLayer *layer, VlmRenderContext &context, std::shared_ptr<VlmTriangularMesh> mesh )
  : VlmMapLayerRenderer( layer->id(), &context )
  , mMesh( std::move( mesh ) )
  , mSettings( layer->rendererSettings() )
{
  const VlmMeshDataProvider *provider = layer->dataProvider();
  if ( !provider )
    return;
  const VlmMeshDatasetIndex scalar = mSettings.activeScalarDataset();
  if ( scalar.isValid() && scalar.dataset() >= 0 && scalar.dataset() < provider->datasetCount( scalar.group() ) )
  {
    const VlmMeshDatasetGroupMetadata meta = provider->datasetGroupMetadata( scalar.group() );
    mScalarsOnVertices = meta.dataType() == VlmMeshDatasetGroupMetadata::DataOnVertices;
    // One value is stored per vertex or per native face, in mesh order, so an index from the mesh
    // also serves as an index into mScalars.
    const int n = mScalarsOnVertices ? mMesh->vertices().size() : mMesh->nativeFaces().size();
    for ( int i = 0; i < n; ++i )
      mScalars << provider->datasetValue( scalar, i ).scalar();
  }
  const VlmMeshDatasetIndex vector = mSettings.activeVectorDataset();
  if ( vector.isValid() && vector.dataset() >= 0 && vector.dataset() < provider->datasetCount( vector.group() ) )
  {
    const VlmMeshDatasetGroupMetadata meta = provider->datasetGroupMetadata( vector.group() );
    // A scalar group chosen as the vector dataset leaves mVectors empty, so no arrows are drawn.
    if ( meta.isVector() )
    {
      mVectorsOnVertices = meta.dataType() == VlmMeshDatasetGroupMetadata::DataOnVertices;
      const int n = mVectorsOnVertices ? mMesh->vertices().size() : mMesh->nativeFaces().size();
      for ( int i = 0; i < n; ++i )
        mVectors << provider->datasetValue( vector, i );
    }
  }
}

bool VlmMeshLayerRenderer::render()
{
  VlmRenderContext *context = renderContext();
  if ( !context || !context->painter() || !mMesh )
    return false;
  if ( !mScalars.isEmpty() )
    renderScalars();
  renderMeshFrame( mSettings.nativeMeshSettings(), false );
  renderMeshFrame( mSettings.triangularMeshSettings(), true );
  if ( !mVectors.isEmpty() )
    renderVectors();
  // Invalid faces make the result false even though the rest of the mesh has been drawn.
  return mMesh->invalidFaceCount() == 0;
}

// Rasterises the triangles into an image of the map's size and paints it in one go. A pixel's
// value comes from its barycentric weights w0, w1 and w2, or is the face's single value.
void VlmMeshLayerRenderer::renderScalars()
{
  VlmRenderContext *context = renderContext();
  const VlmMapToPixel &mtp = context->mapToPixel();
  const int width = mtp.mapWidth();
  const int height = mtp.mapHeight();
  if ( width <= 0 || height <= 0 )
    return;
  const VlmMeshRendererScalarSettings scalarSettings = mSettings.scalarSettings( mSettings.activeScalarDataset().group() );
  const VlmColorRampShader shader = scalarSettings.colorRampShader();
  // Scaled to 0..255 and rounded: an opacity of 0.5 gives 128.
  const int opacity = static_cast< int >( std::clamp( scalarSettings.opacity(), 0.0, 1.0 ) * 255 + 0.5 );
  QImage image( width, height, QImage::Format_ARGB32_Premultiplied );
  // Starts fully transparent, so pixels outside the mesh or without data let what lies beneath
  // show through.
  image.fill( 0 );
  const QVector<VlmMeshVertex> &vertices = mMesh->vertices();
  const QVector<int> &triangles = mMesh->triangles();
  const QVector<int> &faces = mMesh->trianglesToNativeFaces();
  for ( int t = 0; t < triangles.size() / 3; ++t )
  {
    const int ia = triangles.at( 3 * t ), ib = triangles.at( 3 * t + 1 ), ic = triangles.at( 3 * t + 2 );
    const VlmPointXY a = mtp.transform( vertices.at( ia ).x(), vertices.at( ia ).y() );
    const VlmPointXY b = mtp.transform( vertices.at( ib ).x(), vertices.at( ib ).y() );
    const VlmPointXY c = mtp.transform( vertices.at( ic ).x(), vertices.at( ic ).y() );
    // Twice the signed area of the triangle in device units, and the divisor of the weights below.
    // Its sign cancels out there, so both corner orders work; zero means a triangle collapsed to a
    // line, which has no area to fill.
    const double det = ( b.y() - c.y() ) * ( a.x() - c.x() ) + ( c.x() - b.x() ) * ( a.y() - c.y() );
    if ( det == 0 )
      continue;
    // The triangle's bounding box, clipped to the image: x from -3.2 to 5.4 gives columns 0 to 6.
    // A triangle wholly outside gives an empty range, so the loops do not run.
    const int x0 = std::max( 0, static_cast< int >( std::floor( std::min( { a.x(), b.x(), c.x() } ) ) ) );
    const int x1 = std::min( width - 1, static_cast< int >( std::ceil( std::max( { a.x(), b.x(), c.x() } ) ) ) );
    const int y0 = std::max( 0, static_cast< int >( std::floor( std::min( { a.y(), b.y(), c.y() } ) ) ) );
    const int y1 = std::min( height - 1, static_cast< int >( std::ceil( std::max( { a.y(), b.y(), c.y() } ) ) ) );
    const double faceValue = mScalarsOnVertices ? 0 : mScalars.value( faces.at( t ), std::numeric_limits<double>::quiet_NaN() );
    for ( int y = y0; y <= y1; ++y )
    {
      QRgb *line = reinterpret_cast< QRgb * >( image.scanLine( y ) );
      const double py = y + 0.5;
      for ( int x = x0; x <= x1; ++x )
      {
        const double px = x + 0.5;
        // Weights at the pixel's centre. For a (0, 0), b (4, 0), c (0, 4) and pixel (1, 1), det is
        // 16 and the weights are 0.25, 0.375 and 0.375; corner values 10, 20 and 40 then give 25.
        const double w0 = ( ( b.y() - c.y() ) * ( px - c.x() ) + ( c.x() - b.x() ) * ( py - c.y() ) ) / det;
        const double w1 = ( ( c.y() - a.y() ) * ( px - c.x() ) + ( a.x() - c.x() ) * ( py - c.y() ) ) / det;
        const double w2 = 1 - w0 - w1;
        // The small tolerance keeps rounding from leaving gaps where a centre lies on an edge
        // shared by two triangles. Such a pixel may be written twice, and the later triangle wins.
        if ( w0 < -1e-9 || w1 < -1e-9 || w2 < -1e-9 )
          continue;
        // One NaN corner makes the whole sum NaN, even at zero weight, so a vertex without data
        // blanks all triangles around it.
        const double value = mScalarsOnVertices ? w0 * mScalars.at( ia ) + w1 * mScalars.at( ib ) + w2 * mScalars.at( ic ) : faceValue;
        int r, g, bl, al;
        if ( std::isnan( value ) || !shader.shade( value, &r, &g, &bl, &al ) )
          continue;
        // Combines the colour's own alpha with the layer's: 200 at opacity 128 gives 100. The
        // image format stores premultiplied colours, hence the conversion on the next line.
        const int alpha = al * opacity / 255;
        line[x] = qPremultiply( qRgba( r, g, bl, alpha ) );
      }
    }
  }
  context->painter()->drawImage( 0, 0, image );
}

// Outlines either the triangles or the native faces, as the flag tells. Saving and restoring the
// painter keeps the pen, brush and antialiasing set here from reaching later drawing.
void VlmMeshLayerRenderer::renderMeshFrame( const VlmMeshRendererMeshSettings &settings, bool triangles )
{
  if ( !settings.isEnabled() )
    return;
  VlmRenderContext *context = renderContext();
  const VlmMapToPixel &mtp = context->mapToPixel();
  QPainter *p = context->painter();
  p->save();
  p->setRenderHint( QPainter::Antialiasing, true );
  QPen pen( settings.color() );
  pen.setWidthF( context->convertToPainterUnits( settings.lineWidth(), VlmUnitTypes::RenderMillimeters ) );
  p->setPen( pen );
  p->setBrush( Qt::NoBrush );
  const QVector<VlmMeshVertex> &vertices = mMesh->vertices();
  auto pointOf = [&]( int i )
  {
    const VlmPointXY v = mtp.transform( vertices.at( i ).x(), vertices.at( i ).y() );
    return QPointF( v.x(), v.y() );
  };
  if ( triangles )
  {
    const QVector<int> &t = mMesh->triangles();
    for ( int i = 0; i + 2 < t.size(); i += 3 )
    {
      const QPointF pts[3] = { pointOf( t.at( i ) ), pointOf( t.at( i + 1 ) ), pointOf( t.at( i + 2 ) ) };
      p->drawPolygon( pts, 3 );
    }
  }
  else
  {
    for ( const VlmMeshFace &face : mMesh->nativeFaces() )
    {
      QPolygonF polygon;
      // One corner index out of range drops the whole face, since pointOf() reads the vertex
      // without a check of its own.
      bool valid = face.size() >= 3;
      for ( int index : face )
        valid = valid && index >= 0 && index < vertices.size();
      if ( !valid )
        continue;
      for ( int index : face )
        polygon << pointOf( index );
      p->drawPolygon( polygon );
    }
  }
  p->restore();
}

void VlmMeshLayerRenderer::renderVectors()
{
  VlmRenderContext *context = renderContext();
  const VlmMapToPixel &mtp = context->mapToPixel();
  const VlmMeshRendererVectorSettings settings = mSettings.vectorSettings( mSettings.activeVectorDataset().group() );
  QPainter *p = context->painter();
  p->save();
  p->setRenderHint( QPainter::Antialiasing, true );
  QPen pen( settings.color() );
  pen.setWidthF( context->convertToPainterUnits( settings.lineWidth(), VlmUnitTypes::RenderMillimeters ) );
  p->setPen( pen );
  p->setBrush( settings.color() );

  // Where the arrows start: the vertices or the centroids of the faces.
  const QVector<VlmMeshVertex> &vertices = mMesh->vertices();
  // Has to run parallel to mVectors: entry i of both belongs to the same vertex or face.
  QVector<VlmPointXY> anchors;
  if ( mVectorsOnVertices )
  {
    for ( const VlmMeshVertex &v : vertices )
      anchors << VlmPointXY( v.x(), v.y() );
  }
  else
  {
    for ( const VlmMeshFace &face : mMesh->nativeFaces() )
    {
      double sx = 0, sy = 0;
      int n = 0;
      for ( int index : face )
      {
        if ( index < 0 || index >= vertices.size() )
          continue;
        sx += vertices.at( index ).x();
        sy += vertices.at( index ).y();
        ++n;
      }
      // The mean of the usable corners: (0, 0), (4, 0), (4, 2) and (0, 2) give (2, 1). A face with
      // none still adds an entry, with NaN as x, to keep the lists in step; the drawing loop skips
      // it.
      anchors << ( n ? VlmPointXY( sx / n, sy / n ) : VlmPointXY( std::numeric_limits<double>::quiet_NaN(), 0 ) );
    }
  }
  // The range covers all vectors with data, including those the filters drop later, so changing a
  // filter does not rescale the remaining arrows.
  double minMag = std::numeric_limits<double>::max();
  double maxMag = 0;
  for ( const VlmMeshDatasetValue &v : std::as_const( mVectors ) )
  {
    const double m = v.scalar();
    if ( std::isnan( m ) )
      continue;
    minMag = std::min( minMag, m );
    maxMag = std::max( maxMag, m );
  }
  auto mm = [&]( double v ) { return context->convertToPainterUnits( v, VlmUnitTypes::RenderMillimeters ); };
  for ( int i = 0; i < std::min( anchors.size(), mVectors.size() ); ++i )
  {
    const VlmMeshDatasetValue &v = mVectors.at( i );
    const double magnitude = v.scalar();
    // A zero vector has no direction, and the division by the magnitude below would fail for it.
    if ( std::isnan( magnitude ) || magnitude == 0 || std::isnan( anchors.at( i ).x() ) )
      continue;
    // A negative limit switches that side of the filter off; a magnitude equal to a limit is still
    // drawn.
    if ( ( settings.filterMin() >= 0 && magnitude < settings.filterMin() ) || ( settings.filterMax() >= 0 && magnitude > settings.filterMax() ) )
      continue;
    double length;
    switch ( settings.shaftLengthMethod() )
    {
      case VlmMeshRendererVectorSettings::Scaled:
        length = mm( magnitude * settings.scaleFactor() );
        break;
      case VlmMeshRendererVectorSettings::Fixed:
        length = mm( settings.fixedShaftLength() );
        break;
      case VlmMeshRendererVectorSettings::MinMax:
      default:
      {
        // Maps the magnitude linearly onto the shaft lengths: with magnitudes 2 to 10 and shafts 1
        // to 9, a magnitude of 4 gives t = 0.25 and length 3. When all magnitudes are equal, the
        // maximum length is used and a division by zero avoided.
        const double t = maxMag > minMag ? ( magnitude - minMag ) / ( maxMag - minMag ) : 1.0;
        length = mm( settings.minShaftLength() + t * ( settings.maxShaftLength() - settings.minShaftLength() ) );
        break;
      }
    }
    const VlmPointXY start = mtp.transform( anchors.at( i ).x(), anchors.at( i ).y() );
    // Device y grows downwards: the vector's y turns over.
    const double dx = v.x() / magnitude;
    const double dy = -v.y() / magnitude;
    const QPointF s( start.x(), start.y() );
    const QPointF e( start.x() + dx * length, start.y() + dy * length );
    p->drawLine( s, e );
    // The head is a triangle with its tip at the shaft's end, sized in proportion to the shaft. An
    // arrow from (0, 0) to (20, 0) with ratios 0.4 for length and 0.3 for width has its base at x
    // = 12 and its corners at y = 3 and -3.
    const double headLength = length * settings.arrowHeadLengthRatio();
    const double headWidth = length * settings.arrowHeadWidthRatio();
    const QPointF back( e.x() - dx * headLength, e.y() - dy * headLength );
    const QPointF normal( -dy * headWidth / 2, dx * headWidth / 2 );
    const QPointF head[3] = { e, back + normal, back - normal };
    p->drawPolygon( head, 3 );
  }
  p->restore();
}
