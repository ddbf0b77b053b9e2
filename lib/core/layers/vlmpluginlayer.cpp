/*
 * Implements the data-less side of a plug-in layer: no provider is offered here, and the source
 * string and the saved type name are what it keeps itself.
 */
#include "vlmpluginlayer.h"

VlmPluginLayer::VlmPluginLayer( const QString &layerType, const QString &layerName )
  : VlmMapLayer( PluginLayer, layerName )
  , mPluginLayerType( layerType )
{
}

VlmPluginLayer::~VlmPluginLayer()
{
  emitWillBeDeleted();
}

void VlmPluginLayer::setExtent( const VlmRectangle &extent )
{
  VlmMapLayer::setExtent( extent );
}

void VlmPluginLayer::setSource( const QString &source )
{
  setDataSourcePrivate( source );
}

VlmDataProvider *VlmPluginLayer::dataProvider()
{
  return nullptr;
}

const VlmDataProvider *VlmPluginLayer::dataProvider() const
{
  return nullptr;
}

bool VlmPluginLayer::writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  QDomElement e = layer_node.toElement();
  if ( !e.isNull() )
  {
    // e is a handle to the same node as layer_node, so the attributes set here are in the element
    // that the base class completes.
    e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "plugin" ) );
    e.setAttribute( QStringLiteral( "name" ), mPluginLayerType );
  }
  return VlmMapLayer::writeXml( layer_node, document, context );
}
