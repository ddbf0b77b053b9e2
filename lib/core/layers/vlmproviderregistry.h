#ifndef VLMPROVIDERREGISTRY_H
#define VLMPROVIDERREGISTRY_H

#include "velm_core.h"
#include "vlmdataprovider.h"

#include <QDir>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class VlmProviderMetadata;

/**
 * The single place where the library keeps its data providers, each described by a
 * provider metadata object. The providers compiled into the library ("memory" and "ogr") are
 * registered when the registry is first used; others come through registerProvider() with a
 * creation function. No provider libraries are loaded from disk, so the VELM_PROVIDER_FILE
 * restriction has nothing to filter.
 */
class VELM_CORE_EXPORT VlmProviderRegistry
{
  public:
    enum WidgetMode
    {
      None,
      Embedded,
      Manager,
    };

    //! The single registry.
    static VlmProviderRegistry *instance( const QString &pluginPath = QString() );

    //! A copy that refers to the same metadata objects as \a other.
    VlmProviderRegistry( const VlmProviderRegistry &other );
    virtual ~VlmProviderRegistry();

    //! A new provider of \a providerKey for \a dataSource; null when there is no such provider or it cannot be made.
    VlmDataProvider *createProvider( const QString &providerKey, const QString &dataSource,
                                     const VlmDataProvider::ProviderOptions &options = VlmDataProvider::ProviderOptions() );
    //! The components of a provider URI; empty when the provider cannot tell.
    QVariantMap decodeUri( const QString &providerKey, const QString &uri );
    //! The provider's library file; empty for providers with a creation function.
    QString library( const QString &providerKey ) const;
    QDir libraryDirectory() const { return mLibraryDirectory; }
    void setLibraryDirectory( const QDir &path ) { mLibraryDirectory = path; }
    //! The providers as text or HTML.
    QString pluginList( bool asHtml = false ) const;
    //! The data capabilities of a provider (VlmDataProvider::DataCapability bits).
    int providerCapabilities( const QString &providerKey ) const;
    //! The keys of the available providers, sorted.
    QStringList providerList() const;
    //! The metadata of a provider; null when there is none. The registry keeps it.
    VlmProviderMetadata *providerMetadata( const QString &providerKey ) const;
    //! Registers a provider and takes \a providerMetadata over; false when the key is taken (the metadata is then deleted).
    bool registerProvider( VlmProviderMetadata *providerMetadata );

    virtual QString fileVectorFilters() const;
    virtual QString fileRasterFilters() const;
    virtual QString databaseDrivers() const;
    virtual QString directoryDrivers() const;
    virtual QString protocolDrivers() const;

  private:
    VlmProviderRegistry();
    void registerBuiltIns();

    typedef QMap<QString, std::shared_ptr<VlmProviderMetadata>> Providers;
    Providers mProviders;
    QList<std::shared_ptr<VlmProviderMetadata>> mRefused;
    QDir mLibraryDirectory;
    QString mVectorFileFilters;
    QString mRasterFileFilters;
    QString mDatabaseDrivers;
    QString mDirectoryDrivers;
    QString mProtocolDrivers;
    mutable QMutex mMutex;
};

#endif // VLMPROVIDERREGISTRY_H
