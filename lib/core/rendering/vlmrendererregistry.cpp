/*
 * Keeps the renderer types by name and tells which of them suit a layer. The map finds the
 * metadata and owns it; a separate list of names records the order of registration, since a QMap
 * sorts by key. Both are changed together under the mutex, so a name is in both or in neither.
 * Listing for a layer turns its geometry type into a layer type flag and then uses the same filter
 * as the general listing.
 */
#include "vlmrendererregistry.h"

#include "vlmcategorizedsymbolrenderer.h"
#include "vlmgraduatedsymbolrenderer.h"
#include "vlmnullsymbolrenderer.h"
#include "vlmheatmaprenderer.h"
#include "vlminvertedpolygonrenderer.h"
#include "vlmpointclusterrenderer.h"
#include "vlmpointdisplacementrenderer.h"
#include "vlm25drenderer.h"
#include "vlmrulebasedrenderer.h"
#include "vlmrenderermetadata.h"
#include "vlmsinglesymbolrenderer.h"
#include "vlmvectorlayer.h"

#include <QMutexLocker>

VlmRendererRegistry::VlmRendererRegistry()
{
  // The order of these calls is the order in which renderersList returns the names. The results
  // are not checked, so the names must stay distinct: a refused metadata object would be left
  // without an owner.
  addRenderer( new VlmRendererMetadata( QStringLiteral( "nullSymbol" ), QStringLiteral( "No Symbols" ), VlmNullSymbolRenderer::create ) );
  addRenderer( new VlmRendererMetadata( QStringLiteral( "singleSymbol" ), QStringLiteral( "Single Symbol" ), VlmSingleSymbolRenderer::create,
                                        VlmSingleSymbolRenderer::createFromSld ) );
  addRenderer( new VlmRendererMetadata( QStringLiteral( "categorizedSymbol" ), QStringLiteral( "Categorized" ), VlmCategorizedSymbolRenderer::create ) );
  addRenderer( new VlmRendererMetadata( QStringLiteral( "RuleRenderer" ), QStringLiteral( "Rule-based" ), VlmRuleBasedRenderer::create,
                                        VlmRuleBasedRenderer::createFromSld ) );
  addRenderer( new VlmRendererMetadata( QStringLiteral( "graduatedSymbol" ), QStringLiteral( "Graduated" ), VlmGraduatedSymbolRenderer::create ) );
  // The icon and the null widget function are spelled out because layerTypes comes after them in
  // the parameter list. The types above leave it at its default, All.
  addRenderer( new VlmRendererMetadata( QStringLiteral( "pointDisplacement" ), QStringLiteral( "Point Displacement" ), VlmPointDisplacementRenderer::create,
                                        QIcon(), nullptr, VlmRendererAbstractMetadata::PointLayer ) );
  addRenderer( new VlmRendererMetadata( QStringLiteral( "pointCluster" ), QStringLiteral( "Point Cluster" ), VlmPointClusterRenderer::create,
                                        QIcon(), nullptr, VlmRendererAbstractMetadata::PointLayer ) );
  addRenderer( new VlmRendererMetadata( QStringLiteral( "invertedPolygonRenderer" ), QStringLiteral( "Inverted Polygons" ), VlmInvertedPolygonRenderer::create,
                                        QIcon(), nullptr, VlmRendererAbstractMetadata::PolygonLayer ) );
  addRenderer( new VlmRendererMetadata( QStringLiteral( "heatmapRenderer" ), QStringLiteral( "Heatmap" ), VlmHeatmapRenderer::create,
                                        QIcon(), nullptr, VlmRendererAbstractMetadata::PointLayer ) );
  addRenderer( new VlmRendererMetadata( QStringLiteral( "25dRenderer" ), QStringLiteral( "2.5 D" ), Vlm25DRenderer::create,
                                        QIcon(), nullptr, VlmRendererAbstractMetadata::PolygonLayer ) );
}

VlmRendererRegistry::~VlmRendererRegistry()
{
  qDeleteAll( mRenderers );
}

bool VlmRendererRegistry::addRenderer( VlmRendererAbstractMetadata *metadata )
{
  if ( !metadata )
    return false;
  QMutexLocker locker( &mMutex );
  // A refused metadata object stays with the caller.
  if ( mRenderers.contains( metadata->name() ) )
    return false;
  mRenderers[metadata->name()] = metadata;
  mRenderersOrder << metadata->name();
  return true;
}

bool VlmRendererRegistry::removeRenderer( const QString &rendererName )
{
  VlmRendererAbstractMetadata *m = nullptr;
  {
    QMutexLocker locker( &mMutex );
    if ( !mRenderers.contains( rendererName ) )
      return false;
    m = mRenderers.take( rendererName );
    mRenderersOrder.removeAll( rendererName );
  }
  // Deleted after the lock is released: the mutex is not recursive, so a destructor that called
  // back into the registry would otherwise wait for it forever.
  delete m;
  return true;
}

VlmRendererAbstractMetadata *VlmRendererRegistry::rendererMetadata( const QString &rendererName )
{
  // The lock covers the lookup alone. The pointer returned is good until the type is removed or
  // the registry is destroyed, and must not be deleted by the caller.
  QMutexLocker locker( &mMutex );
  return mRenderers.value( rendererName );
}

QStringList VlmRendererRegistry::renderersList( VlmRendererAbstractMetadata::LayerTypes layerTypes ) const
{
  QList<VlmRendererAbstractMetadata *> metadata;
  {
    QMutexLocker locker( &mMutex );
    for ( const QString &name : mRenderersOrder )
      metadata << mRenderers.value( name );
  }
  // Metadata written in Python answers outside the lock.
  QStringList list;
  for ( VlmRendererAbstractMetadata *m : qAsConst( metadata ) )
  {
    // One flag in common is enough. A request for PointLayer lists pointCluster, registered with
    // that flag, and leaves out 25dRenderer, registered with PolygonLayer.
    if ( m && ( m->compatibleLayerTypes() & layerTypes ) )
      list << m->name();
  }
  return list;
}

QStringList VlmRendererRegistry::renderersList( const VlmVectorLayer *layer ) const
{
  if ( !layer )
    return QStringList();
  VlmRendererAbstractMetadata::LayerType layerType = VlmRendererAbstractMetadata::All;
  switch ( layer->geometryType() )
  {
    case VlmWkbTypes::PointGeometry:
      layerType = VlmRendererAbstractMetadata::PointLayer;
      break;
    case VlmWkbTypes::LineGeometry:
      layerType = VlmRendererAbstractMetadata::LineLayer;
      break;
    case VlmWkbTypes::PolygonGeometry:
      layerType = VlmRendererAbstractMetadata::PolygonLayer;
      break;
    // Other geometry types keep All, so such a layer gets the same list as a call without an
    // argument.
    default:
      break;
  }
  return renderersList( layerType );
}
