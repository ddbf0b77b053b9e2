#ifndef VLMGEONODEREQUEST_H
#define VLMGEONODEREQUEST_H

#include "velm_core.h"
#include "vlmgeonodestyle.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

class QNetworkReply;

/**
 * Request handler for GeoNode servers: requests and parses service details, such as the
 * available layers (the JSON of "/api/layers/") or layer styles ("/api/styles/").
 * The blocking members wait for the server and are not for code that may block the GUI thread.
 */
class VELM_CORE_EXPORT VlmGeoNodeRequest : public QObject
{
    Q_OBJECT

  public:
    //! A layer of the server.
    struct ServiceLayerDetail
    {
      QUuid uuid;
      QString name;
      QString typeName;
      QString title;
      QString wmsURL;
      QString wfsURL;
      QString xyzURL;
    };

    //! A request handler for the server at \a baseUrl; \a forceRefresh skips cached copies.
    VlmGeoNodeRequest( const QString &baseUrl, bool forceRefresh, QObject *parent = nullptr );
    ~VlmGeoNodeRequest() override;

    void fetchLayers();
    QList<VlmGeoNodeRequest::ServiceLayerDetail> fetchLayersBlocking();
    QList<VlmGeoNodeStyle> fetchStylesBlocking( const QString &layerName );
    VlmGeoNodeStyle fetchStyleBlocking( const QString &styleId );
    VlmGeoNodeStyle fetchDefaultStyleBlocking( const QString &layerName );
    QStringList fetchServiceUrlsBlocking( const QString &serviceType );
    QMap<QString, QString> fetchServiceUrlDataBlocking( const QString &serviceType );

    QString lastError() const { return mError; }
    QByteArray lastResponse() const { return mLastResponse; }
    QString protocol() const;
    void setProtocol( const QString &protocol );

  public slots:
    void abort();
    void request( const QString &endPoint );
    bool requestBlocking( const QString &endPoint );

  signals:
    void statusChanged( const QString &statusQString );
    void requestFinished();
    void layersFetched( const QList<VlmGeoNodeRequest::ServiceLayerDetail> &layers );

  private:
    QList<ServiceLayerDetail> parseLayers( const QByteArray &layerResponse ) const;
    VlmGeoNodeStyle styleFromObject( const QVariantMap &object );
    QString mBaseUrl;
    QString mProtocol;
    bool mForceRefresh;
    QPointer<QNetworkReply> mReply;
    QString mError;
    QByteArray mLastResponse;
    bool mFetchLayers = false;
};

#endif // VLMGEONODEREQUEST_H
