#ifndef VLMAUTHMETHODCONFIG_H
#define VLMAUTHMETHODCONFIG_H

#include "velm_core.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

/**
 * Configuration storage class for authentication method configurations: one record of the
 * authentication database, handed to the authentication method plug-ins.
 */
class VELM_CORE_EXPORT VlmAuthMethodConfig
{
  public:
    //! Constructs a configuration for the method key \a method and configuration \a version.
    explicit VlmAuthMethodConfig( const QString &method = QString(), int version = 0 );

    VlmAuthMethodConfig( const VlmAuthMethodConfig &other ) = default;
    VlmAuthMethodConfig &operator=( const VlmAuthMethodConfig &other ) = default;
    ~VlmAuthMethodConfig() = default;

    bool operator==( const VlmAuthMethodConfig &other ) const;
    bool operator!=( const VlmAuthMethodConfig &other ) const;

    const QString id() const { return mId; }
    void setId( const QString &id ) { mId = id; }
    const QString name() const { return mName; }
    void setName( const QString &name ) { mName = name; }
    const QString uri() const { return mUri; }
    void setUri( const QString &uri ) { mUri = uri; }
    QString method() const { return mMethod; }
    void setMethod( const QString &method ) { mMethod = method; }
    int version() const { return mVersion; }
    void setVersion( int version ) { mVersion = version; }

    //! Whether the configuration is valid; \a validateid also requires an id.
    bool isValid( bool validateid = false ) const;

    //! The extended configuration, as stored in the authentication database.
    const QString configString() const;
    //! Loads an extended configuration from its string form.
    void loadConfigString( const QString &configstr );

    QMap<QString, QString> configMap() const { return mConfigMap; }
    void setConfigMap( const QMap<QString, QString> &map ) { mConfigMap = map; }

    void setConfig( const QString &key, const QString &value );
    void setConfigList( const QString &key, const QStringList &value );
    int removeConfig( const QString &key );
    QString config( const QString &key, const QString &defaultvalue = QString() ) const;
    QStringList configList( const QString &key ) const;
    bool hasConfig( const QString &key ) const;
    void clearConfigMap() { mConfigMap.clear(); }

    /**
     * Makes a resource from \a accessurl to compare with a configuration's uri: the query is
     * dropped and, unless \a withpath, the path. The result goes to \a resource when given.
     */
    static bool uriToResource( const QString &accessurl, QString *resource, bool withpath = false );

  private:
    QString mId;
    QString mName;
    QString mUri;
    QString mMethod;
    int mVersion = 0;
    QMap<QString, QString> mConfigMap;
};

typedef QHash<QString, VlmAuthMethodConfig> VlmAuthMethodConfigsMap;

#endif // VLMAUTHMETHODCONFIG_H
