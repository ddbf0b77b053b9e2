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

    QString key() const override;
    QString description() const override;
    QString displayDescription() const override;

    bool updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider = QString() ) override;
    bool updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider = QString() ) override;
    void clearCachedConfig( const QString &authcfg ) override;
    void updateMethodConfig( VlmAuthMethodConfig &mconfig ) override;

  private:
    VlmPkiBundle bundle( const QString &authcfg );
    bool mPkcs12;
    QHash<QString, VlmPkiBundle> mBundleCache;
};

#endif // VLMAUTHPKIMETHOD_H
