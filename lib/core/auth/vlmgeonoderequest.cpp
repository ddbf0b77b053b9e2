#include "vlmgeonoderequest.h"
#include "vlmnetworkaccessmanager.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

VlmGeoNodeRequest::VlmGeoNodeRequest( const QString &baseUrl, bool forceRefresh, QObject *parent )
  : QObject( parent )
  , mBaseUrl( baseUrl )
  , mForceRefresh( forceRefresh )
{
  while ( mBaseUrl.endsWith( '/' ) )
    mBaseUrl.chop( 1 );
  mProtocol = QUrl( mBaseUrl ).scheme();
}

VlmGeoNodeRequest::~VlmGeoNodeRequest()
{
  abort();
}

QString VlmGeoNodeRequest::protocol() const
{
  return mProtocol;
}

void VlmGeoNodeRequest::setProtocol( const QString &protocol )
{
  mProtocol = protocol;
}

void VlmGeoNodeRequest::abort()
{
  if ( mReply )
  {
    disconnect( mReply, nullptr, this, nullptr );
    mReply->abort();
    mReply->deleteLater();
    mReply = nullptr;
  }
}

void VlmGeoNodeRequest::request( const QString &endPoint )
{
  abort();
  mError.clear();
  mLastResponse.clear();
  QUrl url( mBaseUrl + endPoint );
  if ( !mProtocol.isEmpty() )
    url.setScheme( mProtocol.toLower() );
  QNetworkRequest request( url );
  request.setAttribute( QNetworkRequest::CacheLoadControlAttribute, mForceRefresh ? QNetworkRequest::AlwaysNetwork : QNetworkRequest::PreferCache );
  request.setAttribute( QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy );
  emit statusChanged( tr( "Requesting %1" ).arg( url.toString( QUrl::RemoveUserInfo ) ) );
  mReply = VlmNetworkAccessManager::instance()->get( request );
  connect( mReply, &QNetworkReply::finished, this, [this] {
    QNetworkReply *reply = mReply;
    if ( !reply )
      return;
    if ( reply->error() != QNetworkReply::NoError )
      mError = tr( "Request failed: %1" ).arg( reply->errorString() );
    else
      mLastResponse = reply->readAll();
    reply->deleteLater();
    mReply = nullptr;
    emit statusChanged( mError.isEmpty() ? tr( "Request finished" ) : mError );
    emit requestFinished();
    if ( mFetchLayers )
    {
      mFetchLayers = false;
      emit layersFetched( mError.isEmpty() ? parseLayers( mLastResponse ) : QList<ServiceLayerDetail>() );
    }
  } );
}

bool VlmGeoNodeRequest::requestBlocking( const QString &endPoint )
{
  request( endPoint );
  QEventLoop loop;
  connect( this, &VlmGeoNodeRequest::requestFinished, &loop, &QEventLoop::quit );
  if ( mReply )
    loop.exec( QEventLoop::ExcludeUserInputEvents );
  return mError.isEmpty();
}

void VlmGeoNodeRequest::fetchLayers()
{
  request( QStringLiteral( "/api/layers/" ) );
  mFetchLayers = true;
}

QList<VlmGeoNodeRequest::ServiceLayerDetail> VlmGeoNodeRequest::parseLayers( const QByteArray &layerResponse ) const
{
  QList<ServiceLayerDetail> layers;
  const QVariantList objects = QJsonDocument::fromJson( layerResponse ).object().value( QStringLiteral( "objects" ) ).toArray().toVariantList();
  for ( const QVariant &v : objects )
  {
    const QVariantMap obj = v.toMap();
    ServiceLayerDetail detail;
    detail.uuid = QUuid( obj.value( QStringLiteral( "uuid" ) ).toString() );
    detail.name = obj.value( QStringLiteral( "name" ) ).toString();
    detail.typeName = obj.value( QStringLiteral( "alternate" ), obj.value( QStringLiteral( "typename" ) ) ).toString();
    detail.title = obj.value( QStringLiteral( "title" ) ).toString();
    const QString ows = obj.value( QStringLiteral( "ows_url" ), mBaseUrl + QStringLiteral( "/geoserver/ows" ) ).toString();
    detail.wmsURL = obj.value( QStringLiteral( "wms_url" ), ows ).toString();
    detail.wfsURL = obj.value( QStringLiteral( "wfs_url" ), ows ).toString();
    detail.xyzURL = obj.value( QStringLiteral( "xyz_url" ) ).toString();
    layers << detail;
  }
  return layers;
}

QList<VlmGeoNodeRequest::ServiceLayerDetail> VlmGeoNodeRequest::fetchLayersBlocking()
{
  if ( !requestBlocking( QStringLiteral( "/api/layers/" ) ) )
    return QList<ServiceLayerDetail>();
  return parseLayers( mLastResponse );
}

QStringList VlmGeoNodeRequest::fetchServiceUrlsBlocking( const QString &serviceType )
{
  QStringList urls;
  const QMap<QString, QString> data = fetchServiceUrlDataBlocking( serviceType );
  for ( const QString &url : data )
    if ( !urls.contains( url ) )
      urls << url;
  return urls;
}

QMap<QString, QString> VlmGeoNodeRequest::fetchServiceUrlDataBlocking( const QString &serviceType )
{
  QMap<QString, QString> data;
  const QList<ServiceLayerDetail> layers = fetchLayersBlocking();
  const QString type = serviceType.toUpper();
  for ( const ServiceLayerDetail &layer : layers )
  {
    const QString url = type == QLatin1String( "WMS" ) ? layer.wmsURL : type == QLatin1String( "WFS" ) ? layer.wfsURL
                        : type == QLatin1String( "XYZ" ) ? layer.xyzURL : QString();
    if ( !url.isEmpty() )
      data.insert( layer.name, url );
  }
  return data;
}

VlmGeoNodeStyle VlmGeoNodeRequest::styleFromObject( const QVariantMap &obj )
{
  VlmGeoNodeStyle style;
  style.id = obj.value( QStringLiteral( "id" ) ).toString();
  style.name = obj.value( QStringLiteral( "name" ) ).toString();
  style.title = obj.value( QStringLiteral( "title" ) ).toString();
  style.styleUrl = obj.value( QStringLiteral( "sld_url" ) ).toString();
  if ( !style.styleUrl.isEmpty() )
  {
    // The style body is the SLD document behind its URL, on the same server.
    const QUrl sld( style.styleUrl );
    const QString path = sld.isRelative() ? style.styleUrl : sld.path() + ( sld.hasQuery() ? '?' + sld.query() : QString() );
    if ( requestBlocking( path ) )
      style.body.setContent( mLastResponse );
  }
  return style;
}

QList<VlmGeoNodeStyle> VlmGeoNodeRequest::fetchStylesBlocking( const QString &layerName )
{
  QList<VlmGeoNodeStyle> styles;
  QUrlQuery query;
  query.addQueryItem( QStringLiteral( "layer__name" ), layerName );
  if ( !requestBlocking( QStringLiteral( "/api/styles/?" ) + query.toString( QUrl::FullyEncoded ) ) )
    return styles;
  const QVariantList objects = QJsonDocument::fromJson( mLastResponse ).object().value( QStringLiteral( "objects" ) ).toArray().toVariantList();
  for ( const QVariant &v : objects )
    styles << styleFromObject( v.toMap() );
  return styles;
}

VlmGeoNodeStyle VlmGeoNodeRequest::fetchStyleBlocking( const QString &styleId )
{
  if ( !requestBlocking( QStringLiteral( "/api/styles/%1/" ).arg( QString::fromLatin1( QUrl::toPercentEncoding( styleId ) ) ) ) )
    return VlmGeoNodeStyle();
  return styleFromObject( QJsonDocument::fromJson( mLastResponse ).object().toVariantMap() );
}

VlmGeoNodeStyle VlmGeoNodeRequest::fetchDefaultStyleBlocking( const QString &layerName )
{
  QUrlQuery query;
  query.addQueryItem( QStringLiteral( "name" ), layerName );
  if ( !requestBlocking( QStringLiteral( "/api/layers/?" ) + query.toString( QUrl::FullyEncoded ) ) )
    return VlmGeoNodeStyle();
  const QJsonArray objects = QJsonDocument::fromJson( mLastResponse ).object().value( QStringLiteral( "objects" ) ).toArray();
  if ( objects.isEmpty() )
    return VlmGeoNodeStyle();
  // "default_style" names the style's API resource, "/api/styles/<id>/".
  const QString ref = objects.first().toObject().value( QStringLiteral( "default_style" ) ).toString();
  const QStringList parts = ref.split( '/', Qt::SkipEmptyParts );
  if ( parts.isEmpty() )
    return VlmGeoNodeStyle();
  return fetchStyleBlocking( parts.last() );
}
