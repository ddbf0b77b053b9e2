#ifndef VLMPROCESSINGFEEDBACK_H
#define VLMPROCESSINGFEEDBACK_H

#include "velm_core.h"
#include "vlmfeedback.h"
#include "vlmmessagelog.h"

#include <QCoreApplication>
#include <QPointer>

/**
 * Base class for the feedback of processing algorithms: progress, a progress text, general
 * information, the commands an algorithm runs, debugging help, console output and errors.
 *
 * The base implementation writes every report to the application's message log.
 */
class VELM_CORE_EXPORT VlmProcessingFeedback : public VlmFeedback
{
    Q_OBJECT

  public:
    VlmProcessingFeedback() = default;

    //! Sets a text describing the current progress. The base implementation does nothing.
    virtual void setProgressText( const QString &text ) { Q_UNUSED( text ) }

    //! Reports an error; \a fatalError says that it prevented the algorithm from running.
    virtual void reportError( const QString &error, bool fatalError = false )
    {
      Q_UNUSED( fatalError )
      VlmMessageLog::logMessage( error, tag(), Velm::Critical, true );
    }

    //! Reports a general message that is neither a status nor an error.
    virtual void pushInfo( const QString &info ) { VlmMessageLog::logMessage( info, tag(), Velm::Info, true ); }

    //! Reports a command that the algorithm runs (an external application or subprocess).
    virtual void pushCommandInfo( const QString &info ) { VlmMessageLog::logMessage( info, tag(), Velm::Info, true ); }

    //! Reports debugging help.
    virtual void pushDebugInfo( const QString &info ) { VlmMessageLog::logMessage( info, tag(), Velm::Info, true ); }

    //! Reports output of an external command or subprocess.
    virtual void pushConsoleInfo( const QString &info ) { VlmMessageLog::logMessage( info, tag(), Velm::Info, true ); }

  private:
    static QString tag() { return QCoreApplication::translate( "VlmProcessingFeedback", "Processing" ); }
};

/**
 * Feedback of an operation made of several child steps: passes every report on to the
 * wrapped feedback and scales the progress of each step into the progress of the whole.
 */
class VELM_CORE_EXPORT VlmProcessingMultiStepFeedback : public VlmProcessingFeedback
{
    Q_OBJECT

  public:
    //! A feedback of \a steps steps reporting to \a feedback (which may be null).
    VlmProcessingMultiStepFeedback( int steps, VlmProcessingFeedback *feedback );

    //! Sets the step being executed (from 0).
    void setCurrentStep( int step );

    void setProgressText( const QString &text ) override;
    void reportError( const QString &error, bool fatalError ) override;
    void pushInfo( const QString &info ) override;
    void pushCommandInfo( const QString &info ) override;
    void pushDebugInfo( const QString &info ) override;
    void pushConsoleInfo( const QString &info ) override;

  private slots:
    void updateOverallProgress( double childProgress );

  private:
    int mChildSteps = 0;
    int mCurrentStep = 0;
    QPointer<VlmProcessingFeedback> mFeedback;
};

#endif // VLMPROCESSINGFEEDBACK_H
