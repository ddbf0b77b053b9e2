#ifndef VLMPLUGINLAYER_H
#define VLMPLUGINLAYER_H

#include "velm_core.h"
#include "vlmmaplayer.h"

/**
 * Base class of the layers whose data handling and drawing a plug-in writes.
 *
 * A plug-in layer can be read back from a project file only if its layer element carries the
 * attribute type="plugin" and the attribute name with the layer's plug-in layer type name;
 * the layer writes both.
 */
class VELM_CORE_EXPORT VlmPluginLayer : public VlmMapLayer
{
    Q_OBJECT

  public:
    //! A plug-in layer of the plug-in layer type \a layerType named \a layerName.
    VlmPluginLayer( const QString &layerType, const QString &layerName = QString() );
    ~VlmPluginLayer() override;

    VlmPluginLayer *clone() const override = 0;

    //! The plug-in layer type name, the name used in the registry.
    QString pluginLayerType() const { return mPluginLayerType; }

    //! Sets the extent of the layer.
    void setExtent( const VlmRectangle &extent ) override;

    //! Sets the source string of the layer (shown, for example, as its tooltip).
    void setSource( const QString &source );

    //! The data provider of the layer: none unless a subclass gives one.
    VlmDataProvider *dataProvider() override;
    const VlmDataProvider *dataProvider() const override;

  protected:
    //! Writes type="plugin" and the type name as the attribute name of the layer element.
    bool writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const override;

  private:
    QString mPluginLayerType;
};

#endif // VLMPLUGINLAYER_H
