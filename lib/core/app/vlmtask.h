#ifndef VLMTASK_H
#define VLMTASK_H

#include "velm_core.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWaitCondition>
#include <atomic>

class VlmTaskManager;
class VlmMapLayer;

/**
 * Abstract base class for long running background tasks. Tasks can be controlled
 * directly, or added to a VlmTaskManager for automatic management.
 *
 * Derived classes implement the process they perform in the background in run(), which
 * the task manager calls on one of its worker threads; finished() is called on the main
 * thread once the task (and its sub-tasks) ended.
 */
class VELM_CORE_EXPORT VlmTask : public QObject
{
    Q_OBJECT

  public:
    //! Status of tasks.
    enum TaskStatus
    {
      Queued,     //!< Task is queued and has not begun
      OnHold,     //!< Task is queued but on hold and will not be started
      Running,    //!< Task is currently running
      Complete,   //!< Task successfully completed
      Terminated, //!< Task was terminated or errored
    };
    Q_ENUM( TaskStatus )

    //! Task flags.
    enum Flag
    {
      CanCancel = 1 << 1, //!< Task can be canceled
      AllFlags = CanCancel, //!< Task supports all flags
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    //! Controls how sub-tasks relate to their parent task.
    enum SubTaskDependency
    {
      SubTaskIndependent = 0, //!< Sub-task is independent of the parent, and can run before, after or at the same time as the parent.
      ParentDependsOnSubTask, //!< Sub-task must complete before parent can begin
    };

    //! Constructor for VlmTask.
    VlmTask( const QString &description = QString(), VlmTask::Flags flags = AllFlags );

    //! Deletes the task and the sub-tasks it still owns.
    ~VlmTask() override;

    //! Returns the flags associated with the task.
    Flags flags() const { return mFlags; }

    //! Returns true if the task can be canceled.
    bool canCancel() const { return mFlags & CanCancel; }

    //! Returns true if the task is active, ie it is not complete and has not been canceled.
    bool isActive() const { return mOverallStatus == Running; }

    //! Returns the current task status.
    TaskStatus status() const { return static_cast<TaskStatus>( mOverallStatus.load() ); }

    //! Returns the task's description.
    QString description() const { return mDescription; }

    //! Returns the task's progress (between 0.0 and 100.0)
    double progress() const { return mTotalProgress; }

    //! Returns the elapsed time since the task commenced, in milliseconds, or 0 if the
    //! task has not begun.
    qint64 elapsedTime() const;

    /**
     * Notifies the task that it should terminate. Calling this is not guaranteed to
     * immediately end the task, rather it sets the isCanceled() flag which task
     * subclasses can check and terminate their operations at an appropriate time. Any
     * sub-tasks owned by this task will also be canceled. A task that has not begun is
     * terminated at once.
     */
    virtual void cancel();

    /**
     * Places the task on hold. If the task in not queued (ie it is already running or
     * has finished) then calling this has no effect.
     */
    void hold();

    //! Releases the task from being held. For tasks which are not currently on hold
    //! this has no effect.
    void unhold();

    /**
     * Adds a subtask to this task. Subtasks allow a single task to be created which
     * consists of multiple smaller tasks. The task takes ownership of \a subTask. The
     * \a dependencies list gives tasks that must complete before the sub-task starts;
     * with \a subTaskDependency set to ParentDependsOnSubTask the parent task starts only
     * after the sub-task completed. Sub-tasks can only be added before the task is added
     * to a task manager.
     */
    void addSubTask( VlmTask *subTask, const QList<VlmTask *> &dependencies = QList<VlmTask *>(),
                     SubTaskDependency subTaskDependency = SubTaskIndependent );

    /**
     * Blocks the current thread until the task finishes or a maximum of \a timeout
     * milliseconds. If \a timeout is 0 or negative the wait is unbounded. Returns true if
     * the task finished within the time.
     */
    bool waitForFinished( int timeout = 30000 );

    //! Sets a list of layers on which the task depends. The task will automatically be
    //! canceled if any of these layers are about to be removed. The task does not own
    //! the layers.
    void setDependentLayers( const QList<VlmMapLayer *> &dependentLayers );

    //! Returns the list of layers on which the task depends (layers deleted meanwhile
    //! are left out).
    QList<VlmMapLayer *> dependentLayers() const;

  signals:
    //! Emitted when the task's progress changes, with the overall progress of the task
    //! and its sub-tasks.
    void progressChanged( double progress );

    //! Emitted when the task's status changes.
    void statusChanged( int status );

    //! Emitted when the task begins.
    void begun();

    //! Emitted when the task is complete.
    void taskCompleted();

    //! Emitted when the task is terminated or errored.
    void taskTerminated();

  protected:
    /**
     * Performs the task's operation. This method will be called when the task commences
     * (ie via calling start()), and subclasses should implement the operation they wish
     * to perform in the background within this method. Returns true if the task
     * completed successfully, false if it failed or was canceled.
     */
    virtual bool run() = 0;

    /**
     * If the task is managed by a VlmTaskManager, this will be called after the task has
     * finished (whether through successful completion or via early termination). The
     * \a result argument is true if the task completed successfully. This method is
     * always called from the main thread.
     */
    virtual void finished( bool result ) { Q_UNUSED( result ) }

    //! Will return true if task should terminate ASAP.
    bool isCanceled() const { return mShouldTerminate; }

    //! Sets the task's current progress. The \a progress argument is a percentage
    //! between 0.0 and 100.0.
    void setProgress( double progress );

  private:
    struct SubTask
    {
      VlmTask *task = nullptr;
      QList<VlmTask *> dependencies;
      SubTaskDependency dependency = SubTaskIndependent;
    };

    // Called by the manager's worker: runs the task if it is still queued. Returns false
    // when the task was not in a state to start (held) and must be queued again.
    bool start();

    // Terminates a task that did not begin and sets the cancel flag of a running one,
    // with its sub-tasks. Returns true if a task that did not begin was terminated.
    bool cancelInternal();
    void setOwnStatus( TaskStatus status );
    void updateOverallStatus();
    void updateTotalProgress();
    bool isFinal() const;

    QString mDescription;
    Flags mFlags;
    std::atomic<int> mStatus { Queued };
    std::atomic<int> mOverallStatus { Queued };
    std::atomic<bool> mShouldTerminate { false };
    std::atomic<double> mProgress { 0.0 };
    std::atomic<double> mTotalProgress { 0.0 };
    std::atomic<bool> mStarted { false };
    // Threads inside waitForFinished(): the manager does not delete the task under them.
    std::atomic<int> mWaiters { 0 };
    QElapsedTimer mElapsedTime;

    mutable QMutex mStateMutex;
    QWaitCondition mFinishedCondition;

    QList<SubTask> mSubTasks;
    VlmTask *mParentTask = nullptr;
    QList<QPointer<VlmMapLayer>> mDependentLayers;
    bool mManaged = false;
    // The manager that runs the task and the task's identifier there. The manager hears of
    // status and progress changes and of the task's deletion through these rather than
    // through connections to the task's signals: connecting to and disconnecting from a
    // task that Python subclassed asks Python each time (connectNotify, disconnectNotify),
    // which costs an interpreter lock round trip per task on the main thread.
    std::atomic<VlmTaskManager *> mManager { nullptr };
    qint64 mManagerId = 0;

    // Emits statusChanged, updates the overall status (with its signals) and then tells the
    // manager, if any.
    void reportStatus( int status );

    // The end of a run (the final progress and status of the task a worker ran) reaches the
    // manager with the worker's notice that the run ended, in one event instead of three.
    // Written and read by that worker only, between the end of run() and the notice.
    int mEndStatus = -1;
    double mEndProgress = 0.0;
    bool mEndProgressSet = false;
    // Hands the kept end reports over and stops keeping them.
    void takeEndReports( int &status, double &progress, bool &progressSet );

    friend class VlmTaskManager;
    friend class VlmTaskRunnable;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmTask::Flags )

#endif // VLMTASK_H
