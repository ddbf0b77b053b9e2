#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmmessagelog.h"
#include "vlmprojutils.h"
#include "vlmproject.h"
#include "vlmextentaccumulator_p.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <proj.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace
{
  // One PROJ operation with its own context: shared by every transform between the same
  // systems, used under its mutex (a PROJ object must not be used by two threads at once).
  struct ProjOperation
  {
    PJ_CONTEXT *ctx = nullptr;
    PJ *pj = nullptr;
    QString error;
    std::mutex mutex;

    ~ProjOperation()
    {
      if ( pj )
        proj_destroy( pj );
      if ( ctx )
        proj_context_destroy( ctx );
    }
  };

  QMutex sOperationCacheMutex;
  QHash<QString, std::shared_ptr<ProjOperation>> sOperationCache;

  // the operation among the candidates that uses the datum transform of the given id
  PJ *operationFor( PJ_CONTEXT *ctx, PJ *src, PJ *dst, int datumId )
  {
    const QString authId = VlmDatumTransform::datumTransformAuthId( datumId );
    if ( authId.isEmpty() )
      return nullptr;
    const QList<QVariantList> rows = VlmProjUtils::query( QStringLiteral( "SELECT name FROM tbl_datum_transform WHERE coord_op_id = ?" ), QVariantList() << datumId );
    const QString name = rows.isEmpty() ? QString() : rows.first().value( 0 ).toString();

    PJ_OPERATION_FACTORY_CONTEXT *opCtx = proj_create_operation_factory_context( ctx, nullptr );
    if ( !opCtx )
      return nullptr;
    proj_operation_factory_context_set_spatial_criterion( ctx, opCtx, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION );
    proj_operation_factory_context_set_grid_availability_use( ctx, opCtx, PROJ_GRID_AVAILABILITY_IGNORED );
    PJ_OBJ_LIST *ops = proj_create_operations( ctx, src, dst, opCtx );
    PJ *found = nullptr;
    if ( ops )
    {
      const int count = proj_list_get_count( ops );
      for ( int i = 0; i < count && !found; ++i )
      {
        PJ *op = proj_list_get( ctx, ops, i );
        const char *auth = proj_get_id_auth_name( op, 0 );
        const char *code = proj_get_id_code( op, 0 );
        const QString opId = ( auth && code ) ? QStringLiteral( "%1:%2" ).arg( QString::fromUtf8( auth ), QString::fromUtf8( code ) ) : QString();
        const QString opName = QString::fromUtf8( proj_get_name( op ) );
        // an operation whose grids are not installed cannot run: the default is used then
        if ( ( opId == authId || ( !name.isEmpty() && opName.contains( name ) ) ) && proj_coordoperation_is_instantiable( ctx, op ) )
          found = op;
        else
          proj_destroy( op );
      }
      proj_list_destroy( ops );
    }
    proj_operation_factory_context_destroy( opCtx );
    return found;
  }

  std::shared_ptr<ProjOperation> createOperation( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination,
      int sourceId, int destId )
  {
    auto op = std::make_shared<ProjOperation>();
    op->ctx = proj_context_create();
    proj_log_level( op->ctx, PJ_LOG_NONE );
    PJ *src = VlmProjUtils::createCrs( op->ctx, source.projDefinition() );
    PJ *dst = VlmProjUtils::createCrs( op->ctx, destination.projDefinition() );
    PJ *pj = nullptr;
    if ( src && dst )
    {
      for ( const int id : { sourceId, destId } )
      {
        QString error;
        if ( id >= 0 && !VlmDatumTransform::isAvailable( id, &error ) )
          VlmMessageLog::logMessage( QObject::tr( "%1: the transform from %2 to %3 uses the default operation instead" )
                                     .arg( error, source.authid(), destination.authid() ), QObject::tr( "Datum transforms" ), Velm::Warning );
      }
      if ( sourceId >= 0 )
        pj = operationFor( op->ctx, src, dst, sourceId );
      if ( !pj && destId >= 0 )
        pj = operationFor( op->ctx, src, dst, destId );
      if ( !pj )
        pj = proj_create_crs_to_crs_from_pj( op->ctx, src, dst, nullptr, nullptr );
    }
    if ( pj )
    {
      // x is always the easting or longitude, whatever the axis order of the systems
      PJ *normalized = proj_normalize_for_visualization( op->ctx, pj );
      proj_destroy( pj );
      pj = normalized;
    }
    if ( !pj )
      op->error = QStringLiteral( "Could not create a transform from %1 to %2: %3" )
                  .arg( source.authid().isEmpty() ? source.description() : source.authid(),
                        destination.authid().isEmpty() ? destination.description() : destination.authid(),
                        VlmProjUtils::errorString( op->ctx, proj_context_errno( op->ctx ) ) );
    proj_destroy( src );
    proj_destroy( dst );
    op->pj = pj;
    return op;
  }
}

class VlmCoordinateTransformPrivate : public QSharedData
{
  public:
    VlmCoordinateReferenceSystem source;
    VlmCoordinateReferenceSystem destination;
    VlmCoordinateTransformContext context;
    int sourceDatumId = -1;
    int destDatumId = -1;
    bool shortCircuited = true;
    bool valid = false;
    // geographic WGS 84 to web Mercator: arrays go through the closed form, not PROJ
    bool webMercatorForward = false;
    // resolved on first use; shared by copies with the same configuration
    mutable std::shared_ptr<ProjOperation> operation;
    mutable QMutex resolveMutex;

    VlmCoordinateTransformPrivate() = default;
    VlmCoordinateTransformPrivate( const VlmCoordinateTransformPrivate &o )
      : QSharedData( o )
      , source( o.source )
      , destination( o.destination )
      , context( o.context )
      , sourceDatumId( o.sourceDatumId )
      , destDatumId( o.destDatumId )
      , shortCircuited( o.shortCircuited )
      , valid( o.valid )
      , webMercatorForward( o.webMercatorForward )
    {
      QMutexLocker locker( &o.resolveMutex );
      operation = o.operation;
    }

    void update()
    {
      operation.reset();
      valid = source.isValid() && destination.isValid();
      shortCircuited = !valid || source == destination;
      webMercatorForward = valid && !shortCircuited && sourceDatumId < 0 && destDatumId < 0
                           && source.authid() == QLatin1String( "EPSG:4326" ) && destination.authid() == QLatin1String( "EPSG:3857" );
    }

    /**
     * The web Mercator projection of geographic WGS 84 coordinates, as PROJ computes it (the
     * sphere of the WGS 84 semi-major axis, longitudes wrapped into -180..180), for whole arrays:
     * drawing a layer in EPSG:4326 on a web map sends every vertex through here. Non-finite
     * points are kept; a latitude beyond a pole fails (HUGE_VAL), as in PROJ.
     */
    size_t webMercator( double *x, size_t xStride, double *y, size_t yStride, size_t count ) const
    {
      size_t failed = 0;
      for ( size_t i = 0; i < count; ++i )
      {
        double &xi = *reinterpret_cast<double *>( reinterpret_cast<char *>( x ) + i * xStride );
        double &yi = *reinterpret_cast<double *>( reinterpret_cast<char *>( y ) + i * yStride );
        if ( !VlmCoordinateTransform::webMercatorPoint( xi, yi ) )
          ++failed;
      }
      return failed;
    }

    ProjOperation *resolve() const
    {
      QMutexLocker locker( &resolveMutex );
      if ( operation )
        return operation.get();
      const QString key = source.projDefinition() + QStringLiteral( "\n->\n" ) + destination.projDefinition() +
                          QStringLiteral( "\n%1 %2" ).arg( sourceDatumId ).arg( destDatumId );
      {
        QMutexLocker cacheLocker( &sOperationCacheMutex );
        auto it = sOperationCache.constFind( key );
        if ( it != sOperationCache.constEnd() )
        {
          operation = it.value();
          return operation.get();
        }
      }
      operation = createOperation( source, destination, sourceDatumId, destDatumId );
      QMutexLocker cacheLocker( &sOperationCacheMutex );
      // every operation holds its own PROJ context (and database handle): keep the cache small
      if ( sOperationCache.size() > 100 )
        sOperationCache.clear();
      sOperationCache.insert( key, operation );
      return operation.get();
    }

    // Transforms count coordinates in place; throws VlmCsException when PROJ fails on one.
    void run( double *x, size_t xStride, double *y, size_t yStride, double *z, size_t zStride, size_t count, VlmCoordinateTransform::TransformDirection direction ) const
    {
      if ( shortCircuited || count == 0 )
        return;
      if ( webMercatorForward && count > 1 && direction == VlmCoordinateTransform::ForwardTransform )
      {
        const size_t failed = webMercator( x, xStride, y, yStride, count );
        if ( failed )
        {
          ProjOperation *op = resolve();
          throw VlmCsException( QStringLiteral( "%1 of %2 points failed to transform: %3" )
                                .arg( failed ).arg( count )
                                .arg( VlmProjUtils::errorString( op->ctx, PROJ_ERR_COORD_TRANSFM_OUTSIDE_PROJECTION_DOMAIN ) ) );
        }
        return;
      }
      ProjOperation *op = resolve();
      if ( !op->pj )
        throw VlmCsException( op->error );

      const PJ_DIRECTION dir = direction == VlmCoordinateTransform::ForwardTransform ? PJ_FWD : PJ_INV;
      std::lock_guard<std::mutex> locker( op->mutex );
      if ( count == 1 )
      {
        if ( !std::isfinite( *x ) || !std::isfinite( *y ) )
          return;
        PJ_COORD c;
        c.xyzt.x = *x;
        c.xyzt.y = *y;
        c.xyzt.z = z ? *z : 0.0;
        c.xyzt.t = HUGE_VAL;
        proj_errno_reset( op->pj );
        const PJ_COORD r = proj_trans( op->pj, dir, c );
        const int err = proj_errno( op->pj );
        if ( err || r.xyzt.x == HUGE_VAL || r.xyzt.y == HUGE_VAL )
        {
          proj_errno_reset( op->pj );
          throw VlmCsException( QStringLiteral( "Transform (%1) of (%2, %3) failed: %4" )
                                .arg( direction == VlmCoordinateTransform::ForwardTransform ? QStringLiteral( "forward" ) : QStringLiteral( "inverse" ) )
                                .arg( *x, 0, 'f', 6 ).arg( *y, 0, 'f', 6 )
                                .arg( VlmProjUtils::errorString( op->ctx, err ? err : PROJ_ERR_COORD_TRANSFM ) ) );
        }
        *x = r.xyzt.x;
        *y = r.xyzt.y;
        if ( z )
          *z = r.xyzt.z;
        return;
      }

      // keep the non-finite input coordinates: PROJ marks them as failures
      QVector<size_t> skipped;
      QVector<double> keptX, keptY;
      for ( size_t i = 0; i < count; ++i )
      {
        double &xi = *reinterpret_cast<double *>( reinterpret_cast<char *>( x ) + i * xStride );
        double &yi = *reinterpret_cast<double *>( reinterpret_cast<char *>( y ) + i * yStride );
        if ( !std::isfinite( xi ) || !std::isfinite( yi ) )
        {
          skipped << i;
          keptX << xi;
          keptY << yi;
        }
      }
      proj_errno_reset( op->pj );
      proj_trans_generic( op->pj, dir, x, xStride, count, y, yStride, count, z, zStride, z ? count : 0, nullptr, 0, 0 );
      int err = proj_errno( op->pj );
      proj_errno_reset( op->pj );
      for ( int k = 0; k < skipped.size(); ++k )
      {
        *reinterpret_cast<double *>( reinterpret_cast<char *>( x ) + skipped.at( k ) * xStride ) = keptX.at( k );
        *reinterpret_cast<double *>( reinterpret_cast<char *>( y ) + skipped.at( k ) * yStride ) = keptY.at( k );
      }
      size_t failed = 0;
      for ( size_t i = 0; i < count; ++i )
      {
        const double xi = *reinterpret_cast<double *>( reinterpret_cast<char *>( x ) + i * xStride );
        if ( xi == HUGE_VAL )
          ++failed;
      }
      if ( failed || ( err && skipped.isEmpty() ) )
        throw VlmCsException( QStringLiteral( "%1 of %2 points failed to transform: %3" )
                              .arg( failed ).arg( count )
                              .arg( VlmProjUtils::errorString( op->ctx, err ? err : PROJ_ERR_COORD_TRANSFM ) ) );
    }
};

VlmCoordinateTransform::VlmCoordinateTransform()
  : d( new VlmCoordinateTransformPrivate() )
{
}

VlmCoordinateTransform::VlmCoordinateTransform( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination, const VlmCoordinateTransformContext &context )
  : d( new VlmCoordinateTransformPrivate() )
{
  d->source = source;
  d->destination = destination;
  d->context = context;
  const VlmDatumTransform::TransformPair ids = context.calculateDatumTransforms( source, destination );
  d->sourceDatumId = ids.sourceTransformId;
  d->destDatumId = ids.destinationTransformId;
  d->update();
}

VlmCoordinateTransform::VlmCoordinateTransform( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination, const VlmProject *project )
  : VlmCoordinateTransform( source, destination, project ? project->transformContext() : VlmCoordinateTransformContext() )
{
}

VlmCoordinateTransform::VlmCoordinateTransform( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination, int sourceDatumTransformId, int destinationDatumTransformId )
  : d( new VlmCoordinateTransformPrivate() )
{
  d->source = source;
  d->destination = destination;
  d->sourceDatumId = sourceDatumTransformId;
  d->destDatumId = destinationDatumTransformId;
  d->update();
}

VlmCoordinateTransform::VlmCoordinateTransform( const VlmCoordinateTransform &o ) = default;
VlmCoordinateTransform &VlmCoordinateTransform::operator=( const VlmCoordinateTransform &o ) = default;
VlmCoordinateTransform::~VlmCoordinateTransform() = default;

bool VlmCoordinateTransform::isValid() const { return d->valid; }

void VlmCoordinateTransform::setSourceCrs( const VlmCoordinateReferenceSystem &crs )
{
  d->source = crs;
  d->update();
}

void VlmCoordinateTransform::setDestinationCrs( const VlmCoordinateReferenceSystem &crs )
{
  d->destination = crs;
  d->update();
}

void VlmCoordinateTransform::setContext( const VlmCoordinateTransformContext &context )
{
  d->context = context;
  const VlmDatumTransform::TransformPair ids = context.calculateDatumTransforms( d->source, d->destination );
  d->sourceDatumId = ids.sourceTransformId;
  d->destDatumId = ids.destinationTransformId;
  d->update();
}

VlmCoordinateTransformContext VlmCoordinateTransform::context() const { return d->context; }
VlmCoordinateReferenceSystem VlmCoordinateTransform::sourceCrs() const { return d->source; }
VlmCoordinateReferenceSystem VlmCoordinateTransform::destinationCrs() const { return d->destination; }

VlmPointXY VlmCoordinateTransform::transform( const VlmPointXY &point, TransformDirection direction ) const
{
  double x = point.x();
  double y = point.y();
  d->run( &x, sizeof( double ), &y, sizeof( double ), nullptr, 0, 1, direction );
  return VlmPointXY( x, y );
}

VlmPointXY VlmCoordinateTransform::transform( double x, double y, TransformDirection direction ) const
{
  return transform( VlmPointXY( x, y ), direction );
}

VlmRectangle VlmCoordinateTransform::transform( const VlmRectangle &rectangle, TransformDirection direction ) const
{
  double x[2] = { rectangle.xMinimum(), rectangle.xMaximum() };
  double y[2] = { rectangle.yMinimum(), rectangle.yMaximum() };
  d->run( x, sizeof( double ), y, sizeof( double ), nullptr, 0, 2, direction );
  return VlmRectangle( x[0], y[0], x[1], y[1] );
}

VlmRectangle VlmCoordinateTransform::transformBoundingBox( const VlmRectangle &rectangle, TransformDirection direction, bool handle180Crossover ) const
{
  if ( d->shortCircuited )
    return rectangle;
  if ( rectangle.isEmpty() && rectangle.isNull() )
    return transform( rectangle, direction );

  ProjOperation *op = d->resolve();
  if ( !op->pj )
    throw VlmCsException( op->error );
  const PJ_DIRECTION dir = direction == ForwardTransform ? PJ_FWD : PJ_INV;
  const bool inputGeographic = ( direction == ForwardTransform ? d->source : d->destination ).isGeographic();
  const bool outputGeographic = ( direction == ForwardTransform ? d->destination : d->source ).isGeographic();

  // The edges of the rectangle as a closed ring of densified points, in the order and with the
  // spacing of pyproj's transform_bounds (21 points inside each edge): left edge downwards,
  // bottom edge eastwards, right edge upwards, top edge westwards. A geographic rectangle whose
  // xmax is less than its xmin crosses the antimeridian.
  const int side = 22;
  const int ringSize = 4 * side;
  const double xmin = rectangle.xMinimum();
  const double xmax = rectangle.xMaximum();
  const double ymin = rectangle.yMinimum();
  const double ymax = rectangle.yMaximum();
  const double dx = ( inputGeographic && xmax < xmin ? xmax - xmin + 360.0 : xmax - xmin ) / side;
  const double dy = ( ymax - ymin ) / side;
  // the point at ring position u (a whole u is one of the densified points)
  auto ringPoint = [&]( double u, double &x, double &y )
  {
    u = std::fmod( u + ringSize, static_cast<double>( ringSize ) );
    const int edge = std::min( 3, static_cast<int>( u / side ) );
    const double t = u - edge * side;
    switch ( edge )
    {
      case 0: x = xmin; y = ymax - t * dy; break;
      case 1: x = xmin + t * dx; y = ymin; break;
      case 2: x = xmax; y = ymin + t * dy; break;
      default: x = xmax - t * dx; y = ymax; break;
    }
  };

  std::lock_guard<std::mutex> locker( op->mutex );
  auto transformed = [&]( double x, double y, double &outX, double &outY )
  {
    PJ_COORD c = proj_coord( x, y, 0, HUGE_VAL );
    proj_errno_reset( op->pj );
    c = proj_trans( op->pj, dir, c );
    const bool ok = !proj_errno( op->pj ) && std::isfinite( c.xy.x ) && std::isfinite( c.xy.y ) && c.xy.x != HUGE_VAL;
    proj_errno_reset( op->pj );
    outX = c.xy.x;
    outY = c.xy.y;
    return ok;
  };

  QVector<double> xs( ringSize ), ys( ringSize );
  QVector<bool> good( ringSize );
  int goodCount = 0;
  for ( int i = 0; i < ringSize; ++i )
  {
    double x, y;
    ringPoint( i, x, y );
    good[i] = transformed( x, y, xs[i], ys[i] );
    goodCount += good[i] ? 1 : 0;
  }

  // Where a pole of a geographic output lies inside the rectangle, the box reaches the pole
  // and spans every longitude: the pole, transformed back, falls inside the rectangle.
  auto poleInside = [&]( double latitude )
  {
    PJ_COORD c = proj_coord( 0, latitude, 0, HUGE_VAL );
    proj_errno_reset( op->pj );
    c = proj_trans( op->pj, dir == PJ_FWD ? PJ_INV : PJ_FWD, c );
    const bool failed = proj_errno( op->pj ) != 0;
    proj_errno_reset( op->pj );
    return !failed && xmin < c.xy.x && c.xy.x < xmax && ymin < c.xy.y && c.xy.y < ymax;
  };
  const bool northPole = outputGeographic && poleInside( 90.0 );
  const bool southPole = outputGeographic && !northPole && poleInside( -90.0 );

  // Longitudes of a geographic output along the ring: a jump of 200 degrees or more between
  // neighbours crosses the antimeridian. Crossed twice, the box runs from the smallest longitude
  // east of the crossing to the largest west of it (xmin > xmax); crossed four times, it spans
  // every longitude.
  int crossings = 0;
  double positiveMin = HUGE_VAL, negativeMax = -HUGE_VAL;
  if ( outputGeographic && !northPole && !southPole )
  {
    QVector<int> order;
    for ( int i = 0; i < ringSize; ++i )
      if ( good[i] )
        order << i;
    const int m = order.size();
    // the longitude difference between a point of the ring and the one before it
    auto jump = [&]( int k ) { return xs[order[( k - 1 + m ) % m]] - xs[order[k]]; };
    int first = -1;
    for ( int k = 0; k < m; ++k )
      if ( std::fabs( jump( k ) ) >= 200 )
      {
        ++crossings;
        if ( first < 0 )
          first = k;
      }
    if ( crossings == 2 )
    {
      // from the first crossing round the ring: each point is on the side the last crossing entered
      bool negativeSide = false;
      for ( int n = 0; n < m; ++n )
      {
        const int k = ( first + n ) % m;
        const double delta = jump( k );
        if ( delta >= 200 )
          negativeSide = true;
        else if ( delta <= -200 )
          negativeSide = false;
        const double x = xs[order[k]];
        if ( negativeSide )
          negativeMax = std::max( negativeMax, x );
        else
          positiveMin = std::min( positiveMin, x );
      }
    }
  }

  // the box of the ring's points, and of the points inside the rectangle: where the transform
  // is singular inside it (the antipode of an azimuthal projection's centre reaches its rim) or
  // fails on parts of the edges (a map larger than a world projection's outline), the edges
  // alone do not bound what it covers
  VlmExtentAccumulator ringPoints;
  for ( int i = 0; i < ringSize; ++i )
    if ( good[i] )
      ringPoints.add( xs[i], ys[i] );
  VlmExtentAccumulator insidePoints;
  const int n = 21;
  for ( int i = 1; i < n - 1; ++i )
    for ( int j = 1; j < n - 1; ++j )
    {
      double tx, ty;
      if ( transformed( xmin + dx * side / ( n - 1 ) * i, ymin + dy * side / ( n - 1 ) * j, tx, ty ) )
        insidePoints.add( tx, ty );
    }
  // the minimal state where no point was transformed: the extremes below ignore it
  VlmRectangle ring;
  ring.setMinimal();
  if ( ringPoints.hasExtent() )
    ring = ringPoints.extent();
  VlmRectangle inside;
  inside.setMinimal();
  if ( insidePoints.hasExtent() )
    inside = insidePoints.extent();
  if ( goodCount == 0 && !insidePoints.hasExtent() )
    throw VlmCsException( QStringLiteral( "Could not transform bounding box to target CRS" ) );

  // The extremes between the densified points: each extreme along the ring is searched for
  // between the neighbours of the point that holds it (golden-section search), so that the box
  // contains the transformed edges, not only their sampled points.
  auto refine = [&]( bool isX, bool isMax, double best )
  {
    int at = -1;
    for ( int i = 0; i < ringSize; ++i )
      if ( good[i] && ( isX ? xs[i] : ys[i] ) == best )
      {
        at = i;
        break;
      }
    if ( at < 0 )
      return best;
    const double sign = isMax ? 1.0 : -1.0;
    auto value = [&]( double u )
    {
      double x, y, tx, ty;
      ringPoint( u, x, y );
      if ( !transformed( x, y, tx, ty ) )
        return -HUGE_VAL;
      return sign * ( isX ? tx : ty );
    };
    const double ratio = ( std::sqrt( 5.0 ) - 1.0 ) / 2.0;
    double a = at - 1.0, b = at + 1.0;
    double c = b - ratio * ( b - a ), e = a + ratio * ( b - a );
    double fc = value( c ), fe = value( e );
    double found = sign * best;
    for ( int iteration = 0; iteration < 32; ++iteration )
    {
      found = std::max( found, std::max( fc, fe ) );
      if ( fc > fe )
      {
        b = e;
        e = c;
        fe = fc;
        c = b - ratio * ( b - a );
        fc = value( c );
      }
      else
      {
        a = c;
        c = e;
        fc = fe;
        e = a + ratio * ( b - a );
        fe = value( e );
      }
    }
    return sign * found;
  };

  double bottom = goodCount > 0 ? refine( false, false, ring.yMinimum() ) : HUGE_VAL;
  double top = goodCount > 0 ? refine( false, true, ring.yMaximum() ) : -HUGE_VAL;
  double left = HUGE_VAL, right = -HUGE_VAL;
  if ( northPole || southPole || crossings >= 4 )
  {
    left = -180.0;
    right = 180.0;
  }
  else if ( crossings == 2 && handle180Crossover )
  {
    // across the antimeridian: xmin > xmax
    left = positiveMin;
    right = negativeMax;
  }
  else
  {
    if ( goodCount > 0 )
    {
      left = crossings == 0 ? refine( true, false, ring.xMinimum() ) : ring.xMinimum();
      right = crossings == 0 ? refine( true, true, ring.xMaximum() ) : ring.xMaximum();
    }
    left = std::min( left, inside.xMinimum() );
    right = std::max( right, inside.xMaximum() );
  }
  bottom = northPole ? std::min( bottom, inside.yMinimum() ) : southPole ? -90.0 : std::min( bottom, inside.yMinimum() );
  top = southPole ? std::max( top, inside.yMaximum() ) : northPole ? 90.0 : std::max( top, inside.yMaximum() );

  VlmRectangle result;
  result.setXMinimum( left );
  result.setYMinimum( bottom );
  result.setXMaximum( right );
  result.setYMaximum( top );
  return result;
}

void VlmCoordinateTransform::transformInPlace( double &x, double &y, double &z, TransformDirection direction ) const
{
  d->run( &x, sizeof( double ), &y, sizeof( double ), &z, sizeof( double ), 1, direction );
}

void VlmCoordinateTransform::transformPolygon( QPolygonF &polygon, TransformDirection direction ) const
{
  if ( polygon.isEmpty() || d->shortCircuited )
    return;
  QPointF *data = polygon.data();
  double *x = reinterpret_cast<double *>( data );
  double *y = x + 1;
  d->run( x, sizeof( QPointF ), y, sizeof( QPointF ), nullptr, 0, static_cast<size_t>( polygon.size() ), direction );
}

void VlmCoordinateTransform::transformCoords( int numPoint, double *x, double *y, double *z, TransformDirection direction ) const
{
  if ( numPoint <= 0 )
    return;
  d->run( x, sizeof( double ), y, sizeof( double ), z, sizeof( double ), static_cast<size_t>( numPoint ), direction );
}

bool VlmCoordinateTransform::isShortCircuited() const { return d->shortCircuited; }

bool VlmCoordinateTransform::isWebMercatorForward() const { return d->webMercatorForward; }

bool VlmCoordinateTransform::webMercatorPoint( double &x, double &y )
{
  constexpr double R = 6378137.0;
  constexpr double DEG = M_PI / 180.0;
  constexpr double POLE_EPS = 1e-12;
  if ( !std::isfinite( x ) || !std::isfinite( y ) )
    return true;
  double lam = x * DEG;
  double phi = y * DEG;
  if ( std::fabs( phi ) - M_PI_2 > POLE_EPS )
  {
    x = HUGE_VAL;
    y = HUGE_VAL;
    return false;
  }
  // a pole itself projects to PROJ's finite value of tan(90 degrees)
  phi = std::max( -M_PI_2, std::min( M_PI_2, phi ) );
  if ( std::fabs( lam ) > M_PI + 1e-12 )
    lam = std::remainder( lam, 2 * M_PI );
  x = R * lam;
  y = R * std::asinh( std::tan( phi ) );
  return true;
}

double VlmCoordinateTransform::scaleFactor( const VlmRectangle &referenceExtent ) const
{
  const VlmPointXY c = referenceExtent.center();
  const double half = std::max( referenceExtent.width(), referenceExtent.height() ) / 2.0;
  if ( !( half > 0 ) )
    return 1.0;
  const VlmPointXY p1( c.x() - half, c.y() );
  const VlmPointXY p2( c.x() + half, c.y() );
  try
  {
    const VlmPointXY t1 = transform( p1 );
    const VlmPointXY t2 = transform( p2 );
    return t1.distance( t2 ) / p1.distance( p2 );
  }
  catch ( VlmCsException & )
  {
    // no estimate where the extent does not transform
    return 1.0;
  }
}

int VlmCoordinateTransform::sourceDatumTransformId() const { return d->sourceDatumId; }

void VlmCoordinateTransform::setSourceDatumTransformId( int datumId )
{
  d->sourceDatumId = datumId;
  d->update();
}

int VlmCoordinateTransform::destinationDatumTransformId() const { return d->destDatumId; }

void VlmCoordinateTransform::setDestinationDatumTransformId( int datumId )
{
  d->destDatumId = datumId;
  d->update();
}

void VlmCoordinateTransform::invalidateCache()
{
  QMutexLocker locker( &sOperationCacheMutex );
  sOperationCache.clear();
}
