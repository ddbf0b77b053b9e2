/*
 * Defines the contract between a cache plug-in and VlmServerCacheManager, which passes in the key
 * and acts on the return values.
 */
#ifndef VLMSERVERCACHEFILTER_H
#define VLMSERVERCACHEFILTER_H

#include "velm_server.h"

#include <QByteArray>
#include <QMultiMap>
#include <QString>

class QDomDocument;
class VlmProject;
class VlmServerInterface;
class VlmServerRequest;

/**
 * A cache of the documents and images that the server produces, implemented by a plug-in.
 * The default implementations cache nothing.
 */
class VELM_SERVER_EXPORT VlmServerCacheFilter
{
  public:
    // The pointer is not kept here, so a subclass that needs the interface must store it.
    VlmServerCacheFilter( const VlmServerInterface *serverInterface );
    virtual ~VlmServerCacheFilter() = default;

    // Returns serialized XML; the manager treats empty or unparsable content as a miss. Entries
    // must be told apart by key, since it separates access rights.
    virtual QByteArray getCachedDocument( const VlmProject *project, const VlmServerRequest &request, const QString &key ) const;
    // Returning true stops the manager from offering the document to further filters.
    virtual bool setCachedDocument( const QDomDocument *doc, const VlmProject *project, const VlmServerRequest &request, const QString &key ) const;
    virtual bool deleteCachedDocument( const VlmProject *project, const VlmServerRequest &request, const QString &key ) const;
    virtual bool deleteCachedDocuments( const VlmProject *project ) const;
    virtual QByteArray getCachedImage( const VlmProject *project, const VlmServerRequest &request, const QString &key ) const;
    virtual bool setCachedImage( const QByteArray *img, const VlmProject *project, const VlmServerRequest &request, const QString &key ) const;
    virtual bool deleteCachedImage( const VlmProject *project, const VlmServerRequest &request, const QString &key ) const;
    virtual bool deleteCachedImages( const VlmProject *project ) const;
};

// Several filters may share one priority; destroying the map does not delete them.
typedef QMultiMap<int, VlmServerCacheFilter *> VlmServerCacheFilterMap;

#endif // VLMSERVERCACHEFILTER_H
