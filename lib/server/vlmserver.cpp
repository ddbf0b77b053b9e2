/*
 * Runs map server requests one at a time, from reading the input to finishing the response. init()
 * builds the settings, the service registry and the server interface once; handleRequest() then
 * parses the input, lets the filters act, finds the project, checks layer permissions and hands
 * over to the chosen service. Errors raised as exceptions along that path become service
 * exceptions in the response. The static state is shared by all threads, and init(), putenv() and
 * handleRequest() take their turn in the request queue before they use it.
 */
#include "vlmserver.h"
#include "vlmaccesscontrol.h"
#include "vlmapplication.h"
#include "vlmcapabilitiescache.h"
#include "vlmconfigcache.h"
#include "vlmfcgiserverrequest.h"
#include "vlmmaplayer.h"
#include "vlmproject.h"
#include "vlmrequesthandler.h"
#include "vlmservice.h"
#include "vlmserverexception.h"
#include "vlmserverinterfaceimpl.h"
#include "vlmserverlogger.h"
#include "vlmserverrequest.h"
#include "vlmserverresponse.h"
#include "vlmserversettings.h"
#include "vlmserviceregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Null until init() has run, which makes it the mark of an initialised server too.
VlmServerInterface *VlmServer::sServerInterface = nullptr;

namespace
{
  /**
   * The lock that lets the requests of the process through one at a time, in the order in which
   * they asked for it. A plain mutex lets whichever thread comes first take it once it is free:
   * a client that sends its next request at once on a kept-alive connection takes it again and
   * again before a thread woken to wait for it runs, and under load other clients waited tens of
   * seconds for one answer. Here the lock passes from the thread that leaves straight to the
   * one that has waited longest. A thread that holds it may take it again (a service that calls
   * putenv()).
   */
  class RequestQueue
  {
    public:
      // Returns with the calling thread as owner. Nested calls only raise the depth: a service
      // running at depth 1 that calls putenv() goes to 2 and back to 1, and the turn is kept
      // throughout.
      void lock()
      {
        std::unique_lock<std::mutex> guard( mMutex );
        const std::thread::id me = std::this_thread::get_id();
        if ( mDepth > 0 && mOwner == me )
        {
          ++mDepth;
          return;
        }
        if ( mDepth == 0 && mWaiting.empty() )
        {
          mOwner = me;
          mDepth = 1;
          return;
        }
        // The waiter lives on this thread's stack and is queued by pointer. That works because
        // this call cannot return before unlock() has taken the pointer off the queue and set
        // served.
        Waiter waiter;
        mWaiting.push_back( &waiter );
        // The predicate guards against spurious wakeups, which a condition variable may have.
        waiter.turn.wait( guard, [&waiter] { return waiter.served; } );
        // unlock() has made this thread the owner
      }

      // Must be called by the owner, once for each lock(). Only the outermost call gives the turn
      // away.
      void unlock()
      {
        std::lock_guard<std::mutex> guard( mMutex );
        if ( --mDepth > 0 )
          return;
        if ( mWaiting.empty() )
        {
          mOwner = std::thread::id();
          return;
        }
        Waiter *next = mWaiting.front();
        mWaiting.pop_front();
        // Ownership is handed over before the waiter wakes, and the depth never drops to 0 in
        // between, so a newly arriving thread cannot slip in ahead of it.
        mOwner = next->id;
        mDepth = 1;
        next->served = true;
        // Notified while the mutex is still held: the waiter cannot leave wait() and destroy its
        // condition variable until this function lets go of it.
        next->turn.notify_one();
      }

    private:
      struct Waiter
      {
        // Initialised on the waiting thread, since the waiter is created in lock(), so unlock()
        // knows whom to name as owner.
        std::thread::id id = std::this_thread::get_id();
        std::condition_variable turn;
        bool served = false;
      };
      std::mutex mMutex;
      std::deque<Waiter *> mWaiting;
      std::thread::id mOwner;
      int mDepth = 0;
  };

  //! Holds the request queue's lock for its scope.
  class RequestTurn
  {
    public:
      explicit RequestTurn( RequestQueue &queue ) : mQueue( queue ) { mQueue.lock(); }
      ~RequestTurn() { mQueue.unlock(); }
      RequestTurn( const RequestTurn & ) = delete;
      RequestTurn &operator=( const RequestTurn & ) = delete;

    private:
      RequestQueue &mQueue;
  };

  RequestQueue sRequestQueue;
  VlmServerSettings *sSettings = nullptr;

  //! The largest query that the server reads.
  const int MAX_QUERY_LENGTH = 1024 * 1024;

  // One flag per thread, so a failure counts only if it is reported on the thread that runs
  // handleRequest().
  thread_local bool sHookFailed = false;

  const char *const LAYER_PARAMETERS[] = { "LAYERS", "LAYER", "QUERY_LAYERS", "TYPENAME", "TYPENAMES" };

  // Throws a 403 exception at the first layer that may not be read. Without a project or access
  // control there is nothing to check, and a name that matches no layer is passed over here.
  void checkLayerPermissions( const VlmProject *project, const VlmServerRequest &request, const VlmAccessControl *accessControl )
  {
    if ( !project || !accessControl )
      return;
    for ( const char *parameter : LAYER_PARAMETERS )
    {
      const QString value = request.parameter( QString::fromLatin1( parameter ) );
      if ( value.isEmpty() )
        continue;
      for ( const QString &part : value.split( ',', Qt::SkipEmptyParts ) )
      {
        const QString name = part.trimmed();
        QList<VlmMapLayer *> layers = project->mapLayersByName( name );
        // A name may match several layers and may also be another layer's id, so each match has to
        // be readable. A layer found both ways is simply checked twice.
        if ( VlmMapLayer *byId = project->mapLayer( name ) )
          layers << byId;
        for ( const VlmMapLayer *layer : layers )
        {
          if ( !accessControl->layerReadPermission( layer ) )
            throw VlmOgcServiceException( QStringLiteral( "Forbidden" ), QStringLiteral( "No permission to access the layer %1" ).arg( name ),
                                          QString::fromLatin1( parameter ), 403 );
        }
      }
    }
  }
}

VlmServer::VlmServer()
{
}

void VlmServer::reportHookFailure()
{
  sHookFailed = true;
}

// Reading the flag also resets it, so one failure is reported once.
bool VlmServer::takeHookFailure()
{
  const bool failed = sHookFailed;
  sHookFailed = false;
  return failed;
}

void VlmServer::applySettings()
{
  VlmServerLogger *logger = VlmServerLogger::instance();
  logger->setLogLevel( sSettings->logLevel() );
  logger->setLogFile( sSettings->logFile() );
  if ( sSettings->logStderr() )
    logger->setLogStderr();
  // the rendering jobs and the global thread pool use this many threads; as many as cores
  // is the application's -1
  const int threads = sSettings->maxThreads();
  // With 8 cores, a setting of 8 or 12 gives -1 and a setting of 4 gives 4.
  VlmApplication::setMaxThreads( threads >= QThread::idealThreadCount() ? -1 : threads );
}

void VlmServer::init()
{
  RequestTurn turn( sRequestQueue );
  // Tested under the lock, so threads that arrive together build the objects once; later calls end
  // here.
  if ( sServerInterface )
    return;
  sSettings = new VlmServerSettings();
  sSettings->load();
  applySettings();
  VlmServiceRegistry *registry = new VlmServiceRegistry();
  VlmServerInterfaceImpl *iface = new VlmServerInterfaceImpl( new VlmCapabilitiesCache(), registry );
  // Set before the registry loads its modules, so that a nested init() on this thread returns at
  // once instead of starting over.
  sServerInterface = iface;
  registry->init( sSettings->serviceModuleDirectory(), iface );
  sSettings->logSummary();
}

void VlmServer::initPython()
{
  init();
}

void VlmServer::putenv( const QString &var, const QString &val )
{
  qputenv( var.toLocal8Bit().constData(), val.toLocal8Bit() );
  RequestTurn turn( sRequestQueue );
  // Before init() only the process variable is set, and init() loads the settings later.
  // Afterwards they are loaded and applied again here, within a turn, so they do not change in the
  // middle of another thread's request.
  if ( sServerInterface )
  {
    static_cast<VlmServerInterfaceImpl *>( sServerInterface )->putEnv( var, val );
    sSettings->load();
    applySettings();
  }
}

// Returns the canonical path of an existing file below one of the roots, or an empty string. Roots
// are tried in order and the first hit wins: with /srv/a and /srv/b, the map city/p.qgs is looked
// for in /srv/a/city first. Only a whole ".." segment is refused, so a file named a..b.qgs can
// still be found.
QString VlmServer::resolveProjectPath( const QString &map, const QStringList &roots )
{
  const QString cleaned = QDir::fromNativeSeparators( map.trimmed() );
  if ( cleaned.isEmpty() || cleaned.contains( QChar( '\0' ) ) )
    return QString();
  // no parent references, whatever they would resolve to
  if ( cleaned.split( '/' ).contains( QStringLiteral( ".." ) ) )
    return QString();
  for ( const QString &root : roots )
  {
    // Empty for a root that does not exist, which is then skipped.
    const QString canonicalRoot = QFileInfo( root ).canonicalFilePath();
    if ( canonicalRoot.isEmpty() )
      continue;
    const QString candidate = QDir::isAbsolutePath( cleaned ) ? cleaned : QDir( canonicalRoot ).filePath( cleaned );
    const QFileInfo info( candidate );
    const QString canonical = info.canonicalFilePath();
    // Comparing canonical paths means that a symbolic link leading out of the root does not match.
    // The added slash keeps /srv/maps from accepting /srv/maps2/p.qgs.
    if ( !canonical.isEmpty() && info.isFile() && canonical.startsWith( canonicalRoot + QLatin1Char( '/' ) ) )
      return canonical;
  }
  return QString();
}

void VlmServer::handleRequest( VlmServerRequest &request, VlmServerResponse &response, const VlmProject *project )
{
  // Has to come first, because the interface used below is null until then. It takes and releases
  // a turn of its own.
  init();
  RequestTurn turn( sRequestQueue );
  VlmServerInterfaceImpl *iface = static_cast<VlmServerInterfaceImpl *>( sServerInterface );
  VlmServerLogger *logger = VlmServerLogger::instance();

  VlmRequestHandler handler( request, response );
  // The handler is a local object, so the interface must let go of it again before this function
  // returns.
  iface->setRequestHandler( &handler );

  try
  {
    // a FastCGI request that could not be read (an unknown method, a body that is too long,
    // short, or did not arrive in time) is answered, never handled with what was read of it
    const VlmFcgiServerRequest *fcgi = dynamic_cast<const VlmFcgiServerRequest *>( &request );
    if ( fcgi && fcgi->hasError() )
      throw VlmOgcServiceException( QStringLiteral( "NoApplicableCode" ), QStringLiteral( "The request cannot be read" ), QString(), 400 );
    if ( request.url().query().size() > MAX_QUERY_LENGTH )
      throw VlmOgcServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "The request is too long" ), QString(), 414 );
    // a form body is read as parameters, as a query is, and has the same limit
    if ( request.method() == VlmServerRequest::PostMethod
         && request.header( QStringLiteral( "Content-Type" ) ).startsWith( QLatin1String( "application/x-www-form-urlencoded" ), Qt::CaseInsensitive )
         && request.data().size() > MAX_QUERY_LENGTH )
      throw VlmOgcServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "The form body is too long" ), QString(), 413 );
    handler.parseInput();
  }
  catch ( const VlmServerException &ex )
  {
    handler.setServiceException( ex );
  }

  // Held by value, so the loops below go through the same filters even if one is registered during
  // the request.
  const VlmServerFiltersMap filters = iface->filters();
  for ( VlmServerFilter *filter : filters )
    filter->requestReady();

  // Skipped when the input was refused or a filter recorded an exception; the filters' closing
  // steps still run.
  if ( !handler.exceptionRaised() )
  {
    try
    {
      // Read after requestReady(), so parameters changed by a filter take effect. The log line
      // below cuts the values short to keep entries bounded.
      const QString service = request.parameter( QStringLiteral( "SERVICE" ) );
      const QString version = request.parameter( QStringLiteral( "VERSION" ) );
      logger->logMessage( QStringLiteral( "Request %1 SERVICE=%2 VERSION=%3 REQUEST=%4" )
                          .arg( VlmServerRequest::methodToString( request.method() ), service.left( 64 ), version.left( 32 ),
                                request.parameter( QStringLiteral( "REQUEST" ) ).left( 64 ) ),
                          QStringLiteral( "Server" ), Velm::Info );

      // A project passed in by the caller wins over MAP. Otherwise the order is MAP, the
      // interface's configured path, then the settings; a MAP that cannot be resolved ends in a
      // 404, with no fallback. If no path is found, the service gets a null project.
      if ( !project )
      {
        const QString map = request.parameter( QStringLiteral( "MAP" ) );
        QString path;
        if ( !map.isEmpty() )
        {
          path = resolveProjectPath( map, sSettings->projectRoots() );
          if ( path.isEmpty() )
            throw VlmOgcServiceException( QStringLiteral( "ProjectNotFound" ), QStringLiteral( "The project named by MAP is not available" ), QStringLiteral( "MAP" ), 404 );
        }
        else if ( !iface->configFilePath().isEmpty() )
          path = iface->configFilePath();
        else
          path = sSettings->projectFile();
        if ( !path.isEmpty() )
        {
          project = VlmConfigCache::instance()->project( path );
          if ( !project )
            throw VlmOgcServiceException( QStringLiteral( "ProjectNotFound" ), QStringLiteral( "The project could not be read" ), QStringLiteral( "MAP" ), 404 );
        }
      }

      // Comes before the service is chosen, so a refused layer stops the request before any
      // service code runs.
      checkLayerPermissions( project, request, iface->accessControls() );

      if ( service.isEmpty() )
        throw VlmOgcServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The SERVICE parameter is missing" ), QStringLiteral( "SERVICE" ), 400 );
      VlmServiceRegistry *registry = iface->serviceRegistry();
      VlmService *chosen = registry->getService( service, version );
      // A version without a service of its own falls back to a lookup by name alone.
      if ( !chosen && !version.isEmpty() )
        chosen = registry->getService( service );
      if ( !chosen )
        throw VlmOgcServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "The service is unknown or not supported" ), QStringLiteral( "SERVICE" ), 400 );
      if ( !chosen->allowMethod( request.method() ) )
        throw VlmOgcServiceException( QStringLiteral( "OperationNotSupported" ), QStringLiteral( "The request method is not supported by the service" ), QString(), 405 );
      // Discards a failure left over from earlier, so that the test after executeRequest() sees
      // only what was reported during it.
      takeHookFailure();
      chosen->executeRequest( request, response, project );
      // a service whose Python implementation raised has answered nothing sound
      if ( takeHookFailure() && !handler.exceptionRaised() )
      {
        logger->logMessage( QStringLiteral( "The service %1 failed" ).arg( service.left( 64 ) ), QStringLiteral( "Server" ), Velm::Critical );
        throw VlmServerException( QStringLiteral( "Internal server error" ), 500 );
      }
    }
    catch ( const VlmServerException &ex )
    {
      handler.setServiceException( ex );
    }
    catch ( const VlmException &ex )
    {
      // The details go to the log only, while the client gets a general 500. A VlmServerException,
      // caught above, is written to the response itself.
      logger->logMessage( ex.what(), QStringLiteral( "Server" ), Velm::Critical );
      handler.setServiceException( VlmServerException( QStringLiteral( "Internal server error" ), 500 ) );
    }
    catch ( const std::exception &ex )
    {
      logger->logMessage( QString::fromLocal8Bit( ex.what() ), QStringLiteral( "Server" ), Velm::Critical );
      handler.setServiceException( VlmServerException( QStringLiteral( "Internal server error" ), 500 ) );
    }
  }

  // Two separate loops: each filter has completed its work on the response before the first one is
  // asked to send. Both also run after an error.
  for ( VlmServerFilter *filter : filters )
    filter->responseComplete();
  for ( VlmServerFilter *filter : filters )
    filter->sendResponse();

  // Finishing comes after the filters, since a buffered response takes no header changes once it
  // is finished.
  response.finish();
  iface->clearRequestHandler();
}
