/*
 * Holds the process-wide state of the application in static members and answers path, theme,
 * locale and service requests from it. The constructor fixes the settings folder and, unless a
 * prefix was set earlier, the prefix path; the path getters build their results from these on each
 * call, so a later setter takes effect at once. Shared services are made on first request and stay
 * for the life of the process. The authentication manager is the exception: it exists only between
 * initVelm() and exitVelm(). The static path and theme members have no lock of their own.
 */
#include "vlmapplication.h"

#include "vlmactionscoperegistry.h"
#include "vlmauthmanager.h"
#include "vlmcolorschemeregistry.h"
#include "vlmdataitemproviderregistry.h"
#include "vlmfieldformatterregistry.h"
#include "vlmgpsconnectionregistry.h"
#include "vlmlayoutitemregistry.h"
#include "vlmmessagelog.h"
#include "vlmnetworkcontentfetcherregistry.h"
#include "vlmpagesizeregistry.h"
#include "vlmpainteffectregistry.h"
#include "vlmpluginlayerregistry.h"
#include "vlmprocessingregistry.h"
#include "vlmprojectstorageregistry.h"
#include "vlm3drendererregistry.h"
#include "vlmrendererregistry.h"
#include "vlmruntimeprofiler.h"
#include "vlmsettings.h"
#include "vlmsvgcache.h"
#include "vlmsymbollayerregistry.h"
#include "vlmimagecache.h"
#include "vlmtaskmanager.h"
#include "vlmtranslationcontext.h"
#include "vlmuserprofilemanager.h"

#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocale>
#include <QMutex>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>

#include <gdal.h>
#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <mutex>

const char *VlmApplication::VELM_ORGANIZATION_NAME = "Velm";
const char *VlmApplication::VELM_ORGANIZATION_DOMAIN = "velm.org";
const char *VlmApplication::VELM_APPLICATION_NAME = "Velm3";

QString VlmApplication::sBuildOutputPath;
QString VlmApplication::sBuildSourcePath;
bool VlmApplication::sRunningFromBuildDir = false;
// -1 means no limit of its own; setMaxThreads() then gives the global pool the core count.
int VlmApplication::sMaxThreads = -1;
QStringList VlmApplication::sGdalSkipList;
QMap<QString, QString> VlmApplication::sSystemEnvVars;
QString VlmApplication::sTranslation;

QString VlmApplication::sPrefixPath;
QString VlmApplication::sPluginPath;
QString VlmApplication::sPkgDataPath;
QString VlmApplication::sLibraryPath;
QString VlmApplication::sLibexecPath;
QString VlmApplication::sAuthDbDirPath;
QString VlmApplication::sConfigPath;
QString VlmApplication::sThemeName = QStringLiteral( "default" );
QString VlmApplication::sPlatformName = QStringLiteral( "desktop" );
QStringList VlmApplication::sDefaultSvgPaths;
QString VlmApplication::sNullRepresentation = QStringLiteral( "NULL" );
// A QPointer turns null when the receiver is destroyed, so event() goes back to queueing files
// instead of sending to a dead object.
QPointer<QObject> VlmApplication::sFileOpenEventReceiver;
QStringList VlmApplication::sFileOpenEventList;

namespace
{
  // Read and written under sServicesMutex; null before initVelm() and after exitVelm().
  VlmAuthManager *sAuthManager = nullptr;
  QMutex sServicesMutex;

  // A service made on demand: made once, by whichever thread asks first, and living in the
  // application's thread from then on when it is an object of Qt's.
  template <typename T>
  T *service()
  {
    // The language runs the initialiser of a local static once and makes other threads wait for
    // it. T's constructor must therefore not ask for the same service, as that would re-enter the
    // unfinished initialisation. The instance is never deleted, so the pointer stays valid during
    // shutdown.
    static T *instance = []
    {
      // A QObject belongs to the thread that creates it, which may be a worker here, so it has to
      // be moved. Other types have no thread, and the branch is not compiled for them.
      T *created = new T();
      if constexpr ( std::is_base_of<QObject, T>::value )
        vlmMoveToApplicationThread( created );
      return created;
    }();
    return instance;
  }

  // The user's configuration location: the profiles live under it unless a profile folder
  // is given to the application.
  QString configBase()
  {
    return QStandardPaths::writableLocation( QStandardPaths::GenericConfigLocation ) + QStringLiteral( "/velm" );
  }
}

// QApplication keeps the reference to argc and the argv pointer, so both must outlive this object.
VlmApplication::VlmApplication( int &argc, char **argv, bool GUIenabled, const QString &profileFolder, const QString &platformName )
  : QApplication( argc, argv )
{
  Q_UNUSED( GUIenabled )
  sPlatformName = platformName;

  // The log object lives in the application's thread.
  messageLog();

  // A snapshot of the environment as it is at start; variables changed later in the process do not
  // show in the map.
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  sSystemEnvVars.clear();
  const QStringList keys = env.keys();
  for ( const QString &k : keys )
    sSystemEnvVars.insert( k, env.value( k ) );

  // An empty profileFolder selects the profile "default" under the resolved profiles folder.
  QString folder = profileFolder;
  if ( folder.isEmpty() )
    folder = VlmUserProfileManager::resolveProfilesFolder( configBase() ) + QStringLiteral( "/default" );
  // Exactly one trailing slash, as users of the path append bare names: "/home/u/p" and
  // "/home/u/p/" both become "/home/u/p/".
  sConfigPath = QDir::cleanPath( folder ) + QLatin1Char( '/' );

  // These names and the path below decide where a default-made QSettings stores its values:
  // Velm/Velm3.ini under sConfigPath. They must be set before the first such object is made,
  // because setPath() does not affect existing ones.
  QCoreApplication::setOrganizationName( QString::fromLatin1( VELM_ORGANIZATION_NAME ) );
  QCoreApplication::setOrganizationDomain( QString::fromLatin1( VELM_ORGANIZATION_DOMAIN ) );
  QCoreApplication::setApplicationName( QString::fromLatin1( VELM_APPLICATION_NAME ) );
  QSettings::setDefaultFormat( QSettings::IniFormat );
  QSettings::setPath( QSettings::IniFormat, QSettings::UserScope, sConfigPath );

  // A prefix set before construction is kept. Otherwise VELM_PREFIX_PATH wins, and without it the
  // parent of the executable's folder is used: "/opt/velm/bin" gives "/opt/velm".
  // applicationDirPath() needs the application object, which the base constructor has made by now.
  if ( sPrefixPath.isEmpty() )
  {
    const QByteArray prefix = qgetenv( "VELM_PREFIX_PATH" );
    setPrefixPath( prefix.isEmpty() ? QDir::cleanPath( QCoreApplication::applicationDirPath() + QStringLiteral( "/.." ) )
                   : QString::fromLocal8Bit( prefix ), true );
  }
}

VlmApplication::~VlmApplication() = default;

VlmApplication *VlmApplication::instance()
{
  // Null when there is no application object or it is of another class, so static members that
  // emit signals test the result first.
  return qobject_cast<VlmApplication *>( QCoreApplication::instance() );
}

void VlmApplication::initVelm()
{
  QMutexLocker locker( &sServicesMutex );
  // Further calls keep the existing manager; after exitVelm() a call makes a new one.
  if ( !sAuthManager )
    sAuthManager = vlmMoveToApplicationThread( new VlmAuthManager() );
}

void VlmApplication::exitVelm()
{
  QMutexLocker locker( &sServicesMutex );
  // Pointers obtained from authManager() end here. Without a prior initVelm() the delete acts on
  // null and does nothing.
  delete sAuthManager;
  sAuthManager = nullptr;
}

bool VlmApplication::event( QEvent *event )
{
  if ( event->type() == QEvent::FileOpen )
  {
    // Other event types go straight to QApplication. The forwarded event is a new one that carries
    // just the file name, and the receiver's answer becomes the result.
    const QString file = static_cast<QFileOpenEvent *>( event )->file();
    if ( sFileOpenEventReceiver )
    {
      QFileOpenEvent forwarded( file );
      return QCoreApplication::sendEvent( sFileOpenEventReceiver, &forwarded );
    }
    // No receiver yet: kept until one is set.
    sFileOpenEventList << file;
    return true;
  }
  return QApplication::event( event );
}

bool VlmApplication::notify( QObject *receiver, QEvent *event )
{
  // Qt does not support exceptions passing through its event loop, so whatever a handler throws
  // stops here. It is logged as critical, the event counts as not handled and the loop goes on.
  // The std::exception branch comes first because it alone has a text to log.
  try
  {
    return QApplication::notify( receiver, event );
  }
  catch ( std::exception &e )
  {
    VlmMessageLog::logMessage( QString::fromLocal8Bit( e.what() ), QStringLiteral( "Application" ), Velm::Critical );
  }
  catch ( ... )
  {
    VlmMessageLog::logMessage( QStringLiteral( "Caught unhandled unknown exception" ), QStringLiteral( "Application" ), Velm::Critical );
  }
  return false;
}

void VlmApplication::collectTranslatableObjects( VlmTranslationContext *translationContext )
{
  emit requestForTranslatableObjects( translationContext );
}

// ---------------------------------------------------------------- paths

void VlmApplication::setPrefixPath( const QString &prefixPath, bool useDefaultPaths )
{
  // For the prefix "/usr" the defaults are "/usr/lib/velm/plugins" and "/usr/share/velm". With
  // useDefaultPaths false, the plugin and package paths keep their earlier values.
  sPrefixPath = prefixPath;
  if ( useDefaultPaths )
  {
    setPluginPath( sPrefixPath + QStringLiteral( "/lib/velm/plugins" ) );
    setPkgDataPath( sPrefixPath + QStringLiteral( "/share/velm" ) );
  }
  // Stored relative to the prefix; libraryPath() and libexecPath() put it in front, giving
  // "/usr/lib/" and "/usr/libexec/velm/" for "/usr".
  sLibraryPath = QStringLiteral( "lib/" );
  sLibexecPath = QStringLiteral( "libexec/velm/" );
}

void VlmApplication::setPluginPath( const QString &pluginPath ) { sPluginPath = pluginPath; }

void VlmApplication::setPkgDataPath( const QString &pkgDataPath )
{
  sPkgDataPath = pkgDataPath;
  // The folder's own icons join the search list once. Folders added by earlier calls stay in it,
  // ahead of the new one.
  const QString svgPath = pkgDataPath + QStringLiteral( "/svg/" );
  if ( !sDefaultSvgPaths.contains( svgPath ) )
    sDefaultSvgPaths << svgPath;
}

void VlmApplication::setAuthDatabaseDirPath( const QString &authDbDirPath )
{
  // Anything but an existing, writable folder is ignored and the previous value stays. The
  // canonical form is absolute and free of symbolic links, so a later change of the working
  // directory does not matter.
  const QFileInfo fi( authDbDirPath );
  if ( fi.exists() && fi.isDir() && fi.isWritable() )
    sAuthDbDirPath = fi.canonicalFilePath() + QLatin1Char( '/' );
}

// Replaces the whole list, including the entry that setPkgDataPath() added.
void VlmApplication::setDefaultSvgPaths( const QStringList &pathList ) { sDefaultSvgPaths = pathList; }

QString VlmApplication::prefixPath() { return sPrefixPath; }
QString VlmApplication::pluginPath() { return sPluginPath; }
// Until a package path is set, the resources compiled into the program serve as the base.
QString VlmApplication::pkgDataPath() { return sPkgDataPath.isEmpty() ? QStringLiteral( ":/images/" ) : sPkgDataPath; }
QString VlmApplication::defaultThemePath() { return QStringLiteral( ":/images/themes/default/" ); }
QString VlmApplication::activeThemePath() { return userThemesFolder() + QLatin1Char( '/' ) + sThemeName + QLatin1Char( '/' ); }
QString VlmApplication::appIconPath() { return iconsPath() + QStringLiteral( "velm-icon-60x60.png" ); }
QString VlmApplication::authorsFilePath() { return pkgDataPath() + QStringLiteral( "/doc/AUTHORS" ); }
QString VlmApplication::contributorsFilePath() { return pkgDataPath() + QStringLiteral( "/doc/CONTRIBUTORS" ); }
QString VlmApplication::developersMapFilePath() { return pkgDataPath() + QStringLiteral( "/doc/developersmap.html" ); }
QString VlmApplication::sponsorsFilePath() { return pkgDataPath() + QStringLiteral( "/doc/SPONSORS" ); }
QString VlmApplication::donorsFilePath() { return pkgDataPath() + QStringLiteral( "/doc/DONORS" ); }
QString VlmApplication::translatorsFilePath() { return pkgDataPath() + QStringLiteral( "/doc/TRANSLATORS" ); }
QString VlmApplication::licenceFilePath() { return pkgDataPath() + QStringLiteral( "/doc/LICENSE" ); }
QString VlmApplication::i18nPath() { return pkgDataPath() + QStringLiteral( "/i18n/" ); }
QString VlmApplication::metadataPath() { return pkgDataPath() + QStringLiteral( "/resources/metadata-ISO/" ); }
QString VlmApplication::iconsPath() { return pkgDataPath() + QStringLiteral( "/images/icons/" ); }
QString VlmApplication::srsDatabaseFilePath() { return pkgDataPath() + QStringLiteral( "/resources/srs.db" ); }
QString VlmApplication::splashPath() { return QStringLiteral( ":/images/splash/" ); }
QString VlmApplication::defaultStylePath() { return pkgDataPath() + QStringLiteral( "/resources/symbology-style.xml" ); }
QString VlmApplication::defaultThemesFolder() { return pkgDataPath() + QStringLiteral( "/resources/themes" ); }
QString VlmApplication::serverResourcesPath() { return pkgDataPath() + QStringLiteral( "/resources/server/" ); }
QString VlmApplication::libraryPath() { return sPrefixPath + QLatin1Char( '/' ) + sLibraryPath; }
QString VlmApplication::libexecPath() { return sPrefixPath + QLatin1Char( '/' ) + sLibexecPath; }
QString VlmApplication::qmlImportPath() { return QString(); }
QString VlmApplication::resolvePkgPath() { return pkgDataPath(); }

QString VlmApplication::velmSettingsDirPath()
{
  // Before the constructor has run there is no chosen profile, so the default one is assumed. Both
  // results end in a slash, and the callers that append file names depend on it.
  if ( sConfigPath.isEmpty() )
    return VlmUserProfileManager::resolveProfilesFolder( configBase() ) + QStringLiteral( "/default/" );
  return sConfigPath;
}

QString VlmApplication::velmUserDatabaseFilePath() { return velmSettingsDirPath() + QStringLiteral( "velm.db" ); }
QString VlmApplication::velmMasterDatabaseFilePath() { return pkgDataPath() + QStringLiteral( "/resources/velm.db" ); }

QString VlmApplication::velmAuthDatabaseFilePath()
{
  // Both candidates end in a slash already: setAuthDatabaseDirPath() adds it to its folder.
  const QString dir = sAuthDbDirPath.isEmpty() ? velmSettingsDirPath() : sAuthDbDirPath;
  return dir + QStringLiteral( "velm-auth.db" );
}

QString VlmApplication::userStylePath() { return velmSettingsDirPath() + QStringLiteral( "symbology-style.db" ); }
QString VlmApplication::userThemesFolder() { return velmSettingsDirPath() + QStringLiteral( "themes" ); }

QString VlmApplication::themeName() { return sThemeName; }

void VlmApplication::setThemeName( const QString &themeName )
{
  const QString path = userThemesFolder() + QLatin1Char( '/' ) + themeName;
  // A name counts only if the user's themes folder has an entry for it; otherwise the theme
  // becomes "default", which needs no folder because iconPath() falls back to the built-in icons.
  sThemeName = ( themeName != QLatin1String( "default" ) && QFile::exists( path ) ) ? themeName : QStringLiteral( "default" );
}

void VlmApplication::setUITheme( const QString &themeName )
{
  const QMap<QString, QString> themes = uiThemes();
  if ( !themes.contains( themeName ) )
  {
    setThemeName( QStringLiteral( "default" ) );
    qApp->setStyleSheet( QString() );
    return;
  }
  setThemeName( themeName );
}

QMap<QString, QString> VlmApplication::uiThemes()
{
  QMap<QString, QString> mapping;
  // The built-in theme has no folder, hence the empty path.
  mapping.insert( QStringLiteral( "default" ), QString() );
  // The order matters: insert() replaces an existing key, so a user's theme hides a packaged one
  // of the same name.
  const QStringList paths = { defaultThemesFolder(), userThemesFolder() };
  for ( const QString &path : paths )
  {
    const QDir folder( path );
    const QFileInfoList entries = folder.entryInfoList( QDir::Dirs | QDir::NoDotAndDotDot );
    // A folder is a theme only if it holds a style.qss. Its key is baseName(), which stops at the
    // first dot: "dark.v2" is listed as "dark".
    for ( const QFileInfo &info : entries )
      if ( QFile::exists( info.absoluteFilePath() + QStringLiteral( "/style.qss" ) ) )
        mapping.insert( info.baseName(), info.absoluteFilePath() );
  }
  return mapping;
}

QString VlmApplication::iconPath( const QString &iconFile )
{
  // The choice is made for each icon, so a theme may supply just some of them. The fallback path
  // is returned without a check that it exists; the callers that load the file test that.
  const QString path = activeThemePath();
  if ( QFile::exists( path + iconFile ) )
    return path + iconFile;
  return defaultThemePath() + iconFile;
}

QIcon VlmApplication::getThemeIcon( const QString &name )
{
  const QString path = iconPath( name );
  // A QIcon made from the name of a missing file is not null, so the file is tested first and
  // callers can rely on isNull().
  if ( !QFile::exists( path ) )
    return QIcon();
  return QIcon( path );
}

QPixmap VlmApplication::getThemePixmap( const QString &name )
{
  const QString path = iconPath( name );
  if ( !QFile::exists( path ) )
    return QPixmap();
  return QPixmap( path );
}

QCursor VlmApplication::getThemeCursor( Cursor cursor )
{
  switch ( cursor )
  {
    case ZoomIn:
    case ZoomOut:
    case Select:
    case Sampler:
      return QCursor( Qt::PointingHandCursor );
    case Identify:
      return QCursor( Qt::WhatsThisCursor );
    case CrossHair:
    case CapturePoint:
      return QCursor( Qt::CrossCursor );
  }
  // Reached by a value without a case above; a default-made QCursor is the arrow.
  return QCursor();
}

QRegExp VlmApplication::shortNameRegExp()
{
  // Anchored at the start only: exactMatch() requires the whole text to fit, while indexIn() also
  // accepts a valid beginning. "roads_1" fits, "1roads" does not.
  return QRegExp( QStringLiteral( "^[A-Za-z][A-Za-z0-9\\._-]*" ) );
}

VlmApplication::endian_t VlmApplication::endian()
{
  return QSysInfo::ByteOrder == QSysInfo::BigEndian ? XDR : NDR;
}

int VlmApplication::maxConcurrentConnectionsPerPool() const
{
  return 4;
}

QString VlmApplication::absolutePathToRelativePath( const QString &aPath, const QString &targetPath )
{
  // Empty input and paths that are already relative come back unchanged. targetPath is taken as a
  // folder, not as a file in it.
  if ( aPath.isEmpty() || targetPath.isEmpty() || !QDir::isAbsolutePath( aPath ) )
    return aPath;
  QString rel = QDir( targetPath ).relativeFilePath( aPath );
  // The "./" marks a path at or below the folder. With the target "/data/proj",
  // "/data/proj/a/x.shp" becomes "./a/x.shp", while "/data/x.shp" stays "../x.shp".
  if ( !rel.startsWith( QLatin1String( "../" ) ) && rel != QLatin1String( ".." ) )
    rel = QStringLiteral( "./" ) + rel;
  return rel;
}

QString VlmApplication::relativePathToAbsolutePath( const QString &rpath, const QString &targetPath )
{
  if ( rpath.isEmpty() || QDir::isAbsolutePath( rpath ) )
    return rpath;
  // cleanPath() resolves the "." and ".." parts: "../x.shp" against "/data/proj" gives
  // "/data/x.shp".
  return QDir::cleanPath( targetPath + QLatin1Char( '/' ) + rpath );
}

QString VlmApplication::locale()
{
  VlmSettings settings;
  // The user's locale applies only when the override flag is set too. Next comes sTranslation,
  // then the system locale. Each is cut to its first two characters, so "en_US" gives "en".
  const QString userLocale = settings.value( QStringLiteral( "locale/userLocale" ), QString() ).toString();
  if ( !userLocale.isEmpty() && settings.value( QStringLiteral( "locale/overrideFlag" ), false ).toBool() )
    return userLocale.left( 2 );
  if ( !sTranslation.isEmpty() )
    return sTranslation.left( 2 );
  return QLocale().name().left( 2 );
}

QString VlmApplication::nullRepresentation() { return sNullRepresentation; }

void VlmApplication::setNullRepresentation( const QString &nullRepresentation )
{
  // An unchanged value returns early, so listeners hear of real changes only. Without an
  // application object the value is still stored, but no signal is sent.
  if ( sNullRepresentation == nullRepresentation )
    return;
  sNullRepresentation = nullRepresentation;
  if ( VlmApplication *app = instance() )
    emit app->nullRepresentationChanged();
}

QString VlmApplication::osName() { return QStringLiteral( "linux" ); }
QString VlmApplication::platform() { return sPlatformName; }

QString VlmApplication::userLoginName()
{
  // getpwuid() returns storage that the next call may overwrite, so the name is copied at once. It
  // gives null when the user id has no entry, as can happen in containers; the USER variable then
  // serves.
  if ( const struct passwd *pw = getpwuid( getuid() ) )
    return QString::fromLocal8Bit( pw->pw_name );
  return QString::fromLocal8Bit( qgetenv( "USER" ) );
}

QString VlmApplication::userFullName()
{
  if ( const struct passwd *pw = getpwuid( getuid() ) )
  {
    // The field may hold several parts separated by commas, the full name first: "Test User,Room
    // 4" gives "Test User". An empty name falls back to the login name.
    QString gecos = QString::fromLocal8Bit( pw->pw_gecos ).section( QLatin1Char( ',' ), 0, 0 ).trimmed();
    if ( !gecos.isEmpty() )
      return gecos;
  }
  return userLoginName();
}

QString VlmApplication::reportStyleSheet()
{
  return QStringLiteral( "body { font-family: sans-serif; }\n"
                         "h1 { font-size: 1.4em; }\n"
                         "h2 { font-size: 1.2em; }\n"
                         "table { border-collapse: collapse; }\n"
                         "th, td { border: 1px solid #ccc; padding: 2px 4px; }\n" );
}

QString VlmApplication::showSettings()
{
  // Uses the getters rather than the static members, so the text shows the fallbacks that are in
  // effect.
  QString s;
  s += QStringLiteral( "Application state:\n" );
  s += QStringLiteral( "Prefix:\t\t%1\n" ).arg( prefixPath() );
  s += QStringLiteral( "Plugin Path:\t%1\n" ).arg( pluginPath() );
  s += QStringLiteral( "Package Data Path:\t%1\n" ).arg( pkgDataPath() );
  s += QStringLiteral( "Active Theme Name:\t%1\n" ).arg( themeName() );
  s += QStringLiteral( "Active Theme Path:\t%1\n" ).arg( activeThemePath() );
  s += QStringLiteral( "Default Theme Path:\t%1\n" ).arg( defaultThemePath() );
  s += QStringLiteral( "SVG Search Paths:\t%1\n" ).arg( svgPaths().join( QLatin1Char( ';' ) ) );
  s += QStringLiteral( "User DB Path:\t%1\n" ).arg( velmUserDatabaseFilePath() );
  s += QStringLiteral( "Auth DB Path:\t%1\n" ).arg( velmAuthDatabaseFilePath() );
  return s;
}

QStringList VlmApplication::svgPaths()
{
  // The order is the search order: the paths from the settings, the default ones, then the user's
  // own folder. The first of equal entries is kept. The comparison is by text, so "/a/svg" and
  // "/a/svg/" both stay.
  QStringList paths;
  VlmSettings settings;
  const QStringList custom = settings.value( QStringLiteral( "svg/searchPathsForSVG" ) ).toStringList();
  for ( const QString &p : custom )
    if ( !paths.contains( p ) )
      paths << p;
  for ( const QString &p : qAsConst( sDefaultSvgPaths ) )
    if ( !paths.contains( p ) )
      paths << p;
  const QString userSvg = velmSettingsDirPath() + QStringLiteral( "svg/" );
  if ( !paths.contains( userSvg ) )
    paths << userSvg;
  return paths;
}

QStringList VlmApplication::layoutTemplatePaths()
{
  VlmSettings settings;
  QStringList paths = settings.value( QStringLiteral( "Layout/searchPathsForTemplates" ), QStringList(), VlmSettings::Core ).toStringList();
  paths << velmSettingsDirPath() + QStringLiteral( "composer_templates" );
  return paths;
}

bool VlmApplication::createThemeFolder()
{
  const QDir dir( userThemesFolder() );
  if ( dir.exists() )
    return true;
  // mkpath() also makes missing parent folders, so this works before the settings folder exists.
  return QDir().mkpath( dir.absolutePath() );
}

bool VlmApplication::createDatabase( QString *errorMessage )
{
  const QString dirPath = velmSettingsDirPath();
  // SQLite creates the database file but not the folders above it, so the folder has to come
  // first.
  if ( !QDir().mkpath( dirPath ) )
  {
    if ( errorMessage )
      *errorMessage = QStringLiteral( "Could not create the settings folder %1" ).arg( dirPath );
    return false;
  }

  const QString dbPath = velmUserDatabaseFilePath();
  sqlite3 *db = nullptr;
  const QByteArray path = QFile::encodeName( dbPath );
  if ( sqlite3_open_v2( path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr ) != SQLITE_OK )
  {
    if ( errorMessage )
      *errorMessage = QStringLiteral( "Could not open the user database %1" ).arg( dbPath );
    // SQLite usually hands out a handle even when opening fails, and it must be closed; closing a
    // null handle does nothing.
    sqlite3_close( db );
    return false;
  }
  char *err = nullptr;
  // IF NOT EXISTS lets the call be repeated on an existing database without touching its rows.
  const int rc = sqlite3_exec( db, "CREATE TABLE IF NOT EXISTS tbl_version (version INTEGER);", nullptr, nullptr, &err );
  if ( rc != SQLITE_OK && errorMessage )
    *errorMessage = QString::fromUtf8( err );
  // The text belongs to SQLite and is freed after the copy above. On success it is null, which
  // sqlite3_free() accepts, and errorMessage is left as it was.
  sqlite3_free( err );
  sqlite3_close( db );
  return rc == SQLITE_OK;
}

QVariantMap VlmApplication::customVariables()
{
  VlmSettings settings;
  const QStringList names = settings.value( QStringLiteral( "variables/names" ) ).toStringList();
  const QVariantList values = settings.value( QStringLiteral( "variables/values" ) ).toList();
  QVariantMap variables;
  // The two lists are matched by index, and the shorter one sets the end: with three names and two
  // values the third name is dropped.
  for ( int i = 0; i < names.size() && i < values.size(); ++i )
    variables.insert( names.at( i ), values.at( i ) );
  return variables;
}

void VlmApplication::setCustomVariables( const QVariantMap &variables )
{
  VlmSettings settings;
  // keys() and values() of a map both follow key order, so equal indexes belong together, as
  // customVariables() expects. The stored set is replaced as a whole: variables absent from the
  // map are gone.
  settings.setValue( QStringLiteral( "variables/names" ), QStringList( variables.keys() ) );
  settings.setValue( QStringLiteral( "variables/values" ), QVariantList( variables.values() ) );
  emitCustomVariablesChanged();
}

void VlmApplication::setCustomVariable( const QString &name, const QVariant &value )
{
  // Reads the whole set, changes one entry and writes everything back, which also sends the change
  // signal.
  QVariantMap variables = customVariables();
  variables.insert( name, value );
  setCustomVariables( variables );
}

void VlmApplication::emitCustomVariablesChanged()
{
  if ( VlmApplication *app = instance() )
    emit app->customVariablesChanged();
}

void VlmApplication::setFileOpenEventReceiver( QObject *receiver )
{
  // Passing null detaches the receiver; files opened after that are queued by event() again.
  sFileOpenEventReceiver = receiver;
  if ( !receiver )
    return;
  // The queue is copied and emptied before anything is sent, so a handler that calls this function
  // again does not get the same files twice.
  const QStringList pending = sFileOpenEventList;
  sFileOpenEventList.clear();
  for ( const QString &file : pending )
  {
    QFileOpenEvent foe( file );
    QCoreApplication::sendEvent( receiver, &foe );
  }
}

void VlmApplication::setMaxThreads( int maxThreads )
{
  const int cores = QThread::idealThreadCount();
  // Values outside 1 to the core count mean no limit. On 8 cores, 4 stays 4, while 0 and 12 become
  // -1 and the pool gets 8 threads.
  if ( maxThreads < 1 || maxThreads > cores )
    maxThreads = -1;
  sMaxThreads = maxThreads;
  // -1 lets the global pool use every core.
  QThreadPool::globalInstance()->setMaxThreadCount( maxThreads == -1 ? cores : maxThreads );
}

void VlmApplication::skipGdalDriver( const QString &driver )
{
  // Only records the name; GDAL itself changes when applyGdalSkippedDrivers() runs.
  if ( !sGdalSkipList.contains( driver ) )
    sGdalSkipList << driver;
}

void VlmApplication::restoreGdalDriver( const QString &driver )
{
  sGdalSkipList.removeAll( driver );
}

void VlmApplication::applyGdalSkippedDrivers()
{
  // Must come first: GDAL finds only registered drivers by name, and registering afterwards would
  // bring the removed ones back. A name GDAL does not know gives null and is passed over.
  registerOgrDrivers();
  for ( const QString &name : qAsConst( sGdalSkipList ) )
  {
    if ( GDALDriverH driver = GDALGetDriverByName( name.toLocal8Bit().constData() ) )
      GDALDeregisterDriver( driver );
  }
}

void VlmApplication::registerOgrDrivers()
{
  // Runs once per process, whichever thread comes first. Another GDALAllRegister() would register
  // again the drivers taken out by applyGdalSkippedDrivers().
  static std::once_flag once;
  std::call_once( once, [] { GDALAllRegister(); } );
}

// ---------------------------------------------------------------- services

VlmActionScopeRegistry *VlmApplication::actionScopeRegistry() { return service<VlmActionScopeRegistry>(); }
VlmAuthManager *VlmApplication::authManager()
{
  // The lock covers the reading of the pointer, not the use of the manager afterwards. The result
  // is null outside initVelm() and exitVelm(), so callers have to test it.
  QMutexLocker locker( &sServicesMutex );
  return sAuthManager;
}
VlmColorSchemeRegistry *VlmApplication::colorSchemeRegistry() { return service<VlmColorSchemeRegistry>(); }
VlmDataItemProviderRegistry *VlmApplication::dataItemProviderRegistry() { return service<VlmDataItemProviderRegistry>(); }
VlmFieldFormatterRegistry *VlmApplication::fieldFormatterRegistry() { return service<VlmFieldFormatterRegistry>(); }
VlmGpsConnectionRegistry *VlmApplication::gpsConnectionRegistry() { return service<VlmGpsConnectionRegistry>(); }
VlmLayoutItemRegistry *VlmApplication::layoutItemRegistry()
{
  // The application's registry holds the library's own item types from the start.
  static VlmLayoutItemRegistry *registry = []
  {
    VlmLayoutItemRegistry *r = service<VlmLayoutItemRegistry>();
    // Filling the registry inside the static's initialiser makes it happen once, and a second
    // thread waits until it is complete instead of seeing it half filled.
    r->populate();
    return r;
  }();
  return registry;
}
VlmMessageLog *VlmApplication::messageLog()
{
  // The level travels in queued signals when messages come from other threads.
  static VlmMessageLog *log = []
  {
    // Done before the log object exists, so the type is known before its first signal; this is why
    // the log does not go through service().
    qRegisterMetaType<Velm::MessageLevel>( "Velm::MessageLevel" );
    return vlmMoveToApplicationThread( new VlmMessageLog() );
  }();
  return log;
}
VlmNetworkContentFetcherRegistry *VlmApplication::networkContentFetcherRegistry() { return service<VlmNetworkContentFetcherRegistry>(); }
VlmPageSizeRegistry *VlmApplication::pageSizeRegistry() { return service<VlmPageSizeRegistry>(); }
VlmPaintEffectRegistry *VlmApplication::paintEffectRegistry() { return service<VlmPaintEffectRegistry>(); }
VlmPluginLayerRegistry *VlmApplication::pluginLayerRegistry() { return service<VlmPluginLayerRegistry>(); }
VlmProcessingRegistry *VlmApplication::processingRegistry() { return service<VlmProcessingRegistry>(); }
VlmRuntimeProfiler *VlmApplication::profiler() { return service<VlmRuntimeProfiler>(); }
VlmProjectStorageRegistry *VlmApplication::projectStorageRegistry() { return service<VlmProjectStorageRegistry>(); }
Vlm3DRendererRegistry *VlmApplication::renderer3DRegistry() { return service<Vlm3DRendererRegistry>(); }
VlmRendererRegistry *VlmApplication::rendererRegistry() { return service<VlmRendererRegistry>(); }
VlmSvgCache *VlmApplication::svgCache() { return service<VlmSvgCache>(); }
VlmImageCache *VlmApplication::imageCache() { return service<VlmImageCache>(); }
VlmSymbolLayerRegistry *VlmApplication::symbolLayerRegistry() { return service<VlmSymbolLayerRegistry>(); }
VlmTaskManager *VlmApplication::taskManager()
{
  // The manager ends its tasks (their finished() calls, the progress and status signals, the
  // clean-up) through events of its own thread, so it lives in the application's thread,
  // whichever thread asks for it first: a worker thread has no event loop to run them.
  static VlmTaskManager *manager = vlmMoveToApplicationThread( new VlmTaskManager() );
  return manager;
}
