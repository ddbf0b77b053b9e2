// The ordered and limited ids that a GeoPackage or SQLite source answers in its own SQL.

#include "vlmogrfeatureiterator.h"

#include "vlmexpression.h"

#include <cpl_error.h>

namespace
{
  QString quotedIdentifier( const QString &name )
  {
    QString quoted = name;
    quoted.replace( QLatin1Char( '"' ), QLatin1String( "\"\"" ) );
    return QStringLiteral( "\"%1\"" ).arg( quoted );
  }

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
    const QString column = quotedIdentifier( field.name() );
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
    const QString fid = quotedIdentifier( QString::fromUtf8( fidColumn ) );
    // ties keep the order of the rows, as the layer's reading order has them
    keys << fid;
    // the layer's filter is the source's own SQL (the driver hands it to SQLite as it is)
    const QString where = mSubsetString.trimmed().isEmpty() ? QString() : QStringLiteral( " WHERE (%1)" ).arg( mSubsetString );
    const QString sql = QStringLiteral( "SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5" )
                        .arg( fid, quotedIdentifier( QString::fromUtf8( OGR_L_GetName( layer ) ) ), where, keys.join( QStringLiteral( ", " ) ) )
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

VlmFeatureRequest VlmOgrFeatureSource::withOrderedIds( const VlmFeatureRequest &request ) const
{
  // only a request that nothing but the order and the limit narrows (a rectangle or a check of
  // the geometries would drop some of the features that the SQL counts)
  if ( request.limit() < 0 || request.orderBy().isEmpty() || request.filterType() != VlmFeatureRequest::FilterNone
       || !request.filterRect().isNull() || request.invalidGeometryCheck() != VlmFeatureRequest::GeometryNoCheck )
    return request;
  QList<VlmFeatureId> ids;
  if ( !orderedIds( request.orderBy(), request.limit(), ids ) )
    return request;
  // the iterator reads those features and still sorts and limits them, which changes nothing
  VlmFeatureRequest narrowed( request );
  narrowed.setFilterFids( VlmFeatureIds( ids.begin(), ids.end() ) );
  return narrowed;
}
