/*
 * Forwards static Python calls to the one runner held in sInstance, which setInstance() must fill
 * first; until then run() and eval() log a warning and return false.
 */
#include "vlmpythonrunner.h"

#include "vlmlogger.h"

VlmPythonRunner *VlmPythonRunner::sInstance = nullptr;

bool VlmPythonRunner::isValid()
{
  return sInstance != nullptr;
}

bool VlmPythonRunner::run( const QString &command, const QString &messageOnError )
{
  if ( sInstance )
    return sInstance->runCommand( command, messageOnError );
  VlmLogger::warning( QStringLiteral( "Unable to run Python command: runner not available!" ) );
  return false;
}

bool VlmPythonRunner::eval( const QString &command, QString &result )
{
  if ( sInstance )
    return sInstance->evalCommand( command, result );
  VlmLogger::warning( QStringLiteral( "Unable to run Python command: runner not available!" ) );
  return false;
}

void VlmPythonRunner::setInstance( VlmPythonRunner *runner )
{
  // Setting the current runner again must not reach the delete below, which would leave sInstance
  // dangling.
  if ( runner == sInstance )
    return;
  VlmPythonRunner *previous = sInstance;
  sInstance = runner;
  delete previous;
}
