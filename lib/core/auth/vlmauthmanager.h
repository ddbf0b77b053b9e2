#ifndef VLMAUTHMANAGER_H
#define VLMAUTHMANAGER_H

#include "velm_core.h"
#include "vlmauthcertutils.h"
#include "vlmauthconfigsslserver.h"
#include "vlmauthmethod.h"
#include "vlmauthmethodconfig.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QStringList>
#include <QVariant>

class QWidget;

/**
 * Singleton offering an interface to manage the authentication configuration database and
 * to use configurations through authentication method plug-ins. Not usually created
 * directly: reach it through VlmApplication::authManager().
 *
 * The database is SQLite. Configurations, identities' keys and encrypted settings are
 * stored encrypted (AES-256, a random IV per record) under a key derived from the master
 * password with PBKDF2-HMAC-SHA256; the password itself is kept only as a salted hash.
 * Every value reaches SQL as a bound parameter.
 */
class VELM_CORE_EXPORT VlmAuthManager : public QObject
{
    Q_OBJECT

  public:
    enum MessageLevel
    {
      INFO = 0,
      WARNING = 1,
      CRITICAL = 2
    };
    Q_ENUM( MessageLevel )

    static const QString AUTH_MAN_TAG;
    static const QString AUTH_PASSWORD_HELPER_DISPLAY_NAME;
    static const QString AUTH_CONFIG_TABLE;
    static const QString AUTH_SERVERS_TABLE;
    static const QString AUTH_CFG_REGEX;

    explicit VlmAuthManager();
    ~VlmAuthManager() override;

    bool init( const QString &pluginPath = QString(), const QString &authDatabasePath = QString() );
    bool initSslCaches();
    bool isDisabled() const;
    const QString disabledMessage() const;

    QSqlDatabase authDatabaseConnection() const;
    const QString authDatabaseConfigTable() const { return AUTH_CONFIG_TABLE; }
    const QString authDatabaseServersTable() const { return AUTH_SERVERS_TABLE; }
    const QString authManTag() const { return AUTH_MAN_TAG; }
    const QString authenticationDatabasePath() const { return mAuthDbPath; }

    bool backupAuthenticationDatabase( QString *backuppath = nullptr );
    bool eraseAuthenticationDatabase( bool backup, QString *backuppath = nullptr );
    void setScheduledAuthDatabaseEraseRequestEmitted( bool emitted ) { mScheduledDbEraseRequestEmitted = emitted; }

    bool setMasterPassword( bool verify = false );
    bool setMasterPassword( const QString &pass, bool verify = false );
    bool verifyMasterPassword( const QString &compare = QString() );
    bool masterPasswordIsSet() const;
    bool masterPasswordHashInDatabase() const;
    bool masterPasswordSame( const QString &pass ) const;
    bool resetMasterPassword( const QString &newpass, const QString &oldpass, bool keepbackup, QString *backuppath = nullptr );

    /**
     * Clears the supplied master password and the key derived from it. Connections that the
     * network access managers keep open may have been authenticated with it, so their caches
     * are cleared too, as are the methods' cached configurations.
     */
    void clearMasterPassword();

    const QString uniqueConfigId() const;
    bool configIdUnique( const QString &id ) const;
    bool hasConfigId( const QString &txt ) const;
    QString configIdRegex() const { return AUTH_CFG_REGEX; }
    QStringList configIds() const;
    VlmAuthMethodConfigsMap availableAuthMethodConfigs( const QString &dataprovider = QString() );
    bool storeAuthenticationConfig( VlmAuthMethodConfig &mconfig );
    bool updateAuthenticationConfig( const VlmAuthMethodConfig &config );
    bool loadAuthenticationConfig( const QString &authcfg, VlmAuthMethodConfig &mconfig, bool full = false );
    bool removeAuthenticationConfig( const QString &authcfg );
    bool removeAllAuthenticationConfigs();

    bool registerCoreAuthMethods();
    /**
     * Registers \a method (taking ownership) under its key, in place of any method of the same
     * key. False when the method is null or its key is empty.
     */
    bool registerAuthMethod( VlmAuthMethod *method );
    void updateConfigAuthMethods();
    QStringList authMethodsKeys( const QString &dataprovider = QString() );
    VlmAuthMethod *authMethod( const QString &authMethodKey );
    VlmAuthMethod *configAuthMethod( const QString &authcfg );
    QString configAuthMethodKey( const QString &authcfg ) const;
    VlmAuthMethod::Expansions supportedAuthMethodExpansions( const QString &authcfg );
    QWidget *authMethodEditWidget( const QString &authMethodKey, QWidget *parent );

    bool updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider = QString() );
    bool updateNetworkReply( QNetworkReply *reply, const QString &authcfg, const QString &dataprovider = QString() );
    bool updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider = QString() );
    bool updateNetworkProxy( QNetworkProxy &proxy, const QString &authcfg, const QString &dataprovider = QString() );

    void clearAllCachedConfigs();
    void clearCachedConfig( const QString &authcfg );
    bool rebuildCaCertsCache();
    bool rebuildTrustedCaCertsCache();
    bool rebuildCertTrustCache();
    bool rebuildIgnoredSslErrorCache();
    bool updateIgnoredSslErrorsCache( const QString &shahostport, const QList<QSslError> &errors );
    bool updateIgnoredSslErrorsCacheFromConfig( const VlmAuthConfigSslServer &config );
    void dumpIgnoredSslErrorsCache_();

    /**
     * Ignores on \a reply those of \a errors that the ignored-error cache lists for the
     * reply's "sha:host:port"; true when every error was listed (the reply goes on).
     */
    bool ignoreListedSslErrors( QNetworkReply *reply, const QList<QSslError> &errors );

    /**
     * Stores a setting as the string form of \a value. It is encrypted by default, which
     * needs the master password; a clear setting is stored only when \a encrypt is false.
     */
    bool storeAuthSetting( const QString &key, const QVariant &value, bool encrypt = true );
    QVariant authSetting( const QString &key, const QVariant &defaultValue = QVariant(), bool decrypt = false );
    bool existsAuthSetting( const QString &key );
    bool removeAuthSetting( const QString &key );

    bool storeCertIdentity( const QSslCertificate &cert, const QSslKey &key );
    const QSslCertificate certIdentity( const QString &id );
    const QStringList certIdentityBundleToPem( const QString &id );
    const QList<QSslCertificate> certIdentities();
    QStringList certIdentityIds() const;
    bool existsCertIdentity( const QString &id );
    bool removeCertIdentity( const QString &id );

    bool storeSslCertCustomConfig( const VlmAuthConfigSslServer &config );
    const VlmAuthConfigSslServer sslCertCustomConfig( const QString &id, const QString &hostport );
    const VlmAuthConfigSslServer sslCertCustomConfigByHost( const QString &hostport );
    const QList<VlmAuthConfigSslServer> sslCertCustomConfigs();
    bool existsSslCertCustomConfig( const QString &id, const QString &hostport );
    bool removeSslCertCustomConfig( const QString &id, const QString &hostport );

    bool storeCertAuthority( const QSslCertificate &cert );
    bool storeCertAuthorities( const QList<QSslCertificate> &certs );
    const QSslCertificate certAuthority( const QString &id );
    bool existsCertAuthority( const QSslCertificate &cert );
    bool removeCertAuthority( const QSslCertificate &cert );
    static const QList<QSslCertificate> systemRootCAs();
    const QList<QSslCertificate> extraFileCAs();
    const QList<QSslCertificate> databaseCAs();
    const QMap<QString, QSslCertificate> mappedDatabaseCAs();
    const QList<QSslCertificate> trustedCaCerts( bool includeinvalid = false );
    const QList<QSslCertificate> untrustedCaCerts( QList<QSslCertificate> trustedCAs = QList<QSslCertificate>() );
    const QList<QSslCertificate> trustedCaCertsCache() { return mTrustedCaCertsCache; }
    const QByteArray trustedCaCertsPemText();

    bool storeCertTrustPolicy( const QSslCertificate &cert, VlmAuthCertUtils::CertTrustPolicy policy );
    VlmAuthCertUtils::CertTrustPolicy certTrustPolicy( const QSslCertificate &cert );
    VlmAuthCertUtils::CertTrustPolicy certificateTrustPolicy( const QSslCertificate &cert );
    bool removeCertTrustPolicy( const QSslCertificate &cert );
    bool removeCertTrustPolicies( const QList<QSslCertificate> &certs );
    bool setDefaultCertTrustPolicy( VlmAuthCertUtils::CertTrustPolicy policy );
    VlmAuthCertUtils::CertTrustPolicy defaultCertTrustPolicy();
    const QMap<VlmAuthCertUtils::CertTrustPolicy, QStringList> certTrustCache() { return mCertTrustCache; }

  signals:
    void messageOut( const QString &message, const QString &tag = VlmAuthManager::AUTH_MAN_TAG, VlmAuthManager::MessageLevel level = VlmAuthManager::INFO ) const;
    void passwordHelperMessageOut( const QString &message, const QString &tag = VlmAuthManager::AUTH_MAN_TAG, VlmAuthManager::MessageLevel level = VlmAuthManager::INFO );
    void masterPasswordVerified( bool verified );
    void authDatabaseEraseRequested();
    void authDatabaseChanged();
    void passwordHelperSuccess();
    void passwordHelperFailure();

  private:
    bool ensureInitialized() const;
    bool createTables();
    bool execQuery( const QString &sql, const QVariantList &values = QVariantList() ) const;
    bool passwordRecord( QByteArray *salt, QByteArray *hash, QByteArray *keysalt ) const;
    bool masterPasswordCheck( const QString &pass, QByteArray *key ) const;
    QString encrypted( const QString &clear ) const;
    QString decrypted( const QString &text, bool *ok = nullptr ) const;
    bool reencryptAll( const QByteArray &oldkey, const QByteArray &newkey );
    bool requireMasterPassword();
    void clearNetworkConnectionCaches();

    QString mAuthDbPath;
    QString mConnectionName;
    bool mAuthInit = false;
    bool mScheduledDbEraseRequestEmitted = false;
    QString mMasterPass;
    QByteArray mMasterKey;
    QHash<QString, VlmAuthMethod *> mAuthMethods;
    QHash<QString, QString> mConfigAuthMethods;
    QMap<VlmAuthCertUtils::CertTrustPolicy, QStringList> mCertTrustCache;
    QList<QSslCertificate> mTrustedCaCertsCache;
    QMap<QString, QSslCertificate> mCaCertsCache;
    QHash<QString, QSet<QSslError::SslError>> mIgnoredSslErrorsCache;
    mutable QMutex mMutex { QMutex::Recursive };

    Q_DISABLE_COPY( VlmAuthManager )
};

#endif // VLMAUTHMANAGER_H
