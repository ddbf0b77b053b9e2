#ifndef VLMNETWORKCONTENTFETCHERREGISTRY_H
#define VLMNETWORKCONTENTFETCHERREGISTRY_H

#include "velm_core.h"
#include "vlmfetchedcontent.h"

#include <QMap>
#include <QObject>

/**
 * Registry of temporary fetched files: a simple way to download and reach remote files
 * while the application runs.
 */
class VELM_CORE_EXPORT VlmNetworkContentFetcherRegistry : public QObject
{
    Q_OBJECT

  public:
    enum FetchingMode
    {
      DownloadLater,
      DownloadImmediately,
    };

    //! Creates the registry for temporary downloaded files.
    explicit VlmNetworkContentFetcherRegistry( QObject *parent = nullptr )
      : QObject( parent )
    {}
    ~VlmNetworkContentFetcherRegistry() override;

    //! The registry's fetched content for \a url, kept by the registry.
    VlmFetchedContent *fetch( const QString &url, FetchingMode fetchingMode = DownloadLater );
    //! The path of a local file, or of the file fetched earlier for a remote URL.
    QString localPath( const QString &filePathOrUrl );

  private:
    QMap<QString, VlmFetchedContent *> mFileRegistry;

    Q_DISABLE_COPY( VlmNetworkContentFetcherRegistry )
};

#endif // VLMNETWORKCONTENTFETCHERREGISTRY_H
