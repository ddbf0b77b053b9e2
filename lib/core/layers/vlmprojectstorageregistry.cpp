#include "vlmprojectstorageregistry.h"
#include "vlmprojectstorage.h"

#include <QMutex>
#include <QMutexLocker>

namespace
{
  // Every registry that holds a back-end shares one owner of it, also when the back-end was
  // registered separately in two registries, so that it is destroyed exactly once.
  QMutex sOwnersMutex;
  QHash<VlmProjectStorage *, std::weak_ptr<VlmProjectStorage> > sOwners;

  std::shared_ptr<VlmProjectStorage> sharedOwner( VlmProjectStorage *storage )
  {
    QMutexLocker locker( &sOwnersMutex );
    if ( std::shared_ptr<VlmProjectStorage> existing = sOwners.value( storage ).lock() )
      return existing;
    std::shared_ptr<VlmProjectStorage> owner( storage, []( VlmProjectStorage * s )
    {
      {
        QMutexLocker locker( &sOwnersMutex );
        sOwners.remove( s );
      }
      delete s;
    } );
    sOwners.insert( storage, owner );
    return owner;
  }
}

VlmProjectStorageRegistry::VlmProjectStorageRegistry() = default;
VlmProjectStorageRegistry::VlmProjectStorageRegistry( const VlmProjectStorageRegistry &other ) = default;
VlmProjectStorageRegistry &VlmProjectStorageRegistry::operator=( const VlmProjectStorageRegistry &other ) = default;
VlmProjectStorageRegistry::~VlmProjectStorageRegistry() = default;

VlmProjectStorage *VlmProjectStorageRegistry::projectStorageFromType( const QString &type )
{
  const auto it = mBackends.constFind( type );
  return it == mBackends.constEnd() ? nullptr : it.value().get();
}

VlmProjectStorage *VlmProjectStorageRegistry::projectStorageFromUri( const QString &uri )
{
  for ( auto it = mBackends.constBegin(); it != mBackends.constEnd(); ++it )
  {
    if ( !it.key().isEmpty() && uri.startsWith( it.key() + QLatin1Char( ':' ) ) )
      return it.value().get();
  }
  return nullptr;
}

QList<VlmProjectStorage *> VlmProjectStorageRegistry::projectStorages() const
{
  QList<VlmProjectStorage *> list;
  for ( auto it = mBackends.constBegin(); it != mBackends.constEnd(); ++it )
    list << it.value().get();
  return list;
}

void VlmProjectStorageRegistry::registerProjectStorage( VlmProjectStorage *storage )
{
  if ( !storage )
    return;
  for ( auto it = mBackends.constBegin(); it != mBackends.constEnd(); ++it )
  {
    // registered already (perhaps under a type it no longer reports)
    if ( it.value().get() == storage )
      return;
  }
  std::shared_ptr<VlmProjectStorage> held = sharedOwner( storage );
  const QString type = storage->type();
  // a back-end replaced under the same type is destroyed only after the new one is in place
  std::shared_ptr<VlmProjectStorage> previous = mBackends.value( type );
  mBackends.insert( type, held );
  previous.reset();
}

void VlmProjectStorageRegistry::unregisterProjectStorage( VlmProjectStorage *storage )
{
  if ( !storage )
    return;
  for ( auto it = mBackends.begin(); it != mBackends.end(); ++it )
  {
    if ( it.value().get() == storage )
    {
      std::shared_ptr<VlmProjectStorage> held = it.value();
      mBackends.erase( it );
      held.reset();
      return;
    }
  }
}
