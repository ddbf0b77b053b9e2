#ifndef VLMCONFIGCACHE_H
#define VLMCONFIGCACHE_H

#include "velm_server.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>

#include <memory>

class VlmProject;

/**
 * The cache of the projects that the server has read, by project file path. A project is
 * read again when its file changed since it was read.
 */
class VELM_SERVER_EXPORT VlmConfigCache : public QObject
{
    Q_OBJECT

  public:
    static VlmConfigCache *instance();

    //! The project of \a path, read if it is not cached or its file changed; null when it cannot be read.
    const VlmProject *project( const QString &path );
    //! Removes the entry of \a path.
    void removeEntry( const QString &path );

  private:
    VlmConfigCache() = default;

    struct Entry
    {
      std::shared_ptr<VlmProject> project;
      QDateTime modified;
      qint64 size = -1;
    };
    QHash<QString, Entry> mProjects;
    QMutex mMutex;
};

#endif // VLMCONFIGCACHE_H
