#ifndef VLMSERVICE_H
#define VLMSERVICE_H

#include "velm_server.h"
#include "vlmserverrequest.h"

class VlmServerResponse;
class VlmProject;

/**
 * A service executes server requests; it is registered at run time in the service registry
 * under a service name and a version. The registry holds ownership of registered services
 * and deletes them on clean-up.
 */
class VELM_SERVER_EXPORT VlmService
{
  public:
    VlmService() = default;
    virtual ~VlmService() = default;

    //! The name of the service.
    virtual QString name() const = 0;
    //! The version of the service.
    virtual QString version() const = 0;
    //! Whether the service supports the request method.
    virtual bool allowMethod( VlmServerRequest::Method method ) const = 0;
    //! Executes the request and writes the answer to the response.
    virtual void executeRequest( const VlmServerRequest &request, VlmServerResponse &response, const VlmProject *project ) = 0;
};

#endif // VLMSERVICE_H
