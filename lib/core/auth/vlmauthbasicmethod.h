#ifndef VLMAUTHBASICMETHOD_H
#define VLMAUTHBASICMETHOD_H

#include "vlmauthmethod.h"

#include <QHash>

/**
 * The core "Basic" authentication method: a user name and a password, sent as an HTTP
 * Authorization header, given to a proxy, or written into a data source connection's
 * user and password items.
 */
class VELM_CORE_EXPORT VlmAuthBasicMethod : public VlmAuthMethod
{
    Q_OBJECT

  public:
    VlmAuthBasicMethod();

    QString key() const override;
    QString description() const override;
    QString displayDescription() const override;

    bool updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider = QString() ) override;
    bool updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider = QString() ) override;
    bool updateNetworkProxy( QNetworkProxy &proxy, const QString &authcfg, const QString &dataprovider = QString() ) override;
    void clearCachedConfig( const QString &authcfg ) override;
    void updateMethodConfig( VlmAuthMethodConfig &mconfig ) override;

  private:
    VlmAuthMethodConfig getMethodConfig( const QString &authcfg, bool fullconfig = true );
    QHash<QString, VlmAuthMethodConfig> mConfigCache;
};

#endif // VLMAUTHBASICMETHOD_H
