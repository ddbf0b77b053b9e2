#ifndef VLMLOGGER_H
#define VLMLOGGER_H

#include "velm_core.h"

#include <QByteArray>
#include <QString>

/**
 * The library's developer log: debug, warning, critical and fatal messages.
 *
 * It is configured by environment variables, read once by init():
 *
 * - VELM_DEBUG: an integer; a debug message is written when its level is at most this value.
 *   When unset, the level is 1 in builds made with VELMDEBUG defined and 0 otherwise.
 * - VELM_DEBUG_FILE: a source file name; when set, only debug messages naming this file are
 *   written.
 * - VELM_LOG_FILE: a file name; when set, messages are appended to this file instead of
 *   going to standard output. Critical and warning messages always reach standard error too.
 */
class VELM_CORE_EXPORT VlmLogger
{
  public:
    /**
     * Writes a debug message \a msg of level \a debuglevel, naming the source \a file,
     * \a function and \a line it comes from.
     */
    static void debug( const QString &msg, int debuglevel = 1, const char *file = nullptr,
                       const char *function = nullptr, int line = -1 );

    //! Writes a debug message that shows the variable \a var with its integer value \a val.
    static void debug( const QString &var, int val, int debuglevel = 1, const char *file = nullptr,
                       const char *function = nullptr, int line = -1 );

    //! Writes \a msg to the log at warning level.
    static void warning( const QString &msg );

    //! Writes \a msg to the log at critical level.
    static void critical( const QString &msg );

    //! Writes \a msg to Qt's fatal message channel.
    static void fatal( const QString &msg );

    //! Appends \a message to the log file, if one is configured.
    static void logMessageToFile( const QString &message );

    //! Returns the debug level in force (see VELM_DEBUG).
    static int debugLevel()
    {
      init();
      return sDebugLevel;
    }

    //! Returns the name of the log file, or a null string when none is configured.
    static QString logFile()
    {
      init();
      return sLogFile;
    }

    //! Reads the configuration from the environment; runs once per process.
    static void init();

  private:
    static int sDebugLevel;
    static QString sLogFile;
    static QString sFileFilter;
};

/**
 * Logs "Entering." when it is created and "Leaving." when it is destroyed, naming a source
 * location. Each copy logs its own "Leaving.".
 */
class VELM_CORE_EXPORT VlmScopeLogger
{
  public:
    VlmScopeLogger( const char *file, const char *func, int line )
      : mFile( file )
      , mFunc( func )
      , mLine( line )
    {
      VlmLogger::debug( QStringLiteral( "Entering." ), 1, mFile.constData(), mFunc.constData(), mLine );
    }

    VlmScopeLogger( const VlmScopeLogger &other ) = default;

    ~VlmScopeLogger()
    {
      VlmLogger::debug( QStringLiteral( "Leaving." ), 1, mFile.constData(), mFunc.constData(), mLine );
    }

  private:
    VlmScopeLogger &operator=( const VlmScopeLogger & ) = delete;

    // Own copies of the texts: the scope logger uses them again when it is destroyed.
    QByteArray mFile;
    QByteArray mFunc;
    int mLine;
};

#endif // VLMLOGGER_H
