#ifndef VLMCAPABILITIESCACHE_H
#define VLMCAPABILITIESCACHE_H

#include "velm_server.h"
#include "vlmdeletionnotice.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>

/**
 * A cache of capabilities documents per project file path and key. The documents of a
 * project are dropped when its file changes.
 */
class VELM_SERVER_EXPORT VlmCapabilitiesCache : public QObject
{
    Q_OBJECT

  public:
    VlmCapabilitiesCache();

    /**
     * The cached document of \a configFilePath and \a key, or null. It is the cache's own
     * (a VlmNoticed<QDomDocument>, which tells of its deletion), valid until its entry is removed.
     */
    const QDomDocument *searchCapabilitiesDocument( const QString &configFilePath, const QString &key );
    //! Stores a copy of \a doc under \a configFilePath and \a key.
    void insertCapabilitiesDocument( const QString &configFilePath, const QString &key, const QDomDocument *doc );
    //! Removes the documents of \a path.
    void removeCapabilitiesDocument( const QString &path );

  private slots:
    void removeChangedEntry( const QString &path );

  private:
    //! Drops the documents of a path whose file changed since they were stored.
    void checkFile( const QString &path );

    QHash<QString, QHash<QString, VlmNoticed<QDomDocument> > > mCachedCapabilities;
    QHash<QString, QDateTime> mCachedCapabilitiesTimestamps;
    QFileSystemWatcher mFileSystemWatcher;
};

#endif // VLMCAPABILITIESCACHE_H
