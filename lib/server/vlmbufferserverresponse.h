#ifndef VLMBUFFERSERVERRESPONSE_H
#define VLMBUFFERSERVERRESPONSE_H

#include "vlmserverresponse.h"

#include <QBuffer>

/**
 * Class defining buffered response: written data goes to an in-memory device; flush() moves
 * it to the body, which body() returns.
 */
class VELM_SERVER_EXPORT VlmBufferServerResponse : public VlmServerResponse
{
  public:
    VlmBufferServerResponse();

    void setHeader( const QString &key, const QString &value ) override;
    void removeHeader( const QString &key ) override;
    QString header( const QString &key ) const override;
    //! Returns all the headers
    QMap<QString, QString> headers() const override { return mHeaders; }
    bool headersSent() const override { return mHeadersSent; }
    void setStatusCode( int code ) override;
    int statusCode() const override { return mStatusCode; }
    void sendError( int code, const QString &message ) override;
    QIODevice *io() override { return &mBuffer; }
    void finish() override;
    void flush() override;
    void clear() override;
    QByteArray data() const override;
    void truncate() override;

    //! The body sent so far.
    QByteArray body() const { return mBody; }

  private:
    QMap<QString, QString> mHeaders;
    QBuffer mBuffer;
    QByteArray mBody;
    int mStatusCode = 200;
    bool mFinished = false;
    bool mHeadersSent = false;
};

#endif // VLMBUFFERSERVERRESPONSE_H
