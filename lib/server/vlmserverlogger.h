#ifndef VLMSERVERLOGGER_H
#define VLMSERVERLOGGER_H

#include "velm_server.h"
#include "vlmmessagelog.h"

#include <QFile>
#include <QMutex>
#include <QTextStream>

/**
 * The log of the map server: writes the messages of the server context whose level is at
 * least the log level to the log file and, when activated, to standard error. The server
 * keeps one shared instance.
 */
class VELM_SERVER_EXPORT VlmServerLogger : public VlmMessageLogConsole
{
    Q_OBJECT

  public:
    VlmServerLogger();

    //! The shared logger of the process.
    static VlmServerLogger *instance();

    Velm::MessageLevel logLevel() const { return mLogLevel; }
    void setLogLevel( Velm::MessageLevel level );
    //! Sets the log file (appended to); an empty name closes the present one.
    void setLogFile( const QString &filename = QString() );
    //! Activates logging to standard error.
    void setLogStderr();

  public slots:
    //! Logs a message from the server context.
    void logMessage( const QString &message, const QString &tag, Velm::MessageLevel level ) override;

  private:
    QFile mLogFile;
    QTextStream mTextStream;
    Velm::MessageLevel mLogLevel = Velm::Warning;
    bool mLogStderr = false;
    QMutex mMutex;
};

#endif // VLMSERVERLOGGER_H
