#ifndef VLMPROCESSINGFEATURESOURCE_H
#define VLMPROCESSINGFEATURESOURCE_H

#include "velm_core.h"
#include "vlmfeaturesource.h"
#include "vlmfeaturerequest.h"

#include <QFlags>
#include <functional>
#include <memory>

class VlmProcessingContext;
class VlmExpressionContextScope;

/**
 * The feature source that processing algorithms read from: it wraps another feature source,
 * passes every request on to it and applies the settings of a processing context (the
 * checks of geometry validity and the transform-error callback).
 */
class VELM_CORE_EXPORT VlmProcessingFeatureSource : public VlmFeatureSource
{
  public:
    //! Flags that change how features are fetched.
    enum Flag
    {
      FlagSkipGeometryValidityChecks = 1 << 1, //!< the geometry validity checks of the context are not applied
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    /**
     * Wraps \a originalSource under the settings of \a context. With \a ownsOriginalSource
     * the new object owns the source and deletes it; otherwise the source must outlive it.
     */
    VlmProcessingFeatureSource( VlmFeatureSource *originalSource, const VlmProcessingContext &context, bool ownsOriginalSource = false );

    //! A copy referring to the same underlying source (shared, deleted once).
    VlmProcessingFeatureSource( const VlmProcessingFeatureSource &other ) = default;

    ~VlmProcessingFeatureSource() override = default;

    //! The features matching \a request, respecting \a flags.
    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request, VlmProcessingFeatureSource::Flags flags ) const;

    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) const override;
    QString sourceName() const override;
    VlmCoordinateReferenceSystem sourceCrs() const override;
    VlmFields fields() const override;
    VlmWkbTypes::Type wkbType() const override;
    long long featureCount() const override;
    VlmFeatureSource::FeatureAvailability hasFeatures() const override;
    QSet<QVariant> uniqueValues( int fieldIndex, int limit = -1 ) const override;
    QVariant minimumValue( int fieldIndex ) const override;
    QVariant maximumValue( int fieldIndex ) const override;
    VlmRectangle sourceExtent() const override;
    VlmFeatureIds allFeatureIds() const override;

    //! A new expression context scope suited to this source; the caller owns it.
    VlmExpressionContextScope *createExpressionContextScope() const;

  private:
    VlmFeatureRequest adjusted( const VlmFeatureRequest &request, Flags flags ) const;

    std::shared_ptr<VlmFeatureSource> mSource;
    VlmFeatureRequest::InvalidGeometryCheck mInvalidGeometryCheck = VlmFeatureRequest::GeometryNoCheck;
    std::function<void( const VlmFeature & )> mInvalidGeometryCallback;
    std::function<void( const VlmFeature & )> mTransformErrorCallback;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmProcessingFeatureSource::Flags )

#endif // VLMPROCESSINGFEATURESOURCE_H
