#ifndef VLMFEEDBACK_H
#define VLMFEEDBACK_H

#include "velm_core.h"

#include <QObject>
#include <climits>

/**
 * Base class for feedback objects: the means by which a long operation learns that it
 * should stop and reports its progress.
 *
 * The object is created in the main thread and handed to the operation; the main thread
 * calls cancel(), the worker polls isCanceled() (or reacts to the canceled() signal) and
 * reports its progress with setProgress().
 */
class VELM_CORE_EXPORT VlmFeedback : public QObject
{
    Q_OBJECT

  public:
    //! Construct a feedback object.
    VlmFeedback( QObject *parent = nullptr )
      : QObject( parent )
    {}

    //! Tells whether the operation should be canceled and wind up.
    bool isCanceled() const { return mCanceled; }

    /**
     * Sets the current progress for the feedback object. The \a progress argument is in
     * percentage and valid values range from 0-100.
     *
     * progressChanged() is emitted only when the progress crosses a tenth of a percent;
     * every value is stored.
     */
    void setProgress( double progress )
    {
      // The stored value is still the old one while the signal is emitted.
      if ( tenths( progress ) != tenths( mProgress ) )
        emit progressChanged( progress );
      mProgress = progress;
    }

    /**
     * Returns the current progress reported by the feedback object. Depending on how the
     * feedback object is used progress reporting may not be supported. The returned value
     * is in percentage and ranges from 0-100.
     */
    double progress() const { return mProgress; }

  public slots:

    //! Tells the internal routines that the current operation should be canceled. This
    //! should be run by the main thread.
    void cancel()
    {
      if ( mCanceled )
        return; // only emit the signal once
      mCanceled = true;
      emit canceled();
    }

  signals:
    //! Internal routines can connect to this signal if they use event loop.
    void canceled();

    /**
     * Emitted when the feedback object reports a progress change. Depending on how the
     * feedback object is used progress reporting may not be supported. The \a progress
     * argument is in percentage and ranges from 0-100.
     */
    void progressChanged( double progress );

  private:
    // Truncates ten times the value toward zero, as the processor converts a double to a
    // 32-bit integer: values out of range and NaN give the smallest integer.
    static int tenths( double value )
    {
      const double scaled = value * 10;
      if ( !( scaled > static_cast<double>( INT_MIN ) - 1.0 && scaled < static_cast<double>( INT_MAX ) + 1.0 ) )
        return INT_MIN;
      return static_cast<int>( scaled );
    }

    bool mCanceled = false;
    double mProgress = 0.0;
};

#endif // VLMFEEDBACK_H
