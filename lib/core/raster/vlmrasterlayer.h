#ifndef VLMRASTERLAYER_H
#define VLMRASTERLAYER_H

#include "velm_core.h"
#include "vlmmaplayer.h"
#include "vlmrasterdataprovider.h"
#include "vlmrasterpipe.h"

class VlmRasterDataProvider;

/**
 * A layer of raster data: grids of cell values read by a raster data provider ("gdal" by default).
 *
 * The layer holds one raster pipe: its provider first, then the stages through which the data
 * pass. A data source that cannot be opened gives an invalid layer whose error() says why.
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

    //! The layer's provider (owned by its pipe), or null.
    VlmRasterDataProvider *dataProvider() override;
    const VlmRasterDataProvider *dataProvider() const override;

    //! Sets up the provider of the key \a provider on the layer's source.
    void setDataProvider( const QString &provider );

    //! The layer's own pipe.
    VlmRasterPipe *pipe() { return &mPipe; }

    //! Number of bands.
    int bandCount() const;
    //! The name of band \a bandNoInt.
    QString bandName( int bandNoInt ) const;
    //! Width and height of the raster in pixels.
    int width() const;
    int height() const;
    //! Size of one pixel in raster units (without sign).
    double rasterUnitsPerPixelX() const;
    double rasterUnitsPerPixelY() const;

    void reload() override;
    QString htmlMetadata() const override;
    bool isSpatial() const override { return true; }
    QStringList subLayers() const override;

    //! Whether \a fileNameQString looks like a raster file that GDAL reads; \a retError receives why not.
    static bool isValidRasterFileName( const QString &fileNameQString, QString &retError );
    static bool isValidRasterFileName( const QString &fileNameQString );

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
    VlmRasterPipe mPipe;
};

#endif // VLMRASTERLAYER_H
