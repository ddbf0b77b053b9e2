#ifndef VLMSERVER_H
#define VLMSERVER_H

#include "velm_server.h"

#include <QString>

class VlmServerInterfaceImpl;
class VlmServerInterface;
class VlmServerRequest;
class VlmServerResponse;
class VlmProject;

/**
 * The map server. handleRequest() runs a request through the whole pipeline: the request
 * filters' requestReady(), the choice of the project, the access-control check of the
 * requested layers, the service chosen by SERVICE and VERSION, then the filters'
 * responseComplete() and sendResponse(). Failures are written to the response as OGC
 * exception documents with an HTTP error status.
 *
 * A project named by a request's MAP parameter is opened only from the directories of the
 * VELM_SERVER_PROJECT_ROOTS setting.
 *
 * The server interface and the state behind it are shared by all server objects of the
 * process; requests are handled one at a time, in the order in which they arrive.
 */
class VELM_SERVER_EXPORT VlmServer
{
  public:
    //! Creates the server instance
    VlmServer();

    //! Handles \a request and writes the answer to \a response; \a project, when given, is served in place of the one the request names.
    void handleRequest( VlmServerRequest &request, VlmServerResponse &response, const VlmProject *project = nullptr );

    //! Sets up the server interface for Python server plug-ins.
    void initPython();

    //! Sets an environment variable for the server (the settings are read again).
    void putenv( const QString &var, const QString &val );

    //! The path of the project file that a MAP value names within the project roots, or an empty string.
    static QString resolveProjectPath( const QString &map, const QStringList &roots );

    /**
     * Records that a hook reimplemented outside the library (a Python plug-in's method) failed
     * on this thread; the bindings call it when a Python reimplementation raises.
     */
    static void reportHookFailure();
    //! Returns whether a hook failure was recorded on this thread since the last call, and clears it.
    static bool takeHookFailure();

    static VlmServerInterface *sServerInterface;

  private:
    static void init();
    static void applySettings();
};

#endif // VLMSERVER_H
