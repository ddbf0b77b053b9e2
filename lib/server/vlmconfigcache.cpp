#include "vlmconfigcache.h"
#include "vlmapplication.h"
#include "vlmproject.h"
#include "vlmserverlogger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QMutexLocker>

VlmConfigCache *VlmConfigCache::instance()
{
  // made on demand, living in the application's thread whichever thread asks first
  static VlmConfigCache *sInstance = vlmMoveToApplicationThread( new VlmConfigCache() );
  return sInstance;
}

const VlmProject *VlmConfigCache::project( const QString &path )
{
  QMutexLocker locker( &mMutex );
  const QFileInfo info( path );
  if ( path.isEmpty() || !info.isFile() || !info.isReadable() )
  {
    mProjects.remove( path );
    return nullptr;
  }
  const auto it = mProjects.constFind( path );
  if ( it != mProjects.constEnd() && it->modified == info.lastModified() && it->size == info.size() )
    return it->project.get();

  std::shared_ptr<VlmProject> project = std::make_shared<VlmProject>();
  if ( !project->read( path ) )
  {
    VlmServerLogger::instance()->logMessage( QStringLiteral( "The project %1 could not be read" ).arg( info.fileName() ),
        QStringLiteral( "Server" ), Velm::Critical );
    mProjects.remove( path );
    return nullptr;
  }
  // The project may be read on a short-lived thread of the caller's (a thread per request);
  // it lives on in the application's thread.
  if ( QCoreApplication::instance() && project->thread() != QCoreApplication::instance()->thread() )
    project->moveToThread( QCoreApplication::instance()->thread() );
  Entry entry;
  entry.project = project;
  entry.modified = info.lastModified();
  entry.size = info.size();
  mProjects.insert( path, entry );
  return project.get();
}

void VlmConfigCache::removeEntry( const QString &path )
{
  QMutexLocker locker( &mMutex );
  mProjects.remove( path );
}
