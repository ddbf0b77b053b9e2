/*
 * Layers two QSettings stores: a user store that takes every write, and an optional global INI
 * store that is only read. Lookups and key lists try the user store first and fill the gaps from
 * the global one. Groups are opened and closed in both stores together so that the same relative
 * key means the same setting in each, while an array is read from one store or the other, as
 * mUsingGlobalArray records. The static path is looked at only during construction, so it has to
 * be set before the objects that should see the defaults are created.
 */
#include "vlmsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

QString VlmSettings::sGlobalSettingsPath;

bool VlmSettings::setGlobalSettingsPath( const QString &path )
{
  // A path that does not exist leaves the earlier one in force. Objects already constructed keep
  // the global store they have, or none.
  if ( QFileInfo::exists( path ) )
  {
    sGlobalSettingsPath = path;
    return true;
  }
  return false;
}

QString VlmSettings::globalSettingsPath()
{
  return sGlobalSettingsPath;
}

VlmSettings::VlmSettings( const QString &organization, const QString &application, QObject *parent )
  : QObject( parent )
{
  mUserSettings = new QSettings( organization, application );
  init();
}

VlmSettings::VlmSettings( QSettings::Scope scope, const QString &organization, const QString &application, QObject *parent )
  : QObject( parent )
{
  mUserSettings = new QSettings( scope, organization, application );
  init();
}

VlmSettings::VlmSettings( QSettings::Format format, QSettings::Scope scope, const QString &organization,
                          const QString &application, QObject *parent )
  : QObject( parent )
{
  mUserSettings = new QSettings( format, scope, organization, application );
  init();
}

VlmSettings::VlmSettings( const QString &fileName, QSettings::Format format, QObject *parent )
  : QObject( parent )
{
  mUserSettings = new QSettings( fileName, format );
  init();
}

VlmSettings::VlmSettings( QObject *parent )
  : QObject( parent )
{
  mUserSettings = new QSettings();
  init();
}

void VlmSettings::init()
{
  if ( !sGlobalSettingsPath.isEmpty() )
  {
    mGlobalSettings = new QSettings( sGlobalSettingsPath, QSettings::IniFormat );
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 has no setIniCodec() and reads INI files as UTF-8 by itself.
    mGlobalSettings->setIniCodec( "UTF-8" );
#endif
  }
}

VlmSettings::~VlmSettings()
{
  // Neither store is given a QObject parent, so both are deleted here; the global one may be null.
  delete mUserSettings;
  delete mGlobalSettings;
}

void VlmSettings::beginGroup( const QString &prefix, Section section )
{
  const QString pKey = prefixedKey( prefix, section );
  mUserSettings->beginGroup( pKey );
  if ( mGlobalSettings )
    mGlobalSettings->beginGroup( pKey );
}

void VlmSettings::endGroup()
{
  mUserSettings->endGroup();
  if ( mGlobalSettings )
    mGlobalSettings->endGroup();
}

QStringList VlmSettings::allKeys() const
{
  QStringList keys = mUserSettings->allKeys();
  if ( mGlobalSettings )
  {
    const QStringList globalKeys = mGlobalSettings->allKeys();
    // User keys come first, and a key present in both stores is listed once.
    for ( const QString &k : globalKeys )
      if ( !keys.contains( k ) )
        keys.append( k );
  }
  return keys;
}

QStringList VlmSettings::childKeys() const
{
  QStringList keys = mUserSettings->childKeys();
  if ( mGlobalSettings )
  {
    const QStringList globalKeys = mGlobalSettings->childKeys();
    for ( const QString &k : globalKeys )
      if ( !keys.contains( k ) )
        keys.append( k );
  }
  return keys;
}

QStringList VlmSettings::childGroups() const
{
  QStringList groups = mUserSettings->childGroups();
  if ( mGlobalSettings )
  {
    const QStringList globalGroups = mGlobalSettings->childGroups();
    for ( const QString &g : globalGroups )
      if ( !groups.contains( g ) )
        groups.append( g );
  }
  return groups;
}

QStringList VlmSettings::globalChildGroups() const
{
  QStringList groups;
  if ( mGlobalSettings )
    groups = mGlobalSettings->childGroups();
  return groups;
}

QVariant VlmSettings::value( const QString &key, const QVariant &defaultValue, Section section ) const
{
  const QString pKey = prefixedKey( key, section );
  // Testing contains() rather than the value lets a stored user value win even when it equals the
  // caller's default or is empty.
  if ( mUserSettings->contains( pKey ) )
    return mUserSettings->value( pKey );
  if ( mGlobalSettings && mGlobalSettings->contains( pKey ) )
    return mGlobalSettings->value( pKey, defaultValue );
  return defaultValue;
}

bool VlmSettings::contains( const QString &key, Section section ) const
{
  const QString pKey = prefixedKey( key, section );
  return mUserSettings->contains( pKey ) || ( mGlobalSettings && mGlobalSettings->contains( pKey ) );
}

QString VlmSettings::fileName() const
{
  return mUserSettings->fileName();
}

void VlmSettings::sync()
{
  mUserSettings->sync();
}

void VlmSettings::remove( const QString &key, Section section )
{
  // Only the user's entry goes, so a global value under the same key becomes visible again.
  mUserSettings->remove( prefixedKey( key, section ) );
}

QString VlmSettings::prefixedKey( const QString &key, Section section ) const
{
  QString prefix;
  switch ( section )
  {
    case Core: prefix = QStringLiteral( "core" ); break;
    case Server: prefix = QStringLiteral( "server" ); break;
    case Gui: prefix = QStringLiteral( "gui" ); break;
    case Plugins: prefix = QStringLiteral( "plugins" ); break;
    case Misc: prefix = QStringLiteral( "misc" ); break;
    case Auth: prefix = QStringLiteral( "auth" ); break;
    case App: prefix = QStringLiteral( "app" ); break;
    case Providers: prefix = QStringLiteral( "providers" ); break;
    case NoSection:
      break;
  }
  // Keys are kept without leading slashes so that "a" and "/a" are the same setting.
  QString k = key;
  while ( k.startsWith( QLatin1Char( '/' ) ) )
    k.remove( 0, 1 );
  if ( prefix.isEmpty() )
    return k;
  return prefix + QLatin1Char( '/' ) + k;
}

int VlmSettings::beginReadArray( const QString &prefix )
{
  int size = mUserSettings->beginReadArray( prefix );
  // The global array is used only when the user's has no entries; the two are never merged. With 0
  // user entries and 3 global ones the result is 3, and both arrays stay open until endArray().
  if ( 0 == size && mGlobalSettings )
  {
    size = mGlobalSettings->beginReadArray( prefix );
    mUsingGlobalArray = ( size > 0 );
    // An empty global array is closed at once, because endArray() closes the global one only when
    // the flag is set.
    if ( !mUsingGlobalArray )
      mGlobalSettings->endArray();
  }
  return size;
}

void VlmSettings::beginWriteArray( const QString &prefix, int size )
{
  // Sends setArrayIndex() to the user store, where the entries are written.
  mUsingGlobalArray = false;
  mUserSettings->beginWriteArray( prefix, size );
}

void VlmSettings::endArray()
{
  // The user array is open in either case, since beginReadArray() opens it before trying the
  // global one.
  mUserSettings->endArray();
  if ( mGlobalSettings && mUsingGlobalArray )
    mGlobalSettings->endArray();
  mUsingGlobalArray = false;
}

void VlmSettings::setArrayIndex( int i )
{
  if ( mGlobalSettings && mUsingGlobalArray )
    mGlobalSettings->setArrayIndex( i );
  else
    mUserSettings->setArrayIndex( i );
}

void VlmSettings::setValue( const QString &key, const QVariant &value, Section section )
{
  const QString pKey = prefixedKey( key, section );
  // A value equal to the global default is not stored: removing it lets the global store
  // answer, so that later changes of the default reach the user.
  if ( mGlobalSettings && mGlobalSettings->value( pKey ) == value && value.isValid() )
    mUserSettings->remove( pKey );
  else
    mUserSettings->setValue( pKey, value );
}

// Empties the user store only; value() and contains() then answer from the global defaults.
void VlmSettings::clear()
{
  mUserSettings->clear();
}
