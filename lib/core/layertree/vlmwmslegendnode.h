#ifndef VLMWMSLEGENDNODE_H
#define VLMWMSLEGENDNODE_H

#include "vlmlayertreemodellegendnode.h"

#include <QImage>

class VlmImageFetcher;

/**
 * A legend node that shows the legend graphic of a layer served by a web map service.
 *
 * The graphic is fetched only when it is first asked for (item data or drawing): the node shows a
 * placeholder image until the download finishes, and a message image when it fails or the layer
 * has no legend graphic. The graphic comes from the raster provider's legend fetcher, or else
 * from the layer's legend URL.
 */
class VELM_CORE_EXPORT VlmWmsLegendNode : public VlmLayerTreeModelLegendNode
{
    Q_OBJECT

  public:
    VlmWmsLegendNode( VlmLayerTreeLayer *nodeLayer, QObject *parent = nullptr );
    ~VlmWmsLegendNode() override;

    QVariant data( int role ) const override;
    QSizeF drawSymbol( const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const override;
    //! Drops the fetched graphic; it is fetched again when next asked for.
    void invalidateMapBasedData() override;

  private:
    //! The graphic so far; starts the download when none is running and no graphic is valid.
    const QImage &getLegendGraphic() const;
    QImage renderMessage( const QString &msg ) const;
    void fetchFinished( const QImage &image );
    void fetchErrored( const QString &message );

    mutable VlmImageFetcher *mFetcher = nullptr;
    mutable QImage mImage;
    mutable bool mValid = false;
};

#endif // VLMWMSLEGENDNODE_H
