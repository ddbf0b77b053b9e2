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
class QLibrary;
class QWidget;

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
    //! A new, not yet loaded, library object for the provider's library file; null for providers with a creation function.
    QLibrary *createProviderLibrary( const QString &providerKey ) const;
    //! The address of \a functionName in the provider's library; null for providers with a creation function, or when the library or the function cannot be found.
    QFunctionPointer function( const QString &providerKey, const QString &functionName ) const;
    //! A widget for choosing layers of the provider: null, since this library has no widgets of its own.
    QWidget *createSelectionWidget( const QString &providerKey, QWidget *parent = nullptr,
                                    Qt::WindowFlags fl = Qt::WindowFlags(), WidgetMode widgetMode = None );
    //! Registers the providers' user interfaces with \a widget: the providers here have none.
    void registerGuis( QWidget *widget );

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
