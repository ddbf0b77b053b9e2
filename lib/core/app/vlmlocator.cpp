/*
 * Runs a search string against the registered filters and gathers the results on the locator's
 * thread. fetchResults() picks the filters, clones and prepares them, then searches the fast ones
 * at once and the others in mPool. Results and end notices come back as queued calls marked with
 * mGeneration, so that those of a replaced query are ignored. workerFinished() deletes each clone
 * as it ends, and the last one leads to finishQuery(). cancel() instead waits for the workers and
 * deletes the remaining clones together.
 */
#include "vlmlocator.h"

#include "vlmfeedback.h"
#include "vlmlocatorfilter.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <functional>
#include <QThreadPool>

const QList<QString> VlmLocator::CORE_FILTERS = QList<QString>()
    << QStringLiteral( "actions" )
    << QStringLiteral( "processing_alg" )
    << QStringLiteral( "layertree" )
    << QStringLiteral( "layouts" )
    << QStringLiteral( "features" )
    << QStringLiteral( "allfeatures" )
    << QStringLiteral( "calculator" )
    << QStringLiteral( "bookmarks" )
    << QStringLiteral( "optionpages" )
    << QStringLiteral( "edit_features" )
    << QStringLiteral( "goto" );

// Every live locator, so that the process can stop their searches before it shuts down.
static QMutex sLocatorsMutex;
static QSet<VlmLocator *> sLocators;

namespace
{
  // Runs one clone's search on a worker thread, then tells the locator.
  class LocatorRunnable : public QRunnable
  {
    public:
      LocatorRunnable( VlmLocatorFilter *clone, const QString &string, const VlmLocatorContext &context,
                       VlmFeedback *feedback, std::function<void()> done )
        : mClone( clone )
        , mString( string )
        , mContext( context )
        , mFeedback( feedback )
        , mDone( std::move( done ) )
      {
        // The pool deletes the runnable after run(); the clone and the feedback are not the
        // runnable's to delete.
        setAutoDelete( true );
      }

      void run() override
      {
        // No exception may leave run(), and the notices below must still go out, or the query
        // would never count as finished.
        try
        {
          mClone->fetchResults( mString, mContext, mFeedback );
        }
        catch ( ... )
        {
          // a failed search ends like a finished one
        }
        // Comes before mDone(), which lets the locator's thread delete the clone; mClone must not
        // be touched after that.
        emit mClone->finished();
        mDone();
      }

    private:
      VlmLocatorFilter *mClone = nullptr;
      QString mString;
      VlmLocatorContext mContext;
      VlmFeedback *mFeedback = nullptr;
      std::function<void()> mDone;
  };
} // namespace

VlmLocator::VlmLocator( QObject *parent )
  : QObject( parent )
  , mPool( new QThreadPool( this ) )
{
  // Queued connections can carry a result between threads only if its type is registered.
  qRegisterMetaType<VlmLocatorResult>( "VlmLocatorResult" );
  QMutexLocker locker( &sLocatorsMutex );
  sLocators.insert( this );
}

VlmLocator::~VlmLocator()
{
  {
    // Held only for the removal, so that the lock is free again while cancel() waits for the
    // workers.
    QMutexLocker locker( &sLocatorsMutex );
    sLocators.remove( this );
  }
  cancel();
  const QList<VlmLocatorFilter *> filters = mFilters;
  mFilters.clear();
  for ( VlmLocatorFilter *filter : filters )
  {
    disconnect( filter, &QObject::destroyed, this, nullptr );
    delete filter;
  }
  // Workers hold a plain pointer to this object, so it goes only after cancel() has waited for
  // them.
  delete mOwnedFeedback;
}

void VlmLocator::registerFilter( VlmLocatorFilter *filter )
{
  if ( !filter || mFilters.contains( filter ) )
    return;
  mFilters.append( filter );
  filter->setParent( this );
  // A filter deleted by someone else (its Python owner, say) leaves the locator's list.
  connect( filter, &QObject::destroyed, this, [this, filter] { mFilters.removeAll( filter ); } );

  // Prefixes shorter than three characters are reserved for the core filters.
  const QString prefix = filter->prefix();
  // For example, a plugin filter with the prefix "ab" gets no active prefix, while one with "abc"
  // keeps it. The "goto" filter keeps a prefix of any length.
  if ( CORE_FILTERS.contains( filter->name() ) || prefix.length() >= 3 )
    filter->setActivePrefix( prefix );
  else
    filter->setActivePrefix( QString() );
}

void VlmLocator::deregisterFilter( VlmLocatorFilter *filter )
{
  if ( !filter || !mFilters.contains( filter ) )
    return;
  // A worker may be searching on a clone of this filter, so the query ends before the filter is
  // deleted.
  cancel();
  mFilters.removeAll( filter );
  disconnect( filter, &QObject::destroyed, this, nullptr );
  delete filter;
}

QList<VlmLocatorFilter *> VlmLocator::filters( const QString &prefix )
{
  if ( prefix.isEmpty() )
    return mFilters;

  QList<VlmLocatorFilter *> filters;
  for ( VlmLocatorFilter *filter : std::as_const( mFilters ) )
  {
    // Disabled filters are returned too, unlike in prefixedFilters().
    if ( !filter->activePrefix().isEmpty() && filter->activePrefix().compare( prefix, Qt::CaseInsensitive ) == 0 )
      filters << filter;
  }
  return filters;
}

QMap<QString, VlmLocatorFilter *> VlmLocator::prefixedFilters() const
{
  QMap<QString, VlmLocatorFilter *> filters;
  for ( VlmLocatorFilter *filter : std::as_const( mFilters ) )
  {
    // When filters share a prefix, the one registered last replaces the others in the map.
    if ( !filter->activePrefix().isEmpty() && filter->enabled() )
      filters.insert( filter->activePrefix(), filter );
  }
  return filters;
}

void VlmLocator::fetchResults( const QString &string, const VlmLocatorContext &c, VlmFeedback *feedback )
{
  // A copy, because usingPrefix may be set below.
  VlmLocatorContext context( c );

  // A new query replaces the running one.
  if ( mRunning )
    cancel();

  // If a query was replaced, cancel() has already emitted finished() for it. The new number makes
  // calls still queued from earlier queries stale.
  ++mGeneration;
  mCanceled = false;

  delete mOwnedFeedback;
  mOwnedFeedback = nullptr;
  if ( feedback )
    mFeedback = feedback;
  else
  {
    mOwnedFeedback = new VlmFeedback();
    mFeedback = mOwnedFeedback;
  }

  // A leading registered prefix followed by a space restricts the search to its filters.
  QList<VlmLocatorFilter *> activeFilters;
  QString searchString = string;
  const int separator = string.indexOf( ' ' );
  // A space at the very start, or none at all, means that there is no prefix.
  if ( separator > 0 )
  {
    const QString prefix = string.left( separator );
    for ( VlmLocatorFilter *filter : std::as_const( mFilters ) )
    {
      if ( filter->enabled() && !filter->activePrefix().isEmpty() && filter->activePrefix().compare( prefix, Qt::CaseInsensitive ) == 0 )
        activeFilters << filter;
    }
  }
  if ( !activeFilters.isEmpty() )
  {
    // With an active prefix "abc", "abc road" has its separator at 3 and searches for "road". If
    // no enabled filter matches the first word, the whole string is searched.
    searchString = string.mid( separator + 1 );
    context.usingPrefix = true;
  }
  else
  {
    for ( VlmLocatorFilter *filter : std::as_const( mFilters ) )
    {
      if ( filter->enabled() && filter->useWithoutPrefix() )
        activeFilters << filter;
    }
  }

  mRunning = true;
  const int generation = mGeneration;
  QList<QPair<VlmLocatorFilter *, bool>> clones;
  for ( VlmLocatorFilter *filter : std::as_const( activeFilters ) )
  {
    filter->clearPreviousResults();
    VlmLocatorFilter *clone = filter->clone();
    if ( !clone )
      continue;

    // Results are delivered on the locator's thread, marked with the registered
    // filter, and dropped once the query was replaced or canceled.
    connect( clone, &VlmLocatorFilter::resultFetched, this, [this, filter, generation]( const VlmLocatorResult &result ) {
      if ( generation != mGeneration || mCanceled || !mFilters.contains( filter ) )
        return;
      VlmLocatorResult res( result );
      res.filter = filter;
      emit foundResult( res );
    }, Qt::QueuedConnection );

    // Every clone is prepared on this thread and listed as active before the first search starts.
    clone->prepare( searchString, context );
    mActiveClones.insert( clone );
    clones << qMakePair( clone, static_cast<bool>( clone->flags() & VlmLocatorFilter::FlagFast ) );
  }

  VlmFeedback *queryFeedback = mFeedback.data();
  for ( const auto &entry : std::as_const( clones ) )
  {
    VlmLocatorFilter *clone = entry.first;
    if ( entry.second )
    {
      // Fast filters search on this thread.
      clone->fetchResults( searchString, context, queryFeedback );
      emit clone->finished();
      // Queued behind the results just emitted, so that they are delivered before finished() can
      // follow.
      QMetaObject::invokeMethod( this, [this, clone, generation] { workerFinished( clone, generation ); }, Qt::QueuedConnection );
    }
    else
    {
      mPool->start( new LocatorRunnable( clone, searchString, context, queryFeedback, [this, clone, generation] {
        QMetaObject::invokeMethod( this, [this, clone, generation] { workerFinished( clone, generation ); }, Qt::QueuedConnection );
      } ) );
    }
  }

  // With no clone at all no end notice would come, so the query is ended here, but only after
  // fetchResults() has returned.
  if ( mActiveClones.isEmpty() )
    QMetaObject::invokeMethod( this, [this, generation] {
      if ( generation == mGeneration && mRunning && mActiveClones.isEmpty() )
        finishQuery();
    }, Qt::QueuedConnection );
}

void VlmLocator::workerFinished( VlmLocatorFilter *clone, int generation )
{
  // A blocking cancel already deleted the clones of its query (and a new clone may
  // have been given the same address since).
  if ( generation != mGeneration || !mActiveClones.remove( clone ) )
    return;
  delete clone;
  // This also ends a query stopped by cancelWithoutBlocking(), once its last clone is done.
  if ( mActiveClones.isEmpty() && mRunning )
    finishQuery();
}

void VlmLocator::finishQuery()
{
  // Cleared before the signal, so that a slot of finished() sees the locator idle and can start a
  // new query.
  mRunning = false;
  emit finished();
}

void VlmLocator::cancel()
{
  if ( !mRunning )
    return;
  mCanceled = true;
  if ( mFeedback )
    mFeedback->cancel();
  // How long this blocks depends on how soon the running filters react to the canceled feedback.
  mPool->waitForDone();

  // Every worker is done: the clones go now, and the queued notices of their end find
  // nothing left to do.
  const QSet<VlmLocatorFilter *> clones = mActiveClones;
  mActiveClones.clear();
  qDeleteAll( clones );
  // The next query resets mCanceled, so the number must change as well. Canceling query 5 leaves 6
  // and the next runs as 7; queued calls marked 5 match neither.
  ++mGeneration;
  finishQuery();
}

void VlmLocator::shutdownAll()
{
  QList<VlmLocator *> locators;
  {
    QMutexLocker locker( &sLocatorsMutex );
    // A snapshot, so that the lock is not held while waiting for workers. Each locator is looked
    // up again below, since it may have been destroyed in the meantime.
    locators = sLocators.values();
  }
  for ( VlmLocator *locator : std::as_const( locators ) )
  {
    {
      QMutexLocker locker( &sLocatorsMutex );
      if ( !sLocators.contains( locator ) )
        continue;
    }
    if ( locator->mFeedback )
      locator->mFeedback->cancel();
    locator->mCanceled = true;
    // Clones are not deleted here and mRunning stays as it is; queued notices or the destructor
    // finish that work.
    locator->mPool->waitForDone();
  }
}

void VlmLocator::cancelWithoutBlocking()
{
  if ( !mRunning )
    return;
  // From here on results are dropped, but mRunning stays true until workerFinished() has seen the
  // last clone end.
  mCanceled = true;
  if ( mFeedback )
    mFeedback->cancel();
}

bool VlmLocator::isRunning() const
{
  return mRunning;
}

void VlmLocator::clearPreviousResults()
{
  // Reaches the registered filters only, not the clones of a running query.
  for ( VlmLocatorFilter *filter : std::as_const( mFilters ) )
    filter->clearPreviousResults();
}
