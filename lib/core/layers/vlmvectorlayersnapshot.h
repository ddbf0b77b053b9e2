#ifndef VLMVECTORLAYERSNAPSHOT_H
#define VLMVECTORLAYERSNAPSHOT_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmfeatureid.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmfeaturesource.h"
#include "vlmrectangle.h"
#include "vlmfields.h"
#include "vlmwkbtypes.h"

#include <memory>

class VlmFeatureRenderer;
class VlmVectorLayer;
class VlmVectorLayerFeatureSource;

/**
 * What work on another thread reads of a vector layer, taken on the layer's own thread: a
 * feature source with the edit buffer's state, the fields (also with the OGR sub-types of a
 * file's fields), the geometry type, the reference system, the feature count, the selection
 * and a clone of the renderer. It never touches the layer again, so it stays valid while the
 * layer is rolled back, committed, restyled or deleted. Copies share the feature source and
 * the renderer. As a feature source it answers as the layer did.
 */
class VELM_CORE_EXPORT VlmVectorLayerSnapshot : public VlmFeatureSource
{
  public:
    //! An empty snapshot: not valid, without features.
    VlmVectorLayerSnapshot() = default;
    //! The state of \a layer now; call it on the layer's thread.
    explicit VlmVectorLayerSnapshot( const VlmVectorLayer *layer );

    //! Whether it was taken of a valid layer.
    bool isValid() const { return mValid; }
    QString id() const { return mId; }
    QString name() const { return mName; }
    VlmFields fields() const override { return mFields; }
    //! The fields with the OGR sub-types (Int16, Float32, JSON) of a file's fields.
    VlmFields ogrTypedFields() const { return mOgrTypedFields; }
    VlmWkbTypes::Type wkbType() const override { return mWkbType; }
    bool isSpatial() const { return mSpatial; }
    VlmCoordinateReferenceSystem crs() const { return mCrs; }
    long long featureCount() const override { return mFeatureCount; }
    QString sourceName() const override { return mName; }
    VlmCoordinateReferenceSystem sourceCrs() const override { return mCrs; }
    VlmRectangle sourceExtent() const override { return mExtent; }
    const VlmFeatureIds &selectedFeatureIds() const { return mSelectedFeatureIds; }
    //! The clone of the layer's renderer (owned by the snapshot), or null.
    VlmFeatureRenderer *renderer() const { return mRenderer.get(); }

    //! The features as the layer held them when the snapshot was taken.
    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) const override;

  private:
    bool mValid = false;
    QString mId;
    QString mName;
    VlmFields mFields;
    VlmFields mOgrTypedFields;
    VlmWkbTypes::Type mWkbType = VlmWkbTypes::Unknown;
    bool mSpatial = false;
    VlmCoordinateReferenceSystem mCrs;
    //! The system the provider reports, which a layer's own system may replace.
    VlmCoordinateReferenceSystem mProviderCrs;
    long long mFeatureCount = -1;
    VlmRectangle mExtent;
    VlmFeatureIds mSelectedFeatureIds;
    std::shared_ptr<VlmVectorLayerFeatureSource> mSource;
    std::shared_ptr<VlmFeatureRenderer> mRenderer;
};

#endif // VLMVECTORLAYERSNAPSHOT_H
