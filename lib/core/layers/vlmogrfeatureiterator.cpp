#include "vlmogrfeatureiterator.h"

#include "vlmgeometrycollection.h"
#include "vlmgeometryengine.h"
#include "vlmlinestring.h"
#include "vlmmultilinestring.h"
#include "vlmmultipolygon.h"
#include "vlmpolygon.h"
#include "vlmexception.h"
#include "vlmexpression.h"
#include "vlmexpressionnodeimpl.h"

#include <cpl_error.h>
#include <cpl_string.h>

#include <QDate>
#include <QDateTime>
#include <QMutexLocker>
#include <QSet>
#include <QTime>

#include <algorithm>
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
  CPLPushErrorHandler( CPLQuietErrorHandler );
  GDALDatasetH ds = GDALOpenEx( mPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr );
  CPLPopErrorHandler();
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

void VlmOgrConnectionPool::invalidate()
{
  QList<GDALDatasetH> idle;
  {
    QMutexLocker locker( &mMutex );
    ++mGeneration;
    idle.swap( mIdle );
    mTables.clear();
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
  for ( const VlmFeatureRequest::OrderByClause &clause : request.orderBy() )
    if ( clause.expression().needsGeometry() )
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
    if ( !read.contains( i ) )
      ignored << mSource.mFields.at( i ).name().toUtf8();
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
  if ( spatialFilter && !indexUsed && !mEmpty && OGR_L_TestCapability( mLayer, OLCFastSpatialFilter ) )
  {
    // these drivers hand out only the features whose geometry GEOS finds to meet the rectangle
    // (OGR's generic geometry filter); a rectangle of zero width or height, or the band round
    // two pieces across the antimeridian, keeps the library's own test
    GDALDriverH driver = GDALGetDatasetDriver( mDs );
    const QLatin1String driverName( driver ? GDALGetDriverShortName( driver ) : "" );
    const bool genericFilter = driverName == QLatin1String( "ESRI Shapefile" ) || driverName == QLatin1String( "FlatGeobuf" )
                               || driverName == QLatin1String( "GPKG" ) || driverName == QLatin1String( "GeoJSON" );
    const bool exactByOgr = genericFilter && ogrFiltersWithGeos() && mFilterPieces.size() == 1
                            && mFilterRect.width() > 0 && mFilterRect.height() > 0;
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
           && mRequest.filterExpression() && mRequest.filterExpression()->needsGeometry() ) )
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
    OgrLineReader( std::vector<double> &buffer, bool z, bool m, bool box ) : hasZ( z ), hasM( m ), withBox( box ), xy( buffer ) {}

    bool hasZ = false;
    bool hasM = false;
    //! Whether the bounding box is wanted
    bool withBox = true;
    double xMin = std::numeric_limits<double>::max();
    double yMin = std::numeric_limits<double>::max();
    double xMax = -std::numeric_limits<double>::max();
    double yMax = -std::numeric_limits<double>::max();
    std::vector<double> &xy;

    // The line or ring \a line; null when it has no points. Its coordinates come from OGR in
    // one block (x and y side by side, as OGR holds them), and are split into the line's arrays
    // in one pass that also measures the line's bounding box, kept by the line (drawing asks for
    // it; measuring it again later would read all the coordinates once more).
    VlmLineString *line( OGRGeometryH line )
    {
      const int n = OGR_G_GetPointCount( line );
      if ( n <= 0 )
        return nullptr;
      QVector<double> x( n ), y( n ), z, m;
      if ( hasZ )
        z.resize( n );
      if ( hasM )
        m.resize( n );
      const int d = static_cast<int>( sizeof( double ) );
      if ( xy.size() < static_cast<size_t>( n ) * 2 )
        xy.resize( static_cast<size_t>( n ) * 2 );
      OGR_G_GetPointsZM( line, xy.data(), 2 * d, xy.data() + 1, 2 * d, hasZ ? z.data() : nullptr, d, hasM ? m.data() : nullptr, d );
      double *px = x.data();
      double *py = y.data();
      const double *src = xy.data();

      // the line's own box as std::minmax_element gives it (the first smallest, the last
      // largest), which the line would measure; a line with a NaN measures its own
      double x0 = src[0], y0 = src[1], x1 = src[0], y1 = src[1];
      bool nan = false;
      for ( int i = 0; i < n; ++i )
      {
        const double vx = src[2 * i], vy = src[2 * i + 1];
        px[i] = vx;
        py[i] = vy;
        x0 = vx < x0 ? vx : x0;
        y0 = vy < y0 ? vy : y0;
        x1 = vx >= x1 ? vx : x1;
        y1 = vy >= y1 ? vy : y1;
        nan = nan || vx != vx || vy != vy;
      }
      if ( withBox )
      {
        if ( !nan )
        {
          xMin = std::min( xMin, x0 );
          yMin = std::min( yMin, y0 );
          xMax = std::max( xMax, x1 );
          yMax = std::max( yMax, y1 );
        }
        else
        {
          // NaN coordinates are passed over in the box of the whole geometry
          for ( int i = 0; i < n; ++i )
          {
            xMin = std::min( xMin, px[i] );
            xMax = std::max( xMax, px[i] );
            yMin = std::min( yMin, py[i] );
            yMax = std::max( yMax, py[i] );
          }
        }
      }
      if ( nan )
        return new VlmLineString( x, y, z, m );
      return new VlmLineString( x, y, z, m, VlmRectangle( x0, y0, x1, y1 ) );
    }

    // A polygon of OGR's; null when it or one of its rings is empty.
    VlmPolygon *polygon( OGRGeometryH polygon )
    {
      const int rings = OGR_G_GetGeometryCount( polygon );
      if ( rings <= 0 )
        return nullptr;
      std::unique_ptr<VlmPolygon> out( new VlmPolygon() );
      for ( int i = 0; i < rings; ++i )
      {
        VlmLineString *ring = line( OGR_G_GetGeometryRef( polygon, i ) );
        if ( !ring )
          return nullptr;
        if ( i == 0 )
          out->setExteriorRing( ring );
        else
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
  OgrLineReader reader( mXy, OGR_G_Is3D( geom ) != 0, OGR_G_IsMeasured( geom ) != 0, !mFilterRect.isNull() && !mOgrTestsExactly );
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
      const int parts = OGR_G_GetGeometryCount( geom );
      if ( parts <= 0 )
        return nullptr;
      const bool lines = wkbFlatten( type ) == wkbMultiLineString;
      std::unique_ptr<VlmGeometryCollection> collection( lines ? static_cast<VlmGeometryCollection *>( new VlmMultiLineString() )
          : static_cast<VlmGeometryCollection *>( new VlmMultiPolygon() ) );
      for ( int i = 0; i < parts; ++i )
      {
        OGRGeometryH part = OGR_G_GetGeometryRef( geom, i );
        if ( !part || wkbFlatten( OGR_G_GetGeometryType( part ) ) != ( lines ? wkbLineString : wkbPolygon ) )
          return nullptr;
        VlmAbstractGeometry *g = lines ? static_cast<VlmAbstractGeometry *>( reader.line( part ) )
                                 : static_cast<VlmAbstractGeometry *>( reader.polygon( part ) );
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
    if ( mUseIds )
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
        // OGR's GetFeature ignores the attribute filter: check it with a one-id query
        const QString check = QStringLiteral( "(%1) AND FID = %2" ).arg( mSource.mSubsetString ).arg( OGR_F_GetFID( hFeat ) );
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
