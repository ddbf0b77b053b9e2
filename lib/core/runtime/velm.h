#ifndef VELM_H
#define VELM_H

#include "velm_core.h"
#include "vlmtolerance.h"

#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include <cfloat>
#include <cmath>

/**
 * The Velm class provides global constants for use throughout the application.
 */
class VELM_CORE_EXPORT Velm
{
  public:
    //! Version string.
    static const QString VELM_VERSION;
    //! Version number as an integer (major * 10000 + minor * 100 + patch).
    static const int VELM_VERSION_INT;
    //! Release name.
    static const QString VELM_RELEASE_NAME;
    //! The development version (revision of the sources), or null.
    static const char *VELM_DEV_VERSION;

    //! Raster cell data types.
    enum DataType
    {
      UnknownDataType = 0,
      Byte = 1,
      UInt16 = 2,
      Int16 = 3,
      UInt32 = 4,
      Int32 = 5,
      Float32 = 6,
      Float64 = 7,
      CInt16 = 8,
      CInt32 = 9,
      CFloat32 = 10,
      CFloat64 = 11,
      ARGB32 = 12,
      ARGB32_Premultiplied = 13
    };

    //! Severity of a message.
    enum MessageLevel
    {
      Info = 0,
      Warning = 1,
      Critical = 2,
      Success = 3,
      None = 4
    };

    //! Identify search radius in millimetres.
    static const double DEFAULT_SEARCH_RADIUS_MM;
    //! Default threshold between map coordinates and device coordinates for map-to-pixel simplification.
    static const float DEFAULT_MAPTOPIXEL_THRESHOLD;
    //! Default highlight colour.
    static const QColor DEFAULT_HIGHLIGHT_COLOR;
    //! Default highlight buffer in millimetres.
    static const double DEFAULT_HIGHLIGHT_BUFFER_MM;
    //! Default highlight line or outline minimum width in millimetres.
    static const double DEFAULT_HIGHLIGHT_MIN_WIDTH_MM;
    //! Fudge factor used to compare two scales.
    static const double SCALE_PRECISION;
    //! Default Z coordinate value for 2.5D shapes.
    static const double DEFAULT_Z_COORDINATE;
    //! UI scaling factor.
    static const double UI_SCALE_FACTOR;
    //! Default snapping tolerance for distances.
    static const double DEFAULT_SNAP_TOLERANCE;
    //! Default snapping tolerance units.
    static const VlmTolerance::UnitType DEFAULT_SNAP_UNITS;
};

// Module-level constants.
const int USER_CRS_START_ID = 100000;
const long GEOCRS_ID = 3452;
const long GEOSRID = 4326;
const long GEO_EPSG_CRS_ID = 4326;
const double DEFAULT_LINE_WIDTH = 0.26;
const double DEFAULT_POINT_SIZE = 2.0;
const double DEFAULT_SEGMENT_EPSILON = 1e-8;

//! PROJ definition of the geographic WGS 84 reference system.
extern VELM_CORE_EXPORT const QString GEOPROJ4;
//! WKT definition of the geographic WGS 84 reference system.
extern VELM_CORE_EXPORT const QString GEOWKT;
//! Authority identifier of the geographic WGS 84 reference system.
extern VELM_CORE_EXPORT const QString GEO_EPSG_CRS_AUTHID;
//! Name of the "no reference system" choice.
extern VELM_CORE_EXPORT const QString GEO_NONE;
//! Default list of map scales.
extern VELM_CORE_EXPORT const QString PROJECT_SCALES;

/**
 * Returns the virtual file system prefix (such as "/vsizip/") that reads \a path,
 * or an empty string when the path needs none.
 */
VELM_CORE_EXPORT QString vlmVsiPrefix( const QString &path );

//! Returns whether \a lhs is greater than \a rhs (see vlmVariantLessThan()).
VELM_CORE_EXPORT bool vlmVariantGreaterThan( const QVariant &lhs, const QVariant &rhs );
//! Returns whether \a lhs is less than \a rhs. Invalid < NULL < Values.
VELM_CORE_EXPORT bool vlmVariantLessThan( const QVariant &lhs, const QVariant &rhs );
//! Returns whether two variants are equal; NULL values are treated as equal.
VELM_CORE_EXPORT bool vlmVariantEqual( const QVariant &lhs, const QVariant &rhs );

//! Converts a string to a qlonglong, allowing incorrect numbers of digits between thousand separators.
VELM_CORE_EXPORT qlonglong vlmPermissiveToLongLong( QString string, bool &ok );
//! Converts a string to an integer, allowing incorrect numbers of digits between thousand separators.
VELM_CORE_EXPORT int vlmPermissiveToInt( QString string, bool &ok );
//! Converts a string to a double, allowing incorrect numbers of digits between thousand separators.
VELM_CORE_EXPORT double vlmPermissiveToDouble( QString string, bool &ok );

//! Hash for QVariant.
VELM_CORE_EXPORT uint qHash( const QVariant &variant );

/**
 * Compares two WKT strings with some tolerance: the texts must have the same structure and
 * each pair of numbers must differ by no more than \a tolerance.
 */
inline bool compareWkt( const QString &a, const QString &b, double tolerance = 0.000001 )
{
  static const QRegularExpression re( QStringLiteral( "-?\\d+(?:\\.\\d+)?(?:[eE]\\d+)?" ) );

  QString a0( a ), b0( b );
  a0.replace( re, QStringLiteral( "#" ) );
  b0.replace( re, QStringLiteral( "#" ) );
  if ( a0 != b0 )
    return false;

  auto numbers = []( const QString & text )
  {
    QList<double> values;
    QRegularExpressionMatchIterator it = re.globalMatch( text );
    while ( it.hasNext() )
      values << it.next().captured( 0 ).toDouble(); // 0 when it does not convert
    return values;
  };
  const QList<double> al = numbers( a );
  const QList<double> bl = numbers( b );
  if ( al.size() != bl.size() )
    return false;

  for ( int i = 0; i < al.size(); ++i )
  {
    const double d = al.at( i ) - bl.at( i );
    if ( !( d > -tolerance && d <= tolerance ) )
      return false;
  }
  return true;
}

/**
 * Returns \a number rounded (as close as possible) to \a places decimal places, halves away
 * from zero (2.5 gives 3, -2.5 gives -3, -2.6 gives -3).
 */
inline double vlmRound( double number, double places )
{
  const double scale = std::pow( 10.0, places );
  return std::round( number * scale ) / scale;
}

//! Compares two doubles using the given number of significant digits.
inline bool vlmDoubleNearSig( double a, double b, int significantDigits = 10 )
{
  int aexp, bexp;
  const double ar = std::frexp( a, &aexp );
  const double br = std::frexp( b, &bexp );
  if ( aexp != bexp )
    return false;
  const double scale = std::pow( 10.0, significantDigits );
  return std::round( ar * scale ) == std::round( br * scale );
}

//! Compares two floats, allowing a difference of up to \a epsilon.
inline bool vlmFloatNear( float a, float b, float epsilon = 4 * FLT_EPSILON )
{
  const float diff = a - b;
  return diff > -epsilon && diff <= epsilon;
}

//! Compares two doubles, allowing a difference of up to \a epsilon.
inline bool vlmDoubleNear( double a, double b, double epsilon = 4 * DBL_EPSILON )
{
  const double diff = a - b;
  return diff > -epsilon && diff <= epsilon;
}

/**
 * Returns a string representation of a double with \a precision decimals, trailing zeros
 * (and a trailing decimal point) removed. A value that rounds to zero is shown as "0".
 */
inline QString vlmDoubleToString( double a, int precision = 17 )
{
  // Beyond this many decimals every double's expansion is exact and only zeros follow,
  // which are stripped anyway.
  if ( precision > 1100 )
    precision = 1100;
  QString str;
  if ( precision != 0 )
  {
    str = QString::number( a, 'f', precision );
    if ( str.contains( QLatin1Char( '.' ) ) )
    {
      int idx = str.length() - 1;
      while ( str.at( idx ) == QLatin1Char( '0' ) && idx > 1 )
        idx--;
      if ( idx < str.length() - 1 )
        str.truncate( str.at( idx ) == QLatin1Char( '.' ) ? idx : idx + 1 );
    }
  }
  else
  {
    str = QString::number( a, 'f', 0 );
  }
  if ( str == QLatin1String( "-0" ) )
    return QStringLiteral( "0" );
  return str;
}

#endif // VELM_H
