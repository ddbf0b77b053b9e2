/*
 * Keeps an ordered provider list per registry, plus one set shared by all registries that records
 * which providers are already owned, so that none is deleted twice. The read-write lock guards a
 * registry's list and the mutex guards the shared set. The two are taken one after the other,
 * never nested, and both are released before a provider is deleted.
 */
#include "vlmdataitemproviderregistry.h"
#include "vlmdataitemprovider.h"
#include "vlmgdaldataitemprovider.h"
#include "vlmprojectdataitemprovider.h"
#include "vlmzipdataitemprovider.h"

#include <QMutex>
#include <QSet>

#include <atomic>

namespace
{
  // The providers that some registry owns: a provider belongs to one registry only.
  QMutex sOwnedMutex;
  QSet<VlmDataItemProvider *> sOwned;
  std::atomic<void ( * )( VlmDataItemProvider * )> sDeletedHook { nullptr };

  void deleteProvider( VlmDataItemProvider *provider )
  {
    // The hook runs before the delete, while the pointer still refers to a live object.
    if ( auto hook = sDeletedHook.load() )
      hook( provider );
    delete provider;
  }
}

void VlmDataItemProviderRegistry::setProviderDeletedHook( void ( *hook )( VlmDataItemProvider *provider ) )
{
  sDeletedHook = hook;
}

VlmDataItemProviderRegistry::VlmDataItemProviderRegistry()
{
  addProvider( new VlmGdalDataItemProvider() );
  addProvider( new VlmZipDataItemProvider() );
  addProvider( new VlmProjectDataItemProvider() );
}

VlmDataItemProviderRegistry::~VlmDataItemProviderRegistry()
{
  QList<VlmDataItemProvider *> providers;
  {
    QWriteLocker locker( &mLock );
    providers = mProviders;
    mProviders.clear();
  }
  {
    QMutexLocker locker( &sOwnedMutex );
    for ( VlmDataItemProvider *provider : std::as_const( providers ) )
      sOwned.remove( provider );
  }
  for ( VlmDataItemProvider *provider : std::as_const( providers ) )
    deleteProvider( provider );
}

QList<VlmDataItemProvider *> VlmDataItemProviderRegistry::providers() const
{
  QReadLocker locker( &mLock );
  // Returns a copy of the list, but the pointers in it stay valid only while removal is held off,
  // for instance by a ReadLock.
  return mProviders;
}

void VlmDataItemProviderRegistry::addProvider( VlmDataItemProvider *provider )
{
  if ( !provider )
    return;
  {
    // Test and insert share one lock, so two registries adding the same provider at once cannot
    // both accept it.
    QMutexLocker locker( &sOwnedMutex );
    if ( sOwned.contains( provider ) )
      return;  // another registry (or this one) owns it already
    sOwned.insert( provider );
  }
  QWriteLocker locker( &mLock );
  mProviders.append( provider );
}

bool VlmDataItemProviderRegistry::ownsProvider( VlmDataItemProvider *provider ) const
{
  QReadLocker locker( &mLock );
  return mProviders.contains( provider );
}

void VlmDataItemProviderRegistry::removeProvider( VlmDataItemProvider *provider )
{
  if ( !provider )
    return;
  {
    // Waits for the ReadLocks of other threads to end; a thread holding one itself would deadlock
    // here.
    QWriteLocker locker( &mLock );
    if ( !mProviders.removeAll( provider ) )
      return;
  }
  {
    QMutexLocker locker( &sOwnedMutex );
    sOwned.remove( provider );
  }
  deleteProvider( provider );
}

VlmDataItemProviderRegistry::ReadLock::ReadLock( VlmDataItemProviderRegistry *registry )
  : mRegistry( registry )
{
  // The lock is recursive, so the holder can still call providers(), which locks for reading
  // again.
  if ( mRegistry )
    mRegistry->mLock.lockForRead();
}

VlmDataItemProviderRegistry::ReadLock::~ReadLock()
{
  if ( mRegistry )
    mRegistry->mLock.unlock();
}
