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
      if ( mDeferredDelete )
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
  // The real directories the walk went through to reach this one: every leading part of its
  // path, links resolved. A folder entry that resolves to one of them is a link back up the
  // tree, and is left out, as find -L does, instead of being walked round the loop.
  QSet<QString> walked;
  {
    QString part = QDir::cleanPath( QFileInfo( mDirPath ).absoluteFilePath() );
    while ( !part.isEmpty() )
    {
      const QString real = QFileInfo( part ).canonicalFilePath();
      if ( !real.isEmpty() )
        walked.insert( real );
      const int slash = part.lastIndexOf( QLatin1Char( '/' ) );
      if ( slash < 0 || part == QLatin1String( "/" ) )
        break;
      part = slash == 0 ? QStringLiteral( "/" ) : part.left( slash );
    }
  }
  const QFileInfoList entries = dir.entryInfoList( QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                QDir::Name | QDir::IgnoreCase | QDir::DirsFirst );
  for ( const QFileInfo &entry : entries )
  {
    // a slow population gives up at once when the item is going away
    if ( mDeferredDelete )
      break;
    const QString path = entry.absoluteFilePath();
    if ( hidden.contains( path ) )
      continue;
    // broken links and special files stand for nothing that can be browsed
    if ( entry.isSymLink() && !entry.exists() )
      continue;
    if ( entry.isDir() )
    {
      if ( entry.isSymLink() && walked.contains( entry.canonicalFilePath() ) )
        continue;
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
        children << new VlmDirectoryItem( nullptr, entry.fileName(), path,
                                          prefix.isEmpty() ? path : prefix + '/' + entry.fileName() );
      addFromProviders( path, VlmDataProvider::Dir );
    }
    else if ( entry.isFile() )
    {
      addFromProviders( path, VlmDataProvider::File );
    }
  }
  return children;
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
