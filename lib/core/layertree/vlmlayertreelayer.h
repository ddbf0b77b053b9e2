#ifndef VLMLAYERTREELAYER_H
#define VLMLAYERTREELAYER_H

#include "vlmlayertreenode.h"
#include "vlmmaplayer.h"

#include <QPointer>

/**
 * The layer tree node of one map layer. It refers to the layer weakly: by its ID, and through a
 * guarded pointer once the reference is resolved (the pointer reads null when the layer is gone).
 */
class VELM_CORE_EXPORT VlmLayerTreeLayer : public VlmLayerTreeNode
{
    Q_OBJECT

  public:
    explicit VlmLayerTreeLayer( VlmMapLayer *layer );
    explicit VlmLayerTreeLayer( const QString &layerId, const QString &name = QString(), const QString &source = QString(), const QString &provider = QString() );
    VlmLayerTreeLayer( const VlmLayerTreeLayer &other );

    QString layerId() const { return mLayerId; }
    VlmMapLayer *layer() const { return mLayer.data(); }

    QString name() const override;
    void setName( const QString &n ) override;

    static VlmLayerTreeLayer *readXml( QDomElement &element, const VlmReadWriteContext &context );
    static VlmLayerTreeLayer *readXml( QDomElement &element, const VlmProject *project, const VlmReadWriteContext &context );
    void writeXml( QDomElement &parentElement, const VlmReadWriteContext &context ) override;
    QString dump() const override;
    VlmLayerTreeLayer *clone() const override;
    void resolveReferences( const VlmProject *project, bool looseMatching = false ) override;

  signals:
    void layerWillBeUnloaded();
    void layerLoaded();

  public: // protected in the design
    void attachToLayer();

  private:
    QString mLayerId;
    QString mLayerName;
    QString mSource;
    QString mProvider;
    QPointer<VlmMapLayer> mLayer;
};

#endif // VLMLAYERTREELAYER_H
