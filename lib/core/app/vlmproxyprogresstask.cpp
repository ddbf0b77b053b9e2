#include "vlmproxyprogresstask.h"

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
    mNotFinishedWaitCondition.wait( &mNotFinishedMutex );
  return mResult;
}

void VlmProxyProgressTask::setProxyProgress( double progress )
{
  setProgress( progress );
}

// The scoped holder needs the application's task manager; it lives with the holder's
// definition in vlmscopedproxyprogresstask.cpp.
