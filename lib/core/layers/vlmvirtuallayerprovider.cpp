#include "vlmvirtuallayerprovider.h"
#include "vlmfeaturereadcheck.h"
#include "vlmmessagelog.h"
#include "vlmvectorlayersnapshot.h"

#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmgeometry.h"
#include "vlmmemoryfeatureiterator.h"
#include "vlmpointxy.h"
#include "vlmproject.h"
#include "vlmvectorlayer.h"
#include "vlmextentaccumulator_p.h"

#include <QMutexLocker>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QUrl>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

namespace
{
  const char *MODULE_NAME = "velm_layer";

  QByteArray wkbOf( sqlite3_value *value )
  {
    if ( sqlite3_value_type( value ) != SQLITE_BLOB )
      return QByteArray();
    return QByteArray( static_cast<const char *>( sqlite3_value_blob( value ) ), sqlite3_value_bytes( value ) );
  }

  VlmGeometry geometryOf( sqlite3_value *value )
  {
    VlmGeometry g;
    const QByteArray wkb = wkbOf( value );
    if ( !wkb.isEmpty() )
      g.fromWkb( wkb );
    return g;
  }

  void resultGeometry( sqlite3_context *ctx, const VlmGeometry &g )
  {
    if ( g.isNull() )
    {
      sqlite3_result_null( ctx );
      return;
    }
    const QByteArray wkb = g.asWkb();
    sqlite3_result_blob( ctx, wkb.constData(), wkb.size(), SQLITE_TRANSIENT );
  }

  // --- spatial SQL functions over WKB blobs

  void fnGeomFromText( sqlite3_context *ctx, int, sqlite3_value **argv )
  {
    const char *text = reinterpret_cast<const char *>( sqlite3_value_text( argv[0] ) );
    resultGeometry( ctx, text ? VlmGeometry::fromWkt( QString::fromUtf8( text ) ) : VlmGeometry() );
  }

  void fnAsText( sqlite3_context *ctx, int, sqlite3_value **argv )
  {
    const VlmGeometry g = geometryOf( argv[0] );
    if ( g.isNull() )
    {
      sqlite3_result_null( ctx );
      return;
    }
    const QByteArray wkt = g.asWkt().toUtf8();
    sqlite3_result_text( ctx, wkt.constData(), wkt.size(), SQLITE_TRANSIENT );
  }

  void fnMakePoint( sqlite3_context *ctx, int, sqlite3_value **argv )
  {
    if ( sqlite3_value_type( argv[0] ) == SQLITE_NULL || sqlite3_value_type( argv[1] ) == SQLITE_NULL )
    {
      sqlite3_result_null( ctx );
      return;
    }
    resultGeometry( ctx, VlmGeometry::fromPointXY( VlmPointXY( sqlite3_value_double( argv[0] ), sqlite3_value_double( argv[1] ) ) ) );
  }

  template <bool( VlmGeometry::*Predicate )( const VlmGeometry & ) const>
  void fnPredicate( sqlite3_context *ctx, int, sqlite3_value **argv )
  {
    const VlmGeometry a = geometryOf( argv[0] );
    const VlmGeometry b = geometryOf( argv[1] );
    if ( a.isNull() || b.isNull() )
    {
      sqlite3_result_null( ctx );
      return;
    }
    sqlite3_result_int( ctx, ( a.*Predicate )( b ) ? 1 : 0 );
  }

  void fnDistance( sqlite3_context *ctx, int, sqlite3_value **argv )
  {
    const VlmGeometry a = geometryOf( argv[0] );
    const VlmGeometry b = geometryOf( argv[1] );
    if ( a.isNull() || b.isNull() )
      sqlite3_result_null( ctx );
    else
      sqlite3_result_double( ctx, a.distance( b ) );
  }

  void fnArea( sqlite3_context *ctx, int, sqlite3_value **argv )
  {
    const VlmGeometry g = geometryOf( argv[0] );
    if ( g.isNull() )
      sqlite3_result_null( ctx );
    else
      sqlite3_result_double( ctx, g.area() );
  }

  void fnLength( sqlite3_context *ctx, int, sqlite3_value **argv )
  {
    const VlmGeometry g = geometryOf( argv[0] );
    if ( g.isNull() )
      sqlite3_result_null( ctx );
    else
      sqlite3_result_double( ctx, g.length() );
  }

  void fnBuffer( sqlite3_context *ctx, int, sqlite3_value **argv )
  {
    const VlmGeometry g = geometryOf( argv[0] );
    resultGeometry( ctx, g.isNull() ? VlmGeometry() : g.buffer( sqlite3_value_double( argv[1] ), 8 ) );
  }

  void fnCentroid( sqlite3_context *ctx, int, sqlite3_value **argv )
  {
    const VlmGeometry g = geometryOf( argv[0] );
    resultGeometry( ctx, g.isNull() ? VlmGeometry() : g.centroid() );
  }

  void registerFunctions( sqlite3 *db )
  {
    struct Function
    {
      const char *name;
      int args;
      void ( *fn )( sqlite3_context *, int, sqlite3_value ** );
    };
    const Function functions[] =
    {
      { "st_geomfromtext", 1, fnGeomFromText },
      { "st_astext", 1, fnAsText },
      { "st_makepoint", 2, fnMakePoint },
      { "st_intersects", 2, fnPredicate<&VlmGeometry::intersects> },
      { "st_contains", 2, fnPredicate<&VlmGeometry::contains> },
      { "st_within", 2, fnPredicate<&VlmGeometry::within> },
      { "st_touches", 2, fnPredicate<&VlmGeometry::touches> },
      { "st_disjoint", 2, fnPredicate<&VlmGeometry::disjoint> },
      { "st_distance", 2, fnDistance },
      { "st_area", 1, fnArea },
      { "st_length", 1, fnLength },
      { "st_buffer", 2, fnBuffer },
      { "st_centroid", 1, fnCentroid },
    };
    for ( const Function &f : functions )
      sqlite3_create_function_v2( db, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, f.fn, nullptr, nullptr, nullptr );
  }

  // --- the virtual table module: one table per source layer

  // A value as SQLite holds it; a text or a BLOB is a span of the rows' byte store. A text
  // is followed by a NUL there; \a terminated says that it holds none itself, so that SQLite
  // can take it as a terminated string.
  struct Cell
  {
    qint8 type = SQLITE_NULL;
    bool terminated = false;
    int size = 0;
    union
    {
      qint64 i = 0;
      double d;
      qint64 offset;
    };
  };

  void appendBytes( Cell &cell, std::string &store, const QByteArray &bytes )
  {
    cell.offset = static_cast<qint64>( store.size() );
    cell.size = bytes.size();
    store.append( bytes.constData(), static_cast<size_t>( bytes.size() ) );
  }

  void appendText( Cell &cell, std::string &store, const QByteArray &bytes )
  {
    appendBytes( cell, store, bytes );
    store.push_back( '\0' );
    cell.terminated = !std::memchr( bytes.constData(), 0, static_cast<size_t>( bytes.size() ) );
  }

  // A text in UTF-8: an ASCII text (most attribute values) is written without a conversion.
  void appendText( Cell &cell, std::string &store, const QString &text )
  {
    const ushort *u = text.utf16();
    const int n = text.size();
    ushort high = 0;
    for ( int i = 0; i < n; ++i )
      high |= u[i];
    if ( high >= 0x80 )
    {
      appendText( cell, store, text.toUtf8() );
      return;
    }
    cell.offset = static_cast<qint64>( store.size() );
    cell.size = n;
    bool nul = false;
    for ( int i = 0; i < n; ++i )
    {
      store.push_back( static_cast<char>( u[i] ) );
      nul = nul || !u[i];
    }
    store.push_back( '\0' );
    cell.terminated = !nul;
  }

  Cell cellOf( const QVariant &v, std::string &store )
  {
    Cell c;
    if ( !v.isValid() || v.isNull() )
      return c;
    switch ( v.type() )
    {
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
      case QVariant::Bool:
        c.type = SQLITE_INTEGER;
        c.i = v.toLongLong();
        break;
      case QVariant::Double:
        c.type = SQLITE_FLOAT;
        c.d = v.toDouble();
        break;
      case QVariant::ByteArray:
        c.type = SQLITE_BLOB;
        appendBytes( c, store, v.toByteArray() );
        break;
      case QVariant::String:
        c.type = SQLITE_TEXT;
        appendText( c, store, *static_cast<const QString *>( v.constData() ) );
        break;
      default:
        c.type = SQLITE_TEXT;
        appendText( c, store, v.toString().toUtf8() );
        break;
    }
    return c;
  }

  // The bytes of texts and BLOBs are handed to SQLite without a copy: the store they are in
  // is kept until the statement that reads them is finished (SourceTable::rows).
  void resultValue( sqlite3_context *ctx, const Cell &v, const std::string &store )
  {
    switch ( v.type )
    {
      case SQLITE_INTEGER:
        sqlite3_result_int64( ctx, v.i );
        break;
      case SQLITE_FLOAT:
        sqlite3_result_double( ctx, v.d );
        break;
      case SQLITE_TEXT:
        // a terminated text is given as such: reading it as a C string then copies nothing
        sqlite3_result_text( ctx, store.data() + v.offset, v.terminated ? -1 : v.size, SQLITE_STATIC );
        break;
      case SQLITE_BLOB:
        sqlite3_result_blob( ctx, store.data() + v.offset, v.size, SQLITE_STATIC );
        break;
      default:
        sqlite3_result_null( ctx );
        break;
    }
  }

  // Whether \a text reads as a decimal number as SQLite's numeric affinity reads one
  // (surrounding spaces allowed; no hexadecimal, no infinity or NaN words).
  bool numericText( const char *text, int size, double &value )
  {
    int b = 0, e = size;
    auto space = []( char c ) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    while ( b < e && space( text[b] ) )
      ++b;
    while ( e > b && space( text[e - 1] ) )
      --e;
    int p = b;
    if ( p < e && ( text[p] == '+' || text[p] == '-' ) )
      ++p;
    int digits = 0;
    while ( p < e && text[p] >= '0' && text[p] <= '9' )
      ++p, ++digits;
    if ( p < e && text[p] == '.' )
    {
      ++p;
      while ( p < e && text[p] >= '0' && text[p] <= '9' )
        ++p, ++digits;
    }
    if ( !digits )
      return false;
    if ( p < e && ( text[p] == 'e' || text[p] == 'E' ) )
    {
      ++p;
      if ( p < e && ( text[p] == '+' || text[p] == '-' ) )
        ++p;
      int expDigits = 0;
      while ( p < e && text[p] >= '0' && text[p] <= '9' )
        ++p, ++expDigits;
      if ( !expDigits )
        return false;
    }
    if ( p != e )
      return false;
    // from_chars reads as Qt does, in any locale; it takes no plus sign
    const char *first = text + b + ( text[b] == '+' ? 1 : 0 );
    const std::from_chars_result read = std::from_chars( first, text + e, value );
    if ( read.ec == std::errc() && read.ptr == text + e )
      return true;
    // beyond the range of a double: infinite numbers are numbers
    bool ok = false;
    value = QByteArray( text + b, e - b ).toDouble( &ok );
    return ok || std::isinf( value );
  }

  /**
   * The look-up key of a value: two values that SQLite can find equal (under any affinity, with
   * the BINARY collation) have the same key. Numbers and texts that read as numbers share one
   * key per numeric value, so a key finds a superset of the equal values; SQLite tests each
   * candidate itself. The bytes of a text or BLOB key are the value's own: in the rows' store
   * for the keys of an index, in SQLite's value for the key looked up.
   */
  struct LookupKey
  {
    char kind = 0;  // 'n' a number, 't' a text that reads as no number, 'b' a BLOB, 'z' NULL
    int size = 0;
    double number = 0;
    const char *bytes = nullptr;

    bool operator==( const LookupKey &other ) const
    {
      if ( kind != other.kind )
        return false;
      if ( kind == 'n' )
        return number == other.number;
      if ( kind == 'z' )
        return true;
      return size == other.size && ( size == 0 || std::memcmp( bytes, other.bytes, static_cast<size_t>( size ) ) == 0 );
    }
  };

  struct LookupKeyHash
  {
    size_t operator()( const LookupKey &key ) const
    {
      if ( key.kind == 'n' )
      {
        quint64 bits = 0;
        std::memcpy( &bits, &key.number, sizeof( bits ) );
        return std::hash<quint64>()( bits );
      }
      if ( key.kind == 'z' )
        return 0;
      return std::hash<std::string_view>()( std::string_view( key.bytes, static_cast<size_t>( key.size ) ) ) ^ static_cast<size_t>( key.kind );
    }
  };

  using LookupIndex = std::unordered_map<LookupKey, QVector<int>, LookupKeyHash>;

  // The key of a value; false for a NULL, which has none.
  bool lookupKey( int type, qint64 i, double d, const char *bytes, int size, LookupKey &key )
  {
    double number = 0;
    switch ( type )
    {
      case SQLITE_INTEGER:
        number = static_cast<double>( i );
        break;
      case SQLITE_FLOAT:
        number = d;
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB:
        if ( type == SQLITE_BLOB || !numericText( bytes, size, number ) )
        {
          key.kind = type == SQLITE_TEXT ? 't' : 'b';
          key.bytes = bytes;
          key.size = size;
          return true;
        }
        break;
      default:
        return false;
    }
    key.kind = 'n';
    key.number = number == 0 ? 0 : number;  // -0.0 and 0.0 are equal
    return true;
  }

  bool lookupKey( const Cell &v, const std::string &store, LookupKey &key )
  {
    if ( v.type == SQLITE_TEXT || v.type == SQLITE_BLOB )
      return lookupKey( v.type, 0, 0, store.data() + v.offset, v.size, key );
    return lookupKey( v.type, v.type == SQLITE_INTEGER ? v.i : 0, v.type == SQLITE_FLOAT ? v.d : 0, nullptr, 0, key );
  }

  bool lookupKey( sqlite3_value *v, LookupKey &key )
  {
    const int type = sqlite3_value_type( v );
    if ( type == SQLITE_TEXT || type == SQLITE_BLOB )
    {
      // the bytes as they are, without a terminating NUL added by a copy
      const char *bytes = static_cast<const char *>( sqlite3_value_blob( v ) );
      const int size = sqlite3_value_bytes( v );
      return lookupKey( type, 0, 0, bytes ? bytes : "", size, key );
    }
    return lookupKey( type, sqlite3_value_int64( v ), sqlite3_value_double( v ), nullptr, 0, key );
  }

  struct LayerTable
  {
    sqlite3_vtab base;
    VlmVirtualLayerProvider *provider = nullptr;
    QString key;
    VlmFields fields;
    bool hasGeometry = false;
    // the number of features the planner is told a scan reads
    double estimatedRows = 1000000;
  };

  // How a cursor reads its rows, chosen by layerBestIndex.
  enum Plan
  {
    PlanScan = 0,
    PlanRowid = 1,
    PlanColumn = 2,
  };

} // namespace

/**
 * The rows of a source layer read for one statement: per row its feature id and a cell per
 * column (the fields, then the geometry), the columns the statement uses filled. Every
 * cursor of the statement over the table reads these rows, which are read once: the inner
 * table of a join (or of a correlated sub-query) is filtered once per row of the outer one,
 * and a self-join reads its layer once. Look-ups by row id or by a column's value go through
 * hash indexes made when first needed, once per column. The next statement reads the layers
 * again, as they are then.
 */
struct VlmVirtualLayerProvider::SourceRows
{
  quint64 columns = 0;
  int width = 0;
  std::vector<VlmFeatureId> fids;
  std::vector<Cell> cells;
  std::string store;
  QHash<VlmFeatureId, int> byFid;
  bool fidIndexed = false;
  // by column; the map keeps its entries in place as others are added (cursors point into them)
  std::unordered_map<int, LookupIndex> indexes;

  const Cell &cell( int row, int column ) const { return cells[static_cast<size_t>( row ) * width + column]; }
};

namespace
{
  using SourceRows = VlmVirtualLayerProvider::SourceRows;

  struct LayerCursor
  {
    sqlite3_vtab_cursor base;
    std::shared_ptr<SourceRows> rows;
    // the rows of the current filter: every row, or the listed ones
    const QVector<int> *list = nullptr;
    QVector<int> single;
    int position = 0;
    bool all = false;

    int count() const { return all ? static_cast<int>( rows->fids.size() ) : ( list ? list->size() : 0 ); }
    int row() const { return all ? position : list->at( position ); }
  };

  QString sqlType( QVariant::Type type )
  {
    switch ( type )
    {
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
      case QVariant::Bool:
        return QStringLiteral( "INTEGER" );
      case QVariant::Double:
        return QStringLiteral( "REAL" );
      case QVariant::ByteArray:
        return QStringLiteral( "BLOB" );
      default:
        return QStringLiteral( "TEXT" );
    }
  }

  void setTableError( sqlite3_vtab *vtab, const QString &message )
  {
    sqlite3_free( vtab->zErrMsg );
    vtab->zErrMsg = sqlite3_mprintf( "%s", message.toUtf8().constData() );
  }

  // \a name, or \a name with "_2", "_3" ... appended when a name in \a taken (ignoring case) has it.
  QString uniqueName( const QString &name, QSet<QString> &taken )
  {
    QString candidate = name;
    for ( int n = 2; taken.contains( candidate.toLower() ); ++n )
      candidate = QStringLiteral( "%1_%2" ).arg( name ).arg( n );
    taken.insert( candidate.toLower() );
    return candidate;
  }

  int layerConnect( sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **vtab, char **err )
  {
    VlmVirtualLayerProvider *provider = static_cast<VlmVirtualLayerProvider *>( aux );
    if ( argc < 4 )
    {
      *err = sqlite3_mprintf( "a layer table needs its layer key" );
      return SQLITE_ERROR;
    }
    const QString key = QString::fromUtf8( argv[3] );
    const auto it = provider->mSourceTables.constFind( key );
    if ( it == provider->mSourceTables.constEnd() || !it->available() )
    {
      *err = sqlite3_mprintf( "the source layer of the table is not available" );
      return SQLITE_ERROR;
    }
    const VlmVirtualLayerProvider::SourceTable &layer = *it;
    std::unique_ptr<LayerTable> table( new LayerTable() );
    table->provider = provider;
    table->key = key;
    table->fields = layer.fields();
    table->hasGeometry = layer.isSpatial();
    const long long count = layer.featureCount();
    if ( count >= 0 )
      table->estimatedRows = std::max( 1.0, static_cast<double>( count ) );

    // the names come from the layer: quoted, so that any field name is a column name; a name
    // that repeats, and the geometry column's when an attribute has it, are made unique
    QSet<QString> taken;
    QStringList columns;
    for ( int i = 0; i < table->fields.count(); ++i )
      columns << VlmVirtualLayerProvider::quotedIdentifier( uniqueName( table->fields.at( i ).name(), taken ) )
              + QLatin1Char( ' ' ) + sqlType( table->fields.at( i ).type() );
    if ( table->hasGeometry )
    {
      const long long srid = layer.crs().postgisSrid();
      provider->mSridCrs.insert( srid, layer.crs() );
      columns << QStringLiteral( "%1 GEOMETRY(%2,%3)" ).arg( VlmVirtualLayerProvider::quotedIdentifier( uniqueName( QStringLiteral( "geometry" ), taken ) ) )
              .arg( static_cast<int>( layer.wkbType() ) ).arg( srid );
    }
    const QByteArray schema = QStringLiteral( "CREATE TABLE x(%1)" ).arg( columns.join( QStringLiteral( ", " ) ) ).toUtf8();
    const bool authorizeAll = provider->mAuthorizeAll;
    provider->mAuthorizeAll = true;
    const int rc = sqlite3_declare_vtab( db, schema.constData() );
    provider->mAuthorizeAll = authorizeAll;
    if ( rc != SQLITE_OK )
    {
      *err = sqlite3_mprintf( "%s", sqlite3_errmsg( db ) );
      return rc;
    }
    *vtab = &table.release()->base;
    return SQLITE_OK;
  }

  int layerDisconnect( sqlite3_vtab *vtab )
  {
    delete reinterpret_cast<LayerTable *>( vtab );
    return SQLITE_OK;
  }

  int layerBestIndex( sqlite3_vtab *vtab, sqlite3_index_info *info )
  {
    LayerTable *table = reinterpret_cast<LayerTable *>( vtab );
    const double rows = table->estimatedRows;
    int plan = PlanScan;
    int planColumn = -1;
    int planConstraint = -1;
    // "a IS b" is an equality under which NULL matches NULL; "=" is taken before it
    bool planIs = false;
    for ( int i = 0; i < info->nConstraint; ++i )
    {
      const auto &c = info->aConstraint[i];
      const bool is = c.op == SQLITE_INDEX_CONSTRAINT_IS;
      if ( !c.usable || ( c.op != SQLITE_INDEX_CONSTRAINT_EQ && !is ) )
        continue;
      if ( c.iColumn == -1 )
      {
        // a row id is never NULL: both find the row of the id
        plan = PlanRowid;
        planConstraint = i;
        planColumn = -1;
        planIs = false;
        break;
      }
      // a look-up by an attribute's value; the keys follow the BINARY collation only
      const char *collation = sqlite3_vtab_collation( info, i );
      if ( ( plan == PlanScan || ( planIs && !is ) ) && c.iColumn >= 0 && c.iColumn < table->fields.count() + ( table->hasGeometry ? 1 : 0 )
           && ( !collation || sqlite3_stricmp( collation, "BINARY" ) == 0 ) )
      {
        plan = PlanColumn;
        planColumn = c.iColumn;
        planConstraint = i;
        planIs = is;
      }
    }
    if ( planConstraint >= 0 )
    {
      // SQLite tests the constraint again on each row: the look-up may give more rows than match
      info->aConstraintUsage[planConstraint].argvIndex = 1;
      info->aConstraintUsage[planConstraint].omit = 0;
    }
    info->idxNum = plan;
    info->idxStr = sqlite3_mprintf( "%llx:%d:%d", static_cast<unsigned long long>( info->colUsed ), planColumn, planIs ? 1 : 0 );
    info->needToFreeIdxStr = 1;
    switch ( plan )
    {
      case PlanRowid:
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        break;
      case PlanColumn:
        info->estimatedCost = 2 + std::log2( rows + 1 );
        info->estimatedRows = 10;
        break;
      default:
        info->estimatedCost = rows;
        info->estimatedRows = static_cast<sqlite3_int64>( rows );
        break;
    }
    return SQLITE_OK;
  }

  int layerOpen( sqlite3_vtab *, sqlite3_vtab_cursor **cursor )
  {
    LayerCursor *c = new LayerCursor();
    *cursor = &c->base;
    return SQLITE_OK;
  }

  int layerClose( sqlite3_vtab_cursor *cursor )
  {
    delete reinterpret_cast<LayerCursor *>( cursor );
    return SQLITE_OK;
  }

  bool columnUsed( quint64 mask, int column )
  {
    return column >= 63 ? ( mask & ( 1ULL << 63 ) ) : ( mask & ( 1ULL << column ) );
  }

  // Reads the source layer's features into \a c: the columns \a mask names, the geometry
  // only when it is used.
  bool loadRows( SourceRows *c, LayerTable *table, const VlmVirtualLayerProvider::SourceTable &layer, quint64 mask, QString &error )
  {
    const int fieldCount = table->fields.count();
    VlmFeatureRequest request;
    VlmAttributeList attributes;
    for ( int i = 0; i < fieldCount; ++i )
    {
      if ( columnUsed( mask, i ) )
        attributes << i;
    }
    request.setSubsetOfAttributes( attributes );
    const bool geometryUsed = table->hasGeometry && columnUsed( mask, fieldCount );
    if ( !geometryUsed )
      request.setFlags( request.flags() | VlmFeatureRequest::NoGeometry );
    c->width = fieldCount + 1;
    if ( table->estimatedRows * c->width < ( 1 << 22 ) )
    {
      c->fids.reserve( static_cast<size_t>( table->estimatedRows ) );
      c->cells.reserve( static_cast<size_t>( table->estimatedRows ) * c->width );
    }
    VlmFeatureIterator it = layer.getFeatures( request );
    VlmFeature f;
    while ( it.nextFeature( f ) )
    {
      if ( table->provider->mCancelRequested.load() )
        return false;
      c->fids.push_back( f.id() );
      const size_t first = c->cells.size();
      c->cells.resize( first + c->width );
      const VlmAttributes values = f.attributes();
      for ( int i : std::as_const( attributes ) )
      {
        if ( i < values.size() )
          c->cells[first + i] = cellOf( values.at( i ), c->store );
      }
      if ( geometryUsed && f.hasGeometry() )
      {
        Cell &g = c->cells[first + fieldCount];
        g.type = SQLITE_BLOB;
        appendBytes( g, c->store, f.geometry().asWkb() );
      }
    }
    // the rows that could be read are not the source layer's table: the statement fails with the reason
    error = VlmFeatureReadCheck::failure( it, layer.name );
    if ( !error.isEmpty() )
      return false;
    c->columns = mask;
    return true;
  }

  int layerFilter( sqlite3_vtab_cursor *cursor, int idxNum, const char *idxStr, int argc, sqlite3_value **argv )
  {
    LayerCursor *c = reinterpret_cast<LayerCursor *>( cursor );
    LayerTable *table = reinterpret_cast<LayerTable *>( cursor->pVtab );
    c->list = nullptr;
    c->all = false;
    c->position = 0;
    c->rows.reset();
    unsigned long long mask = ~0ULL;
    int planColumn = -1;
    bool planIs = false;
    if ( idxStr )
    {
      char *end = nullptr;
      mask = std::strtoull( idxStr, &end, 16 );
      if ( end && *end == ':' )
        planColumn = static_cast<int>( std::strtol( end + 1, &end, 10 ) );
      if ( end && *end == ':' )
        planIs = std::strtol( end + 1, nullptr, 10 ) != 0;
    }
    const auto it = table->provider->mSourceTables.constFind( table->key );
    if ( it == table->provider->mSourceTables.constEnd() || !it->available() )
    {
      setTableError( cursor->pVtab, QStringLiteral( "The source layer %1 no longer exists" ).arg( it == table->provider->mSourceTables.constEnd() ? table->key : it->name ) );
      return SQLITE_ERROR;
    }
    if ( !it->rows || ( it->rows->columns & mask ) != mask )
    {
      // read once per statement, with every column that a cursor of it has asked for
      std::shared_ptr<SourceRows> rows = std::make_shared<SourceRows>();
      QString error;
      if ( !loadRows( rows.get(), table, *it, mask | ( it->rows ? it->rows->columns : 0 ), error ) )
      {
        if ( error.isEmpty() )
          return SQLITE_INTERRUPT;
        setTableError( cursor->pVtab, error );
        return SQLITE_ERROR;
      }
      if ( it->rows )
        it->retired.push_back( it->rows );
      it->rows = rows;
      ++table->provider->mSourceRowsGeneration;
    }
    c->rows = it->rows;
    SourceRows *rows = c->rows.get();
    if ( idxNum == PlanScan || argc < 1 )
    {
      c->all = true;
      return SQLITE_OK;
    }
    LookupKey key;
    if ( !lookupKey( argv[0], key ) )
    {
      if ( !planIs || idxNum != PlanColumn )
        return SQLITE_OK;  // "= NULL" matches nothing
      key.kind = 'z';  // "IS NULL": the rows that hold NULL
    }
    if ( idxNum == PlanRowid )
    {
      if ( !rows->fidIndexed )
      {
        rows->byFid.reserve( static_cast<int>( rows->fids.size() ) );
        for ( int i = 0; i < static_cast<int>( rows->fids.size() ); ++i )
          rows->byFid.insert( rows->fids[i], i );
        rows->fidIndexed = true;
      }
      c->single.clear();
      const double number = key.number;
      if ( key.kind == 'n' )
      {
        if ( std::nearbyint( number ) == number && std::fabs( number ) < 9.2e18 )
        {
          const auto found = rows->byFid.constFind( static_cast<VlmFeatureId>( number ) );
          if ( found != rows->byFid.constEnd() )
            c->single << found.value();
        }
      }
      c->list = &c->single;
      return SQLITE_OK;
    }
    if ( planColumn < 0 || planColumn >= rows->width || !columnUsed( rows->columns, planColumn ) )
    {
      c->all = true;
      return SQLITE_OK;
    }
    auto index = rows->indexes.find( planColumn );
    if ( index == rows->indexes.end() )
    {
      LookupIndex made;
      LookupKey rowKey;
      for ( int i = 0; i < static_cast<int>( rows->fids.size() ); ++i )
      {
        if ( !lookupKey( rows->cell( i, planColumn ), rows->store, rowKey ) )
          rowKey = LookupKey{ 'z', 0, 0, nullptr };  // NULL, found by "IS NULL" only
        made[rowKey].append( i );
      }
      index = rows->indexes.emplace( planColumn, std::move( made ) ).first;
    }
    const auto found = index->second.find( key );
    if ( found != index->second.end() )
      c->list = &found->second;
    return SQLITE_OK;
  }

  int layerNext( sqlite3_vtab_cursor *cursor )
  {
    ++reinterpret_cast<LayerCursor *>( cursor )->position;
    return SQLITE_OK;
  }

  int layerEof( sqlite3_vtab_cursor *cursor )
  {
    const LayerCursor *c = reinterpret_cast<LayerCursor *>( cursor );
    return c->position >= c->count() ? 1 : 0;
  }

  int layerColumn( sqlite3_vtab_cursor *cursor, sqlite3_context *ctx, int column )
  {
    const LayerCursor *c = reinterpret_cast<LayerCursor *>( cursor );
    if ( column < 0 || column >= c->rows->width )
      sqlite3_result_null( ctx );
    else
      resultValue( ctx, c->rows->cell( c->row(), column ), c->rows->store );
    return SQLITE_OK;
  }

  int layerRowid( sqlite3_vtab_cursor *cursor, sqlite3_int64 *rowid )
  {
    const LayerCursor *c = reinterpret_cast<LayerCursor *>( cursor );
    *rowid = c->rows->fids[static_cast<size_t>( c->row() )];
    return SQLITE_OK;
  }

  sqlite3_module layerModule()
  {
    sqlite3_module m = {};
    m.iVersion = 1;
    m.xCreate = layerConnect;
    m.xConnect = layerConnect;
    m.xBestIndex = layerBestIndex;
    m.xDisconnect = layerDisconnect;
    m.xDestroy = layerDisconnect;
    m.xOpen = layerOpen;
    m.xClose = layerClose;
    m.xFilter = layerFilter;
    m.xNext = layerNext;
    m.xEof = layerEof;
    m.xColumn = layerColumn;
    m.xRowid = layerRowid;
    return m;
  }

  const sqlite3_module LAYER_MODULE = layerModule();

  // The declared type of a geometry column: "GEOMETRY(type,srid)".
  bool parseGeometryDeclType( const QString &declType, VlmWkbTypes::Type &type, long long &srid )
  {
    if ( !declType.startsWith( QLatin1String( "GEOMETRY" ), Qt::CaseInsensitive ) )
      return false;
    const int open = declType.indexOf( QLatin1Char( '(' ) );
    const int close = declType.lastIndexOf( QLatin1Char( ')' ) );
    if ( open > 0 && close > open )
    {
      const QStringList parts = declType.mid( open + 1, close - open - 1 ).split( QLatin1Char( ',' ) );
      if ( parts.size() == 2 )
      {
        type = static_cast<VlmWkbTypes::Type>( parts.at( 0 ).trimmed().toInt() );
        srid = parts.at( 1 ).trimmed().toLongLong();
      }
    }
    return true;
  }

  QVariant::Type typeOfDecl( const QString &declType, bool &known )
  {
    known = true;
    const QString t = declType.toUpper();
    if ( t.contains( QLatin1String( "INT" ) ) )
      return QVariant::LongLong;
    if ( t.contains( QLatin1String( "REAL" ) ) || t.contains( QLatin1String( "FLOA" ) ) || t.contains( QLatin1String( "DOUB" ) ) )
      return QVariant::Double;
    if ( t.contains( QLatin1String( "CHAR" ) ) || t.contains( QLatin1String( "TEXT" ) ) || t.contains( QLatin1String( "CLOB" ) ) )
      return QVariant::String;
    if ( t == QLatin1String( "BLOB" ) )
      return QVariant::ByteArray;
    known = false;
    return QVariant::String;
  }

  QString typeNameOf( QVariant::Type type )
  {
    switch ( type )
    {
      case QVariant::LongLong:
        return QStringLiteral( "int" );
      case QVariant::Double:
        return QStringLiteral( "real" );
      case QVariant::ByteArray:
        return QStringLiteral( "blob" );
      default:
        return QStringLiteral( "text" );
    }
  }

  // A real as text that reads back as the same number (SQLite's own text form keeps 15 digits).
  QString realText( double d )
  {
    QString text = QString::number( d, 'g', QLocale::FloatingPointShortest );
    if ( std::isfinite( d ) && !text.contains( QLatin1Char( '.' ) ) && !text.contains( QLatin1Char( 'e' ) ) )
      text += QLatin1String( ".0" );
    return text;
  }

  /**
   * The bytes of a text or BLOB value as SQLite holds them, without the terminating NUL that
   * reading it as a C string may add (by a copy). An empty value gives an empty span with a
   * pointer that is not null. The values are the columns of the current row
   * (sqlite3_column_value), read by the thread that steps the statement.
   */
  const char *valueBytes( sqlite3_value *value, int &size )
  {
    const char *bytes = static_cast<const char *>( sqlite3_value_blob( value ) );
    size = sqlite3_value_bytes( value );
    return bytes ? bytes : "";
  }

  QString valueText( sqlite3_value *value )
  {
    switch ( sqlite3_value_type( value ) )
    {
      case SQLITE_NULL:
        return QString();
      case SQLITE_INTEGER:
        return QString::number( sqlite3_value_int64( value ) );
      case SQLITE_FLOAT:
        return realText( sqlite3_value_double( value ) );
      default:
      {
        int size = 0;
        const char *bytes = valueBytes( value, size );
        return QString::fromUtf8( bytes, size );
      }
    }
  }

  /**
   * Where the bytes of the rows the statement's tables read are: bytes there stay in place,
   * unchanged, until the statement is finished. Taken again when rows were read.
   */
  struct SourceSpans
  {
    explicit SourceSpans( const VlmVirtualLayerProvider *provider ) : provider( provider ) {}

    bool contains( const char *bytes )
    {
      if ( !taken || generation != provider->mSourceRowsGeneration )
      {
        taken = true;
        spans.clear();
        const auto add = [this]( const std::shared_ptr<SourceRows> &rows )
        {
          const quintptr begin = reinterpret_cast<quintptr>( rows->store.data() );
          spans.emplace_back( begin, begin + rows->store.size() );
        };
        for ( const VlmVirtualLayerProvider::SourceTable &table : provider->mSourceTables )
        {
          if ( table.rows )
            add( table.rows );
          for ( const std::shared_ptr<SourceRows> &rows : table.retired )
            add( rows );
        }
        generation = provider->mSourceRowsGeneration;
      }
      const quintptr p = reinterpret_cast<quintptr>( bytes );
      for ( const auto &span : spans )
      {
        if ( p >= span.first && p < span.second )
          return true;
      }
      return false;
    }

    const VlmVirtualLayerProvider *provider;
    bool taken = false;
    unsigned generation = 0;
    std::vector<std::pair<quintptr, quintptr>> spans;
  };

  /**
   * The texts of a column shared between the rows that hold them, so that a value that comes
   * back in many rows (the rows of a join, a category) is one string instead of one per row:
   * the texts of the source layers' rows by where they are (one string per source value), and
   * the last computed text by its bytes.
   */
  struct TextCache
  {
    struct Shared
    {
      int size = 0;
      QVariant value;
    };
    std::unordered_map<const char *, Shared> bySource;
    std::string bytes;
    QVariant value;
  };

  QVariant valueOf( sqlite3_value *value, QVariant::Type type );

  QVariant cachedTextOf( sqlite3_value *value, TextCache &cache, SourceSpans &sources )
  {
    if ( sqlite3_value_type( value ) != SQLITE_TEXT )
      return valueOf( value, QVariant::String );
    int size = 0;
    const char *text = valueBytes( value, size );
    if ( size > 0 && sources.contains( text ) )
    {
      TextCache::Shared &shared = cache.bySource[text];
      if ( !shared.value.isValid() )
      {
        shared.size = size;
        shared.value = QVariant( QString::fromUtf8( text, size ) );
      }
      if ( shared.size == size )
        return shared.value;
    }
    if ( cache.value.isValid() && cache.bytes.size() == static_cast<size_t>( size ) && std::memcmp( cache.bytes.data(), text, static_cast<size_t>( size ) ) == 0 )
      return cache.value;
    cache.bytes.assign( text, static_cast<size_t>( size ) );
    cache.value = QVariant( QString::fromUtf8( text, size ) );
    return cache.value;
  }

  QVariant valueOf( sqlite3_value *value, QVariant::Type type )
  {
    const int storage = sqlite3_value_type( value );
    if ( storage == SQLITE_NULL )
      return QVariant( type );
    switch ( type )
    {
      case QVariant::LongLong:
        if ( storage == SQLITE_INTEGER )
          return QVariant( static_cast<qlonglong>( sqlite3_value_int64( value ) ) );
        break;
      case QVariant::Double:
        if ( storage == SQLITE_INTEGER || storage == SQLITE_FLOAT )
          return QVariant( sqlite3_value_double( value ) );
        break;
      case QVariant::ByteArray:
        if ( storage == SQLITE_BLOB )
        {
          int size = 0;
          const char *bytes = valueBytes( value, size );
          return QVariant( QByteArray( bytes, size ) );
        }
        return QVariant( valueText( value ).toUtf8() );
      case QVariant::String:
        return QVariant( valueText( value ) );
      default:
        break;
    }
    // a value of another storage class than the field's (a declared field, or rows that
    // changed since the types were taken): converted as a text
    QVariant v( valueText( value ) );
    if ( !v.convert( type ) )
      return QVariant( type );
    return v;
  }

  // The type of a column taken from every row's value.
  struct ColumnSeen
  {
    bool integer = false;
    bool real = false;
    bool text = false;
    bool blob = false;
    bool integerBeyondDouble = false;
    // for a geometry candidate: every non-NULL value reads as WKB, and the types read
    bool allGeometry = true;
    bool anyGeometry = false;
    QSet<int> geometryTypes;
  };

  VlmWkbTypes::Type combinedGeometryType( const QSet<int> &types )
  {
    if ( types.isEmpty() )
      return VlmWkbTypes::Unknown;
    bool z = false, m = false;
    QSet<int> flat;
    QSet<int> multi;
    for ( int t : types )
    {
      const VlmWkbTypes::Type type = static_cast<VlmWkbTypes::Type>( t );
      z = z || VlmWkbTypes::hasZ( type );
      m = m || VlmWkbTypes::hasM( type );
      flat.insert( VlmWkbTypes::flatType( type ) );
      multi.insert( VlmWkbTypes::multiType( VlmWkbTypes::flatType( type ) ) );
    }
    VlmWkbTypes::Type result = VlmWkbTypes::GeometryCollection;
    if ( flat.size() == 1 )
      result = static_cast<VlmWkbTypes::Type>( *flat.constBegin() );
    else if ( multi.size() == 1 )
      result = static_cast<VlmWkbTypes::Type>( *multi.constBegin() );
    return VlmWkbTypes::zmType( result, z, m );
  }

  // A statement of the provider; once it is finalized, the rows its tables read are dropped.
  struct Statement
  {
    explicit Statement( const VlmVirtualLayerProvider *provider ) : provider( provider ) {}
    ~Statement()
    {
      sqlite3_finalize( stmt );
      provider->releaseSourceRows();
    }
    Statement( const Statement & ) = delete;
    Statement &operator=( const Statement & ) = delete;
    const VlmVirtualLayerProvider *provider;
    sqlite3_stmt *stmt = nullptr;
  };

  QString actionName( int action )
  {
    switch ( action )
    {
      case SQLITE_INSERT: return QStringLiteral( "INSERT" );
      case SQLITE_UPDATE: return QStringLiteral( "UPDATE" );
      case SQLITE_DELETE: return QStringLiteral( "DELETE" );
      case SQLITE_ATTACH: return QStringLiteral( "ATTACH" );
      case SQLITE_DETACH: return QStringLiteral( "DETACH" );
      case SQLITE_PRAGMA: return QStringLiteral( "PRAGMA" );
      case SQLITE_TRANSACTION: return QStringLiteral( "a transaction" );
      case SQLITE_SAVEPOINT: return QStringLiteral( "SAVEPOINT" );
      case SQLITE_ANALYZE: return QStringLiteral( "ANALYZE" );
      case SQLITE_REINDEX: return QStringLiteral( "REINDEX" );
      case SQLITE_ALTER_TABLE: return QStringLiteral( "ALTER TABLE" );
      case SQLITE_CREATE_INDEX:
      case SQLITE_CREATE_TABLE:
      case SQLITE_CREATE_TEMP_INDEX:
      case SQLITE_CREATE_TEMP_TABLE:
      case SQLITE_CREATE_TEMP_TRIGGER:
      case SQLITE_CREATE_TEMP_VIEW:
      case SQLITE_CREATE_TRIGGER:
      case SQLITE_CREATE_VIEW:
      case SQLITE_CREATE_VTABLE:
        return QStringLiteral( "CREATE" );
      case SQLITE_DROP_INDEX:
      case SQLITE_DROP_TABLE:
      case SQLITE_DROP_TEMP_INDEX:
      case SQLITE_DROP_TEMP_TABLE:
      case SQLITE_DROP_TEMP_TRIGGER:
      case SQLITE_DROP_TEMP_VIEW:
      case SQLITE_DROP_TRIGGER:
      case SQLITE_DROP_VIEW:
      case SQLITE_DROP_VTABLE:
        return QStringLiteral( "DROP" );
      default:
        return QStringLiteral( "this statement" );
    }
  }

  // Lets a query read and call functions, nothing else: no statement may change a database,
  // attach one or set a pragma.
  int authorize( void *data, int action, const char *table, const char *, const char *, const char * )
  {
    const VlmVirtualLayerProvider *provider = static_cast<const VlmVirtualLayerProvider *>( data );
    if ( provider->mAuthorizeAll )
      return SQLITE_OK;
    switch ( action )
    {
      case SQLITE_SELECT:
      case SQLITE_READ:
      case SQLITE_FUNCTION:
      case SQLITE_RECURSIVE:
        return SQLITE_OK;
      default:
        break;
    }
    const bool schemaTable = table && ( sqlite3_stricmp( table, "sqlite_master" ) == 0 || sqlite3_stricmp( table, "sqlite_schema" ) == 0
                                        || sqlite3_stricmp( table, "sqlite_temp_master" ) == 0 || sqlite3_stricmp( table, "sqlite_temp_schema" ) == 0 );
    // SQLite asks this when it sets up a table-valued function (json_each): the declaration
    // stays in memory, and nothing can be written anyway (read-only, query_only)
    if ( action == SQLITE_UPDATE && schemaTable )
      return SQLITE_OK;
    if ( provider->mRefusedAction.isEmpty() )
    {
      // a row of the schema table added or removed is a CREATE or a DROP
      if ( schemaTable && action == SQLITE_INSERT )
        provider->mRefusedAction = QStringLiteral( "CREATE" );
      else if ( schemaTable && action == SQLITE_DELETE )
        provider->mRefusedAction = QStringLiteral( "DROP" );
      else
        provider->mRefusedAction = actionName( action );
    }
    return SQLITE_DENY;
  }
} // namespace

namespace
{
  // \a g as the only part of a collection of the \a type; \a g itself when that cannot be read.
  VlmGeometry collectionOf( const VlmGeometry &g, VlmWkbTypes::Type type )
  {
    QByteArray wkb;
    wkb.append( char( 1 ) );  // little endian
    const quint32 header[2] = { static_cast<quint32>( type ), 1 };
    for ( quint32 value : header )
    {
      for ( int i = 0; i < 4; ++i )
        wkb.append( static_cast<char>( ( value >> ( 8 * i ) ) & 0xff ) );
    }
    wkb.append( g.asWkb() );
    VlmGeometry wrapped;
    wrapped.fromWkb( wkb );
    return wrapped.isNull() ? g : wrapped;
  }

  // Whether the file is an SQLite database in WAL mode whose "-wal" or "-shm" file is missing.
  bool walWithoutItsFiles( const QString &path )
  {
    QFile file( path );
    if ( !file.open( QIODevice::ReadOnly ) )
      return false;
    const QByteArray header = file.read( 20 );
    if ( header.size() < 20 || !header.startsWith( QByteArrayLiteral( "SQLite format 3" ) ) )
      return false;
    // bytes 18 and 19: the file format versions, 2 for WAL
    if ( header.at( 18 ) != 2 && header.at( 19 ) != 2 )
      return false;
    return !QFileInfo::exists( path + QStringLiteral( "-wal" ) ) || !QFileInfo::exists( path + QStringLiteral( "-shm" ) );
  }
}

QString VlmVirtualLayerProvider::quotedIdentifier( const QString &name )
{
  QString quoted = name;
  quoted.replace( QLatin1Char( '"' ), QLatin1String( "\"\"" ) );
  return QLatin1Char( '"' ) + quoted + QLatin1Char( '"' );
}

void VlmVirtualLayerProvider::releaseSourceRows() const
{
  for ( const SourceTable &source : mSourceTables )
  {
    source.rows.reset();
    source.retired.clear();
  }
}

VlmVirtualLayerProvider::VlmVirtualLayerProvider( const QString &uri, const VlmDataProvider::ProviderOptions &options )
  : VlmVectorDataProvider( uri, options )
{
  mDefinition = VlmVirtualLayerDefinition::fromUrl( QUrl::fromEncoded( uri.toUtf8() ) );
  if ( mDefinition.isLazy() )
  {
    // nothing is read until reloadData(); the declared fields stand until then
    mFields = mDefinition.fields();
    mWkbType = mDefinition.hasDefinedGeometry() ? mDefinition.geometryWkbType() : VlmWkbTypes::NoGeometry;
    mValid = false;
    return;
  }
  loadData();
}

VlmVirtualLayerProvider::~VlmVirtualLayerProvider()
{
  closeDatabase();
}

bool VlmVirtualLayerProvider::cancelReload()
{
  mCancelRequested = true;
  return true;
}

void VlmVirtualLayerProvider::closeDatabase()
{
  for ( const SourceTable &source : std::as_const( mSourceTables ) )
  {
    if ( source.layer )
      disconnect( source.layer, nullptr, this, nullptr );
  }
  if ( mDb )
  {
    sqlite3_close_v2( mDb );
    mDb = nullptr;
  }
  mSourceTables.clear();
  mOwnedLayers.clear();
}

void VlmVirtualLayerProvider::fail( const QString &message )
{
  mValid = false;
  setError( VlmError( message, QStringLiteral( "Virtual layer" ) ) );
}

void VlmVirtualLayerProvider::watchSource( VlmVectorLayer *layer )
{
  // the kept count and extent are dropped when a source reports a change
  const auto changed = [this] { sourceChanged(); };
  connect( layer, &VlmMapLayer::dataChanged, this, changed, Qt::DirectConnection );
  connect( layer, &VlmVectorLayer::featureAdded, this, changed, Qt::DirectConnection );
  connect( layer, &VlmVectorLayer::featureDeleted, this, changed, Qt::DirectConnection );
  connect( layer, &VlmVectorLayer::attributeValueChanged, this, changed, Qt::DirectConnection );
  connect( layer, &VlmVectorLayer::geometryChanged, this, changed, Qt::DirectConnection );
  connect( layer, &QObject::destroyed, this, changed, Qt::DirectConnection );
}

void VlmVirtualLayerProvider::prepareSourceSnapshots()
{
  mSourceSnapshots.clear();
  for ( const VlmVirtualLayerDefinition::SourceLayer &source : mDefinition.sourceLayers() )
  {
    if ( !source.isReferenced() )
      continue;
    VlmVectorLayer *layer = qobject_cast<VlmVectorLayer *>( VlmProject::instance()->mapLayer( source.reference() ) );
    SourceTable table;
    if ( layer )
    {
      // (a missing layer is kept as a table with nothing to read: the load reports it)
      table.layer = layer;
      table.snapshot = std::make_shared<VlmVectorLayerSnapshot>( layer );
      watchSource( layer );
    }
    mSourceSnapshots.insert( source.reference(), table );
  }
}

void VlmVirtualLayerProvider::releaseSourceSnapshots()
{
  QMutexLocker locker( &mMutex );
  mSourceSnapshots.clear();
  for ( SourceTable &table : mSourceTables )
    table.snapshot.reset();
}

bool VlmVirtualLayerProvider::SourceTable::available() const
{
  return snapshot || layer;
}

VlmFields VlmVirtualLayerProvider::SourceTable::fields() const
{
  return snapshot ? snapshot->fields() : layer ? layer->fields() : VlmFields();
}

bool VlmVirtualLayerProvider::SourceTable::isSpatial() const
{
  return snapshot ? snapshot->isSpatial() : layer && layer->isSpatial();
}

long long VlmVirtualLayerProvider::SourceTable::featureCount() const
{
  return snapshot ? snapshot->featureCount() : layer ? layer->featureCount() : -1;
}

VlmCoordinateReferenceSystem VlmVirtualLayerProvider::SourceTable::crs() const
{
  return snapshot ? snapshot->crs() : layer ? layer->crs() : VlmCoordinateReferenceSystem();
}

VlmWkbTypes::Type VlmVirtualLayerProvider::SourceTable::wkbType() const
{
  return snapshot ? snapshot->wkbType() : layer ? layer->wkbType() : VlmWkbTypes::Unknown;
}

VlmFeatureIterator VlmVirtualLayerProvider::SourceTable::getFeatures( const VlmFeatureRequest &request ) const
{
  if ( snapshot )
    return snapshot->getFeatures( request );
  return layer ? layer->getFeatures( request ) : VlmFeatureIterator();
}

void VlmVirtualLayerProvider::sourceChanged()
{
  mFeatureCount = -1;
  mExtentDirty = true;
}

void VlmVirtualLayerProvider::reloadData()
{
  {
    QMutexLocker locker( &mMutex );
    closeDatabase();
  }
  loadData();
  // a cancel request is for this reload: the next one starts afresh
  mCancelRequested = false;
  mExtentDirty = true;
  emit dataChanged();
}

QString VlmVirtualLayerProvider::queryText( const QString &subset ) const
{
  QString query = mDefinition.query();
  if ( query.trimmed().isEmpty() && !mDefinition.sourceLayers().isEmpty() )
    query = QStringLiteral( "SELECT * FROM %1" ).arg( quotedIdentifier( mDefinition.sourceLayers().constFirst().name() ) );
  if ( subset.trimmed().isEmpty() )
    return query;
  // the query's own closing semicolons go; the line ends keep a trailing comment of the query
  // or of the clause from swallowing what follows it
  QString inner = query.trimmed();
  while ( inner.endsWith( QLatin1Char( ';' ) ) )
    inner = inner.left( inner.size() - 1 ).trimmed();
  return QStringLiteral( "SELECT * FROM (\n%1\n) WHERE (\n%2\n)" ).arg( inner, subset );
}

QString VlmVirtualLayerProvider::subsetString() const
{
  QMutexLocker locker( &mMutex );
  return mSubsetString;
}

bool VlmVirtualLayerProvider::setSubsetString( const QString &subset, bool updateFeatureCount )
{
  Q_UNUSED( updateFeatureCount )
  {
    QMutexLocker locker( &mMutex );
    if ( subset == mSubsetString )
      return true;
    if ( !mValid || !mDb )
      return false;
    const QString previous = mSubsetString;
    mSubsetString = subset;
    QString error;
    {
      Statement st( this );
      if ( !prepareQuery( &st.stmt, error ) )
      {
        mSubsetString = previous;
        const QString message = QStringLiteral( "Subset string \"%1\": %2" ).arg( subset, error );
        pushError( message );
        VlmMessageLog::logMessage( message, QStringLiteral( "Virtual layer" ), Velm::Warning );
        return false;
      }
    }
    mFeatureCount = -1;
    mExtentDirty = true;
  }
  clearMinMaxCache();
  emit dataChanged();
  return true;
}

QString VlmVirtualLayerProvider::stepError( int rc ) const
{
  if ( rc == SQLITE_INTERRUPT )
    return QStringLiteral( "The query was canceled" );
  // a statement the query runs inside (a pragma's table) was refused
  if ( !mRefusedAction.isEmpty() )
    return QStringLiteral( "The query of a virtual layer can only read data: %1 is not allowed" ).arg( mRefusedAction );
  return QString::fromUtf8( sqlite3_errmsg( mDb ) );
}

bool VlmVirtualLayerProvider::prepareQuery( sqlite3_stmt **stmt, QString &error, bool withSubset ) const
{
  const QByteArray sql = queryText( withSubset ? mSubsetString : QString() ).toUtf8();
  const char *tail = nullptr;
  mRefusedAction.clear();
  const int rc = sqlite3_prepare_v2( mDb, sql.constData(), sql.size(), stmt, &tail );
  if ( rc != SQLITE_OK || !*stmt )
  {
    if ( rc != SQLITE_OK && !mRefusedAction.isEmpty() )
      error = QStringLiteral( "The query of a virtual layer can only read data: %1 is not allowed" ).arg( mRefusedAction );
    else if ( rc == SQLITE_OK )
      error = QStringLiteral( "The query is empty" );
    else
      error = QString::fromUtf8( sqlite3_errmsg( mDb ) );
    return false;
  }
  if ( tail && !QString::fromUtf8( tail ).trimmed().remove( QLatin1Char( ';' ) ).trimmed().isEmpty() )
  {
    error = QStringLiteral( "The query holds more than one statement" );
    return false;
  }
  // what gives no rows or writes is not a query (VACUUM, BEGIN, ... get past the authorizer)
  if ( !sqlite3_stmt_readonly( *stmt ) || sqlite3_column_count( *stmt ) == 0 )
  {
    error = QStringLiteral( "The query of a virtual layer can only read data: it must be a SELECT statement" );
    return false;
  }
  return true;
}

bool VlmVirtualLayerProvider::loadData()
{
  QMutexLocker locker( &mMutex );
  setError( VlmError() );
  mValid = false;
  mFields = VlmFields();
  mFieldColumns.clear();
  mGeometryColumn = -1;
  mUidColumn = -1;
  mWkbType = VlmWkbTypes::NoGeometry;
  mCrs = VlmCoordinateReferenceSystem();
  mSridCrs.clear();
  mFeatureCount = -1;

  if ( mDefinition.query().trimmed().isEmpty() && mDefinition.sourceLayers().isEmpty() )
  {
    fail( QStringLiteral( "The virtual layer has neither a query nor source layers" ) );
    return false;
  }

  // The definition's file must exist and is only read: a data source never makes or changes
  // files where it points. Without a file the tables live in memory.
  const QString path = mDefinition.filePath().isEmpty() ? QStringLiteral( ":memory:" ) : mDefinition.filePath();
  // every use of the connection holds mMutex: SQLite need not lock it again at each call
  int flags = SQLITE_OPEN_NOMUTEX
              | ( mDefinition.filePath().isEmpty() ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY );
  QByteArray openPath = path.toUtf8();
  if ( !mDefinition.filePath().isEmpty() && walWithoutItsFiles( path ) )
  {
    // Reading a database in WAL mode makes its "-wal" and "-shm" files when they are not
    // there, and leaves them. Without them everything is in the file itself: it is read as
    // an immutable file, which makes nothing beside it.
    openPath = QUrl::fromLocalFile( QFileInfo( path ).absoluteFilePath() ).toEncoded() + "?immutable=1";
    flags |= SQLITE_OPEN_URI;
  }
  if ( sqlite3_open_v2( openPath.constData(), &mDb, flags, nullptr ) != SQLITE_OK )
  {
    const QString message = mDb ? QString::fromUtf8( sqlite3_errmsg( mDb ) ) : QStringLiteral( "out of memory" );
    sqlite3_close_v2( mDb );
    mDb = nullptr;
    fail( QStringLiteral( "Cannot open the database %1: %2" ).arg( path, message ) );
    return false;
  }
  // no other database can be attached, and nothing in the file can change the connection
  sqlite3_limit( mDb, SQLITE_LIMIT_ATTACHED, 0 );
  sqlite3_db_config( mDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr );
  sqlite3_db_config( mDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr );
  sqlite3_db_config( mDb, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr );
  // a canceled load or query stops at SQLite's next progress check
  sqlite3_progress_handler( mDb, 1000, []( void *provider ) -> int
  {
    return static_cast<VlmVirtualLayerProvider *>( provider )->mCancelRequested.load() ? 1 : 0;
  }, this );
  registerFunctions( mDb );
  sqlite3_create_module_v2( mDb, MODULE_NAME, &LAYER_MODULE, this, nullptr );
  mAuthorizeAll = true;
  sqlite3_set_authorizer( mDb, authorize, this );

  // one virtual table per source layer, named after it
  int n = 0;
  QList<VlmCoordinateReferenceSystem> sourceCrs;
  for ( const VlmVirtualLayerDefinition::SourceLayer &source : mDefinition.sourceLayers() )
  {
    VlmVectorLayer *layer = nullptr;
    SourceTable table;
    table.name = source.name();
    const auto snapshot = source.isReferenced() ? mSourceSnapshots.constFind( source.reference() ) : mSourceSnapshots.constEnd();
    if ( snapshot != mSourceSnapshots.constEnd() )
    {
      // taken by the thread that prepared this load, which watches the layer: the live layer
      // is not touched here
      if ( !snapshot->snapshot )
      {
        fail( QStringLiteral( "Cannot find the layer %1" ).arg( source.reference() ) );
        return false;
      }
      table.layer = snapshot->layer;
      table.snapshot = snapshot->snapshot;
    }
    else if ( source.isReferenced() )
    {
      layer = qobject_cast<VlmVectorLayer *>( VlmProject::instance()->mapLayer( source.reference() ) );
      if ( !layer )
      {
        fail( QStringLiteral( "Cannot find the layer %1" ).arg( source.reference() ) );
        return false;
      }
    }
    else
    {
      std::unique_ptr<VlmVectorLayer> loaded( new VlmVectorLayer( source.source(), source.name(), source.provider(),
                                              VlmVectorLayer::LayerOptions( false ) ) );
      if ( !loaded->isValid() )
      {
        fail( QStringLiteral( "Cannot open the source layer %1 of the provider %2" ).arg( source.name(), source.provider() ) );
        return false;
      }
      if ( !source.encoding().isEmpty() )
        loaded->setProviderEncoding( source.encoding() );
      // loaded on a task's thread: the layer lives where the provider lives
      if ( loaded->thread() != thread() )
        loaded->moveToThread( thread() );
      layer = loaded.get();
      mOwnedLayers.push_back( std::move( loaded ) );
    }
    if ( layer )
    {
      table.layer = layer;
      watchSource( layer );
    }
    if ( table.isSpatial() && !sourceCrs.contains( table.crs() ) )
      sourceCrs << table.crs();
    const QString key = QStringLiteral( "layer%1" ).arg( n++ );
    mSourceTables.insert( key, table );
    // the table name is the source's name, quoted; the module argument is our own key
    const QByteArray sql = QStringLiteral( "CREATE VIRTUAL TABLE temp.%1 USING %2(%3)" )
                           .arg( quotedIdentifier( source.name() ), QString::fromLatin1( MODULE_NAME ), key ).toUtf8();
    char *err = nullptr;
    if ( sqlite3_exec( mDb, sql.constData(), nullptr, nullptr, &err ) != SQLITE_OK )
    {
      const QString message = err ? QString::fromUtf8( err ) : QString::fromUtf8( sqlite3_errmsg( mDb ) );
      sqlite3_free( err );
      mAuthorizeAll = false;
      fail( QStringLiteral( "Cannot create the table of the source layer %1: %2" ).arg( source.name(), message ) );
      return false;
    }
  }
  // from here on the connection only reads
  sqlite3_exec( mDb, "PRAGMA query_only = 1", nullptr, nullptr, nullptr );
  mAuthorizeAll = false;

  // the columns and their types are those of the whole query, whatever subset is in use
  Statement st( this );
  QString error;
  if ( !prepareQuery( &st.stmt, error, false ) )
  {
    fail( error );
    return false;
  }

  // The columns: names made unique, and the kinds of value every row holds.
  const int columnCount = sqlite3_column_count( st.stmt );
  const bool noGeometry = mDefinition.geometryWkbType() == VlmWkbTypes::NoGeometry;
  QStringList names;
  QStringList declTypes;
  QSet<QString> taken;
  for ( int i = 0; i < columnCount; ++i )
  {
    names << uniqueName( QString::fromUtf8( sqlite3_column_name( st.stmt, i ) ), taken );
    const char *decl = sqlite3_column_decltype( st.stmt, i );
    declTypes << ( decl ? QString::fromUtf8( decl ) : QString() );
  }
  const int uidColumn = mDefinition.uid().isEmpty() ? -1 : names.indexOf( mDefinition.uid() );
  if ( !mDefinition.uid().isEmpty() && uidColumn < 0 )
  {
    fail( QStringLiteral( "The uid column %1 is not a column of the query" ).arg( mDefinition.uid() ) );
    return false;
  }
  std::vector<ColumnSeen> seen( columnCount );
  QSet<qint64> uids;
  long long rows = 0;
  int rc;
  while ( ( rc = sqlite3_step( st.stmt ) ) == SQLITE_ROW )
  {
    ++rows;
    for ( int i = 0; i < columnCount; ++i )
    {
      ColumnSeen &s = seen[i];
      switch ( sqlite3_column_type( st.stmt, i ) )
      {
        case SQLITE_INTEGER:
        {
          s.integer = true;
          const qint64 v = sqlite3_column_int64( st.stmt, i );
          if ( v > ( 1LL << 53 ) || v < -( 1LL << 53 ) )
            s.integerBeyondDouble = true;
          s.allGeometry = false;
          break;
        }
        case SQLITE_FLOAT:
          s.real = true;
          s.allGeometry = false;
          break;
        case SQLITE_TEXT:
          s.text = true;
          s.allGeometry = false;
          break;
        case SQLITE_BLOB:
          s.blob = true;
          if ( s.allGeometry && !noGeometry )
          {
            VlmGeometry g;
            g.fromWkb( QByteArray::fromRawData( static_cast<const char *>( sqlite3_column_blob( st.stmt, i ) ), sqlite3_column_bytes( st.stmt, i ) ) );
            if ( g.isNull() )
              s.allGeometry = false;
            else
            {
              s.anyGeometry = true;
              s.geometryTypes.insert( static_cast<int>( g.wkbType() ) );
            }
          }
          break;
        default:
          break;
      }
    }
    if ( uidColumn >= 0 )
    {
      if ( sqlite3_column_type( st.stmt, uidColumn ) != SQLITE_INTEGER )
      {
        fail( QStringLiteral( "The uid column %1 must hold an integer in every row; row %2 holds %3" )
              .arg( mDefinition.uid() ).arg( rows )
              .arg( sqlite3_column_type( st.stmt, uidColumn ) == SQLITE_NULL ? QStringLiteral( "NULL" ) : QStringLiteral( "'%1'" ).arg( valueText( sqlite3_column_value( st.stmt, uidColumn ) ) ) ) );
        return false;
      }
      const qint64 uid = sqlite3_column_int64( st.stmt, uidColumn );
      if ( uids.contains( uid ) )
      {
        fail( QStringLiteral( "The uid column %1 is not unique: the value %2 is in more than one row" ).arg( mDefinition.uid() ).arg( uid ) );
        return false;
      }
      uids.insert( uid );
    }
  }
  if ( rc != SQLITE_DONE )
  {
    mCancelRequested = false;
    fail( stepError( rc ) );
    return false;
  }

  // the geometry: the named column, or the first one declared as a geometry or holding WKB only
  VlmWkbTypes::Type geometryType = VlmWkbTypes::Unknown;
  long long srid = 0;
  bool sridDeclared = false;
  if ( !noGeometry )
  {
    for ( int i = 0; i < columnCount && mGeometryColumn < 0; ++i )
    {
      VlmWkbTypes::Type declGeometryType = VlmWkbTypes::Unknown;
      long long declSrid = 0;
      const bool declaredGeometry = parseGeometryDeclType( declTypes.at( i ), declGeometryType, declSrid );
      const ColumnSeen &s = seen[i];
      bool isGeometry;
      if ( !mDefinition.geometryField().isEmpty() )
        isGeometry = names.at( i ) == mDefinition.geometryField();
      else
        isGeometry = s.allGeometry && ( declaredGeometry || s.anyGeometry );
      if ( !isGeometry )
        continue;
      mGeometryColumn = i;
      geometryType = s.anyGeometry ? combinedGeometryType( s.geometryTypes ) : declGeometryType;
      if ( declaredGeometry )
      {
        srid = declSrid;
        sridDeclared = true;
      }
    }
  }
  else
  {
    // without geometry, the column that would be the geometry is left out
    for ( int i = 0; i < columnCount && mGeometryColumn < 0; ++i )
    {
      VlmWkbTypes::Type t;
      long long s;
      if ( mDefinition.geometryField().isEmpty() ? seen[i].allGeometry && ( parseGeometryDeclType( declTypes.at( i ), t, s ) || seen[i].anyGeometry )
           : names.at( i ) == mDefinition.geometryField() )
        mGeometryColumn = i;
    }
  }

  const VlmFields declared = mDefinition.fields();
  for ( int i = 0; i < columnCount; ++i )
  {
    if ( i == mGeometryColumn )
      continue;
    const ColumnSeen &s = seen[i];
    QVariant::Type type = QVariant::String;
    const int declaredIndex = declared.lookupField( names.at( i ) );
    if ( declaredIndex >= 0 )
      type = declared.at( declaredIndex ).type();
    else
    {
      bool known = false;
      VlmWkbTypes::Type t;
      long long sr;
      const QVariant::Type declType = parseGeometryDeclType( declTypes.at( i ), t, sr ) ? QVariant::ByteArray : typeOfDecl( declTypes.at( i ), known );
      const bool anyValue = s.integer || s.real || s.text || s.blob;
      bool holds = false;
      if ( known || declType == QVariant::ByteArray )
      {
        switch ( declType )
        {
          case QVariant::LongLong:
            holds = !s.real && !s.text && !s.blob;
            break;
          case QVariant::Double:
            holds = !s.text && !s.blob && !s.integerBeyondDouble;
            break;
          case QVariant::ByteArray:
            holds = !s.integer && !s.real && !s.text;
            break;
          default:
            holds = !s.integer && !s.real && !s.blob;
            break;
        }
      }
      if ( holds )
        type = declType;
      else if ( !anyValue )
        type = known ? declType : QVariant::String;
      else if ( s.blob )
        type = QVariant::ByteArray;
      else if ( s.text )
        type = QVariant::String;
      else if ( s.real )
        type = s.integerBeyondDouble ? QVariant::String : QVariant::Double;
      else
        type = QVariant::LongLong;
    }
    if ( i == uidColumn )
      mUidColumn = i;
    mFields.append( VlmField( names.at( i ), type, typeNameOf( type ) ) );
    mFieldColumns.append( i );
  }
  if ( !mDefinition.geometryField().isEmpty() && !noGeometry && mGeometryColumn < 0 )
  {
    fail( QStringLiteral( "The geometry column %1 is not a column of the query" ).arg( mDefinition.geometryField() ) );
    return false;
  }
  if ( uidColumn >= 0 && mUidColumn < 0 )
  {
    fail( QStringLiteral( "The uid column %1 is the geometry column" ).arg( mDefinition.uid() ) );
    return false;
  }
  if ( mGeometryColumn >= 0 && !noGeometry )
  {
    if ( mDefinition.hasDefinedGeometry() )
      geometryType = mDefinition.geometryWkbType();
    mWkbType = geometryType == VlmWkbTypes::Unknown ? VlmWkbTypes::GeometryCollection : geometryType;
    // The reference system: the definition's, the one declared with the column, or for a
    // computed geometry the one its source layers share.
    if ( mDefinition.geometrySrid() > 0 )
    {
      srid = mDefinition.geometrySrid();
      mCrs = mSridCrs.contains( srid ) ? mSridCrs.value( srid ) : VlmCoordinateReferenceSystem::fromEpsgId( srid );
    }
    else if ( sridDeclared && mSridCrs.contains( srid ) )
      mCrs = mSridCrs.value( srid );
    else if ( sridDeclared && srid > 0 )
      mCrs = VlmCoordinateReferenceSystem::fromEpsgId( srid );
    else if ( !sridDeclared && sourceCrs.size() == 1 )
      mCrs = sourceCrs.constFirst();
  }
  else
    mGeometryColumn = -1;
  // the rows were those of the whole query: a subset counts its own the first time it is asked
  mFeatureCount = mSubsetString.trimmed().isEmpty() ? rows : -1;
  mValid = true;
  mExtentDirty = true;
  return true;
}

bool VlmVirtualLayerProvider::runQuery( QMap<VlmFeatureId, VlmFeature> &features, QVector<VlmFeature> &ordered, QString &error, bool byId,
                                        bool withGeometry ) const
{
  QMutexLocker locker( &mMutex );
  if ( !mValid || !mDb )
    return false;
  Statement st( this );
  if ( !prepareQuery( &st.stmt, error ) )
    return false;
  VlmFeatureId nextId = 1;
  int rc;
  QSet<VlmFeatureId> uids;
  std::vector<TextCache> texts( static_cast<size_t>( mFieldColumns.size() ) );
  SourceSpans sources( this );
  std::vector<QVariant::Type> fieldTypes;
  for ( int i = 0; i < mFieldColumns.size(); ++i )
    fieldTypes.push_back( mFields.at( i ).type() );
  const long long expected = mFeatureCount.load();
  if ( expected > 0 && expected < ( 1 << 26 ) )
    ordered.reserve( static_cast<int>( expected ) );
  const VlmWkbTypes::Type layerFlat = VlmWkbTypes::flatType( mWkbType );
  const bool collection = mGeometryColumn >= 0 && layerFlat == VlmWkbTypes::GeometryCollection;
  const bool convert = mGeometryColumn >= 0 && !collection && VlmWkbTypes::isMultiType( mWkbType );
  while ( ( rc = sqlite3_step( st.stmt ) ) == SQLITE_ROW )
  {
    VlmFeatureId fid = nextId++;
    if ( mUidColumn >= 0 )
    {
      fid = sqlite3_column_int64( st.stmt, mUidColumn );
      if ( sqlite3_column_type( st.stmt, mUidColumn ) != SQLITE_INTEGER || uids.contains( fid ) )
      {
        error = QStringLiteral( "The uid column %1 no longer holds a distinct integer in every row" ).arg( mDefinition.uid() );
        features.clear();
        ordered.clear();
        return false;
      }
      uids.insert( fid );
    }
    VlmFeature f( fid );
    f.setFields( mFields, false );
    VlmAttributes attributes;
    attributes.reserve( mFields.count() );
    for ( int i = 0; i < mFieldColumns.size(); ++i )
    {
      const QVariant::Type type = fieldTypes[i];
      sqlite3_value *value = sqlite3_column_value( st.stmt, mFieldColumns.at( i ) );
      attributes.append( type == QVariant::String ? cachedTextOf( value, texts[i], sources ) : valueOf( value, type ) );
    }
    f.setAttributes( attributes );
    if ( withGeometry && mGeometryColumn >= 0 && sqlite3_column_type( st.stmt, mGeometryColumn ) == SQLITE_BLOB )
    {
      VlmGeometry g;
      g.fromWkb( QByteArray( static_cast<const char *>( sqlite3_column_blob( st.stmt, mGeometryColumn ) ),
                             sqlite3_column_bytes( st.stmt, mGeometryColumn ) ) );
      // single parts in a layer of the multi type are handed out as multi parts, and the
      // geometries of a layer of mixed types as collections of one
      const VlmWkbTypes::Type flat = g.isNull() ? VlmWkbTypes::Unknown : VlmWkbTypes::flatType( g.wkbType() );
      if ( convert && !g.isNull() && flat != layerFlat )
        g.convertToMultiType();
      else if ( collection && !g.isNull() && flat != VlmWkbTypes::GeometryCollection
                && VlmWkbTypes::hasZ( g.wkbType() ) == VlmWkbTypes::hasZ( mWkbType )
                && VlmWkbTypes::hasM( g.wkbType() ) == VlmWkbTypes::hasM( mWkbType ) )
        g = collectionOf( g, mWkbType );
      f.setGeometry( g );
    }
    f.setValid( true );
    if ( byId )
      features.insert( fid, f );
    ordered.append( f );
  }
  if ( rc != SQLITE_DONE )
  {
    error = stepError( rc );
    mCancelRequested = false;
    mFeatureCount = -1;
    features.clear();
    ordered.clear();
    return false;
  }
  mFeatureCount = ordered.size();
  return true;
}

VlmAbstractFeatureSource *VlmVirtualLayerProvider::featureSource() const
{
  QMap<VlmFeatureId, VlmFeature> features;
  QVector<VlmFeature> ordered;
  QString error;
  if ( !runQuery( features, ordered, error ) && !error.isEmpty() )
    return VlmFeatureReadCheck::failedSource( error );
  return new VlmMemoryFeatureSource( features, mFields, mCrs, QString(), ordered );
}

VlmFeatureIterator VlmVirtualLayerProvider::getFeatures( const VlmFeatureRequest &request ) const
{
  QMap<VlmFeatureId, VlmFeature> features;
  QVector<VlmFeature> ordered;
  QString error;
  // the map by id is made only for a request of ids; the iterator walks the query's order
  const bool byId = request.filterType() == VlmFeatureRequest::FilterFid || request.filterType() == VlmFeatureRequest::FilterFids;
  // the geometries are not read where the request hands out none and nothing looks at them
  const bool withGeometry = !( request.flags() & VlmFeatureRequest::NoGeometry ) || !request.filterRect().isNull()
                            || request.filterType() == VlmFeatureRequest::FilterExpression || !request.orderBy().isEmpty()
                            || request.invalidGeometryCheck() != VlmFeatureRequest::GeometryNoCheck;
  if ( !runQuery( features, ordered, error, byId, withGeometry ) && !error.isEmpty() )
  {
    // no features is not the answer of a query that failed: the iterator fails with its reason
    pushError( error );
    return VlmFeatureReadCheck::failedIterator( error );
  }
  VlmMemoryFeatureSource source( features, mFields, mCrs, QString(), ordered );
  return source.getFeatures( request );
}

long long VlmVirtualLayerProvider::featureCount() const
{
  if ( !mValid )
    return -1;
  const long long kept = mFeatureCount.load();
  if ( kept >= 0 )
    return kept;
  // counted again after a source changed: the rows are stepped, no feature is made
  QMutexLocker locker( &mMutex );
  if ( !mDb )
    return -1;
  Statement st( this );
  QString error;
  if ( !prepareQuery( &st.stmt, error ) )
    return -1;
  long long count = 0;
  int rc;
  while ( ( rc = sqlite3_step( st.stmt ) ) == SQLITE_ROW )
    ++count;
  if ( rc != SQLITE_DONE )
  {
    // no count: the layer tells why (a source layer that could not be read)
    if ( !mCancelRequested.load() )
      pushError( stepError( rc ) );
    mCancelRequested = false;
    return -1;
  }
  mFeatureCount = count;
  return count;
}

VlmRectangle VlmVirtualLayerProvider::extent() const
{
  if ( mExtentDirty )
  {
    QMap<VlmFeatureId, VlmFeature> features;
    QVector<VlmFeature> ordered;
    QString error;
    VlmExtentAccumulator extent;
    if ( mGeometryColumn >= 0 && runQuery( features, ordered, error, false ) )
    {
      for ( const VlmFeature &f : std::as_const( ordered ) )
        extent.addGeometry( f.geometry() );
    }
    mExtent = extent.extent();
    mExtentDirty = false;
  }
  return mExtent;
}

void VlmVirtualLayerProvider::updateExtents()
{
  mExtentDirty = true;
}

QSet<VlmMapLayerDependency> VlmVirtualLayerProvider::dependencies() const
{
  QSet<VlmMapLayerDependency> deps;
  const VlmVirtualLayerDefinition::SourceLayers sources = mDefinition.sourceLayers();
  for ( const VlmVirtualLayerDefinition::SourceLayer &source : sources )
  {
    if ( source.isReferenced() )
      deps << VlmMapLayerDependency( source.reference(), VlmMapLayerDependency::DataDependency, VlmMapLayerDependency::FromProvider );
  }
  return deps;
}
