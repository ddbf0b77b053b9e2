#ifndef VLMUNITTYPES_H
#define VLMUNITTYPES_H

#include "velm_core.h"

#include <QObject>
#include <QString>

/**
 * Units of distances, areas, angles, rendering and layouts: encoding to stable strings
 * and back, display strings, conversion factors and formatting of values.
 */
class VELM_CORE_EXPORT VlmUnitTypes
{
    Q_GADGET

  public:
    //! Systems of measurement.
    enum SystemOfMeasurement
    {
      UnknownSystem = 0,
      MetricSystem,
      ImperialSystem,
      USCSSystem
    };

    //! Kinds of distance units.
    enum DistanceUnitType
    {
      Standard = 0,
      Geographic,
      UnknownType
    };

    //! Units of distance.
    enum DistanceUnit
    {
      DistanceMeters = 0,
      DistanceKilometers,
      DistanceFeet,
      DistanceNauticalMiles,
      DistanceYards,
      DistanceMiles,
      DistanceDegrees,
      DistanceCentimeters,
      DistanceMillimeters,
      DistanceUnknownUnit,
    };
    Q_ENUM( DistanceUnit )

    //! Units of area.
    enum AreaUnit
    {
      AreaSquareMeters = 0,
      AreaSquareKilometers,
      AreaSquareFeet,
      AreaSquareYards,
      AreaSquareMiles,
      AreaHectares,
      AreaAcres,
      AreaSquareNauticalMiles,
      AreaSquareDegrees,
      AreaSquareCentimeters,
      AreaSquareMillimeters,
      AreaUnknownUnit,
    };
    Q_ENUM( AreaUnit )

    //! Units of angle.
    enum AngleUnit
    {
      AngleDegrees = 0,
      AngleRadians,
      AngleGon,
      AngleMinutesOfArc,
      AngleSecondsOfArc,
      AngleTurn,
      AngleUnknownUnit,
    };
    Q_ENUM( AngleUnit )

    //! Units of rendered sizes.
    enum RenderUnit
    {
      RenderMillimeters = 0,
      RenderMapUnits,
      RenderPixels,
      RenderPercentage,
      RenderPoints,
      RenderInches,
      RenderUnknownUnit,
      RenderMetersInMapUnits,
    };
    Q_ENUM( RenderUnit )

    //! Units of layout sizes.
    enum LayoutUnit
    {
      LayoutMillimeters = 0,
      LayoutCentimeters,
      LayoutMeters,
      LayoutInches,
      LayoutFeet,
      LayoutPoints,
      LayoutPicas,
      LayoutPixels
    };
    Q_ENUM( LayoutUnit )

    //! Kinds of layout units.
    enum LayoutUnitType
    {
      LayoutPaperUnits = 0,
      LayoutScreenUnits
    };

    //! A distance with its unit.
    struct DistanceValue
    {
      double value = 0.0;
      VlmUnitTypes::DistanceUnit unit = VlmUnitTypes::DistanceMeters;
    };

    //! An area with its unit.
    struct AreaValue
    {
      double value = 0.0;
      VlmUnitTypes::AreaUnit unit = VlmUnitTypes::AreaSquareMeters;
    };

    static QString encodeUnit( VlmUnitTypes::DistanceUnit unit );
    static QString encodeUnit( VlmUnitTypes::AreaUnit unit );
    static QString encodeUnit( VlmUnitTypes::AngleUnit unit );
    static QString encodeUnit( VlmUnitTypes::RenderUnit unit );
    static QString encodeUnit( VlmUnitTypes::LayoutUnit unit );

    //! Decodes an encoded distance unit; \a ok tells whether it was recognised.
    static VlmUnitTypes::DistanceUnit decodeDistanceUnit( const QString &string, bool *ok = nullptr );
    static VlmUnitTypes::AreaUnit decodeAreaUnit( const QString &string, bool *ok = nullptr );
    static VlmUnitTypes::AngleUnit decodeAngleUnit( const QString &string, bool *ok = nullptr );
    static VlmUnitTypes::RenderUnit decodeRenderUnit( const QString &string, bool *ok = nullptr );
    static VlmUnitTypes::LayoutUnit decodeLayoutUnit( const QString &string, bool *ok = nullptr );

    //! Unit of a display string (as toString() gives it).
    static VlmUnitTypes::DistanceUnit stringToDistanceUnit( const QString &string, bool *ok = nullptr );
    static VlmUnitTypes::AreaUnit stringToAreaUnit( const QString &string, bool *ok = nullptr );

    static QString toString( VlmUnitTypes::DistanceUnit unit );
    static QString toString( VlmUnitTypes::AreaUnit unit );
    static QString toString( VlmUnitTypes::AngleUnit unit );
    static QString toString( VlmUnitTypes::RenderUnit unit );
    static QString toString( VlmUnitTypes::LayoutUnit unit );

    static QString toAbbreviatedString( VlmUnitTypes::DistanceUnit unit );
    static QString toAbbreviatedString( VlmUnitTypes::AreaUnit unit );
    static QString toAbbreviatedString( VlmUnitTypes::LayoutUnit unit );

    static VlmUnitTypes::DistanceUnitType unitType( VlmUnitTypes::DistanceUnit unit );
    static VlmUnitTypes::DistanceUnitType unitType( VlmUnitTypes::AreaUnit unit );
    static VlmUnitTypes::LayoutUnitType unitType( VlmUnitTypes::LayoutUnit units );

    //! The area unit that squares \a distanceUnit.
    static VlmUnitTypes::AreaUnit distanceToAreaUnit( VlmUnitTypes::DistanceUnit distanceUnit );

    //! Factor that converts a value in \a fromUnit to \a toUnit (1 for an unknown unit).
    static double fromUnitToUnitFactor( VlmUnitTypes::DistanceUnit fromUnit, VlmUnitTypes::DistanceUnit toUnit );
    static double fromUnitToUnitFactor( VlmUnitTypes::AreaUnit fromUnit, VlmUnitTypes::AreaUnit toUnit );
    static double fromUnitToUnitFactor( VlmUnitTypes::AngleUnit fromUnit, VlmUnitTypes::AngleUnit toUnit );

    static QString formatAngle( double angle, int decimals, VlmUnitTypes::AngleUnit unit );

    /**
     * The distance rescaled to a unit that reads well (metres to kilometres or centimetres,
     * feet to miles ...), unless \a keepBaseUnit is true.
     */
    static VlmUnitTypes::DistanceValue scaledDistance( double distance, VlmUnitTypes::DistanceUnit unit, int decimals, bool keepBaseUnit = false );
    static VlmUnitTypes::AreaValue scaledArea( double area, VlmUnitTypes::AreaUnit unit, int decimals, bool keepBaseUnit = false );

    //! "value unit" text of a distance, rescaled as scaledDistance() does.
    static QString formatDistance( double distance, int decimals, VlmUnitTypes::DistanceUnit unit, bool keepBaseUnit = false );
    static QString formatArea( double area, int decimals, VlmUnitTypes::AreaUnit unit, bool keepBaseUnit = false );
};

#endif // VLMUNITTYPES_H
