// Builds the reference-system database srs.db from PROJ's proj.db.
//
// tbl_srs numbers every geodetic, projected and compound reference system of proj.db by
// (authority, code); EPSG:4326 (WGS 84) always gets the srs id 3452, the other systems
// count up from 1 and skip it. tbl_datum_transform numbers the transformations between
// reference systems the same way from 1. The ids depend only on the content of proj.db.
//
// Usage: velm_srsdbgen PROJ_DB OUTPUT_DB

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
  // The numbering loop in main both assigns this id and steps its counter over it, so the two uses
  // must stay on the same constant or the primary key of tbl_srs could collide.
  const long WGS84_SRS_ID = 3452;

  // Ends the process with status 1 and never returns, which is why callers carry on without an
  // else branch. The message is the connection's latest error, so call it directly after the
  // failing SQLite call; a null db prints an empty reason.
  void fail( sqlite3 *db, const char *what )
  {
    std::fprintf( stderr, "velm_srsdbgen: %s: %s\n", what, db ? sqlite3_errmsg( db ) : "" );
    std::exit( 1 );
  }

  // For statements that return no rows of interest and take no parameters; an error prints the SQL
  // as well and exits with status 1.
  void exec( sqlite3 *db, const std::string &sql )
  {
    char *err = nullptr;
    if ( sqlite3_exec( db, sql.c_str(), nullptr, nullptr, &err ) != SQLITE_OK )
    {
      std::fprintf( stderr, "velm_srsdbgen: %s\n  in: %s\n", err ? err : "?", sql.c_str() );
      std::exit( 1 );
    }
  }
}

// Everything is built in a temporary file beside the output and renamed at the end, so a run that
// fails earlier leaves an existing output as it was. Returns 0 on success, 2 for a wrong argument
// count and 1 for other failures.
int main( int argc, char **argv )
{
  if ( argc != 3 )
  {
    std::fprintf( stderr, "usage: velm_srsdbgen PROJ_DB OUTPUT_DB\n" );
    return 2;
  }
  const std::string projDb = argv[1];
  const std::string out = argv[2];
  const std::string tmp = out + ".tmp";
  // A leftover from an aborted run would be opened as an existing database, and CREATE TABLE would
  // then fail on its tables.
  std::remove( tmp.c_str() );

  sqlite3 *db = nullptr;
  if ( sqlite3_open( tmp.c_str(), &db ) != SQLITE_OK )
    fail( db, "cannot create the output database" );

  sqlite3_stmt *attach = nullptr;
  // The path is bound as a parameter, so a quote in it needs no escaping.
  if ( sqlite3_prepare_v2( db, "ATTACH DATABASE ? AS proj", -1, &attach, nullptr ) != SQLITE_OK )
    fail( db, "prepare" );
  sqlite3_bind_text( attach, 1, projDb.c_str(), -1, SQLITE_TRANSIENT );
  if ( sqlite3_step( attach ) != SQLITE_DONE )
    fail( db, "cannot attach proj.db" );
  sqlite3_finalize( attach );

  // One transaction spans all the inserts; otherwise each row would be committed on its own, which
  // is far slower.
  exec( db, "BEGIN" );
  exec( db, "CREATE TABLE tbl_srs (srs_id INTEGER PRIMARY KEY, description TEXT NOT NULL, auth_name TEXT NOT NULL, "
            "auth_id TEXT NOT NULL, is_geo INTEGER NOT NULL, deprecated INTEGER NOT NULL, UNIQUE (auth_name, auth_id))" );
  exec( db, "CREATE TABLE tbl_datum_transform (coord_op_id INTEGER PRIMARY KEY, auth_name TEXT NOT NULL, code TEXT NOT NULL, "
            "name TEXT, source_crs_auth_name TEXT, source_crs_code TEXT, target_crs_auth_name TEXT, target_crs_code TEXT, "
            "remarks TEXT, scope TEXT, accuracy REAL, deprecated INTEGER NOT NULL, UNIQUE (auth_name, code))" );
  exec( db, "CREATE INDEX idx_dt_src ON tbl_datum_transform (source_crs_auth_name, source_crs_code)" );
  exec( db, "CREATE TABLE tbl_meta (key TEXT PRIMARY KEY, value TEXT)" );

  // reference systems, in a fixed order
  {
    sqlite3_stmt *sel = nullptr;
    sqlite3_stmt *ins = nullptr;
    // The cast sorts numeric codes by value (2000 before 10000, which text order would reverse),
    // and the plain code breaks ties. The type test yields 1 or 0 for is_geo, so geocentric
    // systems get 0.
    if ( sqlite3_prepare_v2( db,
                             "SELECT auth_name, code, name, type IN ('geographic 2D', 'geographic 3D'), deprecated FROM proj.crs_view "
                             "WHERE type IN ('geographic 2D', 'geographic 3D', 'geocentric', 'projected', 'compound') "
                             "ORDER BY auth_name, CAST(code AS INTEGER), code", -1, &sel, nullptr ) != SQLITE_OK )
      fail( db, "prepare crs query" );
    if ( sqlite3_prepare_v2( db, "INSERT INTO tbl_srs VALUES (?, ?, ?, ?, ?, ?)", -1, &ins, nullptr ) != SQLITE_OK )
      fail( db, "prepare insert" );
    long next = 1;
    while ( sqlite3_step( sel ) == SQLITE_ROW )
    {
      const std::string auth = reinterpret_cast<const char *>( sqlite3_column_text( sel, 0 ) );
      const std::string code = reinterpret_cast<const char *>( sqlite3_column_text( sel, 1 ) );
      long id;
      if ( auth == "EPSG" && code == "4326" )
        id = WGS84_SRS_ID;
      else
      {
        // After id 3451 next is 3452, so it moves to 3453, which this row takes, leaving 3454 for
        // the following one.
        if ( next == WGS84_SRS_ID )
          ++next;
        id = next++;
      }
      sqlite3_bind_int64( ins, 1, id );
      sqlite3_bind_text( ins, 2, reinterpret_cast<const char *>( sqlite3_column_text( sel, 2 ) ), -1, SQLITE_TRANSIENT );
      sqlite3_bind_text( ins, 3, auth.c_str(), -1, SQLITE_TRANSIENT );
      sqlite3_bind_text( ins, 4, code.c_str(), -1, SQLITE_TRANSIENT );
      sqlite3_bind_int( ins, 5, sqlite3_column_int( sel, 3 ) );
      sqlite3_bind_int( ins, 6, sqlite3_column_int( sel, 4 ) );
      if ( sqlite3_step( ins ) != SQLITE_DONE )
        fail( db, "insert reference system" );
      // A stepped statement must be reset before it can be bound again; old bindings survive, but
      // all six are overwritten for each row.
      sqlite3_reset( ins );
    }
    // A statement still reading from proj would keep it locked and make the DETACH below fail.
    sqlite3_finalize( sel );
    sqlite3_finalize( ins );
  }

  // datum transforms
  exec( db,
        "INSERT INTO tbl_datum_transform (coord_op_id, auth_name, code, name, source_crs_auth_name, source_crs_code, "
        "target_crs_auth_name, target_crs_code, remarks, scope, accuracy, deprecated) "
        "SELECT ROW_NUMBER() OVER (ORDER BY o.auth_name, CAST(o.code AS INTEGER), o.code), o.auth_name, o.code, o.name, "
        "o.source_crs_auth_name, o.source_crs_code, o.target_crs_auth_name, o.target_crs_code, o.description, "
        "(SELECT s.scope FROM proj.usage u JOIN proj.scope s ON s.auth_name = u.scope_auth_name AND s.code = u.scope_code "
        "  WHERE u.object_table_name = o.table_name AND u.object_auth_name = o.auth_name AND u.object_code = o.code LIMIT 1), "
        "o.accuracy, o.deprecated "
        "FROM proj.coordinate_operation_view o "
        "ORDER BY o.auth_name, CAST(o.code AS INTEGER), o.code" );

  exec( db, "INSERT INTO tbl_meta SELECT 'proj.' || key, value FROM proj.metadata" );
  exec( db, "COMMIT" );
  // Has to follow COMMIT, as SQLite refuses to detach a database inside a transaction.
  exec( db, "DETACH DATABASE proj" );
  // Closed before the rename so that SQLite no longer holds the file under its temporary name.
  sqlite3_close( db );

  if ( std::rename( tmp.c_str(), out.c_str() ) != 0 )
  {
    std::perror( "velm_srsdbgen: rename" );
    return 1;
  }
  return 0;
}
