#ifndef VLMDATAITEMPROVIDERREGISTRY_H
#define VLMDATAITEMPROVIDERREGISTRY_H

#include "velm_core.h"

#include <QList>
#include <QReadWriteLock>

class VlmDataItemProvider;

/**
 * The list of data item providers that the browser consults. Usually reached through
 * VlmApplication::dataItemProviderRegistry() rather than created. The registry owns its
 * providers.
 */
class VELM_CORE_EXPORT VlmDataItemProviderRegistry
{
  public:
    //! A registry holding the built-in providers (layers through GDAL/OGR, zip archives, projects).
    VlmDataItemProviderRegistry();
    ~VlmDataItemProviderRegistry();

    //! The providers, in the order they are consulted.
    QList<VlmDataItemProvider *> providers() const;
    //! Adds a provider. Takes ownership of the object; a provider another registry owns is refused.
    void addProvider( VlmDataItemProvider *provider );
    //! Whether the provider is in this registry's list.
    bool ownsProvider( VlmDataItemProvider *provider ) const;
    //! Removes a provider; the provider object is deleted.
    void removeProvider( VlmDataItemProvider *provider );

    /**
     * Sets the function told about each provider a registry is about to delete (the bindings
     * detach the provider's wrapper with it).
     */
    static void setProviderDeletedHook( void ( *hook )( VlmDataItemProvider *provider ) );

    /**
     * Keeps the providers from being removed while it lives: what a population holds while it
     * calls them from a worker thread.
     */
    class ReadLock
    {
      public:
        explicit ReadLock( VlmDataItemProviderRegistry *registry );
        ~ReadLock();
      private:
        VlmDataItemProviderRegistry *mRegistry;
        ReadLock( const ReadLock & ) = delete;
        ReadLock &operator=( const ReadLock & ) = delete;
    };

  private:
    mutable QReadWriteLock mLock { QReadWriteLock::Recursive };
    QList<VlmDataItemProvider *> mProviders;

    VlmDataItemProviderRegistry( const VlmDataItemProviderRegistry & ) = delete;
    VlmDataItemProviderRegistry &operator=( const VlmDataItemProviderRegistry & ) = delete;
};

#endif // VLMDATAITEMPROVIDERREGISTRY_H
