/*
 * Launches a command either detached or through a QProcess whose signals feed the message log and
 * the collected output. Both constructors lead straight into startProcess(), and the ways a run
 * can end meet in finish(). A runner that nobody holds is then scheduled for deletion; a held one
 * needs both finish() and releaseFromCaller(), in either order. Deletion goes through
 * deleteLater(), so it depends on a running event loop.
 */
#include "vlmrunprocess.h"
#include "vlmaction.h"
#include "vlmmessagelog.h"

VlmRunProcess::VlmRunProcess( const QString &action, bool capture, bool held )
  : mHeld( held )
{
  // only splitting: the command text has no templates left to fill in
  startProcess( VlmAction::commandArguments( action, nullptr ), capture );
}

VlmRunProcess::VlmRunProcess( const QStringList &arguments, bool capture )
{
  startProcess( arguments, capture );
}

VlmRunProcess::~VlmRunProcess()
{
  if ( mProcess && mProcess->state() != QProcess::NotRunning )
  {
    // Disconnected before the kill, since waiting can emit finished() and would call processExit()
    // on an object under destruction.
    mProcess->disconnect( this );
    mProcess->kill();
    mProcess->waitForFinished( 1000 );
  }
  delete mProcess;
}

void VlmRunProcess::report( const QString &text, bool error )
{
  VlmMessageLog::logMessage( text, QStringLiteral( "Run process" ), error ? Velm::Warning : Velm::Info, false );
}

void VlmRunProcess::startProcess( const QStringList &arguments, bool capture )
{
  mCommand = arguments.join( ' ' );
  if ( arguments.isEmpty() )
  {
    report( tr( "No command to run" ), true );
    finish();
    return;
  }
  const QString program = arguments.first();
  const QStringList args = arguments.mid( 1 );
  if ( !capture )
  {
    if ( !QProcess::startDetached( program, args ) )
      report( tr( "Unable to run command %1" ).arg( mCommand ), true );
    // A detached program is not followed, so the run counts as finished once the launch was tried.
    finish();
    return;
  }
  // Created without a parent: the destructor deletes it, unless dialogGone() has let go of it
  // first.
  mProcess = new QProcess();
  // Connected before start(), so that a failure to start is not missed.
  connect( mProcess, &QProcess::errorOccurred, this, &VlmRunProcess::processError );
  connect( mProcess, qOverload<int, QProcess::ExitStatus>( &QProcess::finished ), this, &VlmRunProcess::processExit );
  connect( mProcess, &QProcess::readyReadStandardOutput, this, &VlmRunProcess::stdoutAvailable );
  connect( mProcess, &QProcess::readyReadStandardError, this, &VlmRunProcess::stderrAvailable );
  mProcess->start( program, args );
}

void VlmRunProcess::stdoutAvailable()
{
  if ( !mProcess )
    return;
  const QString text = QString::fromLocal8Bit( mProcess->readAllStandardOutput() );
  if ( text.isEmpty() )
    return;
  mOutput += text;
  report( text );
}

void VlmRunProcess::stderrAvailable()
{
  if ( !mProcess )
    return;
  const QString text = QString::fromLocal8Bit( mProcess->readAllStandardError() );
  if ( text.isEmpty() )
    return;
  mOutput += text;
  report( text, true );
}

void VlmRunProcess::processError( QProcess::ProcessError err )
{
  // Only a failed start ends the run here, because QProcess then emits no finished(). A crash is
  // followed by finished() and is reported once, by processExit().
  if ( err == QProcess::FailedToStart )
  {
    report( tr( "Unable to run command %1" ).arg( mCommand ), true );
    finish();
  }
}

void VlmRunProcess::processExit( int exitCode, QProcess::ExitStatus status )
{
  // Drains what is still buffered, so that the output is complete and logged ahead of the exit
  // message.
  stdoutAvailable();
  stderrAvailable();
  report( status == QProcess::NormalExit ? tr( "Command %1 exited with code %2" ).arg( mCommand ).arg( exitCode )
          : tr( "Command %1 crashed" ).arg( mCommand ), status != QProcess::NormalExit || exitCode != 0 );
  finish();
}

void VlmRunProcess::dialogGone()
{
  // nobody shows the output any more: the process is left to run, the runner goes
  if ( mProcess )
  {
    mProcess->disconnect( this );
    mProcess->setParent( nullptr );
    // the process object lives until its program ends
    connect( mProcess, qOverload<int, QProcess::ExitStatus>( &QProcess::finished ), mProcess, &QObject::deleteLater );
    // A null pointer keeps the destructor from killing the program that was left running.
    mProcess = nullptr;
  }
  finish();
}

void VlmRunProcess::finish()
{
  if ( mFinished )
    return;
  mFinished = true;
  // Deferred because finish() can run inside the constructor, for instance on an empty command, or
  // inside a signal from mProcess.
  if ( !mHeld )
    deleteLater();
}

void VlmRunProcess::releaseFromCaller()
{
  if ( !mHeld )
    return;
  mHeld = false;
  // If the process is still running nothing is deleted yet; with mHeld now false, finish() will do
  // it.
  if ( mFinished )
    deleteLater();
}
