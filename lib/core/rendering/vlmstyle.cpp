/*
 * Keeps a library of named symbols and color ramps as owned objects in memory, backed by an SQLite
 * database that also holds tags, favourites and smart groups. load() fills the maps mSymbols and
 * mColorRamps from the database; the add and save methods put entries into the maps and the
 * database; save() writes the maps back and can move the style to another file. Tags, favourites
 * and smart groups live in the database alone, reached through exec() and query(), so an entry
 * held only in memory has none. importXml() and exportXml() exchange the content as XML.
 */
#include "vlmstyle.h"

#include "vlmapplication.h"
#include "vlmcolorramp.h"
#include "vlmreadwritecontext.h"
#include "vlmsymbol.h"
#include "vlmsymbollayerutils.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <dlfcn.h>
#include <sqlite3.h>

namespace
{
  // The one shared style: made by the first call of defaultStyle() and null again after
  // cleanDefaultStyle().
  VlmStyle *sDefaultStyle = nullptr;

  // Builds a "contains" pattern in which the backslash is the escape character, so a statement
  // using it must say ESCAPE '\'. For example 50%_a becomes %50\%\_a%: the outer percent signs are
  // wildcards, the inner characters stand for themselves.
  QString likePattern( const QString &text )
  {
    // The text is matched as it is: LIKE's wildcards in it are escaped.
    QString escaped = text;
    // Backslashes go first. Done later, this step would double the ones put before % and _, and
    // those characters would act as wildcards again.
    escaped.replace( QLatin1Char( '\\' ), QLatin1String( "\\\\" ) );
    escaped.replace( QLatin1Char( '%' ), QLatin1String( "\\%" ) );
    escaped.replace( QLatin1Char( '_' ), QLatin1String( "\\_" ) );
    return QLatin1Char( '%' ) + escaped + QLatin1Char( '%' );
  }

  // Values go to the question marks by position. A null QVariant becomes SQL NULL, which
  // renameStoredEntity() uses to leave a column as it is. The first value that cannot be bound
  // ends the work, and the callers then do not run the statement.
  bool bindValues( sqlite3_stmt *stmt, const QVariantList &values )
  {
    // SQLite numbers parameters from 1, so list index 0 belongs to parameter 1.
    for ( int i = 0; i < values.size(); ++i )
    {
      const QVariant &v = values.at( i );
      int rc;
      if ( v.isNull() )
        rc = sqlite3_bind_null( stmt, i + 1 );
      else if ( v.type() == QVariant::Int || v.type() == QVariant::LongLong || v.type() == QVariant::Bool )
        rc = sqlite3_bind_int64( stmt, i + 1, v.toLongLong() );
      else
      {
        const QByteArray utf8 = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text. It is needed because utf8
        // is gone at the end of this block, before the statement is stepped.
        rc = sqlite3_bind_text( stmt, i + 1, utf8.constData(), utf8.size(), SQLITE_TRANSIENT );
      }
      if ( rc != SQLITE_OK )
        return false;
    }
    return true;
  }

  // Duplicates are compared with case, the sorting ignores it: Road, lake, road, Road gives lake
  // and then both spellings of road, once each.
  QStringList sortedUnique( QStringList names )
  {
    names.removeDuplicates();
    names.sort( Qt::CaseInsensitive );
    return names;
  }

  // The symbols a new profile starts with: the application's data folder, else the file
  // shipped beside the library (in the build tree and once installed).
  QString shippedStylePath()
  {
    const QString configured = VlmApplication::defaultStylePath();
    if ( QFileInfo::exists( configured ) )
      return configured;
    // dladdr() tells which loaded binary holds the address of defaultStyle(), so the path follows
    // the library wherever it is placed: a library at /a/lib/x.so gives
    // /a/lib/resources/symbology-style.xml. Whether that file exists is not tested here;
    // defaultStyle() does so before it imports.
    Dl_info info;
    if ( dladdr( reinterpret_cast<void *>( &VlmStyle::defaultStyle ), &info ) && info.dli_fname )
      return QFileInfo( QString::fromLocal8Bit( info.dli_fname ) ).absolutePath() + QStringLiteral( "/resources/symbology-style.xml" );
    return QString();
  }

  // Parses into the caller's document, which has to stay alive while the element is read. Text
  // that cannot be parsed gives a null element; callers either test isNull() or get empty
  // attributes and no children from it.
  QDomElement firstElement( QDomDocument &doc, const QString &xml )
  {
    if ( !doc.setContent( xml ) )
      return QDomElement();
    return doc.documentElement();
  }
}

// The style owns the objects in both maps, so pointers handed out by symbolRef() and
// colorRampRef() end with it.
VlmStyle::~VlmStyle()
{
  qDeleteAll( mSymbols );
  qDeleteAll( mColorRamps );
  closeDatabase();
}

// Reads the user's database if there is one, else creates and fills it. The result of load() or
// createDatabase() does not change what is returned: callers get a style object even when its
// content could not be read.
VlmStyle *VlmStyle::defaultStyle()
{
  if ( sDefaultStyle )
    return sDefaultStyle;
  sDefaultStyle = new VlmStyle();
  const QString path = VlmApplication::userStylePath();
  if ( QFileInfo::exists( path ) )
  {
    sDefaultStyle->load( path );
  }
  else
  {
    // SQLite creates a missing file but not a missing folder, so the folder has to be there before
    // the database is opened.
    QDir().mkpath( QFileInfo( path ).absolutePath() );
    if ( sDefaultStyle->createDatabase( path ) )
    {
      // createDatabase() only opens the file. The tables must exist before importXml() stores
      // entries in them.
      sDefaultStyle->createTables();
      // A new profile starts with the symbols and ramps shipped with the library.
      const QString shipped = shippedStylePath();
      if ( QFileInfo::exists( shipped ) )
        sDefaultStyle->importXml( shipped );
    }
  }
  return sDefaultStyle;
}

// Setting the pointer to null lets a later defaultStyle() build a new style instead of handing out
// the deleted one. Pointers to the old style that callers have kept are invalid from here on.
void VlmStyle::cleanDefaultStyle()
{
  delete sDefaultStyle;
  sDefaultStyle = nullptr;
}

// Looks for the document type that exportXml() writes. importXml() does not depend on it: it
// decides by the root tag. A file that cannot be opened counts as not being a style.
bool VlmStyle::isXmlStyleFile( const QString &path )
{
  QFile file( path );
  if ( !file.open( QIODevice::ReadOnly ) )
    return false;
  // Only the first line (after an XML declaration) is read, so large files cost nothing.
  QByteArray line = file.readLine( 4096 ).trimmed();
  if ( line.startsWith( "<?xml" ) )
    line = file.readLine( 4096 ).trimmed();
  return line.startsWith( "<!DOCTYPE velm_style" );
}

// --- database ---------------------------------------------------------------------------

bool VlmStyle::openDatabase( const QString &filename )
{
  // The present database is closed before the new one is tried, so after a failed open the style
  // has none. SQLITE_OPEN_CREATE makes a missing file, which is why load() checks that the file
  // exists before it comes here.
  closeDatabase();
  const QByteArray path = filename.toUtf8();
  const int rc = sqlite3_open_v2( path.constData(), &mCurrentDB, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr );
  if ( rc != SQLITE_OK )
  {
    // SQLite usually hands back a handle even when opening fails; it carries the message and still
    // has to be closed. The message is copied into mErrorString first, because it belongs to the
    // connection. With no handle, the text is derived from the result code.
    mErrorString = tr( "Couldn't open the style database: %1" ).arg( QString::fromUtf8( mCurrentDB ? sqlite3_errmsg( mCurrentDB ) : sqlite3_errstr( rc ) ) );
    closeDatabase();
    return false;
  }
  exec( QStringLiteral( "PRAGMA foreign_keys = ON" ) );
  return true;
}

// A null mCurrentDB is what exec() and query() test for "no database". sqlite3_close() refuses to
// close while statements are still open, so both of them finalize their statement before they
// return.
void VlmStyle::closeDatabase()
{
  if ( mCurrentDB )
    sqlite3_close( mCurrentDB );
  mCurrentDB = nullptr;
}

// Runs one statement for its effect: it is stepped once and a returned row is ignored. True means
// that the statement ran, not that it touched a row; an UPDATE that matches nothing succeeds too,
// so callers that care look up the id first. The text must hold a single statement, as
// sqlite3_prepare_v2() compiles just the first.
bool VlmStyle::exec( const QString &sql, const QVariantList &values )
{
  if ( !mCurrentDB )
    return false;
  sqlite3_stmt *stmt = nullptr;
  const QByteArray text = sql.toUtf8();
  if ( sqlite3_prepare_v2( mCurrentDB, text.constData(), text.size(), &stmt, nullptr ) != SQLITE_OK )
  {
    mErrorString = QString::fromUtf8( sqlite3_errmsg( mCurrentDB ) );
    return false;
  }
  bool ok = bindValues( stmt, values );
  if ( ok )
  {
    const int rc = sqlite3_step( stmt );
    ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if ( !ok )
      mErrorString = QString::fromUtf8( sqlite3_errmsg( mCurrentDB ) );
  }
  sqlite3_finalize( stmt );
  return ok;
}

// Collects the rows and finalizes the statement before returning, so callers can run other
// statements while they go through the result. No database, a statement that does not compile and
// no match give the same empty list, and mErrorString is left alone.
QList<QVariantList> VlmStyle::query( const QString &sql, const QVariantList &values ) const
{
  QList<QVariantList> rows;
  if ( !mCurrentDB )
    return rows;
  sqlite3_stmt *stmt = nullptr;
  const QByteArray text = sql.toUtf8();
  if ( sqlite3_prepare_v2( mCurrentDB, text.constData(), text.size(), &stmt, nullptr ) != SQLITE_OK )
    return rows;
  if ( bindValues( stmt, values ) )
  {
    while ( sqlite3_step( stmt ) == SQLITE_ROW )
    {
      QVariantList row;
      const int n = sqlite3_column_count( stmt );
      for ( int i = 0; i < n; ++i )
      {
        // Integers arrive as qlonglong and NULL as an invalid QVariant. Other column types,
        // floating point for instance, are taken in SQLite's text form.
        switch ( sqlite3_column_type( stmt, i ) )
        {
          case SQLITE_INTEGER:
            row << static_cast<qlonglong>( sqlite3_column_int64( stmt, i ) );
            break;
          case SQLITE_NULL:
            row << QVariant();
            break;
          default:
            row << QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( stmt, i ) ), sqlite3_column_bytes( stmt, i ) );
        }
      }
      rows << row;
    }
  }
  sqlite3_finalize( stmt );
  return rows;
}

// Opens the file, or creates it, and remembers its name for save() once that has worked. Neither
// the tables nor the maps are touched, so createTables() has to follow before anything is stored.
bool VlmStyle::createDatabase( const QString &filename )
{
  mErrorString.clear();
  if ( !openDatabase( filename ) )
    return false;
  mFileName = filename;
  return true;
}

// With an empty file name, save() without a name writes the entries into this database and makes
// no file, while save() with a name copies the database there. The content is lost when the
// connection closes.
bool VlmStyle::createMemoryDatabase()
{
  mErrorString.clear();
  if ( !openDatabase( QStringLiteral( ":memory:" ) ) )
    return false;
  mFileName.clear();
  createTables();
  return true;
}

// IF NOT EXISTS lets save() run this on a database that has its tables already. Names are unique
// for symbols, ramps and tags but not for smart groups. The unique pairs in tagmap and ctagmap are
// what INSERT OR IGNORE in tagSymbol() relies on. Generated ids start at 1, which leaves 0 free to
// mean "not found".
void VlmStyle::createTables()
{
  static const char *statements[] =
  {
    "CREATE TABLE IF NOT EXISTS symbol (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, xml TEXT, favorite INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS colorramp (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL, xml TEXT, favorite INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS tag (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tagmap (tag_id INTEGER NOT NULL, symbol_id INTEGER NOT NULL, UNIQUE (tag_id, symbol_id))",
    "CREATE TABLE IF NOT EXISTS ctagmap (tag_id INTEGER NOT NULL, colorramp_id INTEGER NOT NULL, UNIQUE (tag_id, colorramp_id))",
    "CREATE TABLE IF NOT EXISTS smartgroup (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, xml TEXT)",
  };
  for ( const char *sql : statements )
    exec( QString::fromLatin1( sql ) );
}

// Replaces the content with that of an existing database file. The old objects are deleted first,
// so they are gone even when loading fails, and each way out announces the difference.
bool VlmStyle::load( const QString &filename )
{
  mErrorString.clear();
  // The names must be taken before the maps are emptied: announceReplacedEntries() compares them
  // with the new content.
  const QStringList oldSymbols = mSymbols.keys();
  const QStringList oldRamps = mColorRamps.keys();
  qDeleteAll( mSymbols );
  mSymbols.clear();
  qDeleteAll( mColorRamps );
  mColorRamps.clear();
  mCachedSymbolTags.clear();
  mCachedRampTags.clear();

  if ( !QFileInfo::exists( filename ) )
  {
    mErrorString = tr( "The style database %1 does not exist" ).arg( filename );
    announceReplacedEntries( oldSymbols, oldRamps );
    return false;
  }
  if ( !openDatabase( filename ) )
  {
    announceReplacedEntries( oldSymbols, oldRamps );
    return false;
  }
  if ( query( QStringLiteral( "SELECT name FROM sqlite_master WHERE type='table' AND name='symbol'" ) ).isEmpty() )
  {
    // An empty file becomes a style database; anything else is not one.
    if ( !query( QStringLiteral( "SELECT name FROM sqlite_master" ) ).isEmpty() )
    {
      mErrorString = tr( "%1 is not a style database" ).arg( filename );
      closeDatabase();
      announceReplacedEntries( oldSymbols, oldRamps );
      return false;
    }
    createTables();
  }
  mFileName = filename;

  const VlmReadWriteContext context;
  for ( const QVariantList &row : query( QStringLiteral( "SELECT name, xml FROM symbol" ) ) )
  {
    // A row whose XML cannot be parsed, or from which no symbol can be made, is passed over but
    // stays in the database. A name can therefore exist there and not in mSymbols, which removing
    // and renaming take into account.
    QDomDocument doc;
    const QDomElement element = firstElement( doc, row.value( 1 ).toString() );
    if ( element.isNull() )
      continue;
    if ( VlmSymbol *symbol = VlmSymbolLayerUtils::loadSymbol( element, context ) )
      mSymbols.insert( row.value( 0 ).toString(), symbol );
  }
  for ( const QVariantList &row : query( QStringLiteral( "SELECT name, xml FROM colorramp" ) ) )
  {
    QDomDocument doc;
    QDomElement element = firstElement( doc, row.value( 1 ).toString() );
    if ( element.isNull() )
      continue;
    if ( VlmColorRamp *ramp = VlmSymbolLayerUtils::loadColorRamp( element ) )
      mColorRamps.insert( row.value( 0 ).toString(), ramp );
  }
  announceReplacedEntries( oldSymbols, oldRamps );
  return true;
}

// An empty name means the file the style is working on. If there is no database yet,
// createDatabase() makes one and sets mFileName, so the later comparison of names ends the method.
// For another file, the current database receives the entries first and is then copied, so it is
// changed as well.
bool VlmStyle::save( QString filename )
{
  mErrorString.clear();
  if ( filename.isEmpty() )
    filename = mFileName;
  if ( !mCurrentDB && filename.isEmpty() )
  {
    mErrorString = tr( "The style has no database to save to" );
    return false;
  }
  if ( !mCurrentDB && !createDatabase( filename ) )
    return false;
  createTables();

  // Every symbol and ramp held in memory reaches the database (tags and favourites stay).
  exec( QStringLiteral( "BEGIN" ) );
  // The entries are written in one transaction, which spares SQLite a commit for each of them. No
  // return lies between BEGIN and COMMIT; one added here would leave the transaction open.
  for ( auto it = mSymbols.constBegin(); it != mSymbols.constEnd(); ++it )
    storeEntity( SymbolEntity, it.key(), symbolXml( it.key(), it.value() ) );
  for ( auto it = mColorRamps.constBegin(); it != mColorRamps.constEnd(); ++it )
    storeEntity( ColorrampEntity, it.key(), rampXml( it.key(), it.value() ) );
  exec( QStringLiteral( "COMMIT" ) );

  if ( filename == mFileName )
    return true;

  // Another file: the database is copied there and the style goes on with the copy.
  QFile::remove( filename );
  sqlite3 *target = nullptr;
  const QByteArray path = filename.toUtf8();
  if ( sqlite3_open( path.constData(), &target ) != SQLITE_OK )
  {
    mErrorString = tr( "Couldn't create the style database %1" ).arg( filename );
    // A handle can exist although opening failed, and closing a null handle does nothing.
    sqlite3_close( target );
    return false;
  }
  sqlite3_backup *backup = sqlite3_backup_init( target, "main", mCurrentDB, "main" );
  // The argument -1 copies all pages in a single call, and SQLITE_DONE is the one result that
  // means the copy is complete.
  bool ok = backup && sqlite3_backup_step( backup, -1 ) == SQLITE_DONE;
  // The backup has to be finished before the target is closed, as sqlite3_close() refuses while
  // one is open. Errors of the copy are kept by the target connection, so the message is read from
  // there, between finishing and closing.
  if ( backup )
    sqlite3_backup_finish( backup );
  if ( !ok )
    mErrorString = QString::fromUtf8( sqlite3_errmsg( target ) );
  sqlite3_close( target );
  if ( !ok )
    return false;
  // This closes the source connection, so later changes go to the copy and no longer to the
  // earlier file. The name follows once the copy is open.
  ok = openDatabase( filename );
  if ( ok )
    mFileName = filename;
  return ok;
}

void VlmStyle::clear()
{
  const QStringList symbols = mSymbols.keys();
  const QStringList ramps = mColorRamps.keys();
  // Read before closeDatabase() resets the pointer: a style that had no database does not get one
  // here.
  const bool hadDatabase = mCurrentDB;
  qDeleteAll( mSymbols );
  mSymbols.clear();
  qDeleteAll( mColorRamps );
  mColorRamps.clear();
  mCachedSymbolTags.clear();
  mCachedRampTags.clear();
  closeDatabase();
  mFileName.clear();
  // The style stays usable: what is added from now on goes to an empty database in memory,
  // and the file the style was read from keeps what it holds.
  if ( hadDatabase && openDatabase( QStringLiteral( ":memory:" ) ) )
    createTables();
  // The signals come last, so a listener that asks the style for its content finds the empty maps
  // and the new database.
  announceReplacedEntries( symbols, ramps );
  emit groupsModified();
}

// To be called once the maps hold their new content. With old symbols A and B and new ones B and
// C, it sends removed for A, changed for B and saved for C. The content is not compared: a name
// present on both sides counts as changed.
void VlmStyle::announceReplacedEntries( const QStringList &oldSymbols, const QStringList &oldRamps )
{
  // Everything that watches the style (its item model among others) learns of each entry that
  // went, came or changed when the whole content was replaced.
  for ( const QString &name : oldSymbols )
  {
    if ( !mSymbols.contains( name ) )
      emit symbolRemoved( name );
  }
  for ( const QString &name : oldRamps )
  {
    if ( !mColorRamps.contains( name ) )
      emit rampRemoved( name );
  }
  for ( auto it = mSymbols.constBegin(); it != mSymbols.constEnd(); ++it )
  {
    if ( oldSymbols.contains( it.key() ) )
      emit symbolChanged( it.key() );
    else
      emit symbolSaved( it.key(), it.value() );
  }
  for ( auto it = mColorRamps.constBegin(); it != mColorRamps.constEnd(); ++it )
  {
    if ( oldRamps.contains( it.key() ) )
      emit rampChanged( it.key() );
    else
      emit rampAdded( it.key() );
  }
}

// --- entities -----------------------------------------------------------------------------

QString VlmStyle::entityTable( StyleEntity type )
{
  // SQL cannot bind a table name as a parameter, so these fixed names are put into statements with
  // arg(), while names and ids given by callers are bound as values.
  switch ( type )
  {
    case SymbolEntity:
      return QStringLiteral( "symbol" );
    case ColorrampEntity:
      return QStringLiteral( "colorramp" );
    case TagEntity:
      return QStringLiteral( "tag" );
    case SmartgroupEntity:
      return QStringLiteral( "smartgroup" );
  }
  return QString();
}

// What is not a color ramp gets the symbol table, so callers have to rule out tags and smart
// groups first. The result goes together with tagMapColumn() for the same type.
QString VlmStyle::tagMapTable( StyleEntity type )
{
  return type == ColorrampEntity ? QStringLiteral( "ctagmap" ) : QStringLiteral( "tagmap" );
}

QString VlmStyle::tagMapColumn( StyleEntity type )
{
  return type == ColorrampEntity ? QStringLiteral( "colorramp_id" ) : QStringLiteral( "symbol_id" );
}

// Gives 0 when there is no such row or no database. It tells what is stored: a symbol added with
// update set to false has id 0 although symbol() finds it. Smart groups may share a name, and then
// the id of one of them is returned.
int VlmStyle::entityId( StyleEntity type, const QString &name ) const
{
  const QList<QVariantList> rows = query( QStringLiteral( "SELECT id FROM %1 WHERE name = ?" ).arg( entityTable( type ) ), { name } );
  return rows.isEmpty() ? 0 : rows.first().value( 0 ).toInt();
}

QString VlmStyle::entityName( StyleEntity type, int id ) const
{
  const QList<QVariantList> rows = query( QStringLiteral( "SELECT name FROM %1 WHERE id = ?" ).arg( entityTable( type ) ), { id } );
  return rows.isEmpty() ? QString() : rows.first().value( 0 ).toString();
}

// An existing row is updated in place and keeps its id, so its tags and its favourite mark stay
// with it; deleting and inserting it again would give it a new id and cut it off from its tag
// links. existed reports what was found before the write, whatever becomes of the write.
bool VlmStyle::storeEntity( StyleEntity type, const QString &name, const QString &xml, bool *existed )
{
  const int id = entityId( type, name );
  if ( existed )
    *existed = id > 0;
  if ( id > 0 )
    return exec( QStringLiteral( "UPDATE %1 SET xml = ? WHERE id = ?" ).arg( entityTable( type ) ), { xml, id } );
  return exec( QStringLiteral( "INSERT INTO %1 (name, xml, favorite) VALUES (?, ?, 0)" ).arg( entityTable( type ) ), { name, xml } );
}

// These are the stored names, which can differ from the keys of the maps. namesMatching() takes
// them as the full set from which a negated condition subtracts.
QStringList VlmStyle::allNames( StyleEntity type ) const
{
  QStringList names;
  for ( const QVariantList &row : query( QStringLiteral( "SELECT name FROM %1" ).arg( entityTable( type ) ) ) )
    names << row.value( 0 ).toString();
  return names;
}

// The name goes into the XML as well as into the name column, which is why renaming a held entry
// writes new XML. The indent of -1 leaves out added line breaks and spaces.
QString VlmStyle::symbolXml( const QString &name, const VlmSymbol *symbol ) const
{
  QDomDocument doc;
  doc.appendChild( VlmSymbolLayerUtils::saveSymbol( name, symbol, doc, VlmReadWriteContext() ) );
  return doc.toString( -1 );
}

QString VlmStyle::rampXml( const QString &name, const VlmColorRamp *ramp ) const
{
  QDomDocument doc;
  doc.appendChild( VlmSymbolLayerUtils::saveColorRamp( name, ramp, doc ) );
  return doc.toString( -1 );
}

// Takes ownership of the object whatever it returns, so the caller must not delete it even after
// false. If the database refuses the entry, the object stays in the map and notify is not called.
// Without update nothing is stored, and the entry has no row to carry tags or a favourite mark.
template <typename T, typename Notify>
bool VlmStyle::addHeld( QMap<QString, T *> &held, StyleEntity type, const QString &name, T *object, bool update, Notify notify )
{
  if ( !object || name.isEmpty() )
  {
    // The style takes the object in every case, so a refused one is deleted here.
    delete object;
    return false;
  }
  bool existed = false;
  if ( T *old = held.value( name ) )
  {
    existed = true;
    // An object can be added again under the name it is held by, for instance after it was edited.
    // Deleting it then would leave a dangling pointer in the map.
    if ( old != object )
      delete old;
  }
  held.insert( name, object );
  if ( update && !storeEntity( type, name, entityXml( name, object ), &existed ) )
    return false;
  // Announced also when only the style holds it: it is one of the style's entries from now on.
  notify( existed, object );
  return true;
}

// Unlike addHeld() this needs a database and leaves the given object to the caller. The row is
// written first, and if that fails the map stays as it was. The favourite flag replaces the stored
// one, so false clears it, while the tags are added to those the entry has already.
template <typename T, typename Notify>
bool VlmStyle::saveHeld( QMap<QString, T *> &held, StyleEntity type, const QString &name, const T *object, bool favorite,
                         const QStringList &tags, Notify notify )
{
  if ( !object || name.isEmpty() || !mCurrentDB )
    return false;
  bool existed = false;
  if ( !storeEntity( type, name, entityXml( name, object ), &existed ) )
    return false;
  exec( QStringLiteral( "UPDATE %1 SET favorite = ? WHERE name = ?" ).arg( entityTable( type ) ), { favorite ? 1 : 0, name } );
  // The style holds its own copy; the caller keeps the object it gave.
  T *copy = object->clone();
  // The clone above is made before the old object is deleted, because the caller may pass the very
  // object that is held under this name.
  if ( T *old = held.value( name ) )
    delete old;
  held.insert( name, copy );
  // tagSymbol() looks up the entry's stored id, so it can work only after storeEntity() has made
  // the row.
  if ( !tags.isEmpty() )
    tagSymbol( type, name, tags );
  notify( existed, copy );
  return true;
}

// The lambda picks the signal that fits a symbol. It captures name by reference, which holds
// because addHeld() calls it before returning and does not keep it.
bool VlmStyle::addSymbol( const QString &name, VlmSymbol *symbol, bool update )
{
  return addHeld( mSymbols, SymbolEntity, name, symbol, update, [this, &name]( bool existed, VlmSymbol * s )
  {
    if ( existed )
      emit symbolChanged( name );
    else
      emit symbolSaved( name, s );
  } );
}

bool VlmStyle::addColorRamp( const QString &name, VlmColorRamp *colorRamp, bool update )
{
  return addHeld( mColorRamps, ColorrampEntity, name, colorRamp, update, [this, &name]( bool existed, VlmColorRamp * )
  {
    if ( existed )
      emit rampChanged( name );
    else
      emit rampAdded( name );
  } );
}

bool VlmStyle::saveSymbol( const QString &name, VlmSymbol *symbol, bool favorite, const QStringList &tags )
{
  return saveHeld( mSymbols, SymbolEntity, name, symbol, favorite, tags, [this, &name]( bool existed, VlmSymbol * s )
  {
    if ( existed )
      emit symbolChanged( name );
    else
      emit symbolSaved( name, s );
  } );
}

bool VlmStyle::saveColorRamp( const QString &name, VlmColorRamp *ramp, bool favorite, const QStringList &tags )
{
  return saveHeld( mColorRamps, ColorrampEntity, name, ramp, favorite, tags, [this, &name]( bool existed, VlmColorRamp * )
  {
    if ( existed )
      emit rampChanged( name );
    else
      emit rampAdded( name );
  } );
}

// Returns a clone that the caller owns, or null for an unknown name. Changes to the clone do not
// reach the style until it is added or saved again.
VlmSymbol *VlmStyle::symbol( const QString &name )
{
  const VlmSymbol *s = mSymbols.value( name );
  return s ? s->clone() : nullptr;
}

VlmColorRamp *VlmStyle::colorRamp( const QString &name ) const
{
  const VlmColorRamp *r = mColorRamps.value( name );
  return r ? r->clone() : nullptr;
}

// Gives the style's own object, not a copy. The pointer becomes invalid when the entry is replaced
// or removed, and when load() or clear() runs.
const VlmSymbol *VlmStyle::symbolRef( const QString &name ) const
{
  return mSymbols.value( name );
}

const VlmColorRamp *VlmStyle::colorRampRef( const QString &name ) const
{
  return mColorRamps.value( name );
}

// held says that the caller has the entry in its map. An entry counts as found if it is in the
// map, in the database or in both, and false means that neither has it. The map itself is left to
// the caller.
bool VlmStyle::forgetStoredEntity( StyleEntity type, const QString &name, bool held )
{
  const int id = entityId( type, name );
  if ( !held && id == 0 )
    return false;
  if ( id > 0 )
  {
    // The tables declare no cascade, so the tag links have to be deleted here; otherwise they
    // would stay behind and point to an id that is gone.
    exec( QStringLiteral( "DELETE FROM %1 WHERE %2 = ?" ).arg( tagMapTable( type ), tagMapColumn( type ) ), { id } );
    exec( QStringLiteral( "DELETE FROM %1 WHERE id = ?" ).arg( entityTable( type ) ), { id } );
  }
  invalidateTagCache( type, name );
  return true;
}

bool VlmStyle::renameStoredEntity( StyleEntity type, const QString &oldName, const QString &newName, bool held, const QString &newXml )
{
  const int id = entityId( type, oldName );
  if ( !held && id == 0 )
    return false;
  // NULL in place of the new XML makes COALESCE keep the stored text. That is the case for a row
  // without an object in the map, from which no new XML can be written. Tag links refer to the id
  // and so survive the new name.
  if ( id > 0 )
    exec( QStringLiteral( "UPDATE %1 SET name = ?, xml = COALESCE(?, xml) WHERE id = ?" ).arg( entityTable( type ) ),
          { newName, newXml.isEmpty() ? QVariant() : QVariant( newXml ), id } );
  invalidateTagCache( type, oldName );
  return true;
}

// The object is deleted before the signal goes out, so listeners get just the name, and looking it
// up no longer finds anything.
bool VlmStyle::removeSymbol( const QString &name )
{
  VlmSymbol *symbol = mSymbols.value( name );
  if ( !forgetStoredEntity( SymbolEntity, name, symbol ) )
    return false;
  mSymbols.remove( name );
  delete symbol;
  emit symbolRemoved( name );
  return true;
}

bool VlmStyle::removeColorRamp( const QString &name )
{
  VlmColorRamp *ramp = mColorRamps.value( name );
  if ( !forgetStoredEntity( ColorrampEntity, name, ramp ) )
    return false;
  mColorRamps.remove( name );
  delete ramp;
  emit rampRemoved( name );
  return true;
}

// The new name has to be free in the map and in the database, since a row that could not be loaded
// is in the database alone. Giving the same name again returns false. The object is moved to its
// new key and not cloned, so pointers from symbolRef() stay valid.
bool VlmStyle::renameSymbol( const QString &oldName, const QString &newName )
{
  if ( newName.isEmpty() || oldName == newName || mSymbols.contains( newName ) || entityId( SymbolEntity, newName ) > 0 )
    return false;
  VlmSymbol *symbol = mSymbols.value( oldName );
  if ( !renameStoredEntity( SymbolEntity, oldName, newName, symbol, symbol ? symbolXml( newName, symbol ) : QString() ) )
    return false;
  if ( symbol )
    mSymbols.insert( newName, mSymbols.take( oldName ) );
  emit symbolRenamed( oldName, newName );
  return true;
}

bool VlmStyle::renameColorRamp( const QString &oldName, const QString &newName )
{
  if ( newName.isEmpty() || oldName == newName || mColorRamps.contains( newName ) || entityId( ColorrampEntity, newName ) > 0 )
    return false;
  VlmColorRamp *ramp = mColorRamps.value( oldName );
  if ( !renameStoredEntity( ColorrampEntity, oldName, newName, ramp, ramp ? rampXml( newName, ramp ) : QString() ) )
    return false;
  if ( ramp )
    mColorRamps.insert( newName, mColorRamps.take( oldName ) );
  emit rampRenamed( oldName, newName );
  return true;
}

// These are the map's keys in ascending, case-sensitive order. Stored rows that could not be
// turned into symbols are not among them.
QStringList VlmStyle::symbolNames() const
{
  return mSymbols.keys();
}

QStringList VlmStyle::colorRampNames() const
{
  return mColorRamps.keys();
}

int VlmStyle::symbolCount()
{
  return mSymbols.count();
}

int VlmStyle::colorRampCount()
{
  return mColorRamps.count();
}

int VlmStyle::symbolId( const QString &name )
{
  return entityId( SymbolEntity, name );
}

int VlmStyle::colorrampId( const QString &name )
{
  return entityId( ColorrampEntity, name );
}

// The id is turned into a name first, because symbols and ramps are removed by name from the map
// as well as the database. An unknown id returns false.
bool VlmStyle::remove( StyleEntity type, int id )
{
  const QString name = entityName( type, id );
  if ( name.isEmpty() )
    return false;
  switch ( type )
  {
    case SymbolEntity:
      return removeSymbol( name );
    case ColorrampEntity:
      return removeColorRamp( name );
    case TagEntity:
      exec( QStringLiteral( "DELETE FROM tagmap WHERE tag_id = ?" ), { id } );
      exec( QStringLiteral( "DELETE FROM ctagmap WHERE tag_id = ?" ), { id } );
      exec( QStringLiteral( "DELETE FROM tag WHERE id = ?" ), { id } );
      // A tag can be on many symbols and ramps, so both caches are emptied as a whole instead of
      // looking up the entries concerned.
      mCachedSymbolTags.clear();
      mCachedRampTags.clear();
      emit groupsModified();
      return true;
    case SmartgroupEntity:
      exec( QStringLiteral( "DELETE FROM smartgroup WHERE id = ?" ), { id } );
      emit groupsModified();
      return true;
  }
  return false;
}

bool VlmStyle::rename( StyleEntity type, int id, const QString &newName )
{
  const QString name = entityName( type, id );
  if ( name.isEmpty() || newName.isEmpty() )
    return false;
  switch ( type )
  {
    case SymbolEntity:
      return renameSymbol( name, newName );
    case ColorrampEntity:
      return renameColorRamp( name, newName );
    case TagEntity:
      // A name that some tag has already is refused, and that includes the tag's own present name.
      // Smart groups below have no such check, as their names may repeat.
      if ( tagId( newName ) > 0 )
        return false;
      if ( !exec( QStringLiteral( "UPDATE tag SET name = ? WHERE id = ?" ), { newName, id } ) )
        return false;
      mCachedSymbolTags.clear();
      mCachedRampTags.clear();
      emit groupsModified();
      return true;
    case SmartgroupEntity:
    {
      if ( !exec( QStringLiteral( "UPDATE smartgroup SET name = ? WHERE id = ?" ), { newName, id } ) )
        return false;
      emit groupsModified();
      return true;
    }
  }
  return false;
}

// Joins the results of three searches: stored names, names of stored entries with a matching tag,
// and map keys. The same entry can come from several of them, and once for each matching tag,
// which sortedUnique() evens out.
QStringList VlmStyle::findSymbols( StyleEntity type, const QString &qword )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return QStringList();
  const QString table = entityTable( type );
  QStringList names;
  const QString pattern = likePattern( qword );
  for ( const QVariantList &row : query( QStringLiteral( "SELECT name FROM %1 WHERE name LIKE ? ESCAPE '\\'" ).arg( table ), { pattern } ) )
    names << row.value( 0 ).toString();
  const QString sql = QStringLiteral( "SELECT e.name FROM %1 e JOIN %2 m ON m.%3 = e.id JOIN tag t ON t.id = m.tag_id WHERE t.name LIKE ? ESCAPE '\\'" )
                      .arg( table, tagMapTable( type ), tagMapColumn( type ) );
  for ( const QVariantList &row : query( sql, { pattern } ) )
    names << row.value( 0 ).toString();
  // Symbols held only in memory are found by name too.
  const QStringList memory = type == SymbolEntity ? mSymbols.keys() : mColorRamps.keys();
  for ( const QString &name : memory )
  {
    if ( name.contains( qword, Qt::CaseInsensitive ) )
      names << name;
  }
  return sortedUnique( names );
}

// --- tags ---------------------------------------------------------------------------------

int VlmStyle::addTag( const QString &tagName )
{
  // Returns the id of a new or an existing tag alike, so tagSymbol() need not tell them apart.
  // Spaces at the ends are dropped before the lookup, so " road " finds or creates road. A blank
  // name or a missing database gives 0.
  const QString name = tagName.trimmed();
  if ( name.isEmpty() || !mCurrentDB )
    return 0;
  if ( const int existing = tagId( name ) )
    return existing;
  if ( !exec( QStringLiteral( "INSERT INTO tag (name) VALUES (?)" ), { name } ) )
    return 0;
  emit groupsModified();
  return static_cast<int>( sqlite3_last_insert_rowid( mCurrentDB ) );
}

QStringList VlmStyle::tags() const
{
  QStringList names;
  for ( const QVariantList &row : query( QStringLiteral( "SELECT name FROM tag ORDER BY name COLLATE NOCASE" ) ) )
    names << row.value( 0 ).toString();
  return names;
}

QString VlmStyle::tag( int id ) const
{
  return entityName( TagEntity, id );
}

int VlmStyle::tagId( const QString &tag )
{
  return entityId( TagEntity, tag );
}

// Has to run whenever an entry's tags or name change or the entry is removed, else tagsOfSymbol()
// goes on returning the old list.
void VlmStyle::invalidateTagCache( StyleEntity type, const QString &name )
{
  if ( type == ColorrampEntity )
    mCachedRampTags.remove( name );
  else
    mCachedSymbolTags.remove( name );
}

// Adds tags to those the entry has and creates the ones that do not exist yet. The entry needs a
// row in the database; for one held in memory alone the result is false.
bool VlmStyle::tagSymbol( StyleEntity type, const QString &symbol, const QStringList &tags )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return false;
  const int id = entityId( type, symbol );
  if ( id == 0 )
    return false;
  for ( const QString &t : tags )
  {
    const int tid = addTag( t );
    // A tag that cannot be made, such as a blank one, is passed over and the rest are still set.
    if ( tid == 0 )
      continue;
    // OR IGNORE leaves a link that exists already as it is, so setting the same tag twice is not
    // an error.
    exec( QStringLiteral( "INSERT OR IGNORE INTO %1 (tag_id, %2) VALUES (?, ?)" ).arg( tagMapTable( type ), tagMapColumn( type ) ), { tid, id } );
  }
  // The cached list has to go before the signal is built: tagsOfSymbol() then reads the new tags
  // from the database and caches them again.
  invalidateTagCache( type, symbol );
  emit entityTagsChanged( type, symbol, tagsOfSymbol( type, symbol ) );
  return true;
}

// Removes the links between the entry and the given tags. The tags themselves stay in the tag
// table, even when nothing uses them any more, and unknown ones are passed over.
bool VlmStyle::detagSymbol( StyleEntity type, const QString &symbol, const QStringList &tags )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return false;
  const int id = entityId( type, symbol );
  if ( id == 0 )
    return false;
  for ( const QString &t : tags )
  {
    const int tid = tagId( t );
    if ( tid > 0 )
      exec( QStringLiteral( "DELETE FROM %1 WHERE tag_id = ? AND %2 = ?" ).arg( tagMapTable( type ), tagMapColumn( type ) ), { tid, id } );
  }
  invalidateTagCache( type, symbol );
  emit entityTagsChanged( type, symbol, tagsOfSymbol( type, symbol ) );
  return true;
}

bool VlmStyle::detagSymbol( StyleEntity type, const QString &symbol )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return false;
  const int id = entityId( type, symbol );
  if ( id == 0 )
    return false;
  exec( QStringLiteral( "DELETE FROM %1 WHERE %2 = ?" ).arg( tagMapTable( type ), tagMapColumn( type ) ), { id } );
  invalidateTagCache( type, symbol );
  emit entityTagsChanged( type, symbol, QStringList() );
  return true;
}

QStringList VlmStyle::tagsOfSymbol( StyleEntity type, const QString &symbol )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return QStringList();
  QHash<QString, QStringList> &cache = type == ColorrampEntity ? mCachedRampTags : mCachedSymbolTags;
  auto it = cache.constFind( symbol );
  // The test is for a cache entry, not for a filled list, so an entry without tags is also
  // answered from the cache after the first query.
  if ( it != cache.constEnd() )
    return it.value();
  const int id = entityId( type, symbol );
  QStringList result;
  // The result for a name without a row is not cached. storeEntity() does not clear the cache, so
  // an empty list kept now would still be returned after the entry had been stored and tagged by
  // other means.
  if ( id > 0 )
  {
    const QString sql = QStringLiteral( "SELECT t.name FROM tag t JOIN %1 m ON m.tag_id = t.id WHERE m.%2 = ? ORDER BY t.name COLLATE NOCASE" )
                        .arg( tagMapTable( type ), tagMapColumn( type ) );
    for ( const QVariantList &row : query( sql, { id } ) )
      result << row.value( 0 ).toString();
    cache.insert( symbol, result );
  }
  return result;
}

// Compares the whole tag and its case, while findSymbols() and smart groups accept a part of the
// tag and ignore the case of ASCII letters.
bool VlmStyle::symbolHasTag( StyleEntity type, const QString &symbol, const QString &tag )
{
  return tagsOfSymbol( type, symbol ).contains( tag );
}

QStringList VlmStyle::symbolsWithTag( StyleEntity type, int tagid ) const
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return QStringList();
  const QString sql = QStringLiteral( "SELECT e.name FROM %1 e JOIN %2 m ON m.%3 = e.id WHERE m.tag_id = ?" )
                      .arg( entityTable( type ), tagMapTable( type ), tagMapColumn( type ) );
  QStringList names;
  for ( const QVariantList &row : query( sql, { tagid } ) )
    names << row.value( 0 ).toString();
  return sortedUnique( names );
}

// --- favourites -----------------------------------------------------------------------------

bool VlmStyle::addFavorite( StyleEntity type, const QString &name )
{
  // The id is checked because an UPDATE that matches no row succeeds as well; without the check an
  // unknown name would be announced as a favourite.
  if ( ( type != SymbolEntity && type != ColorrampEntity ) || entityId( type, name ) == 0 )
    return false;
  if ( !exec( QStringLiteral( "UPDATE %1 SET favorite = 1 WHERE name = ?" ).arg( entityTable( type ) ), { name } ) )
    return false;
  emit favoritedChanged( type, name, true );
  return true;
}

bool VlmStyle::removeFavorite( StyleEntity type, const QString &name )
{
  if ( ( type != SymbolEntity && type != ColorrampEntity ) || entityId( type, name ) == 0 )
    return false;
  if ( !exec( QStringLiteral( "UPDATE %1 SET favorite = 0 WHERE name = ?" ).arg( entityTable( type ) ), { name } ) )
    return false;
  emit favoritedChanged( type, name, false );
  return true;
}

QStringList VlmStyle::symbolsOfFavorite( StyleEntity type ) const
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return QStringList();
  QStringList names;
  for ( const QVariantList &row : query( QStringLiteral( "SELECT name FROM %1 WHERE favorite = 1" ).arg( entityTable( type ) ) ) )
    names << row.value( 0 ).toString();
  return sortedUnique( names );
}

// --- smart groups -----------------------------------------------------------------------------

int VlmStyle::addSmartgroup( const QString &name, const QString &op, const QStringList &matchTag, const QStringList &noMatchTag,
                             const QStringList &matchName, const QStringList &noMatchName )
{
  // Case and outer spaces do not matter: " or " is stored as OR, the form symbolsOfSmartgroup()
  // compares with.
  const QString upperOp = op.trimmed().toUpper();
  // The operator joins the conditions: only AND and OR are operators.
  if ( name.isEmpty() || !mCurrentDB || ( upperOp != QLatin1String( "AND" ) && upperOp != QLatin1String( "OR" ) ) )
    return 0;
  QDomDocument doc( QStringLiteral( "dummy" ) );
  QDomElement group = doc.createElement( QStringLiteral( "smartgroup" ) );
  group.setAttribute( QStringLiteral( "name" ), name );
  group.setAttribute( QStringLiteral( "operator" ), upperOp );
  // Each parameter becomes a condition element of its own, so the four lists end up as one
  // sequence. A leading exclamation mark in the constraint stands for negation; namesMatching()
  // takes it off again.
  auto addConditions = [&]( const QString &constraint, const QStringList &params )
  {
    for ( const QString &param : params )
    {
      QDomElement condition = doc.createElement( QStringLiteral( "condition" ) );
      condition.setAttribute( QStringLiteral( "constraint" ), constraint );
      condition.setAttribute( QStringLiteral( "param" ), param );
      group.appendChild( condition );
    }
  };
  addConditions( QStringLiteral( "tag" ), matchTag );
  addConditions( QStringLiteral( "!tag" ), noMatchTag );
  addConditions( QStringLiteral( "name" ), matchName );
  addConditions( QStringLiteral( "!name" ), noMatchName );
  doc.appendChild( group );
  if ( !exec( QStringLiteral( "INSERT INTO smartgroup (name, xml) VALUES (?, ?)" ), { name, doc.toString( -1 ) } ) )
    return 0;
  emit groupsModified();
  return static_cast<int>( sqlite3_last_insert_rowid( mCurrentDB ) );
}

// Reads back the conditions that addSmartgroup() stored as XML. An unknown id and a group without
// conditions both give an empty map.
VlmSmartConditionMap VlmStyle::smartgroup( int id )
{
  VlmSmartConditionMap conditions;
  const QList<QVariantList> rows = query( QStringLiteral( "SELECT xml FROM smartgroup WHERE id = ?" ), { id } );
  if ( rows.isEmpty() )
    return conditions;
  QDomDocument doc;
  const QDomElement group = firstElement( doc, rows.first().value( 0 ).toString() );
  // A multimap lists the values of a key newest first: insert in reverse to keep the stored order.
  const QDomNodeList nodes = group.elementsByTagName( QStringLiteral( "condition" ) );
  for ( int i = nodes.count() - 1; i >= 0; --i )
  {
    const QDomElement condition = nodes.at( i ).toElement();
    conditions.insert( condition.attribute( QStringLiteral( "constraint" ) ), condition.attribute( QStringLiteral( "param" ) ) );
  }
  return conditions;
}

QString VlmStyle::smartgroupOperator( int id )
{
  const QList<QVariantList> rows = query( QStringLiteral( "SELECT xml FROM smartgroup WHERE id = ?" ), { id } );
  if ( rows.isEmpty() )
    return QString();
  QDomDocument doc;
  return firstElement( doc, rows.first().value( 0 ).toString() ).attribute( QStringLiteral( "operator" ) );
}

int VlmStyle::smartgroupId( const QString &smartgroup )
{
  return entityId( SmartgroupEntity, smartgroup );
}

QStringList VlmStyle::smartgroupNames() const
{
  QStringList names;
  for ( const QVariantList &row : query( QStringLiteral( "SELECT name FROM smartgroup ORDER BY id" ) ) )
    names << row.value( 0 ).toString();
  return names;
}

// The map is keyed by id, so groups that share a name remain separate entries.
VlmSymbolGroupMap VlmStyle::smartgroupsListMap()
{
  VlmSymbolGroupMap groups;
  for ( const QVariantList &row : query( QStringLiteral( "SELECT id, name FROM smartgroup" ) ) )
    groups.insert( row.value( 0 ).toInt(), row.value( 1 ).toString() );
  return groups;
}

// Finds the stored entries that meet a single condition. With entries a, b and c, of which b has a
// matching tag, "tag" gives b and "!tag" gives a and c.
QStringList VlmStyle::namesMatching( StyleEntity type, const QString &constraint, const QString &param )
{
  QStringList names;
  const QString pattern = likePattern( param );
  const bool negate = constraint.startsWith( QLatin1Char( '!' ) );
  const QString kind = negate ? constraint.mid( 1 ) : constraint;
  QStringList matching;
  if ( kind == QLatin1String( "tag" ) )
  {
    const QString sql = QStringLiteral( "SELECT e.name FROM %1 e JOIN %2 m ON m.%3 = e.id JOIN tag t ON t.id = m.tag_id WHERE t.name LIKE ? ESCAPE '\\'" )
                        .arg( entityTable( type ), tagMapTable( type ), tagMapColumn( type ) );
    for ( const QVariantList &row : query( sql, { pattern } ) )
      matching << row.value( 0 ).toString();
  }
  else if ( kind == QLatin1String( "name" ) )
  {
    for ( const QVariantList &row : query( QStringLiteral( "SELECT name FROM %1 WHERE name LIKE ? ESCAPE '\\'" ).arg( entityTable( type ) ), { pattern } ) )
      matching << row.value( 0 ).toString();
  }
  if ( !negate )
    return matching;
  // A negated condition is worked out by subtracting the matches from all stored names. Searching
  // for tags that do not match would be something else: it would accept an entry that also has
  // another tag, and miss entries with no tags at all.
  const QSet<QString> excluded( matching.begin(), matching.end() );
  for ( const QString &name : allNames( type ) )
  {
    if ( !excluded.contains( name ) )
      names << name;
  }
  return names;
}

QStringList VlmStyle::symbolsOfSmartgroup( StyleEntity type, int id )
{
  if ( type != SymbolEntity && type != ColorrampEntity )
    return QStringList();
  const VlmSmartConditionMap conditions = smartgroup( id );
  // A group without conditions has no members, rather than every entry.
  if ( conditions.isEmpty() )
    return QStringList();
  // Any stored operator other than OR is treated as AND.
  const bool isOr = smartgroupOperator( id ) == QLatin1String( "OR" );
  QSet<QString> result;
  bool first = true;
  for ( auto it = conditions.constBegin(); it != conditions.constEnd(); ++it )
  {
    const QStringList names = namesMatching( type, it.key(), it.value() );
    const QSet<QString> set( names.begin(), names.end() );
    // The first set is the starting point, since intersecting with an empty result would always
    // give nothing. With the sets {a, b} and {b, c}, AND leaves b, and OR gives a, b and c.
    if ( first )
      result = set;
    else if ( isOr )
      result.unite( set );
    else
      result.intersect( set );
    first = false;
  }
  return sortedUnique( QStringList( result.begin(), result.end() ) );
}

// --- XML ----------------------------------------------------------------------------------------

bool VlmStyle::importXml( const QString &filename )
{
  // Merges a style file into the present content: a symbol or ramp replaces the one of the same
  // name, and other entries stay. The checks that can make it fail come before the transaction
  // begins, so no return leaves it open.
  mErrorString.clear();
  QFile file( filename );
  if ( !file.open( QIODevice::ReadOnly ) )
  {
    mErrorString = tr( "Unable to open file %1" ).arg( filename );
    return false;
  }
  QDomDocument doc( QStringLiteral( "style" ) );
  QString parseError;
  if ( !doc.setContent( &file, &parseError ) )
  {
    mErrorString = tr( "Unable to understand style file %1: %2" ).arg( filename, parseError );
    return false;
  }
  const QDomElement root = doc.documentElement();
  if ( root.tagName() != QLatin1String( "velmstyle" ) )
  {
    mErrorString = tr( "Incorrect root tag in style: %1" ).arg( root.tagName() );
    return false;
  }

  // Without a database the entries are only held in memory, and tags, favourites and smart groups
  // are skipped, as they have nowhere to go.
  const bool hasDb = mCurrentDB;
  if ( hasDb )
    exec( QStringLiteral( "BEGIN" ) );
  const VlmReadWriteContext context;
  const QDomNodeList symbols = root.firstChildElement( QStringLiteral( "symbols" ) ).elementsByTagName( QStringLiteral( "symbol" ) );
  for ( int i = 0; i < symbols.count(); ++i )
  {
    const QDomElement element = symbols.at( i ).toElement();
    // Only top-level symbols: sub-symbols of symbol layers are part of their parent.
    if ( element.parentNode().toElement().tagName() != QLatin1String( "symbols" ) )
      continue;
    const QString name = element.attribute( QStringLiteral( "name" ) );
    VlmSymbol *symbol = VlmSymbolLayerUtils::loadSymbol( element, context );
    if ( !symbol || name.isEmpty() )
    {
      delete symbol;
      continue;
    }
    // addSymbol() owns the symbol from here on. It has to come before the tags and the favourite
    // mark, because both need the stored row.
    addSymbol( name, symbol, hasDb );
    if ( hasDb )
    {
      // Empty parts are dropped, so "a,,b" gives a and b. For a symbol that was there before, the
      // tags join its old ones, and a missing favourite attribute does not clear its mark.
      const QStringList tags = element.attribute( QStringLiteral( "tags" ) ).split( QLatin1Char( ',' ), Qt::SkipEmptyParts );
      if ( !tags.isEmpty() )
        tagSymbol( SymbolEntity, name, tags );
      if ( element.attribute( QStringLiteral( "favorite" ) ) == QLatin1String( "1" ) )
        addFavorite( SymbolEntity, name );
    }
  }
  const QDomNodeList ramps = root.firstChildElement( QStringLiteral( "colorramps" ) ).elementsByTagName( QStringLiteral( "colorramp" ) );
  for ( int i = 0; i < ramps.count(); ++i )
  {
    QDomElement element = ramps.at( i ).toElement();
    const QString name = element.attribute( QStringLiteral( "name" ) );
    VlmColorRamp *ramp = VlmSymbolLayerUtils::loadColorRamp( element );
    if ( !ramp || name.isEmpty() )
    {
      delete ramp;
      continue;
    }
    addColorRamp( name, ramp, hasDb );
    if ( hasDb )
    {
      const QStringList tags = element.attribute( QStringLiteral( "tags" ) ).split( QLatin1Char( ',' ), Qt::SkipEmptyParts );
      if ( !tags.isEmpty() )
        tagSymbol( ColorrampEntity, name, tags );
      if ( element.attribute( QStringLiteral( "favorite" ) ) == QLatin1String( "1" ) )
        addFavorite( ColorrampEntity, name );
    }
  }
  if ( hasDb )
  {
    const QDomNodeList groups = root.firstChildElement( QStringLiteral( "smartgroups" ) ).elementsByTagName( QStringLiteral( "smartgroup" ) );
    for ( int i = 0; i < groups.count(); ++i )
    {
      const QDomElement group = groups.at( i ).toElement();
      // The lists stand in the order of keys, which is also the order of the parameters of
      // addSmartgroup(): "!tag" has index 1, so its values go to lists[1] and on to noMatchTag. A
      // constraint not among the keys gets -1 and is dropped.
      QStringList lists[4];
      const QStringList keys { QStringLiteral( "tag" ), QStringLiteral( "!tag" ), QStringLiteral( "name" ), QStringLiteral( "!name" ) };
      const QDomNodeList conditions = group.elementsByTagName( QStringLiteral( "condition" ) );
      for ( int c = 0; c < conditions.count(); ++c )
      {
        const QDomElement condition = conditions.at( c ).toElement();
        const int k = keys.indexOf( condition.attribute( QStringLiteral( "constraint" ) ) );
        if ( k >= 0 )
          lists[k] << condition.attribute( QStringLiteral( "param" ) );
      }
      const QString name = group.attribute( QStringLiteral( "name" ) );
      // A group whose name exists already is kept as it is. The table does not force unique names,
      // so importing the same file twice would otherwise double the groups.
      if ( smartgroupId( name ) == 0 )
        addSmartgroup( name, group.attribute( QStringLiteral( "operator" ) ), lists[0], lists[1], lists[2], lists[3] );
    }
    exec( QStringLiteral( "COMMIT" ) );
  }
  return true;
}

// Symbols and ramps are taken from the maps, but their tags, favourite marks and the smart groups
// from the database. An entry held in memory alone is therefore written without tags or a mark.
bool VlmStyle::exportXml( const QString &filename )
{
  mErrorString.clear();
  // isXmlStyleFile() looks for this document type and importXml() demands the root tag below, so
  // they have to change together.
  QDomDocument doc( QStringLiteral( "velm_style" ) );
  QDomElement root = doc.createElement( QStringLiteral( "velmstyle" ) );
  root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "2" ) );
  doc.appendChild( root );

  const VlmReadWriteContext context;
  // Fetched once before the loop, so that there is no favourite query for each symbol.
  const QStringList favoriteSymbols = symbolsOfFavorite( SymbolEntity );
  QDomElement symbolsElem = doc.createElement( QStringLiteral( "symbols" ) );
  for ( auto it = mSymbols.constBegin(); it != mSymbols.constEnd(); ++it )
  {
    QDomElement element = VlmSymbolLayerUtils::saveSymbol( it.key(), it.value(), doc, context );
    const QStringList tags = tagsOfSymbol( SymbolEntity, it.key() );
    if ( !tags.isEmpty() )
      element.setAttribute( QStringLiteral( "tags" ), tags.join( QLatin1Char( ',' ) ) );
    if ( favoriteSymbols.contains( it.key() ) )
      element.setAttribute( QStringLiteral( "favorite" ), QStringLiteral( "1" ) );
    symbolsElem.appendChild( element );
  }
  root.appendChild( symbolsElem );

  const QStringList favoriteRamps = symbolsOfFavorite( ColorrampEntity );
  QDomElement rampsElem = doc.createElement( QStringLiteral( "colorramps" ) );
  for ( auto it = mColorRamps.constBegin(); it != mColorRamps.constEnd(); ++it )
  {
    QDomElement element = VlmSymbolLayerUtils::saveColorRamp( it.key(), it.value(), doc );
    const QStringList tags = tagsOfSymbol( ColorrampEntity, it.key() );
    if ( !tags.isEmpty() )
      element.setAttribute( QStringLiteral( "tags" ), tags.join( QLatin1Char( ',' ) ) );
    if ( favoriteRamps.contains( it.key() ) )
      element.setAttribute( QStringLiteral( "favorite" ), QStringLiteral( "1" ) );
    rampsElem.appendChild( element );
  }
  root.appendChild( rampsElem );

  QDomElement groupsElem = doc.createElement( QStringLiteral( "smartgroups" ) );
  for ( const QVariantList &row : query( QStringLiteral( "SELECT xml FROM smartgroup ORDER BY id" ) ) )
  {
    QDomDocument groupDoc;
    const QDomElement group = firstElement( groupDoc, row.value( 0 ).toString() );
    // The group was parsed into a document of its own, so importNode() makes a deep copy that
    // belongs to doc before it is appended. Groups with unreadable XML are left out.
    if ( !group.isNull() )
      groupsElem.appendChild( doc.importNode( group, true ) );
  }
  root.appendChild( groupsElem );

  QFile file( filename );
  // The document is complete at this point, so an existing file is not emptied until there is
  // something to replace it with.
  if ( !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
  {
    mErrorString = tr( "Couldn't open file for writing: %1" ).arg( filename );
    return false;
  }
  // The stream is declared after the file and so destroyed before it, which writes out its buffer
  // while the file is still open. The codec has to be set before any text is written, as Qt 5
  // would otherwise use the locale's.
  QTextStream stream( &file );
  stream.setCodec( "UTF-8" );
  doc.save( stream, 4 );
  return true;
}
