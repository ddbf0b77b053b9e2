#ifndef VLMSERVERREQUEST_H
#define VLMSERVERREQUEST_H

#include "velm_server.h"
#include "vlmserverparameters.h"

#include <QByteArray>
#include <QMap>
#include <QUrl>

/**
 * A request of the map server: its URL, method, headers and parameters (taken from the URL
 * query, keys upper-cased).
 */
class VELM_SERVER_EXPORT VlmServerRequest
{
  public:
    typedef QMap<QString, QString> Parameters;
    typedef QMap<QString, QString> Headers;

    //! HTTP methods.
    enum Method
    {
      HeadMethod,
      PutMethod,
      GetMethod,
      PostMethod,
      DeleteMethod
    };

    VlmServerRequest() = default;
    /**
     * Constructor
     * \param url the URL string
     * \param method the request method
     * \param headers the request headers
     */
    VlmServerRequest( const QString &url, VlmServerRequest::Method method = VlmServerRequest::GetMethod, const VlmServerRequest::Headers &headers = VlmServerRequest::Headers() );
    /**
     * Constructor
     * \param url the URL
     * \param method the request method
     * \param headers the request headers
     */
    VlmServerRequest( const QUrl &url, VlmServerRequest::Method method = VlmServerRequest::GetMethod, const VlmServerRequest::Headers &headers = VlmServerRequest::Headers() );
    virtual ~VlmServerRequest() = default;

    //! The text of a method ("GET", "POST" ...).
    static QString methodToString( VlmServerRequest::Method method );

    virtual QUrl url() const;
    VlmServerRequest::Method method() const { return mMethod; }
    //! The query parameters (keys upper-cased).
    QMap<QString, QString> parameters() const { return mParams.toMap(); }
    VlmServerParameters serverParameters() const { return mParams; }
    void setParameter( const QString &key, const QString &value );
    QString parameter( const QString &key ) const;
    void removeParameter( const QString &key );
    //! The value of a header (names compare without case), or an empty string.
    QString header( const QString &name ) const;
    void setHeader( const QString &name, const QString &value );
    QMap<QString, QString> headers() const { return mHeaders; }
    void removeHeader( const QString &name );
    void setUrl( const QUrl &url );
    void setMethod( VlmServerRequest::Method method ) { mMethod = method; }
    //! The POST or PUT data; null for a request without a body.
    virtual QByteArray data() const;

  private:
    QUrl mUrl;
    Method mMethod = GetMethod;
    Headers mHeaders;
    VlmServerParameters mParams;
};

#endif // VLMSERVERREQUEST_H
