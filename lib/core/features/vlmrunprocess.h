#ifndef VLMRUNPROCESS_H
#define VLMRUNPROCESS_H

#include "velm_core.h"

#include <QObject>
#include <QProcess>
#include <QStringList>

/**
 * Executes an external program or script. The command is split into the program and its
 * arguments (quotes group words) and the program is started directly, without a shell. With
 * capture, the standard output and standard error of the program and its exit status are
 * reported to the message log under the tag "Run process"; without it the program is started
 * detached. The runner deletes itself when it is done.
 */
class VELM_CORE_EXPORT VlmRunProcess : public QObject
{
    Q_OBJECT

  public:
    //! Starts \a action; the runner is owned by itself.
    static VlmRunProcess *create( const QString &action, bool capture ) { return new VlmRunProcess( action, capture ); }

    /**
     * Starts \a action for a caller that holds the runner (a Python object): the runner then
     * stays alive after its process ends until releaseFromCaller() is called.
     */
    static VlmRunProcess *createHeld( const QString &action, bool capture ) { return new VlmRunProcess( action, capture, true ); }
    //! The caller lets go of a runner made by createHeld(); it goes when its process has ended.
    void releaseFromCaller();
    //! Starts the program arguments[0] with the other arguments.
    static VlmRunProcess *start( const QStringList &arguments, bool capture ) { return new VlmRunProcess( arguments, capture ); }

    //! The output captured so far (standard output and standard error, in order of arrival).
    QString output() const { return mOutput; }

  public slots:
    void stdoutAvailable();
    void stderrAvailable();
    void processError( QProcess::ProcessError );
    void processExit( int, QProcess::ExitStatus );
    void dialogGone();

  private:
    VlmRunProcess( const QString &action, bool capture, bool held = false );
    VlmRunProcess( const QStringList &arguments, bool capture );
    void finish();
    ~VlmRunProcess() override;
    void startProcess( const QStringList &arguments, bool capture );
    void report( const QString &text, bool error = false );

    QProcess *mProcess = nullptr;
    QString mCommand;
    QString mOutput;
    bool mFinished = false;
    bool mHeld = false;
};

#endif // VLMRUNPROCESS_H
