/*
 * Reports layers that failed to load and gives subclasses the means to inspect and repair their
 * nodes. The base handler only logs and leaves the nodes unchanged. Layer type, provider and
 * source text together tell where the data lives, and setDataSource() rewrites the source inside
 * the node's own document. No state is kept between calls.
 */
#include "vlmprojectbadlayerhandler.h"
#include "vlmmessagelog.h"
#include "vlmpathresolver_p.h"

#include <QDomElement>

void VlmProjectBadLayerHandler::handleBadLayers( const QList<QDomNode> &layers )
{
  for ( const QDomNode &node : layers )
  {
    const QString name = node.firstChildElement( QStringLiteral( "layername" ) ).text();
    VlmMessageLog::logMessage( QStringLiteral( "Layer \"%1\" could not be loaded from \"%2\"" ).arg( name, dataSource( node ) ),
                               QStringLiteral( "Project" ), Velm::Warning );
  }
}

// The match is exact and case-sensitive: a missing attribute, a node that is not an element or a
// value such as "Vector" gives IS_BOGUS.
VlmProjectBadLayerHandler::DataType VlmProjectBadLayerHandler::dataType( const QDomNode &layerNode )
{
  const QString type = layerNode.toElement().attribute( QStringLiteral( "type" ) );
  if ( type == QLatin1String( "vector" ) )
    return IS_VECTOR;
  if ( type == QLatin1String( "raster" ) )
    return IS_RASTER;
  return IS_BOGUS;
}

QString VlmProjectBadLayerHandler::dataSource( const QDomNode &layerNode )
{
  const QDomNode node = layerNode.namedItem( QStringLiteral( "datasource" ) );
  return node.isNull() ? QString() : node.toElement().text();
}

VlmProjectBadLayerHandler::ProviderType VlmProjectBadLayerHandler::providerType( const QDomNode &layerNode )
{
  switch ( dataType( layerNode ) )
  {
    case IS_VECTOR:
    {
      const QDomNode provider = layerNode.namedItem( QStringLiteral( "provider" ) );
      // The provider is tested before the source text, so an "ogr" layer counts as a file even
      // when its source contains "dbname=".
      if ( provider.toElement().text() == QLatin1String( "ogr" ) )
        return IS_FILE;
      const QString source = dataSource( layerNode );
      if ( source.contains( QLatin1String( "url=" ) ) )
        return IS_URL;
      if ( source.contains( QLatin1String( "dbname=" ) ) )
        return IS_DATABASE;
      return IS_Unknown;
    }
    case IS_RASTER:
      return IS_FILE;
    case IS_BOGUS:
      break;
  }
  return IS_Unknown;
}

void VlmProjectBadLayerHandler::setDataSource( QDomNode &layerNode, const QString &dataSource )
{
  QDomNode node = layerNode.namedItem( QStringLiteral( "datasource" ) );
  QDomDocument document = layerNode.ownerDocument();
  if ( node.isNull() )
    node = layerNode.appendChild( document.createElement( QStringLiteral( "datasource" ) ) );
  // All old children go first, because dataSource() reads the text of the whole element and
  // leftovers would be joined to the new source.
  while ( node.hasChildNodes() )
    node.removeChild( node.firstChild() );
  // a path relative to the working folder names the file there: it is kept absolute, so that the
  // layer read from the node, or the node kept when it does not read, names the same file from
  // any working folder
  const QDomElement element = layerNode.toElement();
  // Type and provider are read from the node itself, so both must be in place before this call.
  const QString provider = layerNode.namedItem( QStringLiteral( "provider" ) ).toElement().text();
  const QString source = vlmProviderOpensFilesFromWorkingFolder( element.attribute( QStringLiteral( "type" ) ), provider )
                         ? vlmSourceAgainstWorkingFolder( dataSource ) : dataSource;
  node.appendChild( document.createTextNode( source ) );
}
