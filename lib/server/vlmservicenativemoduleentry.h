#ifndef VLMSERVICENATIVEMODULEENTRY_H
#define VLMSERVICENATIVEMODULEENTRY_H

#include "velm_server.h"

#include <QLibrary>

class VlmServiceModule;

/**
 * A native service module that the registry loaded: the library, the module that its
 * VLM_ServiceModule_Init() returned, and its VLM_ServiceModule_Exit() entry point, which the
 * entry calls with the module when it is destroyed.
 */
class VELM_SERVER_EXPORT VlmServiceNativeModuleEntry
{
  public:
    typedef VlmServiceModule *( *InitFunc )();
    typedef void ( *ExitFunc )( VlmServiceModule * );

    VlmServiceNativeModuleEntry( const QString &location );
    ~VlmServiceNativeModuleEntry();

    VlmServiceNativeModuleEntry( const VlmServiceNativeModuleEntry & ) = delete;
    VlmServiceNativeModuleEntry &operator=( const VlmServiceNativeModuleEntry & ) = delete;

    //! Loads the library and runs its init entry point; returns the module or null.
    VlmServiceModule *load( QString &error );
    QString location() const { return mLocation; }

  private:
    QString mLocation;
    QLibrary mLibrary;
    VlmServiceModule *mModule = nullptr;
    ExitFunc mExit = nullptr;
};

#endif // VLMSERVICENATIVEMODULEENTRY_H
