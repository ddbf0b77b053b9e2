#ifndef VLMDATADEFINEDSIZELEGENDNODE_H
#define VLMDATADEFINEDSIZELEGENDNODE_H

#include "vlmlayertreemodellegendnode.h"

#include <QImage>

#include <memory>

class VlmDataDefinedSizeLegend;

/**
 * The legend node of a marker size that a feature attribute drives, drawn as the collapsed
 * size legend of its settings: nested markers of the size classes with leader lines to their
 * labels, below the title.
 */
class VELM_CORE_EXPORT VlmDataDefinedSizeLegendNode : public VlmLayerTreeModelLegendNode
{
    Q_OBJECT

  public:
    //! The node keeps a copy of \a settings.
    VlmDataDefinedSizeLegendNode( VlmLayerTreeLayer *nodeLayer, const VlmDataDefinedSizeLegend &settings, QObject *parent = nullptr );
    ~VlmDataDefinedSizeLegendNode() override;

    QVariant data( int role ) const override;
    ItemMetrics draw( const VlmLegendSettings &settings, ItemContext *ctx ) override;

  private:
    //! The picture of the legend shown as the node's decoration, made when first asked for.
    const QImage &image() const;

    std::unique_ptr<VlmDataDefinedSizeLegend> mSettings;
    mutable QImage mImage;
};

#endif // VLMDATADEFINEDSIZELEGENDNODE_H
