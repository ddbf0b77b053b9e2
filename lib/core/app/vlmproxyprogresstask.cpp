#include "vlmproxyprogresstask.h"

#include "vlmapplication.h"
#include "vlmtaskmanager.h"

#include <QMutexLocker>

VlmProxyProgressTask::VlmProxyProgressTask( const QString &description )
  : VlmTask( description, VlmTask::Flags() )
{
}

void VlmProxyProgressTask::finalize( bool result )
{
  QMutexLocker locker( &mNotFinishedMutex );
  mAlreadyFinished = true;
  mResult = result;
  mNotFinishedWaitCondition.wakeAll();
}

bool VlmProxyProgressTask::run()
{
  QMutexLocker locker( &mNotFinishedMutex );
  while ( !mAlreadyFinished )
  {
    // A proxy task that is never finalized must not keep its manager (and the process,
    // which joins the workers when it shuts down) waiting for ever: once canceled it ends.
    if ( isCanceled() )
      return false;
    mNotFinishedWaitCondition.wait( &mNotFinishedMutex, 100 );
  }
  return mResult;
}

void VlmProxyProgressTask::setProxyProgress( double progress )
{
  setProgress( progress );
}

VlmScopedProxyProgressTask::VlmScopedProxyProgressTask( const QString &description )
  : mTask( new VlmProxyProgressTask( description ) )
{
  VlmApplication::taskManager()->addTask( mTask.data() );
}

VlmScopedProxyProgressTask::~VlmScopedProxyProgressTask()
{
  if ( mTask )
    mTask->finalize( true );
}

void VlmScopedProxyProgressTask::setProgress( double progress )
{
  if ( mTask )
    mTask->setProxyProgress( progress );
}
