/*
 * Runs the virtual processAlgorithm() either behind a catch that turns a VlmProcessingException
 * into a false return and a message, or bare, and throws two kinds of exception on demand.
 */
#include "vlmprocessinghookprobe.h"

#include <stdexcept>

QVariantMap VlmProcessingHookProbe::processAlgorithm( const QVariantMap &parameters )
{
  return parameters;
}

bool VlmProcessingHookProbe::runAndCatch( const QVariantMap &parameters, QVariantMap &results, QString &error )
{
  try
  {
    results = processAlgorithm( parameters );
    error.clear();
    return true;
  }
  catch ( const VlmProcessingException &e )
  {
    // The throw skipped the assignment, so the caller's old results are still there and have to
    // go.
    results.clear();
    error = e.what();
    return false;
  }
}

QVariantMap VlmProcessingHookProbe::runPrepared( const QVariantMap &parameters )
{
  return processAlgorithm( parameters );
}

void VlmProcessingHookProbe::throwCsException( const QString &message )
{
  throw VlmCsException( message );
}

void VlmProcessingHookProbe::throwOther( const QString &message )
{
  throw std::runtime_error( message.toStdString() );
}
