#ifndef VLMAUTHMETHOD_H
#define VLMAUTHMETHOD_H

#include "velm_core.h"
#include "vlmauthmethodconfig.h"

#include <QFlags>
#include <QMutex>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QStringList>

//! Abstract base class for authentication method plug-ins.
class VELM_CORE_EXPORT VlmAuthMethod : public QObject
{
    Q_OBJECT

  public:
    /**
     * Points at which a method expands a configuration. The proxy value overlaps the reply
     * and data-source bits; the library never decides anything from these values.
     */
    enum Expansion
    {
      NetworkRequest = 0x1,
      NetworkReply = 0x2,
      DataSourceUri = 0x4,
      GenericDataSourceUri = 0x8,
      NetworkProxy = 0x16,
      All = NetworkRequest | NetworkReply | DataSourceUri | GenericDataSourceUri | NetworkProxy
    };
    Q_DECLARE_FLAGS( Expansions, Expansion )

    virtual QString key() const = 0;
    virtual QString description() const = 0;
    virtual QString displayDescription() const = 0;

    int version() const { return mVersion; }
    VlmAuthMethod::Expansions supportedExpansions() const { return mExpansions; }
    QStringList supportedDataProviders() const { return mDataProviders; }

    //! Updates a network request with the configuration \a authcfg; the base changes nothing.
    virtual bool updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider = QString() )
    {
      Q_UNUSED( request ) Q_UNUSED( authcfg ) Q_UNUSED( dataprovider )
      return true;
    }
    //! Updates a network reply with the configuration \a authcfg; the base changes nothing.
    virtual bool updateNetworkReply( QNetworkReply *reply, const QString &authcfg, const QString &dataprovider = QString() )
    {
      Q_UNUSED( reply ) Q_UNUSED( authcfg ) Q_UNUSED( dataprovider )
      return true;
    }
    //! Updates the key=value items of a data source connection; the base changes nothing.
    virtual bool updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider = QString() )
    {
      Q_UNUSED( connectionItems ) Q_UNUSED( authcfg ) Q_UNUSED( dataprovider )
      return true;
    }
    //! Updates proxy settings with the configuration \a authcfg; the base changes nothing.
    virtual bool updateNetworkProxy( QNetworkProxy &proxy, const QString &authcfg, const QString &dataprovider = QString() )
    {
      Q_UNUSED( proxy ) Q_UNUSED( authcfg ) Q_UNUSED( dataprovider )
      return true;
    }

    //! Called when the authentication manager deletes the configuration \a authcfg.
    virtual void clearCachedConfig( const QString &authcfg ) = 0;
    //! Updates a configuration in place.
    virtual void updateMethodConfig( VlmAuthMethodConfig &mconfig ) = 0;

    //! Tag for output coming from an authentication method.
    static const QString authMethodTag() { return QObject::tr( "Authentication method" ); }

    void setVersion( int version ) { mVersion = version; }
    void setExpansions( VlmAuthMethod::Expansions expansions ) { mExpansions = expansions; }
    void setDataProviders( const QStringList &dataproviders ) { mDataProviders = dataproviders; }

  protected:
    explicit VlmAuthMethod()
      : mExpansions( VlmAuthMethod::Expansions() )
      , mDataProviders( QStringList() )
      , mVersion( 0 )
      , mMutex( QMutex::Recursive )
    {}

    VlmAuthMethod::Expansions mExpansions;
    QStringList mDataProviders;
    int mVersion;
    QMutex mMutex;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmAuthMethod::Expansions )

#endif // VLMAUTHMETHOD_H
