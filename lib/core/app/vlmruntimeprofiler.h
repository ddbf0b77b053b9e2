#ifndef VLMRUNTIMEPROFILER_H
#define VLMRUNTIMEPROFILER_H

#include "velm_core.h"

#include <QList>
#include <QPair>
#include <QStack>
#include <QString>
#include <QTime>

/**
 * Records named timing events, optionally grouped under nested group names, and reports
 * their total time in seconds.
 */
class VELM_CORE_EXPORT VlmRuntimeProfiler
{
  public:
    VlmRuntimeProfiler() = default;

    //! Opens a group: the names of later events get \a name and a slash in front.
    void beginGroup( const QString &name );

    //! Closes the innermost open group.
    void endGroup();

    //! Starts an event named \a name.
    void start( const QString &name );

    //! Ends the current event and records its time.
    void end();

    //! Returns the total of the recorded times, in seconds.
    double totalTime();

    //! Removes all recorded data.
    void clear();

    //! Returns the recorded events and their times, in order.
    QList<QPair<QString, double>> profileTimes() const { return mProfileTimes; }

  private:
    QString mGroupPrefix;
    QStack<QString> mGroupStack;
    QTime mProfileTime;
    QString mCurrentName;
    QList<QPair<QString, double>> mProfileTimes;
};

#endif // VLMRUNTIMEPROFILER_H
