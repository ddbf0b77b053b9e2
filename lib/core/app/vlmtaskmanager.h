#ifndef VLMTASKMANAGER_H
#define VLMTASKMANAGER_H

#include "velm_core.h"
#include "vlmtask.h"

#include <QList>
#include <QMap>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class QThreadPool;
class VlmTaskRunnable;
class VlmMapLayer;

/**
 * Task manager for managing a set of long-running VlmTask tasks. This class can be
 * created directly, or accessed via VlmApplication::taskManager().
 *
 * Tasks run on the manager's own worker threads. Tasks that depend on other tasks start
 * once those completed and are canceled when one of them was terminated. The manager's
 * signals are emitted on the thread the manager lives in (the main thread).
 */
class VELM_CORE_EXPORT VlmTaskManager : public QObject
{
    Q_OBJECT

  public:
    //! Constructor for VlmTaskManager.
    VlmTaskManager( QObject *parent = nullptr );

    //! Cancels every task, waits for the running ones and deletes them all.
    ~VlmTaskManager() override;

    //! Definition of a task for inclusion in the manager.
    struct TaskDefinition
    {
        //! Constructor for TaskDefinition. Ownership of the task is not transferred to
        //! the definition.
        explicit TaskDefinition( VlmTask *task, const QList<VlmTask *> &dependentTasks = QList<VlmTask *>() )
          : task( task )
          , dependentTasks( dependentTasks )
        {}

        //! Task
        VlmTask *task = nullptr;

        /**
         * List of dependent tasks which must be completed before task can run. If any
         * dependent tasks are terminated, this task will also be canceled. Dependent
         * tasks must be added to the manager first.
         */
        QList<VlmTask *> dependentTasks;
    };

    /**
     * Adds a task to the manager. Ownership of the task is transferred to the manager,
     * and the task manager will be responsible for starting the task. The \a priority
     * argument can be used to control the run queue's order of execution, with larger
     * numbers taking precedence over lower priority numbers. Returns the unique task ID
     * for the task, or 0 if the task could not be added.
     */
    qint64 addTask( VlmTask *task, int priority = 0 );

    /**
     * Adds a task to the manager, using a full task definition (including dependency
     * handling). Ownership of the task is transferred to the manager, and the task
     * manager will be responsible for starting the task. Returns the unique task ID for
     * the task, or 0 if the task could not be added.
     */
    qint64 addTask( const TaskDefinition &task, int priority = 0 );

    //! Returns the task with matching ID, or nullptr if no task with that ID exists.
    VlmTask *task( qint64 id ) const;

    //! Returns all tasks tracked by the manager.
    QList<VlmTask *> tasks() const;

    //! Returns the number of tasks tracked by the manager.
    int count() const;

    //! Returns the unique task ID corresponding to a task managed by the class, or -1 if
    //! the task was not found.
    qint64 taskId( VlmTask *task ) const;

    //! Instructs all tasks tracked by the manager to terminate.
    void cancelAll();

    //! Returns true if all dependencies for the specified task are satisfied.
    bool dependenciesSatisfied( qint64 taskId ) const;

    //! Returns the set of map layers on which the task with the specified ID depends.
    QList<VlmMapLayer *> dependentLayers( qint64 taskId ) const;

    //! Returns a list of layers on which the task with the specified ID depends.
    QList<VlmTask *> tasksDependentOnLayer( VlmMapLayer *layer ) const;

    //! Returns a list of the active (queued or running) tasks.
    QList<VlmTask *> activeTasks() const;

    //! Returns the number of active (queued or running) tasks.
    int countActiveTasks() const;

    /**
     * Cancels the tasks of every task manager of the process and waits until their
     * worker threads have finished; no new task starts afterwards. Called when the
     * process shuts down, before the interpreters that run tasks go away.
     */
    static void shutdownAll();

    /**
     * Called by a binding's run() of a task on a worker thread once it got what it needed to
     * begin (a script interpreter's lock): the manager measures the task's running time from
     * here, so that waiting for that lock does not make short tasks look long.
     */
    static void workerRunBegins();

  public slots:

    //! Triggers a task, e.g. as a result of a GUI interaction.
    void triggerTask( VlmTask *task );

  signals:
    //! Will be emitted when a task reports a progress change.
    void progressChanged( long taskId, double progress );

    //! Will be emitted when only a single task remains to complete and that task has
    //! reported a progress change.
    void finalTaskProgressChanged( double progress );

    //! Will be emitted when a task reports a status change.
    void statusChanged( long taskId, int status );

    //! Emitted when a new task has been added to the manager.
    void taskAdded( long taskId );

    //! Emitted when a task is about to be deleted.
    void taskAboutToBeDeleted( long taskId );

    //! Emitted when all tasks are complete.
    void allTasksFinished();

    //! Emitted when the number of active tasks changes.
    void countActiveTasksChanged( int count );

    //! Emitted when a task is triggered.
    void taskTriggered( VlmTask *task );

  private:
    struct TaskInfo
    {
      VlmTask *task = nullptr;
      int priority = 0;
      bool subTask = false;
      bool inFlight = false;
      // Set when the manager's thread has received the event of the task's own final
      // status. The thread that ended the task posts it after the task's final signals, so
      // the slots queued for those signals on this thread have run by then.
      bool finalReported = false;
      // Cancels of the task under way outside the mutex (a dependency failed): the task's
      // tree is not deleted before they have returned.
      int cancelling = 0;
      qint64 parentId = 0;
      QList<qint64> dependencies;
      QList<qint64> children;
    };

    qint64 registerTask( VlmTask *task, int priority, bool subTask, const QList<qint64> &dependencies );
    void processQueue( const QList<qint64> &only = QList<qint64>() );
    void scheduleActiveCountNotification();
    void runnableFinished( qint64 id, VlmTask *task );
    // Worker threads: the ready queue is the manager's own. A worker runs ready tasks one
    // after the other until the queue is empty; another worker is started only when none
    // runs, or, tasks waiting, when the recent tasks ran long or every running worker has
    // been busy with its current task for a while. Short tasks added one after the other therefore need no wake-up
    // of a thread per task, and do not spread over threads that would only take turns
    // at shared locks (the interpreter lock of Python tasks among them).
    void enqueueReady( qint64 id, int priority );
    bool takeReady( VlmTaskRunnable *runner, qint64 &id, VlmTask *&task );
    bool retireWorker( VlmTaskRunnable *runner );
    void startWorker();
    void watchWorkers();
    void stopWatchdog();
    void taskStatusChanged( qint64 id, int status );
    void taskProgressChanged( qint64 id, double progress );
    // Called by a task on the thread that changed it: queue the change for the manager's
    // own thread, by identifier, so that an event that arrives after the task was deleted
    // finds nothing and is dropped.
    void postTaskStatus( qint64 id, int status );
    void postTaskProgress( qint64 id, double progress );
    void cleanupFinishedTasks();
    void notifyActiveCount();
    void layerWillBeDeleted( VlmMapLayer *layer );
    bool treeInFlight( qint64 id ) const;
    qint64 topLevelId( qint64 id ) const;
    void forgetTask( qint64 id );
    void collectTree( qint64 id, QList<qint64> &ids ) const;
    void shutdown();

    mutable QRecursiveMutex mMutex;
    QMap<qint64, TaskInfo> mTasks;
    QHash<VlmTask *, qint64> mIds;
    QSet<qint64> mTerminated;
    // Tasks not handed to a worker yet (the queue), and top-level tasks that may have
    // finished: the bookkeeping only looks at these, not at every task.
    QMap<qint64, bool> mWaiting;
    QSet<qint64> mCleanupCandidates;
    QSet<VlmMapLayer *> mWatchedLayers;
    qint64 mNextId = 1;
    int mLastActiveCount = 0;
    std::atomic<bool> mShuttingDown { false };
    bool mActiveCountPending = false;
    QThreadPool *mPool = nullptr;

    // Ready tasks by priority (highest first), first come first served within one.
    std::map<int, std::deque<qint64>, std::greater<int>> mReady;
    int mWorkers = 0;
    // The running workers, each with the time it took its current task.
    QList<VlmTaskRunnable *> mRunners;
    // Running time of the recent tasks (a moving average, microseconds).
    double mAverageRun = 0.0;
    bool longTasks() const;
    bool runnerIdle() const;
    std::atomic<int> mReadyCount { 0 };
    std::thread mWatchdog;
    std::mutex mWatchMutex;
    std::condition_variable mWatchCondition;
    bool mWatchStop = false;
    bool mWatchIdle = false;

    friend class VlmTask;
    friend class VlmTaskRunnable;
};

#endif // VLMTASKMANAGER_H
