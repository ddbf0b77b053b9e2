#include "vlmdataitemproviderregistry.h"
#include "vlmdataitemprovider.h"
#include "vlmgdaldataitemprovider.h"

VlmDataItemProviderRegistry::VlmDataItemProviderRegistry()
{
  mProviders << new VlmGdalDataItemProvider();
}

VlmDataItemProviderRegistry::~VlmDataItemProviderRegistry()
{
  QWriteLocker locker( &mLock );
  qDeleteAll( mProviders );
  mProviders.clear();
}

QList<VlmDataItemProvider *> VlmDataItemProviderRegistry::providers() const
{
  QReadLocker locker( &mLock );
  return mProviders;
}

void VlmDataItemProviderRegistry::addProvider( VlmDataItemProvider *provider )
{
  if ( !provider )
    return;
  QWriteLocker locker( &mLock );
  if ( !mProviders.contains( provider ) )
    mProviders.append( provider );
}

void VlmDataItemProviderRegistry::removeProvider( VlmDataItemProvider *provider )
{
  if ( !provider )
    return;
  QWriteLocker locker( &mLock );
  if ( mProviders.removeAll( provider ) )
    delete provider;
}

VlmDataItemProviderRegistry::ReadLock::ReadLock( VlmDataItemProviderRegistry *registry )
  : mRegistry( registry )
{
  if ( mRegistry )
    mRegistry->mLock.lockForRead();
}

VlmDataItemProviderRegistry::ReadLock::~ReadLock()
{
  if ( mRegistry )
    mRegistry->mLock.unlock();
}
