#ifndef VLMNETWORKCONTENTFETCHERTASK_H
#define VLMNETWORKCONTENTFETCHERTASK_H

#include "velm_core.h"
#include "vlmtask.h"

#include <QNetworkRequest>
#include <QUrl>

class QNetworkReply;
class VlmNetworkContentFetcher;

/**
 * HTTP fetching in a background task; redirects are followed. Callers connect to fetched()
 * and read reply() from that slot, where the task is certain to be alive.
 */
class VELM_CORE_EXPORT VlmNetworkContentFetcherTask : public VlmTask
{
    Q_OBJECT

  public:
    //! A task that fetches \a url.
    VlmNetworkContentFetcherTask( const QUrl &url, const QString &authcfg = QString(), VlmTask::Flags flags = VlmTask::CanCancel );
    //! A task that fetches \a request.
    VlmNetworkContentFetcherTask( const QNetworkRequest &request, const QString &authcfg = QString(), VlmTask::Flags flags = VlmTask::CanCancel );
    ~VlmNetworkContentFetcherTask() override;

    bool run() override;
    void cancel() override;

    //! The reply, null when the request has not completed yet.
    QNetworkReply *reply();

  signals:
    void fetched();

  private:
    QNetworkRequest mRequest;
    QString mAuthcfg;
    VlmNetworkContentFetcher *mFetcher = nullptr;
    bool mFinished = false;
};

#endif // VLMNETWORKCONTENTFETCHERTASK_H
