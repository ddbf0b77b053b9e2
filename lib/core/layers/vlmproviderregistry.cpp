/*
 * Maps provider keys to shared metadata objects and makes data providers through the creation
 * functions that these hold. The first call of instance() builds the registry, whose constructor
 * enters the built-in providers; registerProvider() can add more later. createProvider() looks up
 * the key under mMutex and runs the creation function after the lock is released. The library
 * methods go through providerMetadata() and yield null or an empty string when the metadata names
 * no library file. Entries are not removed once registered, so raw metadata pointers handed out
 * here last as long as a registry that holds them.
 */
#include "vlmproviderregistry.h"

#include "vlmmemoryprovider.h"
#include "vlmogrprovider.h"
#include "vlmgdalprovider.h"
#include "vlmmeshmemoryprovider.h"
#include "vlmvirtuallayerprovider.h"
#include "vlmprovidermetadata.h"

#include <QLibrary>
#include <QMutexLocker>

#include <memory>

VlmProviderRegistry *VlmProviderRegistry::instance( const QString &pluginPath )
{
  // Initialized once, on the first call, even when several threads arrive together. Only that
  // call's path reaches mLibraryDirectory; a path passed later is ignored, and
  // setLibraryDirectory() is the way to change it. The object is not deleted, so pointers to it
  // stay usable until the process ends.
  static VlmProviderRegistry *registry = []( const QString & path )
  {
    VlmProviderRegistry *r = new VlmProviderRegistry();
    r->mLibraryDirectory = QDir( path );
    return r;
  }( pluginPath );
  return registry;
}

VlmProviderRegistry::VlmProviderRegistry()
{
  // Needs no lock, as no other thread can know the object while its constructor runs.
  registerBuiltIns();
}

VlmProviderRegistry::VlmProviderRegistry( const VlmProviderRegistry &other )
{
  // The lock must be held before anything is read from the source, which is why the members are
  // assigned in the body and not in an initializer list. A mutex cannot be copied, so the new
  // registry starts with its own, and later registrations in one registry do not appear in the
  // other.
  QMutexLocker locker( &other.mMutex );
  mProviders = other.mProviders;
  mLibraryDirectory = other.mLibraryDirectory;
  mVectorFileFilters = other.mVectorFileFilters;
  mRasterFileFilters = other.mRasterFileFilters;
  mDatabaseDrivers = other.mDatabaseDrivers;
  mDirectoryDrivers = other.mDirectoryDrivers;
  mProtocolDrivers = other.mProtocolDrivers;
}

// the metadata are shared with copies: each goes with the last registry that holds it
VlmProviderRegistry::~VlmProviderRegistry() = default;

void VlmProviderRegistry::registerBuiltIns()
{
  // The map key and the key inside the metadata must be the same, since registerProvider() files
  // and checks entries by the metadata's own key.
  mProviders.insert( VlmMemoryProvider::providerKey(), std::make_shared<VlmProviderMetadata>(
                       VlmMemoryProvider::providerKey(), QStringLiteral( "Memory provider" ),
                       []( const QString & uri, const VlmDataProvider::ProviderOptions & options ) -> VlmDataProvider *
  {
    return new VlmMemoryProvider( uri, options );
  } ) );
  mProviders.insert( VlmOgrProvider::providerKey(), std::make_shared<VlmProviderMetadata>(
                       VlmOgrProvider::providerKey(), QStringLiteral( "OGR data provider" ),
                       []( const QString & uri, const VlmDataProvider::ProviderOptions & options ) -> VlmDataProvider *
  {
    return new VlmOgrProvider( uri, options );
  } ) );
  // The raster provider on GDAL.
  mProviders.insert( QStringLiteral( "gdal" ), std::make_shared<VlmProviderMetadata>(
                       QStringLiteral( "gdal" ), QStringLiteral( "GDAL data provider" ),
                       []( const QString & uri, const VlmDataProvider::ProviderOptions & ) -> VlmDataProvider *
  {
    // Options are dropped here: this provider is built from the URI alone.
    return new VlmGdalProvider( uri );
  } ) );
  // The mesh provider of meshes given as text.
  mProviders.insert( VlmMeshMemoryProvider::providerKey(), std::make_shared<VlmProviderMetadata>(
                       VlmMeshMemoryProvider::providerKey(), QStringLiteral( "Mesh memory provider" ),
                       []( const QString & uri, const VlmDataProvider::ProviderOptions & options ) -> VlmDataProvider *
  {
    return new VlmMeshMemoryProvider( uri, options );
  } ) );
  // The provider of SQL queries over other layers.
  mProviders.insert( VlmVirtualLayerProvider::providerKey(), std::make_shared<VlmProviderMetadata>(
                       VlmVirtualLayerProvider::providerKey(), QStringLiteral( "Virtual layer data provider" ),
                       []( const QString & uri, const VlmDataProvider::ProviderOptions & options ) -> VlmDataProvider *
  {
    return new VlmVirtualLayerProvider( uri, options );
  } ) );
  // Entries have the form that Qt file dialogs use, a name with its patterns in brackets,
  // separated by two semicolons. The first literal ends with that separator because the compiler
  // joins the two literals without adding anything.
  mVectorFileFilters = QStringLiteral( "GeoPackage (*.gpkg *.GPKG);;GeoJSON (*.geojson *.json);;ESRI Shapefile (*.shp *.SHP);;"
                                       "Comma Separated Value (*.csv *.CSV);;FlatGeobuf (*.fgb *.FGB)" );
}

VlmDataProvider *VlmProviderRegistry::createProvider( const QString &providerKey, const QString &dataSource,
    const VlmDataProvider::ProviderOptions &options )
{
  // An unknown key leaves this pointer empty, which gives the null result below. For a known key
  // the copy shares ownership, so the metadata stays alive while its creation function runs
  // without the lock.
  std::shared_ptr<VlmProviderMetadata> metadata;
  {
    QMutexLocker locker( &mMutex );
    metadata = mProviders.value( providerKey );
  }
  // the factory runs outside the lock: it may use the registry itself
  return metadata ? metadata->createProvider( dataSource, options ) : nullptr;
}

QVariantMap VlmProviderRegistry::decodeUri( const QString &providerKey, const QString &uri )
{
  if ( providerKey == VlmOgrProvider::providerKey() )
    return VlmOgrProvider::decodeUri( uri );
  // An empty map means only that the URI was not taken apart here; it does not show that the key
  // is unknown or the URI bad.
  return QVariantMap();
}

QString VlmProviderRegistry::library( const QString &providerKey ) const
{
  // The pointer is used after providerMetadata() has released the lock, which works because
  // registered entries stay in the map.
  VlmProviderMetadata *md = providerMetadata( providerKey );
  return md ? md->library() : QString();
}

QLibrary *VlmProviderRegistry::createProviderLibrary( const QString &providerKey ) const
{
  const QString file = library( providerKey );
  if ( file.isEmpty() )
    return nullptr;
  // Ownership passes to the caller. Creating the object does not load the file, so a wrong file
  // name shows up only when the library is loaded or a symbol is resolved.
  return new QLibrary( file );
}

QFunctionPointer VlmProviderRegistry::function( const QString &providerKey, const QString &functionName ) const
{
  // resolve() loads the library if needed and returns null when either loading or the symbol
  // search fails.
  std::unique_ptr<QLibrary> lib( createProviderLibrary( providerKey ) );
  if ( !lib )
    return nullptr;
  // The library stays loaded after the object goes, so the address stays valid.
  return lib->resolve( functionName.toLatin1().constData() );
}

QWidget *VlmProviderRegistry::createSelectionWidget( const QString &, QWidget *, Qt::WindowFlags, WidgetMode )
{
  return nullptr;
}

void VlmProviderRegistry::registerGuis( QWidget * )
{
}

QString VlmProviderRegistry::pluginList( bool asHtml ) const
{
  QMutexLocker locker( &mMutex );
  QString list;
  if ( asHtml )
    list += QLatin1String( "<ol>" );
  for ( auto it = mProviders.constBegin(); it != mProviders.constEnd(); ++it )
  {
    if ( asHtml )
      list += QLatin1String( "<li>" );
    list += it.value()->description().toHtmlEscaped();
    list += asHtml ? QStringLiteral( "<br></li>" ) : QStringLiteral( "\n" );
  }
  if ( asHtml )
    list += QLatin1String( "</ol>" );
  return list;
}

int VlmProviderRegistry::providerCapabilities( const QString &providerKey ) const
{
  // Every other key gets no capabilities, whether registered or not, so this result cannot be used
  // to test whether a provider exists.
  if ( providerKey == VlmOgrProvider::providerKey() )
    return VlmDataProvider::File | VlmDataProvider::Dir | VlmDataProvider::Database | VlmDataProvider::Net;
  return VlmDataProvider::NoDataCapabilities;
}

QStringList VlmProviderRegistry::providerList() const
{
  QMutexLocker locker( &mMutex );
  return mProviders.keys();
}

VlmProviderMetadata *VlmProviderRegistry::providerMetadata( const QString &providerKey ) const
{
  QMutexLocker locker( &mMutex );
  const auto it = mProviders.constFind( providerKey );
  // The caller must not delete the result, because the map's shared pointer owns it.
  return it == mProviders.constEnd() ? nullptr : it.value().get();
}

bool VlmProviderRegistry::registerProvider( VlmProviderMetadata *providerMetadata )
{
  if ( !providerMetadata )
    return false;
  // Ownership starts here, before the key is checked, so the caller gives up the pointer even when
  // false is returned. It must not delete the object or pass the same pointer again, as a second
  // call would create a second, independent owner.
  std::shared_ptr<VlmProviderMetadata> owned( providerMetadata );
  QMutexLocker locker( &mMutex );
  if ( mProviders.contains( owned->key() ) )
  {
    // taken over in any case; a refused metadata object is kept, as a script may still hold it
    mRefused << owned;
    return false;
  }
  // The check and this insertion happen under one lock, so two threads that register the same key
  // cannot both succeed.
  mProviders.insert( owned->key(), owned );
  return true;
}

QString VlmProviderRegistry::fileVectorFilters() const
{
  return mVectorFileFilters;
}

QString VlmProviderRegistry::fileRasterFilters() const
{
  return mRasterFileFilters;
}

QString VlmProviderRegistry::databaseDrivers() const
{
  return mDatabaseDrivers;
}

QString VlmProviderRegistry::directoryDrivers() const
{
  return mDirectoryDrivers;
}

QString VlmProviderRegistry::protocolDrivers() const
{
  return mProtocolDrivers;
}
