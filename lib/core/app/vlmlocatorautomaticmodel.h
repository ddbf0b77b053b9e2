#ifndef VLMLOCATORAUTOMATICMODEL_H
#define VLMLOCATORAUTOMATICMODEL_H

#include "velm_core.h"
#include "vlmlocatorcontext.h"
#include "vlmlocatormodel.h"

#include <QPointer>

class VlmLocator;

/**
 * A VlmLocatorModel which has is associated directly with a VlmLocator, and is
 * automatically populated with results from locator searches.
 *
 * Use search() to trigger a new locator search, and the model will automatically be
 * populated with search results.
 */
class VELM_CORE_EXPORT VlmLocatorAutomaticModel : public VlmLocatorModel
{
    Q_OBJECT

  public:
    //! Constructor for VlmLocatorAutomaticModel, linked with the specified \a locator.
    //! The locator is used as the model's parent.
    explicit VlmLocatorAutomaticModel( VlmLocator *locator );

    //! Returns a pointer to the locator utilized by this model.
    VlmLocator *locator();

    //! Returns a new locator context for searches. The default implementation returns a
    //! default constructed VlmLocatorContext. Subclasses can override this method to
    //! implement custom context creation logic.
    virtual VlmLocatorContext createContext();

  public slots:

    /**
     * Enqueues a search for a specified \a string within the model. Note that the
     * search may not begin immediately if an existing search request is still running.
     * In this case the existing search must be completely terminated before the new
     * search can begin. The model handles this situation automatically, and will
     * trigger a search for the new search string as soon as possible.
     */
    void search( const QString &string );

  private:
    void searchFinished();

    QPointer<VlmLocator> mLocator;
    QString mNextRequest;
    bool mHasQueuedRequest = false;
};

#endif // VLMLOCATORAUTOMATICMODEL_H
