#ifndef VLMAUTHCERTUTILS_H
#define VLMAUTHCERTUTILS_H

#include "velm_core.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QStringList>

class VlmAuthConfigSslServer;
class VlmPkiBundle;

//! Utilities for working with certificates and keys.
class VELM_CORE_EXPORT VlmAuthCertUtils
{
  public:
    //! Source of a certificate authority.
    enum CaCertSource
    {
      SystemRoot = 0,
      FromFile = 1,
      InDatabase = 2,
      Connection = 3,
    };

    //! The user's trust in a certificate.
    enum CertTrustPolicy
    {
      DefaultTrust = 0,
      Trusted = 1,
      Untrusted = 2,
      NoPolicy = 3,
    };

    //! A usage that a certificate's constraints allow.
    enum CertUsageType
    {
      UndeterminedUsage = 0,
      AnyOrUnspecifiedUsage,
      CertAuthorityUsage,
      CertIssuerUsage,
      TlsServerUsage,
      TlsServerEvUsage,
      TlsClientUsage,
      CodeSigningUsage,
      EmailProtectionUsage,
      TimeStampingUsage,
      CRLSigningUsage,
    };

    //! Group of certificate constraints.
    enum ConstraintGroup
    {
      KeyUsage = 0,
      ExtendedKeyUsage = 1,
    };

    static QMap<QString, QSslCertificate> mapDigestToCerts( const QList<QSslCertificate> &certs );
    static QMap<QString, VlmAuthConfigSslServer> mapDigestToSslConfigs( const QList<VlmAuthConfigSslServer> &configs );

    static QList<QSslCertificate> certsFromFile( const QString &certspath );
    static QList<QSslCertificate> casFromFile( const QString &certspath );
    static QSslCertificate certFromFile( const QString &certpath );
    static QSslKey keyFromFile( const QString &keypath, const QString &keypass = QString(), QString *algtype = nullptr );
    static QList<QSslCertificate> certsFromString( const QString &pemtext );
    static QList<QSslCertificate> casRemoveSelfSigned( const QList<QSslCertificate> &caList );
    static QList<QSslCertificate> casMerge( const QList<QSslCertificate> &bundle1, const QList<QSslCertificate> &bundle2 );

    static QStringList certKeyBundleToPem( const QString &certpath, const QString &keypath, const QString &keypass = QString(), bool reencrypt = true );
    static bool pemIsPkcs8( const QString &keyPemTxt );
    static QStringList pkcs12BundleToPem( const QString &bundlepath, const QString &bundlepass = QString(), bool reencrypt = true );
    static QList<QSslCertificate> pkcs12BundleCas( const QString &bundlepath, const QString &bundlepass = QString() );
    static QByteArray certsToPemText( const QList<QSslCertificate> &certs );

    /**
     * Writes \a pemtext to a temporary file called \a name, readable and writable by its owner
     * only, in a folder of this process that only its owner can enter. A name that is empty,
     * "." or "..", or holds a path separator, is refused: the result is then empty.
     */
    static QString pemTextToTempFile( const QString &name, const QByteArray &pemtext );

    static QString getCaSourceName( VlmAuthCertUtils::CaCertSource source, bool single = false );
    static QString resolvedCertName( const QSslCertificate &cert, bool issuer = false );
    static QString getColonDelimited( const QString &txt );
    static QString shaHexForCert( const QSslCertificate &cert, bool formatted = false );
    static QString getCertTrustName( VlmAuthCertUtils::CertTrustPolicy trust );

    static QList<VlmAuthCertUtils::CertUsageType> certificateUsageTypes( const QSslCertificate &cert );
    static bool certificateIsAuthority( const QSslCertificate &cert );
    static bool certificateIsIssuer( const QSslCertificate &cert );
    static bool certificateIsAuthorityOrIssuer( const QSslCertificate &cert );
    static bool certificateIsSslServer( const QSslCertificate &cert );
    static bool certificateIsSslClient( const QSslCertificate &cert );

    static QString sslErrorEnumString( QSslError::SslError errenum );
    static QString getSslProtocolName( QSsl::SslProtocol protocol );

    static QList<QSslError> certViabilityErrors( const QSslCertificate &cert );
    static bool certIsCurrent( const QSslCertificate &cert );
    static bool certIsViable( const QSslCertificate &cert );
    static QList<QSslError> validateCertChain( const QList<QSslCertificate> &certificateChain, const QString &hostName = QString(), bool trustRootCa = false );
    static QStringList validatePKIBundle( VlmPkiBundle &bundle, bool useIntermediates = true, bool trustRootCa = false );

    static QByteArray fileData( const QString &path );
};

#endif // VLMAUTHCERTUTILS_H
