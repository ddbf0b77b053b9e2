#ifndef VLMABSTRACTFEATURESOURCE_H
#define VLMABSTRACTFEATURESOURCE_H

#include "velm_core.h"
#include "vlmabstractfeatureiterator.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

/**
 * The base of the independent sources that data providers hand out: it creates iterators
 * and keeps the record of the iterators open on it.
 */
class VELM_CORE_EXPORT VlmAbstractFeatureSource
{
  public:
    VlmAbstractFeatureSource() = default;
    //! A copy starts with no open iterators: those of \a other stay \a other's.
    VlmAbstractFeatureSource( const VlmAbstractFeatureSource & ) {}
    VlmAbstractFeatureSource &operator=( const VlmAbstractFeatureSource & ) { return *this; }
    virtual ~VlmAbstractFeatureSource() = default;

    //! An iterator for the features that match \a request.
    virtual VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) = 0;

  protected:
    // One source serves iterators on several threads at once (a snapshot read by workers,
    // a joined layer's snapshot read by every iterator of the layer), so the record is locked.
    void iteratorOpened( VlmAbstractFeatureIterator *it )
    {
      QMutexLocker locker( &mActiveIteratorsMutex );
      mActiveIterators.insert( it );
    }
    void iteratorClosed( VlmAbstractFeatureIterator *it )
    {
      QMutexLocker locker( &mActiveIteratorsMutex );
      mActiveIterators.remove( it );
    }

    QSet<VlmAbstractFeatureIterator *> mActiveIterators;
    QMutex mActiveIteratorsMutex;
};

#endif // VLMABSTRACTFEATURESOURCE_H
