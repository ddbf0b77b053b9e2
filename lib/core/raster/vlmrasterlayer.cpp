#include "vlmrasterlayer.h"

VlmRasterLayer::VlmRasterLayer( const QString &path, const QString &baseName, const QString &providerKey )
  : VlmMapLayer( VlmMapLayer::RasterLayer, baseName, path )
  , mProviderKey( providerKey )
{
}

VlmRasterLayer::~VlmRasterLayer() = default;

VlmRasterLayer *VlmRasterLayer::clone() const
{
  VlmRasterLayer *layer = new VlmRasterLayer( source(), name(), mProviderKey );
  VlmMapLayer::clone( layer );
  return layer;
}

VlmMapLayerRenderer *VlmRasterLayer::createMapRenderer( VlmRenderContext &rendererContext )
{
  Q_UNUSED( rendererContext )
  return nullptr;
}

bool VlmRasterLayer::readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  return readStyle( node, errorMessage, context, categories );
}

bool VlmRasterLayer::readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  Q_UNUSED( errorMessage )
  readCommonStyle( node.toElement(), context, categories );
  return true;
}

bool VlmRasterLayer::writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  return writeStyle( node, doc, errorMessage, context, categories );
}

bool VlmRasterLayer::writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  Q_UNUSED( errorMessage )
  QDomElement e = node.toElement();
  if ( e.isNull() )
    return false;
  writeCommonStyle( e, doc, context, categories );
  return true;
}

bool VlmRasterLayer::readXml( const QDomNode &layer_node, VlmReadWriteContext &context )
{
  Q_UNUSED( context )
  const QDomElement provider = layer_node.firstChildElement( QStringLiteral( "provider" ) );
  if ( !provider.isNull() )
    mProviderKey = provider.text();
  return true;
}

bool VlmRasterLayer::writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  Q_UNUSED( context )
  QDomElement e = layer_node.toElement();
  if ( e.isNull() )
    return false;
  e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "raster" ) );
  QDomElement provider = document.createElement( QStringLiteral( "provider" ) );
  provider.appendChild( document.createTextNode( mProviderKey ) );
  e.appendChild( provider );
  return true;
}
