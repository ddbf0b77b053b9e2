// The ordered and limited ids that a GeoPackage or SQLite source answers in its own SQL.

#include "vlmogrfeatureiterator.h"

#include "vlmexpression.h"
#include "vlmexpressioncontextscope.h"
#include "vlmsortorder_p.h"

#include <algorithm>
#include <vector>

#include <cpl_error.h>

namespace
{
  // The SQL key of one clause, or empty when SQLite would not order it as the layer does: only
  // columns of numbers (their values compare as numbers, NaN is stored as NULL) and of texts
  // (compared by their code points, as the binary collation compares UTF-8)
  QString sqlKey( const VlmFeatureRequest::OrderByClause &clause, const VlmFields &fields )
  {
    const VlmExpression &e = clause.expression();
    if ( !e.isField() )
      return QString();
    const QSet<QString> columns = e.referencedColumns();
    if ( columns.size() != 1 )
      return QString();
    const int index = fields.lookupField( *columns.constBegin() );
    if ( index < 0 )
      return QString();
    const VlmField field = fields.at( index );
    const QString column = VlmExpression::quotedColumnRef( field.name() );
    QString collation;
    switch ( field.type() )
    {
      case QVariant::Int:
      case QVariant::LongLong:
      case QVariant::Double:
        break;
      case QVariant::String:
        collation = QStringLiteral( " COLLATE BINARY" );
        break;
      default:
        return QString();
    }
    // NULLs first or last as the clause says, whatever the direction
    return QStringLiteral( "(%1 IS NULL) %2, %1%3 %4" )
           .arg( column, clause.nullsFirst() ? QStringLiteral( "DESC" ) : QStringLiteral( "ASC" ), collation,
                 clause.ascending() ? QStringLiteral( "ASC" ) : QStringLiteral( "DESC" ) );
  }
} // namespace

bool VlmOgrFeatureSource::orderedIds( const VlmFeatureRequest::OrderBy &orderBy, long long limit, QList<VlmFeatureId> &ids ) const
{
  // a layer of one geometry family of a mixed table keeps only some of the table's rows
  if ( mFamily >= 0 || orderBy.isEmpty() || limit < 0 || !mPool )
    return false;
  QStringList keys;
  for ( const VlmFeatureRequest::OrderByClause &clause : orderBy )
  {
    const QString key = sqlKey( clause, mFields );
    if ( key.isEmpty() )
      return false;
    keys << key;
  }

  int generation = 0;
  GDALDatasetH ds = mPool->acquire( generation );
  if ( !ds )
    return false;
  bool ok = false;
  GDALDriverH driver = GDALGetDatasetDriver( ds );
  const QString driverName = driver ? QString::fromUtf8( GDALGetDriverShortName( driver ) ) : QString();
  OGRLayerH layer = mLayerName.isEmpty() ? GDALDatasetGetLayer( ds, mLayerIndex )
                    : GDALDatasetGetLayerByName( ds, mLayerName.toUtf8().constData() );
  const char *fidColumn = layer ? OGR_L_GetFIDColumn( layer ) : nullptr;
  if ( layer && ( driverName == QLatin1String( "GPKG" ) || driverName == QLatin1String( "SQLite" ) ) && fidColumn && *fidColumn )
  {
    const QString fid = VlmExpression::quotedColumnRef( QString::fromUtf8( fidColumn ) );
    // ties keep the order of the rows, as the layer's reading order has them
    keys << fid;
    // the layer's filter is the source's own SQL (the driver hands it to SQLite as it is)
    const QString where = mSubsetString.trimmed().isEmpty() ? QString() : QStringLiteral( " WHERE (%1)" ).arg( mSubsetString );
    const QString sql = QStringLiteral( "SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5" )
                        .arg( fid, VlmExpression::quotedColumnRef( QString::fromUtf8( OGR_L_GetName( layer ) ) ), where, keys.join( QStringLiteral( ", " ) ) )
                        .arg( limit );
    CPLPushErrorHandler( CPLQuietErrorHandler );
    OGRLayerH result = GDALDatasetExecuteSQL( ds, sql.toUtf8().constData(), nullptr, nullptr );
    CPLPopErrorHandler();
    if ( result )
    {
      ok = true;
      const bool idField = OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( result ) ) > 0;
      ids.clear();
      while ( OGRFeatureH f = OGR_L_GetNextFeature( result ) )
      {
        ids << ( idField ? OGR_F_GetFieldAsInteger64( f, 0 ) : OGR_F_GetFID( f ) );
        OGR_F_Destroy( f );
      }
      GDALDatasetReleaseResultSet( ds, result );
    }
  }
  mPool->release( ds, generation );
  return ok;
}

namespace
{
  // Drivers whose ids are the positions of the features in the file, so that ties broken by the
  // reading order are broken alike in a second read of the chosen ids (a GeoJSON file may give
  // its features ids in any order)
  bool readsInIdOrder( const QString &driverName )
  {
    return driverName == QLatin1String( "ESRI Shapefile" ) || driverName == QLatin1String( "FlatGeobuf" );
  }
}

bool VlmOgrFeatureSource::orderedIdsByReading( const VlmFeatureRequest &request, QList<VlmFeatureId> &ids ) const
{
  const VlmFeatureRequest::OrderBy clauses = request.orderBy();
  const long long limit = request.limit();
  if ( clauses.isEmpty() || limit < 0 || !mPool )
    return false;
  {
    int generation = 0;
    GDALDatasetH ds = mPool->acquire( generation );
    if ( !ds )
      return false;
    GDALDriverH driver = GDALGetDatasetDriver( ds );
    const QString driverName = driver ? QString::fromUtf8( GDALGetDriverShortName( driver ) ) : QString();
    mPool->release( ds, generation );
    if ( !readsInIdOrder( driverName ) )
      return false;
  }
  // the first read takes only the attributes the clauses use, without geometries
  QSet<QString> columns;
  for ( const VlmFeatureRequest::OrderByClause &clause : clauses )
  {
    if ( clause.expression().needsGeometry() || clause.expression().hasParserError() )
      return false;
    columns.unite( clause.expression().referencedColumns() );
  }
  VlmFeatureRequest keysRequest;
  keysRequest.setFlags( VlmFeatureRequest::NoGeometry );
  if ( !columns.contains( VlmFeatureRequest::ALL_ATTRIBUTES ) && !columns.contains( QStringLiteral( "*" ) ) )
  {
    QList<int> attributes;
    for ( const QString &column : std::as_const( columns ) )
    {
      const int index = mFields.lookupField( column );
      if ( index >= 0 )
        attributes << index;
    }
    keysRequest.setSubsetOfAttributes( attributes );
  }
  VlmExpressionContext context( *VlmFeatureRequest( request ).expressionContext() );
  if ( context.scopeCount() == 0 )
    context.appendScope( new VlmExpressionContextScope() );
  context.setFields( mFields );
  QVector<VlmExpression> expressions;
  QVector<int> fieldIndexes;
  for ( const VlmFeatureRequest::OrderByClause &clause : clauses )
  {
    expressions << clause.expression();
    expressions.last().prepare( &context );
    fieldIndexes << ( expressions.last().isField() ? mFields.lookupField( *expressions.last().referencedColumns().constBegin() ) : -1 );
  }

  struct Row
  {
    long long seq;
    VlmFeatureId id;
    QVector<QVariant> keys;
  };
  // the order of the iterator's own sort: the clauses, then the reading order
  auto before = [&clauses]( const Row & a, const Row & b )
  {
    const int cmp = VlmSortOrder::compareKeys( clauses, a.keys, b.keys );
    return cmp != 0 ? cmp < 0 : a.seq < b.seq;
  };
  std::vector<Row> heap;
  VlmOgrFeatureIterator it( *this, keysRequest );
  VlmFeature f;
  long long seq = 0;
  while ( it.nextFeature( f ) )
  {
    VlmSortOrder::keepBest( heap, Row { seq++, f.id(), VlmSortOrder::featureKeys( expressions, fieldIndexes, f, context ) }, limit, before );
  }
  // the best of the rows that could be read are not the first rows: the request is read whole
  // instead, and its iterator fails with the reason
  if ( it.hasError() )
    return false;
  ids.clear();
  for ( const Row &row : heap )
    ids << row.id;
  return true;
}

VlmFeatureRequest VlmOgrFeatureSource::withOrderedIds( const VlmFeatureRequest &request ) const
{
  // only a request that nothing but the order and the limit narrows (a rectangle or a check of
  // the geometries would drop some of the features that the SQL counts)
  if ( request.limit() < 0 || request.orderBy().isEmpty() || request.filterType() != VlmFeatureRequest::FilterNone
       || !request.filterRect().isNull() || request.invalidGeometryCheck() != VlmFeatureRequest::GeometryNoCheck )
    return request;
  QList<VlmFeatureId> ids;
  // the source's own SQL, else a first read of the sort keys alone (the best `limit` of them
  // kept in a heap), after which only the chosen features are read whole
  if ( !orderedIds( request.orderBy(), request.limit(), ids ) && !orderedIdsByReading( request, ids ) )
    return request;
  // the iterator reads those features and still sorts and limits them, which changes nothing
  VlmFeatureRequest narrowed( request );
  narrowed.setFilterFids( VlmFeatureIds( ids.begin(), ids.end() ) );
  return narrowed;
}
