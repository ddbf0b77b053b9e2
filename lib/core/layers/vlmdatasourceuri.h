#ifndef VLMDATASOURCEURI_H
#define VLMDATASOURCEURI_H

#include "velm_core.h"
#include "vlmwkbtypes.h"

#include <QByteArray>
#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QStringList>

/**
 * The data source of a database or service provider in parsed form: the connection (service
 * or host and port, database, user, password or an authentication configuration, SSL mode),
 * the table (schema, table, geometry column, key column, SQL filter, SRID, WKB type, flags)
 * and generic parameters, several values per key.
 *
 * The connection string is a sequence of key=value items separated by spaces, values in
 * single quotes with backslash escapes where needed: dbname, service, host, port, user,
 * password, authcfg, sslmode, key, srid, type, estimatedmetadata, selectatid, driver, table
 * (written "schema"."table" (geometry column)) and sql (the rest of the text). Other keys
 * are kept as generic parameters.
 */
class VELM_CORE_EXPORT VlmDataSourceUri
{
    Q_GADGET

  public:
    enum SslMode
    {
      SslPrefer,
      SslDisable,
      SslAllow,
      SslRequire,
      SslVerifyCa,
      SslVerifyFull
    };
    Q_ENUM( SslMode )

    VlmDataSourceUri() = default;
    //! Parses a connection string.
    explicit VlmDataSourceUri( const QString &uri );

    /**
     * The complete connection string. An authentication configuration is written as
     * "authcfg=<id>" whatever \a expandAuthConfig says: a text made here never carries the
     * configuration's credentials (texts are stored in projects, logged and shown). The code
     * that makes the connection expands them itself, through
     * VlmAuthManager::updateDataSourceUriItems() on the connection items.
     */
    QString uri( bool expandAuthConfig = true ) const;
    //! The connection part of the connection string (see uri() for \a expandAuthConfig).
    QString connectionInfo( bool expandAuthConfig = true ) const;

    //! The complete encoded form (a URL query) of generic mode.
    QByteArray encodedUri() const;
    //! Sets the members from an encoded form.
    void setEncodedUri( const QByteArray &uri );
    //! Sets the members from an encoded form.
    void setEncodedUri( const QString &uri );

    QString quotedTablename() const;

    void setParam( const QString &key, const QString &value );
    void setParam( const QString &key, const QStringList &value );
    int removeParam( const QString &key );
    QString param( const QString &key ) const;
    QStringList params( const QString &key ) const;
    bool hasParam( const QString &key ) const;

    void setConnection( const QString &aHost, const QString &aPort, const QString &aDatabase,
                        const QString &aUsername, const QString &aPassword,
                        VlmDataSourceUri::SslMode sslmode = SslPrefer, const QString &authConfigId = QString() );
    void setConnection( const QString &aService, const QString &aDatabase, const QString &aUsername,
                        const QString &aPassword, VlmDataSourceUri::SslMode sslmode = SslPrefer,
                        const QString &authConfigId = QString() );

    void setDatabase( const QString &database ) { mDatabase = database; }
    void setDataSource( const QString &aSchema, const QString &aTable, const QString &aGeometryColumn,
                        const QString &aSql = QString(), const QString &aKeyColumn = QString() );

    void setAuthConfigId( const QString &authcfg ) { mAuthConfigId = authcfg; }
    void setUsername( const QString &username ) { mUsername = username; }
    void setPassword( const QString &password ) { mPassword = password; }

    //! The data source text \a aUri without its password item.
    static QString removePassword( const QString &aUri );

    QString authConfigId() const { return mAuthConfigId; }
    QString username() const { return mUsername; }
    QString schema() const { return mSchema; }
    QString table() const { return mTable; }
    QString sql() const { return mSql; }
    QString geometryColumn() const { return mGeometryColumn; }
    void setUseEstimatedMetadata( bool flag ) { mUseEstimatedMetadata = flag; }
    bool useEstimatedMetadata() const { return mUseEstimatedMetadata; }
    void disableSelectAtId( bool flag ) { mSelectAtIdDisabled = flag; }
    bool selectAtIdDisabled() const { return mSelectAtIdDisabled; }
    void clearSchema() { mSchema.clear(); }
    void setSchema( const QString &schema ) { mSchema = schema; }
    void setSql( const QString &sql ) { mSql = sql; }
    QString host() const { return mHost; }
    QString database() const { return mDatabase; }
    QString port() const { return mPort; }
    QString driver() const { return mDriver; }
    void setDriver( const QString &driver ) { mDriver = driver; }
    QString password() const { return mPassword; }
    VlmDataSourceUri::SslMode sslMode() const { return mSSLmode; }
    QString service() const { return mService; }
    QString keyColumn() const { return mKeyColumn; }
    void setKeyColumn( const QString &column ) { mKeyColumn = column; }
    VlmWkbTypes::Type wkbType() const { return mWkbType; }
    void setWkbType( VlmWkbTypes::Type type ) { mWkbType = type; }
    QString srid() const { return mSrid; }
    void setSrid( const QString &srid ) { mSrid = srid; }

    //! The text of an SSL mode.
    static QString encodeSslMode( VlmDataSourceUri::SslMode sslMode );
    //! The SSL mode of a text; a text that names no mode gives SslPrefer and a warning in the message log.
    static VlmDataSourceUri::SslMode decodeSslMode( const QString &sslMode );

  private:
    QString mHost;
    QString mPort;
    QString mDriver;
    QString mService;
    QString mDatabase;
    QString mSchema;
    QString mTable;
    QString mGeometryColumn;
    QString mSql;
    QString mAuthConfigId;
    QString mUsername;
    QString mPassword;
    SslMode mSSLmode = SslPrefer;
    QString mKeyColumn;
    bool mUseEstimatedMetadata = false;
    bool mSelectAtIdDisabled = false;
    VlmWkbTypes::Type mWkbType = VlmWkbTypes::Unknown;
    QString mSrid;
    QMultiMap<QString, QString> mParams;
};

#endif // VLMDATASOURCEURI_H
