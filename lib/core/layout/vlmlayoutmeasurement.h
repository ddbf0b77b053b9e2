#ifndef VLMLAYOUTMEASUREMENT_H
#define VLMLAYOUTMEASUREMENT_H

#include "velm_core.h"
#include "vlmunittypes.h"

#include <QString>

/**
 * A length with a layout unit. Setting the unit never converts the stored length; the
 * measurement converter and the layout convert between units.
 */
class VELM_CORE_EXPORT VlmLayoutMeasurement
{
  public:
    explicit VlmLayoutMeasurement( double length, VlmUnitTypes::LayoutUnit units = VlmUnitTypes::LayoutMillimeters );

    double length() const { return mLength; }
    void setLength( double length ) { mLength = length; }

    VlmUnitTypes::LayoutUnit units() const { return mUnits; }
    void setUnits( VlmUnitTypes::LayoutUnit units ) { mUnits = units; }

    //! The measurement as a string: "length,unit" (for instance "5,mm").
    QString encodeMeasurement() const;

    //! Decodes a string written by encodeMeasurement(); a malformed string gives 0 mm.
    static VlmLayoutMeasurement decodeMeasurement( const QString &string );

    //! Equal when the units match and the lengths are equal within a small tolerance.
    bool operator==( const VlmLayoutMeasurement &other ) const;
    bool operator!=( const VlmLayoutMeasurement &other ) const;

    VlmLayoutMeasurement operator+( double v ) const;
    VlmLayoutMeasurement operator+=( double v );
    VlmLayoutMeasurement operator-( double v ) const;
    VlmLayoutMeasurement operator-=( double v );
    VlmLayoutMeasurement operator*( double v ) const;
    VlmLayoutMeasurement operator*=( double v );
    VlmLayoutMeasurement operator/( double v ) const;
    VlmLayoutMeasurement operator/=( double v );

  private:
    double mLength = 0.0;
    VlmUnitTypes::LayoutUnit mUnits = VlmUnitTypes::LayoutMillimeters;
};

#endif // VLMLAYOUTMEASUREMENT_H
