#include "vlmvirtuallayerprovider.h"

#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmgeometry.h"
#include "vlmmemoryfeatureiterator.h"
#include "vlmpointxy.h"
#include "vlmproject.h"
#include "vlmvectorlayer.h"

#include <QMutexLocker>
#include <QUrl>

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

  struct LayerTable
  {
    sqlite3_vtab base;
    VlmVirtualLayerProvider *provider = nullptr;
    QString key;
    VlmFields fields;
    bool hasGeometry = false;
  };

  struct LayerCursor
  {
    sqlite3_vtab_cursor base;
    VlmFeatureIterator iterator;
    VlmFeature current;
    bool eof = true;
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
      default:
        return QStringLiteral( "TEXT" );
    }
  }

  void setTableError( sqlite3_vtab *vtab, const QString &message )
  {
    sqlite3_free( vtab->zErrMsg );
    vtab->zErrMsg = sqlite3_mprintf( "%s", message.toUtf8().constData() );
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
    if ( it == provider->mSourceTables.constEnd() || !it->layer )
    {
      *err = sqlite3_mprintf( "the source layer of the table is not available" );
      return SQLITE_ERROR;
    }
    VlmVectorLayer *layer = it->layer;
    std::unique_ptr<LayerTable> table( new LayerTable() );
    table->provider = provider;
    table->key = key;
    table->fields = layer->fields();
    table->hasGeometry = layer->isSpatial();

    // the names come from the layer: quoted, so that any field name is a column name
    QStringList columns;
    for ( int i = 0; i < table->fields.count(); ++i )
      columns << VlmVirtualLayerProvider::quotedIdentifier( table->fields.at( i ).name() ) + QLatin1Char( ' ' ) + sqlType( table->fields.at( i ).type() );
    if ( table->hasGeometry )
    {
      const long long srid = layer->crs().postgisSrid();
      provider->mSridCrs.insert( srid, layer->crs() );
      columns << QStringLiteral( "\"geometry\" GEOMETRY(%1,%2)" ).arg( static_cast<int>( layer->wkbType() ) ).arg( srid );
    }
    const QByteArray schema = QStringLiteral( "CREATE TABLE x(%1)" ).arg( columns.join( QStringLiteral( ", " ) ) ).toUtf8();
    const int rc = sqlite3_declare_vtab( db, schema.constData() );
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

  int layerBestIndex( sqlite3_vtab *, sqlite3_index_info *info )
  {
    // a constraint on the row id (the feature id) reads one feature; everything else scans
    for ( int i = 0; i < info->nConstraint; ++i )
    {
      const auto &c = info->aConstraint[i];
      if ( c.usable && c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ )
      {
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        return SQLITE_OK;
      }
    }
    // A scan reads every feature. The planner is told that this is many rows (counting them
    // could cost a scan of its own), so that a join over materialized rows of the table is
    // planned with an automatic index instead of a scan of those rows for each outer row.
    info->idxNum = 0;
    info->estimatedRows = 1000000;
    info->estimatedCost = 1000000;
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

  int layerFilter( sqlite3_vtab_cursor *cursor, int idxNum, const char *, int argc, sqlite3_value **argv )
  {
    LayerCursor *c = reinterpret_cast<LayerCursor *>( cursor );
    LayerTable *table = reinterpret_cast<LayerTable *>( cursor->pVtab );
    const auto it = table->provider->mSourceTables.constFind( table->key );
    VlmVectorLayer *layer = it == table->provider->mSourceTables.constEnd() ? nullptr : it->layer.data();
    if ( !layer )
    {
      setTableError( cursor->pVtab, QStringLiteral( "The source layer %1 no longer exists" ).arg( it == table->provider->mSourceTables.constEnd() ? table->key : it->name ) );
      c->eof = true;
      return SQLITE_ERROR;
    }
    VlmFeatureRequest request;
    if ( idxNum == 1 && argc == 1 )
      request.setFilterFid( sqlite3_value_int64( argv[0] ) );
    if ( !table->hasGeometry )
      request.setFlags( VlmFeatureRequest::NoGeometry );
    c->iterator = layer->getFeatures( request );
    c->eof = !c->iterator.nextFeature( c->current );
    return SQLITE_OK;
  }

  int layerNext( sqlite3_vtab_cursor *cursor )
  {
    LayerCursor *c = reinterpret_cast<LayerCursor *>( cursor );
    c->eof = !c->iterator.nextFeature( c->current );
    return SQLITE_OK;
  }

  int layerEof( sqlite3_vtab_cursor *cursor )
  {
    return reinterpret_cast<LayerCursor *>( cursor )->eof ? 1 : 0;
  }

  int layerColumn( sqlite3_vtab_cursor *cursor, sqlite3_context *ctx, int column )
  {
    LayerCursor *c = reinterpret_cast<LayerCursor *>( cursor );
    LayerTable *table = reinterpret_cast<LayerTable *>( cursor->pVtab );
    if ( column == table->fields.count() )
    {
      resultGeometry( ctx, c->current.geometry() );
      return SQLITE_OK;
    }
    const QVariant v = c->current.attribute( column );
    if ( !v.isValid() || v.isNull() )
    {
      sqlite3_result_null( ctx );
      return SQLITE_OK;
    }
    switch ( v.type() )
    {
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
      case QVariant::Bool:
        sqlite3_result_int64( ctx, v.toLongLong() );
        break;
      case QVariant::Double:
        sqlite3_result_double( ctx, v.toDouble() );
        break;
      case QVariant::ByteArray:
      {
        const QByteArray bytes = v.toByteArray();
        sqlite3_result_blob( ctx, bytes.constData(), bytes.size(), SQLITE_TRANSIENT );
        break;
      }
      case QVariant::Date:
      case QVariant::DateTime:
      case QVariant::Time:
      {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_result_text( ctx, text.constData(), text.size(), SQLITE_TRANSIENT );
        break;
      }
      default:
      {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_result_text( ctx, text.constData(), text.size(), SQLITE_TRANSIENT );
        break;
      }
    }
    return SQLITE_OK;
  }

  int layerRowid( sqlite3_vtab_cursor *cursor, sqlite3_int64 *rowid )
  {
    *rowid = reinterpret_cast<LayerCursor *>( cursor )->current.id();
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
      default:
        return QStringLiteral( "text" );
    }
  }

  QVariant valueOf( sqlite3_stmt *stmt, int column, QVariant::Type type )
  {
    switch ( sqlite3_column_type( stmt, column ) )
    {
      case SQLITE_NULL:
        return QVariant( type );
      case SQLITE_INTEGER:
        if ( type == QVariant::Double )
          return QVariant( sqlite3_column_double( stmt, column ) );
        if ( type == QVariant::String )
          return QVariant( QString::number( sqlite3_column_int64( stmt, column ) ) );
        return QVariant( static_cast<qlonglong>( sqlite3_column_int64( stmt, column ) ) );
      case SQLITE_FLOAT:
        if ( type == QVariant::LongLong )
          return QVariant( static_cast<qlonglong>( sqlite3_column_int64( stmt, column ) ) );
        if ( type == QVariant::String )
          return QVariant( QString::number( sqlite3_column_double( stmt, column ) ) );
        return QVariant( sqlite3_column_double( stmt, column ) );
      default:
      {
        const QString text = QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( stmt, column ) ),
                                                sqlite3_column_bytes( stmt, column ) );
        QVariant v( text );
        if ( type != QVariant::String )
          v.convert( type );
        return v;
      }
    }
  }

  struct Statement
  {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize( stmt ); }
  };
} // namespace

QString VlmVirtualLayerProvider::quotedIdentifier( const QString &name )
{
  QString quoted = name;
  quoted.replace( QLatin1Char( '"' ), QLatin1String( "\"\"" ) );
  return QLatin1Char( '"' ) + quoted + QLatin1Char( '"' );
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

  if ( mDefinition.query().trimmed().isEmpty() && mDefinition.sourceLayers().isEmpty() )
  {
    fail( QStringLiteral( "The virtual layer has neither a query nor source layers" ) );
    return false;
  }

  const QString path = mDefinition.filePath().isEmpty() ? QStringLiteral( ":memory:" ) : mDefinition.filePath();
  // the definition's file must exist: a data source never makes files where it points
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX
                    | ( mDefinition.filePath().isEmpty() ? SQLITE_OPEN_CREATE : 0 );
  if ( sqlite3_open_v2( path.toUtf8().constData(), &mDb, flags, nullptr ) != SQLITE_OK )
  {
    const QString message = mDb ? QString::fromUtf8( sqlite3_errmsg( mDb ) ) : QStringLiteral( "out of memory" );
    sqlite3_close_v2( mDb );
    mDb = nullptr;
    fail( QStringLiteral( "Cannot open the database %1: %2" ).arg( path, message ) );
    return false;
  }
  // a canceled load or query stops at SQLite's next progress check
  sqlite3_progress_handler( mDb, 1000, []( void *provider ) -> int
  {
    return static_cast<VlmVirtualLayerProvider *>( provider )->mCancelRequested.load() ? 1 : 0;
  }, this );
  registerFunctions( mDb );
  sqlite3_create_module_v2( mDb, MODULE_NAME, &LAYER_MODULE, this, nullptr );

  // one virtual table per source layer, named after it
  int n = 0;
  for ( const VlmVirtualLayerDefinition::SourceLayer &source : mDefinition.sourceLayers() )
  {
    VlmVectorLayer *layer = nullptr;
    if ( source.isReferenced() )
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
    const QString key = QStringLiteral( "layer%1" ).arg( n++ );
    mSourceTables.insert( key, SourceTable{ QPointer<VlmVectorLayer>( layer ), source.name() } );
    // the table name is the source's name, quoted; the module argument is our own key
    const QByteArray sql = QStringLiteral( "CREATE VIRTUAL TABLE temp.%1 USING %2(%3)" )
                           .arg( quotedIdentifier( source.name() ), QString::fromLatin1( MODULE_NAME ), key ).toUtf8();
    char *err = nullptr;
    if ( sqlite3_exec( mDb, sql.constData(), nullptr, nullptr, &err ) != SQLITE_OK )
    {
      const QString message = err ? QString::fromUtf8( err ) : QString::fromUtf8( sqlite3_errmsg( mDb ) );
      sqlite3_free( err );
      fail( QStringLiteral( "Cannot create the table of the source layer %1: %2" ).arg( source.name(), message ) );
      return false;
    }
  }

  // without a query a single source layer is shown as it is
  QString query = mDefinition.query();
  if ( query.trimmed().isEmpty() )
    query = QStringLiteral( "SELECT * FROM %1" ).arg( quotedIdentifier( mDefinition.sourceLayers().constFirst().name() ) );

  Statement st;
  const QByteArray sql = query.toUtf8();
  const char *tail = nullptr;
  if ( sqlite3_prepare_v2( mDb, sql.constData(), sql.size(), &st.stmt, &tail ) != SQLITE_OK || !st.stmt )
  {
    fail( st.stmt || sqlite3_errcode( mDb ) != SQLITE_OK ? QString::fromUtf8( sqlite3_errmsg( mDb ) ) : QStringLiteral( "The query is empty" ) );
    return false;
  }
  if ( tail && !QString::fromUtf8( tail ).trimmed().remove( QLatin1Char( ';' ) ).trimmed().isEmpty() )
  {
    fail( QStringLiteral( "The query holds more than one statement" ) );
    return false;
  }

  // the columns: the declared types of table columns, or the values of the first row
  const int columnCount = sqlite3_column_count( st.stmt );
  const int firstStep = sqlite3_step( st.stmt );
  const bool hasRow = firstStep == SQLITE_ROW;
  if ( firstStep != SQLITE_ROW && firstStep != SQLITE_DONE )
  {
    const bool canceled = firstStep == SQLITE_INTERRUPT;
    mCancelRequested = false;
    fail( canceled ? QStringLiteral( "The query was canceled" ) : QString::fromUtf8( sqlite3_errmsg( mDb ) ) );
    return false;
  }
  const bool noGeometry = mDefinition.geometryWkbType() == VlmWkbTypes::NoGeometry;
  VlmWkbTypes::Type geometryType = VlmWkbTypes::Unknown;
  long long srid = 0;
  const VlmFields declared = mDefinition.fields();
  for ( int i = 0; i < columnCount; ++i )
  {
    const QString name = QString::fromUtf8( sqlite3_column_name( st.stmt, i ) );
    const char *decl = sqlite3_column_decltype( st.stmt, i );
    const QString declType = decl ? QString::fromUtf8( decl ) : QString();
    VlmWkbTypes::Type declGeometryType = VlmWkbTypes::Unknown;
    long long declSrid = 0;
    const bool declaredGeometry = parseGeometryDeclType( declType, declGeometryType, declSrid );
    bool isGeometry = false;
    if ( !noGeometry && mGeometryColumn < 0 )
    {
      if ( !mDefinition.geometryField().isEmpty() )
        isGeometry = name == mDefinition.geometryField();
      else if ( declaredGeometry )
        isGeometry = true;
      else if ( !decl && hasRow && sqlite3_column_type( st.stmt, i ) == SQLITE_BLOB )
      {
        VlmGeometry g;
        g.fromWkb( QByteArray( static_cast<const char *>( sqlite3_column_blob( st.stmt, i ) ), sqlite3_column_bytes( st.stmt, i ) ) );
        isGeometry = !g.isNull();
      }
    }
    if ( isGeometry )
    {
      mGeometryColumn = i;
      geometryType = declGeometryType;
      srid = declSrid;
      if ( geometryType == VlmWkbTypes::Unknown && hasRow && sqlite3_column_type( st.stmt, i ) == SQLITE_BLOB )
      {
        VlmGeometry g;
        g.fromWkb( QByteArray( static_cast<const char *>( sqlite3_column_blob( st.stmt, i ) ), sqlite3_column_bytes( st.stmt, i ) ) );
        geometryType = g.wkbType();
      }
      continue;
    }
    if ( declaredGeometry )
      continue;  // a second geometry column is not an attribute
    const int declaredIndex = declared.lookupField( name );
    QVariant::Type type;
    if ( declaredIndex >= 0 )
      type = declared.at( declaredIndex ).type();
    else
    {
      bool known = false;
      type = typeOfDecl( declType, known );
      if ( !known && hasRow )
      {
        switch ( sqlite3_column_type( st.stmt, i ) )
        {
          case SQLITE_INTEGER:
            type = QVariant::LongLong;
            break;
          case SQLITE_FLOAT:
            type = QVariant::Double;
            break;
          default:
            type = QVariant::String;
            break;
        }
      }
    }
    if ( name == mDefinition.uid() )
      mUidColumn = i;
    mFields.append( VlmField( name, type, typeNameOf( type ) ) );
    mFieldColumns.append( i );
  }
  if ( !mDefinition.uid().isEmpty() && mUidColumn < 0 )
  {
    fail( QStringLiteral( "The uid column %1 is not a column of the query" ).arg( mDefinition.uid() ) );
    return false;
  }
  if ( !mDefinition.geometryField().isEmpty() && !noGeometry && mGeometryColumn < 0 )
  {
    fail( QStringLiteral( "The geometry column %1 is not a column of the query" ).arg( mDefinition.geometryField() ) );
    return false;
  }
  if ( mGeometryColumn >= 0 )
  {
    if ( mDefinition.hasDefinedGeometry() )
      geometryType = mDefinition.geometryWkbType();
    if ( mDefinition.geometrySrid() > 0 )
      srid = mDefinition.geometrySrid();
    mWkbType = geometryType == VlmWkbTypes::Unknown ? VlmWkbTypes::GeometryCollection : geometryType;
    mCrs = mSridCrs.contains( srid ) ? mSridCrs.value( srid ) : ( srid > 0 ? VlmCoordinateReferenceSystem::fromEpsgId( srid ) : VlmCoordinateReferenceSystem() );
  }
  mValid = true;
  mExtentDirty = true;
  return true;
}

bool VlmVirtualLayerProvider::runQuery( QMap<VlmFeatureId, VlmFeature> &features, QString &error ) const
{
  QMutexLocker locker( &mMutex );
  if ( !mValid || !mDb )
    return false;
  QString query = mDefinition.query();
  if ( query.trimmed().isEmpty() )
    query = QStringLiteral( "SELECT * FROM %1" ).arg( quotedIdentifier( mDefinition.sourceLayers().constFirst().name() ) );
  Statement st;
  const QByteArray sql = query.toUtf8();
  if ( sqlite3_prepare_v2( mDb, sql.constData(), sql.size(), &st.stmt, nullptr ) != SQLITE_OK )
  {
    error = QString::fromUtf8( sqlite3_errmsg( mDb ) );
    return false;
  }
  VlmFeatureId nextId = 1;
  int rc;
  while ( ( rc = sqlite3_step( st.stmt ) ) == SQLITE_ROW )
  {
    const VlmFeatureId fid = mUidColumn >= 0 ? sqlite3_column_int64( st.stmt, mUidColumn ) : nextId++;
    VlmFeature f( mFields, fid );
    VlmAttributes attributes;
    attributes.reserve( mFields.count() );
    for ( int i = 0; i < mFieldColumns.size(); ++i )
      attributes.append( valueOf( st.stmt, mFieldColumns.at( i ), mFields.at( i ).type() ) );
    f.setAttributes( attributes );
    if ( mGeometryColumn >= 0 && sqlite3_column_type( st.stmt, mGeometryColumn ) == SQLITE_BLOB )
    {
      VlmGeometry g;
      g.fromWkb( QByteArray( static_cast<const char *>( sqlite3_column_blob( st.stmt, mGeometryColumn ) ),
                             sqlite3_column_bytes( st.stmt, mGeometryColumn ) ) );
      f.setGeometry( g );
    }
    f.setValid( true );
    features.insert( fid, f );
  }
  if ( rc != SQLITE_DONE )
  {
    error = rc == SQLITE_INTERRUPT ? QStringLiteral( "The query was canceled" ) : QString::fromUtf8( sqlite3_errmsg( mDb ) );
    mCancelRequested = false;
    return false;
  }
  return true;
}

VlmAbstractFeatureSource *VlmVirtualLayerProvider::featureSource() const
{
  QMap<VlmFeatureId, VlmFeature> features;
  QString error;
  runQuery( features, error );
  return new VlmMemoryFeatureSource( features, mFields, mCrs, QString() );
}

VlmFeatureIterator VlmVirtualLayerProvider::getFeatures( const VlmFeatureRequest &request ) const
{
  QMap<VlmFeatureId, VlmFeature> features;
  QString error;
  if ( !runQuery( features, error ) && !error.isEmpty() )
    pushError( error );
  VlmMemoryFeatureSource source( features, mFields, mCrs, QString() );
  return source.getFeatures( request );
}

long long VlmVirtualLayerProvider::featureCount() const
{
  if ( !mValid )
    return -1;
  QMap<VlmFeatureId, VlmFeature> features;
  QString error;
  if ( !runQuery( features, error ) )
    return -1;
  return features.size();
}

VlmRectangle VlmVirtualLayerProvider::extent() const
{
  if ( mExtentDirty )
  {
    QMap<VlmFeatureId, VlmFeature> features;
    QString error;
    VlmRectangle extent;
    if ( mGeometryColumn >= 0 && runQuery( features, error ) )
    {
      for ( const VlmFeature &f : std::as_const( features ) )
      {
        if ( !f.hasGeometry() )
          continue;
        if ( extent.isNull() )
          extent = f.geometry().boundingBox();
        else
          extent.combineExtentWith( f.geometry().boundingBox() );
      }
    }
    mExtent = extent;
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
