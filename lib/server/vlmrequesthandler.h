#ifndef VLMREQUESTHANDLER_H
#define VLMREQUESTHANDLER_H

#include "velm_server.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class VlmServerException;
class VlmServerRequest;
class VlmServerResponse;

/**
 * The view of one request and its response that filters get: parameters, headers, status
 * and body, and the recording of a service exception.
 */
class VELM_SERVER_EXPORT VlmRequestHandler
{
  public:
    /**
     * Constructor
     *
     * Note that the request and the response must live in the same scope as the handler.
     */
    VlmRequestHandler( VlmServerRequest &request, VlmServerResponse &response );

    //! Reads the parameters of the request (and, for a form-encoded POST, of its body) into the request.
    void parseInput();

    void setResponseHeader( const QString &name, const QString &value );
    void removeResponseHeader( const QString &name );
    QString responseHeader( const QString &name ) const;
    QMap<QString, QString> responseHeaders() const;
    void setRequestHeader( const QString &name, const QString &value );
    void removeRequestHeader( const QString &name );
    QString requestHeader( const QString &name ) const;
    QMap<QString, QString> requestHeaders() const;
    bool headersSent() const;
    //! Records a service exception: it is written to the response at once.
    void setServiceException( const VlmServerException &ex );
    void clear();
    void clearBody();
    void appendBody( const QByteArray &body );
    QByteArray body() const;
    QByteArray data() const;
    QString url() const;
    void setStatusCode( int code );
    int statusCode() const;
    //! Sends the headers and flushes the output buffer; only for streaming partial content.
    void sendResponse();
    QMap<QString, QString> parameterMap() const;
    void setParameter( const QString &key, const QString &value );
    QString parameter( const QString &key ) const;
    void removeParameter( const QString &key );
    bool exceptionRaised() const { return mExceptionRaised; }
    //! The requested format (the FORMAT parameter).
    QString format() const { return mFormat; }

  private:
    QString mFormat;
    QString mService;
    QString mInfoFormat;
    VlmServerRequest &mRequest;
    VlmServerResponse &mResponse;
    bool mExceptionRaised = false;
};

#endif // VLMREQUESTHANDLER_H
