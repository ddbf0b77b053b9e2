#ifndef VLMMESSAGELOG_H
#define VLMMESSAGELOG_H

#include "velm_core.h"
#include "velm.h"

#include <QAtomicInt>
#include <QObject>
#include <QString>

/**
 * The process-wide channel for messages meant for the user. Any code calls the static
 * logMessage(); the message reaches the application's log (VlmApplication::messageLog()),
 * which announces it through its messageReceived signals.
 */
class VELM_CORE_EXPORT VlmMessageLog : public QObject
{
    Q_OBJECT

  public:
    VlmMessageLog() = default;

    /**
     * Adds a message to the application's log. \a tag names where the message comes from.
     * When \a notifyUser is false the user is not alerted (messageReceived(bool) is not
     * emitted).
     */
    static void logMessage( const QString &message, const QString &tag = QString(),
                            Velm::MessageLevel level = Velm::Warning, bool notifyUser = true );

  signals:
    //! Emitted for every message that the log receives.
    void messageReceived( const QString &message, const QString &tag, Velm::MessageLevel level );

    //! Emitted for a message that should alert the user, unless a notify blocker exists.
    void messageReceived( bool received );

  private:
    void emitMessage( const QString &message, const QString &tag, Velm::MessageLevel level, bool notifyUser );

    QAtomicInt mAdviseBlockCount = 0;

    friend class VlmMessageLogNotifyBlocker;
};

/**
 * While an object of this class exists, the application's log does not alert the user
 * (messageReceived(bool) is held back). Blocks nest.
 */
class VELM_CORE_EXPORT VlmMessageLogNotifyBlocker
{
  public:
    VlmMessageLogNotifyBlocker();
    ~VlmMessageLogNotifyBlocker();

  private:
    VlmMessageLogNotifyBlocker( const VlmMessageLogNotifyBlocker & ) = delete;
    VlmMessageLogNotifyBlocker &operator=( const VlmMessageLogNotifyBlocker & ) = delete;
};

/**
 * The default viewer of the application's log: writes each message to standard error.
 */
class VELM_CORE_EXPORT VlmMessageLogConsole : public QObject
{
    Q_OBJECT

  public:
    VlmMessageLogConsole();

  protected:
    //! Formats one line of the log.
    QString formatLogMessage( const QString &message, const QString &tag, Velm::MessageLevel level = Velm::Info ) const;

  public slots:
    //! Writes one message; called for every message the application's log receives.
    virtual void logMessage( const QString &message, const QString &tag, Velm::MessageLevel level );
};

Q_DECLARE_METATYPE( Velm::MessageLevel )

#endif // VLMMESSAGELOG_H
