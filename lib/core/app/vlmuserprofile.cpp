#include "vlmuserprofile.h"
#include "vlmuserprofilemanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace
{
  const QString kProfileSettingsFile = QStringLiteral( "profile.ini" );

  // An empty folder would put the profile's files at the file system's root, and a zero
  // character would cut the path short: neither is a profile folder.
  bool usableFolder( const QString &folder )
  {
    return !folder.isEmpty() && VlmUserProfileManager::isFaithfulPath( folder );
  }
}

VlmUserProfile::VlmUserProfile( const QString &folder )
  : mProfileFolder( folder )
{
}

QString VlmUserProfile::folder() const
{
  return mProfileFolder;
}

VlmError VlmUserProfile::validate() const
{
  VlmError error;
  if ( !usableFolder( mProfileFolder ) || !QDir( mProfileFolder ).exists() )
    error.append( QStringLiteral( "Profile folder doesn't exist" ), QStringLiteral( "Profile" ) );
  return error;
}

QString VlmUserProfile::name() const
{
  return QDir( mProfileFolder ).dirName();
}

void VlmUserProfile::initSettings() const
{
  if ( !usableFolder( mProfileFolder ) )
    return;
  QSettings::setDefaultFormat( QSettings::IniFormat );
  QSettings::setPath( QSettings::IniFormat, QSettings::UserScope, folder() );
}

QString VlmUserProfile::alias() const
{
  const QString path = mProfileFolder + QLatin1Char( '/' ) + kProfileSettingsFile;
  if ( !usableFolder( mProfileFolder ) || !QFile::exists( path ) )
    return name();
  QSettings settings( path, QSettings::IniFormat );
  const QString alias = settings.value( QStringLiteral( "alias" ) ).toString();
  return alias.isEmpty() ? name() : alias;
}

VlmError VlmUserProfile::setAlias( const QString &alias ) const
{
  VlmError error;
  if ( !usableFolder( mProfileFolder ) || !QDir( mProfileFolder ).exists() )
  {
    error.append( QStringLiteral( "Profile folder doesn't exist" ), QStringLiteral( "Profile" ) );
    return error;
  }
  QSettings settings( mProfileFolder + QLatin1Char( '/' ) + kProfileSettingsFile, QSettings::IniFormat );
  settings.setValue( QStringLiteral( "alias" ), alias );
  settings.sync();
  if ( settings.status() != QSettings::NoError )
    error.append( QStringLiteral( "Could not write the profile alias" ), QStringLiteral( "Profile" ) );
  return error;
}

const QIcon VlmUserProfile::icon() const
{
  if ( !usableFolder( mProfileFolder ) )
    return QIcon();
  const QString svg = mProfileFolder + QStringLiteral( "/icon.svg" );
  if ( QFileInfo::exists( svg ) )
    return QIcon( svg );
  const QString png = mProfileFolder + QStringLiteral( "/icon.png" );
  if ( QFileInfo::exists( png ) )
    return QIcon( png );
  return QIcon();
}
