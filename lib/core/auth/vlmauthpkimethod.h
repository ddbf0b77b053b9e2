#ifndef VLMAUTHPKIMETHOD_H
#define VLMAUTHPKIMETHOD_H

#include "vlmauthmethod.h"
#include "vlmpkibundle.h"

#include <QHash>

/**
 * The core PKI authentication methods: a client certificate and its private key, from PEM
 * files ("PKI-Paths": certpath, keypath, keypass) or from a PKCS#12 bundle ("PKI-PKCS#12":
 * bundlepath, bundlepass), set on a request's SSL configuration with the CA chain.
 */
class VELM_CORE_EXPORT VlmAuthPkiMethod : public VlmAuthMethod
{
    Q_OBJECT

  public:
    //! A method of the kind \a pkcs12 (true: "PKI-PKCS#12"; false: "PKI-Paths").
    explicit VlmAuthPkiMethod( bool pkcs12 );
    ~VlmAuthPkiMethod() override;

    QString key() const override;
    QString description() const override;
    QString displayDescription() const override;

    bool updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider = QString() ) override;
    /**
     * Adds the client certificate and key of the configuration \a authcfg to the connection
     * items of a database driver as "sslcert" and "sslkey" file paths.
     *
     * The files have no name on any disk: they are memory files of this process (mode
     * 0600), reached through "/proc/self/fd/N" paths that only this process can open. They
     * stay open for the connections made with them (a driver reads them again when it
     * reconnects) until the configuration is cleared from the cache (it is changed or
     * removed) or the method is deleted; they end with the process however it ends.
     */
    bool updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider = QString() ) override;
    void clearCachedConfig( const QString &authcfg ) override;
    void updateMethodConfig( VlmAuthMethodConfig &mconfig ) override;

  private:
    VlmPkiBundle bundle( const QString &authcfg );
    bool mPkcs12;
    QHash<QString, VlmPkiBundle> mBundleCache;
    // The memory files of the certificate and the key of each configuration.
    struct PemFiles
    {
      int cert = -1;
      int key = -1;
    };
    QHash<QString, PemFiles> mPemFiles;
    void closePemFiles( const QString &authcfg );
};

#endif // VLMAUTHPKIMETHOD_H
