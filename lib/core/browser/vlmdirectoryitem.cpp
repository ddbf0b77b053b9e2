#include "vlmdirectoryitem.h"
#include "vlmapplication.h"
#include "vlmdataitemprovider.h"
#include "vlmdataitemproviderregistry.h"
#include "vlmdataprovider.h"
#include "vlmerroritem.h"
#include "vlmsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace
{
  QMutex sFactoryMutex;
  std::function<QWidget *( VlmDirectoryItem * )> sParamWidgetFactory;

  //! The path of \a name in the folder \a folder.
  QString joinedPath( const QString &folder, const QString &name )
  {
    return folder.endsWith( QLatin1Char( '/' ) ) ? folder + name : folder + QLatin1Char( '/' ) + name;
  }
}

VlmDirectoryItem::VlmDirectoryItem( VlmDataItem *parent, const QString &name, const QString &path )
  : VlmDirectoryItem( parent, name, path, path )
{
}

VlmDirectoryItem::VlmDirectoryItem( VlmDataItem *parent, const QString &name, const QString &dirPath, const QString &path )
  : VlmDataCollectionItem( parent, name, path )
  , mDirPath( dirPath )
{
  mType = VlmDataItem::Directory;
  mCapabilities = Fertile;
  init();
}

VlmDirectoryItem::~VlmDirectoryItem()
{
  // the population reads this item's own members
  waitForPopulation();
}

void VlmDirectoryItem::init()
{
  setToolTip( QDir::toNativeSeparators( mDirPath ) );
}

void VlmDirectoryItem::setState( VlmDataItem::State state )
{
  VlmDataItem::setState( state );
}

QVector<VlmDataItem *> VlmDirectoryItem::createChildren()
{
  QVector<VlmDataItem *> children;
  const QFileInfo self( mDirPath );
  if ( !self.isDir() )
  {
    children << new VlmErrorItem( nullptr, QStringLiteral( "Not a directory: %1" ).arg( mDirPath ), mPath + QStringLiteral( "/error" ) );
    return children;
  }
  QDir dir( mDirPath );
  if ( !self.isReadable() || !self.isExecutable() || !dir.isReadable() )
  {
    children << new VlmErrorItem( nullptr, QStringLiteral( "Cannot read directory: %1" ).arg( mDirPath ), mPath + QStringLiteral( "/error" ) );
    return children;
  }

  const QString prefix = mPath == mDirPath ? QString() : mPath;
  VlmDataItemProviderRegistry *registry = VlmApplication::dataItemProviderRegistry();
  VlmDataItemProviderRegistry::ReadLock lock( registry );
  const QList<VlmDataItemProvider *> providers = registry ? registry->providers() : QList<VlmDataItemProvider *>();

  auto addFromProviders = [&]( const QString & path, int capability )
  {
    for ( VlmDataItemProvider *provider : providers )
    {
      if ( populationCancelled() )
        return;
      if ( !( provider->capabilities() & capability ) )
        continue;
      if ( VlmDataItem *item = provider->createDataItem( path, this ) )
        children << item;
      const QVector<VlmDataItem *> items = provider->createDataItems( path, this );
      for ( VlmDataItem *item : items )
      {
        if ( item && !children.contains( item ) )
          children << item;
      }
    }
  };

  QStringList hidden;
  {
    VlmSettings settings;
    hidden = settings.value( QStringLiteral( "browser/hiddenPaths" ), QStringList() ).toStringList();
  }
  // A folder entry that resolves to a real folder the walk went through to reach this one is a
  // link back up the tree, and is left out, as find -L does, instead of being walked round the
  // loop.
  const std::shared_ptr<const RealFolder> walked = realFolders();
  const auto onTheWay = [&walked]( const QString & real )
  {
    for ( const RealFolder *folder = walked.get(); folder; folder = folder->up.get() )
    {
      if ( folder->path == real )
        return true;
    }
    return false;
  };
  const QFileInfoList entries = dir.entryInfoList( QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                QDir::Name | QDir::IgnoreCase | QDir::DirsFirst );
  for ( const QFileInfo &entry : entries )
  {
    // a slow population gives up at once when the item is going away
    if ( populationCancelled() )
      break;
    const QString path = entry.absoluteFilePath();
    if ( hidden.contains( path ) )
      continue;
    // broken links and special files stand for nothing that can be browsed
    if ( entry.isSymLink() && !entry.exists() )
      continue;
    if ( entry.isDir() )
    {
      // only a link can lead elsewhere: the real path of any other folder is its name in this
      // one's real path, known without resolving anything
      QString real;
      if ( entry.isSymLink() )
      {
        real = entry.canonicalFilePath();
        if ( onTheWay( real ) )
          continue;
      }
      else if ( walked && !walked->path.isEmpty() )
        real = joinedPath( walked->path, entry.fileName() );
      bool handled = false;
      for ( VlmDataItemProvider *provider : providers )
      {
        if ( provider->handlesDirectoryPath( path ) )
        {
          handled = true;
          break;
        }
      }
      if ( !handled )
      {
        VlmDirectoryItem *child = new VlmDirectoryItem( nullptr, entry.fileName(), path,
            prefix.isEmpty() ? path : prefix + '/' + entry.fileName() );
        if ( !real.isEmpty() )
          child->mRealFolders = std::make_shared<const RealFolder>( RealFolder { real, walked } );
        children << child;
      }
      addFromProviders( path, VlmDataProvider::Dir );
    }
    else if ( entry.isFile() )
    {
      addFromProviders( path, VlmDataProvider::File );
    }
  }
  return children;
}

std::shared_ptr<const VlmDirectoryItem::RealFolder> VlmDirectoryItem::realFolders() const
{
  QMutexLocker locker( &mRealFoldersMutex );
  if ( mRealFolders )
    return mRealFolders;
  // Every leading part of the path, from the top: a part that is no link is its name in the
  // real path of the part before it, so that only links are resolved (resolving each part
  // whole would read every link on its way again, for each part).
  const QString absolute = QDir::cleanPath( QFileInfo( mDirPath ).absoluteFilePath() );
  if ( !absolute.startsWith( QLatin1Char( '/' ) ) )
    return nullptr;
  std::shared_ptr<const RealFolder> folders = std::make_shared<const RealFolder>( RealFolder { QStringLiteral( "/" ), nullptr } );
  QString part;
  const QStringList names = absolute.split( QLatin1Char( '/' ), Qt::SkipEmptyParts );
  for ( const QString &name : names )
  {
    part += QLatin1Char( '/' ) + name;
    const QFileInfo info( part );
    QString real;
    if ( info.isSymLink() )
      real = info.canonicalFilePath();
    else if ( info.exists() )
      real = joinedPath( folders->path, name );
    // what does not exist has no real path, and nothing below it has one either
    if ( real.isEmpty() )
      break;
    folders = std::make_shared<const RealFolder>( RealFolder { real, folders } );
  }
  mRealFolders = folders;
  return folders;
}

bool VlmDirectoryItem::equal( const VlmDataItem *other )
{
  if ( !other || other->type() != type() )
    return false;
  const VlmDirectoryItem *d = qobject_cast<const VlmDirectoryItem *>( other );
  return other->path() == mPath && ( !d || d->mDirPath == mDirPath );
}

QIcon VlmDirectoryItem::icon()
{
  if ( mDirPath == QDir::homePath() )
    return homeDirIcon();
  return mState == Populated ? openDirIcon() : iconDir();
}

void VlmDirectoryItem::setParamWidgetFactory( std::function<QWidget *( VlmDirectoryItem * )> factory )
{
  QMutexLocker locker( &sFactoryMutex );
  sParamWidgetFactory = factory;
}

QWidget *VlmDirectoryItem::paramWidget()
{
  std::function<QWidget *( VlmDirectoryItem * )> factory;
  {
    QMutexLocker locker( &sFactoryMutex );
    factory = sParamWidgetFactory;
  }
  return factory ? factory( this ) : nullptr;
}

QList<QAction *> VlmDirectoryItem::actions( QWidget * )
{
  return QList<QAction *>();
}

bool VlmDirectoryItem::hiddenPath( const QString &path )
{
  VlmSettings settings;
  const QStringList hidden = settings.value( QStringLiteral( "browser/hiddenPaths" ), QStringList() ).toStringList();
  return hidden.contains( path );
}

void VlmDirectoryItem::childrenCreated()
{
  mLastScan = QDateTime::currentDateTime();
  VlmDataItem::childrenCreated();
}

void VlmDirectoryItem::directoryChanged()
{
  if ( state() == Populating )
    return;
  refresh();
}
