/*
 * Writes layer tree nodes and the layers they show to an XML document, and turns such a document
 * back into layers and nodes of a project. Exporting clones the nodes into a temporary group,
 * collects their layers and puts both under one root element. Loading sorts the layer elements by
 * dependency, creates the layers, adds them to the project and only then reads the tree and moves
 * its nodes under the target group. The overloads that take a path handle the file and a path
 * resolver for it, then use the document overloads.
 */
#include "vlmlayerdefinition.h"
#include "vlmapplication.h"
#include "vlmlayertree.h"
#include "vlmlayertreegroup.h"
#include "vlmlayertreelayer.h"
#include "vlmmaplayer.h"
#include "vlmproject.h"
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

#include <memory>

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

// Sorts in passes over the waiting layers, placing each one whose dependencies are already placed.
// With A depending on B, B on nothing and C on A, in that document order, the first pass skips A,
// places B and skips C; the second places A and then C, giving B, A, C.
void VlmLayerDefinition::DependencySorter::init( const QDomDocument &doc )
{
  // the layers and what each depends on, in document order
  QStringList order;
  QHash<QString, QDomNode> nodes;
  QHash<QString, QStringList> dependencies;
  for ( const QDomElement &element : layerElements( doc ) )
  {
    const QString id = element.firstChildElement( QStringLiteral( "id" ) ).text();
    // The first element with an ID wins; a second would enter the order twice while the hashes
    // hold one entry per ID.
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
          // A dependency outside the document can never be placed, so waiting for it would look
          // like a cycle. It is flagged and does not hold the layer back.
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
    // A full pass without a placement means that every pending layer waits for another pending one
    // or for itself. Layers that merely depend on a member of the cycle are therefore left out
    // too.
    if ( !progress )
    {
      mHasCycle = true;
      break;
    }
  }
}

bool VlmLayerDefinition::exportLayerDefinition( QString path, const QList<VlmLayerTreeNode *> &selectedTreeNodes, QString &errorMessage )
{
  if ( !path.endsWith( QLatin1String( ".vyl" ), Qt::CaseInsensitive ) )
    path += QLatin1String( ".vyl" );
  QDomDocument doc( QStringLiteral( "velm-layer-definition" ) );
  VlmReadWriteContext context;
  context.setPathResolver( VlmPathResolver( path ) );
  // The document is complete before the file is opened, because opening truncates it; a failure
  // here leaves an existing file as it was.
  if ( !exportLayerDefinition( doc, selectedTreeNodes, errorMessage, context ) )
    return false;
  QFile file( path );
  if ( !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) || file.write( doc.toByteArray( 2 ) ) < 0 )
  {
    errorMessage = file.errorString();
    return false;
  }
  errorMessage.clear();
  return true;
}

// Copies of a QDomDocument share their nodes, which is how the content built in this by-value
// parameter reaches the path overload that writes it.
bool VlmLayerDefinition::exportLayerDefinition( QDomDocument doc, const QList<VlmLayerTreeNode *> &selectedTreeNodes, QString &errorMessage, const VlmReadWriteContext &context )
{
  errorMessage.clear();
  // the selected nodes go into a group of their own, written with the layers they show
  VlmLayerTreeGroup group;
  QList<VlmMapLayer *> layers;
  for ( VlmLayerTreeNode *node : selectedTreeNodes )
  {
    if ( !node )
      continue;
    // Clones are grouped, not the nodes themselves, so the tree that the selection belongs to
    // keeps its nodes.
    if ( VlmLayerTreeNode *copy = node->clone() )
      group.addChildNode( copy );
  }
  for ( VlmLayerTreeLayer *node : group.findLayers() )
    if ( node->layer() && !layers.contains( node->layer() ) )
      layers << node->layer();

  const QDomDocument layersDoc = exportLayerDefinitionLayers( layers, context );
  while ( !doc.firstChild().isNull() )
    doc.removeChild( doc.firstChild() );
  QDomElement root = doc.createElement( QStringLiteral( "velm-layer-definition" ) );
  doc.appendChild( root );
  group.writeXml( root, context );
  // A node belongs to the document that created it, so the layers element is deep-copied into doc
  // before it is appended.
  root.appendChild( doc.importNode( layersDoc.documentElement().firstChildElement( QStringLiteral( "maplayers" ) ), true ) );
  return true;
}

bool VlmLayerDefinition::loadLayerDefinition( const QString &path, VlmProject *project, VlmLayerTreeGroup *rootGroup, QString &errorMessage )
{
  QDomDocument doc;
  if ( !readDocument( path, doc ) )
  {
    errorMessage = QStringLiteral( "Cannot read the layer definition file %1" ).arg( path );
    return false;
  }
  VlmReadWriteContext context;
  context.setPathResolver( VlmPathResolver( path ) );
  return loadLayerDefinition( doc, project, rootGroup, errorMessage, context );
}

// False does not mean that nothing was loaded. If one of three layers clashes, the other two are
// still added to the project, and errorMessage names the one left out.
bool VlmLayerDefinition::loadLayerDefinition( QDomDocument doc, VlmProject *project, VlmLayerTreeGroup *rootGroup, QString &errorMessage, VlmReadWriteContext &context )
{
  errorMessage.clear();
  if ( !project )
  {
    errorMessage = QStringLiteral( "No project to load the layers into" );
    return false;
  }
  if ( !rootGroup )
    rootGroup = project->layerTreeRoot();

  // layers whose ID the project already has are left out: the project keeps one layer per ID
  QList<VlmMapLayer *> layers;
  QStringList clashing;
  for ( VlmMapLayer *layer : loadLayerDefinitionLayers( doc, context ) )
  {
    if ( project->mapLayer( layer->id() ) )
    {
      clashing << layer->name();
      delete layer;
    }
    else
      layers << layer;
  }
  // Has to come before the tree is read: readXml gets the project, and the nodes it makes are
  // matched against these layers below.
  project->addMapLayers( layers, false, true );

  QDomElement treeElement = doc.documentElement().firstChildElement( QStringLiteral( "layer-tree-group" ) );
  // A document made by exportLayerDefinitionLayers has no tree element; its layers go straight
  // under the target group, in dependency order.
  if ( treeElement.isNull() )
  {
    for ( VlmMapLayer *layer : std::as_const( layers ) )
      rootGroup->addLayer( layer );
  }
  else
  {
    // The group only carries the nodes and is deleted at the end of this block. The filter below
    // tests against the list of added layers, not just for null, because a node with a clashing ID
    // could show the layer that the project already has.
    std::unique_ptr<VlmLayerTreeGroup> group( VlmLayerTreeGroup::readXml( treeElement, project, context ) );
    if ( group )
    {
      // nodes of the left-out layers go with them
      for ( VlmLayerTreeLayer *node : group->findLayers() )
        if ( !layers.contains( node->layer() ) )
          static_cast<VlmLayerTreeGroup *>( node->parent() )->removeChildNode( node );
      // The nodes are detached before they move, so that deleting the temporary group does not
      // take them along.
      const QList<VlmLayerTreeNode *> nodes = group->children();
      for ( VlmLayerTreeNode *node : nodes )
        group->takeChild( node );
      rootGroup->insertChildNodes( -1, nodes );
    }
  }
  if ( !clashing.isEmpty() )
  {
    errorMessage = QStringLiteral( "The project already has layers with the IDs of: %1" ).arg( clashing.join( QStringLiteral( ", " ) ) );
    return false;
  }
  return true;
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
    // The flag is required by the call but not acted on: a layer that was created but could not be
    // read or opened is returned as well.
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
    // The name attribute picks what the registry creates. A missing registry, or no layer from it,
    // ends in the same warning as an unknown type.
    layer = registry ? registry->createLayer( element.attribute( QStringLiteral( "name" ) ) ) : nullptr;
  }
  if ( !layer )
  {
    context.pushMessage( QStringLiteral( "Unknown layer type \"%1\"" ).arg( type ), Velm::Warning );
    return nullptr;
  }
  // The layer is returned even when this gives false, so the caller has to check the flag and owns
  // the layer either way.
  valid = layer->readLayerXml( element, context ) && layer->isValid();
  // a layer that cannot be loaded says why, beside the element handed to the bad-layer handler
  if ( !valid && !layer->error().isEmpty() )
    context.pushMessage( layer->error().summary(), Velm::Warning );
  return layer;
}
