/*
 * Holds a client certificate, its private key and a chain of authorities, given directly or loaded
 * from PEM files or a PKCS#12 file. The loaders signal failure by returning a bundle for which
 * isNull() is true, so callers test the result. Keys enter through setClientKey(), which keeps
 * only private ones.
 */
#include "vlmpkibundle.h"
#include "vlmauthcertutils.h"
#include "vlmauthcrypto.h"

#include <QFile>

VlmPkiBundle::VlmPkiBundle( const QSslCertificate &clientCert, const QSslKey &clientKey, const QList<QSslCertificate> &caChain )
  : mCert( QSslCertificate() )
  , mCertKey( QSslKey() )
  , mCaChain( caChain )
{
  if ( !clientCert.isNull() )
    setClientCert( clientCert );
  if ( !clientKey.isNull() )
    setClientKey( clientKey );
}

const VlmPkiBundle VlmPkiBundle::fromPemPaths( const QString &certPath, const QString &keyPath, const QString &keyPass,
                                               const QList<QSslCertificate> &caChain )
{
  VlmPkiBundle pkibundle;
  if ( certPath.isEmpty() || keyPath.isEmpty() || !QFile::exists( certPath ) || !QFile::exists( keyPath ) )
    return pkibundle;
  const QSslCertificate clientcert = VlmAuthCertUtils::certFromFile( certPath );
  if ( clientcert.isNull() )
    return pkibundle;
  pkibundle.setClientCert( clientcert );
  // If the loader yields a null key, the bundle keeps its certificate but isNull() is still true.
  pkibundle.setClientKey( VlmAuthCertUtils::keyFromFile( keyPath, keyPass ) );
  pkibundle.setCaChain( caChain );
  return pkibundle;
}

const VlmPkiBundle VlmPkiBundle::fromPkcs12Paths( const QString &bundlepath, const QString &bundlepass )
{
  VlmPkiBundle pkibundle;
  QFile file( bundlepath );
  if ( !file.open( QIODevice::ReadOnly ) )
    return pkibundle;
  QSslKey key;
  QSslCertificate cert;
  QList<QSslCertificate> cas;
  // The parts are set only after the import succeeds, so a wrong pass phrase leaves all of them
  // empty.
  if ( !QSslCertificate::importPkcs12( &file, &key, &cert, &cas, bundlepass.toUtf8() ) )
    return pkibundle;
  pkibundle.setClientCert( cert );
  pkibundle.setClientKey( key );
  pkibundle.setCaChain( cas );
  return pkibundle;
}

bool VlmPkiBundle::isNull() const
{
  return mCert.isNull() || mCertKey.isNull();
}

bool VlmPkiBundle::isValid() const
{
  // The null test comes first, so the two checks get a real certificate and key. The chain has no
  // part in the result.
  return !isNull() && VlmAuthCertUtils::certIsViable( mCert ) && VlmAuthCrypto::keyMatchesCertificate( mCert, mCertKey );
}

const QString VlmPkiBundle::certId() const
{
  if ( mCert.isNull() )
    return QString();
  return VlmAuthCertUtils::shaHexForCert( mCert );
}

void VlmPkiBundle::setClientCert( const QSslCertificate &cert )
{
  mCert = cert;
}

void VlmPkiBundle::setClientKey( const QSslKey &certkey )
{
  // Clearing first means a null or public key leaves no key at all, not the previous one.
  mCertKey.clear();
  if ( !certkey.isNull() && certkey.type() == QSsl::PrivateKey )
    mCertKey = certkey;
}
