/*
 * Keeps providers and parameter types in two maps keyed by id, and finds algorithms by asking the
 * providers. A provider passes its id check and its load() before it is stored, and its destroyed
 * signal is watched so that one deleted elsewhere drops out of the map. Each removal takes the
 * entry out of its map before the object is deleted, so a lookup made meanwhile can't return it.
 */
#include "vlmprocessingregistry.h"

#include "vlmexception.h"
#include "vlmmessagelog.h"
#include "vlmprocessingalgorithm.h"
#include "vlmprocessingbuiltinparametertype.h"
#include "vlmprocessingparametertype.h"
#include "vlmprocessingprovider.h"

VlmProcessingRegistry::VlmProcessingRegistry( QObject *parent )
  : QObject( parent )
{
  // The library's own parameter kinds are types like any other: listed, looked up by id and
  // used to restore stored parameters.
  const QList<VlmProcessingParameterType *> builtins = VlmProcessingBuiltinParameterType::createAll();
  // Built-in types go straight into the map, without the id check or the signal of
  // addParameterType().
  for ( VlmProcessingParameterType *type : builtins )
    mParameterTypes.insert( type->id(), type );
}

VlmProcessingRegistry::~VlmProcessingRegistry()
{
  const QList<VlmProcessingProvider *> providers = mProviders.values();
  // The map is emptied before the deletions, so the destroyed handler finds no entry and emits no
  // providerRemoved while the registry goes down.
  mProviders.clear();
  for ( VlmProcessingProvider *p : providers )
  {
    p->unload();
    delete p;
  }
  const QList<VlmProcessingParameterType *> types = mParameterTypes.values();
  mParameterTypes.clear();
  qDeleteAll( types );
}

bool VlmProcessingRegistry::addProvider( VlmProcessingProvider *provider )
{
  if ( !provider )
    return false;
  const QString id = provider->id();
  if ( id.isEmpty() || mProviders.contains( id ) )
  {
    VlmMessageLog::logMessage( tr( "Duplicate or empty provider id %1 registered" ).arg( id ), tr( "Processing" ) );
    return false;
  }
  if ( !provider->load() )
  {
    VlmMessageLog::logMessage( tr( "Error loading provider %1" ).arg( id ), tr( "Processing" ) );
    return false;
  }
  // Parent and map entry are set after a successful load, so a provider that fails to load is left
  // as the caller's.
  provider->setParent( this );
  mProviders.insert( id, provider );
  // A provider deleted elsewhere (a deleted Python object) leaves the registry; only the
  // pointer is compared, the provider is half destroyed when this runs.
  connect( provider, &QObject::destroyed, this, [this, provider]
  {
    for ( auto it = mProviders.begin(); it != mProviders.end(); ++it )
    {
      if ( it.value() == provider )
      {
        const QString providerId = it.key();
        mProviders.erase( it );
        emit providerRemoved( providerId );
        return;
      }
    }
  }, Qt::DirectConnection );
  emit providerAdded( id );
  return true;
}

bool VlmProcessingRegistry::removeProvider( VlmProcessingProvider *provider )
{
  if ( !provider )
    return false;
  for ( auto it = mProviders.begin(); it != mProviders.end(); ++it )
  {
    if ( it.value() == provider )
    {
      const QString id = it.key();
      mProviders.erase( it );
      // Without this the delete below would also run the destroyed handler.
      disconnect( provider, nullptr, this, nullptr );
      provider->unload();
      delete provider;
      emit providerRemoved( id );
      return true;
    }
  }
  return false;
}

bool VlmProcessingRegistry::removeProvider( const QString &providerId )
{
  // An unknown id gives a null pointer here, which the other overload answers with false.
  return removeProvider( mProviders.value( providerId ) );
}

VlmProcessingProvider *VlmProcessingRegistry::providerById( const QString &id )
{
  return mProviders.value( id );
}

QList<const VlmProcessingAlgorithm *> VlmProcessingRegistry::algorithms() const
{
  QList<const VlmProcessingAlgorithm *> algs;
  for ( VlmProcessingProvider *p : mProviders )
    algs << p->algorithms();
  return algs;
}

const VlmProcessingAlgorithm *VlmProcessingRegistry::algorithmById( const QString &id ) const
{
  // The id "native:buffer" has its colon at 6, giving provider "native" and name "buffer". With a
  // provider part that isn't registered the answer is null, with no search elsewhere.
  const int colon = id.indexOf( ':' );
  if ( colon > 0 )
  {
    if ( VlmProcessingProvider *p = mProviders.value( id.left( colon ) ) )
      return p->algorithm( id.mid( colon + 1 ) );
    return nullptr;
  }
  // Without a provider part the name is tried on each provider in ascending id order, and the
  // first match wins.
  for ( VlmProcessingProvider *p : mProviders )
    if ( const VlmProcessingAlgorithm *alg = p->algorithm( id ) )
      return alg;
  return nullptr;
}

VlmProcessingAlgorithm *VlmProcessingRegistry::createAlgorithmById( const QString &id, const QVariantMap &configuration ) const
{
  const VlmProcessingAlgorithm *alg = algorithmById( id );
  if ( !alg )
    return nullptr;
  try
  {
    return alg->create( configuration );
  }
  catch ( const VlmProcessingException &e )
  {
    VlmMessageLog::logMessage( e.what(), tr( "Processing" ), Velm::Critical );
    return nullptr;
  }
}

bool VlmProcessingRegistry::addParameterType( VlmProcessingParameterType *type )
{
  if ( !type )
    return false;
  const QString id = type->id();
  if ( id.isEmpty() || mParameterTypes.contains( id ) )
  {
    VlmMessageLog::logMessage( tr( "Duplicate or empty parameter type id %1 registered" ).arg( id ), tr( "Processing" ) );
    return false;
  }
  mParameterTypes.insert( id, type );
  emit parameterTypeAdded( type );
  return true;
}

// A type that isn't registered is left alone and not deleted. For a registered one the signal goes
// out between erasing and deleting, so receivers can still read the type.
void VlmProcessingRegistry::removeParameterType( VlmProcessingParameterType *type )
{
  if ( !type )
    return;
  for ( auto it = mParameterTypes.begin(); it != mParameterTypes.end(); ++it )
  {
    if ( it.value() == type )
    {
      mParameterTypes.erase( it );
      emit parameterTypeRemoved( type );
      delete type;
      return;
    }
  }
}

VlmProcessingParameterType *VlmProcessingRegistry::parameterType( const QString &id ) const
{
  return mParameterTypes.value( id );
}

QList<VlmProcessingParameterType *> VlmProcessingRegistry::parameterTypes() const
{
  return mParameterTypes.values();
}
