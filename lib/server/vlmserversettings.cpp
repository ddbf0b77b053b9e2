/*
 * Resolves the server's configuration into typed values. The constructor fills a table with one
 * entry per setting, holding its type and default; load() then looks up a raw value for each entry
 * in the environment and the ini file and records its source. The typed getters go through
 * value(), which falls back to the default and converts the raw value, so bad text is dealt with
 * on reading, not on loading. Until load() is called, the getters work from the defaults.
 */
#include "vlmserversettings.h"
#include "vlmserverlogger.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

// The same text serves as environment variable and as ini key, so a new enumerator needs a case
// here as well as a row in initSettings(); without the case its name would be empty.
QString VlmServerSettingsEnv::name( EnvVar env )
{
  switch ( env )
  {
    case VELM_PROJECT_FILE: return QStringLiteral( "VELM_PROJECT_FILE" );
    case VELM_SERVER_CACHE_DIRECTORY: return QStringLiteral( "VELM_SERVER_CACHE_DIRECTORY" );
    case VELM_SERVER_CACHE_SIZE: return QStringLiteral( "VELM_SERVER_CACHE_SIZE" );
    case VELM_SERVER_MAX_CACHE_LAYERS: return QStringLiteral( "VELM_SERVER_MAX_CACHE_LAYERS" );
    case VELM_SERVER_MAX_THREADS: return QStringLiteral( "VELM_SERVER_MAX_THREADS" );
    case VELM_SERVER_PARALLEL_RENDERING: return QStringLiteral( "VELM_SERVER_PARALLEL_RENDERING" );
    case VELM_SERVER_LOG_FILE: return QStringLiteral( "VELM_SERVER_LOG_FILE" );
    case VELM_SERVER_LOG_LEVEL: return QStringLiteral( "VELM_SERVER_LOG_LEVEL" );
    case VELM_SERVER_LOG_STDERR: return QStringLiteral( "VELM_SERVER_LOG_STDERR" );
    case VELM_SERVER_PROJECT_ROOTS: return QStringLiteral( "VELM_SERVER_PROJECT_ROOTS" );
    case VELM_SERVER_ALLOWED_URL_HOSTS: return QStringLiteral( "VELM_SERVER_ALLOWED_URL_HOSTS" );
    case VELM_SERVER_SERVICE_MODULE_DIR: return QStringLiteral( "VELM_SERVER_SERVICE_MODULE_DIR" );
  }
  return QString();
}

VlmServerSettings::VlmServerSettings()
{
  initSettings();
}

void VlmServerSettings::initSettings()
{
  using E = VlmServerSettingsEnv;
  const QString cacheDir = QStandardPaths::writableLocation( QStandardPaths::CacheLocation ) + QStringLiteral( "/velm_server" );
  // The fields follow the order of Setting. The last one, the loaded value, starts as an invalid
  // QVariant, which value() reads as "not set"; the ini key is empty here and filled in by the
  // loop below.
  const QList<Setting> all =
  {
    { E::VELM_PROJECT_FILE, E::DEFAULT_VALUE, QStringLiteral( "The project file served when a request names none" ), QString(), QVariant::String, QVariant( QString() ), QVariant() },
    { E::VELM_SERVER_CACHE_DIRECTORY, E::DEFAULT_VALUE, QStringLiteral( "The cache directory" ), QString(), QVariant::String, QVariant( cacheDir ), QVariant() },
    { E::VELM_SERVER_CACHE_SIZE, E::DEFAULT_VALUE, QStringLiteral( "The cache size in bytes" ), QString(), QVariant::LongLong, QVariant( qint64( 50 ) * 1024 * 1024 ), QVariant() },
    { E::VELM_SERVER_MAX_CACHE_LAYERS, E::DEFAULT_VALUE, QStringLiteral( "The maximum number of cached layers" ), QString(), QVariant::Int, QVariant( 100 ), QVariant() },
    { E::VELM_SERVER_MAX_THREADS, E::DEFAULT_VALUE, QStringLiteral( "The number of threads used for rendering (-1: as many as cores)" ), QString(), QVariant::Int, QVariant( -1 ), QVariant() },
    { E::VELM_SERVER_PARALLEL_RENDERING, E::DEFAULT_VALUE, QStringLiteral( "Whether layers are rendered in parallel" ), QString(), QVariant::Bool, QVariant( false ), QVariant() },
    { E::VELM_SERVER_LOG_FILE, E::DEFAULT_VALUE, QStringLiteral( "The log file" ), QString(), QVariant::String, QVariant( QString() ), QVariant() },
    { E::VELM_SERVER_LOG_LEVEL, E::DEFAULT_VALUE, QStringLiteral( "The log level (0 info, 1 warning, 2 critical)" ), QString(), QVariant::Int, QVariant( static_cast<int>( Velm::Warning ) ), QVariant() },
    { E::VELM_SERVER_LOG_STDERR, E::DEFAULT_VALUE, QStringLiteral( "Whether the log is written to standard error" ), QString(), QVariant::Bool, QVariant( false ), QVariant() },
    { E::VELM_SERVER_PROJECT_ROOTS, E::DEFAULT_VALUE, QStringLiteral( "The directories from which MAP may open projects" ), QString(), QVariant::String, QVariant( QString() ), QVariant() },
    { E::VELM_SERVER_ALLOWED_URL_HOSTS, E::DEFAULT_VALUE, QStringLiteral( "The hosts from which parameter URLs may be loaded" ), QString(), QVariant::String, QVariant( QString() ), QVariant() },
    { E::VELM_SERVER_SERVICE_MODULE_DIR, E::DEFAULT_VALUE, QStringLiteral( "The directory of native service modules" ), QString(), QVariant::String, QVariant( QString() ), QVariant() },
  };
  for ( Setting s : all )
  {
    s.iniKey = VlmServerSettingsEnv::name( s.envVar );
    mSettings.insert( s.envVar, s );
  }
}

// When VELM_SERVER_INI_FILE names a file that does not exist, the path returned is empty: the
// search does not go on to the user's configuration directory, and no ini file is used.
QString VlmServerSettings::findIniFile() const
{
  const QString named = qEnvironmentVariable( "VELM_SERVER_INI_FILE" );
  if ( !named.isEmpty() )
    return QFileInfo::exists( named ) ? named : QString();
  const QString path = QStandardPaths::writableLocation( QStandardPaths::GenericConfigLocation ) + QStringLiteral( "/velm/velm_server.ini" );
  return QFileInfo::exists( path ) ? path : QString();
}

bool VlmServerSettings::loadOne( Setting &s, const QMap<QString, QVariant> &ini )
{
  const QString name = VlmServerSettingsEnv::name( s.envVar );
  // A variable that is set but empty still counts as set and hides the ini value. Its empty text
  // then gives an empty string, false for a boolean, and the default for a number, because the
  // conversion in value() fails.
  if ( qEnvironmentVariableIsSet( name.toLatin1().constData() ) )
  {
    s.val = qEnvironmentVariable( name.toLatin1().constData() );
    s.src = VlmServerSettingsEnv::ENVIRONMENT_VARIABLE;
  }
  else if ( ini.contains( s.iniKey ) )
  {
    s.val = ini.value( s.iniKey );
    s.src = VlmServerSettingsEnv::INI_FILE;
  }
  else
  {
    // Resetting the value matters on a repeated load: a variable or key that has since gone must
    // not leave its old value behind.
    s.val = QVariant();
    s.src = VlmServerSettingsEnv::DEFAULT_VALUE;
  }
  return true;
}

void VlmServerSettings::load()
{
  mIniFile = findIniFile();
  QMap<QString, QVariant> ini;
  if ( !mIniFile.isEmpty() )
  {
    QSettings settings( mIniFile, QSettings::IniFormat );
    // Keys inside a section are listed with the section as a prefix, so only keys outside named
    // sections, or under [General], can match a setting's bare name.
    for ( const QString &key : settings.allKeys() )
      ini.insert( key, settings.value( key ) );
  }
  for ( auto it = mSettings.begin(); it != mSettings.end(); ++it )
    loadOne( it.value(), ini );
}

// Reloads one entry from the environment or its one ini key; the other entries and the path that
// iniFile() reports stay as they were.
bool VlmServerSettings::load( const QString &envVarName )
{
  for ( auto it = mSettings.begin(); it != mSettings.end(); ++it )
  {
    if ( VlmServerSettingsEnv::name( it.key() ) == envVarName )
    {
      QMap<QString, QVariant> ini;
      const QString iniFile = findIniFile();
      if ( !iniFile.isEmpty() )
      {
        QSettings settings( iniFile, QSettings::IniFormat );
        if ( settings.contains( it->iniKey ) )
          ini.insert( it->iniKey, settings.value( it->iniKey ) );
      }
      return loadOne( it.value(), ini );
    }
  }
  return false;
}

QVariant VlmServerSettings::value( VlmServerSettingsEnv::EnvVar envVar ) const
{
  const Setting s = mSettings.value( envVar );
  QVariant v = s.val.isValid() ? s.val : s.defaultVal;
  // Booleans given as text are read here because QVariant would turn "no" or "off" into true: it
  // takes only empty text, "0" and "false" as false. With this test " Yes " gives true, and text
  // other than the four accepted words gives false, not the default.
  if ( s.type == QVariant::Bool && v.type() == QVariant::String )
  {
    const QString t = v.toString().trimmed().toLower();
    return QVariant( t == QLatin1String( "1" ) || t == QLatin1String( "true" ) || t == QLatin1String( "yes" ) || t == QLatin1String( "on" ) );
  }
  if ( v.type() != s.type )
  {
    QVariant converted = v;
    // Text from the environment or the ini file is converted to the declared type. For the cache
    // size, "1048576" becomes that number, while "50MB" does not convert and gives the default, 50
    // * 1024 * 1024 = 52428800 bytes.
    if ( !converted.convert( static_cast<int>( s.type ) ) )
      return s.defaultVal;
    return converted;
  }
  return v;
}

void VlmServerSettings::logSummary() const
{
  VlmServerLogger *logger = VlmServerLogger::instance();
  logger->logMessage( QStringLiteral( "Server settings:" ), QStringLiteral( "Server" ), Velm::Info );
  for ( auto it = mSettings.constBegin(); it != mSettings.constEnd(); ++it )
  {
    const char *source = it->src == VlmServerSettingsEnv::ENVIRONMENT_VARIABLE ? "environment variable"
                         : it->src == VlmServerSettingsEnv::INI_FILE ? "ini file" : "default value";
    logger->logMessage( QStringLiteral( "  - %1 / %2 (%3): '%4' (read from %5)" )
                        .arg( VlmServerSettingsEnv::name( it.key() ), it->iniKey, it->descr, value( it.key() ).toString(), QLatin1String( source ) ),
                        QStringLiteral( "Server" ), Velm::Info );
  }
  if ( !mIniFile.isEmpty() )
    logger->logMessage( QStringLiteral( "Ini file used: %1" ).arg( mIniFile ), QStringLiteral( "Server" ), Velm::Info );
}

bool VlmServerSettings::parallelRendering() const { return value( VlmServerSettingsEnv::VELM_SERVER_PARALLEL_RENDERING ).toBool(); }

int VlmServerSettings::maxThreads() const
{
  const int n = value( VlmServerSettingsEnv::VELM_SERVER_MAX_THREADS ).toInt();
  // Zero and negative values alike select the ideal thread count of the machine, so "0" acts like
  // "-1", while "4" gives 4.
  return n > 0 ? n : QThread::idealThreadCount();
}

QString VlmServerSettings::logFile() const { return value( VlmServerSettingsEnv::VELM_SERVER_LOG_FILE ).toString(); }
bool VlmServerSettings::logStderr() const { return value( VlmServerSettingsEnv::VELM_SERVER_LOG_STDERR ).toBool(); }

Velm::MessageLevel VlmServerSettings::logLevel() const
{
  const int level = value( VlmServerSettingsEnv::VELM_SERVER_LOG_LEVEL ).toInt();
  // Keeps the cast within the levels from Info to None. Text such as "warning" is no number, so
  // value() has already put the default, also Warning, in its place.
  if ( level < Velm::Info || level > Velm::None )
    return Velm::Warning;
  return static_cast<Velm::MessageLevel>( level );
}

int VlmServerSettings::maxCacheLayers() const { return value( VlmServerSettingsEnv::VELM_SERVER_MAX_CACHE_LAYERS ).toInt(); }
qint64 VlmServerSettings::cacheSize() const { return value( VlmServerSettingsEnv::VELM_SERVER_CACHE_SIZE ).toLongLong(); }
QString VlmServerSettings::cacheDirectory() const { return value( VlmServerSettingsEnv::VELM_SERVER_CACHE_DIRECTORY ).toString(); }
QString VlmServerSettings::projectFile() const { return value( VlmServerSettingsEnv::VELM_PROJECT_FILE ).toString(); }

QStringList VlmServerSettings::projectRoots() const
{
  QStringList roots;
  for ( const QString &r : value( VlmServerSettingsEnv::VELM_SERVER_PROJECT_ROOTS ).toString().split( ':', Qt::SkipEmptyParts ) )
    roots << r.trimmed();
  return roots;
}

QStringList VlmServerSettings::allowedUrlHosts()
{
  // A fresh object makes each call see the current environment and ini file, whatever another
  // settings object loaded earlier.
  VlmServerSettings settings;
  settings.load( VlmServerSettingsEnv::name( VlmServerSettingsEnv::VELM_SERVER_ALLOWED_URL_HOSTS ) );
  QStringList hosts;
  // The hosts come out trimmed and in lower case: "Alpha, beta" gives "alpha" and "beta". A caller
  // must lower the case of a host before comparing it.
  for ( const QString &h : settings.value( VlmServerSettingsEnv::VELM_SERVER_ALLOWED_URL_HOSTS ).toString().split( ',', Qt::SkipEmptyParts ) )
    hosts << h.trimmed().toLower();
  return hosts;
}

QString VlmServerSettings::serviceModuleDirectory() const
{
  return value( VlmServerSettingsEnv::VELM_SERVER_SERVICE_MODULE_DIR ).toString();
}
