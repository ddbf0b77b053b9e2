/*
 * Keeps login configurations, certificates, trust policies and settings in a SQLite database and
 * applies them to network requests. Secrets are encrypted with a key derived from the master
 * password, which stays in memory once it is set or prompted for. init() has to succeed first,
 * since mAuthInit gates access to the stored records. A configuration id leads through
 * mConfigAuthMethods to a method key, and through mAuthMethods to the object that does the work.
 * The trusted CA list is computed from caches filled from the tables. Methods that lock mMutex
 * call others that lock it again, so it has to be recursive.
 */
#include "vlmauthmanager.h"
#include "vlmapplication.h"
#include "vlmauthbasicmethod.h"
#include "vlmauthcrypto.h"
#include "vlmauthpkimethod.h"
#include "vlmcredentials.h"
#include "vlmnetworkaccessmanager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>

const QString VlmAuthManager::AUTH_MAN_TAG = QObject::tr( "Authentication Manager" );
const QString VlmAuthManager::AUTH_PASSWORD_HELPER_DISPLAY_NAME = QObject::tr( "Password Manager" );
const QString VlmAuthManager::AUTH_CONFIG_TABLE = QStringLiteral( "auth_configs" );
const QString VlmAuthManager::AUTH_SERVERS_TABLE = QStringLiteral( "auth_servers" );
// Matches "authcfg=" followed by seven letters or digits, the form that uniqueConfigId() produces,
// such as authcfg=a1B2c3D.
const QString VlmAuthManager::AUTH_CFG_REGEX = QStringLiteral( "authcfg=([a-z]|[A-Z]|[0-9]){7}" );

static const QString AUTH_PASS_TABLE = QStringLiteral( "auth_pass" );
static const QString AUTH_SETTINGS_TABLE = QStringLiteral( "auth_settings" );
static const QString AUTH_IDENTITIES_TABLE = QStringLiteral( "auth_identities" );
static const QString AUTH_AUTHORITIES_TABLE = QStringLiteral( "auth_authorities" );
static const QString AUTH_TRUST_TABLE = QStringLiteral( "auth_trust" );
static const QString DEFAULT_TRUST_SETTING = QStringLiteral( "certdefaulttrust" );

VlmAuthManager::VlmAuthManager()
  : QObject( nullptr )
{
  // The object's address keeps managers that exist at the same time apart.
  // authDatabaseConnection() appends the thread to this prefix, and the destructor finds the
  // connections of all threads by it.
  mConnectionName = QStringLiteral( "velm-auth-%1" ).arg( reinterpret_cast<quintptr>( this ), 0, 16 );
}

VlmAuthManager::~VlmAuthManager()
{
  // emptied first: a method that is deleted leaves the table by itself
  const QList<VlmAuthMethod *> methods = mAuthMethods.values();
  mAuthMethods.clear();
  qDeleteAll( methods );
  const QStringList names = QSqlDatabase::connectionNames();
  for ( const QString &name : names )
    if ( name.startsWith( mConnectionName ) )
      QSqlDatabase::removeDatabase( name );
  mMasterPass.fill( QChar( 0 ) );
  mMasterKey.fill( '\0' );
}

// Opens or creates the database, then fills the maps and caches from it. Once it has succeeded, a
// further call returns true at once and ignores its arguments. An empty path selects the
// application's default file. A failed cache rebuild does not make it fail, since the result of
// initSslCaches() is not used.
bool VlmAuthManager::init( const QString &pluginPath, const QString &authDatabasePath )
{
  Q_UNUSED( pluginPath )
  QMutexLocker locker( &mMutex );
  if ( mAuthInit )
    return true;
  QString path = authDatabasePath;
  if ( path.isEmpty() )
    path = VlmApplication::velmAuthDatabaseFilePath();
  const QFileInfo info( path );
  if ( !QDir().mkpath( info.absolutePath() ) )
    return false;
  mAuthDbPath = info.absoluteFilePath();
  if ( !QSqlDatabase::isDriverAvailable( QStringLiteral( "QSQLITE" ) ) )
    return false;
  // Taken before the connection is opened, because opening may create the file. Only a new file
  // gets its permissions narrowed to the owner; those of an existing one are left alone.
  const bool existed = QFile::exists( mAuthDbPath );
  if ( !authDatabaseConnection().isOpen() )
    return false;
  if ( !existed )
    QFile::setPermissions( mAuthDbPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner );
  if ( !createTables() )
    return false;
  // Has to be set before the calls below: updateConfigAuthMethods() and the cache rebuilds check
  // it and would find nothing otherwise.
  mAuthInit = true;
  registerCoreAuthMethods();
  updateConfigAuthMethods();
  initSslCaches();
  return true;
}

bool VlmAuthManager::initSslCaches()
{
  // The order matters: the third step calls trustedCaCerts(), which combines the CA map and the
  // trust lists filled by the first two. Each call stands before "&& res", so a failed step does
  // not skip the ones after it.
  bool res = rebuildCaCertsCache();
  res = rebuildCertTrustCache() && res;
  res = rebuildTrustedCaCertsCache() && res;
  res = rebuildIgnoredSslErrorCache() && res;
  return res;
}

bool VlmAuthManager::isDisabled() const
{
  // The cryptography comes from OpenSSL's libcrypto, linked into the library; the system is
  // disabled only when the database driver is missing.
  return !QSqlDatabase::isDriverAvailable( QStringLiteral( "QSQLITE" ) );
}

const QString VlmAuthManager::disabledMessage() const
{
  return tr( "Authentication system is DISABLED:\nThe SQLite database driver of Qt is missing" );
}

// Returns the calling thread's connection and creates it on first use. Qt allows a connection to
// be used only in the thread that created it, hence the thread's address in the name, such as
// "velm-auth-55a0-7f10" for object 0x55a0 and thread 0x7f10. Repeated calls in one thread reach
// the same connection, which the transaction in resetMasterPassword() depends on. The result can
// be invalid or closed, so callers test it or rely on their query failing.
QSqlDatabase VlmAuthManager::authDatabaseConnection() const
{
  if ( mAuthDbPath.isEmpty() )
    return QSqlDatabase();
  const QString name = mConnectionName + QStringLiteral( "-%1" ).arg( reinterpret_cast<quintptr>( QThread::currentThread() ), 0, 16 );
  QSqlDatabase db;
  if ( QSqlDatabase::contains( name ) )
    db = QSqlDatabase::database( name );
  else
  {
    db = QSqlDatabase::addDatabase( QStringLiteral( "QSQLITE" ), name );
    db.setDatabaseName( mAuthDbPath );
  }
  if ( !db.isOpen() )
    db.open();
  return db;
}

bool VlmAuthManager::ensureInitialized() const
{
  return mAuthInit;
}

// Runs one statement that returns no rows, with the values bound to its question marks in order.
// Callers put only constant table and column names into the SQL text, as SQLite cannot bind those.
// False covers a closed connection, a rejected statement and a failed run alike.
bool VlmAuthManager::execQuery( const QString &sql, const QVariantList &values ) const
{
  QSqlDatabase db = authDatabaseConnection();
  if ( !db.isOpen() )
    return false;
  QSqlQuery query( db );
  if ( !query.prepare( sql ) )
    return false;
  for ( const QVariant &v : values )
    query.addBindValue( v );
  return query.exec();
}

// Runs on each start: IF NOT EXISTS leaves present tables and their rows alone. mAuthInit is still
// false at this point, which works because execQuery() does not check it.
bool VlmAuthManager::createTables()
{
  // Three columns hold cipher text: config in auth_configs, key in auth_identities, and value in
  // auth_settings where encrypted is 1. A further encrypted column also has to be listed in
  // reencryptAll(), or a password change would leave it unreadable.
  const QStringList statements = {
    QStringLiteral( "CREATE TABLE IF NOT EXISTS %1 (salt TEXT NOT NULL, hash TEXT NOT NULL, keysalt TEXT NOT NULL)" ).arg( AUTH_PASS_TABLE ),
    QStringLiteral( "CREATE TABLE IF NOT EXISTS %1 (id TEXT PRIMARY KEY, name TEXT NOT NULL, uri TEXT, type TEXT NOT NULL, version INTEGER NOT NULL, config TEXT NOT NULL)" ).arg( AUTH_CONFIG_TABLE ),
    QStringLiteral( "CREATE TABLE IF NOT EXISTS %1 (setting TEXT PRIMARY KEY, value TEXT, encrypted INTEGER NOT NULL DEFAULT 0)" ).arg( AUTH_SETTINGS_TABLE ),
    QStringLiteral( "CREATE TABLE IF NOT EXISTS %1 (id TEXT PRIMARY KEY, key TEXT NOT NULL, cert TEXT NOT NULL)" ).arg( AUTH_IDENTITIES_TABLE ),
    QStringLiteral( "CREATE TABLE IF NOT EXISTS %1 (id TEXT NOT NULL, host TEXT NOT NULL, cert TEXT, config TEXT NOT NULL, PRIMARY KEY (id, host))" ).arg( AUTH_SERVERS_TABLE ),
    QStringLiteral( "CREATE TABLE IF NOT EXISTS %1 (id TEXT PRIMARY KEY, cert TEXT NOT NULL)" ).arg( AUTH_AUTHORITIES_TABLE ),
    QStringLiteral( "CREATE TABLE IF NOT EXISTS %1 (id TEXT PRIMARY KEY, policy INTEGER NOT NULL)" ).arg( AUTH_TRUST_TABLE ),
  };
  for ( const QString &sql : statements )
    if ( !execQuery( sql ) )
      return false;
  return true;
}

// Copies the database beside the original and narrows the copy's permissions to the owner.
// *backuppath is written only on success.
bool VlmAuthManager::backupAuthenticationDatabase( QString *backuppath )
{
  if ( !ensureInitialized() || !QFile::exists( mAuthDbPath ) )
    return false;
  // The time down to the millisecond keeps the names apart, which matters because VACUUM INTO
  // refuses a target that already has content.
  const QString target = mAuthDbPath + QStringLiteral( "_%1.bak" ).arg( QDateTime::currentDateTime().toString( QStringLiteral( "yyyyMMddhhmmsszzz" ) ) );
  QSqlDatabase db = authDatabaseConnection();
  if ( !db.isOpen() )
    return false;
  // SQLite writes a consistent copy of the open database itself.
  QSqlQuery query( db );
  if ( !query.prepare( QStringLiteral( "VACUUM INTO ?" ) ) )
    return false;
  query.addBindValue( target );
  if ( !query.exec() )
    return false;
  QFile::setPermissions( target, QFileDevice::ReadOwner | QFileDevice::WriteOwner );
  if ( backuppath )
    *backuppath = target;
  return true;
}

// Empties the tables instead of deleting the file, so open connections stay usable. With backup
// set, a failed copy stops the call before a row is deleted. Without it, *backuppath becomes
// empty.
bool VlmAuthManager::eraseAuthenticationDatabase( bool backup, QString *backuppath )
{
  if ( !ensureInitialized() )
    return false;
  QString path;
  if ( backup && !backupAuthenticationDatabase( &path ) )
    return false;
  if ( backuppath )
    *backuppath = path;
  const QStringList tables = { AUTH_PASS_TABLE, AUTH_CONFIG_TABLE, AUTH_SETTINGS_TABLE, AUTH_IDENTITIES_TABLE, AUTH_SERVERS_TABLE,
                               AUTH_AUTHORITIES_TABLE, AUTH_TRUST_TABLE };
  for ( const QString &table : tables )
    if ( !execQuery( QStringLiteral( "DELETE FROM %1" ).arg( table ) ) )
      return false;
  // Comes before mConfigAuthMethods is emptied: clearAllCachedConfigs(), reached from here, walks
  // that map to tell the methods which ids to drop.
  clearMasterPassword();
  mConfigAuthMethods.clear();
  initSslCaches();
  emit authDatabaseChanged();
  return true;
}

// Reads the password row and decodes its hex columns. Each pointer may be null; with three nulls
// the call just tells whether a password has been set, which is how masterPasswordHashInDatabase()
// uses it.
bool VlmAuthManager::passwordRecord( QByteArray *salt, QByteArray *hash, QByteArray *keysalt ) const
{
  QSqlDatabase db = authDatabaseConnection();
  if ( !db.isOpen() )
    return false;
  QSqlQuery query( db );
  if ( !query.exec( QStringLiteral( "SELECT salt, hash, keysalt FROM %1" ).arg( AUTH_PASS_TABLE ) ) || !query.next() )
    return false;
  if ( salt )
    *salt = QByteArray::fromHex( query.value( 0 ).toByteArray() );
  if ( hash )
    *hash = QByteArray::fromHex( query.value( 1 ).toByteArray() );
  if ( keysalt )
    *keysalt = QByteArray::fromHex( query.value( 2 ).toByteArray() );
  return true;
}

// Derives twice with different salts: the first result is compared with the stored hash, the
// second is the encryption key, so the hash in the database is not the key. *key is written only
// if the password matches. Each derivation takes 100000 rounds, which makes this too slow for use
// in a loop.
bool VlmAuthManager::masterPasswordCheck( const QString &pass, QByteArray *key ) const
{
  QByteArray salt, hash, keysalt;
  if ( pass.isEmpty() || !passwordRecord( &salt, &hash, &keysalt ) )
    return false;
  if ( !VlmAuthCrypto::equalBytes( VlmAuthCrypto::deriveKey( pass, salt ), hash ) )
    return false;
  if ( key )
    *key = VlmAuthCrypto::deriveKey( pass, keysalt );
  return true;
}

// Makes sure that a master password is held and prompts for one if it is not. The prompt is also
// told whether a hash is already stored. An empty answer counts as a refusal.
bool VlmAuthManager::setMasterPassword( bool verify )
{
  if ( masterPasswordIsSet() )
    return true;
  if ( !ensureInitialized() )
    return false;
  // Ask the registered credentials prompt; without one there is nobody to ask.
  VlmCredentials *credentials = VlmCredentials::instance();
  if ( !credentials )
    return false;
  QString pass;
  if ( !credentials->getMasterPassword( pass, masterPasswordHashInDatabase() ) || pass.isEmpty() )
    return false;
  return setMasterPassword( pass, verify );
}

// If a hash is stored, the password has to match it, whatever verify says. If none is, the given
// password becomes the master password and its hash is stored. The members change only after the
// check or the insert has succeeded, so a failed call keeps a password set earlier.
bool VlmAuthManager::setMasterPassword( const QString &pass, bool verify )
{
  Q_UNUSED( verify )
  QMutexLocker locker( &mMutex );
  if ( !ensureInitialized() || pass.isEmpty() )
    return false;
  QByteArray key;
  if ( masterPasswordHashInDatabase() )
  {
    if ( !masterPasswordCheck( pass, &key ) )
    {
      emit masterPasswordVerified( false );
      return false;
    }
  }
  else
  {
    // One salt serves the verification hash, the other the encryption key. randomBytes() returns
    // an empty array on failure, which the size test catches.
    const QByteArray salt = VlmAuthCrypto::randomBytes( 16 );
    const QByteArray keysalt = VlmAuthCrypto::randomBytes( 16 );
    if ( salt.size() != 16 || keysalt.size() != 16 )
      return false;
    const QByteArray hash = VlmAuthCrypto::deriveKey( pass, salt );
    if ( !execQuery( QStringLiteral( "INSERT INTO %1 (salt, hash, keysalt) VALUES (?, ?, ?)" ).arg( AUTH_PASS_TABLE ),
                     { QString::fromLatin1( salt.toHex() ), QString::fromLatin1( hash.toHex() ), QString::fromLatin1( keysalt.toHex() ) } ) )
      return false;
    key = VlmAuthCrypto::deriveKey( pass, keysalt );
  }
  mMasterPass = pass;
  mMasterKey = key;
  emit masterPasswordVerified( true );
  return true;
}

// A non-null argument is compared without a signal; a null one tests the password held in memory
// and emits the result. An empty but non-null string therefore counts as a comparison, and fails.
bool VlmAuthManager::verifyMasterPassword( const QString &compare )
{
  if ( !ensureInitialized() )
    return false;
  if ( !compare.isNull() )
    return masterPasswordCheck( compare, nullptr );
  const bool ok = masterPasswordIsSet() && masterPasswordCheck( mMasterPass, nullptr );
  emit masterPasswordVerified( ok );
  return ok;
}

// Both parts are needed: encrypted() and decrypted() work with the key, and VlmAuthCrypto accepts
// only one of 32 bytes.
bool VlmAuthManager::masterPasswordIsSet() const
{
  return !mMasterPass.isEmpty() && mMasterKey.size() == 32;
}

bool VlmAuthManager::masterPasswordHashInDatabase() const
{
  return ensureInitialized() && passwordRecord( nullptr, nullptr, nullptr );
}

bool VlmAuthManager::masterPasswordSame( const QString &pass ) const
{
  return masterPasswordIsSet() && mMasterPass == pass;
}

// Decrypts each stored secret with the old key and writes it back under the new one. It can fail
// halfway with some rows already changed, so the caller has to run it in a transaction and roll
// back on false.
bool VlmAuthManager::reencryptAll( const QByteArray &oldkey, const QByteArray &newkey )
{
  struct Column
  {
    QString table;
    QString keyColumn;
    QString column;
    QString where;
  };
  // Settings need the filter because plain values share the column and would fail to decrypt.
  const QList<Column> columns = { { AUTH_CONFIG_TABLE, QStringLiteral( "id" ), QStringLiteral( "config" ), QString() },
    { AUTH_IDENTITIES_TABLE, QStringLiteral( "id" ), QStringLiteral( "key" ), QString() },
    { AUTH_SETTINGS_TABLE, QStringLiteral( "setting" ), QStringLiteral( "value" ), QStringLiteral( " WHERE encrypted = 1" ) } };
  QSqlDatabase db = authDatabaseConnection();
  for ( const Column &c : columns )
  {
    QSqlQuery query( db );
    if ( !query.exec( QStringLiteral( "SELECT %1, %2 FROM %3%4" ).arg( c.keyColumn, c.column, c.table, c.where ) ) )
      return false;
    // Rows are collected first and written once the SELECT has been read to its end, so the table
    // does not change under the read loop.
    QList<QPair<QString, QString>> rows;
    while ( query.next() )
    {
      bool ok = false;
      const QString clear = VlmAuthCrypto::decrypt( oldkey, query.value( 1 ).toString(), &ok );
      if ( !ok )
        return false;
      const QString enc = VlmAuthCrypto::encrypt( newkey, clear );
      // A successful result holds at least the IV and a colon, so an empty one means failure even
      // if the clear text is empty.
      if ( enc.isEmpty() )
        return false;
      rows << qMakePair( query.value( 0 ).toString(), enc );
    }
    for ( const auto &row : qAsConst( rows ) )
      if ( !execQuery( QStringLiteral( "UPDATE %1 SET %2 = ? WHERE %3 = ?" ).arg( c.table, c.column, c.keyColumn ), { row.second, row.first } ) )
        return false;
  }
  return true;
}

// Replaces the password and re-encrypts the secrets under a new key. The old password is checked
// against the database even when one is already in memory. *backuppath is written only if the copy
// is kept.
bool VlmAuthManager::resetMasterPassword( const QString &newpass, const QString &oldpass, bool keepbackup, QString *backuppath )
{
  QMutexLocker locker( &mMutex );
  if ( !ensureInitialized() || newpass.isEmpty() )
    return false;
  QByteArray oldkey;
  if ( !masterPasswordCheck( oldpass, &oldkey ) )
    return false;
  QString path;
  // Made before the transaction starts, as SQLite refuses VACUUM inside one. If the copy fails,
  // the database is still untouched.
  if ( !backupAuthenticationDatabase( &path ) )
    return false;
  const QByteArray salt = VlmAuthCrypto::randomBytes( 16 );
  const QByteArray keysalt = VlmAuthCrypto::randomBytes( 16 );
  const QByteArray newkey = VlmAuthCrypto::deriveKey( newpass, keysalt );
  QSqlDatabase db = authDatabaseConnection();
  // reencryptAll() and execQuery() fetch their connection by name and get this same one in the
  // same thread, so their statements belong to this transaction.
  db.transaction();
  // The chain stops at the first failure, so missing salts are rejected before the key made from
  // them is used. The old password row has to go as well, because passwordRecord() reads just the
  // first row it finds.
  bool ok = salt.size() == 16 && keysalt.size() == 16 && reencryptAll( oldkey, newkey )
            && execQuery( QStringLiteral( "DELETE FROM %1" ).arg( AUTH_PASS_TABLE ) )
            && execQuery( QStringLiteral( "INSERT INTO %1 (salt, hash, keysalt) VALUES (?, ?, ?)" ).arg( AUTH_PASS_TABLE ),
                          { QString::fromLatin1( salt.toHex() ), QString::fromLatin1( VlmAuthCrypto::deriveKey( newpass, salt ).toHex() ),
                            QString::fromLatin1( keysalt.toHex() ) } );
  if ( !ok )
  {
    db.rollback();
    QFile::remove( path );
    return false;
  }
  db.commit();
  if ( keepbackup )
  {
    if ( backuppath )
      *backuppath = path;
  }
  else
    QFile::remove( path );
  // Has to precede the two assignments, since it wipes the password and the key. It also clears
  // the cached configurations and network connections that belong to the old state.
  clearMasterPassword();
  mMasterPass = newpass;
  mMasterKey = newkey;
  return true;
}

void VlmAuthManager::clearMasterPassword()
{
  mMasterPass = QString();
  mMasterKey.fill( '\0' );
  mMasterKey.clear();
  clearAllCachedConfigs();
  clearNetworkConnectionCaches();
}

void VlmAuthManager::clearNetworkConnectionCaches()
{
  VlmNetworkAccessManager::clearAllConnectionCaches();
}

// Has to succeed before encrypted() or decrypted() is used. The literal true picks the bool
// overload, which prompts, and not the one that takes a password.
bool VlmAuthManager::requireMasterPassword()
{
  return masterPasswordIsSet() || setMasterPassword( true );
}

// Returns an empty string while no key is held, since VlmAuthCrypto rejects keys that are not 32
// bytes long. Callers treat empty as failure and must not store it.
QString VlmAuthManager::encrypted( const QString &clear ) const
{
  return VlmAuthCrypto::encrypt( mMasterKey, clear );
}

QString VlmAuthManager::decrypted( const QString &text, bool *ok ) const
{
  return VlmAuthCrypto::decrypt( mMasterKey, text, ok );
}

// Draws seven characters out of 62, which allows about 3.5 trillion ids, and compares the result
// with the stored ones. After 100 collisions it gives up and returns an empty string, which the
// caller has to check.
const QString VlmAuthManager::uniqueConfigId() const
{
  static const QString chars = QStringLiteral( "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789" );
  const QStringList existing = configIds();
  for ( int attempt = 0; attempt < 100; ++attempt )
  {
    QString id;
    for ( int i = 0; i < 7; ++i )
      id += chars.at( QRandomGenerator::system()->bounded( chars.size() ) );
    if ( !existing.contains( id ) )
      return id;
  }
  return QString();
}

bool VlmAuthManager::configIdUnique( const QString &id ) const
{
  return !id.isEmpty() && !configIds().contains( id );
}

// Tests only the form, anywhere in the text; the id need not exist in the database.
bool VlmAuthManager::hasConfigId( const QString &txt ) const
{
  return QRegularExpression( AUTH_CFG_REGEX ).match( txt ).hasMatch();
}

QStringList VlmAuthManager::configIds() const
{
  QStringList ids;
  if ( !ensureInitialized() )
    return ids;
  QSqlQuery query( authDatabaseConnection() );
  if ( query.exec( QStringLiteral( "SELECT id FROM %1 ORDER BY id" ).arg( AUTH_CONFIG_TABLE ) ) )
    while ( query.next() )
      ids << query.value( 0 ).toString();
  return ids;
}

// Lists configurations without their secret part: the config column is not selected, so no master
// password is needed. loadAuthenticationConfig() with full set reads the rest. An empty
// dataprovider turns the filter off, and then entries whose method is not registered are listed
// too.
VlmAuthMethodConfigsMap VlmAuthManager::availableAuthMethodConfigs( const QString &dataprovider )
{
  VlmAuthMethodConfigsMap baseConfigs;
  if ( !ensureInitialized() )
    return baseConfigs;
  const QStringList providerAuthMethods = authMethodsKeys( dataprovider );
  QSqlQuery query( authDatabaseConnection() );
  if ( !query.exec( QStringLiteral( "SELECT id, name, uri, type, version FROM %1" ).arg( AUTH_CONFIG_TABLE ) ) )
    return baseConfigs;
  while ( query.next() )
  {
    const QString method = query.value( 3 ).toString();
    if ( !dataprovider.isEmpty() && !providerAuthMethods.contains( method ) )
      continue;
    VlmAuthMethodConfig config( method, query.value( 4 ).toInt() );
    config.setId( query.value( 0 ).toString() );
    config.setName( query.value( 1 ).toString() );
    config.setUri( query.value( 2 ).toString() );
    baseConfigs.insert( config.id(), config );
  }
  return baseConfigs;
}

// Adds a new configuration. An id that is already stored is refused, since changing a record is
// the job of updateAuthenticationConfig(); an empty id is replaced by a generated one. mconfig
// gets the new id only after the insert has worked, so a failed call leaves its id as it was.
bool VlmAuthManager::storeAuthenticationConfig( VlmAuthMethodConfig &mconfig )
{
  QMutexLocker locker( &mMutex );
  if ( !ensureInitialized() || !mconfig.isValid() || !requireMasterPassword() )
    return false;
  QString uid = mconfig.id();
  if ( uid.isEmpty() )
    uid = uniqueConfigId();
  else if ( configIds().contains( uid ) )
    return false;
  if ( uid.isEmpty() )
    return false;
  const QString enc = encrypted( mconfig.configString() );
  if ( enc.isEmpty() )
    return false;
  if ( !execQuery( QStringLiteral( "INSERT INTO %1 (id, name, uri, type, version, config) VALUES (?, ?, ?, ?, ?, ?)" ).arg( AUTH_CONFIG_TABLE ),
                   { uid, mconfig.name(), mconfig.uri(), mconfig.method(), mconfig.version(), enc } ) )
    return false;
  mconfig.setId( uid );
  // Keeps the map in step with the table; otherwise configAuthMethod() would not find the new id
  // until updateConfigAuthMethods() ran.
  mConfigAuthMethods.insert( uid, mconfig.method() );
  return true;
}

bool VlmAuthManager::updateAuthenticationConfig( const VlmAuthMethodConfig &config )
{
  QMutexLocker locker( &mMutex );
  // The id has to be known, because an UPDATE that matches no row still counts as success. The
  // password comes last, so nobody is prompted for a call that the other checks reject.
  if ( !ensureInitialized() || !config.isValid( true ) || !configIds().contains( config.id() ) || !requireMasterPassword() )
    return false;
  const QString enc = encrypted( config.configString() );
  if ( enc.isEmpty() )
    return false;
  if ( !execQuery( QStringLiteral( "UPDATE %1 SET name = ?, uri = ?, type = ?, version = ?, config = ? WHERE id = ?" ).arg( AUTH_CONFIG_TABLE ),
                   { config.name(), config.uri(), config.method(), config.version(), enc, config.id() } ) )
    return false;
  mConfigAuthMethods.insert( config.id(), config.method() );
  clearCachedConfig( config.id() );
  return true;
}

// Without full, only plain columns are used and no password is asked for; with it, the secret part
// is decrypted and loaded as well. mconfig is assigned at the very end, so it keeps its former
// content when the call fails.
bool VlmAuthManager::loadAuthenticationConfig( const QString &authcfg, VlmAuthMethodConfig &mconfig, bool full )
{
  QMutexLocker locker( &mMutex );
  if ( !ensureInitialized() || authcfg.isEmpty() )
    return false;
  if ( full && !requireMasterPassword() )
    return false;
  QSqlQuery query( authDatabaseConnection() );
  if ( !query.prepare( QStringLiteral( "SELECT id, name, uri, type, version, config FROM %1 WHERE id = ?" ).arg( AUTH_CONFIG_TABLE ) ) )
    return false;
  query.addBindValue( authcfg );
  if ( !query.exec() || !query.next() )
    return false;
  VlmAuthMethodConfig config( query.value( 3 ).toString(), query.value( 4 ).toInt() );
  config.setId( query.value( 0 ).toString() );
  config.setName( query.value( 1 ).toString() );
  config.setUri( query.value( 2 ).toString() );
  if ( full )
  {
    bool ok = false;
    const QString clear = decrypted( query.value( 5 ).toString(), &ok );
    if ( !ok )
      return false;
    config.loadConfigString( clear );
  }
  mconfig = config;
  return true;
}

bool VlmAuthManager::removeAuthenticationConfig( const QString &authcfg )
{
  QMutexLocker locker( &mMutex );
  if ( !ensureInitialized() || authcfg.isEmpty() || !configIds().contains( authcfg ) )
    return false;
  if ( !execQuery( QStringLiteral( "DELETE FROM %1 WHERE id = ?" ).arg( AUTH_CONFIG_TABLE ), { authcfg } ) )
    return false;
  // Has to run before the id leaves mConfigAuthMethods, through which clearCachedConfig() finds
  // the method.
  clearCachedConfig( authcfg );
  mConfigAuthMethods.remove( authcfg );
  return true;
}

bool VlmAuthManager::removeAllAuthenticationConfigs()
{
  QMutexLocker locker( &mMutex );
  if ( !ensureInitialized() || !execQuery( QStringLiteral( "DELETE FROM %1" ).arg( AUTH_CONFIG_TABLE ) ) )
    return false;
  // Walks mConfigAuthMethods, so the map may be emptied only afterwards.
  clearAllCachedConfigs();
  mConfigAuthMethods.clear();
  emit authDatabaseChanged();
  return true;
}

// Adds a built-in method only if its key is still free, so one registered earlier under that key
// is kept.
bool VlmAuthManager::registerCoreAuthMethods()
{
  if ( !mAuthMethods.contains( QStringLiteral( "Basic" ) ) )
    registerAuthMethod( new VlmAuthBasicMethod() );
  if ( !mAuthMethods.contains( QStringLiteral( "PKI-Paths" ) ) )
    registerAuthMethod( new VlmAuthPkiMethod( false ) );
  if ( !mAuthMethods.contains( QStringLiteral( "PKI-PKCS#12" ) ) )
    registerAuthMethod( new VlmAuthPkiMethod( true ) );
  return !mAuthMethods.isEmpty();
}

// Takes ownership of the method, also when it fails: one with an empty key is deleted here. A
// different method registered earlier under the same key is deleted and replaced, so pointers to
// that one become invalid.
bool VlmAuthManager::registerAuthMethod( VlmAuthMethod *method )
{
  if ( !method )
    return false;
  const QString key = method->key();
  if ( key.isEmpty() )
  {
    delete method;
    return false;
  }
  QMutexLocker locker( &mMutex );
  // take() removes the old entry before the delete, so the destroyed handler below finds nothing
  // left to erase.
  if ( VlmAuthMethod *old = mAuthMethods.take( key ) )
    delete old;
  method->setParent( this );
  mAuthMethods.insert( key, method );
  // A method deleted elsewhere (a deleted Python object) leaves the table; it is half
  // destroyed when this runs, so it is found by its address, not asked for its key.
  connect( method, &QObject::destroyed, this, [this, method]
  {
    // The direct connection runs this in the thread that deletes the method, so it has to take the
    // lock itself.
    QMutexLocker guard( &mMutex );
    for ( auto it = mAuthMethods.begin(); it != mAuthMethods.end(); ++it )
    {
      if ( it.value() == method )
      {
        mAuthMethods.erase( it );
        break;
      }
    }
  }, Qt::DirectConnection );
  return true;
}

// Reads the type column, which is plain text, so no master password is needed. The map is emptied
// first and stays empty if the query fails.
void VlmAuthManager::updateConfigAuthMethods()
{
  QMutexLocker locker( &mMutex );
  mConfigAuthMethods.clear();
  if ( !ensureInitialized() )
    return;
  QSqlQuery query( authDatabaseConnection() );
  if ( query.exec( QStringLiteral( "SELECT id, type FROM %1" ).arg( AUTH_CONFIG_TABLE ) ) )
    while ( query.next() )
      mConfigAuthMethods.insert( query.value( 0 ).toString(), query.value( 1 ).toString() );
}

// Returns the keys of the methods that serve a provider. A method that lists "all" matches
// whatever the provider, and an empty dataprovider selects every registered method.
QStringList VlmAuthManager::authMethodsKeys( const QString &dataprovider )
{
  QStringList keys;
  for ( auto it = mAuthMethods.constBegin(); it != mAuthMethods.constEnd(); ++it )
  {
    const QStringList providers = it.value()->supportedDataProviders();
    if ( dataprovider.isEmpty() || providers.contains( QStringLiteral( "all" ) ) || providers.contains( dataprovider ) )
      keys << it.key();
  }
  keys.sort();
  return keys;
}

VlmAuthMethod *VlmAuthManager::authMethod( const QString &authMethodKey )
{
  return mAuthMethods.value( authMethodKey, nullptr );
}

// Goes from the configuration's id to the method's key and from there to the object, without a
// query. An unknown id gives an empty key, which registerAuthMethod() does not admit, so the
// result is null. The manager keeps ownership of the object.
VlmAuthMethod *VlmAuthManager::configAuthMethod( const QString &authcfg )
{
  return authMethod( configAuthMethodKey( authcfg ) );
}

QString VlmAuthManager::configAuthMethodKey( const QString &authcfg ) const
{
  return mConfigAuthMethods.value( authcfg );
}

VlmAuthMethod::Expansions VlmAuthManager::supportedAuthMethodExpansions( const QString &authcfg )
{
  VlmAuthMethod *method = configAuthMethod( authcfg );
  return method ? method->supportedExpansions() : VlmAuthMethod::Expansions();
}

QWidget *VlmAuthManager::authMethodEditWidget( const QString &authMethodKey, QWidget *parent )
{
  Q_UNUSED( authMethodKey ) Q_UNUSED( parent )
  // The core library has no editor widgets.
  return nullptr;
}

// Hands the request to the method behind authcfg. False means that no method was found or that the
// method itself reported failure, so a caller has to check before sending. The reply, data source
// and proxy variants below follow the same path.
bool VlmAuthManager::updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider )
{
  VlmAuthMethod *method = configAuthMethod( authcfg );
  return method && method->updateNetworkRequest( request, authcfg, dataprovider.trimmed() );
}

bool VlmAuthManager::updateNetworkReply( QNetworkReply *reply, const QString &authcfg, const QString &dataprovider )
{
  VlmAuthMethod *method = configAuthMethod( authcfg );
  return method && reply && method->updateNetworkReply( reply, authcfg, dataprovider.trimmed() );
}

bool VlmAuthManager::updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider )
{
  VlmAuthMethod *method = configAuthMethod( authcfg );
  return method && method->updateDataSourceUriItems( connectionItems, authcfg, dataprovider.trimmed() );
}

bool VlmAuthManager::updateNetworkProxy( QNetworkProxy &proxy, const QString &authcfg, const QString &dataprovider )
{
  VlmAuthMethod *method = configAuthMethod( authcfg );
  return method && method->updateNetworkProxy( proxy, authcfg, dataprovider.trimmed() );
}

// Pairs each method with the configurations of its own type, so a method is not asked to drop ids
// that belong to another one.
void VlmAuthManager::clearAllCachedConfigs()
{
  for ( VlmAuthMethod *method : qAsConst( mAuthMethods ) )
    for ( auto it = mConfigAuthMethods.constBegin(); it != mConfigAuthMethods.constEnd(); ++it )
      if ( it.value() == method->key() )
        method->clearCachedConfig( it.key() );
}

void VlmAuthManager::clearCachedConfig( const QString &authcfg )
{
  if ( VlmAuthMethod *method = configAuthMethod( authcfg ) )
    method->clearCachedConfig( authcfg );
}

// Merges the CAs of the system, of the file named by the "cafile" setting and of the database into
// one map keyed by digest. trustedCaCerts() looks these keys up in the trust lists. The trusted
// list is a cache of its own and has to be rebuilt after this one.
bool VlmAuthManager::rebuildCaCertsCache()
{
  mCaCertsCache.clear();
  const QList<QSslCertificate> all = VlmAuthCertUtils::casMerge( systemRootCAs(), VlmAuthCertUtils::casMerge( extraFileCAs(), databaseCAs() ) );
  mCaCertsCache = VlmAuthCertUtils::mapDigestToCerts( all );
  return true;
}

bool VlmAuthManager::rebuildTrustedCaCertsCache()
{
  const QList<QSslCertificate> trusted = trustedCaCerts();
  // Compared before the cache is overwritten, so that connections are dropped only if the list
  // really differs.
  const bool changed = trusted != mTrustedCaCertsCache;
  mTrustedCaCertsCache = trusted;
  // Open connections keep the authorities they were made with: new requests make new ones.
  if ( changed )
    VlmNetworkAccessManager::clearAllConnectionCaches();
  return true;
}

// Groups certificate ids by policy, so that trustedCaCerts() gets each group with one lookup. If
// the query fails the groups stay empty, and the CAs then fall under the default policy.
bool VlmAuthManager::rebuildCertTrustCache()
{
  mCertTrustCache.clear();
  if ( !ensureInitialized() )
    return false;
  QSqlQuery query( authDatabaseConnection() );
  if ( !query.exec( QStringLiteral( "SELECT id, policy FROM %1" ).arg( AUTH_TRUST_TABLE ) ) )
    return false;
  while ( query.next() )
  {
    const auto policy = static_cast<VlmAuthCertUtils::CertTrustPolicy>( query.value( 1 ).toInt() );
    mCertTrustCache[policy] << query.value( 0 ).toString();
  }
  return true;
}

// Builds a new map from the stored server records, then adds the cached entries whose keys are not
// among them. For a key found in both, the stored record wins.
bool VlmAuthManager::rebuildIgnoredSslErrorCache()
{
  QMutexLocker locker( &mMutex );
  QHash<QString, QSet<QSslError::SslError>> rebuilt;
  const QList<VlmAuthConfigSslServer> configs = sslCertCustomConfigs();
  for ( const VlmAuthConfigSslServer &config : configs )
  {
    // The certificate's digest is part of the key, so an exception does not carry over to another
    // certificate on the same host and port.
    const QString key = VlmAuthCertUtils::shaHexForCert( config.sslCertificate() ) + ':' + config.sslHostPort();
    const QList<QSslError::SslError> errs = config.sslIgnoredErrorEnums();
    rebuilt.insert( key, QSet<QSslError::SslError>( errs.begin(), errs.end() ) );
  }
  // Entries added for this session only stay.
  for ( auto it = mIgnoredSslErrorsCache.constBegin(); it != mIgnoredSslErrorsCache.constEnd(); ++it )
    if ( !rebuilt.contains( it.key() ) )
      rebuilt.insert( it.key(), it.value() );
  mIgnoredSslErrorsCache = rebuilt;
  return true;
}

// Replaces the cached errors of one server. They are not merged with earlier ones and not written
// to the database. A key without the digest, such as "example.org:443", is rejected.
bool VlmAuthManager::updateIgnoredSslErrorsCache( const QString &shahostport, const QList<QSslError> &errors )
{
  QMutexLocker locker( &mMutex );
  // "sha:host:port": forty hex digits, a host and a port.
  static const QRegularExpression re( QStringLiteral( "^[0-9a-fA-F]{40}:.+:\\d+$" ) );
  if ( !re.match( shahostport ).hasMatch() )
    return false;
  QSet<QSslError::SslError> errenums;
  for ( const QSslError &err : errors )
    errenums.insert( err.error() );
  if ( errenums.isEmpty() )
  {
    mIgnoredSslErrorsCache.remove( shahostport );
    return true;
  }
  mIgnoredSslErrorsCache[shahostport.toLower()] = errenums;
  return true;
}

bool VlmAuthManager::updateIgnoredSslErrorsCacheFromConfig( const VlmAuthConfigSslServer &config )
{
  if ( config.isNull() )
    return false;
  QList<QSslError> errors = config.sslIgnoredErrors();
  return updateIgnoredSslErrorsCache( VlmAuthCertUtils::shaHexForCert( config.sslCertificate() ) + ':' + config.sslHostPort(), errors );
}

// The lock is held while the signal is emitted, so directly connected slots run under it.
void VlmAuthManager::dumpIgnoredSslErrorsCache_()
{
  QMutexLocker locker( &mMutex );
  for ( auto it = mIgnoredSslErrorsCache.constBegin(); it != mIgnoredSslErrorsCache.constEnd(); ++it )
  {
    QStringList errs;
    for ( QSslError::SslError e : it.value() )
      errs << VlmAuthCertUtils::sslErrorEnumString( e );
    emit messageOut( QStringLiteral( "%1: %2" ).arg( it.key(), errs.join( QStringLiteral( ", " ) ) ), AUTH_MAN_TAG, INFO );
  }
}

// Decides for the reply as a whole: its errors are ignored only if each of them is listed for this
// certificate, host and port. One unlisted error, say an expired certificate beside a listed
// self-signed one, leaves them all in force and returns false.
bool VlmAuthManager::ignoreListedSslErrors( QNetworkReply *reply, const QList<QSslError> &errors )
{
  if ( !reply || errors.isEmpty() )
    return false;
  const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
  if ( peer.isNull() )
    return false;
  const QUrl url = reply->url();
  // A URL with the host Example.org and no port gives the digest followed by ":example.org:443".
  const QString key = VlmAuthCertUtils::shaHexForCert( peer ) + ':' + url.host().toLower() + ':' + QString::number( url.port( 443 ) );
  QSet<QSslError::SslError> listed;
  {
    QMutexLocker locker( &mMutex );
    if ( !mIgnoredSslErrorsCache.contains( key ) )
      return false;
    // Copied under the lock, which is released before the reply is touched.
    listed = mIgnoredSslErrorsCache.value( key );
  }
  QList<QSslError> ignore;
  for ( const QSslError &err : errors )
  {
    if ( !listed.contains( err.error() ) )
      return false;
    ignore << err;
  }
  // Only the listed errors of this very certificate are ignored, never all.
  reply->ignoreSslErrors( ignore );
  return true;
}

// Stores the value as text, so a number is read back as a string. Replacing a row also replaces
// its encrypted flag: storing a key again with encrypt off leaves the new value in plain text. A
// failed encryption returns before the write and keeps the old row.
bool VlmAuthManager::storeAuthSetting( const QString &key, const QVariant &value, bool encrypt )
{
  QMutexLocker locker( &mMutex );
  if ( !ensureInitialized() || key.isEmpty() )
    return false;
  QString text = value.toString();
  if ( encrypt )
  {
    if ( !requireMasterPassword() )
      return false;
    text = encrypted( text );
    if ( text.isEmpty() )
      return false;
  }
  return execQuery( QStringLiteral( "INSERT OR REPLACE INTO %1 (setting, value, encrypted) VALUES (?, ?, ?)" ).arg( AUTH_SETTINGS_TABLE ),
                    { key, text, encrypt ? 1 : 0 } );
}

// Returns defaultValue when the setting is missing, cannot be read or cannot be decrypted;
// existsAuthSetting() tells whether a row is there at all. An encrypted value is decrypted
// whatever the decrypt argument says, which can bring up the password prompt.
QVariant VlmAuthManager::authSetting( const QString &key, const QVariant &defaultValue, bool decrypt )
{
  QMutexLocker locker( &mMutex );
  if ( !ensureInitialized() )
    return defaultValue;
  QSqlQuery query( authDatabaseConnection() );
  if ( !query.prepare( QStringLiteral( "SELECT value, encrypted FROM %1 WHERE setting = ?" ).arg( AUTH_SETTINGS_TABLE ) ) )
    return defaultValue;
  query.addBindValue( key );
  if ( !query.exec() || !query.next() )
    return defaultValue;
  const QString text = query.value( 0 ).toString();
  const bool isEncrypted = query.value( 1 ).toInt() == 1;
  if ( !isEncrypted )
    return QVariant( text );
  // An encrypted setting is never handed out as its cipher text.
  Q_UNUSED( decrypt )
  if ( !requireMasterPassword() )
    return defaultValue;
  bool ok = false;
  const QString clear = decrypted( text, &ok );
  return ok ? QVariant( clear ) : defaultValue;
}

bool VlmAuthManager::existsAuthSetting( const QString &key )
{
  if ( !ensureInitialized() )
    return false;
  QSqlQuery query( authDatabaseConnection() );
  if ( !query.prepare( QStringLiteral( "SELECT 1 FROM %1 WHERE setting = ?" ).arg( AUTH_SETTINGS_TABLE ) ) )
    return false;
  query.addBindValue( key );
  return query.exec() && query.next();
}

bool VlmAuthManager::removeAuthSetting( const QString &key )
{
  if ( !ensureInitialized() || !existsAuthSetting( key ) )
    return false;
  return execQuery( QStringLiteral( "DELETE FROM %1 WHERE setting = ?" ).arg( AUTH_SETTINGS_TABLE ), { key } );
}

// Stores the certificate as plain PEM and the private key encrypted, under the certificate's
// digest. Storing the same certificate again replaces its row. Because only the key is secret,
// certIdentity() and certIdentities() work without the master password.
bool VlmAuthManager::storeCertIdentity( const QSslCertificate &cert, const QSslKey &key )
{
  QMutexLocker locker( &mMutex );
  if ( !ensureInitialized() || cert.isNull() || key.isNull() || !requireMasterPassword() )
    return false;
  const QString id = VlmAuthCertUtils::shaHexForCert( cert );
  const QString enc = encrypted( QString::fromLatin1( key.toPem() ) );
  if ( enc.isEmpty() )
    return false;
  return execQuery( QStringLiteral( "INSERT OR REPLACE INTO %1 (id, key, cert) VALUES (?, ?, ?)" ).arg( AUTH_IDENTITIES_TABLE ),
                    { id, enc, QString::fromLatin1( cert.toPem() ) } );
}

const QSslCertificate VlmAuthManager::certIdentity( const QString &id )
{
  if ( !ensureInitialized() || id.isEmpty() )
    return QSslCertificate();
  QSqlQuery query( authDatabaseConnection() );
  if ( !query.prepare( QStringLiteral( "SELECT cert FROM %1 WHERE id = ?" ).arg( AUTH_IDENTITIES_TABLE ) ) )
    return QSslCertificate();
  query.addBindValue( id );
  if ( !query.exec() || !query.next() )
    return QSslCertificate();
  return QSslCertificate( query.value( 0 ).toByteArray(), QSsl::Pem );
}

// Returns the certificate at index 0 and the private key at index 1, or an empty list on failure.
// The key is clear text here, so callers have to handle the result as a secret.
const QStringList VlmAuthManager::certIdentityBundleToPem( const QString &id )
{
  QMutexLocker locker( &mMutex );
  if ( !ensureInitialized() || id.isEmpty() || !requireMasterPassword() )
    return QStringList();
  QSqlQuery query( authDatabaseConnection() );
  if ( !query.prepare( QStringLiteral( "SELECT key, cert FROM %1 WHERE id = ?" ).arg( AUTH_IDENTITIES_TABLE ) ) )
    return QStringList();
  query.addBindValue( id );
  if ( !query.exec() || !query.next() )
    return QStringList();
  bool ok = false;
  const QString keypem = decrypted( query.value( 0 ).toString(), &ok );
  if ( !ok )
    return QStringList();
  return QStringList() << query.value( 1 ).toString() << keypem;
}

const QList<QSslCertificate> VlmAuthManager::certIdentities()
{
  QList<QSslCertificate> certs;
  if ( !ensureInitialized() )
    return certs;
  QSqlQuery query( authDatabaseConnection() );
  if ( query.exec( QStringLiteral( "SELECT cert FROM %1 ORDER BY id" ).arg( AUTH_IDENTITIES_TABLE ) ) )
    while ( query.next() )
      certs << QSslCertificate( query.value( 0 ).toByteArray(), QSsl::Pem );
  return certs;
}

QStringList VlmAuthManager::certIdentityIds() const
{
  QStringList ids;
  if ( !ensureInitialized() )
    return ids;
  QSqlQuery query( authDatabaseConnection() );
  if ( query.exec( QStringLiteral( "SELECT id FROM %1 ORDER BY id" ).arg( AUTH_IDENTITIES_TABLE ) ) )
    while ( query.next() )
      ids << query.value( 0 ).toString();
  return ids;
}

bool VlmAuthManager::existsCertIdentity( const QString &id )
{
  return certIdentityIds().contains( id );
}

bool VlmAuthManager::removeCertIdentity( const QString &id )
{
  // Checked first because a DELETE that matches no row succeeds too; this way an unknown id
  // returns false.
  if ( !existsCertIdentity( id ) )
    return false;
  return execQuery( QStringLiteral( "DELETE FROM %1 WHERE id = ?" ).arg( AUTH_IDENTITIES_TABLE ), { id } );
}

// The table's key is the digest together with host:port, so one certificate can have different
// settings for several hosts. The ignored errors are also put into the cache, without a full
// rebuild.
bool VlmAuthManager::storeSslCertCustomConfig( const VlmAuthConfigSslServer &config )
{
  if ( !ensureInitialized() || config.isNull() )
    return false;
  const QString id = VlmAuthCertUtils::shaHexForCert( config.sslCertificate() );
  const bool ok = execQuery( QStringLiteral( "INSERT OR REPLACE INTO %1 (id, host, cert, config) VALUES (?, ?, ?, ?)" ).arg( AUTH_SERVERS_TABLE ),
                             { id, config.sslHostPort().trimmed(), QString::fromLatin1( config.sslCertificate().toPem() ), config.configString() } );
  if ( ok )
    updateIgnoredSslErrorsCacheFromConfig( config );
  return ok;
}

// Expects the columns host, cert and config in this order and a query placed on a row, so the
// SELECTs that feed it have to keep that order. The config string holds neither certificate nor
// host, hence the two setters.
static VlmAuthConfigSslServer serverConfigFromQuery( const QSqlQuery &query )
{
  VlmAuthConfigSslServer config;
  config.setSslCertificate( QSslCertificate( query.value( 1 ).toByteArray(), QSsl::Pem ) );
  config.setSslHostPort( query.value( 0 ).toString() );
  config.loadConfigString( query.value( 2 ).toString() );
  return config;
}

// A missing record comes back as a default object, whose isNull() is true;
// existsSslCertCustomConfig() is built on that.
const VlmAuthConfigSslServer VlmAuthManager::sslCertCustomConfig( const QString &id, const QString &hostport )
{
  if ( !ensureInitialized() )
    return VlmAuthConfigSslServer();
  QSqlQuery query( authDatabaseConnection() );
  if ( !query.prepare( QStringLiteral( "SELECT host, cert, config FROM %1 WHERE id = ? AND host = ?" ).arg( AUTH_SERVERS_TABLE ) ) )
    return VlmAuthConfigSslServer();
  query.addBindValue( id );
  query.addBindValue( hostport.trimmed() );
  if ( !query.exec() || !query.next() )
    return VlmAuthConfigSslServer();
  return serverConfigFromQuery( query );
}

// Only the first matching row is read, whichever certificate it belongs to.
const VlmAuthConfigSslServer VlmAuthManager::sslCertCustomConfigByHost( const QString &hostport )
{
  if ( !ensureInitialized() )
    return VlmAuthConfigSslServer();
  QSqlQuery query( authDatabaseConnection() );
  if ( !query.prepare( QStringLiteral( "SELECT host, cert, config FROM %1 WHERE host = ?" ).arg( AUTH_SERVERS_TABLE ) ) )
    return VlmAuthConfigSslServer();
  query.addBindValue( hostport.trimmed() );
  if ( !query.exec() || !query.next() )
    return VlmAuthConfigSslServer();
  return serverConfigFromQuery( query );
}

const QList<VlmAuthConfigSslServer> VlmAuthManager::sslCertCustomConfigs()
{
  QList<VlmAuthConfigSslServer> configs;
  if ( !ensureInitialized() )
    return configs;
  QSqlQuery query( authDatabaseConnection() );
  if ( query.exec( QStringLiteral( "SELECT host, cert, config FROM %1 ORDER BY id, host" ).arg( AUTH_SERVERS_TABLE ) ) )
    while ( query.next() )
      configs << serverConfigFromQuery( query );
  return configs;
}

bool VlmAuthManager::existsSslCertCustomConfig( const QString &id, const QString &hostport )
{
  return !sslCertCustomConfig( id, hostport ).isNull();
}

bool VlmAuthManager::removeSslCertCustomConfig( const QString &id, const QString &hostport )
{
  if ( !existsSslCertCustomConfig( id, hostport ) )
    return false;
  if ( !execQuery( QStringLiteral( "DELETE FROM %1 WHERE id = ? AND host = ?" ).arg( AUTH_SERVERS_TABLE ), { id, hostport.trimmed() } ) )
    return false;
  QMutexLocker locker( &mMutex );
  mIgnoredSslErrorsCache.remove( id + ':' + hostport.trimmed() );
  return true;
}

// Changes the table only. The CA map and the trusted list follow once rebuildCaCertsCache() and
// then rebuildTrustedCaCertsCache() are called.
bool VlmAuthManager::storeCertAuthority( const QSslCertificate &cert )
{
  if ( !ensureInitialized() || cert.isNull() )
    return false;
  return execQuery( QStringLiteral( "INSERT OR REPLACE INTO %1 (id, cert) VALUES (?, ?)" ).arg( AUTH_AUTHORITIES_TABLE ),
                    { VlmAuthCertUtils::shaHexForCert( cert ), QString::fromLatin1( cert.toPem() ) } );
}

bool VlmAuthManager::storeCertAuthorities( const QList<QSslCertificate> &certs )
{
  bool ok = true;
  // The call stands before "&& ok", so the remaining certificates are still stored after a
  // failure. False means that at least one failed; an empty list gives true.
  for ( const QSslCertificate &cert : certs )
    ok = storeCertAuthority( cert ) && ok;
  return ok;
}

const QSslCertificate VlmAuthManager::certAuthority( const QString &id )
{
  if ( !ensureInitialized() || id.isEmpty() )
    return QSslCertificate();
  QSqlQuery query( authDatabaseConnection() );
  if ( !query.prepare( QStringLiteral( "SELECT cert FROM %1 WHERE id = ?" ).arg( AUTH_AUTHORITIES_TABLE ) ) )
    return QSslCertificate();
  query.addBindValue( id );
  if ( !query.exec() || !query.next() )
    return QSslCertificate();
  return QSslCertificate( query.value( 0 ).toByteArray(), QSsl::Pem );
}

bool VlmAuthManager::existsCertAuthority( const QSslCertificate &cert )
{
  return !cert.isNull() && !certAuthority( VlmAuthCertUtils::shaHexForCert( cert ) ).isNull();
}

bool VlmAuthManager::removeCertAuthority( const QSslCertificate &cert )
{
  if ( !existsCertAuthority( cert ) )
    return false;
  return execQuery( QStringLiteral( "DELETE FROM %1 WHERE id = ?" ).arg( AUTH_AUTHORITIES_TABLE ), { VlmAuthCertUtils::shaHexForCert( cert ) } );
}

const QList<QSslCertificate> VlmAuthManager::systemRootCAs()
{
  return QSslConfiguration::systemCaCertificates();
}

// A missing path is no error: the result is empty, and the CA map is built without this source.
const QList<QSslCertificate> VlmAuthManager::extraFileCAs()
{
  const QVariant path = authSetting( QStringLiteral( "cafile" ) );
  if ( path.isNull() || path.toString().isEmpty() )
    return QList<QSslCertificate>();
  return VlmAuthCertUtils::casFromFile( path.toString() );
}

const QList<QSslCertificate> VlmAuthManager::databaseCAs()
{
  QList<QSslCertificate> certs;
  if ( !ensureInitialized() )
    return certs;
  QSqlQuery query( authDatabaseConnection() );
  if ( query.exec( QStringLiteral( "SELECT cert FROM %1 ORDER BY id" ).arg( AUTH_AUTHORITIES_TABLE ) ) )
    while ( query.next() )
      certs << QSslCertificate( query.value( 0 ).toByteArray(), QSsl::Pem );
  return certs;
}

const QMap<QString, QSslCertificate> VlmAuthManager::mappedDatabaseCAs()
{
  return VlmAuthCertUtils::mapDigestToCerts( databaseCAs() );
}

// Applies the trust rules to the cached CAs. An id in the trusted group decides first, then one in
// the untrusted group, and the rest follow the default policy. With Untrusted as the default, just
// the explicitly trusted CAs remain; with Trusted, all but the explicitly untrusted ones. Unless
// includeinvalid is set, CAs that fail certIsViable() are left out too. The CA map and the trust
// groups have to be up to date.
const QList<QSslCertificate> VlmAuthManager::trustedCaCerts( bool includeinvalid )
{
  const VlmAuthCertUtils::CertTrustPolicy defaultpolicy = defaultCertTrustPolicy();
  const QStringList trustedids = mCertTrustCache.value( VlmAuthCertUtils::Trusted );
  const QStringList untrustedids = mCertTrustCache.value( VlmAuthCertUtils::Untrusted );
  QList<QSslCertificate> trustedcerts;
  for ( auto it = mCaCertsCache.constBegin(); it != mCaCertsCache.constEnd(); ++it )
  {
    const QString sha = it.key();
    const QSslCertificate &cert = it.value();
    bool trusted = false;
    if ( trustedids.contains( sha ) )
      trusted = true;
    else if ( !untrustedids.contains( sha ) && defaultpolicy != VlmAuthCertUtils::Untrusted )
      trusted = true;
    if ( trusted && ( includeinvalid || VlmAuthCertUtils::certIsViable( cert ) ) )
      trustedcerts << cert;
  }
  return trustedcerts;
}

// Returns the cached CAs that are not in trustedCAs. An empty argument stands for the cached
// trusted list, not for "nothing is trusted". A CA missing from that list because it is not viable
// is returned here too.
const QList<QSslCertificate> VlmAuthManager::untrustedCaCerts( QList<QSslCertificate> trustedCAs )
{
  if ( trustedCAs.isEmpty() )
  {
    if ( mTrustedCaCertsCache.isEmpty() )
      rebuildTrustedCaCertsCache();
    trustedCAs = mTrustedCaCertsCache;
  }
  QList<QSslCertificate> untrusted;
  for ( auto it = mCaCertsCache.constBegin(); it != mCaCertsCache.constEnd(); ++it )
    if ( !trustedCAs.contains( it.value() ) )
      untrusted << it.value();
  return untrusted;
}

const QByteArray VlmAuthManager::trustedCaCertsPemText()
{
  return VlmAuthCertUtils::certsToPemText( trustedCaCerts() );
}

// DefaultTrust is stored as the absence of a row, so choosing it deletes one. The trust groups are
// refreshed here, but mTrustedCaCertsCache keeps its content until rebuildTrustedCaCertsCache() is
// called.
bool VlmAuthManager::storeCertTrustPolicy( const QSslCertificate &cert, VlmAuthCertUtils::CertTrustPolicy policy )
{
  if ( !ensureInitialized() || cert.isNull() )
    return false;
  const QString id = VlmAuthCertUtils::shaHexForCert( cert );
  bool ok;
  if ( policy == VlmAuthCertUtils::DefaultTrust )
    ok = execQuery( QStringLiteral( "DELETE FROM %1 WHERE id = ?" ).arg( AUTH_TRUST_TABLE ), { id } );
  else
    ok = execQuery( QStringLiteral( "INSERT OR REPLACE INTO %1 (id, policy) VALUES (?, ?)" ).arg( AUTH_TRUST_TABLE ), { id, static_cast<int>( policy ) } );
  if ( ok )
    rebuildCertTrustCache();
  return ok;
}

// Reads the table, while certificateTrustPolicy() answers from the cache. No row means
// DefaultTrust; a null certificate, an uninitialised manager or a failed query gives NoPolicy.
VlmAuthCertUtils::CertTrustPolicy VlmAuthManager::certTrustPolicy( const QSslCertificate &cert )
{
  if ( !ensureInitialized() || cert.isNull() )
    return VlmAuthCertUtils::NoPolicy;
  QSqlQuery query( authDatabaseConnection() );
  if ( !query.prepare( QStringLiteral( "SELECT policy FROM %1 WHERE id = ?" ).arg( AUTH_TRUST_TABLE ) ) )
    return VlmAuthCertUtils::NoPolicy;
  query.addBindValue( VlmAuthCertUtils::shaHexForCert( cert ) );
  if ( !query.exec() )
    return VlmAuthCertUtils::NoPolicy;
  if ( !query.next() )
    return VlmAuthCertUtils::DefaultTrust;
  return static_cast<VlmAuthCertUtils::CertTrustPolicy>( query.value( 0 ).toInt() );
}

VlmAuthCertUtils::CertTrustPolicy VlmAuthManager::certificateTrustPolicy( const QSslCertificate &cert )
{
  if ( cert.isNull() )
    return VlmAuthCertUtils::NoPolicy;
  const QString sha = VlmAuthCertUtils::shaHexForCert( cert );
  if ( mCertTrustCache.value( VlmAuthCertUtils::Trusted ).contains( sha ) )
    return VlmAuthCertUtils::Trusted;
  if ( mCertTrustCache.value( VlmAuthCertUtils::Untrusted ).contains( sha ) )
    return VlmAuthCertUtils::Untrusted;
  return VlmAuthCertUtils::DefaultTrust;
}

bool VlmAuthManager::removeCertTrustPolicy( const QSslCertificate &cert )
{
  if ( !ensureInitialized() || cert.isNull() )
    return false;
  // Deleting a policy that does not exist succeeds too, so true does not mean that there was one.
  const bool ok = execQuery( QStringLiteral( "DELETE FROM %1 WHERE id = ?" ).arg( AUTH_TRUST_TABLE ), { VlmAuthCertUtils::shaHexForCert( cert ) } );
  rebuildCertTrustCache();
  return ok;
}

bool VlmAuthManager::removeCertTrustPolicies( const QList<QSslCertificate> &certs )
{
  bool ok = true;
  for ( const QSslCertificate &cert : certs )
    ok = removeCertTrustPolicy( cert ) && ok;
  return ok;
}

bool VlmAuthManager::setDefaultCertTrustPolicy( VlmAuthCertUtils::CertTrustPolicy policy )
{
  // As the default itself, DefaultTrust would only point back to this setting, so Trusted is
  // stored in its place.
  if ( policy == VlmAuthCertUtils::DefaultTrust )
    policy = VlmAuthCertUtils::Trusted;
  return storeAuthSetting( DEFAULT_TRUST_SETTING, static_cast<int>( policy ), false );
}

VlmAuthCertUtils::CertTrustPolicy VlmAuthManager::defaultCertTrustPolicy()
{
  const QVariant policy = authSetting( DEFAULT_TRUST_SETTING );
  // A null value is taken as no stored choice and means Trusted. Otherwise authSetting() returns
  // the number as text, which toInt() converts back.
  if ( policy.isNull() )
    return VlmAuthCertUtils::Trusted;
  return static_cast<VlmAuthCertUtils::CertTrustPolicy>( policy.toInt() );
}
