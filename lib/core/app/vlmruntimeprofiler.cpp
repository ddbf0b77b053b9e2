#include "vlmruntimeprofiler.h"

void VlmRuntimeProfiler::beginGroup( const QString &name )
{
  mGroupStack.push( name );
  if ( !name.isEmpty() )
  {
    mGroupPrefix += name;
    mGroupPrefix += QLatin1Char( '/' );
  }
}

void VlmRuntimeProfiler::endGroup()
{
  if ( mGroupStack.isEmpty() )
    return;
  const QString name = mGroupStack.pop();
  if ( !name.isEmpty() )
    mGroupPrefix.chop( name.length() + 1 );
}

void VlmRuntimeProfiler::start( const QString &name )
{
  mProfileTime.start();
  mCurrentName = name;
}

void VlmRuntimeProfiler::end()
{
  if ( !mProfileTime.isValid() )
    return;
  const QString name = mGroupPrefix + mCurrentName;
  const double seconds = mProfileTime.elapsed() / 1000.0;
  mProfileTimes.append( qMakePair( name, seconds ) );
  mProfileTime = QTime();
  mCurrentName.clear();
}

double VlmRuntimeProfiler::totalTime()
{
  double total = 0;
  for ( const auto &entry : qAsConst( mProfileTimes ) )
    total += entry.second;
  return total;
}

void VlmRuntimeProfiler::clear()
{
  mProfileTimes.clear();
}
