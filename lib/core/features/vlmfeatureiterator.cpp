/*
 * Counts references for handles on one source iterator; rewinding or closing through one handle
 * affects its copies too.
 */
#include "vlmfeatureiterator.h"

VlmFeatureIterator::VlmFeatureIterator( VlmAbstractFeatureIterator *iter ) : mIter( iter )
{
  if ( mIter )
    mIter->ref();
}

VlmFeatureIterator::VlmFeatureIterator( const VlmFeatureIterator &fi ) : mIter( fi.mIter )
{
  if ( mIter )
    mIter->ref();
}

VlmFeatureIterator &VlmFeatureIterator::operator=( const VlmFeatureIterator &other )
{
  // Referencing first matters for self-assignment: a count of 1 goes to 2 and back to 1, without
  // passing through 0.
  if ( other.mIter )
    other.mIter->ref();
  if ( mIter )
    mIter->deref();
  mIter = other.mIter;
  return *this;
}

VlmFeatureIterator::~VlmFeatureIterator()
{
  if ( mIter )
    mIter->deref();
}

bool VlmFeatureIterator::rewind()
{
  if ( !mIter )
    return false;
  mIter->mFetchedCount = 0;
  mIter->resetOrderBy();
  const bool result = mIter->rewind();
  if ( result )
    mIter->mClosed = false;
  return result;
}

bool VlmFeatureIterator::close()
{
  if ( !mIter )
    return false;
  mIter->mFetchedCount = 0;
  mIter->resetOrderBy();
  // When closing fails, the flag is not set here.
  const bool result = mIter->close();
  if ( result )
    mIter->mClosed = true;
  return result;
}
