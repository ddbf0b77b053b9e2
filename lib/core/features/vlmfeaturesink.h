#ifndef VLMFEATURESINK_H
#define VLMFEATURESINK_H

#include "velm_core.h"
#include "vlmfeature.h"
#include "vlmfeatureiterator.h"

#include <QFlags>
#include <QList>

/**
 * The interface of everything that accepts features.
 */
class VELM_CORE_EXPORT VlmFeatureSink
{
  public:
    //! Flags that control how features are added.
    enum Flag
    {
      FastInsert = 1 << 1, //!< speed over checks, where the sink has the choice
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    //! Flags given when a sink is created.
    enum SinkFlag
    {
      RegeneratePrimaryKey = 1 << 1, //!< the sink makes new primary keys for the added features
    };
    Q_DECLARE_FLAGS( SinkFlags, SinkFlag )

    virtual ~VlmFeatureSink() = default;

    /**
     * Adds one feature; the sink may change \a feature (for example its id).
     * The default adds it through addFeatures() and copies the added feature back.
     */
    virtual bool addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() );

    //! Adds a list of features; the sink may change the features of the list.
    virtual bool addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) = 0;

    /**
     * Adds all features that \a iterator hands out, one by one through addFeature(). Every
     * feature is tried; the result is false when any of them could not be added.
     */
    virtual bool addFeatures( VlmFeatureIterator &iterator, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() );

    //! Writes buffered features to the destination; false when some could not be added.
    virtual bool flushBuffer() { return true; }
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmFeatureSink::Flags )
Q_DECLARE_OPERATORS_FOR_FLAGS( VlmFeatureSink::SinkFlags )

#endif // VLMFEATURESINK_H
