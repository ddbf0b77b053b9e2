#ifndef VLMLOCATORFILTER_H
#define VLMLOCATORFILTER_H

#include "velm_core.h"
#include "velm.h"
#include "vlmlocatorcontext.h"
#include "vlmlocatorresult.h"

#include <QObject>
#include <QString>

class QWidget;
class VlmFeedback;

/**
 * Abstract base class for filters which collect locator results.
 *
 * The locator runs each search on a clone of the registered filter; fetchResults() runs
 * in a background thread unless flags() include FlagFast.
 */
class VELM_CORE_EXPORT VlmLocatorFilter : public QObject
{
    Q_OBJECT

  public:
    //! Filter priority. Controls the order of results in the locator.
    enum Priority
    {
      Highest, //!< Highest priority
      High,    //!< High priority
      Medium,  //!< Medium priority
      Low,     //!< Low priority
      Lowest   //!< Lowest priority
    };
    Q_ENUM( Priority )

    //! Flags for locator behavior.
    enum Flag
    {
      FlagFast = 1 << 1, //!< Filter finds results quickly and can be safely run in the main thread
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    //! Constructor for VlmLocatorFilter.
    VlmLocatorFilter( QObject *parent = nullptr );

    //! Creates a clone of the filter. New requests are always executed in a clone of
    //! the original filter.
    virtual VlmLocatorFilter *clone() const = 0;

    //! Returns the unique name for the filter. This should be an untranslated string
    //! identifying the filter.
    virtual QString name() const = 0;

    //! Returns a translated, user-friendly name for the filter.
    virtual QString displayName() const = 0;

    //! Returns flags which specify the filter's behavior.
    virtual VlmLocatorFilter::Flags flags() const;

    //! Returns the priority for the filter, which controls how results are ordered in
    //! the locator.
    virtual Priority priority() const { return Medium; }

    /**
     * Returns the search prefix character(s) for this filter. Prefix a search with these
     * characters will restrict the locator search to only include results from this
     * filter. Prefixes of less than 3 characters are reserved for the core filters.
     */
    virtual QString prefix() const { return QString(); }

    /**
     * Prepares the filter instance for an upcoming search for the specified \a string.
     * This method is always called from the main thread, and individual filter
     * subclasses should perform whatever tasks are required in order to allow a
     * subsequent search to safely execute on a background thread.
     */
    virtual void prepare( const QString &string, const VlmLocatorContext &context ) { Q_UNUSED( string ) Q_UNUSED( context ) }

    /**
     * Retrieves the filter results for a specified search \a string. The \a context
     * argument encapsulates the context relating to the search. Implementations should
     * emit the resultFetched() signal whenever they encounter a matching result, and
     * regularly check the \a feedback to learn that the search was canceled.
     */
    virtual void fetchResults( const QString &string, const VlmLocatorContext &context, VlmFeedback *feedback ) = 0;

    //! Triggers a filter \a result from this filter. This is called when one of the
    //! results obtained by a call to fetchResults() is triggered by a user.
    virtual void triggerResult( const VlmLocatorResult &result ) = 0;

    //! This method will be called on main thread on the original filter (not a clone)
    //! before fetching results or before triggering a result to clear any change made
    //! by a former call to triggerResult.
    virtual void clearPreviousResults() {}

    //! Returns true if the filter should be used when no prefix is entered.
    bool useWithoutPrefix() const { return mUseWithoutPrefix; }

    //! Sets whether the filter should be used when no prefix is entered.
    void setUseWithoutPrefix( bool useWithoutPrefix ) { mUseWithoutPrefix = useWithoutPrefix; }

    //! Returns the prefix in use in the locator: the one set by the user's preferences,
    //! or the filter's own prefix() when it is valid.
    QString activePrefix() const { return mActivePrefix; }

    //! Sets the prefix as being used by the locator.
    void setActivePrefix( const QString &activePrefix ) { mActivePrefix = activePrefix; }

    //! Tests a \a candidate string to see if it should be considered a match for a
    //! specified \a search string. Filter subclasses should use this method when
    //! comparing strings instead of directly using QString::contains() or similar.
    static bool stringMatches( const QString &candidate, const QString &search );

    //! Returns true if the filter is enabled.
    bool enabled() const { return mEnabled; }

    //! Sets whether the filter is enabled.
    void setEnabled( bool enabled ) { mEnabled = enabled; }

    //! Should return true if the filter has a configuration widget.
    virtual bool hasConfigWidget() const;

    //! Opens the configuration widget for the filter (if it has one), with the
    //! specified \a parent widget. The base implementation does nothing.
    virtual void openConfigWidget( QWidget *parent = nullptr );

    //! Logs a \a message to the log panel.
    void logMessage( const QString &message, Velm::MessageLevel level = Velm::Info );

  signals:
    //! Emitted when the filter finishes fetching results.
    void finished();

    //! Should be emitted by filters whenever they encounter a matching result during
    //! within their fetchResults() implementation.
    void resultFetched( const VlmLocatorResult &result );

  private:
    bool mEnabled = true;
    bool mUseWithoutPrefix = true;
    QString mActivePrefix;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmLocatorFilter::Flags )

#endif // VLMLOCATORFILTER_H
