#ifndef VLMSERVERRESPONSE_H
#define VLMSERVERRESPONSE_H

#include "velm_server.h"

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>

class VlmServerException;

/**
 * The response of the map server: headers, a status code and a body written through an I/O
 * device, or an error.
 */
class VELM_SERVER_EXPORT VlmServerResponse
{
  public:
    //! constructor
    VlmServerResponse() = default;
    virtual ~VlmServerResponse() = default;

    //! Sets a header; has no effect once the headers are sent.
    virtual void setHeader( const QString &key, const QString &value ) = 0;
    virtual void removeHeader( const QString &key ) = 0;
    virtual QString header( const QString &key ) const = 0;
    //! Returns all the headers
    virtual QMap<QString, QString> headers() const = 0;
    virtual bool headersSent() const = 0;
    virtual void setStatusCode( int code ) = 0;
    virtual int statusCode() const = 0;
    //! Sends an error and ends the transaction.
    virtual void sendError( int code, const QString &message ) = 0;

    //! Writes the string, encoded as UTF-8, to the device.
    virtual void write( const QString &data );
    //! Writes the bytes; returns the number of bytes written.
    virtual qint64 write( const QByteArray &byteArray );
    virtual qint64 write( const char *data, qint64 maxsize );
    virtual qint64 write( const char *data );
    /**
     * Writes the server exception: the response is cleared, the status code becomes the
     * exception's response code and the body its formatted document with its content type.
     */
    virtual void write( const VlmServerException &ex );

    virtual QIODevice *io() = 0;
    virtual void finish() = 0;
    virtual void flush() = 0;
    virtual void clear() = 0;
    virtual QByteArray data() const = 0;
    virtual void truncate() = 0;
};

#endif // VLMSERVERRESPONSE_H
