#include "vlmauthcertutils.h"
#include "vlmauthconfigsslserver.h"
#include "vlmpkibundle.h"
#include "vlmauthcrypto.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSslCertificateExtension>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QMap<QString, QSslCertificate> VlmAuthCertUtils::mapDigestToCerts( const QList<QSslCertificate> &certs )
{
  QMap<QString, QSslCertificate> digestmap;
  for ( const QSslCertificate &cert : certs )
    digestmap.insert( shaHexForCert( cert ), cert );
  return digestmap;
}

QMap<QString, VlmAuthConfigSslServer> VlmAuthCertUtils::mapDigestToSslConfigs( const QList<VlmAuthConfigSslServer> &configs )
{
  QMap<QString, VlmAuthConfigSslServer> digestmap;
  for ( const VlmAuthConfigSslServer &config : configs )
    digestmap.insert( shaHexForCert( config.sslCertificate() ), config );
  return digestmap;
}

QByteArray VlmAuthCertUtils::fileData( const QString &path )
{
  QFile file( path );
  if ( !file.exists() || !file.open( QIODevice::ReadOnly ) )
    return QByteArray();
  return file.readAll();
}

static bool looksLikePem( const QByteArray &data )
{
  return data.contains( "-----BEGIN " );
}

QList<QSslCertificate> VlmAuthCertUtils::certsFromFile( const QString &certspath )
{
  const QByteArray payload = fileData( certspath );
  if ( payload.isEmpty() )
    return QList<QSslCertificate>();
  return QSslCertificate::fromData( payload, looksLikePem( payload ) ? QSsl::Pem : QSsl::Der );
}

QList<QSslCertificate> VlmAuthCertUtils::casFromFile( const QString &certspath )
{
  QList<QSslCertificate> cas;
  const QList<QSslCertificate> certs = certsFromFile( certspath );
  for ( const QSslCertificate &cert : certs )
    if ( certificateIsAuthority( cert ) )
      cas << cert;
  return cas;
}

QSslCertificate VlmAuthCertUtils::certFromFile( const QString &certpath )
{
  const QList<QSslCertificate> certs = certsFromFile( certpath );
  return certs.isEmpty() ? QSslCertificate() : certs.first();
}

QSslKey VlmAuthCertUtils::keyFromFile( const QString &keypath, const QString &keypass, QString *algtype )
{
  const QByteArray keydata = fileData( keypath );
  if ( keydata.isEmpty() )
    return QSslKey();
  const QSsl::EncodingFormat format = looksLikePem( keydata ) ? QSsl::Pem : QSsl::Der;
  const QByteArray pass = keypass.isEmpty() ? QByteArray() : keypass.toUtf8();
  const QList<QPair<QSsl::KeyAlgorithm, QString>> algs = { { QSsl::Rsa, QStringLiteral( "rsa" ) }, { QSsl::Ec, QStringLiteral( "ec" ) },
    { QSsl::Dsa, QStringLiteral( "dsa" ) } };
  for ( const auto &alg : algs )
  {
    QSslKey key( keydata, alg.first, format, QSsl::PrivateKey, pass );
    if ( !key.isNull() )
    {
      if ( algtype )
        *algtype = alg.second;
      return key;
    }
  }
  return QSslKey();
}

QList<QSslCertificate> VlmAuthCertUtils::certsFromString( const QString &pemtext )
{
  return QSslCertificate::fromData( pemtext.toLatin1(), QSsl::Pem );
}

QList<QSslCertificate> VlmAuthCertUtils::casRemoveSelfSigned( const QList<QSslCertificate> &caList )
{
  QList<QSslCertificate> certs;
  for ( const QSslCertificate &cert : caList )
    if ( !cert.isSelfSigned() )
      certs << cert;
  return certs;
}

QList<QSslCertificate> VlmAuthCertUtils::casMerge( const QList<QSslCertificate> &bundle1, const QList<QSslCertificate> &bundle2 )
{
  QStringList shas;
  QList<QSslCertificate> result( bundle1 );
  for ( const QSslCertificate &cert : bundle1 )
    shas << shaHexForCert( cert );
  for ( const QSslCertificate &cert : bundle2 )
  {
    const QString sha = shaHexForCert( cert );
    if ( !shas.contains( sha ) )
    {
      result << cert;
      shas << sha;
    }
  }
  return result;
}

static QString keyAlgorithmName( QSsl::KeyAlgorithm alg )
{
  switch ( alg )
  {
    case QSsl::Rsa:
      return QStringLiteral( "rsa" );
    case QSsl::Dsa:
      return QStringLiteral( "dsa" );
    case QSsl::Ec:
      return QStringLiteral( "ec" );
    default:
      return QString();
  }
}

QStringList VlmAuthCertUtils::certKeyBundleToPem( const QString &certpath, const QString &keypath, const QString &keypass, bool reencrypt )
{
  const QSslCertificate cert = certFromFile( certpath );
  QString algtype;
  const QSslKey key = keyFromFile( keypath, keypass, &algtype );
  if ( cert.isNull() || key.isNull() )
    return QStringList();
  const QByteArray keypem = ( reencrypt && !keypass.isEmpty() ) ? key.toPem( keypass.toUtf8() ) : key.toPem();
  return QStringList() << QString::fromLatin1( cert.toPem() ) << QString::fromLatin1( keypem ) << algtype;
}

bool VlmAuthCertUtils::pemIsPkcs8( const QString &keyPemTxt )
{
  return keyPemTxt.contains( QLatin1String( "-----BEGIN PRIVATE KEY-----" ) )
         || keyPemTxt.contains( QLatin1String( "-----BEGIN ENCRYPTED PRIVATE KEY-----" ) );
}

static bool readPkcs12( const QString &bundlepath, const QString &bundlepass, QSslKey *key, QSslCertificate *cert, QList<QSslCertificate> *cas )
{
  QFile file( bundlepath );
  if ( !file.open( QIODevice::ReadOnly ) )
    return false;
  return QSslCertificate::importPkcs12( &file, key, cert, cas, bundlepass.toUtf8() );
}

QStringList VlmAuthCertUtils::pkcs12BundleToPem( const QString &bundlepath, const QString &bundlepass, bool reencrypt )
{
  QSslKey key;
  QSslCertificate cert;
  QList<QSslCertificate> cas;
  if ( !readPkcs12( bundlepath, bundlepass, &key, &cert, &cas ) || cert.isNull() || key.isNull() )
    return QStringList();
  const QByteArray keypem = ( reencrypt && !bundlepass.isEmpty() ) ? key.toPem( bundlepass.toUtf8() ) : key.toPem();
  return QStringList() << QString::fromLatin1( cert.toPem() ) << QString::fromLatin1( keypem ) << keyAlgorithmName( key.algorithm() );
}

QList<QSslCertificate> VlmAuthCertUtils::pkcs12BundleCas( const QString &bundlepath, const QString &bundlepass )
{
  QSslKey key;
  QSslCertificate cert;
  QList<QSslCertificate> cas;
  if ( !readPkcs12( bundlepath, bundlepass, &key, &cert, &cas ) )
    return QList<QSslCertificate>();
  QList<QSslCertificate> result;
  for ( const QSslCertificate &ca : cas )
    if ( certificateIsAuthority( ca ) )
      result << ca;
  return result;
}

QByteArray VlmAuthCertUtils::certsToPemText( const QList<QSslCertificate> &certs )
{
  QByteArray capem;
  for ( const QSslCertificate &cert : certs )
    capem += cert.toPem();
  return capem;
}

QString VlmAuthCertUtils::pemTextToTempFile( const QString &name, const QByteArray &pemtext )
{
  if ( name.isEmpty() || name == QLatin1String( "." ) || name == QLatin1String( ".." ) || name.contains( '/' ) || name.contains( '\\' )
       || name.contains( QChar( 0 ) ) )
    return QString();

  // One private folder for the process (mode 0700, removed when the library unloads).
  static QMutex sMutex;
  QMutexLocker locker( &sMutex );
  static QTemporaryDir sDir( QDir::tempPath() + QStringLiteral( "/velm-pem-XXXXXX" ) );
  if ( !sDir.isValid() )
    return QString();
  const QString path = sDir.filePath( name );
  const QByteArray native = QFile::encodeName( path );
  ::unlink( native.constData() );
  const int fd = ::open( native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR );
  if ( fd < 0 )
    return QString();
  ::fchmod( fd, S_IRUSR | S_IWUSR );
  qint64 written = 0;
  while ( written < pemtext.size() )
  {
    const ssize_t n = ::write( fd, pemtext.constData() + written, static_cast<size_t>( pemtext.size() - written ) );
    if ( n <= 0 )
    {
      ::close( fd );
      ::unlink( native.constData() );
      return QString();
    }
    written += n;
  }
  ::close( fd );
  return path;
}

QString VlmAuthCertUtils::getCaSourceName( VlmAuthCertUtils::CaCertSource source, bool single )
{
  switch ( source )
  {
    case SystemRoot:
      return single ? QObject::tr( "System Root CA" ) : QObject::tr( "System Root Authorities" );
    case FromFile:
      return single ? QObject::tr( "File CA" ) : QObject::tr( "Authorities from File" );
    case InDatabase:
      return single ? QObject::tr( "Database CA" ) : QObject::tr( "Authorities in Database" );
    case Connection:
      return single ? QObject::tr( "Connection CA" ) : QObject::tr( "Authorities from connection" );
  }
  return QString();
}

QString VlmAuthCertUtils::resolvedCertName( const QSslCertificate &cert, bool issuer )
{
  const auto info = [&]( QSslCertificate::SubjectInfo field ) {
    const QStringList values = issuer ? cert.issuerInfo( field ) : cert.subjectInfo( field );
    return values.isEmpty() ? QString() : values.first();
  };
  QString name = info( QSslCertificate::CommonName );
  if ( name.isEmpty() )
    name = info( QSslCertificate::OrganizationalUnitName );
  if ( name.isEmpty() )
    name = info( QSslCertificate::Organization );
  if ( name.isEmpty() )
    name = info( QSslCertificate::LocalityName );
  if ( name.isEmpty() )
    name = info( QSslCertificate::StateOrProvinceName );
  if ( name.isEmpty() )
    name = info( QSslCertificate::CountryName );
  return name;
}

QString VlmAuthCertUtils::getColonDelimited( const QString &txt )
{
  QStringList parts;
  for ( int i = 0; i < txt.size(); i += 2 )
    parts << txt.mid( i, 2 );
  return parts.join( ':' );
}

QString VlmAuthCertUtils::shaHexForCert( const QSslCertificate &cert, bool formatted )
{
  const QString sha = QString::fromLatin1( cert.digest( QCryptographicHash::Sha1 ).toHex() );
  return formatted ? getColonDelimited( sha ) : sha;
}

QString VlmAuthCertUtils::getCertTrustName( VlmAuthCertUtils::CertTrustPolicy trust )
{
  switch ( trust )
  {
    case DefaultTrust:
      return QObject::tr( "Default" );
    case Trusted:
      return QObject::tr( "Trusted" );
    case Untrusted:
      return QObject::tr( "Untrusted" );
    case NoPolicy:
      return QObject::tr( "No Policy" );
  }
  return QString();
}

static QString extensionText( const QSslCertificate &cert, const QString &name, bool *present = nullptr )
{
  if ( present )
    *present = false;
  const QList<QSslCertificateExtension> exts = cert.extensions();
  for ( const QSslCertificateExtension &ext : exts )
  {
    if ( ext.name() == name )
    {
      if ( present )
        *present = true;
      const QVariant value = ext.value();
      return value.type() == QVariant::StringList || value.type() == QVariant::List ? value.toStringList().join( QStringLiteral( ", " ) )
             : value.toString();
    }
  }
  return QString();
}

static bool basicConstraintsCa( const QSslCertificate &cert, bool *present )
{
  *present = false;
  const QList<QSslCertificateExtension> exts = cert.extensions();
  for ( const QSslCertificateExtension &ext : exts )
  {
    if ( ext.name() == QLatin1String( "basicConstraints" ) )
    {
      *present = true;
      return ext.value().toMap().value( QStringLiteral( "ca" ) ).toBool();
    }
  }
  return false;
}

QList<VlmAuthCertUtils::CertUsageType> VlmAuthCertUtils::certificateUsageTypes( const QSslCertificate &cert )
{
  QList<CertUsageType> usages;
  if ( cert.isNull() )
    return usages;
  bool hasBasic = false;
  const bool ca = basicConstraintsCa( cert, &hasBasic );
  bool hasKu = false, hasEku = false;
  const QString ku = extensionText( cert, QStringLiteral( "keyUsage" ), &hasKu );
  const QString eku = extensionText( cert, QStringLiteral( "extendedKeyUsage" ), &hasEku );
  if ( ca )
    usages << CertAuthorityUsage;
  if ( ku.contains( QLatin1String( "Certificate Sign" ) ) || ( ca && !hasKu ) )
    usages << CertIssuerUsage;
  if ( ku.contains( QLatin1String( "CRL Sign" ) ) )
    usages << CRLSigningUsage;
  if ( eku.contains( QLatin1String( "TLS Web Server Authentication" ) ) )
    usages << TlsServerUsage;
  if ( eku.contains( QLatin1String( "TLS Web Client Authentication" ) ) )
    usages << TlsClientUsage;
  if ( eku.contains( QLatin1String( "Code Signing" ) ) )
    usages << CodeSigningUsage;
  if ( eku.contains( QLatin1String( "E-mail Protection" ) ) )
    usages << EmailProtectionUsage;
  if ( eku.contains( QLatin1String( "Time Stamping" ) ) )
    usages << TimeStampingUsage;
  if ( !hasKu && !hasEku && !ca )
    usages << AnyOrUnspecifiedUsage;
  if ( usages.isEmpty() )
    usages << UndeterminedUsage;
  return usages;
}

bool VlmAuthCertUtils::certificateIsAuthority( const QSslCertificate &cert )
{
  return certificateUsageTypes( cert ).contains( CertAuthorityUsage );
}

bool VlmAuthCertUtils::certificateIsIssuer( const QSslCertificate &cert )
{
  return certificateUsageTypes( cert ).contains( CertIssuerUsage );
}

bool VlmAuthCertUtils::certificateIsAuthorityOrIssuer( const QSslCertificate &cert )
{
  return certificateIsAuthority( cert ) || certificateIsIssuer( cert );
}

bool VlmAuthCertUtils::certificateIsSslServer( const QSslCertificate &cert )
{
  const QList<CertUsageType> usages = certificateUsageTypes( cert );
  return !usages.contains( CertAuthorityUsage ) && ( usages.contains( TlsServerUsage ) || usages.contains( TlsServerEvUsage )
         || usages.contains( AnyOrUnspecifiedUsage ) );
}

bool VlmAuthCertUtils::certificateIsSslClient( const QSslCertificate &cert )
{
  const QList<CertUsageType> usages = certificateUsageTypes( cert );
  return !usages.contains( CertAuthorityUsage ) && ( usages.contains( TlsClientUsage ) || usages.contains( AnyOrUnspecifiedUsage ) );
}

QString VlmAuthCertUtils::sslErrorEnumString( QSslError::SslError errenum )
{
  return QSslError( errenum ).errorString();
}

QString VlmAuthCertUtils::getSslProtocolName( QSsl::SslProtocol protocol )
{
  switch ( protocol )
  {
    case QSsl::SecureProtocols:
      return QObject::tr( "SecureProtocols" );
    case QSsl::TlsV1_0:
      return QObject::tr( "TlsV1" );
    case QSsl::TlsV1_1:
      return QObject::tr( "TlsV1_1" );
    case QSsl::TlsV1_2:
      return QObject::tr( "TlsV1_2" );
    case QSsl::TlsV1_3:
      return QObject::tr( "TlsV1_3" );
    case QSsl::AnyProtocol:
      return QObject::tr( "AnyProtocol" );
    default:
      return QString();
  }
}

QList<QSslError> VlmAuthCertUtils::certViabilityErrors( const QSslCertificate &cert )
{
  QList<QSslError> errors;
  if ( cert.isNull() )
    return errors;
  const QDateTime now = QDateTime::currentDateTime();
  if ( cert.effectiveDate() > now )
    errors << QSslError( QSslError::CertificateNotYetValid, cert );
  if ( cert.expiryDate() < now )
    errors << QSslError( QSslError::CertificateExpired, cert );
  if ( cert.isBlacklisted() )
    errors << QSslError( QSslError::CertificateBlacklisted, cert );
  return errors;
}

bool VlmAuthCertUtils::certIsCurrent( const QSslCertificate &cert )
{
  if ( cert.isNull() )
    return false;
  const QDateTime now = QDateTime::currentDateTime();
  return cert.effectiveDate() <= now && cert.expiryDate() >= now;
}

bool VlmAuthCertUtils::certIsViable( const QSslCertificate &cert )
{
  return !cert.isNull() && certViabilityErrors( cert ).isEmpty();
}

QList<QSslError> VlmAuthCertUtils::validateCertChain( const QList<QSslCertificate> &certificateChain, const QString &hostName, bool trustRootCa )
{
  if ( certificateChain.isEmpty() )
    return QList<QSslError>() << QSslError( QSslError::UnspecifiedError );
  const QList<QSslError> errors = QSslCertificate::verify( certificateChain, hostName );
  if ( !trustRootCa )
    return errors;
  // The root given last is trusted for this check alone: the errors that say no more than
  // that the chain ends in an untrusted self-signed certificate are dropped.
  const QSslCertificate &root = certificateChain.last();
  if ( !root.isSelfSigned() )
    return errors;
  QList<QSslError> kept;
  for ( const QSslError &err : errors )
  {
    if ( err.error() == QSslError::SelfSignedCertificate || err.error() == QSslError::SelfSignedCertificateInChain )
      continue;
    if ( err.error() == QSslError::UnableToGetLocalIssuerCertificate && certificateChain.size() == 1 )
      continue;
    kept << err;
  }
  return kept;
}

QStringList VlmAuthCertUtils::validatePKIBundle( VlmPkiBundle &bundle, bool useIntermediates, bool trustRootCa )
{
  QStringList errors;
  if ( bundle.clientCert().isNull() )
    errors << QObject::tr( "Client certificate is NULL." );
  if ( bundle.clientKey().isNull() )
    errors << QObject::tr( "Client certificate key is NULL." );
  if ( !errors.isEmpty() )
    return errors;

  QList<QSslError> sslErrors;
  if ( useIntermediates )
  {
    QList<QSslCertificate> certsList( bundle.caChain() );
    certsList.insert( 0, bundle.clientCert() );
    sslErrors = validateCertChain( certsList, QString(), trustRootCa );
  }
  else
  {
    sslErrors = QSslCertificate::verify( QList<QSslCertificate>() << bundle.clientCert() );
  }
  for ( const QSslError &err : qAsConst( sslErrors ) )
    errors << err.errorString();

  if ( !VlmAuthCrypto::keyMatchesCertificate( bundle.clientCert(), bundle.clientKey() ) )
    errors << QObject::tr( "Private key does not match client certificate public key." );
  return errors;
}
