#ifndef VLMPKIBUNDLE_H
#define VLMPKIBUNDLE_H

#include "velm_core.h"

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

/**
 * Storage set for a PKI bundle: SSL certificate, private key and optional chain of
 * certificate authorities; useful for caching the bundle while the application runs.
 */
class VELM_CORE_EXPORT VlmPkiBundle
{
  public:
    //! Constructs a bundle from existing PKI components.
    VlmPkiBundle( const QSslCertificate &clientCert = QSslCertificate(), const QSslKey &clientKey = QSslKey(),
                  const QList<QSslCertificate> &caChain = QList<QSslCertificate>() );

    //! A bundle from PEM files: certificate, private key, the key's pass phrase and a chain.
    static const VlmPkiBundle fromPemPaths( const QString &certPath, const QString &keyPath, const QString &keyPass = QString(),
                                            const QList<QSslCertificate> &caChain = QList<QSslCertificate>() );
    //! A bundle from a PKCS#12 file and its pass phrase.
    static const VlmPkiBundle fromPkcs12Paths( const QString &bundlepath, const QString &bundlepass = QString() );

    //! Whether the certificate or the private key is null.
    bool isNull() const;
    //! Whether the bundle is valid: not null, a current certificate and a key that matches it.
    bool isValid() const;
    //! SHA-1 hash of the client certificate, in hexadecimal.
    const QString certId() const;

    const QSslCertificate clientCert() const { return mCert; }
    void setClientCert( const QSslCertificate &cert );
    const QSslKey clientKey() const { return mCertKey; }
    void setClientKey( const QSslKey &certkey );
    const QList<QSslCertificate> caChain() const { return mCaChain; }
    void setCaChain( const QList<QSslCertificate> &cachain ) { mCaChain = cachain; }

  private:
    QSslCertificate mCert;
    QSslKey mCertKey;
    QList<QSslCertificate> mCaChain;
};

#endif // VLMPKIBUNDLE_H
