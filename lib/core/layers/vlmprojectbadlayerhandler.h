#ifndef VLMPROJECTBADLAYERHANDLER_H
#define VLMPROJECTBADLAYERHANDLER_H

#include "velm_core.h"

#include <QDomNode>
#include <QList>
#include <QString>

/**
 * Handles the layers that could not be loaded while a project was read (their data source
 * is missing or unreachable). The project calls handleBadLayers() with the "maplayer" nodes
 * of those layers; a handler may repair a node with setDataSource() and add the layer back
 * with VlmProject::readLayer().
 */
class VELM_CORE_EXPORT VlmProjectBadLayerHandler
{
  public:
    //! The kind of layer that a node describes.
    enum DataType
    {
      IS_VECTOR,
      IS_RASTER,
      IS_BOGUS
    };

    //! Where the data of a layer lives.
    enum ProviderType
    {
      IS_FILE,
      IS_DATABASE,
      IS_URL,
      IS_Unknown
    };

    VlmProjectBadLayerHandler() = default;
    VlmProjectBadLayerHandler( const VlmProjectBadLayerHandler & ) = default;
    VlmProjectBadLayerHandler &operator=( const VlmProjectBadLayerHandler & ) = default;
    virtual ~VlmProjectBadLayerHandler() = default;

    //! Dismisses every bad layer and writes a message for each to the message log.
    virtual void handleBadLayers( const QList<QDomNode> &layers );

    // The helpers below are meant for subclasses.

    //! The kind of layer of the node: from its "type" attribute.
    VlmProjectBadLayerHandler::DataType dataType( const QDomNode &layerNode );
    //! The text of the node's "datasource" element.
    QString dataSource( const QDomNode &layerNode );
    //! Where the layer's data lives: "ogr" and raster layers are files, "url=" a URL, "dbname=" a database.
    VlmProjectBadLayerHandler::ProviderType providerType( const QDomNode &layerNode );
    //! Replaces the text of the node's "datasource" element by \a dataSource.
    void setDataSource( QDomNode &layerNode, const QString &dataSource );
};

#endif // VLMPROJECTBADLAYERHANDLER_H
