#ifndef VLMSERVEREXCEPTION_H
#define VLMSERVEREXCEPTION_H

#include "velm_server.h"
#include "vlmexception.h"

#include <QByteArray>
#include <QString>

/**
 * Exception base class for server exceptions: a message and the HTTP response code that the
 * server sends with the error document.
 */
class VELM_SERVER_EXPORT VlmServerException : public VlmException
{
  public:
    VlmServerException( const QString &message, int responseCode = 500 );
    ~VlmServerException() override = default;

    //! The HTTP response code sent with the error.
    int responseCode() const { return mResponseCode; }

    //! Formats the exception; returns the document in "text/xml" format and sets \a responseFormat.
    virtual QByteArray formatResponse( QString &responseFormat ) const;

  private:
    int mResponseCode = 500;
};

/**
 * Exception of the OGC services: an exception code, a message, a locator and the version of
 * the service exception report.
 *
 * The default return code 200 is what the OGC protocols answer for an exception report; it
 * may not suit every situation.
 */
class VELM_SERVER_EXPORT VlmOgcServiceException : public VlmServerException
{
  public:
    VlmOgcServiceException( const QString &code, const QString &message, const QString &locator = QString(),
                            int responseCode = 200, const QString &version = QStringLiteral( "1.3.0" ) );

    QString message() const { return mMessage; }
    QString code() const { return mCode; }
    QString locator() const { return mLocator; }
    QString version() const { return mVersion; }

    //! The OGC service exception report of the exception, in "text/xml" format.
    QByteArray formatResponse( QString &responseFormat ) const override;

  private:
    QString mCode;
    QString mMessage;
    QString mLocator;
    QString mVersion;
};

/**
 * A parameter of a request that has an invalid value (HTTP 400, code "InvalidParameterValue").
 */
class VELM_SERVER_EXPORT VlmBadRequestException : public VlmOgcServiceException
{
  public:
    VlmBadRequestException( const QString &code, const QString &message, const QString &locator = QString() )
      : VlmOgcServiceException( code, message, locator, 400 )
    {}
};

#endif // VLMSERVEREXCEPTION_H
