#include "vlmauthpkimethod.h"
#include "vlmauthcertutils.h"
#include "vlmauthmanager.h"

#include <QMutexLocker>
#include <QSslConfiguration>

VlmAuthPkiMethod::VlmAuthPkiMethod( bool pkcs12 )
  : mPkcs12( pkcs12 )
{
  setVersion( 2 );
  setExpansions( VlmAuthMethod::NetworkRequest | VlmAuthMethod::DataSourceUri );
  setDataProviders( QStringList() << QStringLiteral( "ows" ) << QStringLiteral( "wfs" ) << QStringLiteral( "wcs" ) << QStringLiteral( "wms" )
                    << QStringLiteral( "postgres" ) );
}

QString VlmAuthPkiMethod::key() const
{
  return mPkcs12 ? QStringLiteral( "PKI-PKCS#12" ) : QStringLiteral( "PKI-Paths" );
}

QString VlmAuthPkiMethod::description() const
{
  return mPkcs12 ? QStringLiteral( "PKI PKCS#12 authentication" ) : QStringLiteral( "PKI paths authentication" );
}

QString VlmAuthPkiMethod::displayDescription() const
{
  return mPkcs12 ? tr( "PKI PKCS#12 authentication" ) : tr( "PKI paths authentication" );
}

VlmPkiBundle VlmAuthPkiMethod::bundle( const QString &authcfg )
{
  QMutexLocker locker( &mMutex );
  if ( mBundleCache.contains( authcfg ) )
    return mBundleCache.value( authcfg );
  VlmAuthMethodConfig mconfig;
  VlmAuthManager *manager = qobject_cast<VlmAuthManager *>( parent() );
  if ( !manager || !manager->loadAuthenticationConfig( authcfg, mconfig, true ) || !mconfig.isValid() )
    return VlmPkiBundle();
  VlmPkiBundle pki;
  if ( mPkcs12 )
    pki = VlmPkiBundle::fromPkcs12Paths( mconfig.config( QStringLiteral( "bundlepath" ) ), mconfig.config( QStringLiteral( "bundlepass" ) ) );
  else
  {
    QList<QSslCertificate> cas;
    if ( mconfig.hasConfig( QStringLiteral( "capath" ) ) )
      cas = VlmAuthCertUtils::certsFromFile( mconfig.config( QStringLiteral( "capath" ) ) );
    pki = VlmPkiBundle::fromPemPaths( mconfig.config( QStringLiteral( "certpath" ) ), mconfig.config( QStringLiteral( "keypath" ) ),
                                      mconfig.config( QStringLiteral( "keypass" ) ), cas );
  }
  if ( pki.isValid() )
    mBundleCache.insert( authcfg, pki );
  return pki;
}

bool VlmAuthPkiMethod::updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider )
{
  Q_UNUSED( dataprovider )
  const VlmPkiBundle pki = bundle( authcfg );
  if ( !pki.isValid() )
    return false;
  QSslConfiguration sslConfig = request.sslConfiguration();
  sslConfig.setLocalCertificate( pki.clientCert() );
  sslConfig.setPrivateKey( pki.clientKey() );
  if ( !pki.caChain().isEmpty() )
  {
    QList<QSslCertificate> cas = sslConfig.caCertificates();
    cas << pki.caChain();
    sslConfig.setCaCertificates( cas );
    sslConfig.setLocalCertificateChain( QList<QSslCertificate>() << pki.clientCert() << pki.caChain() );
  }
  request.setSslConfiguration( sslConfig );
  return true;
}

bool VlmAuthPkiMethod::updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider )
{
  Q_UNUSED( dataprovider )
  const VlmPkiBundle pki = bundle( authcfg );
  if ( !pki.isValid() )
    return false;
  // Database drivers read the certificate and the key from files: they go to private
  // temporary files (mode 0600) named after the configuration.
  const QString certpath = VlmAuthCertUtils::pemTextToTempFile( authcfg + QStringLiteral( "_cert.pem" ), pki.clientCert().toPem() );
  const QString keypath = VlmAuthCertUtils::pemTextToTempFile( authcfg + QStringLiteral( "_key.pem" ), pki.clientKey().toPem() );
  if ( certpath.isEmpty() || keypath.isEmpty() )
    return false;
  for ( int i = connectionItems.size() - 1; i >= 0; --i )
  {
    const QString item = connectionItems.at( i );
    if ( item.startsWith( QLatin1String( "sslcert=" ) ) || item.startsWith( QLatin1String( "sslkey=" ) )
         || item.startsWith( QLatin1String( "authcfg=" ) ) )
      connectionItems.removeAt( i );
  }
  connectionItems << QStringLiteral( "sslcert='%1'" ).arg( certpath ) << QStringLiteral( "sslkey='%1'" ).arg( keypath );
  return true;
}

void VlmAuthPkiMethod::clearCachedConfig( const QString &authcfg )
{
  QMutexLocker locker( &mMutex );
  mBundleCache.remove( authcfg );
}

void VlmAuthPkiMethod::updateMethodConfig( VlmAuthMethodConfig &mconfig )
{
  Q_UNUSED( mconfig )
}
