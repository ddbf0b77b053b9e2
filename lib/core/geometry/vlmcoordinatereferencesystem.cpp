/*
 * Builds coordinate reference systems from identifiers, WKT, PROJ strings, database ids, XML and
 * free text, and answers questions about them from data read once out of PROJ. The creation
 * methods sort out the notation and pass a key and a definition to createFromDefinition(), which
 * looks in a shared cache and otherwise has createPj() parse the text and fill() copy the
 * properties. Objects share that data with the cache, so a method that changes a field must detach
 * first. Failed creation leaves a fresh invalid system behind. Comparison keeps its own result
 * cache, and each cache has its own lock.
 */
#include "vlmcoordinatereferencesystem.h"
#include "velm.h"
#include "vlmprojutils.h"
#include "vlmmessagelog.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QSettings>

#include <cpl_conv.h>
#include <proj.h>

#include <atomic>
#include <cmath>
#include <memory>

// Holds the properties of one system, shared by copies of it and by the cache. Once
// createFromDefinition() has put an instance in the cache it must not change; the methods that
// alter a field call detach() and write to their own copy.
class VlmCoordinateReferenceSystemPrivate : public QSharedData
{
  public:
    bool valid = false;
    // one number per created definition (0 for an invalid system): copies of a system keep it,
    // so that equality of two systems built from the same definition needs no PROJ call
    quint64 definitionId = 0;
    // Row id in tbl_srs, or 0 when the system has no entry there. Ids from USER_CRS_START_ID
    // upwards belong to user systems.
    long srsId = 0;
    // Numeric part of an EPSG identifier, 4326 for "EPSG:4326"; 0 for other authorities and for
    // user systems.
    long srid = 0;
    QString authId;
    QString description;
    QString projectionAcronym;
    QString ellipsoidAcronym;
    QString wkt;
    QString proj;
    // Text from which operator==() can build the PROJ object again: the identifier for systems
    // created by authority, otherwise the WKT.
    QString projDefinition;
    QString geographicAuthId;
    QString validationHint;
    bool isGeographic = false;
    // True when the first axis points north or south, so that coordinates in the system's own
    // order start with the northing or latitude.
    bool axisInverted = false;
    VlmUnitTypes::DistanceUnit mapUnits = VlmUnitTypes::DistanceUnknownUnit;
    // Metres per map unit. It stays 0 for systems in degrees, because a degree has no fixed
    // length; geographic systems in other angular units get a length along the equator.
    double mapUnitsInMeters = 0.0;
    VlmRectangle bounds;
};

namespace
{
  // Tells createPj() how to parse a definition and fill() whether the text is already an
  // identifier. Methods of the class pass it as a plain int.
  enum DefinitionKind
  {
    Authority = 0,
    Wkt = 1,
    ProjString = 2,
    Any = 3
  };

  // cache of created systems by definition; the values are immutable shared data
  QReadWriteLock sCacheLock;
  // Keys start with the way the text was read (AUTH:, WKT:, PROJ:, INPUT: or SRSID:), so the same
  // text read in two ways gets two entries. Only valid systems are stored. Guarded by sCacheLock.
  QHash<QString, QExplicitlySharedDataPointer<VlmCoordinateReferenceSystemPrivate>> sCache;

  // Starts at 1 because 0 marks an invalid system. Numbers are not reused, even after the cache is
  // cleared, so stored comparison results cannot come to refer to another definition.
  std::atomic<quint64> sNextDefinitionId { 1 };

  // results of comparisons between two definitions (smaller id first)
  QMutex sEquivalenceLock;
  // Guarded by sEquivalenceLock. The ordered key lets a == b and b == a share one entry: ids 7 and
  // 3 are stored as (3, 7) either way round.
  QHash<QPair<quint64, quint64>, bool> sEquivalence;

  // Lets a unique_ptr release PROJ objects, so that the early returns in the functions below do
  // not leak them.
  struct PjDeleter
  {
    void operator()( PJ *pj ) const
    {
      if ( pj )
        proj_destroy( pj );
    }
  };
  using PjPtr = std::unique_ptr<PJ, PjDeleter>;

  // Joins the first identifier of a PROJ object into the "EPSG:4326" form. Returns an empty string
  // when the object carries none, as is usual for systems made from PROJ strings.
  QString authIdOf( PJ_CONTEXT *ctx, PJ *obj )
  {
    Q_UNUSED( ctx )
    const char *auth = proj_get_id_auth_name( obj, 0 );
    const char *code = proj_get_id_code( obj, 0 );
    if ( auth && code )
      return QStringLiteral( "%1:%2" ).arg( QString::fromUtf8( auth ), QString::fromUtf8( code ) );
    return QString();
  }

  // Strips bound and compound wrappers to reach the system that defines the x and y axes. It calls
  // itself because wrappers nest: a compound system may hold a bound one, which in turn holds a
  // projected one. The caller owns the result, which is a new object even when there was nothing
  // to strip.
  PJ *horizontalCrs( PJ_CONTEXT *ctx, PJ *crs )
  {
    PJ *base = nullptr;
    switch ( proj_get_type( crs ) )
    {
      case PJ_TYPE_BOUND_CRS:
        base = proj_get_source_crs( ctx, crs );
        break;
      case PJ_TYPE_COMPOUND_CRS:
        base = proj_crs_get_sub_crs( ctx, crs, 0 );
        break;
      default:
        return proj_clone( ctx, crs );
    }
    if ( !base )
      return proj_clone( ctx, crs );
    PJ *inner = horizontalCrs( ctx, base );
    proj_destroy( base );
    return inner;
  }

  // Maps a conversion factor to metres, or failing that a unit name, to the unit type. Angular
  // units come back as degrees whatever their factor; fill() makes up for the others through
  // mapUnitsInMeters.
  VlmUnitTypes::DistanceUnit unitOf( double factor, const QString &name, bool angular )
  {
    if ( angular )
      return VlmUnitTypes::DistanceDegrees;
    // The tolerance is 1e-9 for units up to a metre and relative above that. The international
    // foot (0.3048) and the US survey foot (1200/3937, about 0.3048006) differ by 6e-7, too much
    // for one test to accept both, so each is tested.
    auto close = []( double a, double b ) { return std::fabs( a - b ) < 1e-9 * std::max( 1.0, b ); };
    if ( close( factor, 1.0 ) )
      return VlmUnitTypes::DistanceMeters;
    if ( close( factor, 1000.0 ) )
      return VlmUnitTypes::DistanceKilometers;
    if ( close( factor, 0.3048 ) || close( factor, 1200.0 / 3937.0 ) || name.contains( QLatin1String( "foot" ), Qt::CaseInsensitive ) )
      return VlmUnitTypes::DistanceFeet;
    if ( close( factor, 0.9144 ) || name.contains( QLatin1String( "yard" ), Qt::CaseInsensitive ) )
      return VlmUnitTypes::DistanceYards;
    if ( close( factor, 1609.344 ) )
      return VlmUnitTypes::DistanceMiles;
    if ( close( factor, 1852.0 ) )
      return VlmUnitTypes::DistanceNauticalMiles;
    if ( close( factor, 0.01 ) )
      return VlmUnitTypes::DistanceCentimeters;
    if ( close( factor, 0.001 ) )
      return VlmUnitTypes::DistanceMillimeters;
    return VlmUnitTypes::DistanceUnknownUnit;
  }

  // Looks up the built-in database id of an identifier. "EPSG:4326" is split into "EPSG" and
  // "4326"; text without a colon, or with nothing before it, gives 0, and so does an identifier
  // the table does not hold.
  long srsIdOf( const QString &authId )
  {
    const int colon = authId.indexOf( QLatin1Char( ':' ) );
    if ( colon <= 0 )
      return 0;
    const QList<QVariantList> rows = VlmProjUtils::query(
                                       QStringLiteral( "SELECT srs_id FROM tbl_srs WHERE auth_name = ? AND auth_id = ?" ),
                                       QVariantList() << authId.left( colon ).toUpper() << authId.mid( colon + 1 ) );
    return rows.isEmpty() ? 0 : static_cast<long>( rows.first().value( 0 ).toLongLong() );
  }

  // Fills the data of a reference system from a PROJ object. Returns false when it is not one.
  bool fill( VlmCoordinateReferenceSystemPrivate &data, PJ_CONTEXT *ctx, PJ *crs, const QString &definition, int kind )
  {
    if ( !crs || !proj_is_crs( crs ) )
      return false;
    // Heights, engineering grids and time have no position on the Earth's surface to offer. A
    // compound system passes this test and is later judged by its horizontal part.
    const PJ_TYPE type = proj_get_type( crs );
    if ( type == PJ_TYPE_VERTICAL_CRS || type == PJ_TYPE_ENGINEERING_CRS || type == PJ_TYPE_TEMPORAL_CRS )
      return false;

    data.valid = true;
    data.description = QString::fromUtf8( proj_get_name( crs ) );

    const char *wktOptions[] = { "MULTILINE=NO", nullptr };
    // The text belongs to PROJ and may be replaced by a later call on the same object, so it is
    // copied into a QString at once. The single-line form also keeps the comparison of WKT texts
    // in operator==() independent of layout.
    const char *wkt = proj_as_wkt( ctx, crs, PJ_WKT2_2019, wktOptions );
    data.wkt = wkt ? QString::fromUtf8( wkt ) : QString();

    const char *projOptions[] = { "USE_APPROX_TMERC=NO", nullptr };
    // Yields null for systems that a PROJ string cannot express. Such a system stays valid, with
    // an empty PROJ text and projection acronym.
    const char *projText = proj_as_proj_string( ctx, crs, PJ_PROJ_4, projOptions );
    if ( !projText )
      proj_errno_reset( crs );
    QString projString = projText ? QString::fromUtf8( projText ) : QString();
    // PROJ marks its output as a reference system with this parameter. It is taken out of the
    // stored text, and createPj() adds it again when a PROJ string is parsed.
    projString.remove( QStringLiteral( " +type=crs" ) );
    data.proj = projString.trimmed();
    const QRegularExpressionMatch pm = QRegularExpression( QStringLiteral( "\\+proj=(\\S+)" ) ).match( data.proj );
    data.projectionAcronym = pm.hasMatch() ? pm.captured( 1 ) : QString();

    data.authId = authIdOf( ctx, crs );
    if ( data.authId.isEmpty() && kind != Authority )
    {
      // a definition that is equivalent to a database entry takes its identifier
      int *confidence = nullptr;
      // A system that came from text may still be a well-known one. The first match counts only
      // with a confidence of at least 70; below that the system keeps an empty identifier, and its
      // srsId and srid become 0.
      PJ_OBJ_LIST *matches = proj_identify( ctx, crs, "EPSG", nullptr, &confidence );
      if ( matches )
      {
        if ( proj_list_get_count( matches ) > 0 && confidence && confidence[0] >= 70 )
        {
          PjPtr m( proj_list_get( ctx, matches, 0 ) );
          if ( m )
            data.authId = authIdOf( ctx, m.get() );
        }
        proj_list_destroy( matches );
      }
      proj_int_list_destroy( confidence );
    }
    // Needs the final authId, so it has to follow the identification above.
    data.srsId = srsIdOf( data.authId );
    data.srid = data.authId.startsWith( QLatin1String( "EPSG:" ) ) ? data.authId.mid( 5 ).toLong() : 0;
    // WKT is preferred to the original text because it parses without knowing which notation the
    // user wrote. The original is the fallback when PROJ produced no WKT.
    data.projDefinition = ( kind == Authority ) ? definition : ( data.wkt.isEmpty() ? definition : data.wkt );

    // Axes and units are read from the horizontal part. A compound or bound system would otherwise
    // not be recognised as geographic.
    PjPtr horizontal( horizontalCrs( ctx, crs ) );
    const PJ_TYPE htype = proj_get_type( horizontal.get() );
    data.isGeographic = htype == PJ_TYPE_GEOGRAPHIC_2D_CRS || htype == PJ_TYPE_GEOGRAPHIC_3D_CRS;

    PjPtr cs( proj_crs_get_coordinate_system( ctx, horizontal.get() ) );
    if ( cs && proj_cs_get_axis_count( ctx, cs.get() ) > 0 )
    {
      const char *direction = nullptr;
      const char *unitName = nullptr;
      double factor = 1.0;
      // Only the first axis is asked for: its direction gives the axis order and its unit stands
      // for the whole system. The factor converts to metres for linear units and to radians for
      // angular ones.
      proj_cs_get_axis_info( ctx, cs.get(), 0, nullptr, nullptr, &direction, &factor, &unitName, nullptr, nullptr );
      const QString dir = QString::fromUtf8( direction ? direction : "" ).toLower();
      data.axisInverted = dir == QLatin1String( "north" ) || dir == QLatin1String( "south" );
      // Both kinds of foot map to the same unit type here, while mapUnitsInMeters on the next line
      // keeps the exact factor and with it the difference.
      data.mapUnits = unitOf( factor, QString::fromUtf8( unitName ? unitName : "" ), data.isGeographic );
      // A degree system ends with 0 here. For grads the factor is pi/200, about 0.015708; times
      // 180/pi that is 0.9 and not 1, so the step below sets 6378137 * 0.015708, about 100188
      // metres per grad.
      data.mapUnitsInMeters = data.isGeographic || !( factor > 0 ) ? 0.0 : factor;
      // an angular unit other than the degree (grads): the unit type can only name degrees, so
      // a unit becomes metres through its own angle, as a degree does (an arc of the equator of
      // the WGS 84 ellipsoid)
      if ( data.isGeographic && factor > 0 && std::fabs( factor * 180.0 / M_PI - 1.0 ) > 1e-9 )
        data.mapUnitsInMeters = 6378137.0 * factor;
    }

    double west = 0, south = 0, east = 0, north = 0;
    // PROJ reports -1000 for an area of use it does not know. The bounds then stay as default
    // constructed. Otherwise they are in degrees, whatever the map units of the system are.
    if ( proj_get_area_of_use( ctx, crs, &west, &south, &east, &north, nullptr ) && west > -1000 )
    {
      VlmRectangle bounds;
      bounds.setXMinimum( west );
      bounds.setYMinimum( south );
      bounds.setXMaximum( east );
      bounds.setYMaximum( north );
      data.bounds = bounds;
    }

    PjPtr ellipsoid( proj_get_ellipsoid( ctx, crs ) );
    if ( ellipsoid )
    {
      // An ellipsoid without an identifier is described by its two semi-axes as "PARAMETER:a:b".
      // Seventeen significant digits are enough to read the same doubles back.
      data.ellipsoidAcronym = authIdOf( ctx, ellipsoid.get() );
      if ( data.ellipsoidAcronym.isEmpty() )
      {
        double a = 0, b = 0, invf = 0;
        int computed = 0;
        if ( proj_ellipsoid_get_parameters( ctx, ellipsoid.get(), &a, &b, &computed, &invf ) )
          data.ellipsoidAcronym = QStringLiteral( "PARAMETER:%1:%2" ).arg( a, 0, 'g', 17 ).arg( b, 0, 'g', 17 );
      }
    }

    if ( data.isGeographic )
      data.geographicAuthId = data.authId;
    else
    {
      // For a projected system this is the geographic system it is based on; a geographic system
      // is its own, as set above. The identifier stays empty if the base has none.
      PjPtr geodetic( proj_crs_get_geodetic_crs( ctx, crs ) );
      if ( geodetic )
        data.geographicAuthId = authIdOf( ctx, geodetic.get() );
    }
    proj_context_errno( ctx );
    return true;
  }

  // Parses the text in the way the kind asks for. Returns null when PROJ rejects it; the caller
  // owns the result. The object need not be a reference system, which is why fill() tests for that
  // first.
  PJ *createPj( PJ_CONTEXT *ctx, const QString &definition, int kind )
  {
    const QByteArray utf8 = definition.toUtf8();
    switch ( kind )
    {
      case Wkt:
      {
        PROJ_STRING_LIST warnings = nullptr;
        PROJ_STRING_LIST errors = nullptr;
        // PROJ hands over lists of warnings and errors that the caller must free, also when
        // parsing succeeds. Their contents are dropped: a null result is the only sign of failure.
        PJ *pj = proj_create_from_wkt( ctx, utf8.constData(), nullptr, &warnings, &errors );
        proj_string_list_destroy( warnings );
        proj_string_list_destroy( errors );
        return pj;
      }
      case ProjString:
      {
        // Without +type=crs PROJ reads such a string as a coordinate operation, which fill() would
        // refuse. "+proj=utm +zone=33" is therefore parsed as "+proj=utm +zone=33 +type=crs". Text
        // that neither starts with a plus sign nor contains "proj=" is turned down before PROJ
        // sees it.
        QString text = definition.trimmed();
        if ( !text.startsWith( QLatin1Char( '+' ) ) && !text.contains( QLatin1String( "proj=" ) ) )
          return nullptr;
        if ( !text.contains( QLatin1String( "+type=crs" ) ) )
          text += QStringLiteral( " +type=crs" );
        return proj_create( ctx, text.toUtf8().constData() );
      }
      case Authority:
      case Any:
      default:
        return proj_create( ctx, utf8.constData() );
    }
  }
}

// The data pointer is set even for an invalid system, so the getters can read through it without a
// test.
VlmCoordinateReferenceSystem::VlmCoordinateReferenceSystem()
  : d( new VlmCoordinateReferenceSystemPrivate() )
{
}

VlmCoordinateReferenceSystem::~VlmCoordinateReferenceSystem() = default;

// Blank text gives an invalid system without a message, since it commonly means that no system was
// set. Other failures are logged with a reason chosen by the prefix. The prefixes tested here must
// match those in createFromString(), or the logged reason would not fit the path that was taken.
VlmCoordinateReferenceSystem::VlmCoordinateReferenceSystem( const QString &definition )
  : d( new VlmCoordinateReferenceSystemPrivate() )
{
  if ( createFromString( definition ) || definition.trimmed().isEmpty() )
    return;
  // an invalid system says why it is invalid
  static const QRegularExpression prefixRx( QStringLiteral( "^\\s*(epsg|postgis|internal|user|proj4|proj|wkt|esri|ignf|iau_2015|ogc)\\s*:" ),
      QRegularExpression::CaseInsensitiveOption );
  const QRegularExpressionMatch m = prefixRx.match( definition );
  const QString prefix = m.hasMatch() ? m.captured( 1 ).toLower() : QString();
  QString reason;
  if ( prefix.isEmpty() )
    reason = QObject::tr( "it has none of the prefixes EPSG:, POSTGIS:, INTERNAL:, PROJ4: or WKT:, and as WKT (how a text "
                          "without a prefix is read) it does not parse. createFromUserInput() also takes names such as "
                          "WGS84, PROJ strings without a prefix and files" );
  else if ( prefix == QLatin1String( "proj4" ) || prefix == QLatin1String( "proj" ) )
    reason = QObject::tr( "PROJ does not accept the PROJ string" );
  else if ( prefix == QLatin1String( "wkt" ) )
    reason = QObject::tr( "the WKT does not parse" );
  else
    reason = QObject::tr( "no reference system is known by that identifier" );
  VlmMessageLog::logMessage( QObject::tr( "Invalid reference system \"%1\": %2" ).arg( definition, reason ), QObject::tr( "CRS" ), Velm::Warning );
}

// A failed look-up is not logged here, unlike in the constructor from text; callers find out
// through isValid().
VlmCoordinateReferenceSystem::VlmCoordinateReferenceSystem( long id, CrsType type )
  : d( new VlmCoordinateReferenceSystemPrivate() )
{
  createFromId( id, type );
}

VlmCoordinateReferenceSystem::VlmCoordinateReferenceSystem( const VlmCoordinateReferenceSystem &srs ) = default;
VlmCoordinateReferenceSystem &VlmCoordinateReferenceSystem::operator=( const VlmCoordinateReferenceSystem &srs ) = default;

// Like the other static creators below, it drops the success flag. An unknown identifier gives an
// invalid system.
VlmCoordinateReferenceSystem VlmCoordinateReferenceSystem::fromOgcWmsCrs( const QString &ogcCrs )
{
  VlmCoordinateReferenceSystem crs;
  crs.createFromOgcWmsCrs( ogcCrs );
  return crs;
}

VlmCoordinateReferenceSystem VlmCoordinateReferenceSystem::fromEpsgId( long epsg )
{
  return fromOgcWmsCrs( QStringLiteral( "EPSG:%1" ).arg( epsg ) );
}

VlmCoordinateReferenceSystem VlmCoordinateReferenceSystem::fromProj4( const QString &proj4 )
{
  VlmCoordinateReferenceSystem crs;
  crs.createFromProj4( proj4 );
  return crs;
}

VlmCoordinateReferenceSystem VlmCoordinateReferenceSystem::fromWkt( const QString &wkt )
{
  VlmCoordinateReferenceSystem crs;
  crs.createFromWkt( wkt );
  return crs;
}

VlmCoordinateReferenceSystem VlmCoordinateReferenceSystem::fromSrsId( long srsId )
{
  VlmCoordinateReferenceSystem crs;
  crs.createFromSrsId( srsId );
  return crs;
}

// Common last step of creation. The key names the cache entry; definition and kind tell createPj()
// what to parse. No lock is held while PROJ works, so two threads may build the same system at
// once. The later insert then replaces the earlier one, and the two objects still compare equal by
// their WKT.
bool VlmCoordinateReferenceSystem::createFromDefinition( const QString &key, const QString &definition, int kind )
{
  {
    QReadLocker locker( &sCacheLock );
    auto it = sCache.constFind( key );
    if ( it != sCache.constEnd() )
    {
      // A hit shares the cached data itself, so two systems created from the same key normally
      // hold the same pointer and compare equal at the first test of operator==().
      d = it.value();
      return d->valid;
    }
  }

  QExplicitlySharedDataPointer<VlmCoordinateReferenceSystemPrivate> data( new VlmCoordinateReferenceSystemPrivate() );
  PJ_CONTEXT *ctx = VlmProjUtils::context();
  PjPtr pj( createPj( ctx, definition, kind ) );
  if ( !fill( *data, ctx, pj.get(), definition, kind ) )
    data = new VlmCoordinateReferenceSystemPrivate();
  proj_context_errno( ctx );

  if ( data->valid )
  {
    // The number must be set before the insert, because cached data is not to change afterwards.
    // Failed definitions get neither a number nor an entry, so they are parsed again at the next
    // attempt.
    data->definitionId = sNextDefinitionId++;
    QWriteLocker locker( &sCacheLock );
    // The cache is emptied as a whole once it has grown past 20000 entries. Systems in use keep
    // their data alive through the shared pointer.
    if ( sCache.size() > 20000 )
      sCache.clear();
    sCache.insert( key, data );
  }
  d = data;
  return d->valid;
}

// Reads the number according to its type: a row id, a PostGIS SRID or an EPSG code. An unknown
// type resets the system to invalid.
bool VlmCoordinateReferenceSystem::createFromId( long id, CrsType type )
{
  switch ( type )
  {
    case InternalCrsId:
      return createFromSrsId( id );
    case PostgisCrsId:
      return createFromSrid( id );
    case EpsgCrsId:
      return createFromOgcWmsCrs( QStringLiteral( "EPSG:%1" ).arg( id ) );
  }
  d = new VlmCoordinateReferenceSystemPrivate();
  return false;
}

// Accepts three spellings of an identifier: URN, OGC URL and AUTH:CODE.
// "urn:ogc:def:crs:EPSG::4326" and "EPSG:4326" both end as the cache key "AUTH:EPSG:4326". The
// version field of the first two is matched but not used.
bool VlmCoordinateReferenceSystem::createFromOgcWmsCrs( const QString &crs )
{
  const QString text = crs.trimmed();
  static const QRegularExpression urnRx( QStringLiteral( "^urn:ogc:def:crs:([^:]+):([^:]*):([^:]+)$" ), QRegularExpression::CaseInsensitiveOption );
  static const QRegularExpression httpRx( QStringLiteral( "^https?://www\\.opengis\\.net/def/crs/([^/]+)/([^/]+)/([^/]+)$" ), QRegularExpression::CaseInsensitiveOption );
  static const QRegularExpression authRx( QStringLiteral( "^([A-Za-z_][A-Za-z0-9_]*):([A-Za-z0-9_.]+)$" ) );

  QString auth;
  QString code;
  QRegularExpressionMatch m = urnRx.match( text );
  if ( m.hasMatch() )
  {
    auth = m.captured( 1 );
    code = m.captured( 3 );
  }
  else if ( ( m = httpRx.match( text ) ).hasMatch() )
  {
    auth = m.captured( 1 );
    code = m.captured( 3 );
  }
  else if ( ( m = authRx.match( text ) ).hasMatch() )
  {
    auth = m.captured( 1 );
    code = m.captured( 2 );
  }
  else
  {
    d = new VlmCoordinateReferenceSystemPrivate();
    return false;
  }

  // Upper case comes first because the comparisons below and the cache key depend on it.
  // "epsg:4326" would otherwise get an entry of its own.
  auth = auth.toUpper();
  // These authorities carry a row id of the srs database and not a code PROJ knows, so the code
  // must be a number.
  if ( auth == QLatin1String( "VELM" ) || auth == QLatin1String( "USER" ) || auth == QLatin1String( "CUSTOM" ) )
  {
    bool ok = false;
    const long id = code.toLong( &ok );
    if ( !ok )
    {
      d = new VlmCoordinateReferenceSystemPrivate();
      return false;
    }
    return createFromSrsId( id );
  }
  // WMS writes "CRS:84" for what PROJ knows as "OGC:CRS84", so the authority is replaced and the
  // code gets the prefix.
  if ( auth == QLatin1String( "CRS" ) )
  {
    auth = QStringLiteral( "OGC" );
    code = QStringLiteral( "CRS" ) + code;
  }
  const QString authId = auth + QLatin1Char( ':' ) + code;
  return createFromDefinition( QStringLiteral( "AUTH:" ) + authId, authId, Authority );
}

// Stricter than createFromOgcWmsCrs(): the code must also have a row in the built-in table. A code
// that PROJ alone knows gives an invalid system here.
bool VlmCoordinateReferenceSystem::createFromSrid( long srid )
{
  if ( srid <= 0 )
  {
    d = new VlmCoordinateReferenceSystemPrivate();
    return false;
  }
  const QString authId = QStringLiteral( "EPSG:%1" ).arg( srid );
  if ( srsIdOf( authId ) == 0 )
  {
    d = new VlmCoordinateReferenceSystemPrivate();
    return false;
  }
  return createFromDefinition( QStringLiteral( "AUTH:" ) + authId, authId, Authority );
}

// The WKT is part of the cache key exactly as given. Texts that differ only in layout are parsed
// separately and then found equal by operator==().
bool VlmCoordinateReferenceSystem::createFromWkt( const QString &wkt )
{
  if ( wkt.trimmed().isEmpty() )
  {
    d = new VlmCoordinateReferenceSystemPrivate();
    return false;
  }
  return createFromDefinition( QStringLiteral( "WKT:" ) + wkt, wkt, Wkt );
}

// Ids below USER_CRS_START_ID are turned into an identifier and created by authority. Higher ids
// are user systems, whose stored WKT is parsed and then labelled with the user's id and name. Zero
// and negative ids are invalid.
bool VlmCoordinateReferenceSystem::createFromSrsId( long srsId )
{
  if ( srsId <= 0 )
  {
    d = new VlmCoordinateReferenceSystemPrivate();
    return false;
  }
  if ( srsId < USER_CRS_START_ID )
  {
    // built-in ids never change: remember the system by its id too, so that frequent look-ups
    // (every distance calculator starts from the WGS 84 id) skip the database
    const QString idKey = QStringLiteral( "SRSID:%1" ).arg( srsId );
    {
      QReadLocker locker( &sCacheLock );
      auto it = sCache.constFind( idKey );
      if ( it != sCache.constEnd() )
      {
        d = it.value();
        return d->valid;
      }
    }
    const QList<QVariantList> rows = VlmProjUtils::query(
                                       QStringLiteral( "SELECT auth_name, auth_id FROM tbl_srs WHERE srs_id = ?" ),
                                       QVariantList() << static_cast<qlonglong>( srsId ) );
    if ( rows.isEmpty() )
    {
      d = new VlmCoordinateReferenceSystemPrivate();
      return false;
    }
    const QString authId = rows.first().value( 0 ).toString() + QLatin1Char( ':' ) + rows.first().value( 1 ).toString();
    if ( !createFromDefinition( QStringLiteral( "AUTH:" ) + authId, authId, Authority ) )
      return false;
    QWriteLocker locker( &sCacheLock );
    // The entry points to the same data as the one under the AUTH: key, so a system found by id
    // and one found by identifier share their data.
    sCache.insert( idKey, d );
    return true;
  }

  // User ids get no SRSID: entry, so the row is read again on each call and a changed name or WKT
  // takes effect. Only the parsing of the WKT can come from the cache.
  const QList<QVariantList> rows = VlmProjUtils::query(
                                     QStringLiteral( "SELECT description, wkt FROM tbl_srs WHERE srs_id = ?" ),
                                     QVariantList() << static_cast<qlonglong>( srsId ), true );
  if ( rows.isEmpty() || !createFromWkt( rows.first().value( 1 ).toString() ) )
  {
    d = new VlmCoordinateReferenceSystemPrivate();
    return false;
  }
  // a user system is known by its own id, under the library's authority
  d.detach();
  // createFromWkt() left this object sharing the cached data, so without the detach above these
  // labels would show up in other systems with the same WKT. The definition id is kept, so the
  // user system still equals them.
  d->srsId = srsId;
  d->authId = QStringLiteral( "VELM:%1" ).arg( srsId );
  d->description = rows.first().value( 0 ).toString();
  d->srid = 0;
  return true;
}

bool VlmCoordinateReferenceSystem::createFromProj4( const QString &projString )
{
  const QString text = projString.trimmed();
  if ( text.isEmpty() )
  {
    d = new VlmCoordinateReferenceSystemPrivate();
    return false;
  }
  return createFromDefinition( QStringLiteral( "PROJ:" ) + text, text, ProjString );
}

// The prefix decides which creation method gets the rest, with surrounding blanks removed.
// Authority prefixes go back in front of the value, so " epsg : 4326 " becomes "EPSG:4326". Text
// without a known prefix is read as WKT.
bool VlmCoordinateReferenceSystem::createFromString( const QString &definition )
{
  static const QRegularExpression prefixRx( QStringLiteral( "^\\s*(epsg|postgis|internal|user|proj4|proj|wkt|esri|ignf|iau_2015|ogc)\\s*:\\s*(.+?)\\s*$" ),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption );
  const QRegularExpressionMatch m = prefixRx.match( definition );
  if ( m.hasMatch() )
  {
    const QString prefix = m.captured( 1 ).toLower();
    const QString value = m.captured( 2 );
    if ( prefix == QLatin1String( "epsg" ) || prefix == QLatin1String( "esri" ) || prefix == QLatin1String( "ignf" ) ||
         prefix == QLatin1String( "iau_2015" ) || prefix == QLatin1String( "ogc" ) )
      return createFromOgcWmsCrs( prefix.toUpper() + QLatin1Char( ':' ) + value );
    // Used only by the prefixes that take a number. "postgis:abc" leaves ok false and resets the
    // system to invalid; for PROJ strings and WKT the result is ignored.
    bool ok = false;
    const long id = value.toLong( &ok );
    if ( prefix == QLatin1String( "postgis" ) )
      return ok ? createFromSrid( id ) : ( d = new VlmCoordinateReferenceSystemPrivate(), false );
    if ( prefix == QLatin1String( "internal" ) || prefix == QLatin1String( "user" ) )
      return ok ? createFromSrsId( id ) : ( d = new VlmCoordinateReferenceSystemPrivate(), false );
    if ( prefix == QLatin1String( "proj4" ) || prefix == QLatin1String( "proj" ) )
      return createFromProj4( value );
    return createFromWkt( value );
  }
  return createFromWkt( definition );
}

// Takes looser input than createFromString(). The order of the tests matters: a file name wins
// over other readings, then come fixed names and special spellings, then PROJ strings, identifiers
// and WKT. Whatever is left goes to PROJ as it is, which also searches by name.
bool VlmCoordinateReferenceSystem::createFromUserInput( const QString &definition )
{
  QString text = definition.trimmed();
  if ( text.isEmpty() )
  {
    d = new VlmCoordinateReferenceSystemPrivate();
    return false;
  }

  // a file holding WKT, XML or a PROJ string
  if ( !text.contains( QLatin1Char( '\n' ) ) && text.size() < 4096 && QFileInfo( text ).isFile() )
  {
    QFile f( text );
    if ( f.open( QIODevice::ReadOnly ) && f.size() < 10 * 1024 * 1024 )
    {
      const QString content = QString::fromUtf8( f.readAll() ).trimmed();
      // A leading angle bracket means XML, which must hold a spatialrefsys element that readXml()
      // accepts. Other content is treated as if the user had typed it.
      if ( content.startsWith( QLatin1Char( '<' ) ) )
      {
        QDomDocument doc;
        if ( doc.setContent( content ) )
          return readXml( doc.documentElement() );
        d = new VlmCoordinateReferenceSystemPrivate();
        return false;
      }
      // The comparison with the text stops endless recursion for a file whose whole content is its
      // own name.
      if ( !content.isEmpty() && content != text )
        return createFromUserInput( content );
    }
    d = new VlmCoordinateReferenceSystemPrivate();
    return false;
  }

  static const QHash<QString, QString> wellKnown
  {
    { QStringLiteral( "WGS84" ), QStringLiteral( "EPSG:4326" ) },
    { QStringLiteral( "WGS72" ), QStringLiteral( "EPSG:4322" ) },
    { QStringLiteral( "NAD27" ), QStringLiteral( "EPSG:4267" ) },
    { QStringLiteral( "NAD83" ), QStringLiteral( "EPSG:4269" ) },
  };
  // Only the look-up uses the upper-case copy; the later steps need the original, since paths and
  // names in WKT may depend on case.
  const QString upper = text.toUpper();
  if ( wellKnown.contains( upper ) )
    return createFromOgcWmsCrs( wellKnown.value( upper ) );

  static const QRegularExpression epsgaRx( QStringLiteral( "^EPSGA:(\\d+)$" ), QRegularExpression::CaseInsensitiveOption );
  QRegularExpressionMatch m = epsgaRx.match( text );
  if ( m.hasMatch() )
    return createFromOgcWmsCrs( QStringLiteral( "EPSG:" ) + m.captured( 1 ) );

  static const QRegularExpression urnDotRx( QStringLiteral( "^urn:ogc:def:crs:EPSG\\.(\\d+)$" ), QRegularExpression::CaseInsensitiveOption );
  m = urnDotRx.match( text );
  if ( m.hasMatch() )
    return createFromOgcWmsCrs( QStringLiteral( "EPSG:" ) + m.captured( 1 ) );

  // AUTO:proj_id,unit_id,lon0,lat0 (WMS automatic projections)
  static const QRegularExpression autoRx( QStringLiteral( "^AUTO:(\\d+),(\\d+),([-+0-9.eE]+),([-+0-9.eE]+)$" ), QRegularExpression::CaseInsensitiveOption );
  m = autoRx.match( text );
  if ( m.hasMatch() )
  {
    const int projId = m.captured( 1 ).toInt();
    const int unitId = m.captured( 2 ).toInt();
    const double lon0 = m.captured( 3 ).toDouble();
    const double lat0 = m.captured( 4 ).toDouble();
    QString units;
    // The unit code selects metre, foot or US survey foot. Other codes give an invalid system.
    if ( unitId == 9001 )
      units = QStringLiteral( "+units=m" );
    else if ( unitId == 9002 )
      units = QStringLiteral( "+units=ft" );
    else if ( unitId == 9003 )
      units = QStringLiteral( "+units=us-ft" );
    else
    {
      d = new VlmCoordinateReferenceSystemPrivate();
      return false;
    }
    QString proj;
    switch ( projId )
    {
      case 42001:
      {
        // UTM zones are 6 degrees wide and counted from 180 degrees west. Longitude 15 gives
        // floor(195 / 6) + 1 = 33; with latitude -10 and unit 9001 the result is "+proj=utm
        // +zone=33 +south +datum=WGS84 +units=m +no_defs".
        const int zone = static_cast<int>( std::floor( ( lon0 + 180.0 ) / 6.0 ) ) + 1;
        proj = QStringLiteral( "+proj=utm +zone=%1 %2 +datum=WGS84 %3 +no_defs" ).arg( zone ).arg( lat0 < 0 ? QStringLiteral( "+south" ) : QString(), units );
        break;
      }
      case 42002:
        // Takes the given longitude itself as the central meridian, where the UTM case snaps to a
        // zone. The false northing of 10000000 keeps northings positive south of the equator.
        proj = QStringLiteral( "+proj=tmerc +lat_0=0 +lon_0=%1 +k=0.9996 +x_0=500000 +y_0=%2 +datum=WGS84 %3 +no_defs" ).arg( lon0 ).arg( lat0 < 0 ? 10000000 : 0 ).arg( units );
        break;
      case 42003:
        proj = QStringLiteral( "+proj=ortho +lon_0=%1 +lat_0=%2 +datum=WGS84 %3 +no_defs" ).arg( lon0 ).arg( lat0 ).arg( units );
        break;
      case 42004:
        // Here the latitude is the one of true scale and not an origin, and it fills the first
        // placeholder, ahead of the longitude.
        proj = QStringLiteral( "+proj=eqc +lat_ts=%1 +lon_0=%2 +datum=WGS84 %3 +no_defs" ).arg( lat0 ).arg( lon0 ).arg( units );
        break;
      case 42005:
        proj = QStringLiteral( "+proj=moll +lon_0=%1 +datum=WGS84 %2 +no_defs" ).arg( lon0 ).arg( units );
        break;
      default:
        d = new VlmCoordinateReferenceSystemPrivate();
        return false;
    }
    return createFromProj4( proj );
  }

  if ( text.startsWith( QLatin1Char( '+' ) ) )
    return createFromProj4( text );
  // An identifier that fails here is not the end: control goes on to the tests below, so PROJ
  // still gets a chance to interpret the text itself.
  if ( text.startsWith( QLatin1String( "urn:" ), Qt::CaseInsensitive ) || text.startsWith( QLatin1String( "http" ), Qt::CaseInsensitive ) ||
       QRegularExpression( QStringLiteral( "^[A-Za-z_]+:[A-Za-z0-9_.]+$" ) ).match( text ).hasMatch() )
  {
    if ( createFromOgcWmsCrs( text ) )
      return true;
  }
  // A bracket is taken as a sign of WKT. This has to come after the PROJ string test, and text
  // caught here does not reach the general PROJ parser.
  if ( text.contains( QLatin1Char( '[' ) ) )
    return createFromWkt( text );
  return createFromDefinition( QStringLiteral( "INPUT:" ) + text, text, Any );
}

// A value that is already configured is left alone, so a setting made by the user or the host
// application wins.
void VlmCoordinateReferenceSystem::setupESRIWktFix()
{
  // GDAL fixes ESRI-flavoured WKT only when asked to
  if ( !CPLGetConfigOption( "GDAL_FIX_ESRI_WKT", nullptr ) )
    CPLSetConfigOption( "GDAL_FIX_ESRI_WKT", "GEOGCS" );
}

bool VlmCoordinateReferenceSystem::isValid() const { return d->valid; }

// Gives an invalid system the one named by GEO_EPSG_CRS_AUTHID; a valid system is left untouched.
// The hint is saved first because creation replaces the data that holds it.
void VlmCoordinateReferenceSystem::validate()
{
  if ( d->valid )
    return;
  const QString hint = d->validationHint;
  createFromOgcWmsCrs( GEO_EPSG_CRS_AUTHID );
  if ( !hint.isEmpty() )
    setValidationHint( hint );
}

// Returns the system's own row id if it has one. Otherwise it searches the user systems for
// exactly the same PROJ text, so a different order of parameters does not match. 0 means that
// nothing was found.
long VlmCoordinateReferenceSystem::findMatchingProj()
{
  if ( !d->valid )
    return 0;
  if ( d->srsId > 0 )
    return d->srsId;
  // user systems with the same PROJ definition
  const QList<QVariantList> rows = VlmProjUtils::query( QStringLiteral( "SELECT srs_id FROM tbl_srs WHERE parameters = ?" ),
                                   QVariantList() << d->proj, true );
  return rows.isEmpty() ? 0 : static_cast<long>( rows.first().value( 0 ).toLongLong() );
}

// Runs from cheap to costly tests: shared data, validity, definition id and WKT, a stored result,
// and last a comparison by PROJ. Two invalid systems are equal; an invalid and a valid one are
// not.
bool VlmCoordinateReferenceSystem::operator==( const VlmCoordinateReferenceSystem &srs ) const
{
  if ( d == srs.d )
    return true;
  if ( !d->valid || !srs.d->valid )
    return d->valid == srs.d->valid;
  if ( d->definitionId == srs.d->definitionId || d->wkt == srs.d->wkt )
    return true;

  // Two systems are equal when they are the same system, however their definitions were
  // written: PROJ compares them for the purpose of coordinate operations (names, identifiers
  // and units of parameters may differ; datums, parameters and the axis order may not).
  const QPair<quint64, quint64> key( std::min( d->definitionId, srs.d->definitionId ), std::max( d->definitionId, srs.d->definitionId ) );
  {
    QMutexLocker locker( &sEquivalenceLock );
    auto it = sEquivalence.constFind( key );
    if ( it != sEquivalence.constEnd() )
      return it.value();
  }
  PJ_CONTEXT *ctx = VlmProjUtils::context();
  // The objects are built again from projDefinition because the shared data keeps no PROJ object.
  // If either cannot be built, the systems count as different, and that result is stored too. The
  // lock is not held meanwhile, so two threads may do the same work and store the same answer.
  PjPtr a( VlmProjUtils::createCrs( ctx, d->projDefinition ) );
  PjPtr b( VlmProjUtils::createCrs( ctx, srs.d->projDefinition ) );
  const bool equal = a && b && proj_is_equivalent_to_with_ctx( ctx, a.get(), b.get(), PJ_COMP_EQUIVALENT );
  QMutexLocker locker( &sEquivalenceLock );
  if ( sEquivalence.size() > 100000 )
    sEquivalence.clear();
  sEquivalence.insert( key, equal );
  return equal;
}

bool VlmCoordinateReferenceSystem::operator!=( const VlmCoordinateReferenceSystem &srs ) const
{
  return !( *this == srs );
}

// Accepts the spatialrefsys element itself or a parent of it. The identifier is tried first, then
// WKT, then the PROJ string, so an identifier unknown to this PROJ database still leaves two ways
// to restore the system.
bool VlmCoordinateReferenceSystem::readXml( const QDomNode &node )
{
  QDomElement srsElement = node.toElement();
  if ( srsElement.tagName() != QLatin1String( "spatialrefsys" ) )
    srsElement = node.firstChildElement( QStringLiteral( "spatialrefsys" ) );
  if ( srsElement.isNull() )
  {
    d = new VlmCoordinateReferenceSystemPrivate();
    return false;
  }

  const QString wkt = srsElement.firstChildElement( QStringLiteral( "wkt" ) ).text();
  const QString authId = srsElement.firstChildElement( QStringLiteral( "authid" ) ).text();
  const QString proj = srsElement.firstChildElement( QStringLiteral( "proj4" ) ).text();
  const QString description = srsElement.firstChildElement( QStringLiteral( "description" ) ).text();

  bool ok = false;
  // A VELM: id counts rows in the database of the machine that wrote the XML and may mean another
  // system here. Such systems are restored from their WKT.
  if ( !authId.isEmpty() && !authId.startsWith( QLatin1String( "VELM:" ) ) )
    ok = createFromOgcWmsCrs( authId );
  if ( !ok && !wkt.isEmpty() )
    ok = createFromWkt( wkt );
  if ( !ok && !proj.isEmpty() )
    ok = createFromProj4( proj );
  if ( !ok )
  {
    d = new VlmCoordinateReferenceSystemPrivate();
    return false;
  }
  // Keeps a custom name from the XML only for systems without a database entry; the others go by
  // the name PROJ gives them. The detach keeps the name out of the cached data.
  if ( !description.isEmpty() && description != d->description && d->srsId == 0 )
  {
    d.detach();
    d->description = description;
  }
  return true;
}

// readXml() uses only wkt, proj4, authid and description; the other elements are extra information
// for whoever reads the XML. The validation hint is not written.
bool VlmCoordinateReferenceSystem::writeXml( QDomNode &node, QDomDocument &doc ) const
{
  QDomElement srsElement = doc.createElement( QStringLiteral( "spatialrefsys" ) );
  srsElement.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1" ) );

  auto add = [&]( const QString &name, const QString &value )
  {
    QDomElement e = doc.createElement( name );
    e.appendChild( doc.createTextNode( value ) );
    srsElement.appendChild( e );
  };
  add( QStringLiteral( "wkt" ), d->wkt );
  add( QStringLiteral( "proj4" ), d->proj );
  add( QStringLiteral( "srsid" ), QString::number( d->srsId ) );
  add( QStringLiteral( "srid" ), QString::number( d->srid ) );
  add( QStringLiteral( "authid" ), d->authId );
  add( QStringLiteral( "description" ), d->description );
  add( QStringLiteral( "projectionacronym" ), d->projectionAcronym );
  add( QStringLiteral( "ellipsoidacronym" ), d->ellipsoidAcronym );
  add( QStringLiteral( "geographicflag" ), d->isGeographic ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  node.appendChild( srsElement );
  return true;
}

long VlmCoordinateReferenceSystem::srsid() const { return d->srsId; }
// 0 when the system has no EPSG code, so the value must be tested before it is used as an SRID.
long VlmCoordinateReferenceSystem::postgisSrid() const { return d->srid; }
QString VlmCoordinateReferenceSystem::authid() const { return d->authId; }
QString VlmCoordinateReferenceSystem::description() const { return d->description; }
QString VlmCoordinateReferenceSystem::projectionAcronym() const { return d->projectionAcronym; }
QString VlmCoordinateReferenceSystem::ellipsoidAcronym() const { return d->ellipsoidAcronym; }
QString VlmCoordinateReferenceSystem::toWkt() const { return d->wkt; }
QString VlmCoordinateReferenceSystem::toProj4() const { return d->proj; }
bool VlmCoordinateReferenceSystem::isGeographic() const { return d->isGeographic; }
bool VlmCoordinateReferenceSystem::hasAxisInverted() const { return d->axisInverted; }
VlmUnitTypes::DistanceUnit VlmCoordinateReferenceSystem::mapUnits() const { return d->mapUnits; }
// Can be 0, for geographic systems in degrees among others; test it before dividing by it.
double VlmCoordinateReferenceSystem::mapUnitsInMeters() const { return d->mapUnitsInMeters; }
// In degrees of longitude and latitude, also for projected systems, because it is PROJ's area of
// use.
VlmRectangle VlmCoordinateReferenceSystem::bounds() const { return d->bounds; }
QString VlmCoordinateReferenceSystem::geographicCrsAuthId() const { return d->geographicAuthId; }
QString VlmCoordinateReferenceSystem::projDefinition() const { return d->projDefinition; }

// The detach gives this object its own data, so the hint does not reach the cache or copies of the
// system.
void VlmCoordinateReferenceSystem::setValidationHint( const QString &html )
{
  d.detach();
  d->validationHint = html;
}

QString VlmCoordinateReferenceSystem::validationHint() { return d->validationHint; }

// Stores the system in the user table and turns this object into the stored one. Returns the new
// id, or -1 if the system is invalid, has no WKT or cannot be written; the object is then
// unchanged.
long VlmCoordinateReferenceSystem::saveAsUserCrs( const QString &name )
{
  if ( !d->valid || d->wkt.isEmpty() )
    return -1;
  const QList<QVariantList> rows = VlmProjUtils::query( QStringLiteral( "SELECT MAX(srs_id) FROM tbl_srs" ), QVariantList(), true );
  qlonglong next = USER_CRS_START_ID;
  // MAX() over an empty table still returns one row, holding NULL, so both cases are tested. The
  // first system gets USER_CRS_START_ID, and later ones get the highest id plus one.
  if ( !rows.isEmpty() && !rows.first().value( 0 ).isNull() )
    next = std::max<qlonglong>( next, rows.first().value( 0 ).toLongLong() + 1 );
  const qint64 id = VlmProjUtils::execUser( QStringLiteral( "INSERT INTO tbl_srs (srs_id, description, parameters, wkt, is_geo) VALUES (?, ?, ?, ?, ?)" ),
                    QVariantList() << next << name << d->proj << d->wkt << ( d->isGeographic ? 1 : 0 ) );
  if ( id < 0 )
    return -1;
  d.detach();
  // Only this object takes the new identity: earlier copies and the cache entry keep the old one.
  // They still compare equal, as the definition id is carried over by the detach. An EPSG number,
  // if there was one, is cleared below.
  d->srsId = static_cast<long>( id );
  d->authId = QStringLiteral( "VELM:%1" ).arg( id );
  d->description = name;
  d->srid = 0;
  return static_cast<long>( id );
}

QStringList VlmCoordinateReferenceSystem::recentProjections()
{
  QSettings settings;
  return settings.value( QStringLiteral( "UI/recentProjections" ) ).toStringList();
}

// Built-in ids come first, without deprecated systems, followed by the user's own, each part in
// ascending order.
QList<long> VlmCoordinateReferenceSystem::validSrsIds()
{
  QList<long> ids;
  for ( const QVariantList &row : VlmProjUtils::query( QStringLiteral( "SELECT srs_id FROM tbl_srs WHERE deprecated = 0 ORDER BY srs_id" ) ) )
    ids << static_cast<long>( row.value( 0 ).toLongLong() );
  for ( const QVariantList &row : VlmProjUtils::query( QStringLiteral( "SELECT srs_id FROM tbl_srs ORDER BY srs_id" ), QVariantList(), true ) )
    ids << static_cast<long>( row.value( 0 ).toLongLong() );
  return ids;
}

int VlmCoordinateReferenceSystem::syncDatabase()
{
  // srs.db is generated from PROJ's database when the library is built: nothing to update
  return 0;
}

// The two locks are taken one after the other and not nested. Existing systems keep their data.
// The same definition created afterwards gets a new definition id, so it compares with an older
// object by WKT or through PROJ.
void VlmCoordinateReferenceSystem::invalidateCache()
{
  {
    QWriteLocker locker( &sCacheLock );
    sCache.clear();
  }
  QMutexLocker locker( &sEquivalenceLock );
  sEquivalence.clear();
}

// The type must be registered before a QVariant can hold it, which happens at the first
// conversion. The variant stores a copy of this object.
VlmCoordinateReferenceSystem::operator QVariant() const
{
  static int sTypeId = 0;
  if ( sTypeId == 0 )
    sTypeId = qRegisterMetaType<VlmCoordinateReferenceSystem>( "VlmCoordinateReferenceSystem" );
  return QVariant( sTypeId, this, 0 );
}
