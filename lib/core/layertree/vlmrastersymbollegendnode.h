#ifndef VLMRASTERSYMBOLLEGENDNODE_H
#define VLMRASTERSYMBOLLEGENDNODE_H

#include "vlmlayertreemodellegendnode.h"

#include <QColor>

/**
 * A legend node of a raster layer: a colour with its label.
 */
class VELM_CORE_EXPORT VlmRasterSymbolLegendNode : public VlmLayerTreeModelLegendNode
{
    Q_OBJECT

  public:
    VlmRasterSymbolLegendNode( VlmLayerTreeLayer *nodeLayer, const QColor &color, const QString &label, QObject *parent = nullptr );

    QVariant data( int role ) const override;
    //! Fills the symbol area with the colour, with a stroke when the settings ask for one.
    QSizeF drawSymbol( const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const override;

  private:
    QColor mColor;
    QString mLabel;
};

#endif // VLMRASTERSYMBOLLEGENDNODE_H
