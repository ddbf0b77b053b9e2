/*
 * Keeps a tree node usable whether or not its map layer is present. While the guarded pointer is
 * set, name, source and provider are read from the layer; otherwise the copies stored in the node
 * answer. A node read from XML starts with these copies alone, and resolveReferences later looks
 * up the layer in a project, binds it through attachToLayer and emits layerLoaded. Destruction of
 * the layer is passed on as layerWillBeUnloaded, after which the node can be resolved again.
 */
#include "vlmlayertreelayer.h"

#include "vlmmaplayer.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmdataprovider.h"

namespace
{
  QString providerKeyOf( const VlmMapLayer *layer )
  {
    const VlmDataProvider *provider = layer ? layer->dataProvider() : nullptr;
    return provider ? provider->name() : QString();
  }
}

VlmLayerTreeLayer::VlmLayerTreeLayer( VlmMapLayer *layer )
  : VlmLayerTreeNode( NodeLayer, true )
  , mLayerId( layer ? layer->id() : QString() )
  , mLayerName( layer ? layer->name() : QString() )
  , mSource( layer ? layer->source() : QString() )
  , mProvider( providerKeyOf( layer ) )
  , mLayer( layer )
{
  attachToLayer();
}

VlmLayerTreeLayer::VlmLayerTreeLayer( const QString &layerId, const QString &name, const QString &source, const QString &provider )
  : VlmLayerTreeNode( NodeLayer, true )
  , mLayerId( layerId )
  , mLayerName( name )
  , mSource( source )
  , mProvider( provider )
{
}

VlmLayerTreeLayer::VlmLayerTreeLayer( const VlmLayerTreeLayer &other )
  : VlmLayerTreeNode( other )
  , mLayerId( other.mLayerId )
  , mLayerName( other.mLayerName )
  , mSource( other.mSource )
  , mProvider( other.mProvider )
  , mLayer( other.mLayer )
{
  attachToLayer();
}

void VlmLayerTreeLayer::attachToLayer()
{
  // An unresolved node connects nothing. resolveReferences stops early while a layer is bound, so
  // it gets here once per binding and the connections below don't pile up.
  if ( !mLayer )
    return;
  connect( mLayer.data(), &VlmMapLayer::nameChanged, this, [this]
  {
    if ( mLayer && mLayer->name() != mLayerName )
    {
      mLayerName = mLayer->name();
      emit nameChanged( this, mLayerName );
    }
  } );
  // Qt clears QPointers before it emits destroyed, so a slot on layerWillBeUnloaded already gets
  // null from layer() and has to work from the node itself.
  connect( mLayer.data(), &QObject::destroyed, this, &VlmLayerTreeLayer::layerWillBeUnloaded );
}

QString VlmLayerTreeLayer::name() const
{
  return mLayer ? mLayer->name() : mLayerName;
}

void VlmLayerTreeLayer::setName( const QString &n )
{
  if ( mLayer )
  {
    if ( mLayer->name() == n )
      return;
    mLayerName = n;
    mLayer->setName( n );
    return;
  }
  if ( mLayerName == n )
    return;
  mLayerName = n;
  emit nameChanged( this, n );
}

VlmLayerTreeLayer *VlmLayerTreeLayer::readXml( QDomElement &element, const VlmReadWriteContext &context )
{
  if ( element.tagName() != QLatin1String( "layer-tree-layer" ) )
    return nullptr;
  const QString id = element.attribute( QStringLiteral( "id" ) );
  if ( id.isEmpty() )
    return nullptr;
  VlmLayerTreeLayer *node = new VlmLayerTreeLayer( id, element.attribute( QStringLiteral( "name" ) ),
      context.pathResolver().readPath( element.attribute( QStringLiteral( "source" ) ) ), element.attribute( QStringLiteral( "providerKey" ) ) );
  // A missing or unknown value counts as checked: just the exact text Qt::Unchecked clears the
  // flag. For the next flag a missing attribute means expanded, while a value such as 0 or true
  // collapses the node.
  node->mChecked = element.attribute( QStringLiteral( "checked" ) ) != QLatin1String( "Qt::Unchecked" );
  node->mExpanded = element.attribute( QStringLiteral( "expanded" ), QStringLiteral( "1" ) ) == QLatin1String( "1" );
  node->readCommonXml( element );
  return node;
}

VlmLayerTreeLayer *VlmLayerTreeLayer::readXml( QDomElement &element, const VlmProject *project, const VlmReadWriteContext &context )
{
  VlmLayerTreeLayer *node = readXml( element, context );
  // Loose matching stays off here, so a layer is bound by ID alone. Without a match the node is
  // still returned, unresolved.
  if ( node )
    node->resolveReferences( project );
  return node;
}

void VlmLayerTreeLayer::writeXml( QDomElement &parentElement, const VlmReadWriteContext &context )
{
  QDomDocument doc = parentElement.ownerDocument();
  QDomElement element = doc.createElement( QStringLiteral( "layer-tree-layer" ) );
  element.setAttribute( QStringLiteral( "id" ), mLayerId );
  element.setAttribute( QStringLiteral( "name" ), name() );
  // the data path as the project stores paths (relative to the project file unless it keeps them absolute)
  element.setAttribute( QStringLiteral( "source" ), context.pathResolver().writePath( mLayer ? mLayer->source() : mSource ) );
  element.setAttribute( QStringLiteral( "providerKey" ), mLayer ? providerKeyOf( mLayer.data() ) : mProvider );
  element.setAttribute( QStringLiteral( "checked" ), mChecked ? QStringLiteral( "Qt::Checked" ) : QStringLiteral( "Qt::Unchecked" ) );
  element.setAttribute( QStringLiteral( "expanded" ), mExpanded ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  writeCommonXml( element );
  parentElement.appendChild( element );
}

QString VlmLayerTreeLayer::dump() const
{
  return QStringLiteral( "LAYER: %1 checked=%2 expanded=%3 id=%4\n" ).arg( name() ).arg( mChecked ).arg( mExpanded ).arg( mLayerId );
}

VlmLayerTreeLayer *VlmLayerTreeLayer::clone() const
{
  return new VlmLayerTreeLayer( *this );
}

void VlmLayerTreeLayer::resolveReferences( const VlmProject *project, bool looseMatching )
{
  if ( !project || mLayer )
    return;
  VlmMapLayer *layer = project->mapLayer( mLayerId );
  if ( !layer && looseMatching )
  {
    const QMap<QString, VlmMapLayer *> layers = project->mapLayers();
    // Name, source and provider must all agree, and the first match in key order ends the search.
    for ( VlmMapLayer *candidate : layers )
      if ( candidate->name() == mLayerName && candidate->source() == mSource && providerKeyOf( candidate ) == mProvider )
      {
        layer = candidate;
        break;
      }
  }
  if ( !layer )
    return;
  mLayer = layer;
  // After a loose match the stored ID, say a1, differs from the layer's, say b7. Taking over the
  // layer's ID lets layerId() and later saves name the layer that was really found.
  mLayerId = layer->id();
  mLayerName = layer->name();
  attachToLayer();
  emit layerLoaded();
}
