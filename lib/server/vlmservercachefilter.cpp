/*
 * Supplies the answers of a cache that stores nothing: gets return an empty byte array, sets and
 * deletes return false. VlmServerCacheManager takes these as a miss or a refusal and goes on to
 * the next filter, so a plug-in can override just the methods it supports.
 */
#include "vlmservercachefilter.h"

VlmServerCacheFilter::VlmServerCacheFilter( const VlmServerInterface * )
{
}

QByteArray VlmServerCacheFilter::getCachedDocument( const VlmProject *, const VlmServerRequest &, const QString & ) const
{
  return QByteArray();
}

bool VlmServerCacheFilter::setCachedDocument( const QDomDocument *, const VlmProject *, const VlmServerRequest &, const QString & ) const
{
  // False makes the manager offer the document to the next filter.
  return false;
}

bool VlmServerCacheFilter::deleteCachedDocument( const VlmProject *, const VlmServerRequest &, const QString & ) const
{
  return false;
}

bool VlmServerCacheFilter::deleteCachedDocuments( const VlmProject * ) const
{
  return false;
}

QByteArray VlmServerCacheFilter::getCachedImage( const VlmProject *, const VlmServerRequest &, const QString & ) const
{
  return QByteArray();
}

bool VlmServerCacheFilter::setCachedImage( const QByteArray *, const VlmProject *, const VlmServerRequest &, const QString & ) const
{
  return false;
}

bool VlmServerCacheFilter::deleteCachedImage( const VlmProject *, const VlmServerRequest &, const QString & ) const
{
  return false;
}

bool VlmServerCacheFilter::deleteCachedImages( const VlmProject * ) const
{
  return false;
}
