#include "vlmmeshlayer.h"

#include "vlmmaplayerlegend.h"

VlmMeshLayer::VlmMeshLayer( const QString &path, const QString &baseName, const QString &providerKey )
  : VlmMapLayer( VlmMapLayer::MeshLayer, baseName, path )
  , mProviderKey( providerKey )
{
  setLegend( VlmMapLayerLegend::defaultMeshLegend( this ) );
}

VlmMeshLayer::~VlmMeshLayer() = default;

VlmMeshLayer *VlmMeshLayer::clone() const
{
  VlmMeshLayer *layer = new VlmMeshLayer( source(), name(), mProviderKey );
  VlmMapLayer::clone( layer );
  return layer;
}

VlmMapLayerRenderer *VlmMeshLayer::createMapRenderer( VlmRenderContext &rendererContext )
{
  Q_UNUSED( rendererContext )
  return nullptr;
}

bool VlmMeshLayer::readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  return readStyle( node, errorMessage, context, categories );
}

bool VlmMeshLayer::readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  Q_UNUSED( errorMessage )
  return readCommonStyleOnly( node, context, categories );
}

bool VlmMeshLayer::writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  return writeStyle( node, doc, errorMessage, context, categories );
}

bool VlmMeshLayer::writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  Q_UNUSED( errorMessage )
  return writeCommonStyleOnly( node, doc, context, categories );
}

bool VlmMeshLayer::readXml( const QDomNode &layer_node, VlmReadWriteContext &context )
{
  Q_UNUSED( context )
  const QDomElement provider = layer_node.firstChildElement( QStringLiteral( "provider" ) );
  if ( !provider.isNull() )
    mProviderKey = provider.text();
  return true;
}

bool VlmMeshLayer::writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  Q_UNUSED( context )
  QDomElement e = layer_node.toElement();
  if ( e.isNull() )
    return false;
  e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "mesh" ) );
  QDomElement provider = document.createElement( QStringLiteral( "provider" ) );
  provider.appendChild( document.createTextNode( mProviderKey ) );
  e.appendChild( provider );
  return true;
}
