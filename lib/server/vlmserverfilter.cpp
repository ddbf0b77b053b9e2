/*
 * Gives the request hooks empty bodies, so a plug-in overrides just those it needs.
 */
#include "vlmserverfilter.h"

VlmServerFilter::VlmServerFilter( VlmServerInterface *serverInterface )
  : mServerInterface( serverInterface )
{
}

void VlmServerFilter::requestReady()
{
}

void VlmServerFilter::responseComplete()
{
}

void VlmServerFilter::sendResponse()
{
}
