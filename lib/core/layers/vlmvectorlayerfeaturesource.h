#ifndef VLMVECTORLAYERFEATURESOURCE_H
#define VLMVECTORLAYERFEATURESOURCE_H

#include "velm_core.h"
#include "vlmabstractfeaturesource.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmexpressioncontextscope.h"
#include "vlmfeature.h"
#include "vlmfields.h"
#include "vlmgeometry.h"
#include "vlmvectordataprovider.h"

#include <QList>
#include <QMap>
#include <QPair>

#include <memory>

class VlmVectorLayer;
class VlmVectorLayerJoinInfo;

/**
 * A partial snapshot of a vector layer's state: only the members needed to read features.
 * It reads from a feature source of the layer's provider (or, while the layer has pending
 * edits, of the features as they are edited), taken with the snapshot, and adds the joined
 * and computed fields; copies of the snapshot share these parts. It stays usable after the
 * layer has gone.
 */
class VELM_CORE_EXPORT VlmVectorLayerFeatureSource : public VlmAbstractFeatureSource
{
  public:
    //! The snapshot of \a layer (which may be null: a source without features).
    explicit VlmVectorLayerFeatureSource( const VlmVectorLayer *layer );
    VlmVectorLayerFeatureSource( const VlmVectorLayerFeatureSource &other ) = default;
    ~VlmVectorLayerFeatureSource() override;

    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) override;

    //! The fields of the features read from this source.
    VlmFields fields() const { return mFields; }
    //! The reference system of the features read from this source.
    VlmCoordinateReferenceSystem crs() const { return mCrs; }
    //! The id of the layer.
    QString id() const { return mId; }

  public: // protected in use; callable on any source
    void iteratorOpened( VlmAbstractFeatureIterator *it ) { VlmAbstractFeatureSource::iteratorOpened( it ); }
    void iteratorClosed( VlmAbstractFeatureIterator *it ) { VlmAbstractFeatureSource::iteratorClosed( it ); }

  private:
    //! The source of the layer's own fields: the provider's, or the edited features.
    std::shared_ptr<VlmAbstractFeatureSource> mProviderFeatureSource;
    //! The joins of the layer, each with a snapshot of its joined layer.
    std::shared_ptr<QList<QPair<VlmVectorLayerJoinInfo, std::shared_ptr<VlmVectorLayerFeatureSource>>>> mJoins;
    //! The expression fields: expression and field.
    std::shared_ptr<QList<QPair<QString, VlmField>>> mExpressionFields;
    VlmFields mFields;
    QString mId;
    VlmExpressionContextScope mLayerScope;
    bool mHasEditBuffer = false;
    // the pending edits of the layer when the snapshot was taken
    QMap<VlmFeatureId, VlmFeature> mAddedFeatures;
    QMap<VlmFeatureId, VlmGeometry> mChangedGeometries;
    VlmFeatureIds mDeletedFeatureIds;
    QList<VlmField> mAddedAttributes;
    VlmChangedAttributesMap mChangedAttributeValues;
    VlmAttributeList mDeletedAttributeIds;
    VlmCoordinateReferenceSystem mCrs;
    //! The number of the layer's own fields, before the joined and expression fields.
    int mOwnFieldCount = 0;

    friend class VlmVectorLayerFeatureIterator;
};

#endif // VLMVECTORLAYERFEATURESOURCE_H
