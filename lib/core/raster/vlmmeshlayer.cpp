/*
 * Combines a mesh data provider, renderer settings and a triangulated copy of the mesh into a map
 * layer. Loading a provider drops the previous one with its triangulation, and the layer becomes
 * valid only once extent, reference system and default style are in place. Preparing a rendering
 * builds the triangulation and keeps it, and point queries read it, so they give no data before
 * that. Project XML holds the provider key and the URIs of extra datasets, while the style XML
 * holds the renderer settings.
 */
#include "vlmmeshlayer.h"
#include "vlmmeshdataprovider.h"
#include "vlmmeshlayerrenderer.h"
#include "vlmproviderregistry.h"

#include "vlmmaplayerlegend.h"

#include <cmath>

// An empty key falls back to "mesh_memory", and the resolved key is what writeXml() later saves. A
// provider that fails to load still leaves a constructed layer, but an invalid one with its error
// set.
VlmMeshLayer::VlmMeshLayer( const QString &path, const QString &baseName, const QString &providerKey, const VlmMeshLayer::LayerOptions &options )
  : VlmMapLayer( VlmMapLayer::MeshLayer, baseName, path )
  , mProviderKey( providerKey.isEmpty() ? QStringLiteral( "mesh_memory" ) : providerKey )
{
  Q_UNUSED( options )
  setLegend( VlmMapLayerLegend::defaultMeshLegend( this ) );
  setDataProvider( mProviderKey );
}

VlmMeshLayer::~VlmMeshLayer()
{
  // while the provider and the mesh are still there
  emitWillBeDeleted();
}

// Does not touch mProviderKey: the callers set it first. The valid flag is raised last, after
// everything else has been set up.
void VlmMeshLayer::setDataProvider( const QString &provider )
{
  // Both go before anything can fail, so no early return leaves data of the previous source
  // behind. The triangulation has to go too: createMapRenderer() compares only counts and would
  // keep it for a new mesh of the same size.
  mDataProvider.reset();
  mTriangularMesh.reset();
  setValid( false );
  VlmDataProvider *made = VlmProviderRegistry::instance()->createProvider( provider, source() );
  // The cast gives null both when no provider was made and when the key names a provider of
  // another kind; the latter is still owned here and has to be deleted.
  VlmMeshDataProvider *p = qobject_cast<VlmMeshDataProvider *>( made );
  if ( !p )
  {
    delete made;
    setError( VlmError( provider == QLatin1String( "mdal" )
                        ? tr( "Mesh files cannot be read: no mesh file library is available" )
                        : tr( "Unknown mesh data provider %1" ).arg( provider ), QStringLiteral( "mesh" ) ) );
    return;
  }
  // The layer takes ownership before the validity test, so dataProvider() can be non-null on an
  // invalid layer.
  mDataProvider.reset( p );
  if ( !p->isValid() )
  {
    setError( p->error() );
    return;
  }
  setError( VlmError() );
  setExtent( p->extent() );
  // the mesh's coordinates are in the provider's reference system
  setCrs( p->crs(), false );
  // Groups added later may bring the first usable scalar group. The call changes nothing once a
  // scalar dataset is active.
  connect( p, &VlmMeshDataProvider::datasetGroupsAdded, this, [this]( int ) { assignDefaultStyle(); } );
  assignDefaultStyle();
  setValid( true );
}

void VlmMeshLayer::assignDefaultStyle()
{
  // The first scalar group becomes the active scalar dataset, coloured over its range.
  VlmMeshDataProvider *p = mDataProvider.get();
  if ( !p || mRendererSettings.activeScalarDataset().isValid() )
    return;
  for ( int g = 0; g < p->datasetGroupCount(); ++g )
  {
    if ( !p->datasetGroupMetadata( g ).isScalar() || p->datasetCount( g ) < 1 )
      continue;
    const VlmMeshDatasetIndex index( g, 0 );
    const int n = p->datasetGroupMetadata( g ).dataType() == VlmMeshDatasetGroupMetadata::DataOnVertices ? p->vertexCount() : p->faceCount();
    // The limits start reversed, so the first real value sets both. If every value is NaN they
    // stay reversed, and the test after the loop moves on to the next group.
    double lo = std::numeric_limits<double>::max(), hi = -std::numeric_limits<double>::max();
    for ( int i = 0; i < n; ++i )
    {
      const double v = p->datasetValue( index, i ).scalar();
      if ( std::isnan( v ) )
        continue;
      lo = std::min( lo, v );
      hi = std::max( hi, v );
    }
    if ( lo > hi )
      continue;
    VlmColorRampShader shader( lo, hi );
    // Three stops at the minimum, middle and maximum: a range of 0 to 10 puts them at 0, 5 and 10.
    shader.setColorRampItemList( { VlmColorRampShader::ColorRampItem( lo, QColor( 68, 1, 84 ) ), VlmColorRampShader::ColorRampItem( ( lo + hi ) / 2, QColor( 33, 145, 140 ) ),
                                   VlmColorRampShader::ColorRampItem( hi, QColor( 253, 231, 37 ) ) } );
    VlmMeshRendererScalarSettings scalar;
    scalar.setColorRampShader( shader );
    scalar.setClassificationMinimumMaximum( lo, hi );
    // The settings are complete before the signal goes out, so a slot that calls
    // rendererSettings() sees the new dataset.
    mRendererSettings.setScalarSettings( g, scalar );
    mRendererSettings.setActiveScalarDataset( index );
    emit activeScalarDatasetChanged( index );
    break;
  }
}

// The copy opens its own provider from the same source and key, so the two layers share no
// provider object.
VlmMeshLayer *VlmMeshLayer::clone() const
{
  VlmMeshLayer *layer = new VlmMeshLayer( source(), name(), mProviderKey );
  VlmMapLayer::clone( layer );
  if ( mDataProvider && layer->mDataProvider )
  {
    for ( const QString &uri : mDataProvider->extraDatasets() )
      layer->mDataProvider->addDataset( uri );
  }
  // This comes last because the constructor and the added datasets may have picked a default
  // style, which the copied settings must replace.
  layer->setRendererSettings( mRendererSettings );
  return layer;
}

VlmMeshDataProvider *VlmMeshLayer::dataProvider()
{
  return mDataProvider.get();
}

const VlmMeshDataProvider *VlmMeshLayer::dataProvider() const
{
  return mDataProvider.get();
}

VlmRectangle VlmMeshLayer::extent() const
{
  return mDataProvider ? mDataProvider->extent() : VlmMapLayer::extent();
}

// The old indexes are saved before the assignment to tell which dataset changed. The two general
// signals are emitted even when the settings are equal.
void VlmMeshLayer::setRendererSettings( const VlmMeshRendererSettings &settings )
{
  const VlmMeshDatasetIndex oldScalar = mRendererSettings.activeScalarDataset();
  const VlmMeshDatasetIndex oldVector = mRendererSettings.activeVectorDataset();
  mRendererSettings = settings;
  if ( oldScalar != settings.activeScalarDataset() )
    emit activeScalarDatasetChanged( settings.activeScalarDataset() );
  if ( oldVector != settings.activeVectorDataset() )
    emit activeVectorDatasetChanged( settings.activeVectorDataset() );
  emit rendererChanged();
  emit styleChanged();
}

// Finds the triangle under the point, then takes its face's value or weights the values at its
// three corners. Weights 0.5, 0.25 and 0.25 on corner values 10, 20 and 40 give 20. A corner
// without data makes the result NaN.
VlmMeshDatasetValue VlmMeshLayer::datasetValue( const VlmMeshDatasetIndex &index, const VlmPointXY &point ) const
{
  const std::shared_ptr<VlmTriangularMesh> mesh = mTriangularMesh;
  // isValid() looks only at the group, so the dataset number needs its own range check.
  if ( !mesh || !mDataProvider || !index.isValid() || index.dataset() < 0 || index.dataset() >= mDataProvider->datasetCount( index.group() ) )
    return VlmMeshDatasetValue();
  double w0, w1, w2;
  const int t = mesh->triangleAt( point.x(), point.y(), w0, w1, w2 );
  if ( t < 0 )
    return VlmMeshDatasetValue();
  const VlmMeshDatasetGroupMetadata meta = mDataProvider->datasetGroupMetadata( index.group() );
  // A value on a face holds for the whole native face, whichever of its triangles was hit.
  if ( meta.dataType() == VlmMeshDatasetGroupMetadata::DataOnFaces )
    return mDataProvider->datasetValue( index, mesh->trianglesToNativeFaces().at( t ) );
  const VlmMeshDatasetValue a = mDataProvider->datasetValue( index, mesh->triangles().at( 3 * t ) );
  const VlmMeshDatasetValue b = mDataProvider->datasetValue( index, mesh->triangles().at( 3 * t + 1 ) );
  const VlmMeshDatasetValue c = mDataProvider->datasetValue( index, mesh->triangles().at( 3 * t + 2 ) );
  const double x = w0 * a.x() + w1 * b.x() + w2 * c.x();
  // Leaving y as NaN marks the result as a scalar; otherwise scalar() would return a magnitude.
  if ( meta.isScalar() )
    return VlmMeshDatasetValue( x );
  // Components are interpolated, not magnitudes: halfway between (1, 0) and (-1, 0) the result is
  // (0, 0).
  return VlmMeshDatasetValue( x, w0 * a.y() + w1 * b.y() + w2 * c.y() );
}

VlmMapLayerRenderer *VlmMeshLayer::createMapRenderer( VlmRenderContext &rendererContext )
{
  // The triangular mesh is made (once, and again when the mesh changes size) for the rendering
  // and kept for datasetValue().
  std::shared_ptr<VlmTriangularMesh> mesh = mTriangularMesh;
  if ( !mesh || ( mDataProvider && ( mesh->vertices().size() != mDataProvider->vertexCount() || mesh->nativeFaces().size() != mDataProvider->faceCount() ) ) )
  {
    // A new object is made instead of updating the old one, because a renderer made earlier may
    // still hold that one.
    mesh = std::make_shared<VlmTriangularMesh>();
    mesh->update( mDataProvider.get() );
    mTriangularMesh = mesh;
  }
  return new VlmMeshLayerRenderer( this, rendererContext, mesh );
}

bool VlmMeshLayer::readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  return readStyle( node, errorMessage, context, categories );
}

bool VlmMeshLayer::readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  Q_UNUSED( errorMessage )
  const bool common = readCommonStyleOnly( node, context, categories );
  if ( categories & VlmMapLayer::Symbology )
  {
    // Without this element the current settings stay as they are, and the return value reports
    // only the common part of the style.
    const QDomElement elem = node.firstChildElement( QStringLiteral( "mesh-renderer-settings" ) );
    if ( !elem.isNull() )
    {
      VlmMeshRendererSettings settings;
      settings.readXml( elem );
      setRendererSettings( settings );
    }
  }
  return common;
}

bool VlmMeshLayer::writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  return writeStyle( node, doc, errorMessage, context, categories );
}

bool VlmMeshLayer::writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  Q_UNUSED( errorMessage )
  if ( !writeCommonStyleOnly( node, doc, context, categories ) )
    return false;
  if ( categories & VlmMapLayer::Symbology )
    node.appendChild( mRendererSettings.writeXml( doc ) );
  return true;
}

bool VlmMeshLayer::readXml( const QDomNode &layer_node, VlmReadWriteContext &context )
{
  Q_UNUSED( context )
  const QDomElement provider = layer_node.firstChildElement( QStringLiteral( "provider" ) );
  if ( !provider.isNull() )
    mProviderKey = provider.text();
  // a reference system written with the layer is the one its user chose: the provider's does
  // not replace it
  const bool crsWritten = !layer_node.namedItem( QStringLiteral( "srs" ) ).isNull();
  // Copied out before setDataProvider() overwrites it with the provider's reference system.
  const VlmCoordinateReferenceSystem writtenCrs = crs();
  setDataProvider( mProviderKey );
  if ( crsWritten )
    setCrs( writtenCrs, false );
  // Needs the new provider, so it runs after setDataProvider(). A URI that cannot be added does
  // not change the result.
  for ( QDomElement e = layer_node.firstChildElement( QStringLiteral( "extra-dataset" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "extra-dataset" ) ) )
  {
    if ( mDataProvider )
      mDataProvider->addDataset( e.text() );
  }
  return isValid();
}

bool VlmMeshLayer::writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  Q_UNUSED( context )
  QDomElement e = layer_node.toElement();
  if ( e.isNull() )
    return false;
  e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "mesh" ) );
  QDomElement provider = document.createElement( QStringLiteral( "provider" ) );
  // The key is written even when no provider could be made, so it survives loading and saving the
  // project.
  provider.appendChild( document.createTextNode( mProviderKey ) );
  e.appendChild( provider );
  if ( mDataProvider )
  {
    for ( const QString &uri : mDataProvider->extraDatasets() )
    {
      QDomElement d = document.createElement( QStringLiteral( "extra-dataset" ) );
      d.appendChild( document.createTextNode( uri ) );
      e.appendChild( d );
    }
  }
  return true;
}
