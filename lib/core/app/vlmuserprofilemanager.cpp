#include "vlmuserprofilemanager.h"

#include <QCoreApplication>
#include <QDir>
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

bool VlmUserProfileManager::isValidProfileName( const QString &name )
{
  if ( name.isEmpty() || name == QLatin1String( "." ) )
    return false;
  if ( name.contains( QLatin1Char( '/' ) ) || name.contains( QLatin1Char( '\\' ) ) || name.contains( QLatin1String( ".." ) ) )
    return false;
  if ( name.contains( QChar( 0 ) ) )
    return false;
  return true;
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
  mRootProfilePath = rootProfileLocation;

  // The watcher follows the new location.
  if ( mWatcher && !mWatcher->directories().isEmpty() )
    mWatcher->removePaths( mWatcher->directories() );
  if ( mWatcher && !mRootProfilePath.isEmpty() && QDir( mRootProfilePath ).exists() )
    mWatcher->addPath( mRootProfilePath );

  mSettings.reset( new QSettings( settingsFile(), QSettings::IniFormat ) );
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
  QDir folder( mRootProfilePath + QLatin1Char( '/' ) + name );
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
