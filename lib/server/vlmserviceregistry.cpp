/*
 * Keeps services by name and version. One map holds the services under a combined key, a second
 * holds the key and version of the highest version per name, and a change to the first must keep
 * the second in step. Services arrive through registerService(), also from the native modules that
 * init() loads, and leave through unregisterService() or cleanUp().
 */
#include "vlmserviceregistry.h"
#include "vlmservice.h"
#include "vlmservicemodule.h"
#include "vlmservicenativemoduleentry.h"
#include "vlmserverlogger.h"

#include <QDir>
#include <QLibrary>

// Upper-casing makes names match without regard to case: "wms" and "1.3.0" give "WMS_1.3.0".
QString VlmServiceRegistry::makeKey( const QString &name, const QString &version )
{
  return name.toUpper() + QLatin1Char( '_' ) + version;
}

// Parts are compared as numbers when both are numbers, else as text: "1.10" is above "1.9" since
// 10 > 9. A missing part is empty text, so "1.3" ranks below "1.3.0".
int VlmServiceRegistry::compareVersions( const QString &a, const QString &b )
{
  const QStringList pa = a.split( '.' );
  const QStringList pb = b.split( '.' );
  for ( int i = 0; i < std::max( pa.size(), pb.size() ); ++i )
  {
    const QString sa = pa.value( i );
    const QString sb = pb.value( i );
    bool oka = false, okb = false;
    const int na = sa.toInt( &oka );
    const int nb = sb.toInt( &okb );
    int c = 0;
    if ( oka && okb )
      c = ( na > nb ) - ( na < nb );
    else
      c = QString::compare( sa, sb );
    if ( c != 0 )
      return c > 0 ? 1 : -1;
  }
  return 0;
}

// An empty version selects the highest registered one; a given version must match exactly. The
// registry still owns the result, so the pointer is valid only until the service is unregistered
// or cleanUp() runs.
VlmService *VlmServiceRegistry::getService( const QString &name, const QString &version )
{
  QString key;
  if ( version.isEmpty() )
  {
    const auto it = mServiceVersions.constFind( name.toUpper() );
    if ( it == mServiceVersions.constEnd() )
      return nullptr;
    key = it->first;
  }
  else
    key = makeKey( name, version );
  const auto it = mServices.constFind( key );
  return it == mServices.constEnd() ? nullptr : it->get();
}

void VlmServiceRegistry::registerService( VlmService *service )
{
  if ( !service )
    return;
  const QString name = service->name();
  const QString version = service->version();
  const QString key = makeKey( name, version );
  if ( name.isEmpty() || mServices.contains( key ) )
  {
    VlmServerLogger::instance()->logMessage(
      name.isEmpty() ? QStringLiteral( "A service without a name was not registered" )
      : QStringLiteral( "The service %1 %2 is registered already" ).arg( name, version ),
      QStringLiteral( "Server" ), Velm::Warning );
    // Ownership passes with the call even when the service is refused, so the caller must not use
    // the pointer afterwards.
    delete service;
    return;
  }
  mServices.insert( key, std::shared_ptr<VlmService>( service ) );
  const QString upper = name.toUpper();
  const auto it = mServiceVersions.constFind( upper );
  if ( it == mServiceVersions.constEnd() || compareVersions( version, it->second ) > 0 )
    mServiceVersions.insert( upper, qMakePair( key, version ) );
}

int VlmServiceRegistry::unregisterService( const QString &name, const QString &version )
{
  const QString upper = name.toUpper();
  int removed = 0;
  if ( version.isEmpty() )
  {
    for ( auto it = mServices.begin(); it != mServices.end(); )
    {
      // The key prefix alone is not enough: for "WMS" it also fits "WMS_X_1.0", a service named
      // "WMS_X", which the name test keeps.
      if ( it.key().startsWith( upper + QLatin1Char( '_' ) ) && it.value()->name().toUpper() == upper )
      {
        it = mServices.erase( it );
        ++removed;
      }
      else
        ++it;
    }
    mServiceVersions.remove( upper );
    return removed;
  }
  removed = mServices.remove( makeKey( name, version ) );
  if ( removed )
  {
    // find the new highest version
    mServiceVersions.remove( upper );
    // With 1.1.1 and 1.3.0 registered, removing 1.3.0 makes 1.1.1 the highest; with none left, the
    // name has no entry.
    for ( auto it = mServices.constBegin(); it != mServices.constEnd(); ++it )
    {
      if ( it.value()->name().toUpper() != upper )
        continue;
      const QString v = it.value()->version();
      const auto cur = mServiceVersions.constFind( upper );
      if ( cur == mServiceVersions.constEnd() || compareVersions( v, cur->second ) > 0 )
        mServiceVersions.insert( upper, qMakePair( it.key(), v ) );
    }
  }
  return removed;
}

void VlmServiceRegistry::init( const QString &nativeModulepath, VlmServerInterface *serverIface )
{
  if ( nativeModulepath.isEmpty() )
    return;
  const QDir dir( nativeModulepath );
  if ( !dir.exists() )
    return;
  // Sorting by name fixes the loading order, which matters because the first service registered
  // under a key is the one kept.
  const QStringList files = dir.entryList( QDir::Files, QDir::Name );
  for ( const QString &file : files )
  {
    const QString path = dir.absoluteFilePath( file );
    if ( !QLibrary::isLibrary( path ) || mNativeModules.contains( path ) )
      continue;
    auto entry = std::make_shared<VlmServiceNativeModuleEntry>( path );
    QString error;
    VlmServiceModule *module = entry->load( error );
    if ( !module )
    {
      VlmServerLogger::instance()->logMessage( QStringLiteral( "Service module %1 not loaded: %2" ).arg( path, error ),
          QStringLiteral( "Server" ), Velm::Warning );
      continue;
    }
    module->registerSelf( *this, serverIface );
    mNativeModules.insert( path, entry );
  }
}

void VlmServiceRegistry::cleanUp()
{
  // Services go first, so that their destructors run before the entries hand their modules to the
  // exit entry points.
  mServices.clear();
  mServiceVersions.clear();
  mNativeModules.clear();
}
