#ifndef VLMPROXYFEATURESINK_H
#define VLMPROXYFEATURESINK_H

#include "velm_core.h"
#include "vlmfeaturesink.h"

/**
 * A sink that forwards every feature it is given to a destination sink, which it does not
 * own. Without a destination nothing is added and the calls answer false.
 */
class VELM_CORE_EXPORT VlmProxyFeatureSink : public VlmFeatureSink
{
  public:
    explicit VlmProxyFeatureSink( VlmFeatureSink *sink ) : mSink( sink ) {}

    bool addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override
    {
      return mSink ? mSink->addFeature( feature, flags ) : false;
    }
    bool addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override
    {
      return mSink ? mSink->addFeatures( features, flags ) : false;
    }

    bool addFeatures( VlmFeatureIterator &iterator, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override
    {
      return mSink ? mSink->addFeatures( iterator, flags ) : false;
    }

    //! The sink that the proxy forwards to.
    VlmFeatureSink *destinationSink() { return mSink; }

  private:
    VlmFeatureSink *mSink = nullptr;
};

#endif // VLMPROXYFEATURESINK_H
