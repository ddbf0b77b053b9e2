#ifndef VLMPROXYPROGRESSTASK_H
#define VLMPROXYPROGRESSTASK_H

#include "velm_core.h"
#include "vlmtask.h"

#include <QMutex>
#include <QPointer>
#include <QWaitCondition>

/**
 * A VlmTask shell which proxies progress reports.
 *
 * Simple task shell which runs until finalized and reports progress only. This is
 * usually used to expose a blocking operation's progress via task manager
 * notifications.
 */
class VELM_CORE_EXPORT VlmProxyProgressTask : public VlmTask
{
    Q_OBJECT

  public:
    //! Constructor for VlmProxyProgressTask, with the specified \a description.
    VlmProxyProgressTask( const QString &description );

    //! Finalizes the task, with the specified \a result. This should be called when the
    //! operation being proxied has completed, to remove this proxy task from the task
    //! manager.
    void finalize( bool result );

    //! Blocks until finalize() is called and returns the result given to it.
    bool run() override;

    //! Sets the \a progress (from 0 to 100) for the proxied operation.
    void setProxyProgress( double progress );

  private:
    QWaitCondition mNotFinishedWaitCondition;
    QMutex mNotFinishedMutex;
    bool mAlreadyFinished = false;
    bool mResult = true;
};

/**
 * Scoped VlmProxyProgressTask, which automatically adds the proxy task to the
 * application task manager on construction and finalizes the task when it goes out of
 * scope.
 */
class VELM_CORE_EXPORT VlmScopedProxyProgressTask
{
  public:
    //! Constructor for VlmScopedProxyProgressTask, with the specified \a description.
    VlmScopedProxyProgressTask( const QString &description );

    //! Creates a holder of the same proxy task as \a other.
    VlmScopedProxyProgressTask( const VlmScopedProxyProgressTask &other ) = default;

    //! Finalizes the task.
    ~VlmScopedProxyProgressTask();

    //! Sets the \a progress (from 0 to 100) for the proxied operation.
    void setProgress( double progress );

  private:
    // Guarded: a copy of the holder may outlive the task, which the manager deletes once
    // it has been finalized.
    QPointer<VlmProxyProgressTask> mTask;
};

#endif // VLMPROXYPROGRESSTASK_H
