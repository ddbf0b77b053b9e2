/*
 * Supplies a client certificate and private key either to a network request's SSL configuration
 * or, as file paths, to a database connection. Both routes start at bundle(), which loads the
 * configuration through the parent manager and caches the valid result by its id. The database
 * route also turns the bundle into a pair of open descriptors, kept in a second cache under the
 * same id. The inherited mutex guards both caches, and clearCachedConfig() empties them together
 * so that a changed configuration is loaded afresh.
 */
#include "vlmauthpkimethod.h"
#include "vlmauthcertutils.h"
#include "vlmauthmanager.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSslConfiguration>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
  // Loops because write() may take only part of the data or be interrupted by a signal. A return
  // of 0 counts as failure, which keeps the loop from spinning without progress.
  bool writeAll( int fd, const QByteArray &content )
  {
    qint64 written = 0;
    while ( written < content.size() )
    {
      const ssize_t n = ::write( fd, content.constData() + written, static_cast<size_t>( content.size() - written ) );
      if ( n < 0 && errno == EINTR )
        continue;
      if ( n <= 0 )
        return false;
      written += n;
    }
    return true;
  }

  /**
   * A file in memory holding \a content, owner-only (mode 0600), sealed against changes:
   * it has no name on any disk and the kernel frees it when its last descriptor closes, at
   * the latest when the process ends, however it ends. Where memory files are not
   * available it is a file of a private folder (mode 0700), removed from the folder as soon
   * as it is open. Returns the descriptor, or -1.
   */
  int memoryFile( const char *name, const QByteArray &content )
  {
    int fd = ::memfd_create( name, MFD_CLOEXEC | MFD_ALLOW_SEALING );
    if ( fd < 0 )
    {
      const QByteArray folder = QFile::encodeName( QDir::tempPath() + QStringLiteral( "/velm-pki-XXXXXX" ) );
      QByteArray folderName = folder;
      // mkdtemp() replaces the six X characters in the buffer itself, so folderName holds the real
      // folder name from here on.
      if ( !::mkdtemp( folderName.data() ) )
        return -1;
      const QByteArray path = folderName + '/' + name;
      fd = ::open( path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR );
      ::unlink( path.constData() );
      ::rmdir( folderName.constData() );
      if ( fd < 0 )
        return -1;
    }
    // The mode is set before any content is written, so the key is never in a file with wider
    // permissions. Writing has to come before the seals, since F_SEAL_WRITE refuses every later
    // write.
    if ( ::fchmod( fd, S_IRUSR | S_IWUSR ) != 0 || !writeAll( fd, content ) )
    {
      ::close( fd );
      return -1;
    }
    ::fcntl( fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL );
    return fd;
  }

  // Opening this path gives a new file description that reads from offset 0, so the position left
  // at the end by writeAll() does not matter. The path works only while \a fd stays open.
  QString descriptorPath( int fd )
  {
    return QStringLiteral( "/proc/self/fd/%1" ).arg( fd );
  }
}

VlmAuthPkiMethod::VlmAuthPkiMethod( bool pkcs12 )
  : mPkcs12( pkcs12 )
{
  setVersion( 2 );
  // Only these two expansions are overridden here (0x1 | 0x4 = 0x5); replies and proxies keep the
  // base class behaviour of changing nothing.
  setExpansions( VlmAuthMethod::NetworkRequest | VlmAuthMethod::DataSourceUri );
  setDataProviders( QStringList() << QStringLiteral( "ows" ) << QStringLiteral( "wfs" ) << QStringLiteral( "wcs" ) << QStringLiteral( "wms" )
                    << QStringLiteral( "postgres" ) );
}

VlmAuthPkiMethod::~VlmAuthPkiMethod()
{
  // keys() returns a separate list, so closePemFiles() can remove entries from the hash during the
  // loop.
  const QStringList configs = mPemFiles.keys();
  for ( const QString &authcfg : configs )
    closePemFiles( authcfg );
}

void VlmAuthPkiMethod::closePemFiles( const QString &authcfg )
{
  // take() returns a default PemFiles with both descriptors at -1 for an unknown id, so calling
  // this without an entry closes nothing. The checks accept 0 because it is a valid descriptor.
  const PemFiles files = mPemFiles.take( authcfg );
  if ( files.cert >= 0 )
    ::close( files.cert );
  if ( files.key >= 0 )
    ::close( files.key );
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

// Returns the bundle of \a authcfg, or an empty one on failure. The object must be a child of the
// VlmAuthManager, because parent() is the only way to reach the stored configuration. The mutex is
// held during the load; it is recursive, so a call back into this method on the same thread does
// not deadlock.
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
  // Failures are not cached, so the next call tries again, for example once a missing certificate
  // file is in place.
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
  // sslConfiguration() returns a copy, so the changes take effect only through
  // setSslConfiguration() below.
  QSslConfiguration sslConfig = request.sslConfiguration();
  sslConfig.setLocalCertificate( pki.clientCert() );
  sslConfig.setPrivateKey( pki.clientKey() );
  if ( !pki.caChain().isEmpty() )
  {
    // The CA certificates are added to those already configured, not put in their place, so
    // servers accepted before are still accepted.
    QList<QSslCertificate> cas = sslConfig.caCertificates();
    cas << pki.caChain();
    sslConfig.setCaCertificates( cas );
    // The chain replaces the single certificate set above and must begin with the client's own
    // certificate, the one that matches the private key.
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
  // Database drivers read the certificate and the key from files: the decrypted key must
  // not outlive the process on a disk, so both are memory files of this process, kept for
  // the connections that use them until the configuration leaves the cache.
  QString certpath;
  QString keypath;
  {
    QMutexLocker locker( &mMutex );
    // An existing pair is reused, so repeated calls for one configuration hand out the same paths
    // and open no further descriptors.
    auto it = mPemFiles.find( authcfg );
    if ( it == mPemFiles.end() )
    {
      PemFiles files;
      files.cert = memoryFile( "velm-pki-cert.pem", pki.clientCert().toPem() );
      files.key = memoryFile( "velm-pki-key.pem", pki.clientKey().toPem() );
      if ( files.cert < 0 || files.key < 0 )
      {
        if ( files.cert >= 0 )
          ::close( files.cert );
        if ( files.key >= 0 )
          ::close( files.key );
        // Nothing was put in the hash and the connection items are still unchanged, so a later
        // call can start over.
        return false;
      }
      it = mPemFiles.insert( authcfg, files );
    }
    certpath = descriptorPath( it->cert );
    keypath = descriptorPath( it->key );
  }
  // Runs backwards so that removeAt() does not shift items still to be visited. With descriptors
  // 12 and 13, "host=db", "authcfg=x" becomes "host=db", "sslcert='/proc/self/fd/12'",
  // "sslkey='/proc/self/fd/13'".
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

// Closing the descriptors ends the paths already handed out, so a connection that reads them again
// needs newly expanded items.
void VlmAuthPkiMethod::clearCachedConfig( const QString &authcfg )
{
  QMutexLocker locker( &mMutex );
  mBundleCache.remove( authcfg );
  closePemFiles( authcfg );
}

void VlmAuthPkiMethod::updateMethodConfig( VlmAuthMethodConfig &mconfig )
{
  Q_UNUSED( mconfig )
}
