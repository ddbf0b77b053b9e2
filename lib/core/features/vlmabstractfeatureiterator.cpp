#include "vlmabstractfeatureiterator.h"
#include "vlmorderbygeometry_p.h"
#include "vlmsortorder_p.h"

#include "vlmexception.h"
#include "vlmexpressioncontextscope.h"
#include "vlmgeometry.h"
#include "vlmgeometryengine.h"
#include "vlmgeometrycollection.h"
#include "vlmlinestring.h"
#include "vlmpoint.h"
#include "vlmpolygon.h"
#include "vlmmessagelog.h"

#include <algorithm>

#include "vlmfeatureiterator.h"

bool VlmAbstractFeatureIterator::nextFeature( VlmFeature &f )
{
  if ( !mError.isEmpty() || ( mRequest.limit() >= 0 && mFetchedCount >= mRequest.limit() ) )
    return false;
  if ( !mOrderByPrepared )
  {
    mOrderByPrepared = true;
    if ( !mRequest.orderBy().isEmpty() )
      prepareOrderBy();
    // a read that failed while the features were sorted leaves an order of only some of them
    if ( !mError.isEmpty() )
    {
      mCachedFeatures.clear();
      return false;
    }
  }
  bool found = false;
  if ( mUseCachedFeatures )
  {
    // the features read before an abort on an invalid geometry are still handed out, sorted
    found = mCachedIndex < mCachedFeatures.size();
    if ( found )
      f = mCachedFeatures.at( mCachedIndex++ );
  }
  else
    found = nextFilteredFeature( f );
  if ( found )
    ++mFetchedCount;
  return found;
}

void VlmAbstractFeatureIterator::setError( const QString &message )
{
  if ( !mError.isEmpty() )
    return;
  mError = message.isEmpty() ? QObject::tr( "Reading the features failed" ) : message;
  mValid = false;
}

bool VlmAbstractFeatureIterator::takeError( const VlmFeatureIterator &inner )
{
  if ( !inner.hasError() )
    return false;
  setError( inner.errorMessage() );
  return true;
}

bool VlmAbstractFeatureIterator::nextFilteredFeature( VlmFeature &f )
{
  if ( mAborted || !mError.isEmpty() )
    return false;
  bool found = false;
  do
  {
    switch ( mRequest.filterType() )
    {
      case VlmFeatureRequest::FilterFid:
      case VlmFeatureRequest::FilterFids:
        found = nextFeatureFilterFids( f );
        break;
      case VlmFeatureRequest::FilterExpression:
        found = nextFeatureFilterExpression( f );
        break;
      case VlmFeatureRequest::FilterNone:
        found = fetchFeature( f );
        break;
    }
    // a feature whose invalid geometry the request skips: on to the next one
  } while ( found && !checkGeometry( f ) );
  if ( found && ( mAborted || !mError.isEmpty() ) )
    found = false;
  return found;
}

bool VlmAbstractFeatureIterator::nextFeatureFilterExpression( VlmFeature &f )
{
  VlmExpression *expression = mRequest.filterExpression();
  if ( !expression )
    return fetchFeature( f );
  // the request is the iterator's own copy: its expression and context are prepared in place
  VlmExpressionContext *context = mRequest.expressionContext();
  // the feature and the fields go into the last scope: a context without scopes gets one
  if ( context->scopeCount() == 0 )
    context->appendScope( new VlmExpressionContextScope() );
  while ( fetchFeature( f ) )
  {
    context->setFeature( f );
    if ( !mFilterPrepared )
    {
      context->setFields( f.fields() );
      expression->prepare( context );
      mFilterPrepared = true;
      // a filter that does not parse selects nothing: the request's result stays empty, and
      // the log says why (once for the request); a filter whose failures pass selects all
      if ( expression->hasParserError() && !mRequest.filterFailuresPass() )
      {
        reportFilterError( QObject::tr( "The filter expression %1 does not parse: %2" ).arg( expression->expression(), expression->parserErrorString() ) );
        return false;
      }
    }
    const QVariant value = expression->evaluate( context );
    if ( expression->hasEvalError() )
    {
      // the caller judges the feature again itself and tells why that fails
      if ( mRequest.filterFailuresPass() )
        return true;
      // an unknown column or a value the filter cannot use: that feature does not pass
      reportFilterError( QObject::tr( "The filter expression %1 failed: %2" ).arg( expression->expression(), expression->evalErrorString() ) );
      continue;
    }
    if ( VlmFeatureRequest::filterResultIsTrue( value ) )
      return true;
  }
  return false;
}

void VlmAbstractFeatureIterator::reportFilterError( const QString &message )
{
  if ( mFilterErrorReported )
    return;
  mFilterErrorReported = true;
  VlmMessageLog::logMessage( message, QObject::tr( "Expressions" ), Velm::Warning );
}

void VlmAbstractFeatureIterator::prepareOrderBy()
{
  const VlmFeatureRequest::OrderBy clauses = mRequest.orderBy();
  VlmExpressionContext context( *mRequest.expressionContext() );
  if ( context.scopeCount() == 0 )
    context.appendScope( new VlmExpressionContextScope() );
  QVector<VlmExpression> expressions;
  for ( const VlmFeatureRequest::OrderByClause &clause : clauses )
    expressions << clause.expression();
  // a clause that names a field reads the attribute itself
  QVector<int> fieldIndexes( clauses.size(), -1 );
  bool prepared = false;

  struct Row
  {
    long long seq;
    QVector<QVariant> keys;
    VlmFeature feature;
  };
  // one total order: the clauses in turn (nulls where the clause puts them), then the reading
  // order, so that the result is the one a stable sort of all features gives
  auto before = [&clauses]( const Row & a, const Row & b )
  {
    const int cmp = VlmSortOrder::compareKeys( clauses, a.keys, b.keys );
    return cmp != 0 ? cmp < 0 : a.seq < b.seq;
  };

  // with a limit only the best `limit` features are kept while reading (a heap whose top is
  // the worst of them)
  const long long limit = mRequest.limit();
  std::vector<Row> rows;
  VlmFeature f;
  long long seq = 0;
  while ( nextFilteredFeature( f ) )
  {
    if ( !prepared )
    {
      prepared = true;
      context.setFields( f.fields() );
      for ( int c = 0; c < expressions.size(); ++c )
      {
        expressions[c].prepare( &context );
        if ( expressions.at( c ).isField() && expressions.at( c ).rootNode() )
          fieldIndexes[c] = f.fields().lookupField( *expressions.at( c ).referencedColumns().constBegin() );
      }
    }
    VlmSortOrder::keepBest( rows, Row { seq++, VlmSortOrder::featureKeys( expressions, fieldIndexes, f, context ), f }, limit, before );
  }
  std::sort( rows.begin(), rows.end(), before );

  // geometries read only to be sorted by are not handed out to a request that wants none
  const bool dropGeometry = mRequest.flags() & VlmFeatureRequest::NoGeometry && orderNeedsGeometry( mRequest );
  mCachedFeatures.clear();
  mCachedFeatures.reserve( static_cast<int>( rows.size() ) );
  for ( Row &row : rows )
  {
    mCachedFeatures << row.feature;
    if ( dropGeometry )
      mCachedFeatures.last().clearGeometry();
  }
  mCachedIndex = 0;
  mUseCachedFeatures = true;
}

void VlmAbstractFeatureIterator::resetOrderBy()
{
  mOrderByPrepared = false;
  mUseCachedFeatures = false;
  mCachedFeatures.clear();
  mCachedIndex = 0;
}

bool VlmAbstractFeatureIterator::checkGeometry( const VlmFeature &f )
{
  // true when the feature is handed out; false when it is skipped
  if ( mRequest.invalidGeometryCheck() == VlmFeatureRequest::GeometryNoCheck || !f.hasGeometry() )
    return true;
  if ( f.geometry().isGeosValid() )
    return true;
  if ( const VlmFeatureRequest::FeatureCallback callback = mRequest.invalidGeometryCallback() )
    callback( f );
  if ( mRequest.invalidGeometryCheck() == VlmFeatureRequest::GeometryAbortOnInvalid )
  {
    // the iteration ends here: this feature and every later one are refused
    mAborted = true;
    return true;
  }
  return false;
}

bool VlmAbstractFeatureIterator::nextFeatureFilterFids( VlmFeature &f )
{
  while ( fetchFeature( f ) )
  {
    if ( mRequest.acceptFeature( f ) )
      return true;
  }
  return false;
}

bool VlmAbstractFeatureIterator::prepareSimplification( const VlmSimplifyMethod & )
{
  return false;
}

void VlmAbstractFeatureIterator::ref()
{
  mRefs.ref();
}

void VlmAbstractFeatureIterator::deref()
{
  if ( !mRefs.deref() )
    delete this;
}

VlmRectangle VlmAbstractFeatureIterator::filterRectToSourceCrs( const VlmCoordinateTransform &transform ) const
{
  QVector<VlmRectangle> pieces;
  return filterRectToSourceCrs( transform, pieces );
}

VlmRectangle VlmAbstractFeatureIterator::filterRectToSourceCrs( const VlmCoordinateTransform &transform, QVector<VlmRectangle> &pieces ) const
{
  return rectToSourceCrs( mRequest.filterRect(), transform, pieces );
}

VlmRectangle VlmAbstractFeatureIterator::rectToSourceCrs( const VlmRectangle &rectangle, const VlmCoordinateTransform &transform, QVector<VlmRectangle> &pieces )
{
  pieces.clear();
  if ( rectangle.isNull() || !transform.isValid() )
  {
    pieces << rectangle;
    return rectangle;
  }
  // In a geographic source the rectangle comes back with xmin > xmax where it crosses the
  // antimeridian: it covers the two strips from xmin to 180 and from -180 to xmax, not the
  // band between them.
  const bool geographic = transform.sourceCrs().isGeographic();
  const VlmRectangle box = transform.transformBoundingBox( rectangle, VlmCoordinateTransform::ReverseTransform, geographic );
  if ( !geographic || box.xMinimum() <= box.xMaximum() )
  {
    pieces << box;
    return box;
  }
  pieces << VlmRectangle( box.xMinimum(), box.yMinimum(), 180.0, box.yMaximum() )
         << VlmRectangle( -180.0, box.yMinimum(), box.xMaximum(), box.yMaximum() );
  return VlmRectangle( -180.0, box.yMinimum(), 180.0, box.yMaximum() );
}

namespace
{
  // Whether the segment (ax, ay)-(bx, by) meets the closed rectangle r (Liang-Barsky clipping,
  // which holds for a rectangle of zero width or height too).
  bool segmentMeets( double ax, double ay, double bx, double by, const VlmRectangle &r )
  {
    const double dx = bx - ax, dy = by - ay;
    double t0 = 0, t1 = 1;
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { ax - r.xMinimum(), r.xMaximum() - ax, ay - r.yMinimum(), r.yMaximum() - ay };
    for ( int k = 0; k < 4; ++k )
    {
      if ( p[k] == 0 )
      {
        if ( q[k] < 0 )
          return false;
        continue;
      }
      const double t = q[k] / p[k];
      if ( p[k] < 0 )
        t0 = std::max( t0, t );
      else
        t1 = std::min( t1, t );
      if ( t0 > t1 )
        return false;
    }
    return true;
  }

  bool lineMeets( const VlmLineString *line, const VlmRectangle &r )
  {
    const int n = line->numPoints();
    const double *x = line->xVector().constData();
    const double *y = line->yVector().constData();
    if ( n == 1 )
      return r.xMinimum() <= x[0] && x[0] <= r.xMaximum() && r.yMinimum() <= y[0] && y[0] <= r.yMaximum();
    const double x0 = r.xMinimum(), x1 = r.xMaximum(), y0 = r.yMinimum(), y1 = r.yMaximum();
    for ( int i = 1; i < n; ++i )
    {
      // a segment whose two ends lie beyond one side of the rectangle cannot meet it
      if ( ( x[i - 1] < x0 && x[i] < x0 ) || ( x[i - 1] > x1 && x[i] > x1 ) || ( y[i - 1] < y0 && y[i] < y0 ) || ( y[i - 1] > y1 && y[i] > y1 ) )
        continue;
      if ( segmentMeets( x[i - 1], y[i - 1], x[i], y[i], r ) )
        return true;
    }
    return false;
  }

  // even-odd crossings of the horizontal ray from (px, py) with the ring
  int crossings( const VlmLineString *ring, double px, double py )
  {
    const int n = ring->numPoints();
    const double *x = ring->xVector().constData();
    const double *y = ring->yVector().constData();
    int count = 0;
    for ( int i = 1; i < n; ++i )
      if ( ( y[i - 1] > py ) != ( y[i] > py ) && px < x[i - 1] + ( py - y[i - 1] ) * ( x[i] - x[i - 1] ) / ( y[i] - y[i - 1] ) )
        ++count;
    return count;
  }

  bool meets( const VlmAbstractGeometry *g, const VlmRectangle &r, bool &decided )
  {
    // the kinds are tried in the order in which they are most often met (the parts of polygons)
    if ( const VlmPolygon *polygon = dynamic_cast<const VlmPolygon *>( g ) )
    {
      int count = 0;
      const double px = r.xMinimum(), py = r.yMinimum();
      const int rings = 1 + polygon->numInteriorRings();
      for ( int i = 0; i < rings; ++i )
      {
        const VlmLineString *ring = dynamic_cast<const VlmLineString *>( i == 0 ? polygon->exteriorRing() : polygon->interiorRing( i - 1 ) );
        if ( !ring )
          continue;
        if ( lineMeets( ring, r ) )
          return true;
        count += crossings( ring, px, py );
      }
      // no edge meets the rectangle: it lies wholly inside the polygon or wholly outside
      return count % 2 == 1;
    }
    if ( const VlmLineString *line = dynamic_cast<const VlmLineString *>( g ) )
      return lineMeets( line, r );
    if ( const VlmGeometryCollection *collection = dynamic_cast<const VlmGeometryCollection *>( g ) )
    {
      for ( int i = 0; i < collection->numGeometries(); ++i )
        if ( meets( collection->geometryN( i ), r, decided ) )
          return true;
      return false;
    }
    if ( const VlmPoint *point = dynamic_cast<const VlmPoint *>( g ) )
      return !point->isEmpty() && r.xMinimum() <= point->x() && point->x() <= r.xMaximum() && r.yMinimum() <= point->y() && point->y() <= r.yMaximum();
    decided = false;
    return false;
  }
}

bool VlmAbstractFeatureIterator::geometryMeetsRectangles( const VlmAbstractGeometry *geometry, const QVector<VlmRectangle> &rectangles, bool &decided )
{
  decided = true;
  if ( !geometry )
    return false;
  for ( const VlmRectangle &r : rectangles )
  {
    bool d = true;
    const bool hit = meets( geometry, r, d );
    if ( !d )
    {
      decided = false;
      return false;
    }
    if ( hit )
      return true;
  }
  return false;
}

bool VlmAbstractFeatureIterator::exactlyMeets( const VlmAbstractGeometry *geometry, const QVector<VlmRectangle> &rectangles, const std::shared_ptr<VlmGeometryEngine> &engine )
{
  bool decided = true;
  const bool hit = geometryMeetsRectangles( geometry, rectangles, decided );
  if ( decided )
    return hit;
  return engine && engine->intersects( geometry );
}

std::shared_ptr<VlmGeometryEngine> VlmAbstractFeatureIterator::preparedEngine( const VlmGeometry &geometry )
{
  if ( geometry.isNull() )
    return nullptr;
  std::shared_ptr<VlmGeometryEngine> engine( VlmGeometry::createGeometryEngine( geometry.constGet() ) );
  if ( engine )
    engine->prepareGeometry();
  return engine;
}

bool VlmAbstractFeatureIterator::boxMeetsPieces( const VlmRectangle &box, const QVector<VlmRectangle> &pieces )
{
  for ( const VlmRectangle &piece : pieces )
    if ( box.intersects( piece ) )
      return true;
  return false;
}

VlmGeometry VlmAbstractFeatureIterator::rectanglesGeometry( const QVector<VlmRectangle> &rectangles )
{
  QVector<VlmGeometry> parts;
  for ( const VlmRectangle &r : rectangles )
  {
    const double x0 = r.xMinimum(), y0 = r.yMinimum(), x1 = r.xMaximum(), y1 = r.yMaximum();
    if ( x0 == x1 && y0 == y1 )
      parts << VlmGeometry::fromPointXY( VlmPointXY( x0, y0 ) );
    else if ( x0 == x1 || y0 == y1 )
      parts << VlmGeometry::fromPolylineXY( { VlmPointXY( x0, y0 ), VlmPointXY( x1, y1 ) } );
    else
      parts << VlmGeometry::fromRect( r );
  }
  if ( parts.size() == 1 )
    return parts.first();
  return VlmGeometry::collectGeometry( parts );
}

void VlmAbstractFeatureIterator::geometryToDestinationCrs( VlmFeature &feature, const VlmCoordinateTransform &transform ) const
{
  if ( !feature.hasGeometry() || !transform.isValid() )
    return;
  VlmGeometry g = feature.geometry();
  bool failed = false;
  try
  {
    failed = g.transform( transform ) != VlmGeometry::Success;
  }
  catch ( const VlmCsException & )
  {
    failed = true;
  }
  if ( !failed )
  {
    feature.setGeometry( g );
    return;
  }
  if ( const VlmFeatureRequest::FeatureCallback callback = mRequest.transformErrorCallback() )
    callback( feature );
  // a geometry that could not be reprojected would be in the wrong system: it is dropped
  feature.clearGeometry();
}

bool VlmAbstractFeatureIterator::requestedIds( const VlmFeatureRequest &request, QList<VlmFeatureId> &ids )
{
  if ( request.filterType() == VlmFeatureRequest::FilterFid )
  {
    ids = QList<VlmFeatureId>() << request.filterFid();
    return true;
  }
  if ( request.filterType() == VlmFeatureRequest::FilterFids )
  {
    ids = request.filterFids().values();
    std::sort( ids.begin(), ids.end() );
    return true;
  }
  return false;
}
