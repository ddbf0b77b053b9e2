#ifndef VLMAPPLICATION_H
#define VLMAPPLICATION_H

#include "velm_core.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QRegExp>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

class VlmActionScopeRegistry;
class VlmAuthManager;
class VlmColorSchemeRegistry;
class VlmDataItemProviderRegistry;
class VlmFieldFormatterRegistry;
class VlmGpsConnectionRegistry;
class VlmLayoutItemRegistry;
class VlmMessageLog;
class VlmNetworkContentFetcherRegistry;
class VlmPageSizeRegistry;
class VlmPaintEffectRegistry;
class VlmPluginLayerRegistry;
class VlmProcessingRegistry;
class VlmRuntimeProfiler;
class VlmProjectStorageRegistry;
class Vlm3DRendererRegistry;
class VlmRendererRegistry;
class VlmSvgCache;
class VlmImageCache;
class VlmSymbolLayerRegistry;
class VlmTaskManager;
class VlmTranslationContext;

/**
 * The process-wide application object. It is created once, in place of QApplication, and
 * gives access to the installation and user paths, the theme, the locale, custom
 * variables, driver skipping and the application-wide registries and services.
 *
 * The user's settings live in the profile folder given at construction; without one, in the
 * "default" profile under the user's configuration location.
 */
class VELM_CORE_EXPORT VlmApplication : public QApplication
{
    Q_OBJECT

  public:
    static const char *VELM_ORGANIZATION_NAME;
    static const char *VELM_ORGANIZATION_DOMAIN;
    static const char *VELM_APPLICATION_NAME;

    //! Cursors of the theme.
    enum Cursor
    {
      ZoomIn,
      ZoomOut,
      Identify,
      CrossHair,
      CapturePoint,
      Select,
      Sampler,
    };

    //! Byte orders.
    enum endian_t
    {
      XDR = 0,
      NDR = 1,
    };

    /**
     * Creates the application from the argument count \a argc and array \a argv, which must
     * live as long as the application; arguments that Qt consumes are removed from them.
     */
    VlmApplication( int &argc, char **argv, bool GUIenabled, const QString &profileFolder = QString(),
                    const QString &platformName = QStringLiteral( "desktop" ) );
    ~VlmApplication() override;

    static VlmApplication *instance();

    //! Starts the process-wide services.
    static void initVelm();

    //! Shuts the process-wide services down.
    static void exitVelm();

    bool event( QEvent *event ) override;
    bool notify( QObject *receiver, QEvent *event ) override;

    //! Emits requestForTranslatableObjects() with \a translationContext.
    void collectTranslatableObjects( VlmTranslationContext *translationContext );

    // ---- paths
    static QString activeThemePath();
    static QString appIconPath();
    static QString authorsFilePath();
    static QString contributorsFilePath();
    static QString defaultStylePath();
    static QString defaultThemePath();
    static QString defaultThemesFolder();
    static QString developersMapFilePath();
    static QString donorsFilePath();
    static QString i18nPath();
    static QString iconsPath();
    static QString libexecPath();
    static QString libraryPath();
    static QString licenceFilePath();
    static QString locale();
    static QString metadataPath();
    static QString nullRepresentation();
    static QString osName();
    static QString pkgDataPath();
    static QString platform();
    static QString pluginPath();
    static QString prefixPath();
    static QString velmAuthDatabaseFilePath();
    static QString velmMasterDatabaseFilePath();
    static QString velmSettingsDirPath();
    static QString velmUserDatabaseFilePath();
    static QString qmlImportPath();
    static QString reportStyleSheet();
    static QString resolvePkgPath();
    static QString serverResourcesPath();
    static QString showSettings();
    static QString splashPath();
    static QString sponsorsFilePath();
    static QString srsDatabaseFilePath();
    static QString themeName();
    static QString translatorsFilePath();
    static QString userFullName();
    static QString userLoginName();
    static QString userStylePath();
    static QString userThemesFolder();

    static QString absolutePathToRelativePath( const QString &apath, const QString &targetPath );
    static QString relativePathToAbsolutePath( const QString &rpath, const QString &targetPath );
    static QString iconPath( const QString &iconFile );
    static QIcon getThemeIcon( const QString &name );
    static QPixmap getThemePixmap( const QString &name );
    static QCursor getThemeCursor( Cursor cursor );
    static QRegExp shortNameRegExp();
    static endian_t endian();
    int maxConcurrentConnectionsPerPool() const;
    static bool createThemeFolder();
    static bool createDatabase( QString *errorMessage = nullptr );
    static QVariantMap customVariables();
    static QStringList layoutTemplatePaths();
    static QStringList svgPaths();
    static QMap<QString, QString> uiThemes();

    // ---- setters
    static void setPrefixPath( const QString &prefixPath, bool useDefaultPaths = false );
    static void setPluginPath( const QString &pluginPath );
    static void setPkgDataPath( const QString &pkgDataPath );
    static void setAuthDatabaseDirPath( const QString &authDbDirPath );
    static void setDefaultSvgPaths( const QStringList &pathList );
    static void setThemeName( const QString &themeName );
    static void setUITheme( const QString &themeName );
    static void setNullRepresentation( const QString &nullRepresentation );
    static void setCustomVariable( const QString &name, const QVariant &value );
    static void setCustomVariables( const QVariantMap &customVariables );
    static void setFileOpenEventReceiver( QObject *receiver );
    static void setMaxThreads( int maxThreads );
    static void skipGdalDriver( const QString &driver );
    static void restoreGdalDriver( const QString &driver );
    static void applyGdalSkippedDrivers();
    static void registerOgrDrivers();

    // ---- services
    static VlmActionScopeRegistry *actionScopeRegistry();
    static VlmAuthManager *authManager();
    static VlmColorSchemeRegistry *colorSchemeRegistry();
    static VlmDataItemProviderRegistry *dataItemProviderRegistry();
    static VlmFieldFormatterRegistry *fieldFormatterRegistry();
    static VlmGpsConnectionRegistry *gpsConnectionRegistry();
    static VlmLayoutItemRegistry *layoutItemRegistry();
    static VlmMessageLog *messageLog();
    static VlmNetworkContentFetcherRegistry *networkContentFetcherRegistry();
    static VlmPageSizeRegistry *pageSizeRegistry();
    static VlmPaintEffectRegistry *paintEffectRegistry();
    static VlmPluginLayerRegistry *pluginLayerRegistry();
    static VlmProcessingRegistry *processingRegistry();
    static VlmRuntimeProfiler *profiler();
    static VlmProjectStorageRegistry *projectStorageRegistry();
    static Vlm3DRendererRegistry *renderer3DRegistry();
    static VlmRendererRegistry *rendererRegistry();
    static VlmSvgCache *svgCache();
    //! The application's cache of raster images.
    static VlmImageCache *imageCache();
    static VlmSymbolLayerRegistry *symbolLayerRegistry();
    static VlmTaskManager *taskManager();

    // ---- process-wide values read directly by the bindings
    static QString sBuildOutputPath;
    static QString sBuildSourcePath;
    static bool sRunningFromBuildDir;
    static int sMaxThreads;
    static QStringList sGdalSkipList;
    static QMap<QString, QString> sSystemEnvVars;
    static QString sTranslation;

  signals:
    //! Emitted when project strings that need translation are collected.
    void requestForTranslatableObjects( VlmTranslationContext *translationContext );

    //! Emitted when the null-representation text changes.
    void nullRepresentationChanged();

    //! Emitted whenever a custom global variable changes.
    void customVariablesChanged();

  private:
    static void emitCustomVariablesChanged();

    static QString sPrefixPath;
    static QString sPluginPath;
    static QString sPkgDataPath;
    static QString sLibraryPath;
    static QString sLibexecPath;
    static QString sAuthDbDirPath;
    static QString sConfigPath;
    static QString sThemeName;
    static QString sPlatformName;
    static QStringList sDefaultSvgPaths;
    static QString sNullRepresentation;
    static QPointer<QObject> sFileOpenEventReceiver;
    static QStringList sFileOpenEventList;
};

/**
 * Moves \a object, which the calling thread made and which has no parent, to the application's
 * thread (nothing when there is no application yet). A service made on demand calls it so that
 * it lives there whichever thread asks for it first: its timers, network replies and queued
 * calls need a thread that runs an event loop for as long as the service lives, which a
 * short-lived worker does not. Returns \a object.
 */
template <typename T>
T *vlmMoveToApplicationThread( T *object )
{
  QCoreApplication *app = QCoreApplication::instance();
  QThread *target = app ? app->thread() : nullptr;
  if ( object && target && object->thread() != target )
    object->moveToThread( target );
  return object;
}

#endif // VLMAPPLICATION_H
