#include "vlmlayerdefinition.h"
#include "vlmapplication.h"
#include "vlmmaplayer.h"
#include "vlmmeshlayer.h"
#include "vlmpathresolver.h"
#include "vlmpluginlayer.h"
#include "vlmpluginlayerregistry.h"
#include "vlmrasterlayer.h"
#include "vlmreadwritecontext.h"
#include "vlmvectorlayer.h"

#include <QDomElement>
#include <QFile>
#include <QHash>
#include <QSet>

namespace
{
  QList<QDomElement> layerElements( const QDomDocument &doc )
  {
    QList<QDomElement> elements;
    const QDomNodeList nodes = doc.elementsByTagName( QStringLiteral( "maplayer" ) );
    for ( int i = 0; i < nodes.count(); ++i )
      elements << nodes.at( i ).toElement();
    return elements;
  }

  bool readDocument( const QString &fileName, QDomDocument &doc )
  {
    QFile file( fileName );
    if ( !file.open( QIODevice::ReadOnly ) )
      return false;
    const QByteArray content = file.readAll();
    // entity declarations could make a small file expand without bound: refused
    if ( content.contains( "<!ENTITY" ) )
      return false;
    return doc.setContent( content );
  }
}

VlmLayerDefinition::DependencySorter::DependencySorter( const QDomDocument &doc )
{
  init( doc );
}

VlmLayerDefinition::DependencySorter::DependencySorter( const QString &fileName )
{
  QDomDocument doc;
  if ( readDocument( fileName, doc ) )
    init( doc );
}

void VlmLayerDefinition::DependencySorter::init( const QDomDocument &doc )
{
  // the layers and what each depends on, in document order
  QStringList order;
  QHash<QString, QDomNode> nodes;
  QHash<QString, QStringList> dependencies;
  for ( const QDomElement &element : layerElements( doc ) )
  {
    const QString id = element.firstChildElement( QStringLiteral( "id" ) ).text();
    if ( nodes.contains( id ) )
      continue;
    QStringList deps;
    const QDomElement depsElement = element.firstChildElement( QStringLiteral( "layerDependencies" ) );
    for ( QDomElement e = depsElement.firstChildElement( QStringLiteral( "layer" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "layer" ) ) )
      deps << e.attribute( QStringLiteral( "id" ) );
    order << id;
    nodes.insert( id, element );
    dependencies.insert( id, deps );
  }

  // repeatedly take the layers whose dependencies are all placed (or missing)
  QSet<QString> placed;
  QStringList pending = order;
  while ( !pending.isEmpty() )
  {
    bool progress = false;
    for ( auto it = pending.begin(); it != pending.end(); )
    {
      bool ready = true;
      for ( const QString &dep : dependencies.value( *it ) )
      {
        if ( !nodes.contains( dep ) )
        {
          mHasMissingDependencies = true;
          continue;
        }
        if ( !placed.contains( dep ) )
        {
          ready = false;
          break;
        }
      }
      if ( ready )
      {
        placed.insert( *it );
        mSortedLayerIds << *it;
        mSortedLayerNodes << nodes.value( *it );
        it = pending.erase( it );
        progress = true;
      }
      else
        ++it;
    }
    if ( !progress )
    {
      mHasCycle = true;
      break;
    }
  }
}

QDomDocument VlmLayerDefinition::exportLayerDefinitionLayers( const QList<VlmMapLayer *> &layers, const VlmReadWriteContext &context )
{
  QDomDocument doc( QStringLiteral( "velm-layer-definition" ) );
  QDomElement root = doc.createElement( QStringLiteral( "velm-layer-definition" ) );
  doc.appendChild( root );
  QDomElement layersElement = doc.createElement( QStringLiteral( "maplayers" ) );
  root.appendChild( layersElement );
  for ( VlmMapLayer *layer : layers )
  {
    if ( !layer )
      continue;
    QDomElement layerElement = doc.createElement( QStringLiteral( "maplayer" ) );
    layer->writeLayerXml( layerElement, doc, context );
    layersElement.appendChild( layerElement );
  }
  return doc;
}

QList<VlmMapLayer *> VlmLayerDefinition::loadLayerDefinitionLayers( QDomDocument &document, VlmReadWriteContext &context )
{
  QList<VlmMapLayer *> layers;
  const DependencySorter sorter( document );
  for ( const QDomNode &node : sorter.sortedLayerNodes() )
  {
    bool valid = false;
    if ( VlmMapLayer *layer = createLayerFromElement( node.toElement(), context, valid ) )
      layers << layer;
  }
  return layers;
}

QList<VlmMapLayer *> VlmLayerDefinition::loadLayerDefinitionLayers( const QString &vylfile )
{
  QDomDocument doc;
  if ( !readDocument( vylfile, doc ) )
    return QList<VlmMapLayer *>();
  VlmReadWriteContext context;
  context.setPathResolver( VlmPathResolver( vylfile ) );
  return loadLayerDefinitionLayers( doc, context );
}

VlmMapLayer *VlmLayerDefinition::createLayerFromElement( const QDomElement &element, VlmReadWriteContext &context, bool &valid, bool readExtentFromXml )
{
  valid = false;
  const QString type = element.attribute( QStringLiteral( "type" ) );
  VlmMapLayer *layer = nullptr;
  if ( type == QLatin1String( "vector" ) )
  {
    // the layer reads its provider key from the element and opens its source through it
    const VlmVectorLayer::LayerOptions options( false, readExtentFromXml );
    layer = new VlmVectorLayer( QString(), QString(), QStringLiteral( "memory" ), options );
  }
  else if ( type == QLatin1String( "raster" ) )
    layer = new VlmRasterLayer();
  else if ( type == QLatin1String( "mesh" ) )
    layer = new VlmMeshLayer();
  else if ( type == QLatin1String( "plugin" ) )
  {
    VlmPluginLayerRegistry *registry = VlmApplication::pluginLayerRegistry();
    layer = registry ? registry->createLayer( element.attribute( QStringLiteral( "name" ) ) ) : nullptr;
  }
  if ( !layer )
  {
    context.pushMessage( QStringLiteral( "Unknown layer type \"%1\"" ).arg( type ), Velm::Warning );
    return nullptr;
  }
  valid = layer->readLayerXml( element, context ) && layer->isValid();
  return layer;
}
