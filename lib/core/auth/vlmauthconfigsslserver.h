#ifndef VLMAUTHCONFIGSSLSERVER_H
#define VLMAUTHCONFIGSSLSERVER_H

#include "velm_core.h"

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QString>

//! Configuration container for SSL server connection exceptions or overrides.
class VELM_CORE_EXPORT VlmAuthConfigSslServer
{
  public:
    //! Constructs a default SSL server configuration.
    VlmAuthConfigSslServer();

    const QString sslHostPort() const { return mSslHostPort; }
    void setSslHostPort( const QString &hostport ) { mSslHostPort = hostport; }
    const QSslCertificate sslCertificate() const { return mSslCert; }
    void setSslCertificate( const QSslCertificate &cert ) { mSslCert = cert; }
    QSsl::SslProtocol sslProtocol() const { return mSslProtocol; }
    void setSslProtocol( QSsl::SslProtocol protocol ) { mSslProtocol = protocol; }
    int qtVersion() const { return mQtVersion; }
    void setQtVersion( int version ) { mQtVersion = version; }
    const QList<QSslError::SslError> sslIgnoredErrorEnums() const { return mSslIgnoredErrors; }
    void setSslIgnoredErrorEnums( const QList<QSslError::SslError> &errors ) { mSslIgnoredErrors = errors; }
    QSslSocket::PeerVerifyMode sslPeerVerifyMode() const { return mSslPeerVerifyMode; }
    void setSslPeerVerifyMode( QSslSocket::PeerVerifyMode mode ) { mSslPeerVerifyMode = mode; }
    int sslPeerVerifyDepth() const { return mSslPeerVerifyDepth; }
    void setSslPeerVerifyDepth( int depth ) { mSslPeerVerifyDepth = depth; }
    int version() const { return mVersion; }
    void setVersion( int version ) { mVersion = version; }

    //! The SSL errors to ignore, as error objects bound to the server certificate.
    const QList<QSslError> sslIgnoredErrors() const;

    //! The configuration as a concatenated string.
    const QString configString() const;
    //! Loads a concatenated string into the configuration.
    void loadConfigString( const QString &config = QString() );

    //! Whether the configuration misses its host:port or certificate.
    bool isNull() const;

  private:
    QString mSslHostPort;
    QSslCertificate mSslCert;
    QSsl::SslProtocol mSslProtocol;
    int mQtVersion;
    QList<QSslError::SslError> mSslIgnoredErrors;
    QSslSocket::PeerVerifyMode mSslPeerVerifyMode;
    int mSslPeerVerifyDepth;
    int mVersion;
};

#endif // VLMAUTHCONFIGSSLSERVER_H
