#include "vlmdataitem.h"
#include "vlmcoordinatereferencesystem.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>

// The background creation of an item's children: the worker stores its result here and the
// item's thread picks it up in childrenCreated().
struct VlmDataItemPopulation
{
  std::mutex mutex;
  std::condition_variable done;
  //! A worker has been started and has not ended; there is never more than one.
  bool running = false;
  //! The running worker's result is not wanted: it deletes it instead of handing it over.
  bool cancelled = false;
  bool refresh = false;
  bool hasResult = false;
  QVector<VlmDataItem *> result;
};

namespace
{
  // One record per item being populated, found by the item's address.
  std::mutex sPopulationsMutex;
  // Guards the owner links of items (see ownItem()): a Python createChildren() makes items
  // with their parent on a worker thread.
  std::mutex sOwnersMutex;
  QHash<const VlmDataItem *, std::shared_ptr<VlmDataItemPopulation>> sPopulations;

  std::shared_ptr<VlmDataItemPopulation> population( const VlmDataItem *item, bool create )
  {
    std::lock_guard<std::mutex> lock( sPopulationsMutex );
    auto it = sPopulations.find( item );
    if ( it != sPopulations.end() )
      return it.value();
    if ( !create )
      return nullptr;
    auto p = std::make_shared<VlmDataItemPopulation>();
    sPopulations.insert( item, p );
    return p;
  }

  void forgetPopulation( const VlmDataItem *item )
  {
    std::lock_guard<std::mutex> lock( sPopulationsMutex );
    sPopulations.remove( item );
  }
}

VlmDataItem::VlmDataItem( VlmDataItem::Type type, VlmDataItem *parent, const QString &name, const QString &path )
  : mType( type )
  , mName( name )
  , mPath( path )
{
  if ( parent )
    setParent( parent );
}

VlmDataItem::~VlmDataItem()
{
  waitForPopulation();
  releaseOwner();

  const QVector<VlmDataItem *> children = mChildren;
  mChildren.clear();
  for ( VlmDataItem *child : children )
  {
    if ( !child )
      continue;
    child->mParent = nullptr;
    // a child still populating goes once its population has ended
    if ( child->mPopulating )
      child->deleteLater();
    else
      delete child;
  }

  // the items that belong to this one without being among its children go with it
  QVector<QPointer<VlmDataItem>> owned;
  {
    std::lock_guard<std::mutex> lock( sOwnersMutex );
    owned.swap( mOwnedItems );
    for ( const QPointer<VlmDataItem> &item : std::as_const( owned ) )
    {
      if ( item )
        item->mOwner = nullptr;
    }
  }
  for ( const QPointer<VlmDataItem> &item : std::as_const( owned ) )
  {
    if ( !item )
      continue;
    if ( item->mPopulating )
      item->deleteLater();
    else
      delete item.data();
  }

  // never leave a dangling pointer in the parent's children
  if ( mParent )
  {
    mParent->mChildren.removeAll( this );
    mParent = nullptr;
  }
}

void VlmDataItem::ownItem( VlmDataItem *item )
{
  if ( !item || item == this )
    return;
  item->releaseOwner();
  std::lock_guard<std::mutex> lock( sOwnersMutex );
  item->mOwner = this;
  mOwnedItems.append( item );
}

void VlmDataItem::releaseOwner()
{
  std::lock_guard<std::mutex> lock( sOwnersMutex );
  if ( mOwner )
    mOwner->mOwnedItems.removeAll( QPointer<VlmDataItem>( this ) );
  mOwner = nullptr;
}

void VlmDataItem::waitForPopulation()
{
  // a running population still uses this item: it gives up as soon as it can, and the item
  // waits for it (it never needs this thread)
  cancelPopulation();
  forgetPopulation( this );
}

void VlmDataItem::cancelPopulation()
{
  std::shared_ptr<VlmDataItemPopulation> p = population( this, false );
  if ( !p )
  {
    mPopulating = false;
    return;
  }
  QVector<VlmDataItem *> pending;
  {
    std::unique_lock<std::mutex> lock( p->mutex );
    if ( p->running )
    {
      p->cancelled = true;
      mCancelPopulation = true;
      p->done.wait( lock, [&p] { return !p->running; } );
    }
    // a result not yet picked up is not wanted either: its event finds nothing to take
    pending.swap( p->result );
    p->hasResult = false;
    p->cancelled = false;
    mCancelPopulation = false;
  }
  qDeleteAll( pending );
  mPopulating = false;
}

bool VlmDataItem::stopPopulation()
{
  cancelPopulation();
  if ( !mDeferredDelete )
    return false;
  // the item was only waiting for its population to end before it goes
  deleteLater();
  return true;
}

bool VlmDataItem::hasChildren()
{
  return mState == Populated ? !mChildren.isEmpty() : true;
}

int VlmDataItem::rowCount()
{
  return mChildren.size();
}

QVector<VlmDataItem *> VlmDataItem::createChildren()
{
  return QVector<VlmDataItem *>();
}

VlmDataItem::State VlmDataItem::state() const
{
  return mState;
}

void VlmDataItem::setState( VlmDataItem::State state )
{
  if ( state == mState )
    return;
  const State oldState = mState;
  mState = state;
  emit stateChanged( this, oldState );
  updateIcon();
}

void VlmDataItem::connectChild( VlmDataItem *child )
{
  connect( child, &VlmDataItem::beginInsertItems, this, &VlmDataItem::beginInsertItems );
  connect( child, &VlmDataItem::endInsertItems, this, &VlmDataItem::endInsertItems );
  connect( child, &VlmDataItem::beginRemoveItems, this, &VlmDataItem::beginRemoveItems );
  connect( child, &VlmDataItem::endRemoveItems, this, &VlmDataItem::endRemoveItems );
  connect( child, &VlmDataItem::dataChanged, this, &VlmDataItem::dataChanged );
  connect( child, &VlmDataItem::stateChanged, this, &VlmDataItem::stateChanged );
  connect( child, &VlmDataItem::connectionsChanged, this, &VlmDataItem::connectionsChanged );
}

void VlmDataItem::disconnectChild( VlmDataItem *child )
{
  disconnect( child, nullptr, this, nullptr );
}

void VlmDataItem::setParent( VlmDataItem *parent )
{
  if ( mParent )
    mParent->disconnectChild( this );
  if ( parent )
    parent->connectChild( this );
  mParent = parent;
}

void VlmDataItem::addChildItem( VlmDataItem *child, bool refresh )
{
  if ( !child || mChildren.contains( child ) || isSelfOrAncestor( child ) )
    return;
  int i = 0;
  for ( ; i < mChildren.size(); ++i )
  {
    if ( QString::localeAwareCompare( mChildren.at( i )->name(), child->name() ) > 0 )
      break;
  }
  emit beginInsertItems( this, i, i );
  adoptChild( child, i );
  emit endInsertItems();
  if ( refresh && child->state() == Populated )
    child->refresh();
}

bool VlmDataItem::isSelfOrAncestor( const VlmDataItem *item ) const
{
  for ( const VlmDataItem *up = this; up; up = up->mParent )
  {
    if ( up == item )
      return true;
  }
  return false;
}

void VlmDataItem::adoptChild( VlmDataItem *child, int index )
{
  // the children list owns it from now on
  child->releaseOwner();
  if ( child->mParent && child->mParent != this )
    child->mParent->mChildren.removeAll( child );
  child->setParent( this );
  mChildren.insert( index, child );
}

void VlmDataItem::deleteChildItem( VlmDataItem *child )
{
  // delete what was removed, which a subclass may decide
  if ( VlmDataItem *removed = removeChildItem( child ) )
    removed->deleteLater();
}

VlmDataItem *VlmDataItem::removeChildItem( VlmDataItem *child )
{
  const int i = mChildren.indexOf( child );
  if ( !child || i < 0 )
    return nullptr;
  emit beginRemoveItems( this, i, i );
  mChildren.remove( i );
  emit endRemoveItems();
  child->setParent( nullptr );
  return child;
}

bool VlmDataItem::equal( const VlmDataItem *other )
{
  return other && other->type() == mType && other->path() == mPath;
}

QList<QAction *> VlmDataItem::actions( QWidget * )
{
  return QList<QAction *>();
}

QList<QMenu *> VlmDataItem::menus( QWidget * )
{
  return QList<QMenu *>();
}

bool VlmDataItem::handleDoubleClick()
{
  return false;
}

bool VlmDataItem::setCrs( const VlmCoordinateReferenceSystem & )
{
  return false;
}

bool VlmDataItem::rename( const QString & )
{
  return false;
}

int VlmDataItem::findItem( QVector<VlmDataItem *> items, VlmDataItem *item )
{
  for ( int i = 0; i < items.size(); ++i )
  {
    if ( items.at( i ) && item && items.at( i )->equal( item ) )
      return i;
  }
  return -1;
}

QIcon VlmDataItem::icon()
{
  if ( mIcon.isNull() && !mIconName.isEmpty() )
    return QIcon( mIconName );
  return mIcon;
}

void VlmDataItem::setName( const QString &name )
{
  mName = name;
  emit dataChanged( this );
}

QString VlmDataItem::pathComponent( const QString &component )
{
  return QString( component ).replace( QRegularExpression( QStringLiteral( "[\\\\/]" ) ), QStringLiteral( "|" ) );
}

QVariant VlmDataItem::sortKey() const
{
  return mSortKey.isValid() ? mSortKey : QVariant( name() );
}

void VlmDataItem::setSortKey( const QVariant &key )
{
  mSortKey = key;
}

void VlmDataItem::moveToThread( QThread *targetThread )
{
  for ( VlmDataItem *child : std::as_const( mChildren ) )
  {
    if ( child )
      child->moveToThread( targetThread );
  }
  QObject::moveToThread( targetThread );
}

void VlmDataItem::deleteLater( QVector<VlmDataItem *> &items )
{
  for ( VlmDataItem *item : std::as_const( items ) )
  {
    if ( item )
      item->deleteLater();
  }
  items.clear();
}

void VlmDataItem::insertChildItems( const QVector<VlmDataItem *> &items )
{
  // the items that can become children: not null, not children already, not listed twice,
  // neither this item nor one of its ancestors
  QVector<VlmDataItem *> fresh;
  QSet<VlmDataItem *> seen;
  for ( VlmDataItem *child : items )
  {
    if ( !child || seen.contains( child ) || mChildren.contains( child ) )
      continue;
    seen.insert( child );
    if ( isSelfOrAncestor( child ) )
      continue;
    // children created on another thread come to the parent's thread
    if ( child->thread() != thread() && child->thread() == QThread::currentThread() )
      child->moveToThread( thread() );
    fresh << child;
  }
  // the same order as adding them one by one: by name, a new item after the children of the
  // same name, items of one name in the order given
  std::stable_sort( fresh.begin(), fresh.end(), []( VlmDataItem * a, VlmDataItem * b )
  {
    return QString::localeAwareCompare( a->name(), b->name() ) < 0;
  } );
  // merged into the sorted children: each run of new items that lands between the same two
  // children is one insertion, so a view hears of a whole batch at once
  int at = 0;
  for ( int first = 0; first < fresh.size(); )
  {
    const QString name = fresh.at( first )->name();
    while ( at < mChildren.size() && QString::localeAwareCompare( mChildren.at( at )->name(), name ) <= 0 )
      ++at;
    int end = first + 1;
    if ( at == mChildren.size() )
      end = fresh.size();
    else
    {
      while ( end < fresh.size() && QString::localeAwareCompare( mChildren.at( at )->name(), fresh.at( end )->name() ) > 0 )
        ++end;
    }
    emit beginInsertItems( this, at, at + end - first - 1 );
    for ( int i = first; i < end; ++i )
      adoptChild( fresh.at( i ), at + i - first );
    emit endInsertItems();
    at += end - first;
    first = end;
  }
}

void VlmDataItem::populate( const QVector<VlmDataItem *> &children )
{
  // every item but this one and its ancestors becomes a child: none is left without an owner
  insertChildItems( children );
  setState( Populated );
}

void VlmDataItem::refresh( const QVector<VlmDataItem *> &children )
{
  // remove the children that are gone
  const QVector<VlmDataItem *> current = mChildren;
  for ( VlmDataItem *child : current )
  {
    if ( findItem( children, child ) < 0 )
      deleteChildItem( child );
  }
  // add the new ones, delete those already present; the new ones were made just now, so they
  // are not refreshed again
  QVector<VlmDataItem *> added;
  for ( VlmDataItem *child : children )
  {
    if ( !child )
      continue;
    if ( findItem( mChildren, child ) >= 0 )
    {
      delete child;
      continue;
    }
    added << child;
  }
  insertChildItems( added );
  setState( Populated );
}

void VlmDataItem::startPopulation( bool refresh )
{
  // one population at a time: one still running (the state was set back by hand) gives way
  if ( stopPopulation() )
    return;
  std::shared_ptr<VlmDataItemPopulation> p = population( this, true );
  {
    std::lock_guard<std::mutex> lock( p->mutex );
    p->running = true;
    p->cancelled = false;
    p->refresh = refresh;
  }
  mPopulating = true;
  setState( Populating );
  QThread *target = thread();
  QThreadPool::globalInstance()->start( [this, p, target]()
  {
    QVector<VlmDataItem *> children;
    if ( !populationCancelled() )
      children = createChildren();
    bool wanted = false;
    {
      std::lock_guard<std::mutex> lock( p->mutex );
      wanted = !p->cancelled;
    }
    if ( !wanted )
    {
      // deleted in the thread that made them, before anything else can see them
      qDeleteAll( children );
      children.clear();
    }
    for ( VlmDataItem *child : std::as_const( children ) )
    {
      if ( child && child->thread() == QThread::currentThread() )
        child->moveToThread( target );
    }
    {
      std::lock_guard<std::mutex> lock( p->mutex );
      // a population cancelled meanwhile leaves its result to the one who cancelled it
      p->result = children;
      if ( !p->cancelled )
      {
        p->hasResult = true;
        // posted before the item is told, so that a waiting destructor removes the event.
        // A functor is posted rather than a slot name: naming the slot would ask the item for
        // its meta-object, a virtual call, while the main thread may already be running the
        // destructors of the item's subclasses
        QMetaObject::invokeMethod( this, [this]() { childrenCreated(); }, Qt::QueuedConnection );
      }
      p->running = false;
    }
    p->done.notify_all();
  } );
}

void VlmDataItem::populate( bool foreground )
{
  if ( mState == Populated || mState == Populating )
    return;
  if ( foreground || ( capabilities2() & Fast ) )
  {
    // never beside a worker still creating children for this item
    if ( stopPopulation() )
      return;
    populate( createChildren() );
    return;
  }
  startPopulation( false );
}

void VlmDataItem::refresh()
{
  if ( mState == Populating )
    return;
  if ( capabilities2() & Fast )
  {
    if ( stopPopulation() )
      return;
    refresh( createChildren() );
    return;
  }
  startPopulation( true );
}

void VlmDataItem::childrenCreated()
{
  std::shared_ptr<VlmDataItemPopulation> p = population( this, false );
  if ( !p )
    return;
  QVector<VlmDataItem *> children;
  bool isRefresh = false;
  {
    std::lock_guard<std::mutex> lock( p->mutex );
    if ( p->running || !p->hasResult )
      return;
    children = p->result;
    p->result.clear();
    p->hasResult = false;
    isRefresh = p->refresh;
  }
  mPopulating = false;
  if ( mDeferredDelete )
  {
    qDeleteAll( children );
    QObject::deleteLater();
    return;
  }
  if ( isRefresh )
    refresh( children );
  else
    populate( children );
}

void VlmDataItem::depopulate()
{
  // a population still running would bring its children after this: it is cancelled, and
  // the item waits for its worker
  if ( stopPopulation() )
    return;
  const QVector<VlmDataItem *> children = mChildren;
  for ( VlmDataItem *child : children )
    deleteChildItem( child );
  setState( NotPopulated );
}

void VlmDataItem::refreshConnections()
{
  refresh();
  emit connectionsChanged();
}

void VlmDataItem::deleteLater()
{
  if ( mPopulating )
  {
    mDeferredDelete = true;
    return;
  }
  releaseOwner();
  if ( mParent )
  {
    // leave the parent's children so that the parent never deletes it a second time
    if ( mParent->mChildren.contains( this ) )
      mParent->removeChildItem( this );
    else
      setParent( nullptr );
  }
  const QVector<VlmDataItem *> children = mChildren;
  mChildren.clear();
  for ( VlmDataItem *child : children )
  {
    if ( !child )
      continue;
    child->mParent = nullptr;
    child->deleteLater();
  }
  QObject::deleteLater();
}

void VlmDataItem::updateIcon()
{
  emit dataChanged( this );
}
