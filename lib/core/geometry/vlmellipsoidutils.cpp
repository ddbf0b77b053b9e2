/*
 * Answers ellipsoid names with axis lengths, inverse flattening and a geographic reference system,
 * and lists the known ellipsoids. A name goes through a cache and then through lookup(), which
 * tries the custom form, PROJ's built-in list and PROJ's database in that order; make() builds the
 * valid answers. One mutex guards the cache and the finished list. It is not held while PROJ is
 * asked, since definitions() calls ellipsoidParameters(), which takes the same non-recursive
 * mutex.
 */
#include "vlmellipsoidutils.h"
#include "vlmprojutils.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <proj.h>

#include <cmath>

namespace
{
  QMutex sMutex;
  QHash<QString, VlmEllipsoidUtils::EllipsoidParameters> sCache;
  QList<VlmEllipsoidUtils::EllipsoidDefinition> sDefinitions;
  bool sDefinitionsBuilt = false;

  // Reads a PROJ field such as "a=6378137.0" for the key "a". False for a null text, another key
  // or a number that does not parse; lookup() relies on that to try "rf" first and then "b".
  bool parseNumber( const char *text, const char *key, double &value )
  {
    if ( !text )
      return false;
    const QString t = QString::fromLatin1( text ).trimmed();
    const QString prefix = QString::fromLatin1( key ) + QLatin1Char( '=' );
    if ( !t.startsWith( prefix ) )
      return false;
    bool ok = false;
    value = t.mid( prefix.size() ).toDouble( &ok );
    return ok;
  }

  // Axes that are not finite and above 0 give an invalid result with the other fields at their
  // defaults. The 17 significant digits carry a double through the text of the reference system
  // unchanged.
  VlmEllipsoidUtils::EllipsoidParameters make( double a, double b, double invf, bool custom )
  {
    VlmEllipsoidUtils::EllipsoidParameters p;
    p.valid = std::isfinite( a ) && std::isfinite( b ) && a > 0 && b > 0;
    if ( !p.valid )
      return p;
    p.semiMajor = a;
    p.semiMinor = b;
    p.inverseFlattening = invf;
    p.useCustomParameters = custom;
    p.crs = VlmCoordinateReferenceSystem::fromProj4( QStringLiteral( "+proj=longlat +a=%1 +b=%2 +no_defs" ).arg( a, 0, 'g', 17 ).arg( b, 0, 'g', 17 ) );
    return p;
  }

  VlmEllipsoidUtils::EllipsoidParameters lookup( const QString &name )
  {
    VlmEllipsoidUtils::EllipsoidParameters invalid;
    invalid.valid = false;

    if ( name.startsWith( QLatin1String( "PARAMETER:" ), Qt::CaseInsensitive ) )
    {
      const QStringList parts = name.split( QLatin1Char( ':' ) );
      if ( parts.size() != 3 )
        return invalid;
      bool okA = false, okB = false;
      const double a = parts.at( 1 ).toDouble( &okA );
      const double b = parts.at( 2 ).toDouble( &okB );
      if ( !okA || !okB )
        return invalid;
      // Inverse flattening is a / (a - b): axes of 300 and 299 give 300. Equal axes make a sphere,
      // stored as 0 instead of dividing by zero.
      return make( a, b, a == b ? 0.0 : a / ( a - b ), true );
    }

    // PROJ's built-in ellipsoids
    for ( const PJ_ELLPS *e = proj_list_ellps(); e && e->id; ++e )
    {
      if ( name.compare( QLatin1String( e->id ), Qt::CaseInsensitive ) != 0 )
        continue;
      double a = 0, b = 0, rf = 0;
      if ( !parseNumber( e->major, "a", a ) )
        return invalid;
      if ( parseNumber( e->ell, "rf", rf ) )
        b = a - a / rf;
      else if ( parseNumber( e->ell, "b", b ) )
        rf = ( a == b ) ? 0.0 : a / ( a - b );
      else
        return invalid;
      return make( a, b, rf, false );
    }

    // ellipsoids of PROJ's database, "AUTH:code"
    const int colon = name.indexOf( QLatin1Char( ':' ) );
    if ( colon > 0 )
    {
      PJ_CONTEXT *ctx = VlmProjUtils::context();
      PJ *ellps = proj_create_from_database( ctx, name.left( colon ).toUtf8().constData(), name.mid( colon + 1 ).toUtf8().constData(),
                                             PJ_CATEGORY_ELLIPSOID, 0, nullptr );
      if ( ellps )
      {
        double a = 0, b = 0, invf = 0;
        int computed = 0;
        const bool ok = proj_ellipsoid_get_parameters( ctx, ellps, &a, &b, &computed, &invf );
        proj_destroy( ellps );
        if ( ok )
          return make( a, b, invf, false );
      }
      proj_context_errno( ctx );
    }
    return invalid;
  }
}

VlmEllipsoidUtils::EllipsoidParameters VlmEllipsoidUtils::ellipsoidParameters( const QString &ellipsoid )
{
  {
    // The lock is dropped before lookup(), so two threads may work out the same name; the later
    // insert then replaces an equal entry. Unknown names are cached too, and from 10000 entries on
    // nothing more is stored.
    QMutexLocker locker( &sMutex );
    auto it = sCache.constFind( ellipsoid );
    if ( it != sCache.constEnd() )
      return it.value();
  }
  const EllipsoidParameters params = lookup( ellipsoid.trimmed() );
  QMutexLocker locker( &sMutex );
  if ( sCache.size() < 10000 )
    sCache.insert( ellipsoid, params );
  return params;
}

QList<VlmEllipsoidUtils::EllipsoidDefinition> VlmEllipsoidUtils::definitions()
{
  {
    QMutexLocker locker( &sMutex );
    if ( sDefinitionsBuilt )
      return sDefinitions;
  }
  QList<EllipsoidDefinition> defs;
  for ( const PJ_ELLPS *e = proj_list_ellps(); e && e->id; ++e )
  {
    EllipsoidDefinition def;
    def.acronym = QString::fromLatin1( e->id );
    def.description = QString::fromLatin1( e->name );
    def.parameters = ellipsoidParameters( def.acronym );
    // An ellipsoid whose parameters cannot be worked out is left out of the list, here and for the
    // database codes below.
    if ( def.parameters.valid )
      defs << def;
  }
  PJ_CONTEXT *ctx = VlmProjUtils::context();
  for ( const char *auth : { "EPSG" } )
  {
    PROJ_STRING_LIST codes = proj_get_codes_from_database( ctx, auth, PJ_TYPE_ELLIPSOID, 0 );
    for ( PROJ_STRING_LIST c = codes; c && *c; ++c )
    {
      EllipsoidDefinition def;
      def.acronym = QStringLiteral( "%1:%2" ).arg( QLatin1String( auth ), QString::fromUtf8( *c ) );
      PJ *ellps = proj_create_from_database( ctx, auth, *c, PJ_CATEGORY_ELLIPSOID, 0, nullptr );
      if ( ellps )
      {
        def.description = QString::fromUtf8( proj_get_name( ellps ) );
        proj_destroy( ellps );
      }
      def.parameters = ellipsoidParameters( def.acronym );
      if ( def.parameters.valid )
        defs << def;
    }
    proj_string_list_destroy( codes );
  }
  QMutexLocker locker( &sMutex );
  sDefinitions = defs;
  sDefinitionsBuilt = true;
  return sDefinitions;
}

QStringList VlmEllipsoidUtils::acronyms()
{
  QStringList result;
  for ( const EllipsoidDefinition &def : definitions() )
    result << def.acronym;
  return result;
}
