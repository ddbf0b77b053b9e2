#ifndef VLMPROCESSINGFEATUREBASEDALGORITHM_H
#define VLMPROCESSINGFEATUREBASEDALGORITHM_H

#include "velm_core.h"
#include "vlmprocessingalgorithm.h"

#include <memory>

/**
 * An algorithm that treats the features of one input source one at a time and each in
 * isolation: every input feature yields zero, one or several output features. The base
 * class creates the input source ("INPUT") and the output sink ("OUTPUT"), fetches the
 * features, hands each to processFeature() and adds the results to the sink, with progress
 * reports and cancellation.
 */
class VELM_CORE_EXPORT VlmProcessingFeatureBasedAlgorithm : public VlmProcessingAlgorithm
{
  public:
    VlmProcessingFeatureBasedAlgorithm() = default;
    ~VlmProcessingFeatureBasedAlgorithm() override;

    //! The flags of the base with in-place editing support.
    Flags flags() const override;

    /**
     * Processes one input feature and returns the features to add to the output: an empty
     * list skips the feature, several features explode it. May throw VlmProcessingException.
     */
    virtual QList<VlmFeature> processFeature( const VlmFeature &feature, VlmProcessingContext &context, VlmProcessingFeedback *feedback ) = 0;

    //! Declares the input source, the subclass's parameters and the output sink.
    void initAlgorithm( const QVariantMap &configuration = QVariantMap() ) override;

    //! The default name of the layers the algorithm creates.
    virtual QString outputName() const = 0;

    //! The accepted input layer types (VlmProcessing::SourceType values); the default: any geometry.
    virtual QList<int> inputLayerTypes() const;

    //! The type of the layers the algorithm creates.
    virtual VlmProcessing::SourceType outputLayerType() const;

    //! The flags used to read the source; the default is none.
    virtual VlmProcessingFeatureSource::Flag sourceFlags() const;

    //! The flags used to create the sink; the default is none.
    virtual VlmFeatureSink::SinkFlags sinkFlags() const;

    //! Maps the input WKB type to the output's; the default keeps it.
    virtual VlmWkbTypes::Type outputWkbType( VlmWkbTypes::Type inputWkbType ) const;

    //! Maps the input fields to the output's; the default keeps them.
    virtual VlmFields outputFields( const VlmFields &inputFields ) const;

    //! Maps the input reference system to the output's; the default keeps it.
    virtual VlmCoordinateReferenceSystem outputCrs( const VlmCoordinateReferenceSystem &inputCrs ) const;

    //! Declares the subclass's extra parameters.
    virtual void initParameters( const QVariantMap &configuration = QVariantMap() );

    //! The request used to fetch the source's features; the default fetches everything.
    virtual VlmFeatureRequest request() const;

    //! The reference system of the source; valid while processFeature() runs.
    VlmCoordinateReferenceSystem sourceCrs() const;

    //! Runs the feature loop.
    QVariantMap processAlgorithm( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback ) override;

    //! Whether \a layer can be edited in place: a vector layer of the accepted types.
    bool supportInPlaceEdit( const VlmMapLayer *layer ) const override;

    //! Reads the input source from the parameters and keeps it (the algorithm owns it).
    void prepareSource( const QVariantMap &parameters, VlmProcessingContext &context );

  private:
    std::unique_ptr<VlmProcessingFeatureSource> mSource;
};

#endif // VLMPROCESSINGFEATUREBASEDALGORITHM_H
