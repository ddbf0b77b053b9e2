#include "vlmogrfeatureiterator.h"
#include "vlmorderbygeometry_p.h"

#include "vlmgeometrycollection.h"
#include "vlmgeometryengine.h"
#include "vlmlinestring.h"
#include "vlmmultilinestring.h"
#include "vlmmultipolygon.h"
#include "vlmpolygon.h"
#include "vlmexception.h"
#include "vlmexpression.h"
#include "vlmexpressionnodeimpl.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include <QDate>
#include <QDateTime>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>
#include <QSet>
#include <QTime>
#include <QtEndian>
#include <QFile>

#include <sys/stat.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <limits>
#include <vector>

namespace
{
  VlmAbstractGeometry *wkbGeometry( const unsigned char *wkb, size_t size, OGRwkbGeometryType target, bool withBox, VlmRectangle &box );

  //! An SQL identifier in double quotes (inner quotes doubled), as UTF-8
  QByteArray quotedIdentifier( const QString &name )
  {
    return VlmExpression::quotedColumnRef( name ).toUtf8();
  }
} // namespace

/**
 * The geometries of a layer read whole and in order, read from the file beside OGR's reading of
 * the attributes (which skips the geometry) and made straight into the library's geometries.
 * What a reader does not handle is read by id through OGR on another dataset of the source.
 */
struct VlmOgrRawGeometries
{
  VlmOgrRawGeometries( std::shared_ptr<VlmOgrConnectionPool> pool, const QString &layerName )
    : pool( std::move( pool ) ), layerName( layerName ) {}
  virtual ~VlmOgrRawGeometries()
  {
    if ( otherDs )
      pool->release( otherDs, otherGeneration );
  }
  VlmOgrRawGeometries( const VlmOgrRawGeometries & ) = delete;
  VlmOgrRawGeometries &operator=( const VlmOgrRawGeometries & ) = delete;

  virtual void rewind() = 0;

  /**
   * The geometry of feature \a fid: \a direct is set to a geometry of the library's in the
   * layer's type \a target (with its bounding box in \a box where \a withBox), or an OGR
   * geometry is returned (owned by \a owned, or by the feature \a other), or neither for a
   * feature without geometry.
   */
  virtual OGRGeometryH geometry( GIntBig fid, OGRwkbGeometryType target, bool withBox, VlmAbstractGeometry *&direct, VlmRectangle &box,
                                 OGRGeometryH &owned, OGRFeatureH &other ) = 0;

  //! The geometry of feature \a fid as OGR reads it, owned by \a other.
  OGRGeometryH fromOgr( GIntBig fid, OGRFeatureH &other )
  {
    if ( !otherDs )
    {
      otherDs = pool->acquire( otherGeneration );
      otherLayer = otherDs ? GDALDatasetGetLayerByName( otherDs, layerName.toUtf8().constData() ) : nullptr;
      if ( !otherLayer )
      {
        // the feature was found beside OGR's reading: its geometry cannot be told now
        error = QObject::tr( "the data source cannot be opened again to read the geometry of feature %1" ).arg( fid );
        return nullptr;
      }
    }
    CPLErrorReset();
    CPLPushErrorHandler( CPLQuietErrorHandler );
    other = OGR_L_GetFeature( otherLayer, fid );
    CPLPopErrorHandler();
    // the feature was handed out by OGR's reading: it exists, and not finding it again is a
    // failed read (a record OGR reads with an error, a broken blob, is OGR's own answer)
    if ( !other )
    {
      const QString reason = CPLGetLastErrorType() >= CE_Failure ? QString::fromUtf8( CPLGetLastErrorMsg() ) : QString();
      error = reason.isEmpty() ? QObject::tr( "feature %1 cannot be read again for its geometry" ).arg( fid ) : reason;
    }
    return other ? OGR_F_GetGeometryRef( other ) : nullptr;
  }

  //! Why reading the geometries failed (a file cut short, an I/O error); empty while none did.
  QString error;

  std::shared_ptr<VlmOgrConnectionPool> pool;
  QString layerName;
  GDALDatasetH otherDs = nullptr;
  int otherGeneration = 0;
  OGRLayerH otherLayer = nullptr;
};

/**
 * A GeoPackage table's geometries read from their blobs: one cursor over the table in id order
 * on the dataset's own SQLite connection, stepped along with OGR's (which reads the table in the
 * same order). A blob in the standard form has its WKB read straight into the library's
 * geometries, or made an OGR geometry as the driver makes it; anything else (a feature the
 * cursor does not find, a blob that is not a standard one) is read through OGR.
 */
struct VlmOgrGpkgGeometries : VlmOgrRawGeometries
{
  using VlmOgrRawGeometries::VlmOgrRawGeometries;
  ~VlmOgrGpkgGeometries() override
  {
    if ( scan )
      sqlite3_finalize( scan );
    if ( byId )
      sqlite3_finalize( byId );
  }

  /**
   * Prepares the cursor over the table's ids and geometries, and the \a columns after them
   * (from the third column of the cursor on).
   */
  bool prepare( sqlite3 *connection, const QString &table, const QString &fidColumn, const QString &geometryColumn,
                const QStringList &columns = QStringList() )
  {
    db = connection;
    const QByteArray fid = quotedIdentifier( fidColumn );
    const QByteArray geom = quotedIdentifier( geometryColumn );
    const QByteArray from = quotedIdentifier( table );
    QByteArray all = "SELECT " + fid + ", " + geom;
    for ( const QString &c : columns )
      all += ", " + quotedIdentifier( c );
    all += " FROM " + from + " ORDER BY " + fid;
    byIdSql = "SELECT " + geom + " FROM " + from + " WHERE " + fid + " = ?";
    return sqlite3_prepare_v2( db, all.constData(), -1, &scan, nullptr ) == SQLITE_OK;
  }

  //! Moves the cursor to the next row; false past the last one, and when the step failed (error says why).
  bool step()
  {
    if ( scanDone )
      return false;
    const int rc = sqlite3_step( scan );
    if ( rc == SQLITE_ROW )
    {
      rowFid = sqlite3_column_int64( scan, 0 );
      return true;
    }
    scanDone = true;
    if ( rc != SQLITE_DONE )
      failed( rc );
    return false;
  }

  //! Records the failure \a rc of a statement on the connection.
  void failed( int rc )
  {
    if ( !error.isEmpty() )
      return;
    // the connection's message, and the code's meaning where that says something else
    const QString code = QString::fromUtf8( sqlite3_errstr( rc ) );
    const QString message = QString::fromUtf8( sqlite3_errmsg( db ) );
    error = message.isEmpty() || message == code ? code : QStringLiteral( "%1 (%2)" ).arg( message, code );
  }

  //! The geometry in \a column of \a row, the row of feature \a fid, as geometry() gives it.
  OGRGeometryH rowGeometry( sqlite3_stmt *row, int column, GIntBig fid, OGRwkbGeometryType target, bool withBox,
                            VlmAbstractGeometry *&direct, VlmRectangle &box, OGRGeometryH &owned, OGRFeatureH &other );

  void rewind() override
  {
    sqlite3_reset( scan );
    scanDone = false;
    rowFid = std::numeric_limits<sqlite3_int64>::min();
  }

  OGRGeometryH geometry( GIntBig fid, OGRwkbGeometryType target, bool withBox, VlmAbstractGeometry *&direct, VlmRectangle &box,
                         OGRGeometryH &owned, OGRFeatureH &other ) override;

  sqlite3 *db = nullptr;
  QByteArray byIdSql;
  sqlite3_stmt *scan = nullptr;
  //! Prepared when a feature is not met by the cursor
  sqlite3_stmt *byId = nullptr;
  bool scanDone = false;
  sqlite3_int64 rowFid = std::numeric_limits<sqlite3_int64>::min();
};

/**
 * A file read through a window of large blocks: the readers of stored geometries ask for the
 * bytes of one record after the other, which mostly lie in the window already.
 */
struct VlmOgrFileBlocks
{
  ~VlmOgrFileBlocks()
  {
    if ( fp )
      VSIFCloseL( fp );
  }
  bool open( const QString &path );
  //! The \a size bytes at \a at; null past the file's end.
  const unsigned char *bytes( vsi_l_offset at, size_t size );

  VSILFILE *fp = nullptr;
  QString path;
  vsi_l_offset fileSize = 0;
  //! Why a read of the file failed (cut short since it was opened, an I/O error); empty while none did.
  QString error;
  size_t block = 4 * 1024 * 1024;
  std::unique_ptr<unsigned char[]> window;
  size_t windowCapacity = 0;
  vsi_l_offset windowStart = 0;
  size_t windowSize = 0;
};

/**
 * A FlatGeobuf file's geometries read from its features, one after the other as OGR reads them
 * (a feature's id is its place in the file): lines, polygons and their multi forms in two
 * dimensions are made straight into the library's geometries, anything else is read through OGR.
 */
struct VlmOgrFlatGeobufGeometries : VlmOgrRawGeometries
{
  using VlmOgrRawGeometries::VlmOgrRawGeometries;

  //! Opens \a path and finds its first feature; false for a file that is read through OGR only.
  bool open( const QString &path );

  void rewind() override
  {
    next = 0;
    offset = firstFeature;
  }

  OGRGeometryH geometry( GIntBig fid, OGRwkbGeometryType target, bool withBox, VlmAbstractGeometry *&direct, VlmRectangle &box,
                         OGRGeometryH &owned, OGRFeatureH &other ) override;

  VlmOgrFileBlocks file;
  vsi_l_offset firstFeature = 0;
  quint64 count = 0;
  //! The id and place of the next feature in the file
  quint64 next = 0;
  vsi_l_offset offset = 0;
  //! The type of every geometry, 0 where each feature gives its own
  int layerType = 0;
};


/**
 * A shapefile's geometries read from its .shp, each record found through the .shx by the
 * feature's id (its record's place): null shapes, lines and polygons in two dimensions whose
 * rings OGR assigns to polygons unambiguously (one ring; rings all clockwise, each a polygon of
 * its own; one clockwise ring and counter-clockwise holes) are made straight into the library's
 * geometries, anything else is read through OGR.
 */
struct VlmOgrShapefileGeometries : VlmOgrRawGeometries
{
  using VlmOgrRawGeometries::VlmOgrRawGeometries;

  /**
   * Opens the .shp \a shp and its index \a shx, which must agree with each other, with the
   * \a records OGR counts and the \a extent OGR read from the .shp's header when it opened the
   * file (a file put in place of it since gives another); false for files read through OGR only.
   * The files are read in blocks of \a block bytes.
   */
  bool open( const QString &shp, const QString &shx, GIntBig records, const OGREnvelope *extent, size_t block );

  void rewind() override {}

  OGRGeometryH geometry( GIntBig fid, OGRwkbGeometryType target, bool withBox, VlmAbstractGeometry *&direct, VlmRectangle &box,
                         OGRGeometryH &owned, OGRFeatureH &other ) override;

  VlmOgrFileBlocks shpFile;
  //! The index's records: offset and content length, in 16-bit words, big-endian
  VlmOgrFileBlocks shxFile;
  //! The shape type of the file (3: lines, 5: polygons)
  int shapeType = 0;
  quint64 count = 0;
};


VlmOgrConnectionPool::~VlmOgrConnectionPool()
{
  for ( GDALDatasetH ds : std::as_const( mIdle ) )
    GDALClose( ds );
}

// The generation given with the shared dataset: release() recognises it by this mark.
static const int SHARED_GENERATION = -1;

GDALDatasetH VlmOgrConnectionPool::acquire( int &generation )
{
  QRecursiveMutex *sharedLock = nullptr;
  GDALDatasetH shared = nullptr;
  {
    QMutexLocker locker( &mMutex );
    shared = mShared;
    sharedLock = mSharedLock;
  }
  if ( shared )
  {
    sharedLock->lock();
    generation = SHARED_GENERATION;
    return shared;
  }
  // no commit replaces the files between the look at the path and the opening
  const ReplacementReader gate;
  {
    struct stat st;
    const bool known = ::stat( QFile::encodeName( mPath ).constData(), &st ) == 0;
    QList<GDALDatasetH> stale;
    QMutexLocker locker( &mMutex );
    if ( known && ( static_cast<quint64>( st.st_dev ) != mFileDevice || static_cast<quint64>( st.st_ino ) != mFileInode ) )
    {
      // another file stands under the path now: what was opened on the old one is not reused
      mFileDevice = static_cast<quint64>( st.st_dev );
      mFileInode = static_cast<quint64>( st.st_ino );
      ++mGeneration;
      stale.swap( mIdle );
      mTables.clear();
      mStoredBoxes.clear();
    }
    generation = mGeneration;
    GDALDatasetH idle = mIdle.isEmpty() ? nullptr : mIdle.takeLast();
    locker.unlock();
    for ( GDALDatasetH ds : std::as_const( stale ) )
      GDALClose( ds );
    if ( idle )
      return idle;
  }
  // Features of a FlatGeobuf file read by id are found through the file's tree, each read a seek
  // away from the one before: a cache of the file's blocks saves reading them again. The format
  // is written once and never updated in place, so nothing the cache holds goes stale.
  const bool cached = mPath.endsWith( QLatin1String( ".fgb" ), Qt::CaseInsensitive );
  const auto threadOption = []( const char *key ) {
    const char *value = CPLGetThreadLocalConfigOption( key, nullptr );
    return value ? QByteArray( value ) : QByteArray();
  };
  const QByteArray cache = threadOption( "VSI_CACHE" );
  const QByteArray cacheSize = threadOption( "VSI_CACHE_SIZE" );
  if ( cached )
  {
    CPLSetThreadLocalConfigOption( "VSI_CACHE", "TRUE" );
    CPLSetThreadLocalConfigOption( "VSI_CACHE_SIZE", "4000000" );
  }
  CPLPushErrorHandler( CPLQuietErrorHandler );
  GDALDatasetH ds = GDALOpenEx( mPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr );
  CPLPopErrorHandler();
  if ( cached )
  {
    CPLSetThreadLocalConfigOption( "VSI_CACHE", cache.isNull() ? nullptr : cache.constData() );
    CPLSetThreadLocalConfigOption( "VSI_CACHE_SIZE", cacheSize.isNull() ? nullptr : cacheSize.constData() );
  }
  return ds;
}

namespace
{
  /**
   * Readers wait while another thread replaces files; a replacement waits until no reader of
   * another thread is inside and, once it waits, no new one comes in. A thread passes again
   * through what it holds (reads inside its reads, reads and writes inside its replacement).
   */
  class ReplacementGate
  {
    public:
      void lockForRead()
      {
        if ( sReadDepth++ > 0 )
          return;
        const Qt::HANDLE self = QThread::currentThreadId();
        QMutexLocker locker( &mMutex );
        while ( mWriter && mWriter != self )
          mChanged.wait( &mMutex );
        while ( mWaitingWriters > 0 && mWriter != self )
          mChanged.wait( &mMutex );
        ++mReaders;
      }

      void unlockRead()
      {
        if ( --sReadDepth > 0 )
          return;
        QMutexLocker locker( &mMutex );
        --mReaders;
        mChanged.wakeAll();
      }

      void lockForWrite()
      {
        const Qt::HANDLE self = QThread::currentThreadId();
        QMutexLocker locker( &mMutex );
        if ( mWriter == self )
        {
          ++mWriteDepth;
          return;
        }
        // the thread's own reads (a replacement asked for inside one) are not waited for
        const int own = sReadDepth > 0 ? 1 : 0;
        ++mWaitingWriters;
        while ( mWriter || mReaders > own )
          mChanged.wait( &mMutex );
        --mWaitingWriters;
        mWriter = self;
        mWriteDepth = 1;
      }

      void unlockWrite()
      {
        QMutexLocker locker( &mMutex );
        if ( --mWriteDepth > 0 )
          return;
        mWriter = nullptr;
        mChanged.wakeAll();
      }

    private:
      QMutex mMutex;
      QWaitCondition mChanged;
      int mReaders = 0;
      int mWaitingWriters = 0;
      Qt::HANDLE mWriter = nullptr;
      int mWriteDepth = 0;
      static thread_local int sReadDepth;
  };

  thread_local int ReplacementGate::sReadDepth = 0;

  ReplacementGate &replacementGate()
  {
    static ReplacementGate gate;
    return gate;
  }
}

VlmOgrConnectionPool::ReplacementReader::ReplacementReader()
{
  replacementGate().lockForRead();
}

VlmOgrConnectionPool::ReplacementReader::~ReplacementReader()
{
  replacementGate().unlockRead();
}

VlmOgrConnectionPool::ReplacementWriter::ReplacementWriter()
{
  replacementGate().lockForWrite();
}

VlmOgrConnectionPool::ReplacementWriter::~ReplacementWriter()
{
  replacementGate().unlockWrite();
}

bool VlmOgrConnectionPool::isFileOfGeneration( int generation )
{
  struct stat st;
  const bool known = ::stat( QFile::encodeName( mPath ).constData(), &st ) == 0;
  QMutexLocker locker( &mMutex );
  if ( generation != mGeneration )
    return false;
  // a path that is no file of the system (a virtual one, a data source with options) has no
  // identity to compare
  return !known || ( static_cast<quint64>( st.st_dev ) == mFileDevice && static_cast<quint64>( st.st_ino ) == mFileInode );
}

void VlmOgrConnectionPool::release( GDALDatasetH ds, int generation )
{
  if ( !ds )
    return;
  if ( generation == SHARED_GENERATION )
  {
    // the transaction's dataset is never closed here; its lock outlives the pool's use of it
    QRecursiveMutex *lock = nullptr;
    {
      QMutexLocker locker( &mMutex );
      lock = mLastSharedLock;
    }
    if ( lock )
      lock->unlock();
    return;
  }
  {
    QMutexLocker locker( &mMutex );
    if ( generation == mGeneration && mIdle.size() < 4 )
    {
      mIdle << ds;
      return;
    }
  }
  GDALClose( ds );
}

int VlmOgrConnectionPool::hasTable( const QString &name )
{
  QMutexLocker locker( &mMutex );
  const auto it = mTables.constFind( name.toLower() );
  return it == mTables.constEnd() ? -1 : ( *it ? 1 : 0 );
}

void VlmOgrConnectionPool::setHasTable( const QString &name, bool exists )
{
  QMutexLocker locker( &mMutex );
  mTables.insert( name.toLower(), exists );
}

int VlmOgrConnectionPool::idOrdered( const QString &name )
{
  QMutexLocker locker( &mMutex );
  const auto it = mIdOrdered.constFind( name );
  return it == mIdOrdered.constEnd() ? -1 : ( *it ? 1 : 0 );
}

void VlmOgrConnectionPool::setIdOrdered( const QString &name, bool ordered, int generation )
{
  QMutexLocker locker( &mMutex );
  if ( generation == mGeneration )
    mIdOrdered.insert( name, ordered );
}

void VlmOgrConnectionPool::setShared( GDALDatasetH dataset, QRecursiveMutex *lock )
{
  QMutexLocker locker( &mMutex );
  mShared = dataset;
  mSharedLock = dataset ? lock : nullptr;
  if ( lock )
    mLastSharedLock = lock;
}

std::shared_ptr<const std::vector<double>> VlmOgrConnectionPool::storedBoxes( const QString &file )
{
  QMutexLocker locker( &mMutex );
  const auto it = mStoredBoxes.find( file );
  return it == mStoredBoxes.end() ? nullptr : it->second;
}

void VlmOgrConnectionPool::setStoredBoxes( const QString &file, std::shared_ptr<const std::vector<double>> boxes, int generation )
{
  QMutexLocker locker( &mMutex );
  if ( generation == mGeneration )
    mStoredBoxes[file] = std::move( boxes );
}

void VlmOgrConnectionPool::invalidate()
{
  QList<GDALDatasetH> idle;
  {
    QMutexLocker locker( &mMutex );
    ++mGeneration;
    idle.swap( mIdle );
    mTables.clear();
    mIdOrdered.clear();
    mStoredBoxes.clear();
  }
  for ( GDALDatasetH ds : std::as_const( idle ) )
    GDALClose( ds );
}

VlmOgrFeatureSource::VlmOgrFeatureSource( std::shared_ptr<VlmOgrConnectionPool> pool, const QString &layerName, int layerIndex,
    const QString &subsetString, const VlmFields &fields, const VlmCoordinateReferenceSystem &crs, bool hasGeometry,
    VlmWkbTypes::Type wkbType, int family, bool takesNoGeometry )
  : mPool( std::move( pool ) )
  , mLayerName( layerName )
  , mLayerIndex( layerIndex )
  , mSubsetString( subsetString )
  , mFields( fields )
  , mCrs( crs )
  , mHasGeometry( hasGeometry )
  , mWkbType( wkbType )
  , mFamily( family )
  , mTakesNoGeometry( takesNoGeometry )
{
}

VlmWkbTypes::GeometryType VlmOgrFeatureIterator::geometryFamily( OGRwkbGeometryType type )
{
  if ( type == wkbNone )
    return VlmWkbTypes::NullGeometry;
  switch ( wkbFlatten( type ) )
  {
    case wkbPoint:
    case wkbMultiPoint:
      return VlmWkbTypes::PointGeometry;
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
      return VlmWkbTypes::LineGeometry;
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
    case wkbTriangle:
      return VlmWkbTypes::PolygonGeometry;
    default:
      return VlmWkbTypes::UnknownGeometry;
  }
}

VlmFeatureIterator VlmOgrFeatureSource::getFeatures( const VlmFeatureRequest &request )
{
  return VlmFeatureIterator( new VlmOgrFeatureIterator( *this, withOrderedIds( request ) ) );
}

namespace
{
  //! How a field is read from its column of a GeoPackage row, as OGR's driver reads it
  enum RowKind
  {
    RowInt, //!< sqlite3_column_int (OGR's Integer of any subtype)
    RowBool, //!< the same, as the library's boolean
    RowLongLong, //!< sqlite3_column_int64 (Integer64)
    RowDouble, //!< sqlite3_column_double (Real of any subtype)
    RowString, //!< sqlite3_column_text, up to its first NUL (String of any subtype)
  };

  /**
   * Whether a plain scan of GeoPackage table \a table reads its rows in the order of its id
   * column \a fidColumn: a table (no view) whose only primary key that column is, of type
   * INTEGER (the table's rowid).
   */
  bool idIsRowid( sqlite3 *db, const QString &table, const QString &fidColumn )
  {
    const char *declared = nullptr;
    const char *collation = nullptr;
    int notNull = 0, primaryKey = 0, autoIncrement = 0;
    if ( sqlite3_table_column_metadata( db, nullptr, table.toUtf8().constData(), fidColumn.toUtf8().constData(), &declared, &collation,
                                        &notNull, &primaryKey, &autoIncrement ) != SQLITE_OK
         || !primaryKey || !declared || QString::fromUtf8( declared ).compare( QLatin1String( "INTEGER" ), Qt::CaseInsensitive ) != 0 )
      return false;
    sqlite3_stmt *keys = nullptr;
    if ( sqlite3_prepare_v2( db, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE pk > 0", -1, &keys, nullptr ) != SQLITE_OK )
      return false;
    const QByteArray tableName = table.toUtf8();
    sqlite3_bind_text( keys, 1, tableName.constData(), tableName.size(), SQLITE_TRANSIENT );
    const bool oneKey = sqlite3_step( keys ) == SQLITE_ROW && sqlite3_column_int( keys, 0 ) == 1;
    sqlite3_finalize( keys );
    return oneKey;
  }

  /**
   * Whether the rows of GeoPackage table \a table give the fields \a attributes of \a fields
   * (those of the layer definition \a defn) exactly as OGR reads them: each field's column is
   * read as in \a kinds, the columns to read given in \a columns. The table must be read in
   * the order of its id column \a fidColumn (idIsRowid(), looked up once through \a pool for
   * datasets of \a generation), OGR's order.
   */
  bool tableRowsReadable( VlmOgrConnectionPool &pool, int generation, sqlite3 *db, const QString &table, const QString &fidColumn,
                          OGRFeatureDefnH defn, const VlmFields &fields, const QList<int> &attributes, QStringList &columns, QVector<int> &kinds )
  {
    columns.clear();
    kinds.clear();
    if ( OGR_FD_GetFieldCount( defn ) != fields.count() )
      return false;
    const QString key = table + QLatin1Char( '\n' ) + fidColumn;
    int ordered = pool.idOrdered( key );
    if ( ordered < 0 )
    {
      ordered = idIsRowid( db, table, fidColumn ) ? 1 : 0;
      pool.setIdOrdered( key, ordered == 1, generation );
    }
    if ( ordered != 1 )
      return false;
    for ( int i = 0; i < fields.count(); ++i )
    {
      // a field of the id column's name would be read from the id
      if ( QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, i ) ) ).compare( fidColumn, Qt::CaseInsensitive ) == 0 )
        return false;
    }
    for ( int idx : attributes )
    {
      OGRFieldDefnH fld = OGR_FD_GetFieldDefn( defn, idx );
      const OGRFieldType type = OGR_Fld_GetType( fld );
      const QVariant::Type variant = fields.at( idx ).type();
      int kind = -1;
      if ( type == OFTInteger && variant == QVariant::Int )
        kind = RowInt;
      else if ( type == OFTInteger && variant == QVariant::Bool )
        kind = RowBool;
      else if ( type == OFTInteger64 && variant == QVariant::LongLong )
        kind = RowLongLong;
      else if ( type == OFTReal && variant == QVariant::Double )
        kind = RowDouble;
      else if ( type == OFTString && variant == QVariant::String )
        kind = RowString;
      if ( kind < 0 )
        return false;
      kinds << kind;
      columns << QString::fromUtf8( OGR_Fld_GetNameRef( fld ) );
    }
    return true;
  }
} // namespace

// The clause selecting the features whose box in the GeoPackage's R-tree meets the rectangle, or
// an empty string where the layer has no such index.
static QString rtreeClause( VlmOgrConnectionPool &pool, GDALDatasetH ds, OGRLayerH layer, const VlmRectangle &rect )
{
  if ( !ds || !layer || !OGR_L_TestCapability( layer, OLCFastSpatialFilter ) )
    return QString();
  GDALDriverH driver = GDALGetDatasetDriver( ds );
  if ( !driver || QLatin1String( GDALGetDriverShortName( driver ) ) != QLatin1String( "GPKG" ) )
    return QString();
  const QString fid = QString::fromUtf8( OGR_L_GetFIDColumn( layer ) );
  const QString table = QString::fromUtf8( OGR_L_GetName( layer ) );
  const QString column = QString::fromUtf8( OGR_L_GetGeometryColumn( layer ) );
  if ( fid.isEmpty() || table.isEmpty() || column.isEmpty() || !rect.isFinite() )
    return QString();
  const auto quoted = []( const QString &name ) {
    QString n = name;
    n.replace( '"', QLatin1String( "\"\"" ) );
    return QStringLiteral( "\"%1\"" ).arg( n );
  };
  const QString index = QStringLiteral( "rtree_%1_%2" ).arg( table, column );
  // the index is named after the table and column; a layer whose index lives elsewhere (a view)
  // keeps the driver's own filter
  int exists = pool.hasTable( index );
  if ( exists < 0 )
  {
    QString literal = index;
    literal.replace( '\'', QLatin1String( "''" ) );
    const QByteArray check = QStringLiteral( "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '%1' COLLATE NOCASE" ).arg( literal ).toUtf8();
    CPLPushErrorHandler( CPLQuietErrorHandler );
    OGRLayerH found = GDALDatasetExecuteSQL( ds, check.constData(), nullptr, nullptr );
    CPLPopErrorHandler();
    if ( !found )
      return QString();
    OGRFeatureH row = OGR_L_GetNextFeature( found );
    exists = row ? 1 : 0;
    if ( row )
      OGR_F_Destroy( row );
    GDALDatasetReleaseResultSet( ds, found );
    pool.setHasTable( index, exists == 1 );
  }
  if ( !exists )
    return QString();
  const auto number = []( double v ) { return QString::number( v, 'g', 17 ); };
  // the index's boxes are rounded outwards, so the comparison keeps every candidate
  return QStringLiteral( "%1 IN (SELECT id FROM %2 WHERE maxx >= %3 AND minx <= %4 AND maxy >= %5 AND miny <= %6)" )
         .arg( quoted( fid ), quoted( index ),
               number( rect.xMinimum() ), number( rect.xMaximum() ),
               number( rect.yMinimum() ), number( rect.yMaximum() ) );
}

namespace
{
  // Reads of the bounding boxes that shapefiles and FlatGeobuf files keep for each feature (the
  // record headers of a .shp, the packed R-tree of a .fgb): the features of a rectangle are found
  // without reading the others, and without OGR's own spatial filter, which tests every
  // candidate's exact geometry through GEOS (and drops invalid polygons that meet the rectangle).

  struct VsiFile
  {
    explicit VsiFile( const QString &path ) : fp( VSIFOpenL( path.toUtf8().constData(), "rb" ) ) {}
    ~VsiFile()
    {
      if ( fp )
        VSIFCloseL( fp );
    }
    VsiFile( const VsiFile & ) = delete;
    VsiFile &operator=( const VsiFile & ) = delete;

    bool read( vsi_l_offset offset, void *buffer, size_t size )
    {
      return fp && VSIFSeekL( fp, offset, SEEK_SET ) == 0 && VSIFReadL( buffer, 1, size, fp ) == size;
    }
    vsi_l_offset size()
    {
      if ( !fp || VSIFSeekL( fp, 0, SEEK_END ) != 0 )
        return 0;
      return VSIFTellL( fp );
    }

    VSILFILE *fp = nullptr;
  };

  quint32 bigEndian32( const unsigned char *p )
  {
    return ( static_cast<quint32>( p[0] ) << 24 ) | ( static_cast<quint32>( p[1] ) << 16 ) | ( static_cast<quint32>( p[2] ) << 8 ) | p[3];
  }

  template<typename T> T littleEndian( const unsigned char *p )
  {
    T value;
    std::memcpy( &value, p, sizeof( T ) );
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    value = qFromLittleEndian( value );
#endif
    return value;
  }

  bool boxMeets( double x0, double y0, double x1, double y1, const QVector<VlmRectangle> &pieces )
  {
    for ( const VlmRectangle &r : pieces )
      if ( x0 <= r.xMaximum() && r.xMinimum() <= x1 && y0 <= r.yMaximum() && r.yMinimum() <= y1 )
        return true;
    return false;
  }

  // The file of \a dataset with the base name \a layerName and the extension \a suffix.
  QString datasetFile( GDALDatasetH dataset, const QString &layerName, const QString &suffix )
  {
    QString found;
    char **files = GDALGetFileList( dataset );
    for ( int i = 0; files && files[i]; ++i )
    {
      const QString file = QString::fromUtf8( files[i] );
      const int slash = std::max( file.lastIndexOf( '/' ), file.lastIndexOf( '\\' ) );
      const QString base = file.mid( slash + 1 );
      if ( base.compare( layerName + '.' + suffix, Qt::CaseInsensitive ) == 0 )
      {
        found = file;
        break;
      }
    }
    CSLDestroy( files );
    return found;
  }

  // The FlatGeobuf file of the layer \a layerName of \a dataset: the dataset's only file, or in
  // a folder the file named after the layer.
  QString flatGeobufFile( GDALDatasetH dataset, const QString &layerName )
  {
    QStringList found;
    char **files = GDALGetFileList( dataset );
    for ( int i = 0; files && files[i]; ++i )
    {
      const QString file = QString::fromUtf8( files[i] );
      if ( file.endsWith( QLatin1String( ".fgb" ), Qt::CaseInsensitive ) )
        found << file;
    }
    CSLDestroy( files );
    if ( found.size() == 1 )
      return found.first();
    return datasetFile( dataset, layerName, QStringLiteral( "fgb" ) );
  }

  /**
   * The bounding boxes of the records of the shapefile \a shp, whose record index is \a shx, in
   * the order of the records (OGR's ids are the records' numbers from 0): four numbers a record
   * (x and y minimum, x and y maximum). A null shape has a box of NaN, which meets nothing; a
   * box that OGR does not trust (a single point for a shape that is not a point) is infinite.
   * False when the files cannot be read so.
   */
  bool shapefileBoxes( const QString &shp, const QString &shx, std::vector<double> &boxes )
  {
    VsiFile index( shx );
    VsiFile shapes( shp );
    if ( !index.fp || !shapes.fp )
      return false;
    const vsi_l_offset indexSize = index.size();
    const vsi_l_offset shapesSize = shapes.size();
    if ( indexSize < 100 || ( indexSize - 100 ) % 8 != 0 || shapesSize < 100 )
      return false;
    const size_t records = static_cast<size_t>( ( indexSize - 100 ) / 8 );
    // the boxes are kept while the layer is read (32 bytes a record): larger files are left to OGR
    const size_t MAX_RECORDS = 4000000;
    if ( records > MAX_RECORDS )
      return false;
    std::vector<unsigned char> entries( records * 8 );
    if ( records && !index.read( 100, entries.data(), entries.size() ) )
      return false;
    boxes.resize( records * 4 );
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for ( size_t i = 0; i < records; ++i )
    {
      const vsi_l_offset offset = static_cast<vsi_l_offset>( bigEndian32( &entries[8 * i] ) ) * 2;
      const vsi_l_offset length = static_cast<vsi_l_offset>( bigEndian32( &entries[8 * i + 4] ) ) * 2;
      if ( offset < 100 || length < 4 || offset + 8 + length > shapesSize )
        return false;
      // the shape type, then the bounding box or, for a point, its coordinates
      unsigned char content[36];
      const size_t wanted = static_cast<size_t>( std::min<vsi_l_offset>( length, sizeof( content ) ) );
      if ( !shapes.read( offset + 8, content, wanted ) )
        return false;
      double *box = &boxes[4 * i];
      const qint32 type = littleEndian<qint32>( content );
      if ( type == 0 )
      {
        box[0] = box[1] = box[2] = box[3] = nan;
      }
      else if ( type == 1 || type == 11 || type == 21 )
      {
        if ( wanted < 20 )
          return false;
        box[0] = box[2] = littleEndian<double>( content + 4 );
        box[1] = box[3] = littleEndian<double>( content + 12 );
      }
      else
      {
        if ( wanted < 36 )
          return false;
        for ( int k = 0; k < 4; ++k )
          box[k] = littleEndian<double>( content + 4 + 8 * k );
        if ( box[0] == box[2] && box[1] == box[3] )
        {
          box[0] = box[1] = -inf;
          box[2] = box[3] = inf;
        }
      }
    }
    return true;
  }

  //! The ids of the records whose box in \a boxes (of shapefileBoxes()) meets one of \a pieces, ascending.
  void shapefileCandidates( const std::vector<double> &boxes, const QVector<VlmRectangle> &pieces, std::vector<GIntBig> &ids )
  {
    const size_t records = boxes.size() / 4;
    for ( size_t i = 0; i < records; ++i )
    {
      const double *box = &boxes[4 * i];
      if ( boxMeets( box[0], box[1], box[2], box[3], pieces ) )
        ids.push_back( static_cast<GIntBig>( i ) );
    }
  }

  /**
   * The ids of the features of the FlatGeobuf file \a path whose box in the file's packed R-tree
   * meets one of \a pieces, in ascending order (OGR's ids are the features' places in the file,
   * which are those of their boxes in the tree's last level). False when the file has no tree
   * or cannot be read so.
   */
  bool flatGeobufCandidates( const QString &path, const QVector<VlmRectangle> &pieces, std::vector<GIntBig> &ids )
  {
    VsiFile file( path );
    unsigned char start[12];
    if ( !file.read( 0, start, sizeof( start ) ) )
      return false;
    if ( start[0] != 'f' || start[1] != 'g' || start[2] != 'b' || start[3] != 3 || start[4] != 'f' || start[5] != 'g' || start[6] != 'b' )
      return false;
    const quint32 headerSize = littleEndian<quint32>( start + 8 );
    if ( headerSize < 8 || headerSize > 100 * 1024 * 1024 )
      return false;
    std::vector<unsigned char> header( headerSize );
    if ( !file.read( 12, header.data(), headerSize ) )
      return false;
    // the header is a flat buffer: a table whose fields the table's vtable places
    const quint32 table = littleEndian<quint32>( header.data() );
    if ( table + 4 > headerSize )
      return false;
    const qint64 vtable = static_cast<qint64>( table ) - littleEndian<qint32>( header.data() + table );
    if ( vtable < 0 || vtable + 4 > headerSize )
      return false;
    const quint16 vtableSize = littleEndian<quint16>( header.data() + vtable );
    if ( vtableSize < 4 || vtable + vtableSize > headerSize )
      return false;
    // where field \a id of the table is, 0 when it has its default value
    const auto field = [&]( int id, size_t size ) -> size_t {
      const size_t slot = 4 + 2 * static_cast<size_t>( id );
      if ( slot + 2 > vtableSize )
        return 0;
      const quint16 at = littleEndian<quint16>( header.data() + vtable + slot );
      if ( !at || table + at + size > headerSize )
        return 0;
      return table + at;
    };
    const int FEATURES_COUNT = 8, INDEX_NODE_SIZE = 9;
    const size_t countAt = field( FEATURES_COUNT, 8 );
    const size_t nodeSizeAt = field( INDEX_NODE_SIZE, 2 );
    const quint64 count = countAt ? littleEndian<quint64>( header.data() + countAt ) : 0;
    const quint64 nodeSize = nodeSizeAt ? littleEndian<quint16>( header.data() + nodeSizeAt ) : 16;
    if ( count == 0 || nodeSize < 2 || count > ( std::numeric_limits<quint64>::max() / 40 ) / 2 )
      return false;
    // the tree's levels, stored from the root down to the features' boxes
    std::vector<quint64> levelCounts { count };
    quint64 n = count;
    quint64 nodes = count;
    do
    {
      n = ( n + nodeSize - 1 ) / nodeSize;
      nodes += n;
      levelCounts.push_back( n );
    }
    while ( n != 1 );
    std::vector<quint64> levelStarts;
    quint64 remaining = nodes;
    for ( quint64 c : levelCounts )
      levelStarts.push_back( remaining -= c );
    const vsi_l_offset treeStart = 12 + static_cast<vsi_l_offset>( headerSize );
    if ( file.size() < treeStart + nodes * 40 )
      return false;
    const quint64 leaves = levelStarts.front();
    // nodes to visit: their first place and their level (0 for the features' boxes)
    std::vector<std::pair<quint64, size_t>> pending { { 0, levelCounts.size() - 1 } };
    std::vector<unsigned char> block( static_cast<size_t>( nodeSize ) * 40 );
    while ( !pending.empty() )
    {
      const auto [first, level] = pending.back();
      pending.pop_back();
      const quint64 levelEnd = levelStarts[level] + levelCounts[level];
      if ( first < levelStarts[level] || first >= levelEnd )
        return false;
      const quint64 last = std::min( first + nodeSize, levelEnd );
      if ( !file.read( treeStart + first * 40, block.data(), static_cast<size_t>( last - first ) * 40 ) )
        return false;
      for ( quint64 k = first; k < last; ++k )
      {
        const unsigned char *node = block.data() + ( k - first ) * 40;
        if ( !boxMeets( littleEndian<double>( node ), littleEndian<double>( node + 8 ), littleEndian<double>( node + 16 ),
                        littleEndian<double>( node + 24 ), pieces ) )
          continue;
        if ( level == 0 )
          ids.push_back( static_cast<GIntBig>( k - leaves ) );
        else
          pending.emplace_back( littleEndian<quint64>( node + 32 ), level - 1 );
      }
    }
    // a well-formed tree reaches each feature once
    std::sort( ids.begin(), ids.end() );
    ids.erase( std::unique( ids.begin(), ids.end() ), ids.end() );
    return true;
  }
} // namespace

// Whether OGR was built with GEOS, without which its spatial filter compares bounding boxes only.
static bool ogrFiltersWithGeos()
{
  static const bool geos = QByteArray( GDALVersionInfo( "BUILD_INFO" ) ).contains( "GEOS_ENABLED=YES" );
  return geos;
}

VlmOgrFeatureIterator::VlmOgrFeatureIterator( const VlmOgrFeatureSource &source, const VlmFeatureRequest &request )
  : VlmAbstractFeatureIterator( request )
  , mSource( source )
{
  CPLErrorReset();
  mDs = mSource.mPool->acquire( mGeneration );
  if ( mDs )
  {
    mLayer = mSource.mLayerName.isEmpty() ? GDALDatasetGetLayer( mDs, mSource.mLayerIndex )
             : GDALDatasetGetLayerByName( mDs, mSource.mLayerName.toUtf8().constData() );
  }
  if ( !mLayer )
  {
    // the source opened once (a removed file, a lock taken since): nothing can be read of it
    const QString reason = QString::fromUtf8( CPLGetLastErrorMsg() );
    failRead( !mDs ? ( reason.isEmpty() ? QObject::tr( "the data source cannot be opened" ) : reason )
              : QObject::tr( "the data source has no such layer any more" ) );
    mEmpty = true;
    return;
  }

  if ( request.destinationCrs().isValid() && mSource.mCrs.isValid() && !( request.destinationCrs() == mSource.mCrs ) )
    mTransform = VlmCoordinateTransform( mSource.mCrs, request.destinationCrs(), request.transformContext() );
  try
  {
    mFilterRect = filterRectToSourceCrs( mTransform, mFilterPieces );
  }
  catch ( const VlmCsException & )
  {
    mEmpty = true;
  }
  if ( !mFilterRect.isNull() && request.flags() & VlmFeatureRequest::ExactIntersect )
  {
    mFilterGeometry = rectanglesGeometry( mFilterPieces );
    mFilterEngine = preparedEngine( mFilterGeometry );
  }
  mDestinationTest.prepare( request, mTransform );
  GDALDriverH driver = GDALGetDatasetDriver( mDs );
  const QLatin1String driverName( driver ? GDALGetDriverShortName( driver ) : "" );
  mSqlFilter = driverName == QLatin1String( "GPKG" ) || driverName == QLatin1String( "SQLite" );
  if ( mSqlFilter )
    mDb = static_cast<sqlite3 *>( GDALGetInternalHandle( mDs, "SQLITE_HANDLE" ) );

  // the attributes to read: the request's subset and what its filter and ordering use
  const int fieldCount = mSource.mFields.count();
  mFetchGeometry = mSource.mHasGeometry && ( !( request.flags() & VlmFeatureRequest::NoGeometry ) || !mFilterRect.isNull() );
  if ( request.flags() & VlmFeatureRequest::SubsetOfAttributes )
  {
    QSet<int> wanted;
    for ( int i : request.subsetOfAttributes() )
      if ( i >= 0 && i < fieldCount )
        wanted.insert( i );
    QSet<QString> columns;
    if ( request.filterType() == VlmFeatureRequest::FilterExpression && request.filterExpression() )
    {
      columns.unite( request.filterExpression()->referencedColumns() );
      if ( request.filterExpression()->needsGeometry() )
        mFetchGeometry = mSource.mHasGeometry;
    }
    for ( const VlmFeatureRequest::OrderByClause &clause : request.orderBy() )
      columns.unite( clause.expression().referencedColumns() );
    for ( const QString &c : std::as_const( columns ) )
    {
      if ( c == QLatin1String( "*" ) || c == VlmFeatureRequest::ALL_ATTRIBUTES )
      {
        for ( int i = 0; i < fieldCount; ++i )
          wanted.insert( i );
        break;
      }
      const int idx = mSource.mFields.lookupField( c );
      if ( idx >= 0 )
        wanted.insert( idx );
    }
    mAttributes = wanted.values();
    std::sort( mAttributes.begin(), mAttributes.end() );
  }
  else
  {
    for ( int i = 0; i < fieldCount; ++i )
      mAttributes << i;
    if ( request.filterType() == VlmFeatureRequest::FilterExpression && request.filterExpression()
         && request.filterExpression()->needsGeometry() )
      mFetchGeometry = mSource.mHasGeometry;
  }
  if ( orderNeedsGeometry( request ) )
    mFetchGeometry = mSource.mHasGeometry;
  // a layer of one geometry family of a mixed table tells its features by their geometries
  if ( mSource.mFamily >= 0 && mSource.mHasGeometry )
    mFetchGeometry = true;
  if ( mSource.mWkbType != VlmWkbTypes::Unknown && mSource.mWkbType != VlmWkbTypes::NoGeometry )
    mTargetType = OGR_GT_SetModifier( static_cast<OGRwkbGeometryType>( static_cast<int>( VlmWkbTypes::flatType( mSource.mWkbType ) ) ),
                                      VlmWkbTypes::hasZ( mSource.mWkbType ), VlmWkbTypes::hasM( mSource.mWkbType ) );
  mOgrIndexes = QVector<int>( mAttributes.begin(), mAttributes.end() );

  // A rectangle that holds the layer's whole extent filters nothing out that the per-feature
  // check in readFeature() does not: OGR is given no spatial filter then (nor for one that holds
  // nearly all of it), because some drivers (GeoPackage) answer such a filter with a costly
  // full-table clause. The extent comes from the driver's metadata only (no scan); where it has
  // none the filter goes to OGR as usual.
  bool spatialFilter = !mFilterRect.isNull() && !mEmpty;
  double coverage = -1; // the share of the layer's extent in the rectangle, -1 when unknown
  if ( spatialFilter )
  {
    OGREnvelope extent;
    CPLPushErrorHandler( CPLQuietErrorHandler );
    OGR_L_SetAttributeFilter( mLayer, nullptr );
    const bool known = OGR_L_GetExtent( mLayer, &extent, FALSE ) == OGRERR_NONE;
    CPLPopErrorHandler();
    if ( known && extent.MinX >= mFilterRect.xMinimum() && extent.MaxX <= mFilterRect.xMaximum()
         && extent.MinY >= mFilterRect.yMinimum() && extent.MaxY <= mFilterRect.yMaximum() )
      spatialFilter = false;
    else if ( known )
    {
      // nearly all of the layer in view (a map fitted to the layer, rounded inwards): reading the
      // table in order is cheaper than looking every row up through the spatial index
      const double area = ( extent.MaxX - extent.MinX ) * ( extent.MaxY - extent.MinY );
      const double w = std::min( extent.MaxX, mFilterRect.xMaximum() ) - std::max( extent.MinX, mFilterRect.xMinimum() );
      const double h = std::min( extent.MaxY, mFilterRect.yMaximum() ) - std::max( extent.MinY, mFilterRect.yMinimum() );
      if ( area > 0 && w > 0 && h > 0 && w * h >= 0.9 * area )
        spatialFilter = false;
      else if ( area > 0 )
        coverage = w > 0 && h > 0 ? w * h / area : 0;
    }
  }
  // On a GeoPackage with an R-tree the rectangle becomes a clause on that index: the driver's own
  // spatial filter tests every candidate's exact geometry against the rectangle (through GEOS,
  // converting every vertex), which the bounding-box selection of a request does not ask for.
  const QString indexClause = spatialFilter ? rtreeClause( *mSource.mPool, mDs, mLayer, mFilterRect ) : QString();

  // a filter expression that OGR can evaluate the same way goes into its attribute filter
  QString where = mSource.mSubsetString;
  if ( request.filterType() == VlmFeatureRequest::FilterExpression && request.filterExpression() )
  {
    // the attribute filter of a GeoPackage or SQLite file is SQLite's, whose = and <> on
    // texts are case-sensitive like the expression's; OGR's own SQL ignores case
    const QString compiled = compileExpression( *request.filterExpression(), mSource.mFields, mSqlFilter );
    if ( !compiled.isEmpty() )
    {
      where = where.isEmpty() ? compiled : QStringLiteral( "(%1) AND (%2)" ).arg( where, compiled );
      mExpressionCompiled = true;
      mCompileStatus = Compiled;
    }
  }
  const auto withIndex = [&indexClause]( const QString &clause ) {
    if ( indexClause.isEmpty() )
      return clause;
    return clause.isEmpty() ? indexClause : QStringLiteral( "(%1) AND %2" ).arg( clause, indexClause );
  };
  bool indexUsed = !indexClause.isEmpty();
  // the attribute filter that OGR applies, whose fields it must read
  QString applied;
  CPLPushErrorHandler( CPLQuietErrorHandler );
  if ( indexUsed && OGR_L_SetAttributeFilter( mLayer, withIndex( where ).toUtf8().constData() ) != OGRERR_NONE )
    indexUsed = false; // the driver refused the index clause: its own spatial filter serves below
  if ( indexUsed )
    applied = withIndex( where );
  else if ( OGR_L_SetAttributeFilter( mLayer, where.isEmpty() ? nullptr : where.toUtf8().constData() ) == OGRERR_NONE )
    applied = where;
  else
  {
    if ( mExpressionCompiled )
    {
      // OGR refused the compiled clause: the library evaluates the expression itself
      mExpressionCompiled = false;
      mCompileStatus = NoCompilation;
      mCompileFailed = true;
      const QString subset = indexClause.isEmpty() ? mSource.mSubsetString : withIndex( mSource.mSubsetString );
      indexUsed = !indexClause.isEmpty();
      applied = subset;
      if ( OGR_L_SetAttributeFilter( mLayer, subset.isEmpty() ? nullptr : subset.toUtf8().constData() ) != OGRERR_NONE )
      {
        indexUsed = false;
        applied = mSource.mSubsetString;
        if ( OGR_L_SetAttributeFilter( mLayer, mSource.mSubsetString.isEmpty() ? nullptr : mSource.mSubsetString.toUtf8().constData() ) != OGRERR_NONE )
          mEmpty = true;
      }
    }
    else
      mEmpty = true;
  }
  CPLPopErrorHandler();
  mAppliedFilter = applied;
  // OGR skips what is not asked for, and reads what its filter needs: the one place where
  // that is decided, for every way of reading below
  applyIgnoredFields( applied );
  mUseIds = requestedIds( request, mIds );
  // OGR's own spatial filter tests each feature's exact geometry (through GEOS): an invalid one,
  // such as a continent round a pole whose shell is a tiny ring at the pole and whose coast is a
  // hole round it, is dropped from views inside it. Without a spatial index the filter saves
  // no reading either, so the rectangle is then left to the checks of readFeature().
  const bool ownFilter = spatialFilter && !indexUsed && !mEmpty;
  const bool fastFilter = ownFilter && OGR_L_TestCapability( mLayer, OLCFastSpatialFilter );
  // these drivers hand out only the features whose geometry GEOS finds to meet the rectangle
  // (OGR's generic geometry filter); a rectangle of zero width or height, or the band round
  // two pieces across the antimeridian, keeps the library's own test
  const bool genericFilter = driverName == QLatin1String( "ESRI Shapefile" ) || driverName == QLatin1String( "FlatGeobuf" )
                             || driverName == QLatin1String( "GPKG" ) || driverName == QLatin1String( "GeoJSON" );
  const bool exactByOgr = genericFilter && ogrFiltersWithGeos() && mFilterPieces.size() == 1
                          && mFilterRect.width() > 0 && mFilterRect.height() > 0;
  // A shapefile without spatial index and a FlatGeobuf file with its tree keep a bounding box
  // for each feature: the candidates are found from those boxes and read by id, the others are
  // never read. Reading by id passes no attribute filter, so a subset string or a compiled
  // expression keeps the layer's own filters. A FlatGeobuf feature read by id costs a look-up
  // in the tree besides: where the rectangle covers half of the layer or more, its table is
  // read in order (below).
  if ( ownFilter && where.isEmpty() && mGeneration != SHARED_GENERATION && !mUseIds )
  {
    const QString layerName = QString::fromUtf8( OGR_L_GetName( mLayer ) );
    if ( driverName == QLatin1String( "ESRI Shapefile" ) && !fastFilter )
    {
      const QString shp = datasetFile( mDs, layerName, QStringLiteral( "shp" ) );
      const QString shx = datasetFile( mDs, layerName, QStringLiteral( "shx" ) );
      // the boxes are read once for the source's datasets, which see the files as they were
      // when opened too, until an edit closes them; files that a commit put in place since this
      // dataset was opened are not its own
      const VlmOgrConnectionPool::ReplacementReader gate;
      const bool sameFiles = mSource.mPool->isFileOfGeneration( mGeneration );
      std::shared_ptr<const std::vector<double>> boxes = shp.isEmpty() || shx.isEmpty() || !sameFiles ? nullptr : mSource.mPool->storedBoxes( shp );
      if ( !boxes && sameFiles && !shp.isEmpty() && !shx.isEmpty() )
      {
        auto read = std::make_shared<std::vector<double>>();
        if ( shapefileBoxes( shp, shx, *read ) )
        {
          boxes = read;
          mSource.mPool->setStoredBoxes( shp, boxes, mGeneration );
        }
      }
      if ( boxes )
      {
        shapefileCandidates( *boxes, mFilterPieces, mCandidates );
        mFromFileBoxes = true;
      }
    }
    else if ( driverName == QLatin1String( "FlatGeobuf" ) && fastFilter && exactByOgr && coverage < 0.5 )
    {
      const QString fgb = flatGeobufFile( mDs, layerName );
      const VlmOgrConnectionPool::ReplacementReader gate;
      mFromFileBoxes = !fgb.isEmpty() && mSource.mPool->isFileOfGeneration( mGeneration ) && flatGeobufCandidates( fgb, mFilterPieces, mCandidates );
      // the features are those that OGR's filter would select, for requests by bounding box too
      mOwnExactTest = mFromFileBoxes;
    }
    if ( !mFromFileBoxes )
      mCandidates.clear();
  }
  if ( mUseIds )
  {
    // features read by id pass no spatial filter of OGR's: the rectangle is tested here, and
    // exactly where OGR's filter would have tested it for the same rectangle alone
    mOwnExactTest = fastFilter && exactByOgr;
    if ( mOwnExactTest && mFilterGeometry.isNull() )
    {
      mFilterGeometry = rectanglesGeometry( mFilterPieces );
      mFilterEngine = preparedEngine( mFilterGeometry );
    }
    OGR_L_SetSpatialFilter( mLayer, nullptr );
  }
  else if ( mFromFileBoxes )
  {
    if ( mOwnExactTest && mFilterGeometry.isNull() )
    {
      mFilterGeometry = rectanglesGeometry( mFilterPieces );
      mFilterEngine = preparedEngine( mFilterGeometry );
    }
    OGR_L_SetSpatialFilter( mLayer, nullptr );
  }
  else if ( fastFilter )
  {
    // OGR converts every candidate that its rectangle does not hold whole to GEOS, which costs
    // several times the reading of a feature. Where the rectangle covers half of the layer or
    // more, its index leaves out too little to make up for that: the table is read in order and
    // the same test made here, most of it without GEOS.
    mOwnExactTest = exactByOgr && coverage >= 0.5;
    if ( mOwnExactTest )
    {
      if ( mFilterGeometry.isNull() )
      {
        mFilterGeometry = rectanglesGeometry( mFilterPieces );
        mFilterEngine = preparedEngine( mFilterGeometry );
      }
      OGR_L_SetSpatialFilter( mLayer, nullptr );
    }
    else
    {
      OGR_L_SetSpatialFilterRect( mLayer, mFilterRect.xMinimum(), mFilterRect.yMinimum(), mFilterRect.xMaximum(), mFilterRect.yMaximum() );
      mOgrTestsExactly = exactByOgr;
    }
  }
  else
    OGR_L_SetSpatialFilter( mLayer, nullptr );

  // A GeoPackage table, a FlatGeobuf file or a shapefile read whole and in order (no attribute
  // filter, no spatial filter given to OGR, no ids): OGR reads the attributes and skips the
  // geometry, which is read from the file beside it. OGR would build its own geometry of each
  // feature, which the library would then copy. A shapefile's record is found by the feature's
  // id, so the candidates of a rectangle found from the records' boxes are read so too.
  if ( ( driverName == QLatin1String( "GPKG" ) || driverName == QLatin1String( "FlatGeobuf" ) || driverName == QLatin1String( "ESRI Shapefile" ) )
       && mFetchGeometry && mSource.mFamily < 0
       && applied.isEmpty() && !mUseIds && ( !mFromFileBoxes || driverName == QLatin1String( "ESRI Shapefile" ) ) && !mEmpty && mGeneration != SHARED_GENERATION && !OGR_L_GetSpatialFilter( mLayer )
       && OGR_FD_GetGeomFieldCount( OGR_L_GetLayerDefn( mLayer ) ) == 1 )
  {
    const QString layerName = QString::fromUtf8( OGR_L_GetName( mLayer ) );
    if ( driverName == QLatin1String( "GPKG" ) )
    {
      const QString fidColumn = QString::fromUtf8( OGR_L_GetFIDColumn( mLayer ) );
      const QString geometryColumn = QString::fromUtf8( OGR_L_GetGeometryColumn( mLayer ) );
      sqlite3 *db = static_cast<sqlite3 *>( GDALGetInternalHandle( mDs, "SQLITE_HANDLE" ) );
      if ( db && !fidColumn.isEmpty() && !geometryColumn.isEmpty() )
      {
        std::unique_ptr<VlmOgrGpkgGeometries> gpkg( new VlmOgrGpkgGeometries( mSource.mPool, layerName ) );
        // The attributes come from the same rows where each read field has a reading of its
        // column that is OGR's own (the SQLite call its driver makes for the field's type) and
        // the table's rows come in OGR's order: a table (no view) whose id column is its rowid,
        // which OGR's plain reading of the table follows.
        QStringList columns;
        if ( tableRowsReadable( *mSource.mPool, mGeneration, db, layerName, fidColumn, OGR_L_GetLayerDefn( mLayer ), mSource.mFields, mAttributes, columns, mRowKinds ) )
        {
          if ( gpkg->prepare( db, layerName, fidColumn, geometryColumn, columns ) )
          {
            mTableRows = gpkg.get();
            mRawGeometries = std::move( gpkg );
          }
          else
            gpkg.reset( new VlmOgrGpkgGeometries( mSource.mPool, layerName ) );
        }
        if ( !mTableRows && gpkg->prepare( db, layerName, fidColumn, geometryColumn ) )
          mRawGeometries = std::move( gpkg );
      }
    }
    else if ( driverName == QLatin1String( "ESRI Shapefile" ) )
    {
      const QString shp = datasetFile( mDs, layerName, QStringLiteral( "shp" ) );
      const QString shx = datasetFile( mDs, layerName, QStringLiteral( "shx" ) );
      std::unique_ptr<VlmOgrShapefileGeometries> shape( new VlmOgrShapefileGeometries( mSource.mPool, layerName ) );
      // OGR's box of the layer is the one it read from the .shp's header
      OGREnvelope extent;
      const bool hasExtent = OGR_L_GetExtent( mLayer, &extent, FALSE ) == OGRERR_NONE;
      // candidates of a rectangle are read apart: in small blocks
      const size_t block = mFromFileBoxes ? 64 * 1024 : 4 * 1024 * 1024;
      // the files opened by path are those of the dataset (the open handles keep them once a
      // commit replaced them), never a set in the middle of its replacement
      const VlmOgrConnectionPool::ReplacementReader gate;
      if ( !shp.isEmpty() && !shx.isEmpty() && mSource.mPool->isFileOfGeneration( mGeneration )
           && shape->open( shp, shx, OGR_L_GetFeatureCount( mLayer, TRUE ), hasExtent ? &extent : nullptr, block ) )
        mRawGeometries = std::move( shape );
    }
    else
    {
      const QString fgb = flatGeobufFile( mDs, layerName );
      std::unique_ptr<VlmOgrFlatGeobufGeometries> flat( new VlmOgrFlatGeobufGeometries( mSource.mPool, layerName ) );
      const VlmOgrConnectionPool::ReplacementReader gate;
      if ( !fgb.isEmpty() && mSource.mPool->isFileOfGeneration( mGeneration ) && flat->open( fgb ) )
        mRawGeometries = std::move( flat );
    }
    if ( mRawGeometries )
      applyIgnoredFields( applied );
  }

  prepareSimplification( request.simplifyMethod() );
  OGR_L_ResetReading( mLayer );

  if ( mGeneration == SHARED_GENERATION )
  {
    // the connection of a running transaction serves one reader at a time: the matching
    // features are read now and the connection is given back at once
    VlmFeature f;
    while ( fetchFromLayer( f ) )
      mPrefetched << f;
    OGR_L_SetAttributeFilter( mLayer, nullptr );
    OGR_L_SetSpatialFilter( mLayer, nullptr );
    OGR_L_SetIgnoredFields( mLayer, nullptr );
    OGR_L_ResetReading( mLayer );
    mLayer = nullptr;
    mSubsetQuery.reset();
    mSource.mPool->release( mDs, mGeneration );
    mDs = nullptr;
    mPrefetchedMode = true;
  }
}

VlmOgrFeatureIterator::~VlmOgrFeatureIterator()
{
  close();
}

void VlmOgrFeatureIterator::applyIgnoredFields( const QString &where )
{
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( mLayer );
  QSet<QString> filterFields; // in lower case: OGR's names are not case-sensitive
  bool allFields = false;
  bool geometry = mFetchGeometry;
  bool style = false;
  if ( !where.isEmpty() && !mSqlFilter )
  {
    OGRFeatureQuery query;
    CPLPushErrorHandler( CPLQuietErrorHandler );
    const OGRErr err = query.Compile( OGRLayer::FromHandle( mLayer ), where.toUtf8().constData(), TRUE, nullptr );
    CPLPopErrorHandler();
    if ( err != OGRERR_NONE )
    {
      // a filter whose fields cannot be told: nothing is skipped
      allFields = true;
      geometry = mSource.mHasGeometry;
      style = true;
    }
    else
    {
      char **used = query.GetUsedFields();
      for ( int i = 0; used && used[i]; ++i )
      {
        const QString name = QString::fromUtf8( used[i] );
        if ( OGR_FD_GetFieldIndex( defn, used[i] ) >= 0 )
          filterFields.insert( name.toLower() );
        else if ( name.compare( QLatin1String( "OGR_STYLE" ), Qt::CaseInsensitive ) == 0 )
          style = true;
        else if ( name.compare( QLatin1String( "FID" ), Qt::CaseInsensitive ) != 0 )
          geometry = mSource.mHasGeometry; // OGR_GEOMETRY, OGR_GEOM_WKT, OGR_GEOM_AREA or a geometry field
      }
      CSLDestroy( used );
    }
  }
  QList<QByteArray> ignored;
  if ( !allFields )
  {
    const QSet<int> read( mAttributes.begin(), mAttributes.end() );
    for ( int i = 0; i < mSource.mFields.count(); ++i )
    {
      const QString name = mSource.mFields.at( i ).name();
      if ( !read.contains( i ) && !filterFields.contains( name.toLower() ) )
        ignored << name.toUtf8();
    }
  }
  if ( !geometry || mRawGeometries )
    ignored << QByteArray( "OGR_GEOMETRY" );
  if ( !style )
    ignored << QByteArray( "OGR_STYLE" );
  QVector<const char *> names;
  for ( const QByteArray &n : std::as_const( ignored ) )
    names << n.constData();
  names << nullptr;
  OGR_L_SetIgnoredFields( mLayer, names.data() );
}

bool VlmOgrFeatureIterator::passesSubset( OGRFeatureH hFeat )
{
  if ( mSource.mSubsetString.isEmpty() )
    return true;
  if ( !mSqlFilter )
  {
    // OGR's own SQL, as its attribute filter would evaluate it on the feature (whose fields
    // that the subset string reads are not skipped)
    if ( !mSubsetQuery && !mSubsetQueryFailed )
    {
      mSubsetQuery.reset( new OGRFeatureQuery() );
      CPLPushErrorHandler( CPLQuietErrorHandler );
      if ( mSubsetQuery->Compile( OGRLayer::FromHandle( mLayer ), mSource.mSubsetString.toUtf8().constData(), TRUE, nullptr ) != OGRERR_NONE )
      {
        mSubsetQuery.reset();
        mSubsetQueryFailed = true;
      }
      CPLPopErrorHandler();
    }
    return mSubsetQuery && mSubsetQuery->Evaluate( OGRFeature::FromHandle( hFeat ) );
  }
  // the driver's SQL: a query for this one id, on the layer's id column
  const QString fidColumn = QString::fromUtf8( OGR_L_GetFIDColumn( mLayer ) );
  const QString column = fidColumn.isEmpty() ? QStringLiteral( "rowid" ) : VlmExpression::quotedColumnRef( fidColumn );
  const QString check = QStringLiteral( "(%1) AND %2 = %3" ).arg( mSource.mSubsetString, column ).arg( OGR_F_GetFID( hFeat ) );
  CPLPushErrorHandler( CPLQuietErrorHandler );
  bool passes = false;
  if ( OGR_L_SetAttributeFilter( mLayer, check.toUtf8().constData() ) == OGRERR_NONE )
  {
    OGR_L_ResetReading( mLayer );
    OGRFeatureH match = OGR_L_GetNextFeature( mLayer );
    passes = match != nullptr;
    if ( match )
      OGR_F_Destroy( match );
  }
  OGR_L_SetAttributeFilter( mLayer, mAppliedFilter.isEmpty() ? nullptr : mAppliedFilter.toUtf8().constData() );
  CPLPopErrorHandler();
  return passes;
}

bool VlmOgrFeatureIterator::prepareSimplification( const VlmSimplifyMethod &simplifyMethod )
{
  mSimplify = simplifyMethod.methodType() != VlmSimplifyMethod::NoSimplification;
  mSimplifyTolerance = simplifyMethod.tolerance();
  return mSimplify;
}

bool VlmOgrFeatureIterator::rewind()
{
  if ( mPrefetchedMode && !mClosed )
  {
    mNextPrefetched = 0;
    mFetchedCount = 0;
    return true;
  }
  if ( mClosed || !mLayer )
    return false;
  OGR_L_ResetReading( mLayer );
  if ( mRawGeometries )
    mRawGeometries->rewind();
  mNextId = 0;
  mNextCandidate = 0;
  mFetchedCount = 0;
  return true;
}

bool VlmOgrFeatureIterator::close()
{
  if ( mClosed )
    return false;
  mClosed = true;
  // its statements run on the dataset's connection
  mRawGeometries.reset();
  mTableRows = nullptr;
  if ( mLayer )
  {
    // the dataset goes back to the pool in a neutral state
    OGR_L_SetAttributeFilter( mLayer, nullptr );
    OGR_L_SetSpatialFilter( mLayer, nullptr );
    OGR_L_SetIgnoredFields( mLayer, nullptr );
    OGR_L_ResetReading( mLayer );
  }
  mLayer = nullptr;
  // compiled against the layer of the dataset given back
  mSubsetQuery.reset();
  mSource.mPool->release( mDs, mGeneration );
  mDs = nullptr;
  return true;
}

QVariant VlmOgrFeatureIterator::readValue( OGRFeatureH feature, int ogrIndex, const VlmField &field )
{
  if ( !OGR_F_IsFieldSetAndNotNull( feature, ogrIndex ) )
    return QVariant( field.type() );
  switch ( field.type() )
  {
    case QVariant::Int:
      return QVariant( OGR_F_GetFieldAsInteger( feature, ogrIndex ) );
    case QVariant::Bool:
      return QVariant( OGR_F_GetFieldAsInteger( feature, ogrIndex ) != 0 );
    case QVariant::LongLong:
      return QVariant( static_cast<qlonglong>( OGR_F_GetFieldAsInteger64( feature, ogrIndex ) ) );
    case QVariant::Double:
      return QVariant( OGR_F_GetFieldAsDouble( feature, ogrIndex ) );
    case QVariant::Date:
    case QVariant::Time:
    case QVariant::DateTime:
    {
      int year = 0, month = 0, day = 0, hour = 0, minute = 0, tz = 0;
      float second = 0;
      OGR_F_GetFieldAsDateTimeEx( feature, ogrIndex, &year, &month, &day, &hour, &minute, &second, &tz );
      const QTime time( hour, minute, static_cast<int>( second ), static_cast<int>( ( second - static_cast<int>( second ) ) * 1000 + 0.5 ) % 1000 );
      if ( field.type() == QVariant::Date )
        return QVariant( QDate( year, month, day ) );
      if ( field.type() == QVariant::Time )
        return QVariant( time );
      QDateTime dt( QDate( year, month, day ), time );
      if ( tz == 100 )
        dt.setTimeSpec( Qt::UTC );
      else if ( tz > 1 )
        dt = QDateTime( QDate( year, month, day ), time, Qt::OffsetFromUTC, ( tz - 100 ) * 15 * 60 );
      return QVariant( dt );
    }
    case QVariant::ByteArray:
    {
      int size = 0;
      const GByte *data = OGR_F_GetFieldAsBinary( feature, ogrIndex, &size );
      return QVariant( QByteArray( reinterpret_cast<const char *>( data ), size ) );
    }
    case QVariant::StringList:
    {
      QStringList list;
      char **values = OGR_F_GetFieldAsStringList( feature, ogrIndex );
      for ( int i = 0; values && values[i]; ++i )
        list << QString::fromUtf8( values[i] );
      return QVariant( list );
    }
    case QVariant::List:
    {
      QVariantList list;
      int count = 0;
      switch ( OGR_Fld_GetType( OGR_F_GetFieldDefnRef( feature, ogrIndex ) ) )
      {
        case OFTIntegerList:
        {
          const int *values = OGR_F_GetFieldAsIntegerList( feature, ogrIndex, &count );
          for ( int i = 0; values && i < count; ++i )
            list << QVariant( values[i] );
          break;
        }
        case OFTInteger64List:
        {
          const GIntBig *values = OGR_F_GetFieldAsInteger64List( feature, ogrIndex, &count );
          for ( int i = 0; values && i < count; ++i )
            list << QVariant( static_cast<qlonglong>( values[i] ) );
          break;
        }
        case OFTRealList:
        {
          const double *values = OGR_F_GetFieldAsDoubleList( feature, ogrIndex, &count );
          for ( int i = 0; values && i < count; ++i )
            list << QVariant( values[i] );
          break;
        }
        default:
        {
          char **values = OGR_F_GetFieldAsStringList( feature, ogrIndex );
          for ( int i = 0; values && values[i]; ++i )
            list << QVariant( QString::fromUtf8( values[i] ) );
          break;
        }
      }
      return QVariant( list );
    }
    default:
      return QVariant( QString::fromUtf8( OGR_F_GetFieldAsString( feature, ogrIndex ) ) );
  }
}

bool VlmOgrFeatureIterator::readFeature( OGRFeatureH hFeat, VlmFeature &f )
{
  f.setFields( mSource.mFields, false );
  const int fieldCount = mSource.mFields.count();
  VlmAttributes attributes( fieldCount );
  for ( int k = 0; k < mAttributes.size(); ++k )
  {
    const int idx = mAttributes.at( k );
    attributes[idx] = readValue( hFeat, mOgrIndexes.at( k ), mSource.mFields.at( idx ) );
  }
  f.setAttributes( attributes );
  f.setId( OGR_F_GetFID( hFeat ) );

  if ( mFetchGeometry )
  {
    VlmRectangle box;
    VlmAbstractGeometry *direct = nullptr;
    OGRGeometryH geom = nullptr;
    std::unique_ptr<OGRGeometry> ownedGeometry;
    std::unique_ptr<OGRFeature, void ( * )( OGRFeature * )> otherFeature( nullptr, []( OGRFeature * f ) { OGRFeature::DestroyFeature( f ); } );
    if ( mRawGeometries )
    {
      OGRGeometryH owned = nullptr;
      OGRFeatureH other = nullptr;
      geom = mRawGeometries->geometry( OGR_F_GetFID( hFeat ), mTargetType, !mFilterRect.isNull() && !mOgrTestsExactly, direct, box, owned, other );
      ownedGeometry.reset( OGRGeometry::FromHandle( owned ) );
      otherFeature.reset( OGRFeature::FromHandle( other ) );
    }
    else
      geom = OGR_F_GetGeometryRef( hFeat );
    return takeGeometry( f, geom, direct, box );
  }
  f.clearGeometry();
  f.setValid( true );
  return true;
}

bool VlmOgrFeatureIterator::readTableRow( VlmFeature &f )
{
  sqlite3_stmt *row = mTableRows->scan;
  f.setFields( mSource.mFields, false );
  VlmAttributes attributes( mSource.mFields.count() );
  for ( int k = 0; k < mAttributes.size(); ++k )
  {
    const int idx = mAttributes.at( k );
    const int column = 2 + k;
    // OGR's driver: NULL for a NULL value, else the reading of the field's type
    if ( sqlite3_column_type( row, column ) == SQLITE_NULL )
    {
      attributes[idx] = QVariant( mSource.mFields.at( idx ).type() );
      continue;
    }
    switch ( mRowKinds.at( k ) )
    {
      case RowInt:
        attributes[idx] = QVariant( sqlite3_column_int( row, column ) );
        break;
      case RowBool:
        attributes[idx] = QVariant( sqlite3_column_int( row, column ) != 0 );
        break;
      case RowLongLong:
        attributes[idx] = QVariant( static_cast<qlonglong>( sqlite3_column_int64( row, column ) ) );
        break;
      case RowDouble:
        attributes[idx] = QVariant( sqlite3_column_double( row, column ) );
        break;
      default:
      {
        // OGR keeps the text as a C string: it ends at a NUL
        const char *text = reinterpret_cast<const char *>( sqlite3_column_text( row, column ) );
        attributes[idx] = QVariant( QString::fromUtf8( text ? text : "" ) );
        break;
      }
    }
  }
  f.setAttributes( attributes );
  f.setId( mTableRows->rowFid );

  VlmRectangle box;
  VlmAbstractGeometry *direct = nullptr;
  OGRGeometryH owned = nullptr;
  OGRFeatureH other = nullptr;
  OGRGeometryH geom = mTableRows->rowGeometry( row, 1, mTableRows->rowFid, mTargetType, !mFilterRect.isNull() && !mOgrTestsExactly,
                      direct, box, owned, other );
  std::unique_ptr<OGRGeometry> ownedGeometry( OGRGeometry::FromHandle( owned ) );
  std::unique_ptr<OGRFeature, void ( * )( OGRFeature * )> otherFeature( OGRFeature::FromHandle( other ), []( OGRFeature * f ) { OGRFeature::DestroyFeature( f ); } );
  return takeGeometry( f, geom, direct, box );
}

bool VlmOgrFeatureIterator::takeGeometry( VlmFeature &f, OGRGeometryH geom, VlmAbstractGeometry *direct, VlmRectangle &box )
{
  // the features of another family belong to another sub-layer of the table
  if ( geom && mSource.mFamily >= 0 && geometryFamily( OGR_G_GetGeometryType( geom ) ) != mSource.mFamily )
    return false;
  // a feature without geometry belongs to one sub-layer only (the first family's)
  if ( !geom && !direct && mSource.mFamily >= 0 && !mSource.mTakesNoGeometry )
    return false;
  if ( geom || direct )
  {
    if ( !direct )
      direct = directGeometry( geom, box );
    // the iterator has just made the geometry: no one else points into it
    VlmGeometry g = VlmGeometry::owning( direct );
    if ( !direct )
    {
      exportInLayerType( geom );
      g.fromWkb( mWkbBuffer );
    }
    if ( !mFilterRect.isNull() && !meetsFilter( g, box, direct ) )
      return false;
    const bool unwanted = mRequest.flags() & VlmFeatureRequest::NoGeometry && !( mRequest.filterType() == VlmFeatureRequest::FilterExpression
                          && mRequest.filterExpression() && mRequest.filterExpression()->needsGeometry() ) && !orderNeedsGeometry( mRequest );
    if ( mDestinationTest.active() )
    {
      // a candidate of the rectangle's box in the layer's system: the exact test is made on
      // the geometry in the rectangle's own system
      f.setGeometry( g );
      geometryToDestinationCrs( f, mTransform );
      if ( !mDestinationTest.meets( f ) )
        return false;
      if ( unwanted )
        f.clearGeometry();
      else if ( mSimplify )
      {
        const VlmGeometry simplified = f.geometry().simplify( mSimplifyTolerance );
        if ( !simplified.isNull() )
          f.setGeometry( simplified );
      }
      f.setValid( true );
      return true;
    }
    if ( unwanted )
      f.clearGeometry();
    else
      f.setGeometry( g );
  }
  else
  {
    if ( !mFilterRect.isNull() )
      return false;
    f.clearGeometry();
  }

  if ( f.hasGeometry() )
  {
    geometryToDestinationCrs( f, mTransform );
    if ( mSimplify )
    {
      const VlmGeometry simplified = f.geometry().simplify( mSimplifyTolerance );
      if ( !simplified.isNull() )
        f.setGeometry( simplified );
    }
  }
  f.setValid( true );
  return true;
}

namespace
{
  // OGR_G_ForceTo, completed where it stops short of the target: a measured curve in a layer of
  // lines or polygons, or an arc in a layer of compound curves, comes back unchanged from it.
  // The curve is then made linear (OGR's linear form of a curve has no m values: they are 0, as
  // ogr2ogr writes them) or put in a compound curve, and takes the target's dimensions.
  // Takes \a geom; returns a geometry of the target type or null.
  OGRGeometryH forceToType( OGRGeometryH geom, OGRwkbGeometryType target )
  {
    geom = OGR_G_ForceTo( geom, target, nullptr );
    if ( !geom || OGR_G_GetGeometryType( geom ) == target )
      return geom;
    const OGRwkbGeometryType flatTarget = wkbFlatten( target );
    if ( !OGR_GT_IsNonLinear( target ) && OGR_GT_IsNonLinear( OGR_G_GetGeometryType( geom ) ) )
    {
      OGRGeometryH linear = OGR_G_GetLinearGeometry( geom, 0, nullptr );
      OGR_G_DestroyGeometry( geom );
      geom = linear;
    }
    else if ( flatTarget == wkbCompoundCurve && wkbFlatten( OGR_G_GetGeometryType( geom ) ) == wkbCircularString )
    {
      OGRGeometryH compound = OGR_G_CreateGeometry( wkbCompoundCurve );
      if ( OGR_G_AddGeometryDirectly( compound, geom ) != OGRERR_NONE )
      {
        OGR_G_DestroyGeometry( compound );
        return nullptr;
      }
      geom = compound;
    }
    if ( !geom )
      return nullptr;
    OGR_G_Set3D( geom, OGR_GT_HasZ( target ) );
    OGR_G_SetMeasured( geom, OGR_GT_HasM( target ) );
    if ( OGR_G_GetGeometryType( geom ) != target )
      geom = OGR_G_ForceTo( geom, target, nullptr );
    if ( geom && OGR_G_GetGeometryType( geom ) != target )
    {
      OGR_G_DestroyGeometry( geom );
      return nullptr;
    }
    return geom;
  }
} // namespace

namespace
{
  // Copies the coordinates of OGR's lines and rings into line strings, and their bounding box.
  struct OgrLineReader
  {
    OgrLineReader( bool z, bool m, bool box ) : hasZ( z ), hasM( m ), withBox( box ) {}

    bool hasZ = false;
    bool hasM = false;
    //! Whether the bounding box is wanted
    bool withBox = true;
    double xMin = std::numeric_limits<double>::max();
    double yMin = std::numeric_limits<double>::max();
    double xMax = -std::numeric_limits<double>::max();
    double yMax = -std::numeric_limits<double>::max();

    // The line or ring \a line (an OGR line string or linear ring); null when it has no points.
    // The coordinates are copied into the line's arrays in one pass that also measures the
    // line's bounding box, kept by the line (drawing asks for it; measuring it again later would
    // read all the coordinates once more).
    VlmLineString *line( OGRGeometryH line )
    {
      return this->line( OGRGeometry::FromHandle( line )->toSimpleCurve() );
    }

    // A line's own box as std::minmax_element gives it (the first smallest, the last largest),
    // which the line would measure itself; a line with a NaN measures its own.
    struct Box
    {
      Box( double x, double y ) : x0( x ), y0( y ), x1( x ), y1( y ) {}
      void add( double vx, double vy )
      {
        x0 = vx < x0 ? vx : x0;
        y0 = vy < y0 ? vy : y0;
        x1 = vx >= x1 ? vx : x1;
        y1 = vy >= y1 ? vy : y1;
        nan = nan || vx != vx || vy != vy;
      }
      double x0, y0, x1, y1;
      bool nan = false;
    };

    // The line of the copied coordinates, with its box; the box of the whole geometry grows by it
    // (NaN coordinates are passed over there).
    VlmLineString *finish( const Box &box, QVector<double> &x, QVector<double> &y, const QVector<double> &z,
                           const QVector<double> &m )
    {
      if ( withBox )
      {
        if ( !box.nan )
        {
          xMin = std::min( xMin, box.x0 );
          yMin = std::min( yMin, box.y0 );
          xMax = std::max( xMax, box.x1 );
          yMax = std::max( yMax, box.y1 );
        }
        else
        {
          for ( int i = 0; i < x.size(); ++i )
          {
            xMin = std::min( xMin, x[i] );
            xMax = std::max( xMax, x[i] );
            yMin = std::min( yMin, y[i] );
            yMax = std::max( yMax, y[i] );
          }
        }
      }
      if ( box.nan )
        return new VlmLineString( x, y, z, m );
      // a plane line takes the arrays over
      if ( z.isEmpty() && m.isEmpty() )
        return new VlmLineString( std::move( x ), std::move( y ), VlmRectangle( box.x0, box.y0, box.x1, box.y1 ) );
      return new VlmLineString( x, y, z, m, VlmRectangle( box.x0, box.y0, box.x1, box.y1 ) );
    }

    // OGR's own array of a curve's points, read in place (a member pointer taken in a derived
    // class reaches the protected array of any curve)
    struct PointArray : OGRSimpleCurve
    {
      static const OGRRawPoint *of( const OGRSimpleCurve *curve )
      {
        static constexpr OGRRawPoint *OGRSimpleCurve::*member = &PointArray::paoPoints;
        return curve->*member;
      }
    };

    // The n points of \a curve into \a px and \a py, and their box into \a box. The arrays
    // are none of OGR's (restrict): the loop keeps OGR's point array and the box in registers.
    static void copyPoints( const OGRSimpleCurve *curve, int n, double *__restrict px, double *__restrict py, Box &box )
    {
      copyPairs( reinterpret_cast<const unsigned char *>( PointArray::of( curve ) ), n, px, py, box );
    }

    // The same copy from \a n (x, y) pairs of doubles in the host's byte order at \a bytes, which
    // need not be aligned (the points of a WKB line string, read in place).
    static void copyPairs( const unsigned char *__restrict bytes, int n, double *__restrict px, double *__restrict py, Box &box )
    {
      double x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
      bool nan = false;
      int i = 0;
#ifdef __SSE2__
      // two points at a time: OGR's (x, y) pairs split into the two arrays. MINPD and MAXPD
      // choose as the comparisons below do (the new value where smaller, where not smaller than
      // the largest); a NaN is noted apart, and the line then measures its own box
      if ( n >= 4 )
      {
        __m128d mn = _mm_set_pd( y0, x0 ), mx = _mm_set_pd( y1, x1 );
        __m128d unordered = _mm_setzero_pd();
        for ( ; i + 1 < n; i += 2 )
        {
          const __m128d a = _mm_loadu_pd( reinterpret_cast<const double *>( bytes + 16 * i ) ); // x0 y0
          const __m128d b = _mm_loadu_pd( reinterpret_cast<const double *>( bytes + 16 * i + 16 ) ); // x1 y1
          _mm_storeu_pd( px + i, _mm_unpacklo_pd( a, b ) );
          _mm_storeu_pd( py + i, _mm_unpackhi_pd( a, b ) );
          mn = _mm_min_pd( a, mn );
          mx = _mm_max_pd( mx, a );
          mn = _mm_min_pd( b, mn );
          mx = _mm_max_pd( mx, b );
          unordered = _mm_or_pd( unordered, _mm_or_pd( _mm_cmpunord_pd( a, a ), _mm_cmpunord_pd( b, b ) ) );
        }
        double lo[2], hi[2];
        _mm_storeu_pd( lo, mn );
        _mm_storeu_pd( hi, mx );
        x0 = lo[0];
        y0 = lo[1];
        x1 = hi[0];
        y1 = hi[1];
        nan = _mm_movemask_pd( unordered ) != 0;
      }
#endif
      for ( ; i < n; ++i )
      {
        double vx, vy;
        std::memcpy( &vx, bytes + 16 * i, 8 );
        std::memcpy( &vy, bytes + 16 * i + 8, 8 );
        px[i] = vx;
        py[i] = vy;
        x0 = vx < x0 ? vx : x0;
        y0 = vy < y0 ? vy : y0;
        x1 = vx >= x1 ? vx : x1;
        y1 = vy >= y1 ? vy : y1;
        nan |= ( vx != vx ) | ( vy != vy );
      }
      box.x0 = x0;
      box.y0 = y0;
      box.x1 = x1;
      box.y1 = y1;
      box.nan = box.nan || nan;
    }

    // An array of \a n doubles whose values are left for the caller to write, each one of them
    // (QVector's constructor and resize() would zero the whole array first, only to have it
    // overwritten). The array is allocated to its size, then given that size.
    static QVector<double> unfilled( int n )
    {
      static_assert( sizeof( QVector<double> ) == sizeof( QTypedArrayData<double> * ), "a QVector is its data pointer" );
      QVector<double> v;
      v.reserve( n );
      QTypedArrayData<double> *d = *reinterpret_cast<QTypedArrayData<double> **>( &v );
      Q_ASSERT( d->ref.isShared() == false && static_cast<int>( d->alloc ) >= n );
      d->size = n;
      return v;
    }

    VlmLineString *line( const OGRSimpleCurve *curve )
    {
      const int n = curve->getNumPoints();
      if ( n <= 0 )
        return nullptr;
      if ( !hasZ && !hasM )
      {
        QVector<double> x = unfilled( n ), y = unfilled( n ), z, m;
        // one pass over OGR's points: copied, split and measured
        Box box( curve->getX( 0 ), curve->getY( 0 ) );
        copyPoints( curve, n, x.data(), y.data(), box );
        return finish( box, x, y, z, m );
      }
      QVector<double> x( n ), y( n ), z, m;
      double *px = x.data();
      double *py = y.data();
      if ( hasZ )
        z.resize( n );
      if ( hasM )
        m.resize( n );
      const int d = static_cast<int>( sizeof( double ) );
      curve->getPoints( px, d, py, d, hasZ ? z.data() : nullptr, d, hasM ? m.data() : nullptr, d );
      Box box( px[0], py[0] );
      for ( int i = 0; i < n; ++i )
        box.add( px[i], py[i] );
      return finish( box, x, y, z, m );
    }

    // The line of the \a n points (x, y) stored at \a bytes in the host's byte order, as in a
    // two-dimensional WKB line string; null when it has no points.
    VlmLineString *pairs( const unsigned char *bytes, int n )
    {
      if ( n <= 0 )
        return nullptr;
      QVector<double> x = unfilled( n ), y = unfilled( n ), z, m;
      double first[2];
      std::memcpy( first, bytes, sizeof( first ) );
      Box box( first[0], first[1] );
      copyPairs( bytes, n, x.data(), y.data(), box );
      return finish( box, x, y, z, m );
    }

    // A polygon of OGR's; null when it or one of its rings is empty.
    VlmPolygon *polygon( OGRGeometryH polygon )
    {
      const OGRPolygon *p = OGRGeometry::FromHandle( polygon )->toPolygon();
      const OGRLinearRing *exterior = p->getExteriorRing();
      if ( !exterior )
        return nullptr;
      VlmLineString *ring = line( exterior );
      if ( !ring )
        return nullptr;
      std::unique_ptr<VlmPolygon> out( new VlmPolygon() );
      out->setExteriorRing( ring );
      const int holes = p->getNumInteriorRings();
      for ( int i = 0; i < holes; ++i )
      {
        ring = line( p->getInteriorRing( i ) );
        if ( !ring )
          return nullptr;
        out->addInteriorRing( ring );
      }
      return out.release();
    }
  };

  // Whether a vertex of \a geometry (lines, polygons and collections of them) lies in one of \a pieces.
  bool vertexInPieces( const VlmAbstractGeometry *geometry, const QVector<VlmRectangle> &pieces )
  {
    if ( const VlmLineString *line = dynamic_cast<const VlmLineString *>( geometry ) )
    {
      const double *x = line->xVector().constData();
      const double *y = line->yVector().constData();
      const int n = line->xVector().size();
      for ( const VlmRectangle &piece : pieces )
      {
        const double x0 = piece.xMinimum(), x1 = piece.xMaximum(), y0 = piece.yMinimum(), y1 = piece.yMaximum();
        for ( int i = 0; i < n; ++i )
          if ( x0 <= x[i] && x[i] <= x1 && y0 <= y[i] && y[i] <= y1 )
            return true;
      }
      return false;
    }
    if ( const VlmPolygon *polygon = dynamic_cast<const VlmPolygon *>( geometry ) )
    {
      // a polygon's boundary is part of it: the exterior ring's vertices are enough to look at
      return vertexInPieces( polygon->exteriorRing(), pieces );
    }
    if ( const VlmGeometryCollection *collection = dynamic_cast<const VlmGeometryCollection *>( geometry ) )
    {
      for ( int i = 0; i < collection->numGeometries(); ++i )
        if ( vertexInPieces( collection->geometryN( i ), pieces ) )
          return true;
    }
    return false;
  }
} // namespace

namespace
{
  static_assert( sizeof( OGRRawPoint ) == 2 * sizeof( double ), "OGR's points are (x, y) pairs of doubles" );

  // A read cursor over WKB in the host's byte order (little-endian WKB on a little-endian host).
  struct WkbCursor
  {
    const unsigned char *p = nullptr;
    const unsigned char *end = nullptr;

    bool count( quint32 &v )
    {
      if ( end - p < 4 )
        return false;
      std::memcpy( &v, p, 4 );
      p += 4;
      return true;
    }
    bool header( quint32 &type )
    {
      if ( end - p < 5 || p[0] != 1 )
        return false;
      ++p;
      return count( type );
    }
  };

  // The polygon of the \a n rings that \a ring( i ) makes in turn, the first its shell; null
  // where one of them cannot be made.
  template <typename Ring>
  VlmPolygon *polygonOfRings( quint64 n, Ring ring )
  {
    std::unique_ptr<VlmPolygon> out( new VlmPolygon() );
    for ( quint64 i = 0; i < n; ++i )
    {
      VlmLineString *r = ring( i );
      if ( !r )
        return nullptr;
      if ( i == 0 )
        out->setExteriorRing( r );
      else
        out->addInteriorRing( r );
    }
    return out.release();
  }

  VlmLineString *readWkbLine( WkbCursor &c, OgrLineReader &reader )
  {
    quint32 n = 0;
    if ( !c.count( n ) || n == 0 || static_cast<quint64>( n ) * 16 > static_cast<quint64>( c.end - c.p ) )
      return nullptr;
    VlmLineString *line = reader.pairs( c.p, static_cast<int>( n ) );
    c.p += static_cast<size_t>( n ) * 16;
    return line;
  }

  VlmPolygon *readWkbPolygon( WkbCursor &c, OgrLineReader &reader )
  {
    quint32 rings = 0;
    if ( !c.count( rings ) || rings == 0 || static_cast<quint64>( rings ) * 4 > static_cast<quint64>( c.end - c.p ) )
      return nullptr;
    return polygonOfRings( rings, [&]( quint64 ) { return readWkbLine( c, reader ); } );
  }

  // \a out made by \a reader from a geometry of \a type, its box into \a box, wrapped in a
  // collection of one part where \a wrap (a single geometry in a layer of its multi type)
  VlmAbstractGeometry *finishDirect( std::unique_ptr<VlmAbstractGeometry> out, OGRwkbGeometryType type, bool wrap, const OgrLineReader &reader,
                                     VlmRectangle &box )
  {
    if ( !out )
      return nullptr;
    if ( reader.withBox )
      box = VlmRectangle( reader.xMin, reader.yMin, reader.xMax, reader.yMax );
    if ( !wrap )
      return out.release();
    std::unique_ptr<VlmGeometryCollection> multi( type == wkbLineString ? static_cast<VlmGeometryCollection *>( new VlmMultiLineString() )
        : static_cast<VlmGeometryCollection *>( new VlmMultiPolygon() ) );
    if ( !multi->addGeometry( out.release() ) )
      return nullptr;
    return multi.release();
  }

  // A flat buffer's table: the places of its fields, found through its vtable.
  struct FlatTable
  {
    const unsigned char *data = nullptr;
    size_t size = 0;
    size_t table = 0;
    size_t vtable = 0;
    size_t vtableSize = 0;

    //! The table that the offset at \a at leads to (the root table at 0).
    static bool at( const unsigned char *data, size_t size, size_t at, FlatTable &out )
    {
      if ( at + 4 > size )
        return false;
      const size_t table = at + littleEndian<quint32>( data + at );
      if ( table + 4 > size )
        return false;
      const qint64 vtable = static_cast<qint64>( table ) - littleEndian<qint32>( data + table );
      if ( vtable < 0 || static_cast<size_t>( vtable ) + 4 > size )
        return false;
      const size_t vtableSize = littleEndian<quint16>( data + vtable );
      if ( vtableSize < 4 || static_cast<size_t>( vtable ) + vtableSize > size )
        return false;
      out = FlatTable { data, size, table, static_cast<size_t>( vtable ), vtableSize };
      return true;
    }
    //! Where field \a id is, 0 when it has its default value.
    size_t field( int id, size_t width ) const
    {
      const size_t slot = 4 + 2 * static_cast<size_t>( id );
      if ( slot + 2 > vtableSize )
        return 0;
      const quint16 offset = littleEndian<quint16>( data + vtable + slot );
      if ( !offset || table + offset + width > size )
        return 0;
      return table + offset;
    }
    //! The vector of field \a id: its first element and length (false when absent or out of bounds).
    bool vector( int id, size_t elementSize, const unsigned char *&first, size_t &length ) const
    {
      const size_t at = field( id, 4 );
      if ( !at )
        return false;
      const size_t start = at + littleEndian<quint32>( data + at );
      if ( start + 4 > size )
        return false;
      length = littleEndian<quint32>( data + start );
      if ( static_cast<quint64>( length ) * elementSize > size - start - 4 )
        return false;
      first = data + start + 4;
      return true;
    }
    bool has( int id ) const { return field( id, 1 ) != 0; }
  };

  // FlatGeobuf's geometry fields and types
  const int FGB_ENDS = 0, FGB_XY = 1, FGB_Z = 2, FGB_M = 3, FGB_T = 4, FGB_TM = 5, FGB_TYPE = 6, FGB_PARTS = 7;

  // The (x, y) points of a FlatGeobuf geometry \a g in two dimensions: where they start and
  // how many there are. False for no points, or a geometry with other dimensions.
  bool fgbPoints( const FlatTable &g, const unsigned char *&xy, quint64 &points )
  {
    size_t values = 0;
    if ( !g.vector( FGB_XY, 8, xy, values ) || values < 2 || values % 2 )
      return false;
    if ( g.has( FGB_Z ) || g.has( FGB_M ) || g.has( FGB_T ) || g.has( FGB_TM ) )
      return false;
    points = values / 2;
    return points <= static_cast<quint64>( std::numeric_limits<int>::max() );
  }

  // The rings or lines of a FlatGeobuf geometry \a g: its points split at its ends (all of them
  // one when it has fewer than two ends), as OGR reads them. False for no points, or ends that do not fit.
  bool fgbRuns( const FlatTable &g, std::vector<std::pair<quint32, quint32>> &runs, const unsigned char *&xy )
  {
    quint64 points = 0;
    if ( !fgbPoints( g, xy, points ) )
      return false;
    runs.clear();
    const unsigned char *ends = nullptr;
    size_t endCount = 0;
    if ( !g.vector( FGB_ENDS, 4, ends, endCount ) || endCount < 2 )
    {
      runs.emplace_back( 0, static_cast<quint32>( points ) );
      return true;
    }
    quint32 start = 0;
    for ( size_t i = 0; i < endCount; ++i )
    {
      const quint32 end = littleEndian<quint32>( ends + 4 * i );
      if ( end <= start || end > points )
        return false;
      runs.emplace_back( start, end - start );
      start = end;
    }
    return true;
  }

  VlmPolygon *fgbPolygon( const FlatTable &g, OgrLineReader &reader, std::vector<std::pair<quint32, quint32>> &runs )
  {
    const unsigned char *xy = nullptr;
    if ( !fgbRuns( g, runs, xy ) )
      return nullptr;
    return polygonOfRings( runs.size(), [&]( quint64 i ) {
      return reader.pairs( xy + 16 * static_cast<size_t>( runs[i].first ), static_cast<int>( runs[i].second ) );
    } );
  }

  /**
   * The geometry of type \a type (0: its own) of the FlatGeobuf geometry table \a g as
   * directGeometry() makes it from OGR's geometry of the feature; null for anything but lines,
   * polygons and their multi forms in two dimensions.
   */
  VlmAbstractGeometry *fgbGeometry( const FlatTable &g, int type, OGRwkbGeometryType target, bool withBox, VlmRectangle &box )
  {
    if ( type == 0 )
    {
      const size_t at = g.field( FGB_TYPE, 1 );
      type = at ? g.data[at] : 0;
    }
    if ( type != wkbLineString && type != wkbPolygon && type != wkbMultiLineString && type != wkbMultiPolygon )
      return nullptr;
    const OGRwkbGeometryType ogrType = static_cast<OGRwkbGeometryType>( type );
    const bool wrap = target != wkbUnknown && ogrType != target;
    if ( wrap && OGR_GT_GetCollection( ogrType ) != target )
      return nullptr;
    OgrLineReader reader( false, false, withBox );
    std::vector<std::pair<quint32, quint32>> runs;
    std::unique_ptr<VlmAbstractGeometry> out;
    const unsigned char *xy = nullptr;
    switch ( ogrType )
    {
      case wkbLineString:
      {
        // every point of the geometry: a line's ends, if any, are not read
        quint64 points = 0;
        if ( !fgbPoints( g, xy, points ) )
          return nullptr;
        out.reset( reader.pairs( xy, static_cast<int>( points ) ) );
        break;
      }
      case wkbPolygon:
        out.reset( fgbPolygon( g, reader, runs ) );
        break;
      case wkbMultiLineString:
      {
        if ( !fgbRuns( g, runs, xy ) )
          return nullptr;
        std::unique_ptr<VlmMultiLineString> lines( new VlmMultiLineString() );
        lines->reserve( static_cast<int>( runs.size() ) );
        for ( const auto &run : runs )
        {
          VlmLineString *line = reader.pairs( xy + 16 * static_cast<size_t>( run.first ), static_cast<int>( run.second ) );
          if ( !line || !lines->addGeometry( line ) )
            return nullptr;
        }
        out = std::move( lines );
        break;
      }
      default:
      {
        // the polygons are parts of their own
        const unsigned char *parts = nullptr;
        size_t partCount = 0;
        if ( !g.vector( FGB_PARTS, 4, parts, partCount ) || partCount == 0 )
          return nullptr;
        std::unique_ptr<VlmMultiPolygon> polygons( new VlmMultiPolygon() );
        polygons->reserve( static_cast<int>( partCount ) );
        for ( size_t i = 0; i < partCount; ++i )
        {
          FlatTable part;
          if ( !FlatTable::at( g.data, g.size, static_cast<size_t>( parts - g.data ) + 4 * i, part ) )
            return nullptr;
          const size_t partTypeAt = part.field( FGB_TYPE, 1 );
          if ( partTypeAt && part.data[partTypeAt] != wkbPolygon )
            return nullptr;
          VlmPolygon *polygon = fgbPolygon( part, reader, runs );
          if ( !polygon || !polygons->addGeometry( polygon ) )
            return nullptr;
        }
        out = std::move( polygons );
        break;
      }
    }
    return finishDirect( std::move( out ), ogrType, wrap, reader, box );
  }

  /**
   * The geometry of the WKB \a wkb as directGeometry() makes it from OGR's geometry of the same
   * bytes: two-dimensional little-endian lines, polygons and their multi forms (\a target, the
   * layer's type, as there: a single geometry in a layer of its multi type is wrapped). Null for
   * anything else, and for empty parts, which go through OGR's geometry.
   */
  VlmAbstractGeometry *wkbGeometry( const unsigned char *wkb, size_t size, OGRwkbGeometryType target, bool withBox, VlmRectangle &box )
  {
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    return nullptr;
#endif
    WkbCursor c{ wkb, wkb + size };
    quint32 code = 0;
    if ( !c.header( code ) || ( code != wkbLineString && code != wkbPolygon && code != wkbMultiLineString && code != wkbMultiPolygon ) )
      return nullptr;
    const OGRwkbGeometryType type = static_cast<OGRwkbGeometryType>( code );
    const bool wrap = target != wkbUnknown && type != target;
    if ( wrap && OGR_GT_GetCollection( type ) != target )
      return nullptr;
    OgrLineReader reader( false, false, withBox );
    std::unique_ptr<VlmAbstractGeometry> out;
    switch ( type )
    {
      case wkbLineString:
        out.reset( readWkbLine( c, reader ) );
        break;
      case wkbPolygon:
        out.reset( readWkbPolygon( c, reader ) );
        break;
      default:
      {
        const bool lines = type == wkbMultiLineString;
        quint32 parts = 0;
        if ( !c.count( parts ) || parts == 0 || static_cast<quint64>( parts ) * 9 > static_cast<quint64>( c.end - c.p ) )
          return nullptr;
        std::unique_ptr<VlmGeometryCollection> collection( lines ? static_cast<VlmGeometryCollection *>( new VlmMultiLineString() )
            : static_cast<VlmGeometryCollection *>( new VlmMultiPolygon() ) );
        collection->reserve( static_cast<int>( parts ) );
        for ( quint32 i = 0; i < parts; ++i )
        {
          quint32 partType = 0;
          if ( !c.header( partType ) || partType != static_cast<quint32>( lines ? wkbLineString : wkbPolygon ) )
            return nullptr;
          VlmAbstractGeometry *g = lines ? static_cast<VlmAbstractGeometry *>( readWkbLine( c, reader ) )
                                   : static_cast<VlmAbstractGeometry *>( readWkbPolygon( c, reader ) );
          if ( !g || !collection->addGeometry( g ) )
            return nullptr;
        }
        out = std::move( collection );
        break;
      }
    }
    return finishDirect( std::move( out ), type, wrap, reader, box );
  }

} // namespace


OGRGeometryH VlmOgrGpkgGeometries::geometry( GIntBig fid, OGRwkbGeometryType target, bool withBox, VlmAbstractGeometry *&direct,
    VlmRectangle &box, OGRGeometryH &owned, OGRFeatureH &other )
{
  direct = nullptr;
  sqlite3_stmt *row = nullptr;
  while ( !scanDone && rowFid < fid )
    step();
  if ( !error.isEmpty() )
    return nullptr;
  if ( !scanDone && rowFid == fid )
    row = scan;
  else if ( byId || sqlite3_prepare_v2( db, byIdSql.constData(), -1, &byId, nullptr ) == SQLITE_OK )
  {
    sqlite3_reset( byId );
    sqlite3_bind_int64( byId, 1, fid );
    const int rc = sqlite3_step( byId );
    if ( rc == SQLITE_ROW )
      row = byId;
    else if ( rc != SQLITE_DONE )
    {
      failed( rc );
      return nullptr;
    }
  }
  if ( !row )
    return fromOgr( fid, other );
  return rowGeometry( row, row == scan ? 1 : 0, fid, target, withBox, direct, box, owned, other );
}

OGRGeometryH VlmOgrGpkgGeometries::rowGeometry( sqlite3_stmt *row, int column, GIntBig fid, OGRwkbGeometryType target, bool withBox,
    VlmAbstractGeometry *&direct, VlmRectangle &box, OGRGeometryH &owned, OGRFeatureH &other )
{
  direct = nullptr;
  const int columnType = sqlite3_column_type( row, column );
  if ( columnType == SQLITE_NULL )
    return nullptr;
  if ( columnType == SQLITE_BLOB )
  {
    const unsigned char *blob = static_cast<const unsigned char *>( sqlite3_column_blob( row, column ) );
    const size_t size = static_cast<size_t>( sqlite3_column_bytes( row, column ) );
    // the header: magic, version, flags (envelope kind in bits 1-3, empty in bit 4, an
    // extension's type in bit 5), the system's id, the envelope
    static const int ENVELOPE_SIZES[] = { 0, 32, 48, 48, 64 };
    if ( blob && size >= 8 && blob[0] == 'G' && blob[1] == 'P' && blob[2] == 0 && !( blob[3] & 0x30 ) && ( ( blob[3] >> 1 ) & 7 ) <= 4 )
    {
      const size_t headerSize = 8 + static_cast<size_t>( ENVELOPE_SIZES[( blob[3] >> 1 ) & 7] );
      if ( size > headerSize )
      {
        direct = wkbGeometry( blob + headerSize, size - headerSize, target, withBox, box );
        if ( direct )
          return nullptr;
        OGRGeometryH g = nullptr;
        if ( OGR_G_CreateFromWkbEx( blob + headerSize, nullptr, &g, size - headerSize ) == OGRERR_NONE && g )
        {
          owned = g;
          return g;
        }
        if ( g )
          OGR_G_DestroyGeometry( g );
      }
    }
  }
  return fromOgr( fid, other );
}

bool VlmOgrFlatGeobufGeometries::open( const QString &path )
{
  if ( !file.open( path ) )
    return false;
  VSILFILE *fp = file.fp;
  const vsi_l_offset fileSize = file.fileSize;
  unsigned char start[12];
  if ( VSIFSeekL( fp, 0, SEEK_SET ) != 0 || VSIFReadL( start, 1, sizeof( start ), fp ) != sizeof( start ) )
    return false;
  if ( start[0] != 'f' || start[1] != 'g' || start[2] != 'b' || start[3] != 3 || start[4] != 'f' || start[5] != 'g' || start[6] != 'b' )
    return false;
  const quint32 headerSize = littleEndian<quint32>( start + 8 );
  if ( headerSize < 8 || headerSize > 100 * 1024 * 1024 || 12 + static_cast<vsi_l_offset>( headerSize ) > fileSize )
    return false;
  std::vector<unsigned char> header( headerSize );
  if ( VSIFReadL( header.data(), 1, headerSize, fp ) != headerSize )
    return false;
  FlatTable table;
  if ( !FlatTable::at( header.data(), headerSize, 0, table ) )
    return false;
  // the header's geometry type and dimensions, the features' count and the tree's node size
  const int GEOMETRY_TYPE = 2, HAS_Z = 3, HAS_M = 4, HAS_T = 5, HAS_TM = 6, FEATURES_COUNT = 8, INDEX_NODE_SIZE = 9;
  for ( int flag : { HAS_Z, HAS_M, HAS_T, HAS_TM } )
  {
    const size_t at = table.field( flag, 1 );
    if ( at && header[at] )
      return false;
  }
  const size_t typeAt = table.field( GEOMETRY_TYPE, 1 );
  layerType = typeAt ? header[typeAt] : 0;
  if ( layerType != 0 && layerType != wkbLineString && layerType != wkbPolygon && layerType != wkbMultiLineString && layerType != wkbMultiPolygon )
    return false;
  const size_t countAt = table.field( FEATURES_COUNT, 8 );
  const size_t nodeSizeAt = table.field( INDEX_NODE_SIZE, 2 );
  count = countAt ? littleEndian<quint64>( header.data() + countAt ) : 0;
  const quint64 nodeSize = nodeSizeAt ? littleEndian<quint16>( header.data() + nodeSizeAt ) : 16;
  if ( count == 0 || count > ( std::numeric_limits<quint64>::max() / 40 ) / 2 || nodeSize == 1 )
    return false;
  quint64 nodes = 0;
  if ( nodeSize > 0 )
  {
    quint64 n = count;
    nodes = count;
    do
    {
      n = ( n + nodeSize - 1 ) / nodeSize;
      nodes += n;
    }
    while ( n != 1 );
  }
  firstFeature = 12 + static_cast<vsi_l_offset>( headerSize ) + nodes * 40;
  if ( firstFeature > fileSize )
    return false;
  rewind();
  return true;
}

OGRGeometryH VlmOgrFlatGeobufGeometries::geometry( GIntBig fid, OGRwkbGeometryType target, bool withBox, VlmAbstractGeometry *&direct,
    VlmRectangle &box, OGRGeometryH &, OGRFeatureH &other )
{
  direct = nullptr;
  // the features before this one are passed over by their sizes
  while ( fid >= 0 && next <= static_cast<quint64>( fid ) && next < count )
  {
    const unsigned char *sizeBytes = file.bytes( offset, 4 );
    if ( !sizeBytes )
      break;
    const quint32 size = littleEndian<quint32>( sizeBytes );
    const vsi_l_offset at = offset + 4;
    offset = at + size;
    if ( next++ != static_cast<quint64>( fid ) )
      continue;
    const unsigned char *data = file.bytes( at, size );
    if ( !data )
      break;
    FlatTable feature;
    FlatTable g;
    const int FEATURE_GEOMETRY = 0;
    if ( FlatTable::at( data, size, 0, feature ) && feature.field( FEATURE_GEOMETRY, 4 )
         && FlatTable::at( data, size, feature.field( FEATURE_GEOMETRY, 4 ), g ) )
    {
      direct = fgbGeometry( g, layerType, target, withBox, box );
      if ( direct )
        return nullptr;
    }
    break;
  }
  if ( !file.error.isEmpty() )
  {
    error = file.error;
    return nullptr;
  }
  return fromOgr( fid, other );
}

namespace
{
  // The orientation of the closed ring of \a n points (x, y) at \a xy: 1 clockwise, -1
  // counter-clockwise, 0 where it cannot be told for certain. The turn at the lowest rightmost
  // vertex and the sign of the ring's area must agree, so that either way of telling it (OGR's
  // and its fall-back for degenerate rings) gives the same answer.
  int shpRingOrientation( const unsigned char *xy, quint32 n )
  {
    if ( n < 4 )
      return 0;
    auto px = [xy]( quint32 i ) { return littleEndian<double>( xy + 16 * static_cast<size_t>( i ) ); };
    auto py = [xy]( quint32 i ) { return littleEndian<double>( xy + 16 * static_cast<size_t>( i ) + 8 ); };
    // the pivot: the lowest rightmost vertex, met once only
    quint32 v = 0;
    bool tie = false;
    for ( quint32 i = 1; i < n - 1; ++i )
    {
      const double x = px( i ), y = py( i );
      if ( x != x || y != y )
        return 0;
      if ( y < py( v ) || ( y == py( v ) && x > px( v ) ) )
      {
        v = i;
        tie = false;
      }
      else if ( y == py( v ) && x == px( v ) )
        tie = true;
    }
    if ( tie )
      return 0;
    const quint32 previous = v == 0 ? n - 2 : v - 1;
    const quint32 following = v + 1 >= n - 1 ? 0 : v + 1;
    const double EPSILON = 1e-5;
    auto near = [&]( quint32 a ) { return std::fabs( px( a ) - px( v ) ) < EPSILON && std::fabs( py( a ) - py( v ) ) < EPSILON; };
    if ( near( previous ) || near( following ) )
      return 0;
    const double dx0 = px( previous ) - px( v ), dy0 = py( previous ) - py( v );
    const double dx1 = px( following ) - px( v ), dy1 = py( following ) - py( v );
    const double cross = dx1 * dy0 - dx0 * dy1;
    double sum = px( 0 ) * ( py( 1 ) - py( n - 1 ) );
    for ( quint32 i = 1; i < n - 1; ++i )
      sum += px( i ) * ( py( i + 1 ) - py( i - 1 ) );
    sum += px( n - 1 ) * ( py( 0 ) - py( n - 2 ) );
    if ( cross < 0 && sum < 0 )
      return 1;
    if ( cross > 0 && sum > 0 )
      return -1;
    return 0;
  }

  /**
   * The geometry of the shapefile record \a record of \a size bytes (its content, after the
   * record's header) as directGeometry() makes it from OGR's geometry of the record, in the
   * layer's type \a target; \a isNull is set for a null shape. Null for anything this does not
   * read as OGR does, which is then read through OGR.
   */
  VlmAbstractGeometry *shpGeometry( const unsigned char *record, size_t size, int fileType, OGRwkbGeometryType target, bool withBox,
                                    VlmRectangle &box, bool &isNull )
  {
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    return nullptr;
#endif
    isNull = false;
    if ( size < 4 )
      return nullptr;
    const qint32 type = littleEndian<qint32>( record );
    if ( type == 0 )
    {
      isNull = true;
      return nullptr;
    }
    // the box, the counts of parts and points, the parts' starts, the points
    if ( type != fileType || ( type != 3 && type != 5 ) || size < 44 )
      return nullptr;
    const qint32 parts = littleEndian<qint32>( record + 36 );
    const qint32 points = littleEndian<qint32>( record + 40 );
    if ( parts <= 0 || points <= 0 || 44 + 4 * static_cast<quint64>( parts ) + 16 * static_cast<quint64>( points ) > size )
      return nullptr;
    const unsigned char *starts = record + 44;
    const unsigned char *xy = starts + 4 * static_cast<size_t>( parts );
    auto start = [&]( qint32 i ) { return i == parts ? static_cast<quint32>( points ) : littleEndian<quint32>( starts + 4 * static_cast<size_t>( i ) ); };
    if ( start( 0 ) != 0 )
      return nullptr;
    const bool polygons = type == 5;
    for ( qint32 i = 0; i < parts; ++i )
    {
      const quint32 first = start( i ), end = start( i + 1 );
      if ( end <= first || end > static_cast<quint32>( points ) || end - first < ( polygons ? 4u : 2u ) )
        return nullptr;
      if ( polygons )
      {
        // a ring as OGR hands it out: closed in the file
        const unsigned char *a = xy + 16 * static_cast<size_t>( first );
        const unsigned char *b = xy + 16 * static_cast<size_t>( end - 1 );
        if ( littleEndian<double>( a ) != littleEndian<double>( b ) || littleEndian<double>( a + 8 ) != littleEndian<double>( b + 8 ) )
          return nullptr;
      }
    }
    // how OGR makes the record's geometry: one part is a line or a polygon; parts are a multi
    // line, or rings that make either one polygon with holes or a polygon each
    bool multi = parts > 1;
    if ( polygons && parts > 1 )
    {
      int clockwise = 0;
      for ( qint32 i = 0; i < parts; ++i )
      {
        const int orientation = shpRingOrientation( xy + 16 * static_cast<size_t>( start( i ) ), start( i + 1 ) - start( i ) );
        if ( orientation == 0 )
          return nullptr;
        if ( orientation > 0 )
          ++clockwise;
        else if ( i == 0 )
          return nullptr;
      }
      if ( clockwise == 1 )
        multi = false;
      else if ( clockwise != parts )
        return nullptr;
    }
    const OGRwkbGeometryType ogrType = polygons ? ( multi ? wkbMultiPolygon : wkbPolygon ) : ( multi ? wkbMultiLineString : wkbLineString );
    const bool wrap = target != wkbUnknown && ogrType != target;
    if ( wrap && OGR_GT_GetCollection( ogrType ) != target )
      return nullptr;
    OgrLineReader reader( false, false, withBox );
    auto part = [&]( qint32 i ) { return reader.pairs( xy + 16 * static_cast<size_t>( start( i ) ), static_cast<int>( start( i + 1 ) - start( i ) ) ); };
    std::unique_ptr<VlmAbstractGeometry> out;
    if ( !polygons && !multi )
      out.reset( part( 0 ) );
    else if ( !polygons )
    {
      std::unique_ptr<VlmMultiLineString> lines( new VlmMultiLineString() );
      lines->reserve( parts );
      for ( qint32 i = 0; i < parts; ++i )
      {
        VlmLineString *line = part( i );
        if ( !line || !lines->addGeometry( line ) )
          return nullptr;
      }
      out = std::move( lines );
    }
    else if ( !multi )
    {
      out.reset( polygonOfRings( static_cast<quint64>( parts ), [&]( quint64 i ) { return part( static_cast<qint32>( i ) ); } ) );
    }
    else
    {
      std::unique_ptr<VlmMultiPolygon> many( new VlmMultiPolygon() );
      many->reserve( parts );
      for ( qint32 i = 0; i < parts; ++i )
      {
        VlmLineString *ring = part( i );
        if ( !ring )
          return nullptr;
        std::unique_ptr<VlmPolygon> polygon( new VlmPolygon() );
        polygon->setExteriorRing( ring );
        if ( !many->addGeometry( polygon.release() ) )
          return nullptr;
      }
      out = std::move( many );
    }
    return finishDirect( std::move( out ), ogrType, wrap, reader, box );
  }
} // namespace

bool VlmOgrFileBlocks::open( const QString &path )
{
  this->path = path;
  fp = VSIFOpenL( path.toUtf8().constData(), "rb" );
  if ( !fp || VSIFSeekL( fp, 0, SEEK_END ) != 0 )
    return false;
  fileSize = VSIFTellL( fp );
  return true;
}

const unsigned char *VlmOgrFileBlocks::bytes( vsi_l_offset at, size_t size )
{
  if ( at >= windowStart && at + size <= windowStart + windowSize )
    return window.get() + ( at - windowStart );
  if ( at + size > fileSize || at + size < at )
    return nullptr;
  const size_t wanted = static_cast<size_t>( std::min<vsi_l_offset>( fileSize - at, std::max( size, block ) ) );
  if ( wanted > windowCapacity )
  {
    window.reset( new unsigned char[wanted] );
    windowCapacity = wanted;
  }
  windowSize = 0;
  errno = 0;
  if ( VSIFSeekL( fp, at, SEEK_SET ) != 0 || VSIFReadL( window.get(), 1, wanted, fp ) != wanted )
  {
    // the file was this long when opened: it was cut short since, or the device failed
    if ( error.isEmpty() )
      error = VSIFEofL( fp ) || errno == 0 ? QObject::tr( "%1 ends before its last record (the file was cut short)" ).arg( path )
              : QObject::tr( "%1 cannot be read: %2" ).arg( path, QString::fromLocal8Bit( std::strerror( errno ) ) );
    return nullptr;
  }
  windowStart = at;
  windowSize = wanted;
  return window.get();
}

bool VlmOgrShapefileGeometries::open( const QString &shp, const QString &shx, GIntBig records, const OGREnvelope *extent, size_t block )
{
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
  return false;
#endif
  // the headers: both of the same shape type, the lengths they give those of the files, one
  // index record for each feature, the .shp's box the one OGR read
  shpFile.block = block;
  shxFile.block = block;
  if ( !extent || !shxFile.open( shx ) || !shpFile.open( shp ) )
    return false;
  const vsi_l_offset indexSize = shxFile.fileSize;
  if ( indexSize < 100 || ( indexSize - 100 ) % 8 || shpFile.fileSize < 100 )
    return false;
  count = ( indexSize - 100 ) / 8;
  if ( records < 0 || static_cast<quint64>( records ) != count )
    return false;
  unsigned char header[100];
  unsigned char indexHeader[100];
  const unsigned char *h = shpFile.bytes( 0, 100 );
  if ( !h )
    return false;
  std::memcpy( header, h, 100 );
  h = shxFile.bytes( 0, 100 );
  if ( !h )
    return false;
  std::memcpy( indexHeader, h, 100 );
  if ( bigEndian32( header ) != 9994 || bigEndian32( indexHeader ) != 9994 || littleEndian<qint32>( header + 28 ) != 1000 )
    return false;
  shapeType = littleEndian<qint32>( header + 32 );
  if ( ( shapeType != 3 && shapeType != 5 ) || littleEndian<qint32>( indexHeader + 32 ) != shapeType )
    return false;
  // rings are made into polygons as OGR does by default only
  if ( shapeType == 5 && CPLGetConfigOption( "OGR_ORGANIZE_POLYGONS", nullptr ) )
    return false;
  if ( 2 * static_cast<vsi_l_offset>( bigEndian32( header + 24 ) ) != shpFile.fileSize
       || 2 * static_cast<vsi_l_offset>( bigEndian32( indexHeader + 24 ) ) != indexSize )
    return false;
  if ( littleEndian<double>( header + 36 ) != extent->MinX || littleEndian<double>( header + 44 ) != extent->MinY
       || littleEndian<double>( header + 52 ) != extent->MaxX || littleEndian<double>( header + 60 ) != extent->MaxY )
    return false;
  // the last record ends in the file
  if ( count > 0 )
  {
    const unsigned char *last = shxFile.bytes( 100 + 8 * ( count - 1 ), 8 );
    if ( !last || 2 * static_cast<vsi_l_offset>( bigEndian32( last ) ) + 8 + 2 * static_cast<vsi_l_offset>( bigEndian32( last + 4 ) ) > shpFile.fileSize )
      return false;
  }
  return true;
}

OGRGeometryH VlmOgrShapefileGeometries::geometry( GIntBig fid, OGRwkbGeometryType target, bool withBox, VlmAbstractGeometry *&direct,
    VlmRectangle &box, OGRGeometryH &, OGRFeatureH &other )
{
  direct = nullptr;
  const unsigned char *entry = fid >= 0 && static_cast<quint64>( fid ) < count ? shxFile.bytes( 100 + 8 * static_cast<vsi_l_offset>( fid ), 8 ) : nullptr;
  if ( entry )
  {
    const vsi_l_offset offset = 2 * static_cast<vsi_l_offset>( bigEndian32( entry ) );
    const size_t length = 2 * static_cast<size_t>( bigEndian32( entry + 4 ) );
    // the record's header: its number (from 1) and the length of its content, as the index says
    const unsigned char *record = offset >= 100 ? shpFile.bytes( offset, 8 + length ) : nullptr;
    if ( record && bigEndian32( record ) == static_cast<quint64>( fid ) + 1 && 2 * static_cast<size_t>( bigEndian32( record + 4 ) ) == length )
    {
      bool isNull = false;
      direct = shpGeometry( record + 8, length, shapeType, target, withBox, box, isNull );
      if ( direct || isNull )
        return nullptr;
    }
  }
  if ( !shxFile.error.isEmpty() || !shpFile.error.isEmpty() )
  {
    error = !shpFile.error.isEmpty() ? shpFile.error : shxFile.error;
    return nullptr;
  }
  return fromOgr( fid, other );
}

VlmAbstractGeometry *VlmOgrFeatureIterator::directGeometry( OGRGeometryH geom, VlmRectangle &box )
{
  const OGRwkbGeometryType type = OGR_G_GetGeometryType( geom );
  const bool wrap = mTargetType != wkbUnknown && type != mTargetType;
  if ( wrap && OGR_GT_GetCollection( type ) != mTargetType )
    return nullptr;
  // where OGR has found the geometry to meet the rectangle, its bounding box is not needed
  OgrLineReader reader( OGR_G_Is3D( geom ) != 0, OGR_G_IsMeasured( geom ) != 0, !mFilterRect.isNull() && !mOgrTestsExactly );
  std::unique_ptr<VlmAbstractGeometry> out;
  switch ( wkbFlatten( type ) )
  {
    case wkbLineString:
      out.reset( reader.line( geom ) );
      break;
    case wkbPolygon:
      out.reset( reader.polygon( geom ) );
      break;
    case wkbMultiLineString:
    case wkbMultiPolygon:
    {
      const OGRGeometryCollection *ogrParts = OGRGeometry::FromHandle( geom )->toGeometryCollection();
      const int parts = ogrParts->getNumGeometries();
      if ( parts <= 0 )
        return nullptr;
      const bool lines = wkbFlatten( type ) == wkbMultiLineString;
      std::unique_ptr<VlmGeometryCollection> collection( lines ? static_cast<VlmGeometryCollection *>( new VlmMultiLineString() )
          : static_cast<VlmGeometryCollection *>( new VlmMultiPolygon() ) );
      collection->reserve( parts );
      for ( int i = 0; i < parts; ++i )
      {
        const OGRGeometry *part = ogrParts->getGeometryRef( i );
        if ( !part || wkbFlatten( part->getGeometryType() ) != ( lines ? wkbLineString : wkbPolygon ) )
          return nullptr;
        VlmAbstractGeometry *g = lines ? static_cast<VlmAbstractGeometry *>( reader.line( part->toSimpleCurve() ) )
                                 : static_cast<VlmAbstractGeometry *>( reader.polygon( OGRGeometry::ToHandle( const_cast<OGRGeometry *>( part ) ) ) );
        if ( !g || !collection->addGeometry( g ) )
          return nullptr;
      }
      out = std::move( collection );
      break;
    }
    default:
      return nullptr;
  }
  return finishDirect( std::move( out ), wkbFlatten( type ), wrap, reader, box );
}

bool VlmOgrFeatureIterator::meetsFilter( const VlmGeometry &g, const VlmRectangle &directBox, bool direct ) const
{
  if ( g.isNull() || ( !direct && g.isEmpty() ) )
    return false;
  if ( direct && mOgrTestsExactly )
    return true;
  const VlmRectangle box = direct ? directBox : g.boundingBox();
  if ( !boxMeetsPieces( box, mFilterPieces ) )
    return false;
  if ( mFilterGeometry.isNull() )
    return true;
  // what GEOS would answer, found without it: a geometry inside the rectangle, or with a vertex in it
  for ( const VlmRectangle &piece : mFilterPieces )
    if ( piece.contains( box ) )
      return true;
  if ( direct && vertexInPieces( g.constGet(), mFilterPieces ) )
    return true;
  return exactlyMeets( g.constGet(), mFilterPieces, mFilterEngine );
}

void VlmOgrFeatureIterator::exportInLayerType( OGRGeometryH geom )
{
  const OGRwkbGeometryType type = OGR_G_GetGeometryType( geom );
  if ( mTargetType == wkbUnknown || type == mTargetType )
  {
    const int size = static_cast<int>( OGR_G_WkbSize( geom ) );
    mWkbBuffer.resize( size );
    OGR_G_ExportToIsoWkb( geom, wkbNDR, reinterpret_cast<unsigned char *>( mWkbBuffer.data() ) );
    return;
  }
  if ( OGR_GT_GetCollection( type ) == mTargetType )
  {
    // a single geometry in a layer of its multi type: a one-part collection around its own
    // bytes (byte order, type, part count, then the part)
    const int size = static_cast<int>( OGR_G_WkbSize( geom ) );
    mWkbBuffer.resize( size + 9 );
    unsigned char *data = reinterpret_cast<unsigned char *>( mWkbBuffer.data() );
    const quint32 isoType = static_cast<quint32>( wkbFlatten( mTargetType ) ) + ( OGR_GT_HasZ( mTargetType ) ? 1000 : 0 )
                            + ( OGR_GT_HasM( mTargetType ) ? 2000 : 0 );
    const quint32 parts = 1;
    data[0] = 1;
    for ( int i = 0; i < 4; ++i )
    {
      data[1 + i] = static_cast<unsigned char>( ( isoType >> ( 8 * i ) ) & 0xff );
      data[5 + i] = static_cast<unsigned char>( ( parts >> ( 8 * i ) ) & 0xff );
    }
    OGR_G_ExportToIsoWkb( geom, wkbNDR, data + 9 );
    return;
  }
  // other differences (dimensions, curves in a multi-curve layer): OGR converts a copy. A
  // geometry of several parts is never forced into a single type (OGR would make the rings of
  // every polygon one polygon's, or drop points): one that a file holds against its layer's
  // type (written by another program since the layer opened) is handed out whole
  const bool severalParts = OGR_GT_IsSubClassOf( wkbFlatten( type ), wkbGeometryCollection ) && OGR_G_GetGeometryCount( geom ) > 1;
  const bool singleTarget = !OGR_GT_IsSubClassOf( wkbFlatten( mTargetType ), wkbGeometryCollection );
  OGRGeometryH converted = severalParts && singleTarget ? nullptr : forceToType( OGR_G_Clone( geom ), mTargetType );
  OGRGeometryH source = converted ? converted : geom;
  const int size = static_cast<int>( OGR_G_WkbSize( source ) );
  mWkbBuffer.resize( size );
  OGR_G_ExportToIsoWkb( source, wkbNDR, reinterpret_cast<unsigned char *>( mWkbBuffer.data() ) );
  if ( converted )
    OGR_G_DestroyGeometry( converted );
}

bool VlmOgrFeatureIterator::fetchFeature( VlmFeature &f )
{
  if ( mPrefetchedMode )
  {
    if ( mClosed || mNextPrefetched >= mPrefetched.size() )
      return false;
    f = mPrefetched.at( mNextPrefetched++ );
    return true;
  }
  return fetchFromLayer( f );
}

namespace
{
  // The SQLite results that tell a failed read (a lock, an I/O error, a damaged or vanished file)
  // from the end of the rows or a harmless refusal.
  bool isReadFailure( int rc )
  {
    switch ( rc & 0xff )
    {
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
      case SQLITE_NOMEM:
      case SQLITE_IOERR:
      case SQLITE_CORRUPT:
      case SQLITE_FULL:
      case SQLITE_CANTOPEN:
      case SQLITE_PROTOCOL:
      case SQLITE_NOTADB:
        return true;
      default:
        return false;
    }
  }
} // namespace

void VlmOgrFeatureIterator::failRead( const QString &reason )
{
  QString layer = mSource.mLayerName;
  if ( layer.isEmpty() && mLayer )
    layer = QString::fromUtf8( OGR_L_GetName( mLayer ) );
  setError( layer.isEmpty() ? QObject::tr( "Reading %1 failed: %2" ).arg( mSource.mPool->path(), reason )
            : QObject::tr( "Reading layer %1 of %2 failed: %3" ).arg( layer, mSource.mPool->path(), reason ) );
}

bool VlmOgrFeatureIterator::readFailed( bool byId )
{
  QString reason;
  // GDAL reports failures that end no read as well: over SQLite those of the driver's own
  // bookkeeping (a count it cannot store in a file opened for reading), in OGR's own SQL each
  // row its filter cannot evaluate. A failure counts where the connection itself failed, or
  // where GDAL names it an I/O failure.
  const bool connectionFailed = mDb && isReadFailure( sqlite3_extended_errcode( mDb ) );
  if ( CPLGetLastErrorType() >= CE_Failure && ( mDb ? connectionFailed && !byId : CPLGetLastErrorNo() == CPLE_FileIO ) )
    reason = QString::fromUtf8( CPLGetLastErrorMsg() );
  // the driver reads a feature by id with a statement of its own, whose failure (a lock) it
  // returns as a missing feature without a message: the connection's last result is that
  // statement's (in a sequential read it can be an earlier, harmless statement's)
  if ( reason.isEmpty() && byId && connectionFailed )
    reason = QString::fromUtf8( sqlite3_errmsg( mDb ) );
  if ( reason.isEmpty() )
    return false;
  failRead( reason );
  return true;
}

bool VlmOgrFeatureIterator::fetchFromLayer( VlmFeature &f )
{
  if ( mClosed || mEmpty || !mLayer || hasError() )
    return false;
  // what the readers beside OGR's found wrong ends the iteration
  const auto rawFailed = [this]() {
    if ( !mRawGeometries || mRawGeometries->error.isEmpty() )
      return false;
    failRead( mRawGeometries->error );
    return true;
  };
  if ( mTableRows )
  {
    while ( mTableRows->step() )
    {
      const bool read = readTableRow( f );
      if ( rawFailed() )
        return false;
      if ( read )
        return true;
    }
    rawFailed();
    return false;
  }
  while ( true )
  {
    OGRFeatureH hFeat = nullptr;
    CPLErrorReset();
    if ( mFromFileBoxes )
    {
      if ( mNextCandidate >= mCandidates.size() )
        return false;
      // a record that OGR does not hand out (deleted) is skipped
      CPLPushErrorHandler( CPLQuietErrorHandler );
      hFeat = OGR_L_GetFeature( mLayer, mCandidates[mNextCandidate++] );
      CPLPopErrorHandler();
      if ( !hFeat )
      {
        if ( readFailed( true ) )
          return false;
        continue;
      }
    }
    else if ( mUseIds )
    {
      if ( mNextId >= mIds.size() )
        return false;
      CPLPushErrorHandler( CPLQuietErrorHandler );
      hFeat = OGR_L_GetFeature( mLayer, mIds.at( mNextId++ ) );
      CPLPopErrorHandler();
      if ( !hFeat )
      {
        if ( readFailed( true ) )
          return false;
        continue;
      }
      // a feature read by id must still pass the subset string
      if ( !passesSubset( hFeat ) )
      {
        OGR_F_Destroy( hFeat );
        continue;
      }
    }
    else
    {
      hFeat = OGR_L_GetNextFeature( mLayer );
      if ( !hFeat )
      {
        readFailed( false );
        return false;
      }
    }
    const bool ok = readFeature( hFeat, f );
    OGR_F_Destroy( hFeat );
    if ( rawFailed() )
      return false;
    if ( ok )
      return true;
  }
}

bool VlmOgrFeatureIterator::nextFeatureFilterExpression( VlmFeature &f )
{
  if ( mExpressionCompiled )
    return fetchFeature( f );
  return VlmAbstractFeatureIterator::nextFeatureFilterExpression( f );
}

namespace
{
  bool isNumericType( QVariant::Type t )
  {
    return t == QVariant::Int || t == QVariant::LongLong || t == QVariant::Double;
  }

  QString literalFor( const QVariant &value, QVariant::Type fieldType )
  {
    if ( value.isNull() )
      return QString();
    if ( isNumericType( fieldType ) && isNumericType( value.type() ) )
      return value.type() == QVariant::Double ? QString::number( value.toDouble(), 'g', 17 ) : QString::number( value.toLongLong() );
    if ( fieldType == QVariant::String && value.type() == QVariant::String )
    {
      QString v = value.toString();
      v.replace( '\'', QLatin1String( "''" ) );
      return QStringLiteral( "'%1'" ).arg( v );
    }
    return QString();
  }

  QString compileNode( const VlmExpressionNode *node, const VlmFields &fields, bool textCaseSensitive )
  {
    if ( !node )
      return QString();
    switch ( node->nodeType() )
    {
      // NOT stays out: OGR's own SQL engine reads a comparison with NULL as false, so NOT would
      // turn it true where the library's expression gives NULL
      case VlmExpressionNode::ntBinaryOperator:
      {
        const auto *b = static_cast<const VlmExpressionNodeBinaryOperator *>( node );
        if ( b->op() == VlmExpressionNodeBinaryOperator::boAnd || b->op() == VlmExpressionNodeBinaryOperator::boOr )
        {
          const QString l = compileNode( b->opLeft(), fields, textCaseSensitive );
          const QString r = compileNode( b->opRight(), fields, textCaseSensitive );
          if ( l.isEmpty() || r.isEmpty() )
            return QString();
          return QStringLiteral( "(%1) %2 (%3)" ).arg( l, b->op() == VlmExpressionNodeBinaryOperator::boAnd ? QStringLiteral( "AND" ) : QStringLiteral( "OR" ), r );
        }
        const VlmExpressionNode *left = b->opLeft();
        const VlmExpressionNode *right = b->opRight();
        if ( b->op() == VlmExpressionNodeBinaryOperator::boIs || b->op() == VlmExpressionNodeBinaryOperator::boIsNot )
        {
          if ( left->nodeType() != VlmExpressionNode::ntColumnRef || right->nodeType() != VlmExpressionNode::ntLiteral
               || !static_cast<const VlmExpressionNodeLiteral *>( right )->value().isNull() )
            return QString();
          const QString name = static_cast<const VlmExpressionNodeColumnRef *>( left )->name();
          if ( fields.indexFromName( name ) < 0 )
            return QString();
          return VlmExpression::quotedColumnRef( name ) + ( b->op() == VlmExpressionNodeBinaryOperator::boIs ? QStringLiteral( " IS NULL" ) : QStringLiteral( " IS NOT NULL" ) );
        }
        QString op;
        QString mirrored;
        switch ( b->op() )
        {
          case VlmExpressionNodeBinaryOperator::boEQ: op = mirrored = QStringLiteral( "=" ); break;
          case VlmExpressionNodeBinaryOperator::boNE: op = mirrored = QStringLiteral( "<>" ); break;
          case VlmExpressionNodeBinaryOperator::boLT: op = QStringLiteral( "<" ); mirrored = QStringLiteral( ">" ); break;
          case VlmExpressionNodeBinaryOperator::boGT: op = QStringLiteral( ">" ); mirrored = QStringLiteral( "<" ); break;
          case VlmExpressionNodeBinaryOperator::boLE: op = QStringLiteral( "<=" ); mirrored = QStringLiteral( ">=" ); break;
          case VlmExpressionNodeBinaryOperator::boGE: op = QStringLiteral( ">=" ); mirrored = QStringLiteral( "<=" ); break;
          default:
            return QString();
        }
        bool swapped = false;
        if ( left->nodeType() == VlmExpressionNode::ntLiteral && right->nodeType() == VlmExpressionNode::ntColumnRef )
        {
          std::swap( left, right );
          swapped = true;
        }
        if ( left->nodeType() != VlmExpressionNode::ntColumnRef || right->nodeType() != VlmExpressionNode::ntLiteral )
          return QString();
        const QString name = static_cast<const VlmExpressionNodeColumnRef *>( left )->name();
        const int index = fields.indexFromName( name );
        if ( index < 0 )
          return QString();
        const QVariant::Type type = fields.at( index ).type();
        // texts are ordered by the drivers' own rules (OGR's SQL ignores case), not by code
        // point as the expression engine orders them: only their equality is handed on, and
        // only to SQL that compares them case-sensitively as the expression does
        if ( type == QVariant::String && ( !textCaseSensitive || ( op != QLatin1String( "=" ) && op != QLatin1String( "<>" ) ) ) )
          return QString();
        const QString literal = literalFor( static_cast<const VlmExpressionNodeLiteral *>( right )->value(), type );
        if ( literal.isEmpty() )
          return QString();
        // a NULL field value fails every comparison in both engines
        return QStringLiteral( "%1 %2 %3" ).arg( VlmExpression::quotedColumnRef( name ), swapped ? mirrored : op, literal );
      }
      default:
        return QString();
    }
  }
} // namespace

QString VlmOgrFeatureIterator::compileExpression( const VlmExpression &expression, const VlmFields &fields, bool textCaseSensitive )
{
  if ( expression.hasParserError() )
    return QString();
  return compileNode( expression.rootNode(), fields, textCaseSensitive );
}
