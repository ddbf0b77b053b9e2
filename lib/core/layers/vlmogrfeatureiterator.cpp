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
#include <ogr_geometry.h>

#include <QDate>
#include <QDateTime>
#include <QMutexLocker>
#include <QSet>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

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
  {
    QMutexLocker locker( &mMutex );
    generation = mGeneration;
    if ( !mIdle.isEmpty() )
      return mIdle.takeLast();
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
    mStoredBoxes.clear();
  }
  for ( GDALDatasetH ds : std::as_const( idle ) )
    GDALClose( ds );
}

VlmOgrFeatureSource::VlmOgrFeatureSource( std::shared_ptr<VlmOgrConnectionPool> pool, const QString &layerName, int layerIndex,
    const QString &subsetString, const VlmFields &fields, const VlmCoordinateReferenceSystem &crs, bool hasGeometry,
    VlmWkbTypes::Type wkbType, int family )
  : mPool( std::move( pool ) )
  , mLayerName( layerName )
  , mLayerIndex( layerIndex )
  , mSubsetString( subsetString )
  , mFields( fields )
  , mCrs( crs )
  , mHasGeometry( hasGeometry )
  , mWkbType( wkbType )
  , mFamily( family )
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
  return VlmFeatureIterator( new VlmOgrFeatureIterator( *this, request ) );
}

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
  mDs = mSource.mPool->acquire( mGeneration );
  if ( mDs )
  {
    mLayer = mSource.mLayerName.isEmpty() ? GDALDatasetGetLayer( mDs, mSource.mLayerIndex )
             : GDALDatasetGetLayerByName( mDs, mSource.mLayerName.toUtf8().constData() );
  }
  if ( !mLayer )
  {
    mValid = false;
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

  // OGR skips what is not asked for
  QList<QByteArray> ignored;
  QSet<int> read( mAttributes.begin(), mAttributes.end() );
  for ( int i = 0; i < fieldCount; ++i )
  {
    // the subset string is OGR's attribute filter, which a driver may evaluate on the feature it
    // read (a shapefile does): the fields it names must be read, or it sees nulls
    if ( !read.contains( i ) && !mSource.mSubsetString.contains( mSource.mFields.at( i ).name(), Qt::CaseInsensitive ) )
      ignored << mSource.mFields.at( i ).name().toUtf8();
  }
  if ( !mFetchGeometry )
    ignored << QByteArray( "OGR_GEOMETRY" );
  ignored << QByteArray( "OGR_STYLE" );
  QVector<const char *> names;
  for ( const QByteArray &n : std::as_const( ignored ) )
    names << n.constData();
  names << nullptr;
  OGR_L_SetIgnoredFields( mLayer, names.data() );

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
    GDALDriverH driver = mDs ? GDALGetDatasetDriver( mDs ) : nullptr;
    const QLatin1String driverName( driver ? GDALGetDriverShortName( driver ) : "" );
    const bool sqliteDialect = driverName == QLatin1String( "GPKG" ) || driverName == QLatin1String( "SQLite" );
    const QString compiled = compileExpression( *request.filterExpression(), mSource.mFields, sqliteDialect );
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
  CPLPushErrorHandler( CPLQuietErrorHandler );
  if ( indexUsed && OGR_L_SetAttributeFilter( mLayer, withIndex( where ).toUtf8().constData() ) != OGRERR_NONE )
    indexUsed = false; // the driver refused the index clause: its own spatial filter serves below
  if ( !indexUsed && OGR_L_SetAttributeFilter( mLayer, where.isEmpty() ? nullptr : where.toUtf8().constData() ) != OGRERR_NONE )
  {
    if ( mExpressionCompiled )
    {
      // OGR refused the compiled clause: the library evaluates the expression itself
      mExpressionCompiled = false;
      mCompileStatus = NoCompilation;
      mCompileFailed = true;
      const QString subset = indexClause.isEmpty() ? mSource.mSubsetString : withIndex( mSource.mSubsetString );
      indexUsed = !indexClause.isEmpty();
      if ( OGR_L_SetAttributeFilter( mLayer, subset.isEmpty() ? nullptr : subset.toUtf8().constData() ) != OGRERR_NONE )
      {
        indexUsed = false;
        if ( OGR_L_SetAttributeFilter( mLayer, mSource.mSubsetString.isEmpty() ? nullptr : mSource.mSubsetString.toUtf8().constData() ) != OGRERR_NONE )
          mEmpty = true;
      }
    }
    else
      mEmpty = true;
  }
  CPLPopErrorHandler();
  // OGR's own spatial filter tests each feature's exact geometry (through GEOS): an invalid one,
  // such as a continent round a pole whose shell is a tiny ring at the pole and whose coast is a
  // hole round it, is dropped from views inside it. Without a spatial index the filter saves
  // no reading either, so the rectangle is then left to the checks of readFeature().
  GDALDriverH driver = GDALGetDatasetDriver( mDs );
  const QLatin1String driverName( driver ? GDALGetDriverShortName( driver ) : "" );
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
  if ( ownFilter && where.isEmpty() && mGeneration != SHARED_GENERATION && request.filterType() != VlmFeatureRequest::FilterFid
       && request.filterType() != VlmFeatureRequest::FilterFids )
  {
    const QString layerName = QString::fromUtf8( OGR_L_GetName( mLayer ) );
    if ( driverName == QLatin1String( "ESRI Shapefile" ) && !fastFilter )
    {
      const QString shp = datasetFile( mDs, layerName, QStringLiteral( "shp" ) );
      const QString shx = datasetFile( mDs, layerName, QStringLiteral( "shx" ) );
      // the boxes are read once for the source's datasets, which see the files as they were
      // when opened too, until an edit closes them
      std::shared_ptr<const std::vector<double>> boxes = shp.isEmpty() || shx.isEmpty() ? nullptr : mSource.mPool->storedBoxes( shp );
      if ( !boxes && !shp.isEmpty() && !shx.isEmpty() )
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
      mFromFileBoxes = !fgb.isEmpty() && flatGeobufCandidates( fgb, mFilterPieces, mCandidates );
      // the features are those that OGR's filter would select, for requests by bounding box too
      mOwnExactTest = mFromFileBoxes;
    }
    if ( !mFromFileBoxes )
      mCandidates.clear();
  }
  if ( mFromFileBoxes )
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

  if ( request.filterType() == VlmFeatureRequest::FilterFid )
  {
    mUseIds = true;
    mIds << request.filterFid();
  }
  else if ( request.filterType() == VlmFeatureRequest::FilterFids )
  {
    mUseIds = true;
    mIds = request.filterFids().values();
    std::sort( mIds.begin(), mIds.end() );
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
    mSource.mPool->release( mDs, mGeneration );
    mDs = nullptr;
    mPrefetchedMode = true;
  }
}

VlmOgrFeatureIterator::~VlmOgrFeatureIterator()
{
  close();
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
  if ( mLayer )
  {
    // the dataset goes back to the pool in a neutral state
    OGR_L_SetAttributeFilter( mLayer, nullptr );
    OGR_L_SetSpatialFilter( mLayer, nullptr );
    OGR_L_SetIgnoredFields( mLayer, nullptr );
    OGR_L_ResetReading( mLayer );
  }
  mLayer = nullptr;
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
    OGRGeometryH geom = OGR_F_GetGeometryRef( hFeat );
    // the features of another family belong to another sub-layer of the table
    if ( geom && mSource.mFamily >= 0 && geometryFamily( OGR_G_GetGeometryType( geom ) ) != mSource.mFamily )
      return false;
    if ( geom )
    {
      VlmRectangle box;
      VlmAbstractGeometry *direct = directGeometry( geom, box );
      VlmGeometry g( direct );
      if ( !direct )
      {
        exportInLayerType( geom );
        g.fromWkb( mWkbBuffer );
      }
      if ( !mFilterRect.isNull() && !meetsFilter( g, box, direct ) )
        return false;
      if ( mRequest.flags() & VlmFeatureRequest::NoGeometry && !( mRequest.filterType() == VlmFeatureRequest::FilterExpression
           && mRequest.filterExpression() && mRequest.filterExpression()->needsGeometry() ) && !orderNeedsGeometry( mRequest ) )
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
  }
  else
    f.clearGeometry();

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
    VlmLineString *finish( const Box &box, const QVector<double> &x, const QVector<double> &y, const QVector<double> &z,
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
      return new VlmLineString( x, y, z, m, VlmRectangle( box.x0, box.y0, box.x1, box.y1 ) );
    }

    VlmLineString *line( const OGRSimpleCurve *curve )
    {
      const int n = curve->getNumPoints();
      if ( n <= 0 )
        return nullptr;
      QVector<double> x( n ), y( n ), z, m;
      double *px = x.data();
      double *py = y.data();
      if ( !hasZ && !hasM )
      {
        // one pass over OGR's points: copied, split and measured
        Box box( curve->getX( 0 ), curve->getY( 0 ) );
        for ( int i = 0; i < n; ++i )
        {
          const double vx = curve->getX( i ), vy = curve->getY( i );
          px[i] = vx;
          py[i] = vy;
          box.add( vx, vy );
        }
        return finish( box, x, y, z, m );
      }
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
  if ( !out )
    return nullptr;
  if ( reader.withBox )
    box = VlmRectangle( reader.xMin, reader.yMin, reader.xMax, reader.yMax );
  if ( !wrap )
    return out.release();
  // a single geometry in a layer of its multi type
  std::unique_ptr<VlmGeometryCollection> multi( wkbFlatten( type ) == wkbLineString ? static_cast<VlmGeometryCollection *>( new VlmMultiLineString() )
      : static_cast<VlmGeometryCollection *>( new VlmMultiPolygon() ) );
  if ( !multi->addGeometry( out.release() ) )
    return nullptr;
  return multi.release();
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
  // other differences (dimensions, curves in a multi-curve layer): OGR converts a copy
  OGRGeometryH converted = forceToType( OGR_G_Clone( geom ), mTargetType );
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

bool VlmOgrFeatureIterator::fetchFromLayer( VlmFeature &f )
{
  if ( mClosed || mEmpty || !mLayer )
    return false;
  while ( true )
  {
    OGRFeatureH hFeat = nullptr;
    if ( mFromFileBoxes )
    {
      if ( mNextCandidate >= mCandidates.size() )
        return false;
      // a record that OGR does not hand out (deleted) is skipped
      CPLPushErrorHandler( CPLQuietErrorHandler );
      hFeat = OGR_L_GetFeature( mLayer, mCandidates[mNextCandidate++] );
      CPLPopErrorHandler();
      if ( !hFeat )
        continue;
    }
    else if ( mUseIds )
    {
      if ( mNextId >= mIds.size() )
        return false;
      CPLPushErrorHandler( CPLQuietErrorHandler );
      hFeat = OGR_L_GetFeature( mLayer, mIds.at( mNextId++ ) );
      CPLPopErrorHandler();
      if ( !hFeat )
        continue;
      // a feature read by id must still pass the subset string
      if ( !mSource.mSubsetString.isEmpty() )
      {
        // OGR's GetFeature ignores the attribute filter: check it with a one-id query. A driver
        // that hands the filter to its database names the id by its column (SQLite's OGC_FID);
        // OGR's own SQL knows it as FID
        const QString fidColumn = QString::fromUtf8( OGR_L_GetFIDColumn( mLayer ) );
        const QString fid = fidColumn.isEmpty() ? QStringLiteral( "FID" ) : QStringLiteral( "\"%1\"" ).arg( QString( fidColumn ).replace( '"', QLatin1String( "\"\"" ) ) );
        const QString check = QStringLiteral( "(%1) AND %2 = %3" ).arg( mSource.mSubsetString, fid ).arg( OGR_F_GetFID( hFeat ) );
        OGR_L_SetAttributeFilter( mLayer, check.toUtf8().constData() );
        OGR_L_ResetReading( mLayer );
        OGRFeatureH match = OGR_L_GetNextFeature( mLayer );
        const bool passes = match != nullptr;
        if ( match )
          OGR_F_Destroy( match );
        OGR_L_SetAttributeFilter( mLayer, mSource.mSubsetString.toUtf8().constData() );
        if ( !passes )
        {
          OGR_F_Destroy( hFeat );
          continue;
        }
      }
    }
    else
    {
      hFeat = OGR_L_GetNextFeature( mLayer );
      if ( !hFeat )
        return false;
    }
    const bool ok = readFeature( hFeat, f );
    OGR_F_Destroy( hFeat );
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
  QString quotedColumn( const QString &name )
  {
    QString n = name;
    n.replace( '"', QLatin1String( "\"\"" ) );
    return QStringLiteral( "\"%1\"" ).arg( n );
  }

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
          return quotedColumn( name ) + ( b->op() == VlmExpressionNodeBinaryOperator::boIs ? QStringLiteral( " IS NULL" ) : QStringLiteral( " IS NOT NULL" ) );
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
        return QStringLiteral( "%1 %2 %3" ).arg( quotedColumn( name ), swapped ? mirrored : op, literal );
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
