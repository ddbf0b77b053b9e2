#ifndef VLMVECTORLAYERFEATURESOURCE_H
#define VLMVECTORLAYERFEATURESOURCE_H

#include "velm_core.h"
#include "vlmabstractfeaturesource.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmexpressioncontextscope.h"
#include "vlmfields.h"

#include <memory>

class VlmVectorLayer;

/**
 * A partial snapshot of a vector layer's state: only the members needed to read features.
 * It reads from a feature source of the layer's provider, taken with the snapshot, which
 * copies of the snapshot share; it stays usable after the layer has gone.
 */
class VELM_CORE_EXPORT VlmVectorLayerFeatureSource : public VlmAbstractFeatureSource
{
  public:
    //! The snapshot of \a layer (which may be null: a source without features).
    explicit VlmVectorLayerFeatureSource( const VlmVectorLayer *layer );
    VlmVectorLayerFeatureSource( const VlmVectorLayerFeatureSource &other ) = default;
    ~VlmVectorLayerFeatureSource() override = default;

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
    std::shared_ptr<VlmAbstractFeatureSource> mProviderFeatureSource;
    VlmFields mFields;
    QString mId;
    VlmExpressionContextScope mLayerScope;
    VlmCoordinateReferenceSystem mCrs;
};

#endif // VLMVECTORLAYERFEATURESOURCE_H
