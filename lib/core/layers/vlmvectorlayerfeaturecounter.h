#ifndef VLMVECTORLAYERFEATURECOUNTER_H
#define VLMVECTORLAYERFEATURECOUNTER_H

#include "vlmtask.h"
#include "vlmexpressioncontext.h"

#include <QHash>

#include <memory>

class VlmFeatureRenderer;
class VlmVectorLayer;
class VlmVectorLayerFeatureSource;

/**
 * Counts the features in a vector layer in a task: the features matching each legend key
 * (symbol) of the layer's renderer. Use the layer's countSymbolFeatures() and its
 * symbolFeatureCountMapChanged() signal rather than constructing a counter.
 */
class VELM_CORE_EXPORT VlmVectorLayerFeatureCounter : public VlmTask
{
    Q_OBJECT

  public:
    //! A new feature counter for layer; the source, a copy of the renderer and context are taken now.
    VlmVectorLayerFeatureCounter( VlmVectorLayer *layer, const VlmExpressionContext &context = VlmExpressionContext() );
    ~VlmVectorLayerFeatureCounter() override;

    //! Counts the features per legend key; true on success.
    bool run() override;
    //! The count for legendKey; -1 when the key was not found.
    long long featureCount( const QString &legendKey ) const;
    //! All the counts by legend key.
    QHash<QString, long long> symbolFeatureCountMap() const { return mSymbolFeatureCountMap; }
    //! Why the count failed when the layer's features could not all be read; empty otherwise.
    QString readError() const { return mReadError; }

  signals:
    //! Emitted when the symbols have been counted.
    void symbolsCounted();

  private:
    QHash<QString, long long> mSymbolFeatureCountMap;
    VlmExpressionContext mExpressionContext;
    std::unique_ptr<VlmFeatureRenderer> mRenderer;
    std::unique_ptr<VlmVectorLayerFeatureSource> mSource;
    QString mLayerName;
    QString mReadError;
};

#endif // VLMVECTORLAYERFEATURECOUNTER_H
