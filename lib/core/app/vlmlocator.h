#ifndef VLMLOCATOR_H
#define VLMLOCATOR_H

#include "velm_core.h"
#include "vlmlocatorcontext.h"
#include "vlmlocatorresult.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class QThreadPool;
class VlmFeedback;
class VlmLocatorFilter;

/**
 * Handles the management of VlmLocatorFilter objects and async collection of search
 * results from them.
 *
 * Each search runs on clones of the registered filters, in background threads (unless
 * a filter is flagged fast); results arrive through foundResult() on the locator's own
 * thread.
 */
class VELM_CORE_EXPORT VlmLocator : public QObject
{
    Q_OBJECT

  public:
    //! List of core filters (i.e. not plugin filters)
    static const QList<QString> CORE_FILTERS;

    //! Constructor for VlmLocator.
    VlmLocator( QObject *parent = nullptr );

    //! Destructor for VlmLocator. Destruction will block while any currently running
    //! query is terminated.
    ~VlmLocator() override;

    //! Registers a filter within the locator. Ownership of the filter is transferred to
    //! the locator.
    void registerFilter( VlmLocatorFilter *filter );

    //! Deregisters a filter from the locator and deletes it. Calling this will block
    //! whilst any currently running query is terminated.
    void deregisterFilter( VlmLocatorFilter *filter );

    //! Returns the list of filters registered in the locator, or the filters whose
    //! active prefix is \a prefix.
    QList<VlmLocatorFilter *> filters( const QString &prefix = QString() );

    //! Returns a map of prefix to filter, for all registered filters with valid
    //! prefixes.
    QMap<QString, VlmLocatorFilter *> prefixedFilters() const;

    /**
     * Triggers the background fetching of filter results for a specified search
     * \a string. The \a context argument encapsulates the context relating to the
     * search. If specified, the \a feedback object must exist for the lifetime of this
     * query. The foundResult() signal will be emitted for each individual result
     * encountered by the registered filters.
     */
    void fetchResults( const QString &string, const VlmLocatorContext &context, VlmFeedback *feedback = nullptr );

    //! Cancels any current running query, and blocks until query is completely
    //! canceled by all filters.
    void cancel();

    //! Triggers cancellation of any current running query without blocking. The query
    //! may take some time to cancel after calling this.
    void cancelWithoutBlocking();

    //! Returns true if a query is currently being executed by the locator.
    bool isRunning() const;

    //! Will call clearPreviousResults on all filters.
    void clearPreviousResults();

    /**
     * Cancels the running query of every locator of the process and waits until their
     * worker threads have finished. Called when the process shuts down, before the
     * interpreters that run filters go away.
     */
    static void shutdownAll();

  signals:
    //! Emitted whenever a filter encounters a matching \a result after the
    //! fetchResults() method is called.
    void foundResult( const VlmLocatorResult &result );

    //! Emitted when locator has finished a query, either as a result of successful
    //! completion or early cancellation.
    void finished();

  private:
    void workerFinished( VlmLocatorFilter *clone, int generation );
    void finishQuery();

    QList<VlmLocatorFilter *> mFilters;
    QThreadPool *mPool = nullptr;
    VlmFeedback *mOwnedFeedback = nullptr;
    QPointer<VlmFeedback> mFeedback;
    QSet<VlmLocatorFilter *> mActiveClones;
    bool mRunning = false;
    bool mCanceled = false;
    int mGeneration = 0;
};

#endif // VLMLOCATOR_H
