#ifndef VLMIMAGELEGENDNODE_H
#define VLMIMAGELEGENDNODE_H

#include "vlmlayertreemodellegendnode.h"

#include <QImage>

/**
 * A legend node that shows an arbitrary image.
 */
class VELM_CORE_EXPORT VlmImageLegendNode : public VlmLayerTreeModelLegendNode
{
    Q_OBJECT

  public:
    VlmImageLegendNode( VlmLayerTreeLayer *nodeLayer, const QImage &img, QObject *parent = nullptr );

    QVariant data( int role ) const override;
    //! Draws the image at the settings' web-map-service legend size.
    QSizeF drawSymbol( const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const override;

  private:
    QImage mImage;
};

#endif // VLMIMAGELEGENDNODE_H
