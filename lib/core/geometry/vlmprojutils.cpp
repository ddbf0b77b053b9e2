/*
 * Gives access to PROJ contexts and to two SQLite databases, the read-only srs.db beside the
 * library and a per-user one. Each thread gets its own PROJ context, while database work from all
 * threads is serialized by sDbMutex. The system database is opened on first use and stays open;
 * the user database is opened and closed for each call, and created only by execUser(). Both query
 * paths share run() and bind().
 */
#include "vlmprojutils.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <dlfcn.h>
#include <proj.h>
#include <sqlite3.h>

namespace
{
  // Held as a thread_local, so the destructor frees the context when its thread ends. Objects
  // created with the context must be gone by then.
  struct ContextHolder
  {
    PJ_CONTEXT *ctx = nullptr;
    ~ContextHolder()
    {
      if ( ctx )
        proj_context_destroy( ctx );
    }
  };

  // Guards the two variables below and is held during each query or write. It is not recursive, so
  // code that runs under it must not call query() or execUser().
  QMutex sDbMutex;
  sqlite3 *sSystemDb = nullptr;
  bool sSystemDbTried = false;

  // SQLite numbers parameters from 1, hence i + 1. Null is tested only in the default branch: a
  // null QString binds NULL, but a null variant of a numeric type binds 0.
  void bind( sqlite3_stmt *stmt, const QVariantList &params )
  {
    for ( int i = 0; i < params.size(); ++i )
    {
      const QVariant &v = params.at( i );
      switch ( v.type() )
      {
        case QVariant::Int:
        case QVariant::LongLong:
        case QVariant::UInt:
        case QVariant::ULongLong:
        case QVariant::Bool:
          sqlite3_bind_int64( stmt, i + 1, v.toLongLong() );
          break;
        case QVariant::Double:
          sqlite3_bind_double( stmt, i + 1, v.toDouble() );
          break;
        default:
          if ( v.isNull() )
            sqlite3_bind_null( stmt, i + 1 );
          else
          {
            const QByteArray utf8 = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 is
            // destroyed before the statement is stepped.
            sqlite3_bind_text( stmt, i + 1, utf8.constData(), utf8.size(), SQLITE_TRANSIENT );
          }
      }
    }
  }

  // Failure to prepare gives an empty list, just like a query without matches. An error while
  // stepping ends the loop and returns the rows read so far.
  QList<QVariantList> run( sqlite3 *db, const QString &sql, const QVariantList &params )
  {
    QList<QVariantList> rows;
    if ( !db )
      return rows;
    sqlite3_stmt *stmt = nullptr;
    if ( sqlite3_prepare_v2( db, sql.toUtf8().constData(), -1, &stmt, nullptr ) != SQLITE_OK )
      return rows;
    bind( stmt, params );
    while ( sqlite3_step( stmt ) == SQLITE_ROW )
    {
      QVariantList row;
      const int n = sqlite3_column_count( stmt );
      for ( int c = 0; c < n; ++c )
      {
        switch ( sqlite3_column_type( stmt, c ) )
        {
          case SQLITE_INTEGER:
            row << QVariant( static_cast<qlonglong>( sqlite3_column_int64( stmt, c ) ) );
            break;
          case SQLITE_FLOAT:
            row << QVariant( sqlite3_column_double( stmt, c ) );
            break;
          case SQLITE_NULL:
            row << QVariant();
            break;
          default:
            row << QVariant( QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( stmt, c ) ) ) );
        }
      }
      rows << row;
    }
    sqlite3_finalize( stmt );
    return rows;
  }

  sqlite3 *openUserDb( bool create )
  {
    const QString path = VlmProjUtils::userDatabasePath();
    // Reading must not create the file: without one, the caller gets null and run() turns that
    // into no rows.
    if ( !create && !QFileInfo::exists( path ) )
      return nullptr;
    if ( create )
      QDir().mkpath( QFileInfo( path ).absolutePath() );
    sqlite3 *db = nullptr;
    const int flags = create ? ( SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE ) : SQLITE_OPEN_READONLY;
    if ( sqlite3_open_v2( path.toUtf8().constData(), &db, flags, nullptr ) != SQLITE_OK )
    {
      // SQLite can hand out a handle even when opening fails, and it has to be closed.
      sqlite3_close( db );
      return nullptr;
    }
    // Waits up to 2 seconds for a lock held by another process, which the mutex cannot cover.
    sqlite3_busy_timeout( db, 2000 );
    if ( create )
    {
      sqlite3_exec( db, "CREATE TABLE IF NOT EXISTS tbl_srs (srs_id INTEGER PRIMARY KEY, description TEXT NOT NULL, "
                        "parameters TEXT, wkt TEXT NOT NULL, is_geo INTEGER NOT NULL)", nullptr, nullptr, nullptr );
    }
    return db;
  }
}

// The context belongs to the calling thread and must not be passed to another one or destroyed by
// the caller.
PJ_CONTEXT *VlmProjUtils::context()
{
  thread_local ContextHolder holder;
  if ( !holder.ctx )
  {
    holder.ctx = proj_context_create();
    proj_log_level( holder.ctx, PJ_LOG_NONE );
  }
  return holder.ctx;
}

QString VlmProjUtils::srsDatabasePath()
{
  // srs.db sits beside the library, in the build tree and once installed
  Dl_info info;
  // dladdr() finds the binary that contains this function: loaded from /opt/x/lib, it gives
  // /opt/x/lib/srs.db. The fallback is relative to the working directory.
  if ( dladdr( reinterpret_cast<void *>( &VlmProjUtils::srsDatabasePath ), &info ) && info.dli_fname )
  {
    const QString dir = QFileInfo( QString::fromLocal8Bit( info.dli_fname ) ).absolutePath();
    return dir + QStringLiteral( "/srs.db" );
  }
  return QStringLiteral( "srs.db" );
}

QString VlmProjUtils::userDatabasePath()
{
  QString base = QStandardPaths::writableLocation( QStandardPaths::GenericDataLocation );
  if ( base.isEmpty() )
    base = QDir::homePath() + QStringLiteral( "/.local/share" );
  return base + QStringLiteral( "/velm/velm-user.db" );
}

QList<QVariantList> VlmProjUtils::query( const QString &sql, const QVariantList &params, bool userDb )
{
  QMutexLocker locker( &sDbMutex );
  if ( userDb )
  {
    sqlite3 *db = openUserDb( false );
    QList<QVariantList> rows = run( db, sql, params );
    sqlite3_close( db );
    return rows;
  }
  if ( !sSystemDbTried )
  {
    // Set before the attempt, so a failed open is not repeated: later system queries return no
    // rows until the process restarts.
    sSystemDbTried = true;
    if ( sqlite3_open_v2( srsDatabasePath().toUtf8().constData(), &sSystemDb, SQLITE_OPEN_READONLY, nullptr ) != SQLITE_OK )
    {
      sqlite3_close( sSystemDb );
      sSystemDb = nullptr;
    }
  }
  return run( sSystemDb, sql, params );
}

// Returns -1 on failure, otherwise the row id of the insert. Since the connection is new, a
// successful statement that inserts nothing gives 0. A statement that returns a row counts as a
// failure.
qint64 VlmProjUtils::execUser( const QString &sql, const QVariantList &params )
{
  QMutexLocker locker( &sDbMutex );
  sqlite3 *db = openUserDb( true );
  if ( !db )
    return -1;
  qint64 result = -1;
  sqlite3_stmt *stmt = nullptr;
  if ( sqlite3_prepare_v2( db, sql.toUtf8().constData(), -1, &stmt, nullptr ) == SQLITE_OK )
  {
    bind( stmt, params );
    if ( sqlite3_step( stmt ) == SQLITE_DONE )
      result = sqlite3_last_insert_rowid( db );
    sqlite3_finalize( stmt );
  }
  sqlite3_close( db );
  return result;
}

PJ *VlmProjUtils::createCrs( PJ_CONTEXT *ctx, const QString &definition )
{
  const QByteArray utf8 = definition.toUtf8();
  // A bracket marks WKT, which has its own parser. The caller owns the result and must check it
  // for null.
  if ( definition.contains( QLatin1Char( '[' ) ) )
    return proj_create_from_wkt( ctx, utf8.constData(), nullptr, nullptr, nullptr );
  // Without +type=crs PROJ reads a "+proj=..." string as an operation, not a CRS. So
  // "+proj=longlat" becomes "+proj=longlat +type=crs", while "EPSG:4326" goes through unchanged.
  if ( definition.startsWith( QLatin1Char( '+' ) ) && !definition.contains( QLatin1String( "+type=crs" ) ) )
    return proj_create( ctx, ( definition + QStringLiteral( " +type=crs" ) ).toUtf8().constData() );
  return proj_create( ctx, utf8.constData() );
}

QString VlmProjUtils::errorString( PJ_CONTEXT *ctx, int error )
{
  // PROJ can return null here, for instance when error is 0.
  const char *text = proj_context_errno_string( ctx, error );
  return text ? QString::fromUtf8( text ) : QStringLiteral( "unknown error" );
}
