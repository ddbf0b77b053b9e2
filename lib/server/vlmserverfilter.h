#ifndef VLMSERVERFILTER_H
#define VLMSERVERFILTER_H

#include "velm_server.h"

#include <QMultiMap>

class VlmServerInterface;

/**
 * I/O filters for the map server implemented in plug-ins: a filter may define any or none of
 * requestReady(), responseComplete() and sendResponse(), which the server calls for every
 * request, in the order of the filters' priorities (lowest value first).
 */
class VELM_SERVER_EXPORT VlmServerFilter
{
  public:
    /**
     * Constructor
     * \param serverInterface the server interface passed to the plug-in's constructor
     */
    VlmServerFilter( VlmServerInterface *serverInterface );
    virtual ~VlmServerFilter() = default;

    VlmServerInterface *serverInterface() { return mServerInterface; }

    //! Called when the request handler is ready and populated with the parameters, before the service runs.
    virtual void requestReady();
    //! Called when the service has run and the response is ready, before it is sent.
    virtual void responseComplete();
    //! Called when the request handler sends its data; possibly several times for a streaming service.
    virtual void sendResponse();

  private:
    VlmServerInterface *mServerInterface = nullptr;
};

typedef QMultiMap<int, VlmServerFilter *> VlmServerFiltersMap;

#endif // VLMSERVERFILTER_H
