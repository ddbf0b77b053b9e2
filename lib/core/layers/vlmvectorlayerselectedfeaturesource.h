#ifndef VLMVECTORLAYERSELECTEDFEATURESOURCE_H
#define VLMVECTORLAYERSELECTEDFEATURESOURCE_H

#include "velm_core.h"
#include "vlmexpressioncontextscopegenerator.h"
#include "vlmfeaturesource.h"
#include "vlmvectorlayerfeaturesource.h"
#include "vlmwkbtypes.h"

#include <QPointer>

class VlmVectorLayer;

/**
 * The features selected in a vector layer when the source is constructed: the ids are
 * stored then, so later changes of the selection are not reflected.
 */
class VELM_CORE_EXPORT VlmVectorLayerSelectedFeatureSource : public VlmFeatureSource, public VlmExpressionContextScopeGenerator
{
  public:
    explicit VlmVectorLayerSelectedFeatureSource( VlmVectorLayer *layer );
    VlmVectorLayerSelectedFeatureSource( const VlmVectorLayerSelectedFeatureSource &other ) = default;

    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) const override;
    VlmCoordinateReferenceSystem sourceCrs() const override;
    VlmFields fields() const override;
    VlmWkbTypes::Type wkbType() const override;
    long long featureCount() const override;
    QString sourceName() const override;
    VlmExpressionContextScope *createExpressionContextScope() const override;

  private:
    mutable VlmVectorLayerFeatureSource mSource;
    VlmFeatureIds mSelectedFeatureIds;
    VlmWkbTypes::Type mWkbType = VlmWkbTypes::Unknown;
    QString mName;
    QPointer<VlmVectorLayer> mLayer;
};

#endif // VLMVECTORLAYERSELECTEDFEATURESOURCE_H
