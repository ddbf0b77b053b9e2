/*
 * Loads one module library and ties the module's end to this object: load() resolves the entry
 * points and runs the init one, and the destructor hands the module to the exit one.
 */
#include "vlmservicenativemoduleentry.h"

VlmServiceNativeModuleEntry::VlmServiceNativeModuleEntry( const QString &location )
  : mLocation( location )
  , mLibrary( location )
{
}

VlmServiceNativeModuleEntry::~VlmServiceNativeModuleEntry()
{
  if ( mModule && mExit )
    mExit( mModule );
  // the library stays loaded: objects it made may still be referenced (their virtual tables live in it)
}

VlmServiceModule *VlmServiceNativeModuleEntry::load( QString &error )
{
  if ( !mLibrary.load() )
  {
    error = mLibrary.errorString();
    return nullptr;
  }
  InitFunc init = reinterpret_cast<InitFunc>( mLibrary.resolve( "VLM_ServiceModule_Init" ) );
  if ( !init )
  {
    error = QStringLiteral( "no VLM_ServiceModule_Init entry point" );
    return nullptr;
  }
  // The exit entry point is optional: when it does not resolve, mExit is null and the destructor
  // skips the call.
  mExit = reinterpret_cast<ExitFunc>( mLibrary.resolve( "VLM_ServiceModule_Exit" ) );
  mModule = init();
  if ( !mModule )
    error = QStringLiteral( "VLM_ServiceModule_Init returned no module" );
  return mModule;
}
