#ifndef VLMPKICONFIGBUNDLE_H
#define VLMPKICONFIGBUNDLE_H

#include "velm_core.h"
#include "vlmauthmethodconfig.h"

#include <QList>
#include <QSslCertificate>
#include <QSslKey>

//! Storage set for a constructed SSL certificate and key tied to an authentication configuration.
class VELM_CORE_EXPORT VlmPkiConfigBundle
{
  public:
    //! Constructs a bundle from existing PKI components and an authentication method configuration.
    VlmPkiConfigBundle( const VlmAuthMethodConfig &config, const QSslCertificate &cert, const QSslKey &certkey,
                        const QList<QSslCertificate> &cachain = QList<QSslCertificate>() );

    //! Whether the bundle is valid: a valid configuration, a certificate and a key.
    bool isValid();

    const VlmAuthMethodConfig config() const { return mConfig; }
    void setConfig( const VlmAuthMethodConfig &config ) { mConfig = config; }
    const QSslCertificate clientCert() const { return mCert; }
    void setClientCert( const QSslCertificate &cert ) { mCert = cert; }
    const QSslKey clientCertKey() const { return mCertKey; }
    void setClientCertKey( const QSslKey &certkey ) { mCertKey = certkey; }
    QList<QSslCertificate> caChain() const { return mCaChain; }
    void setCaChain( const QList<QSslCertificate> &caChain ) { mCaChain = caChain; }

  private:
    VlmAuthMethodConfig mConfig;
    QSslCertificate mCert;
    QSslKey mCertKey;
    QList<QSslCertificate> mCaChain;
};

#endif // VLMPKICONFIGBUNDLE_H
