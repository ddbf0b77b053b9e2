/*
 * Times one event at a time, from start() to end(), and labels it with the groups open when it
 * ends, not when it starts.
 */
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
  // Drops the name and its slash: closing "b" turns "a/b/" into "a/". Unnamed groups added
  // nothing, so nothing is cut.
  if ( !name.isEmpty() )
    mGroupPrefix.chop( name.length() + 1 );
}

void VlmRuntimeProfiler::start( const QString &name )
{
  mProfileTime = QTime::currentTime();
  mCurrentName = name;
}

void VlmRuntimeProfiler::end()
{
  if ( !mProfileTime.isValid() )
    return;
  const QString name = mGroupPrefix + mCurrentName;
  int ms = mProfileTime.msecsTo( QTime::currentTime() );
  if ( ms < 0 )
    ms += 24 * 60 * 60 * 1000; // the event ran past midnight
  const double seconds = ms / 1000.0;
  mProfileTimes.append( qMakePair( name, seconds ) );
  // An invalid time marks that no event is running, so a second end() records nothing.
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
