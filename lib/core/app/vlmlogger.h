#ifndef VLMLOGGER_H
#define VLMLOGGER_H

#include "velm_core.h"

#include <QString>

/**
 * The library's log. Messages of critical level always reach standard error; the file named
 * by the environment variable VELM_LOG_FILE, when set, receives every message too.
 */
class VELM_CORE_EXPORT VlmLogger
{
  public:
    //! Writes \a msg to the log at critical level.
    static void critical( const QString &msg );

    //! Writes \a msg to the log at warning level.
    static void warning( const QString &msg );
};

#endif // VLMLOGGER_H
