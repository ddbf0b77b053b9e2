#include "vlmuserprofilemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include "vlmsettings.h"

VlmUserProfileManager::VlmUserProfileManager( const QString &rootLocation, QObject *parent )
  : QObject( parent )
{
  setRootLocation( rootLocation );
}

VlmUserProfileManager::~VlmUserProfileManager() = default;

QString VlmUserProfileManager::resolveProfilesFolder( const QString &basePath )
{
  QString base = basePath;
  if ( base.isEmpty() )
    base = QStandardPaths::writableLocation( QStandardPaths::GenericConfigLocation ) + QStringLiteral( "/velm" );
  return QDir::cleanPath( base ) + QStringLiteral( "/profiles" );
}

bool VlmUserProfileManager::isFaithfulPath( const QString &path )
{
  // The system receives the path encoded; a text that does not survive the encoding (a zero
  // character cuts it, an unpaired surrogate is dropped or replaced) would name another
  // file: "<root>/<lone surrogate>" would reach the root itself.
  if ( path.contains( QChar( 0 ) ) )
    return false;
  const QByteArray encoded = QFile::encodeName( path );
  return !encoded.contains( '\0' ) && QFile::decodeName( encoded ) == path;
}

bool VlmUserProfileManager::isValidProfileName( const QString &name )
{
  if ( name.isEmpty() || name == QLatin1String( "." ) )
    return false;
  if ( name.contains( QLatin1Char( '/' ) ) || name.contains( QLatin1Char( '\\' ) ) || name.contains( QLatin1String( ".." ) ) )
    return false;
  for ( const QChar c : name )
  {
    if ( c.unicode() < 0x20 || c.unicode() == 0x7f )
      return false;
  }
  return isFaithfulPath( name );
}

VlmUserProfile *VlmUserProfileManager::getProfile( const QString &defaultProfile, bool createNew, bool initSettings )
{
  const QString name = defaultProfile.isEmpty() ? QStringLiteral( "default" ) : defaultProfile;
  if ( !isValidProfileName( name ) || !rootLocationIsSet() )
    return nullptr;

  if ( createNew && !profileExists( name ) )
    createUserProfile( name );
  if ( !profileExists( name ) )
    return nullptr;

  VlmUserProfile *profile = profileForName( name );
  if ( profile && initSettings )
    profile->initSettings();
  return profile;
}

void VlmUserProfileManager::setRootLocation( const QString &rootProfileLocation )
{
  // A path with a zero character would reach the system cut at that character (a root of
  // "\0" would become "/"): such a location is not taken.
  mRootProfilePath = isFaithfulPath( rootProfileLocation ) ? rootProfileLocation : QString();

  // The watcher follows the new location.
  if ( mWatcher && !mWatcher->directories().isEmpty() )
    mWatcher->removePaths( mWatcher->directories() );
  if ( mWatcher && !mRootProfilePath.isEmpty() && QDir( mRootProfilePath ).exists() )
    mWatcher->addPath( mRootProfilePath );

  if ( rootLocationIsSet() )
    mSettings.reset( new QSettings( settingsFile(), QSettings::IniFormat ) );
  else
    mSettings.reset();
}

bool VlmUserProfileManager::rootLocationIsSet() const
{
  return !mRootProfilePath.isEmpty();
}

QString VlmUserProfileManager::settingsFile() const
{
  return mRootProfilePath + QStringLiteral( "/profiles.ini" );
}

QStringList VlmUserProfileManager::allProfiles() const
{
  if ( !rootLocationIsSet() )
    return QStringList();
  return QDir( mRootProfilePath ).entryList( QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name );
}

bool VlmUserProfileManager::profileExists( const QString &name ) const
{
  if ( !isValidProfileName( name ) || !rootLocationIsSet() )
    return false;
  return QDir( mRootProfilePath + QLatin1Char( '/' ) + name ).exists();
}

QString VlmUserProfileManager::defaultProfileName() const
{
  const QString defaultName = QStringLiteral( "default" );
  // A global setting can force the default profile over the local choice.
  const QString globalPath = VlmSettings::globalSettingsPath();
  QString globalDefault;
  bool overrideLocal = false;
  if ( !globalPath.isEmpty() )
  {
    QSettings global( globalPath, QSettings::IniFormat );
    globalDefault = global.value( QStringLiteral( "core/defaultProfile" ) ).toString();
    overrideLocal = global.value( QStringLiteral( "core/overrideLocalProfile" ), false ).toBool();
  }
  if ( !overrideLocal && mSettings )
  {
    const QString local = mSettings->value( QStringLiteral( "core/defaultProfile" ) ).toString();
    if ( !local.isEmpty() )
      return local;
  }
  return globalDefault.isEmpty() ? defaultName : globalDefault;
}

void VlmUserProfileManager::setDefaultProfileName( const QString &name )
{
  if ( !mSettings )
    return;
  mSettings->setValue( QStringLiteral( "core/defaultProfile" ), name );
  mSettings->sync();
}

void VlmUserProfileManager::setDefaultFromActive()
{
  if ( mUserProfile )
    setDefaultProfileName( mUserProfile->name() );
}

VlmUserProfile *VlmUserProfileManager::profileForName( const QString &name ) const
{
  if ( !isValidProfileName( name ) )
    return nullptr;
  return new VlmUserProfile( mRootProfilePath + QLatin1Char( '/' ) + name );
}

VlmError VlmUserProfileManager::createUserProfile( const QString &name )
{
  VlmError error;
  if ( !isValidProfileName( name ) )
  {
    error.append( QStringLiteral( "Invalid profile name: %1" ).arg( name ), QStringLiteral( "Profile" ) );
    return error;
  }
  if ( !rootLocationIsSet() )
  {
    error.append( QStringLiteral( "The profiles location is not set" ), QStringLiteral( "Profile" ) );
    return error;
  }
  const QString path = mRootProfilePath + QLatin1Char( '/' ) + name;
  if ( !QDir().mkpath( path ) )
  {
    error.append( QStringLiteral( "Cannot write '%1'" ).arg( path ), QStringLiteral( "Profile" ) );
    return error;
  }
  if ( mWatcher && mWatcher->directories().isEmpty() )
    mWatcher->addPath( mRootProfilePath );
  return error;
}

VlmError VlmUserProfileManager::deleteProfile( const QString &name )
{
  VlmError error;
  if ( !isValidProfileName( name ) )
  {
    error.append( QStringLiteral( "Invalid profile name: %1" ).arg( name ), QStringLiteral( "Profile" ) );
    return error;
  }
  if ( !profileExists( name ) )
  {
    error.append( QStringLiteral( "Profile '%1' does not exist" ).arg( name ), QStringLiteral( "Profile" ) );
    return error;
  }
  // Only a real folder directly inside the root location is deleted: not a link, and not
  // whatever a path that resolves elsewhere would reach.
  const QString path = mRootProfilePath + QLatin1Char( '/' ) + name;
  const QFileInfo target( path );
  const QString canonicalRoot = QFileInfo( mRootProfilePath ).canonicalFilePath();
  const QString canonicalTarget = target.canonicalFilePath();
  if ( target.isSymLink() || !target.isDir() || canonicalRoot.isEmpty() || canonicalTarget.isEmpty()
       || QFileInfo( canonicalTarget ).dir().canonicalPath() != canonicalRoot || canonicalTarget == canonicalRoot
       || QFileInfo( canonicalTarget ).fileName() != name || canonicalTarget == QDir::rootPath() )
  {
    error.append( QStringLiteral( "Cannot delete profile '%1'" ).arg( name ), QStringLiteral( "Profile" ) );
    return error;
  }
  QDir folder( canonicalTarget );
  if ( !folder.removeRecursively() )
    error.append( QStringLiteral( "Cannot delete profile '%1'" ).arg( name ), QStringLiteral( "Profile" ) );
  return error;
}

VlmUserProfile *VlmUserProfileManager::userProfile()
{
  return mUserProfile.get();
}

void VlmUserProfileManager::setActiveUserProfile( const QString &profile )
{
  if ( mUserProfile )
    return;
  mUserProfile.reset( profileForName( profile ) );
}

void VlmUserProfileManager::loadUserProfile( const QString &name )
{
  if ( !isValidProfileName( name ) )
    return;
  // The program is started directly, without a shell: the name is one argument.
  const QString program = QCoreApplication::applicationFilePath();
  QStringList arguments;
  arguments << QStringLiteral( "--profile" ) << name;
  QProcess::startDetached( program, arguments );
}

bool VlmUserProfileManager::isNewProfileNotificationEnabled() const
{
  return mWatchProfiles;
}

void VlmUserProfileManager::setNewProfileNotificationEnabled( bool enabled )
{
  mWatchProfiles = enabled;
  if ( mWatchProfiles && !mRootProfilePath.isEmpty() && QDir( mRootProfilePath ).exists() )
  {
    mWatcher.reset( new QFileSystemWatcher() );
    mWatcher->addPath( mRootProfilePath );
    connect( mWatcher.get(), &QFileSystemWatcher::directoryChanged, this, [this]
    {
      emit profilesChanged();
    } );
  }
  else
  {
    mWatcher.reset();
  }
}
