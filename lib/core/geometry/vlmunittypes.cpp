/*
 * Names, parses, converts and formats units of distance, area, angle, rendering and layout,
 * without keeping any state. Two kinds of text exist side by side: fixed codes, written by
 * encodeUnit() and read by the decode functions, and translated names and symbols for display.
 * Conversion goes through one base unit per kind (metre, square metre, degree), so a factor is the
 * quotient of two table values. For display, scaledDistance() or scaledArea() first picks a
 * readable unit, then the format functions add the number in the user's locale and the symbol.
 */
#include "vlmunittypes.h"
#include "vlmnumberformat_p.h"

#include <QCoreApplication>

#include <cmath>

namespace
{
  // metres per unit
  double metersPer( VlmUnitTypes::DistanceUnit unit )
  {
    switch ( unit )
    {
      case VlmUnitTypes::DistanceMeters: return 1.0;
      case VlmUnitTypes::DistanceKilometers: return 1000.0;
      case VlmUnitTypes::DistanceFeet: return 0.3048;
      case VlmUnitTypes::DistanceNauticalMiles: return 1852.0;
      case VlmUnitTypes::DistanceYards: return 0.9144;
      case VlmUnitTypes::DistanceMiles: return 1609.344;
      // one degree of longitude at the equator of WGS 84
      case VlmUnitTypes::DistanceDegrees: return 6378137.0 * M_PI / 180.0;
      case VlmUnitTypes::DistanceCentimeters: return 0.01;
      case VlmUnitTypes::DistanceMillimeters: return 0.001;
      case VlmUnitTypes::DistanceUnknownUnit: break;
    }
    // Reached for the unknown unit, which thus acts as a factor of 1 and leaves values unchanged.
    return 1.0;
  }

  // square metres per unit
  double squareMetersPer( VlmUnitTypes::AreaUnit unit )
  {
    switch ( unit )
    {
      case VlmUnitTypes::AreaSquareMeters: return 1.0;
      case VlmUnitTypes::AreaSquareKilometers: return 1e6;
      case VlmUnitTypes::AreaSquareFeet: return 0.3048 * 0.3048;
      case VlmUnitTypes::AreaSquareYards: return 0.9144 * 0.9144;
      case VlmUnitTypes::AreaSquareMiles: return 1609.344 * 1609.344;
      case VlmUnitTypes::AreaHectares: return 10000.0;
      // The international acre: 43560 square feet of 0.3048 * 0.3048 square metres.
      case VlmUnitTypes::AreaAcres: return 4046.8564224;
      case VlmUnitTypes::AreaSquareNauticalMiles: return 1852.0 * 1852.0;
      // Squares the equatorial degree, about 111319.5 m, giving roughly 1.24e10 square metres.
      // Away from the equator a degree of longitude is shorter, so this is an approximation.
      case VlmUnitTypes::AreaSquareDegrees: return metersPer( VlmUnitTypes::DistanceDegrees ) * metersPer( VlmUnitTypes::DistanceDegrees );
      case VlmUnitTypes::AreaSquareCentimeters: return 1e-4;
      case VlmUnitTypes::AreaSquareMillimeters: return 1e-6;
      case VlmUnitTypes::AreaUnknownUnit: break;
    }
    return 1.0;
  }

  // Degrees per unit. A full turn has 400 gon, hence 360 / 400 = 0.9.
  double degreesPer( VlmUnitTypes::AngleUnit unit )
  {
    switch ( unit )
    {
      case VlmUnitTypes::AngleDegrees: return 1.0;
      case VlmUnitTypes::AngleRadians: return 180.0 / M_PI;
      case VlmUnitTypes::AngleGon: return 0.9;
      case VlmUnitTypes::AngleMinutesOfArc: return 1.0 / 60.0;
      case VlmUnitTypes::AngleSecondsOfArc: return 1.0 / 3600.0;
      case VlmUnitTypes::AngleTurn: return 360.0;
      case VlmUnitTypes::AngleUnknownUnit: break;
    }
    return 1.0;
  }

  // Looks the text up in the "VlmUnitTypes" translation context. Without a matching translation Qt
  // returns the source text itself.
  QString tr( const char *text )
  {
    return QCoreApplication::translate( "VlmUnitTypes", text );
  }

  // Finds a code by its position in the table, ignoring case and surrounding blanks, so " KM "
  // reads as "km". The position is cast straight to the enumerator. With no match, the fallback
  // passed by the caller is returned and ok set to false; ok may be null.
  template<typename E, int N>
  E decode( const QString &string, const char *const ( &codes )[N], E unknown, bool *ok )
  {
    const QString normalized = string.trimmed().toLower();
    for ( int i = 0; i < N; ++i )
    {
      if ( normalized == QString::fromLatin1( codes[i] ).toLower() )
      {
        if ( ok )
          *ok = true;
        return static_cast<E>( i );
      }
    }
    if ( ok )
      *ok = false;
    return unknown;
  }

  // The position of a code in these tables is the numeric value of its enumerator, for reading and
  // writing alike. Reordering the enum or inserting into it without the same change here would
  // silently give codes to the wrong units. The "<unknown>" entries are ordinary codes: decoding
  // that text succeeds with ok true.
  const char *const DISTANCE_CODES[] = { "meters", "km", "feet", "nautical miles", "yards", "mi", "degrees", "cm", "mm", "<unknown>" };
  const char *const AREA_CODES[] = { "m2", "km2", "ft2", "y2", "mi2", "ha", "ac", "nm2", "deg2", "cm2", "mm2", "<unknown>" };
  const char *const ANGLE_CODES[] = { "degrees", "radians", "gon", "moa", "soa", "tr", "<unknown>" };
  // "<unknown>" stands before the last entry here, since the position has to follow the enumerator
  // values.
  const char *const RENDER_CODES[] = { "MM", "MapUnit", "Pixel", "Percentage", "Point", "Inch", "<unknown>", "MetersInMapUnits" };
  // This table has no entry for an unknown unit, so decodeLayoutUnit() needs a real unit as its
  // fallback.
  const char *const LAYOUT_CODES[] = { "mm", "cm", "m", "in", "ft", "pt", "pi", "px" };

  template<int N>
  QString encode( int unit, const char *const ( &codes )[N] )
  {
    // Guards the table against values cast from integers outside the enum; these give a null
    // string.
    if ( unit < 0 || unit >= N )
      return QString();
    return QString::fromLatin1( codes[unit] );
  }
}

QString VlmUnitTypes::encodeUnit( DistanceUnit unit ) { return encode( unit, DISTANCE_CODES ); }
QString VlmUnitTypes::encodeUnit( AreaUnit unit ) { return encode( unit, AREA_CODES ); }
QString VlmUnitTypes::encodeUnit( AngleUnit unit ) { return encode( unit, ANGLE_CODES ); }
QString VlmUnitTypes::encodeUnit( RenderUnit unit ) { return encode( unit, RENDER_CODES ); }
QString VlmUnitTypes::encodeUnit( LayoutUnit unit ) { return encode( unit, LAYOUT_CODES ); }

VlmUnitTypes::DistanceUnit VlmUnitTypes::decodeDistanceUnit( const QString &string, bool *ok )
{
  return decode( string, DISTANCE_CODES, DistanceUnknownUnit, ok );
}

VlmUnitTypes::AreaUnit VlmUnitTypes::decodeAreaUnit( const QString &string, bool *ok )
{
  return decode( string, AREA_CODES, AreaUnknownUnit, ok );
}

VlmUnitTypes::AngleUnit VlmUnitTypes::decodeAngleUnit( const QString &string, bool *ok )
{
  return decode( string, ANGLE_CODES, AngleUnknownUnit, ok );
}

VlmUnitTypes::RenderUnit VlmUnitTypes::decodeRenderUnit( const QString &string, bool *ok )
{
  return decode( string, RENDER_CODES, RenderUnknownUnit, ok );
}

// Unrecognised text gives millimetres, the same value as a valid "mm"; ok is what tells the two
// apart.
VlmUnitTypes::LayoutUnit VlmUnitTypes::decodeLayoutUnit( const QString &string, bool *ok )
{
  return decode( string, LAYOUT_CODES, LayoutMillimeters, ok );
}

// Display name in the current translation, so the result varies with the language and is unsuited
// to storage; encodeUnit() gives the stable code. The switch has no default, which lets compilers
// warn when a new enumerator is not handled.
QString VlmUnitTypes::toString( DistanceUnit unit )
{
  switch ( unit )
  {
    case DistanceMeters: return tr( "meters" );
    case DistanceKilometers: return tr( "kilometers" );
    case DistanceFeet: return tr( "feet" );
    case DistanceNauticalMiles: return tr( "nautical miles" );
    case DistanceYards: return tr( "yards" );
    case DistanceMiles: return tr( "miles" );
    case DistanceDegrees: return tr( "degrees" );
    case DistanceCentimeters: return tr( "centimeters" );
    case DistanceMillimeters: return tr( "millimeters" );
    case DistanceUnknownUnit: break;
  }
  return tr( "<unknown>" );
}

QString VlmUnitTypes::toString( AreaUnit unit )
{
  switch ( unit )
  {
    case AreaSquareMeters: return tr( "square meters" );
    case AreaSquareKilometers: return tr( "square kilometers" );
    case AreaSquareFeet: return tr( "square feet" );
    case AreaSquareYards: return tr( "square yards" );
    case AreaSquareMiles: return tr( "square miles" );
    case AreaHectares: return tr( "hectares" );
    case AreaAcres: return tr( "acres" );
    case AreaSquareNauticalMiles: return tr( "square nautical miles" );
    case AreaSquareDegrees: return tr( "square degrees" );
    case AreaSquareCentimeters: return tr( "square centimeters" );
    case AreaSquareMillimeters: return tr( "square millimeters" );
    case AreaUnknownUnit: break;
  }
  return tr( "<unknown>" );
}

QString VlmUnitTypes::toString( AngleUnit unit )
{
  switch ( unit )
  {
    case AngleDegrees: return tr( "degrees" );
    case AngleRadians: return tr( "radians" );
    case AngleGon: return tr( "gon" );
    case AngleMinutesOfArc: return tr( "minutes of arc" );
    case AngleSecondsOfArc: return tr( "seconds of arc" );
    case AngleTurn: return tr( "turns" );
    case AngleUnknownUnit: break;
  }
  return tr( "<unknown>" );
}

QString VlmUnitTypes::toString( RenderUnit unit )
{
  switch ( unit )
  {
    case RenderMillimeters: return tr( "millimeters" );
    case RenderMapUnits: return tr( "map units" );
    case RenderPixels: return tr( "pixels" );
    case RenderPercentage: return tr( "percent" );
    case RenderPoints: return tr( "points" );
    case RenderInches: return tr( "inches" );
    case RenderMetersInMapUnits: return tr( "meters at scale" );
    case RenderUnknownUnit: break;
  }
  return tr( "<unknown>" );
}

QString VlmUnitTypes::toString( LayoutUnit unit )
{
  switch ( unit )
  {
    case LayoutMillimeters: return tr( "millimeters" );
    case LayoutCentimeters: return tr( "centimeters" );
    case LayoutMeters: return tr( "meters" );
    case LayoutInches: return tr( "inches" );
    case LayoutFeet: return tr( "feet" );
    case LayoutPoints: return tr( "points" );
    case LayoutPicas: return tr( "picas" );
    case LayoutPixels: return tr( "pixels" );
  }
  // Reached for values outside the listed enumerators, as there is no unknown layout unit.
  return tr( "<unknown>" );
}

// Inverse of toString(), not of encodeUnit(): it compares with the translated full names, so what
// it accepts depends on the current language, and "km" does not match "kilometers".
VlmUnitTypes::DistanceUnit VlmUnitTypes::stringToDistanceUnit( const QString &string, bool *ok )
{
  const QString normalized = string.trimmed().toLower();
  // Relies on the enumerators being consecutive, with the unknown unit last. That unit takes part
  // in the search, so its display name is recognised with ok true.
  for ( int i = DistanceMeters; i <= DistanceUnknownUnit; ++i )
  {
    if ( toString( static_cast<DistanceUnit>( i ) ).toLower() == normalized )
    {
      if ( ok )
        *ok = true;
      return static_cast<DistanceUnit>( i );
    }
  }
  if ( ok )
    *ok = false;
  return DistanceUnknownUnit;
}

VlmUnitTypes::AreaUnit VlmUnitTypes::stringToAreaUnit( const QString &string, bool *ok )
{
  const QString normalized = string.trimmed().toLower();
  // Works as in stringToDistanceUnit(): the range must run without gaps from square metres to the
  // unknown unit.
  for ( int i = AreaSquareMeters; i <= AreaUnknownUnit; ++i )
  {
    if ( toString( static_cast<AreaUnit>( i ) ).toLower() == normalized )
    {
      if ( ok )
        *ok = true;
      return static_cast<AreaUnit>( i );
    }
  }
  if ( ok )
    *ok = false;
  return AreaUnknownUnit;
}

QString VlmUnitTypes::toAbbreviatedString( DistanceUnit unit )
{
  switch ( unit )
  {
    case DistanceMeters: return tr( "m" );
    case DistanceKilometers: return tr( "km" );
    case DistanceFeet: return tr( "ft" );
    case DistanceNauticalMiles: return tr( "NM" );
    case DistanceYards: return tr( "yd" );
    case DistanceMiles: return tr( "mi" );
    case DistanceDegrees: return tr( "deg" );
    case DistanceCentimeters: return tr( "cm" );
    case DistanceMillimeters: return tr( "mm" );
    case DistanceUnknownUnit: break;
  }
  // The empty string is a signal to formatDistance(), which then prints the number without a unit.
  // formatArea() treats the area symbols the same way.
  return QString();
}

QString VlmUnitTypes::toAbbreviatedString( AreaUnit unit )
{
  switch ( unit )
  {
    case AreaSquareMeters: return tr( "m²" );
    case AreaSquareKilometers: return tr( "km²" );
    case AreaSquareFeet: return tr( "ft²" );
    case AreaSquareYards: return tr( "yd²" );
    case AreaSquareMiles: return tr( "mi²" );
    case AreaHectares: return tr( "ha" );
    case AreaAcres: return tr( "ac" );
    case AreaSquareNauticalMiles: return tr( "NM²" );
    case AreaSquareDegrees: return tr( "deg²" );
    case AreaSquareCentimeters: return tr( "cm²" );
    case AreaSquareMillimeters: return tr( "mm²" );
    case AreaUnknownUnit: break;
  }
  return QString();
}

QString VlmUnitTypes::toAbbreviatedString( LayoutUnit unit )
{
  switch ( unit )
  {
    case LayoutMillimeters: return tr( "mm" );
    case LayoutCentimeters: return tr( "cm" );
    case LayoutMeters: return tr( "m" );
    case LayoutInches: return tr( "in" );
    case LayoutFeet: return tr( "ft" );
    case LayoutPoints: return tr( "pt" );
    // The symbol shown differs from the stored code, which is "pi" for picas; the two are not
    // interchangeable.
    case LayoutPicas: return tr( "pica" );
    case LayoutPixels: return tr( "px" );
  }
  return QString();
}

VlmUnitTypes::DistanceUnitType VlmUnitTypes::unitType( DistanceUnit unit )
{
  if ( unit == DistanceDegrees )
    return Geographic;
  if ( unit == DistanceUnknownUnit )
    return UnknownType;
  return Standard;
}

VlmUnitTypes::DistanceUnitType VlmUnitTypes::unitType( AreaUnit unit )
{
  if ( unit == AreaSquareDegrees )
    return Geographic;
  if ( unit == AreaUnknownUnit )
    return UnknownType;
  return Standard;
}

VlmUnitTypes::LayoutUnitType VlmUnitTypes::unitType( LayoutUnit units )
{
  // Pixels are the one screen unit; any other value counts as a paper unit.
  return units == LayoutPixels ? LayoutScreenUnits : LayoutPaperUnits;
}

// Pairs a length unit with its square. Hectares and acres are never returned, as no distance unit
// squares to them.
VlmUnitTypes::AreaUnit VlmUnitTypes::distanceToAreaUnit( DistanceUnit distanceUnit )
{
  switch ( distanceUnit )
  {
    case DistanceMeters: return AreaSquareMeters;
    case DistanceKilometers: return AreaSquareKilometers;
    case DistanceFeet: return AreaSquareFeet;
    case DistanceNauticalMiles: return AreaSquareNauticalMiles;
    case DistanceYards: return AreaSquareYards;
    case DistanceMiles: return AreaSquareMiles;
    case DistanceDegrees: return AreaSquareDegrees;
    case DistanceCentimeters: return AreaSquareCentimeters;
    case DistanceMillimeters: return AreaSquareMillimeters;
    case DistanceUnknownUnit: break;
  }
  return AreaUnknownUnit;
}

// Multiply a value in fromUnit by the result to get toUnit: kilometres to metres is 1000 / 1 =
// 1000. Degrees use the length at the equator, so 1 degree becomes about 111319.5 m.
double VlmUnitTypes::fromUnitToUnitFactor( DistanceUnit fromUnit, DistanceUnit toUnit )
{
  // Equal units return exactly 1 without a division. An unknown unit on either side also gives 1,
  // so a caller cannot tell from the factor that no conversion took place.
  if ( fromUnit == toUnit || fromUnit == DistanceUnknownUnit || toUnit == DistanceUnknownUnit )
    return 1.0;
  return metersPer( fromUnit ) / metersPer( toUnit );
}

// Same scheme with square metres as the base: hectares to acres is 10000 / 4046.8564224, about
// 2.471.
double VlmUnitTypes::fromUnitToUnitFactor( AreaUnit fromUnit, AreaUnit toUnit )
{
  if ( fromUnit == toUnit || fromUnit == AreaUnknownUnit || toUnit == AreaUnknownUnit )
    return 1.0;
  return squareMetersPer( fromUnit ) / squareMetersPer( toUnit );
}

// Same scheme with degrees as the base: turns to gon is 360 / 0.9 = 400.
double VlmUnitTypes::fromUnitToUnitFactor( AngleUnit fromUnit, AngleUnit toUnit )
{
  if ( fromUnit == toUnit || fromUnit == AngleUnknownUnit || toUnit == AngleUnknownUnit )
    return 1.0;
  return degreesPer( fromUnit ) / degreesPer( toUnit );
}

// Only adds a suffix: the angle must already be in the given unit, as nothing is converted or
// brought into the range of one turn.
QString VlmUnitTypes::formatAngle( double angle, int decimals, AngleUnit unit )
{
  QString suffix;
  switch ( unit )
  {
    case AngleDegrees: suffix = QStringLiteral( "°" ); break;
    case AngleRadians: suffix = QStringLiteral( " rad" ); break;
    case AngleGon: suffix = QStringLiteral( " gon" ); break;
    case AngleMinutesOfArc: suffix = QStringLiteral( "′" ); break;
    case AngleSecondsOfArc: suffix = QStringLiteral( "″" ); break;
    case AngleTurn: suffix = QStringLiteral( " tr" ); break;
    case AngleUnknownUnit: break;
  }
  // %L1 formats the number by the default locale, with its decimal point and group separators. In
  // an English locale 1.5 radians with two decimals reads "1.50 rad".
  return QStringLiteral( "%L1%2" ).arg( angle, 0, 'f', VlmNumberFormat::clampDecimals( decimals ) ).arg( suffix );
}

// Picks a unit in which the value is easy to read and returns value and unit together, so that
// callers never pair a scaled number with the old unit.
VlmUnitTypes::DistanceValue VlmUnitTypes::scaledDistance( double distance, DistanceUnit unit, int decimals, bool keepBaseUnit )
{
  DistanceValue result;
  result.value = distance;
  result.unit = unit;
  // NaN and infinity keep their unit, since no threshold applies to them.
  if ( keepBaseUnit || !std::isfinite( distance ) )
    return result;

  // Thresholds look at the size alone, while the results use the signed distance: -1500 m becomes
  // -1.5 km. The a > 0 tests below keep zero in its own unit.
  const double a = std::fabs( distance );
  // The smallest step that the requested decimals can show, for example 0.01 for two. Metres turn
  // into millimetres only if the result reaches it: 0.005 m with no decimals is 5 mm, and 5 >= 1.
  const double smallest = std::pow( 10.0, -VlmNumberFormat::clampDecimals( decimals ) );
  switch ( unit )
  {
    case DistanceMeters:
      if ( a >= 1000.0 )
        result = { distance / 1000.0, DistanceKilometers };
      else if ( a > 0 && a < 0.01 && a * 1000.0 >= smallest )
        result = { distance * 1000.0, DistanceMillimeters };
      else if ( a > 0 && a < 1.0 )
        result = { distance * 100.0, DistanceCentimeters };
      break;
    // Goes down one step to metres and stops there: 0.5 km gives 500 m, and 0.0005 km gives 0.5 m,
    // not centimetres.
    case DistanceKilometers:
      if ( a > 0 && a < 1.0 )
        result = { distance * 1000.0, DistanceMeters };
      break;
    // A mile has 5280 feet or 1760 yards, which agrees with the factors in metersPer(). Miles
    // below 1 go back to feet, also when the value began as yards.
    case DistanceFeet:
      if ( a >= 5280.0 )
        result = { distance / 5280.0, DistanceMiles };
      break;
    case DistanceYards:
      if ( a >= 1760.0 )
        result = { distance / 1760.0, DistanceMiles };
      break;
    case DistanceMiles:
      if ( a > 0 && a < 1.0 )
        result = { distance * 5280.0, DistanceFeet };
      break;
    // From 1 m upwards the value is handed to the metre rules, which may raise it further: 250000
    // cm becomes 2500 m and then 2.5 km. The metre case does not call back, so the recursion ends.
    case DistanceCentimeters:
      if ( a >= 100.0 )
        return scaledDistance( distance / 100.0, DistanceMeters, decimals, false );
      break;
    // From 10 mm the metre rules decide: 25 mm is 0.025 m, which comes back as 2.5 cm, while 2000
    // mm becomes 2 m.
    case DistanceMillimeters:
      if ( a >= 10.0 )
        return scaledDistance( distance / 1000.0, DistanceMeters, decimals, false );
      break;
    // These units have no larger or smaller partner here and pass through unchanged.
    case DistanceNauticalMiles:
    case DistanceDegrees:
    case DistanceUnknownUnit:
      break;
  }
  return result;
}

// Area counterpart of scaledDistance(), with the same handling of sign, zero and non-finite
// values. The choice of unit depends on the size of the area alone.
VlmUnitTypes::AreaValue VlmUnitTypes::scaledArea( double area, AreaUnit unit, int decimals, bool keepBaseUnit )
{
  Q_UNUSED( decimals )
  AreaValue result;
  result.value = area;
  result.unit = unit;
  if ( keepBaseUnit || !std::isfinite( area ) )
    return result;

  const double a = std::fabs( area );
  switch ( unit )
  {
    // The larger limit is tested first, otherwise every area above 1 km² would end as hectares.
    // 25000 m² gives 2.5 ha and 2500000 m² gives 2.5 km².
    case AreaSquareMeters:
      if ( a >= 1e6 )
        result = { area / 1e6, AreaSquareKilometers };
      else if ( a >= 10000.0 )
        result = { area / 10000.0, AreaHectares };
      break;
    // 0.01 km² equals 10000 m², or one hectare. Smaller areas go to square metres: 0.005 km² is
    // 5000 m².
    case AreaSquareKilometers:
      if ( a > 0 && a < 0.01 )
        result = { area * 1e6, AreaSquareMeters };
      break;
    // The limit is one square mile, 5280 * 5280 = 27878400 square feet; for yards it is 1760 *
    // 1760 = 3097600.
    case AreaSquareFeet:
      if ( a >= 5280.0 * 5280.0 )
        result = { area / ( 5280.0 * 5280.0 ), AreaSquareMiles };
      break;
    case AreaSquareYards:
      if ( a >= 1760.0 * 1760.0 )
        result = { area / ( 1760.0 * 1760.0 ), AreaSquareMiles };
      break;
    case AreaHectares:
      if ( a >= 100.0 )
        result = { area / 100.0, AreaSquareKilometers };
      break;
    case AreaSquareCentimeters:
      if ( a >= 10000.0 )
        return scaledArea( area / 10000.0, AreaSquareMeters, decimals, false );
      break;
    // Climbs by way of square centimetres, whose own case may pass the value on: 5000000 mm² is
    // 50000 cm², which becomes 5 m².
    case AreaSquareMillimeters:
      if ( a >= 100.0 )
        return scaledArea( area / 100.0, AreaSquareCentimeters, decimals, false );
      break;
    // Acres, square miles, square nautical miles, square degrees and the unknown unit keep the
    // value as given.
    default:
      break;
  }
  return result;
}

// Scales first, then rounds for display, so the decimals apply to the unit finally shown: 1500 m
// with two decimals is "1.50 km" in an English locale. With keepBaseUnit the given unit stays.
QString VlmUnitTypes::formatDistance( double distance, int decimals, DistanceUnit unit, bool keepBaseUnit )
{
  const DistanceValue v = scaledDistance( distance, unit, decimals, keepBaseUnit );
  const QString abbreviation = toAbbreviatedString( v.unit );
  const QString number = QStringLiteral( "%L1" ).arg( v.value, 0, 'f', VlmNumberFormat::clampDecimals( decimals ) );
  if ( abbreviation.isEmpty() )
    return number;
  // Degrees get a fixed suffix that, unlike the other symbols, is not translated.
  if ( v.unit == DistanceDegrees )
    return number + QStringLiteral( " deg" );
  return number + QLatin1Char( ' ' ) + abbreviation;
}

// Follows the steps of formatDistance(): 25000 m² with one decimal reads "2.5 ha" in an English
// locale, and an unknown unit leaves the bare number.
QString VlmUnitTypes::formatArea( double area, int decimals, AreaUnit unit, bool keepBaseUnit )
{
  const AreaValue v = scaledArea( area, unit, decimals, keepBaseUnit );
  const QString abbreviation = toAbbreviatedString( v.unit );
  const QString number = QStringLiteral( "%L1" ).arg( v.value, 0, 'f', VlmNumberFormat::clampDecimals( decimals ) );
  if ( abbreviation.isEmpty() )
    return number;
  return number + QLatin1Char( ' ' ) + abbreviation;
}
