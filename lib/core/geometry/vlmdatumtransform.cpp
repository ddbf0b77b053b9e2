#include "vlmdatumtransform.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmprojutils.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>

#include <proj.h>

namespace
{
  void splitAuthId( const QString &authId, QString &auth, QString &code )
  {
    const int colon = authId.indexOf( QLatin1Char( ':' ) );
    auth = authId.left( colon );
    code = authId.mid( colon + 1 );
  }

  QString normalizedProj( QString text )
  {
    return text.simplified();
  }

  QMutex sProjMapMutex;
  QHash<QString, int> sProjToId;
  bool sProjMapBuilt = false;
}

QList<VlmDatumTransform::TransformPair> VlmDatumTransform::datumTransformations( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination )
{
  QList<TransformPair> result;
  if ( !source.isValid() || !destination.isValid() )
    return result;
  const QString srcGeo = source.geographicCrsAuthId();
  const QString dstGeo = destination.geographicCrsAuthId();
  if ( srcGeo.isEmpty() || dstGeo.isEmpty() || srcGeo == dstGeo )
    return result;
  QString sa, sc, da, dc;
  splitAuthId( srcGeo, sa, sc );
  splitAuthId( dstGeo, da, dc );
  const QString sql = QStringLiteral( "SELECT coord_op_id FROM tbl_datum_transform WHERE source_crs_auth_name = ? AND source_crs_code = ? "
                                      "AND target_crs_auth_name = ? AND target_crs_code = ? AND deprecated = 0 ORDER BY accuracy, coord_op_id" );
  for ( const QVariantList &row : VlmProjUtils::query( sql, QVariantList() << sa << sc << da << dc ) )
    result << TransformPair( row.value( 0 ).toInt(), -1 );
  for ( const QVariantList &row : VlmProjUtils::query( sql, QVariantList() << da << dc << sa << sc ) )
    result << TransformPair( -1, row.value( 0 ).toInt() );
  return result;
}

QString VlmDatumTransform::datumTransformAuthId( int datumTransformId )
{
  const QList<QVariantList> rows = VlmProjUtils::query( QStringLiteral( "SELECT auth_name, code FROM tbl_datum_transform WHERE coord_op_id = ?" ),
                                   QVariantList() << datumTransformId );
  if ( rows.isEmpty() )
    return QString();
  return rows.first().value( 0 ).toString() + QLatin1Char( ':' ) + rows.first().value( 1 ).toString();
}

bool VlmDatumTransform::isAvailable( int datumTransformId, QString *error )
{
  const QString authId = datumTransformAuthId( datumTransformId );
  if ( authId.isEmpty() )
  {
    if ( error )
      *error = QObject::tr( "Datum transform %1 is not in the catalogue" ).arg( datumTransformId );
    return false;
  }
  QString auth, code;
  splitAuthId( authId, auth, code );
  PJ_CONTEXT *ctx = VlmProjUtils::context();
  PJ *op = proj_create_from_database( ctx, auth.toUtf8().constData(), code.toUtf8().constData(), PJ_CATEGORY_COORDINATE_OPERATION, 0, nullptr );
  if ( !op )
  {
    if ( error )
      *error = QObject::tr( "Datum transform %1 is unknown to PROJ" ).arg( authId );
    return false;
  }
  bool available = proj_coordoperation_is_instantiable( ctx, op );
  QStringList missing;
  const int grids = proj_coordoperation_get_grid_used_count( ctx, op );
  for ( int i = 0; i < grids; ++i )
  {
    const char *shortName = nullptr;
    int isAvailable = 0;
    if ( proj_coordoperation_get_grid_used( ctx, op, i, &shortName, nullptr, nullptr, nullptr, nullptr, nullptr, &isAvailable ) && !isAvailable )
      missing << QString::fromUtf8( shortName ? shortName : "?" );
  }
  if ( !missing.isEmpty() )
    available = false;
  if ( !available && error )
  {
    const QString name = QString::fromUtf8( proj_get_name( op ) );
    *error = missing.isEmpty()
             ? QObject::tr( "Datum transform %1 (%2) cannot be used here" ).arg( authId, name )
             : QObject::tr( "Datum transform %1 (%2) needs the grid %3, which is not installed" ).arg( authId, name, missing.join( QLatin1String( ", " ) ) );
  }
  proj_destroy( op );
  return available;
}

QString VlmDatumTransform::datumTransformToProj( int datumTransformId )
{
  const QString authId = datumTransformAuthId( datumTransformId );
  if ( authId.isEmpty() )
    return QString();
  QString auth, code;
  splitAuthId( authId, auth, code );
  PJ_CONTEXT *ctx = VlmProjUtils::context();
  PJ *op = proj_create_from_database( ctx, auth.toUtf8().constData(), code.toUtf8().constData(), PJ_CATEGORY_COORDINATE_OPERATION, 0, nullptr );
  if ( !op )
  {
    proj_context_errno( ctx );
    return QString();
  }
  const char *text = proj_as_proj_string( ctx, op, PJ_PROJ_5, nullptr );
  const QString result = text ? QString::fromUtf8( text ) : QString();
  proj_destroy( op );
  return result;
}

int VlmDatumTransform::projStringToDatumTransformId( const QString &string )
{
  const QString text = string.trimmed();
  if ( text.isEmpty() )
    return -1;
  static const QRegularExpression authRx( QStringLiteral( "^([A-Za-z_][A-Za-z0-9_]*):([A-Za-z0-9_.]+)$" ) );
  const QRegularExpressionMatch m = authRx.match( text );
  if ( m.hasMatch() )
  {
    const QList<QVariantList> rows = VlmProjUtils::query( QStringLiteral( "SELECT coord_op_id FROM tbl_datum_transform WHERE auth_name = ? AND code = ?" ),
                                     QVariantList() << m.captured( 1 ).toUpper() << m.captured( 2 ) );
    return rows.isEmpty() ? -1 : rows.first().value( 0 ).toInt();
  }

  QMutexLocker locker( &sProjMapMutex );
  if ( !sProjMapBuilt )
  {
    // the PROJ strings of the whole catalogue, built once
    sProjMapBuilt = true;
    for ( const QVariantList &row : VlmProjUtils::query( QStringLiteral( "SELECT coord_op_id FROM tbl_datum_transform WHERE deprecated = 0 ORDER BY coord_op_id" ) ) )
    {
      const int id = row.value( 0 ).toInt();
      const QString proj = normalizedProj( datumTransformToProj( id ) );
      if ( !proj.isEmpty() && !sProjToId.contains( proj ) )
        sProjToId.insert( proj, id );
    }
  }
  return sProjToId.value( normalizedProj( text ), -1 );
}

VlmDatumTransform::TransformInfo VlmDatumTransform::datumTransformInfo( int datumTransformId )
{
  TransformInfo info;
  const QList<QVariantList> rows = VlmProjUtils::query(
                                     QStringLiteral( "SELECT auth_name, code, source_crs_auth_name, source_crs_code, target_crs_auth_name, target_crs_code, "
                                         "remarks, scope, deprecated FROM tbl_datum_transform WHERE coord_op_id = ?" ),
                                     QVariantList() << datumTransformId );
  if ( rows.isEmpty() )
    return info;
  const QVariantList &r = rows.first();
  info.datumTransformId = datumTransformId;
  info.epsgCode = r.value( 0 ).toString() == QLatin1String( "EPSG" ) ? r.value( 1 ).toInt() : 0;
  info.sourceCrsAuthId = r.value( 2 ).toString() + QLatin1Char( ':' ) + r.value( 3 ).toString();
  info.destinationCrsAuthId = r.value( 4 ).toString() + QLatin1Char( ':' ) + r.value( 5 ).toString();
  auto describe = []( const QString &auth, const QString &code )
  {
    const QList<QVariantList> d = VlmProjUtils::query( QStringLiteral( "SELECT description FROM tbl_srs WHERE auth_name = ? AND auth_id = ?" ),
                                  QVariantList() << auth << code );
    return d.isEmpty() ? QString() : d.first().value( 0 ).toString();
  };
  info.sourceCrsDescription = describe( r.value( 2 ).toString(), r.value( 3 ).toString() );
  info.destinationCrsDescription = describe( r.value( 4 ).toString(), r.value( 5 ).toString() );
  info.remarks = r.value( 6 ).toString();
  info.scope = r.value( 7 ).toString();
  info.deprecated = r.value( 8 ).toInt() != 0;
  info.preferred = false;
  return info;
}
