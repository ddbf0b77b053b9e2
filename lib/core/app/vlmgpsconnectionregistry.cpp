/*
 * Holds a hash of owned connections, each paired with the link that erases its entry if something
 * else destroys it. Unregistering cuts that link without deleting; the destructor cuts it and then
 * deletes.
 */
#include "vlmgpsconnectionregistry.h"
#include "vlmgpsconnection.h"

VlmGpsConnectionRegistry::~VlmGpsConnectionRegistry()
{
  // Works on a copy, so that the hash is already empty while the connections go.
  const auto connections = mConnections;
  mConnections.clear();
  for ( auto it = connections.constBegin(); it != connections.constEnd(); ++it )
  {
    QObject::disconnect( it.value() );
    delete it.key();
  }
}

void VlmGpsConnectionRegistry::registerConnection( VlmGpsConnection *c )
{
  if ( !c || mConnections.contains( c ) )
    return;
  const QMetaObject::Connection link = QObject::connect( c, &QObject::destroyed, [this, c]
  {
    mConnections.remove( c );
  } );
  mConnections.insert( c, link );
}

void VlmGpsConnectionRegistry::unregisterConnection( VlmGpsConnection *c )
{
  auto it = mConnections.find( c );
  if ( it == mConnections.end() )
    return;
  QObject::disconnect( it.value() );
  mConnections.erase( it );
}

QList<VlmGpsConnection *> VlmGpsConnectionRegistry::connectionList() const
{
  return mConnections.keys();
}
