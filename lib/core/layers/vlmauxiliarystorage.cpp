/*
 * Keeps auxiliary tables in an SQLite database that is either worked on in place or, for a copy or
 * a storage without a file name, in a temporary file. The temporary file is named at construction
 * but made only when materialize() is first reached, through currentFileName() or save(). Until
 * then, readers go through readableFileName() to the untouched source. Copies of a storage share
 * one temporary file, counted in a table behind a mutex. save() and saveAs() write the working
 * database back to a real path, while the static functions open the database they are given for a
 * single operation.
 */
#include "vlmauxiliarystorage.h"

#include "vlmauxiliarylayer.h"
#include "vlmproject.h"
#include "vlmvectorlayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryFile>
#include <QUuid>
#include <QRegularExpression>

#include <QDateTime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

namespace
{
  // temporary databases shared by copies of a storage: removed with the last of them
  struct TmpFile
  {
    // Counts the storages naming this path, whether or not the file has been made yet.
    int refs = 0;
    //! Open while the file exists, with a shared lock that tells other processes it is in use.
    int fd = -1;
  };
  // Guards the table below and the making of temporary files. It is not recursive, so code that
  // runs with it held, such as removeStaleTmpFiles() and createLockedTmp(), must not call
  // retainTmp() or releaseTmp().
  QMutex sTmpMutex;
  QHash<QString, TmpFile> &tmpFiles()
  {
    static QHash<QString, TmpFile> files;
    return files;
  }

  // SQLite may leave its journal, write-ahead log and shared memory files beside the database
  // under these suffixes, so they go with it. A file that doesn't exist is simply skipped.
  void removeDatabaseFiles( const QString &path )
  {
    QFile::remove( path );
    for ( const char *suffix : { "-journal", "-wal", "-shm" } )
      QFile::remove( path + QLatin1String( suffix ) );
  }

  void retainTmp( const QString &path )
  {
    if ( path.isEmpty() )
      return;
    QMutexLocker locker( &sTmpMutex );
    // The index operator inserts a fresh entry for an unknown path, so the first call takes the
    // count from 0 to 1.
    ++tmpFiles()[path].refs;
  }

  void releaseTmp( const QString &path )
  {
    if ( path.isEmpty() )
      return;
    QMutexLocker locker( &sTmpMutex );
    auto it = tmpFiles().find( path );
    if ( it == tmpFiles().end() )
      return;
    // With two storages on one path, the first release takes the count from 2 to 1 and keeps the
    // file; the second reaches 0 and removes it. The descriptor is closed after the removal, so
    // the shared lock lasts as long as the file can be found by name.
    if ( --it.value().refs <= 0 )
    {
      const int fd = it.value().fd;
      tmpFiles().erase( it );
      removeDatabaseFiles( path );
      if ( fd >= 0 )
        ::close( fd );
    }
  }

  /**
   * Removes the temporary databases of processes that are gone: each process holds a shared
   * lock on the temporary databases it uses, so a file that takes an exclusive lock is left
   * over from a process that was killed. Files younger than a minute are left alone, since
   * their process may not have locked them yet. Called with sTmpMutex held.
   */
  void removeStaleTmpFiles( const QString &folder )
  {
    const QDir dir( folder );
    // The pattern has to match the names built in initTmpFileName() and the suffix from
    // extension(); if one changes, the other must follow or leftovers are no longer found.
    const QStringList names = dir.entryList( QStringList() << QStringLiteral( "velm-auxiliary-*.vlx" ), QDir::Files | QDir::Hidden );
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for ( const QString &name : names )
    {
      const QString path = dir.filePath( name );
      // Files this process has registered are in use by its own storages and are passed over
      // without a lock attempt.
      if ( tmpFiles().contains( path ) )
        continue;
      const QFileInfo info( path );
      // A file changed 45 seconds ago is skipped. So is one with a time in the future, as the
      // difference is then negative.
      if ( info.lastModified().toUTC().secsTo( now ) < 60 )
        continue;
      const int fd = ::open( QFile::encodeName( path ).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW );
      if ( fd < 0 )
        continue;
      struct stat st;
      // Only a regular file of the current user that nobody else has locked is removed. The lock
      // attempt doesn't wait, so a file in use by another process is passed over at once.
      if ( ::fstat( fd, &st ) == 0 && S_ISREG( st.st_mode ) && st.st_uid == ::geteuid()
           && ::flock( fd, LOCK_EX | LOCK_NB ) == 0 )
        removeDatabaseFiles( path );
      ::close( fd );
    }
  }

  //! Makes the file \a path (it must not exist) and takes the shared lock that marks it as in use.
  bool createLockedTmp( const QString &path )
  {
    // The entry must already be there from retainTmp(), because the descriptor is stored in it for
    // releaseTmp() to close.
    auto it = tmpFiles().find( path );
    if ( it == tmpFiles().end() )
      return false;
    // O_EXCL makes the call fail on an existing file instead of reusing it, and mode 0600 keeps
    // the data readable by its owner only.
    const int fd = ::open( QFile::encodeName( path ).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600 );
    if ( fd < 0 )
      return false;
    ::flock( fd, LOCK_SH );
    it.value().fd = fd;
    return true;
  }

  //! An SQL identifier in double quotes, inner quotes doubled.
  QString quotedIdentifier( const QString &name )
  {
    // A name such as a"b becomes "a""b", which SQLite reads as one identifier.
    QString quoted = name;
    quoted.replace( QLatin1Char( '"' ), QLatin1String( "\"\"" ) );
    return QStringLiteral( "\"%1\"" ).arg( quoted );
  }

  // A connection for one scope, closed by the destructor. Statements prepared on it must be
  // finalized before it goes, since sqlite3_close() refuses to close a connection that still has
  // some.
  struct Database
  {
    sqlite3 *db = nullptr;
    QString error;
    ~Database() { if ( db ) sqlite3_close( db ); }
    bool open( const QString &path, bool create )
    {
      const int flags = SQLITE_OPEN_READWRITE | ( create ? SQLITE_OPEN_CREATE : 0 );
      // SQLite usually hands back a handle even when opening fails; it supplies the message here
      // and is still closed by the destructor. A null handle means that it couldn't be allocated.
      if ( sqlite3_open_v2( path.toUtf8().constData(), &db, flags, nullptr ) != SQLITE_OK )
      {
        error = db ? QString::fromUtf8( sqlite3_errmsg( db ) ) : QStringLiteral( "out of memory" );
        return false;
      }
      // a file that is not a database fails here
      if ( !exec( QStringLiteral( "SELECT count(*) FROM sqlite_master" ) ) )
        return false;
      return true;
    }
    bool exec( const QString &sql )
    {
      char *message = nullptr;
      if ( sqlite3_exec( db, sql.toUtf8().constData(), nullptr, nullptr, &message ) != SQLITE_OK )
      {
        error = message ? QString::fromUtf8( message ) : QString::fromUtf8( sqlite3_errmsg( db ) );
        sqlite3_free( message );
        return false;
      }
      return true;
    }
  };
}

VlmAuxiliaryStorage::VlmAuxiliaryStorage( const VlmProject &project, bool copy )
  : VlmAuxiliaryStorage( filenameForProject( project ), copy )
{
}

VlmAuxiliaryStorage::VlmAuxiliaryStorage( const QString &filename, bool copy )
  : mFileName( filename )
  , mCopy( copy )
{
  // Has to run before the checks below: it picks the temporary name and takes its reference, which
  // is given back if the source turns out to be unusable.
  initTmpFileName();
  if ( mCopy || mFileName.isEmpty() )
  {
    // A source that doesn't exist is no error for a copy: the storage is valid, mSourceFileName
    // stays empty and materialize() later makes an empty database.
    if ( !mFileName.isEmpty() && QFileInfo::exists( mFileName ) )
    {
      // the database is checked where it is; the copy is made once it is used
      mValid = open( mFileName, false );
      if ( mValid )
        mSourceFileName = mFileName;
    }
    else
      mValid = true;
    if ( !mValid )
    {
      releaseTmp( mTmpFileName );
      // Clearing the name keeps the destructor from releasing the same reference a second time.
      mTmpFileName.clear();
    }
  }
  else
    mValid = open( mFileName, !QFileInfo::exists( mFileName ) );
}

VlmAuxiliaryStorage::VlmAuxiliaryStorage( const VlmAuxiliaryStorage &other )
  : mValid( other.mValid )
  , mFileName( other.mFileName )
  , mTmpFileName( other.mTmpFileName )
  , mSourceFileName( other.mSourceFileName )
  , mCopy( other.mCopy )
  , mErrorString( other.mErrorString )
{
  // The new object shares the temporary file, so edits made through either one land in the same
  // database.
  retainTmp( mTmpFileName );
}

VlmAuxiliaryStorage &VlmAuxiliaryStorage::operator=( const VlmAuxiliaryStorage &other )
{
  if ( this == &other )
    return *this;
  // If both objects already share one file with two references, the count goes to 3 and back to 2,
  // and the file stays.
  retainTmp( other.mTmpFileName );
  releaseTmp( mTmpFileName );
  mValid = other.mValid;
  mFileName = other.mFileName;
  mTmpFileName = other.mTmpFileName;
  mSourceFileName = other.mSourceFileName;
  mCopy = other.mCopy;
  mErrorString = other.mErrorString;
  return *this;
}

VlmAuxiliaryStorage::~VlmAuxiliaryStorage()
{
  releaseTmp( mTmpFileName );
}

void VlmAuxiliaryStorage::initTmpFileName()
{
  if ( !mCopy && !mFileName.isEmpty() )
    return;
  mTmpFileName = QDir( QDir::tempPath() ).filePath( QStringLiteral( "velm-auxiliary-%1.%2" )
                 .arg( QUuid::createUuid().toString( QUuid::WithoutBraces ), extension() ) );
  retainTmp( mTmpFileName );
}

// Only tests that the database can be opened and read; the connection closes on return. The reason
// for a failure is kept in mErrorString.
bool VlmAuxiliaryStorage::open( const QString &path, bool create ) const
{
  Database db;
  if ( !db.open( path, create ) )
  {
    mErrorString = QStringLiteral( "The auxiliary database %1 cannot be opened: %2" ).arg( path, db.error );
    return false;
  }
  return true;
}

bool VlmAuxiliaryStorage::materialize() const
{
  // A storage that works directly on its file has nothing to make.
  if ( !mCopy && !mFileName.isEmpty() )
    return mValid;
  if ( !mValid || mTmpFileName.isEmpty() )
    return false;
  // copies of a storage share the temporary file: whichever uses it first makes it
  QMutexLocker locker( &sTmpMutex );
  // An existing file was made by an earlier call or by another copy of this storage. Copying the
  // source again would overwrite the edits in it.
  if ( QFileInfo::exists( mTmpFileName ) )
    return true;
  removeStaleTmpFiles( QFileInfo( mTmpFileName ).absolutePath() );
  bool ok = createLockedTmp( mTmpFileName );
  if ( !ok )
    mErrorString = QStringLiteral( "The auxiliary database %1 cannot be created" ).arg( mTmpFileName );
  else if ( !mSourceFileName.isEmpty() )
  {
    // the copy goes into the locked file
    QFile source( mSourceFileName );
    QFile target( mTmpFileName );
    // Opening for writing empties the file but keeps the same file on disk, so the lock taken by
    // createLockedTmp() still applies. QFile::copy() would refuse a target that already exists.
    ok = source.open( QIODevice::ReadOnly ) && target.open( QIODevice::WriteOnly );
    while ( ok && !source.atEnd() )
    {
      // Reads up to 1 MiB at a time, so 2.5 MiB takes three rounds. An empty chunk before the end
      // means a read error and stops the loop as a failure.
      const QByteArray chunk = source.read( 1 << 20 );
      ok = !chunk.isEmpty() && target.write( chunk ) == chunk.size();
    }
    // Flushing brings out write errors that were still hidden in the buffer, before the copy is
    // opened as a database.
    ok = ok && target.flush();
    target.close();
    if ( ok )
      ok = open( mTmpFileName, false );
    else
      mErrorString = QStringLiteral( "The auxiliary database %1 cannot be copied" ).arg( mSourceFileName );
  }
  else
    ok = open( mTmpFileName, true );
  // The descriptor and partial files go, but the table entry stays, because the storages sharing
  // this path still hold references that they will release.
  if ( !ok )
  {
    auto it = tmpFiles().find( mTmpFileName );
    if ( it != tmpFiles().end() && it.value().fd >= 0 )
    {
      ::close( it.value().fd );
      it.value().fd = -1;
    }
    removeDatabaseFiles( mTmpFileName );
    mValid = false;
  }
  return ok;
}

// Gives a path for reading without making the temporary file. The working copy comes before the
// source since it holds the edits; the result is empty when there is neither.
QString VlmAuxiliaryStorage::readableFileName() const
{
  if ( !mCopy && !mFileName.isEmpty() )
    return mFileName;
  if ( !mTmpFileName.isEmpty() && QFileInfo::exists( mTmpFileName ) )
    return mTmpFileName;
  return mSourceFileName;
}

QString VlmAuxiliaryStorage::currentFileName() const
{
  if ( mCopy || mFileName.isEmpty() )
  {
    // The path is returned even if this fails, so callers have to look at mValid afterwards.
    materialize();
    return mTmpFileName;
  }
  return mFileName;
}

bool VlmAuxiliaryStorage::save() const
{
  if ( mFileName.isEmpty() || !mValid )
    return false;
  if ( !mCopy )
    return true; // every change is in the file already
  if ( !QFileInfo::exists( mTmpFileName ) && mSourceFileName == mFileName && QFileInfo::exists( mFileName ) )
    return true; // the database was never used: the target holds it as it is
  if ( !materialize() )
    return false;
  // QFile::copy() doesn't overwrite, so the old target has to go first.
  if ( QFileInfo::exists( mFileName ) && !QFile::remove( mFileName ) )
    return false;
  return QFile::copy( mTmpFileName, mFileName );
}

bool VlmAuxiliaryStorage::saveAs( const QString &filename )
{
  mErrorString.clear();
  if ( !mValid )
  {
    mErrorString = QStringLiteral( "The auxiliary database is not valid" );
    return false;
  }
  const QString current = currentFileName();
  // When the target is the working database itself there is nothing to copy, and the removal below
  // would delete the only data.
  if ( QFileInfo( filename ) == QFileInfo( current ) )
    return true;
  if ( QFileInfo::exists( filename ) && !QFile::remove( filename ) )
  {
    mErrorString = QStringLiteral( "Unable to remove the file %1" ).arg( filename );
    return false;
  }
  if ( !QFile::copy( current, filename ) )
  {
    mErrorString = QStringLiteral( "Unable to copy the auxiliary database to %1" ).arg( filename );
    return false;
  }
  // A storage that started without a name works directly on the new file from here on. One opened
  // as a copy keeps using its temporary file, and later calls of save() write to the new name.
  mFileName = filename;
  return true;
}

bool VlmAuxiliaryStorage::saveAs( const VlmProject &project )
{
  return saveAs( filenameForProject( project ) );
}

QString VlmAuxiliaryStorage::tableName( const VlmVectorLayer *layer )
{
  return layer ? layer->id() : QString();
}

bool VlmAuxiliaryStorage::tableExists( const QString &database, const QString &table )
{
  Database db;
  if ( !db.open( database, false ) )
    return false;
  sqlite3_stmt *stmt = nullptr;
  if ( sqlite3_prepare_v2( db.db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &stmt, nullptr ) != SQLITE_OK )
    return false;
  const QByteArray name = table.toUtf8();
  sqlite3_bind_text( stmt, 1, name.constData(), name.size(), SQLITE_TRANSIENT );
  const bool found = sqlite3_step( stmt ) == SQLITE_ROW;
  sqlite3_finalize( stmt );
  return found;
}

VlmAuxiliaryLayer *VlmAuxiliaryStorage::createAuxiliaryLayer( const VlmField &field, VlmVectorLayer *layer ) const
{
  if ( !mValid || !layer )
    return nullptr;
  const QString table = tableName( layer );
  const QString database = currentFileName();
  // Checked again because currentFileName() may have just tried to make the temporary file and
  // marked the storage invalid.
  if ( !mValid )
    return nullptr;
  if ( !tableExists( database, table ) )
  {
    // The key column takes the storage class of the target layer's key field: an Int field gives
    // "ASPK" INTEGER, a Double gives REAL, and types not listed, such as strings, give TEXT.
    QString type = QStringLiteral( "TEXT" );
    switch ( field.type() )
    {
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
      case QVariant::Bool:
        type = QStringLiteral( "INTEGER" );
        break;
      case QVariant::Double:
        type = QStringLiteral( "REAL" );
        break;
      default:
        break;
    }
    Database db;
    if ( !db.open( database, false ) )
      return nullptr;
    // the names are the library's own (layer id, key column); quoted all the same
    if ( !db.exec( QStringLiteral( "CREATE TABLE %1 ( fid INTEGER PRIMARY KEY AUTOINCREMENT, %2 %3 )" )
                   .arg( quotedIdentifier( table ), quotedIdentifier( VlmAuxiliaryLayer::keyFieldName() ), type ) ) )
      return nullptr;
  }
  // The key field's name in the target layer is passed on for the join, while the table's own
  // column is always keyFieldName().
  VlmAuxiliaryLayer *auxiliary = new VlmAuxiliaryLayer( field.name(), database, table, layer );
  if ( !auxiliary->isValid() )
  {
    delete auxiliary;
    return nullptr;
  }
  return auxiliary;
}

VlmAuxiliaryLayer *VlmAuxiliaryStorage::loadAuxiliaryLayer( const VlmField &field, VlmVectorLayer *layer ) const
{
  if ( !mValid || !layer )
    return nullptr;
  // Looking in the readable file first means that a layer without auxiliary data doesn't cause a
  // temporary copy. Once the table is known to exist, createAuxiliaryLayer() opens it instead of
  // creating one.
  const QString readable = readableFileName();
  if ( readable.isEmpty() || !tableExists( readable, tableName( layer ) ) )
    return nullptr;
  return createAuxiliaryLayer( field, layer );
}

bool VlmAuxiliaryStorage::deleteTable( const VlmDataSourceUri &uri )
{
  if ( uri.database().isEmpty() || uri.table().isEmpty() )
    return false;
  Database db;
  if ( !db.open( uri.database(), false ) )
    return false;
  return db.exec( QStringLiteral( "DROP TABLE %1" ).arg( quotedIdentifier( uri.table() ) ) );
}

bool VlmAuxiliaryStorage::duplicateTable( const VlmDataSourceUri &uri, const QString &newTable )
{
  if ( uri.database().isEmpty() || uri.table().isEmpty() || newTable.isEmpty() )
    return false;
  Database db;
  if ( !db.open( uri.database(), false ) )
    return false;
  // the new table gets the columns and declared types of the old one, its key column first
  sqlite3_stmt *stmt = nullptr;
  const QString info = QStringLiteral( "SELECT name, type, pk FROM pragma_table_info(?1)" );
  if ( sqlite3_prepare_v2( db.db, info.toUtf8().constData(), -1, &stmt, nullptr ) != SQLITE_OK )
    return false;
  const QByteArray table = uri.table().toUtf8();
  sqlite3_bind_text( stmt, 1, table.constData(), table.size(), SQLITE_TRANSIENT );
  QStringList columns;
  QStringList names;
  while ( sqlite3_step( stmt ) == SQLITE_ROW )
  {
    const QString name = QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( stmt, 0 ) ) );
    QString type = QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( stmt, 1 ) ) );
    // a declared type is a plain word of the library's own tables; anything else is not copied as written
    if ( !QRegularExpression( QStringLiteral( "^[A-Za-z ]*$" ) ).match( type ).hasMatch() )
      type.clear();
    const bool pk = sqlite3_column_int( stmt, 2 ) > 0;
    columns << quotedIdentifier( name ) + QLatin1Char( ' ' ) + ( pk ? QStringLiteral( "INTEGER PRIMARY KEY AUTOINCREMENT" ) : type );
    names << quotedIdentifier( name );
  }
  sqlite3_finalize( stmt );
  if ( columns.isEmpty() )
    return false;
  // Fails when a table of the new name already exists, so an existing table is never written to.
  if ( !db.exec( QStringLiteral( "CREATE TABLE %1 ( %2 )" ).arg( quotedIdentifier( newTable ), columns.join( QLatin1String( ", " ) ) ) ) )
    return false;
  // The names list serves both sides, so values go to the columns they came from. It includes the
  // primary key, so rows keep their ids.
  return db.exec( QStringLiteral( "INSERT INTO %1 ( %2 ) SELECT %2 FROM %3" ).arg( quotedIdentifier( newTable ), names.join( QLatin1String( ", " ) ), quotedIdentifier( uri.table() ) ) );
}

bool VlmAuxiliaryStorage::exists( const VlmProject &project )
{
  const QString path = filenameForProject( project );
  return !path.isEmpty() && QFileInfo::exists( path );
}

QString VlmAuxiliaryStorage::extension()
{
  return QStringLiteral( "vlx" );
}

// A project file town.v1.abc gives town.v1.vlx in the same folder, as only the last suffix is
// replaced. An unsaved project gives an empty name, which makes the constructor choose a temporary
// database.
QString VlmAuxiliaryStorage::filenameForProject( const VlmProject &project )
{
  const QString file = project.fileName();
  if ( file.isEmpty() )
    return QString();
  const QFileInfo info( file );
  return info.dir().filePath( info.completeBaseName() + QLatin1Char( '.' ) + extension() );
}

bool VlmAuxiliaryStorage::hasTables() const
{
  if ( !mValid )
    return false;
  const QString readable = readableFileName();
  if ( readable.isEmpty() )
    return false;
  Database db;
  if ( !db.open( readable, false ) )
    return false;
  sqlite3_stmt *stmt = nullptr;
  // SQLite's own tables don't count: AUTOINCREMENT creates sqlite_sequence, which remains after
  // the last auxiliary table is dropped.
  if ( sqlite3_prepare_v2( db.db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", -1, &stmt, nullptr ) != SQLITE_OK )
    return false;
  const bool found = sqlite3_step( stmt ) == SQLITE_ROW;
  sqlite3_finalize( stmt );
  return found;
}
