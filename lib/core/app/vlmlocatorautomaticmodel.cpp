/*
 * Feeds a results model from one locator: results it finds go straight into the inherited
 * addResult(). While a search runs, search() keeps just the latest text and cancels; the locator's
 * finished signal then starts it.
 */
#include "vlmlocatorautomaticmodel.h"

#include "vlmlocator.h"

VlmLocatorAutomaticModel::VlmLocatorAutomaticModel( VlmLocator *locator )
  : VlmLocatorModel( locator )
  , mLocator( locator )
{
  if ( mLocator )
  {
    connect( mLocator, &VlmLocator::foundResult, this, &VlmLocatorAutomaticModel::addResult );
    connect( mLocator, &VlmLocator::finished, this, &VlmLocatorAutomaticModel::searchFinished );
  }
}

VlmLocator *VlmLocatorAutomaticModel::locator()
{
  return mLocator.data();
}

VlmLocatorContext VlmLocatorAutomaticModel::createContext()
{
  return VlmLocatorContext();
}

void VlmLocatorAutomaticModel::search( const QString &string )
{
  if ( !mLocator )
    return;

  if ( mLocator->isRunning() )
  {
    // The running search is stopped first; the newest text follows once it finished.
    mNextRequest = string;
    mHasQueuedRequest = true;
    mLocator->cancelWithoutBlocking();
    return;
  }

  // Arms the delayed clear before fetching, so the first new result replaces the old rows instead
  // of being wiped later by the timer.
  deferredClear();
  mLocator->fetchResults( string, createContext() );
}

void VlmLocatorAutomaticModel::searchFinished()
{
  if ( !mHasQueuedRequest )
    return;
  mHasQueuedRequest = false;
  const QString request = mNextRequest;
  mNextRequest.clear();
  search( request );
}
