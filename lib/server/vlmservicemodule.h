#ifndef VLMSERVICEMODULE_H
#define VLMSERVICEMODULE_H

#include "velm_server.h"

class VlmServiceRegistry;
class VlmServerInterface;

/**
 * The registrar of the services that a module provides. For dynamic modules a module
 * instance is returned from the VLM_ServiceModule_Init() entry point.
 */
class VELM_SERVER_EXPORT VlmServiceModule
{
  public:
    //! Default constructor for VlmServiceModule.
    VlmServiceModule() = default;
    virtual ~VlmServiceModule() = default;

    //! Asks the module to register all the services it provides.
    virtual void registerSelf( VlmServiceRegistry &registry, VlmServerInterface *serverIface = nullptr ) = 0;
};

#endif // VLMSERVICEMODULE_H
