/*
 * Supplies hook defaults that restrict nothing, and a per-thread flag that lets a caller tell a
 * failed hook from one with an empty answer. The caller takes the flag once to clear it, calls the
 * hook, then takes it again on the same thread.
 */
#include "vlmaccesscontrolfilter.h"

namespace
{
  thread_local bool sHookFailed = false;
}

VlmAccessControlFilter::VlmAccessControlFilter( const VlmServerInterface *serverInterface )
  : mServerInterface( serverInterface )
{
}

QString VlmAccessControlFilter::layerFilterExpression( const VlmVectorLayer * ) const
{
  return QString();
}

QString VlmAccessControlFilter::layerFilterSubsetString( const VlmVectorLayer * ) const
{
  return QString();
}

VlmAccessControlFilter::LayerPermissions VlmAccessControlFilter::layerPermissions( const VlmMapLayer * ) const
{
  // The struct starts with all four flags false, so each must be set here to grant.
  LayerPermissions permissions;
  permissions.canRead = permissions.canUpdate = permissions.canInsert = permissions.canDelete = true;
  return permissions;
}

QStringList VlmAccessControlFilter::authorizedLayerAttributes( const VlmVectorLayer *, const QStringList &attributes ) const
{
  return attributes;
}

bool VlmAccessControlFilter::allowToEdit( const VlmVectorLayer *, const VlmFeature & ) const
{
  return true;
}

QString VlmAccessControlFilter::cacheKey() const
{
  // An empty key makes VlmAccessControl::fillCacheKey() return false, so one filter keeping this
  // default rules out the cache for all.
  return QString();
}

void VlmAccessControlFilter::reportHookFailure()
{
  sHookFailed = true;
}

bool VlmAccessControlFilter::takeHookFailure()
{
  const bool failed = sHookFailed;
  sHookFailed = false;
  return failed;
}
