#ifndef VLMFEATUREITERATOR_H
#define VLMFEATUREITERATOR_H

#include "velm_core.h"
#include "vlmabstractfeatureiterator.h"
#include "vlmfeature.h"

/**
 * A handle on a source iterator. Copies share the source iterator and its position.
 */
class VELM_CORE_EXPORT VlmFeatureIterator
{
  public:
    //! A handle without a source iterator (an invalid iterator).
    VlmFeatureIterator() = default;
    //! A handle on \a iter, which it references.
    VlmFeatureIterator( VlmAbstractFeatureIterator *iter );
    VlmFeatureIterator( const VlmFeatureIterator &fi );
    VlmFeatureIterator &operator=( const VlmFeatureIterator &other );
    virtual ~VlmFeatureIterator();

    //! Fetches the next feature into \a f; false at the end or without a source iterator.
    bool nextFeature( VlmFeature &f ) { return mIter ? mIter->nextFeature( f ) : false; }
    //! Resets the count of features handed out and rewinds the source iterator.
    bool rewind();
    //! Resets the count of features handed out and closes the source iterator.
    bool close();
    //! True when closed, also without a source iterator.
    bool isClosed() const { return mIter ? mIter->mClosed : true; }
    //! Whether the iterator is valid; without a source iterator it is not.
    virtual bool isValid() const { return mIter ? mIter->isValid() : false; }
    //! Whether reading the source failed partway (see VlmAbstractFeatureIterator::hasError()); false without a source iterator.
    bool hasError() const { return mIter ? mIter->hasError() : false; }
    //! Why reading the source failed; empty when it did not or without a source iterator.
    QString errorMessage() const { return mIter ? mIter->errorMessage() : QString(); }
    bool compileFailed() const { return mIter ? mIter->compileFailed() : false; }
    VlmAbstractFeatureIterator::CompileStatus compileStatus() const
    {
      return mIter ? mIter->compileStatus() : VlmAbstractFeatureIterator::NoCompilation;
    }

  private:
    VlmAbstractFeatureIterator *mIter = nullptr;
};

#endif // VLMFEATUREITERATOR_H
