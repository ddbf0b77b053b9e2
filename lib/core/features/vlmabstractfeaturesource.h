#ifndef VLMABSTRACTFEATURESOURCE_H
#define VLMABSTRACTFEATURESOURCE_H

#include "velm_core.h"
#include "vlmabstractfeatureiterator.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"

#include <QSet>

/**
 * The base of the independent sources that data providers hand out: it creates iterators
 * and keeps the record of the iterators open on it.
 */
class VELM_CORE_EXPORT VlmAbstractFeatureSource
{
  public:
    VlmAbstractFeatureSource() = default;
    VlmAbstractFeatureSource( const VlmAbstractFeatureSource &other ) = default;
    virtual ~VlmAbstractFeatureSource() = default;

    //! An iterator for the features that match \a request.
    virtual VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) = 0;

  protected:
    void iteratorOpened( VlmAbstractFeatureIterator *it ) { mActiveIterators.insert( it ); }
    void iteratorClosed( VlmAbstractFeatureIterator *it ) { mActiveIterators.remove( it ); }

    QSet<VlmAbstractFeatureIterator *> mActiveIterators;
};

#endif // VLMABSTRACTFEATURESOURCE_H
