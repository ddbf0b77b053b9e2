#ifndef VLMSERVERSETTINGS_H
#define VLMSERVERSETTINGS_H

#include "velm_server.h"
#include "velm.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

/**
 * The identifiers of the server's settings; each is read from the environment variable of
 * the same name, then from the key of that name in the ini file, else it keeps its default.
 */
class VELM_SERVER_EXPORT VlmServerSettingsEnv
{
  public:
    enum EnvVar
    {
      VELM_PROJECT_FILE,
      VELM_SERVER_CACHE_DIRECTORY,
      VELM_SERVER_CACHE_SIZE,
      VELM_SERVER_MAX_CACHE_LAYERS,
      VELM_SERVER_MAX_THREADS,
      VELM_SERVER_PARALLEL_RENDERING,
      VELM_SERVER_LOG_FILE,
      VELM_SERVER_LOG_LEVEL,
      VELM_SERVER_LOG_STDERR,
      VELM_SERVER_PROJECT_ROOTS,
      VELM_SERVER_ALLOWED_URL_HOSTS,
      VELM_SERVER_SERVICE_MODULE_DIR
    };

    //! Where a value came from.
    enum Source
    {
      DEFAULT_VALUE,
      ENVIRONMENT_VARIABLE,
      INI_FILE
    };

    static QString name( EnvVar env );
};

/**
 * The configuration of the map server. Each value is taken from the environment variable
 * first, then from the ini file (the file that VELM_SERVER_INI_FILE names, else
 * velm/velm_server.ini in the user's configuration directory, when it exists), then from the
 * default value.
 */
class VELM_SERVER_EXPORT VlmServerSettings
{
  public:
    struct Setting
    {
      VlmServerSettingsEnv::EnvVar envVar;
      VlmServerSettingsEnv::Source src;
      QString descr;
      QString iniKey;
      QVariant::Type type;
      QVariant defaultVal;
      QVariant val;
    };

    VlmServerSettings();

    //! Loads the settings from the current environment variables and the ini file.
    void load();
    //! Loads the setting of one environment variable; false for a name that is not a setting's.
    bool load( const QString &envVarName );
    //! Writes a summary of the settings to the server log.
    void logSummary() const;

    QString iniFile() const { return mIniFile; }
    bool parallelRendering() const;
    int maxThreads() const;
    QString logFile() const;
    bool logStderr() const;
    Velm::MessageLevel logLevel() const;
    int maxCacheLayers() const;
    qint64 cacheSize() const;
    QString cacheDirectory() const;
    QString projectFile() const;
    //! The directories from which a request's MAP parameter may open projects (VELM_SERVER_PROJECT_ROOTS, ':'-separated).
    QStringList projectRoots() const;
    //! The directory of the native service modules that the server loads at start-up.
    QString serviceModuleDirectory() const;

    //! The hosts (lower case) from which a parameter's URL may be loaded (VELM_SERVER_ALLOWED_URL_HOSTS, ','-separated), read now.
    static QStringList allowedUrlHosts();

  private:
    void initSettings();
    QVariant value( VlmServerSettingsEnv::EnvVar envVar ) const;
    QString findIniFile() const;
    bool loadOne( Setting &s, const QMap<QString, QVariant> &ini );

    QMap<VlmServerSettingsEnv::EnvVar, Setting> mSettings;
    QString mIniFile;
};

#endif // VLMSERVERSETTINGS_H
