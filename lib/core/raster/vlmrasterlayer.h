#ifndef VLMRASTERLAYER_H
#define VLMRASTERLAYER_H

#include "velm_core.h"
#include "vlmmaplayer.h"

/**
 * A layer of raster data: grids of cell values read by a raster data provider ("gdal" by default).
 *
 * The layer keeps its data source and provider key, its common layer state and its style;
 * reading the data itself comes with the data providers of its kind.
 */
class VELM_CORE_EXPORT VlmRasterLayer : public VlmMapLayer
{
    Q_OBJECT

  public:
    //! A layer named \a baseName on the data source \a path of the provider \a providerKey.
    explicit VlmRasterLayer( const QString &path = QString(), const QString &baseName = QString(), const QString &providerKey = QStringLiteral( "gdal" ) );
    ~VlmRasterLayer() override;

    VlmRasterLayer *clone() const override;

    //! The key of the layer's data provider.
    QString providerType() const { return mProviderKey; }

    //! No renderer yet: null.
    VlmMapLayerRenderer *createMapRenderer( VlmRenderContext &rendererContext ) override;

    bool readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context,
                        VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) override;
    bool readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context,
                    VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) override;
    bool writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                         VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const override;
    bool writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                     VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const override;

  protected:
    bool readXml( const QDomNode &layer_node, VlmReadWriteContext &context ) override;
    bool writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const override;

  private:
    QString mProviderKey;
};

#endif // VLMRASTERLAYER_H
