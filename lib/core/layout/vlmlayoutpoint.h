#ifndef VLMLAYOUTPOINT_H
#define VLMLAYOUTPOINT_H

#include "velm_core.h"
#include "vlmunittypes.h"

#include <QPointF>
#include <QString>

/**
 * A position with a layout unit for both coordinates. It is deliberately not a QPointF:
 * adding points in different units would suggest an automatic conversion, so points offer
 * no addition or subtraction.
 */
class VELM_CORE_EXPORT VlmLayoutPoint
{
  public:
    VlmLayoutPoint( double x, double y, VlmUnitTypes::LayoutUnit units = VlmUnitTypes::LayoutMillimeters );
    explicit VlmLayoutPoint( QPointF point, VlmUnitTypes::LayoutUnit units = VlmUnitTypes::LayoutMillimeters );
    //! An empty point (both coordinates 0) in \a units.
    explicit VlmLayoutPoint( VlmUnitTypes::LayoutUnit units = VlmUnitTypes::LayoutMillimeters );

    void setPoint( double x, double y ) { mX = x; mY = y; }
    double x() const { return mX; }
    void setX( double x ) { mX = x; }
    double y() const { return mY; }
    void setY( double y ) { mY = y; }

    VlmUnitTypes::LayoutUnit units() const { return mUnits; }
    void setUnits( VlmUnitTypes::LayoutUnit units ) { mUnits = units; }

    //! True when both coordinates are zero.
    bool isNull() const;

    //! The coordinates as a QPointF; the unit is dropped.
    QPointF toQPointF() const;

    //! The point as a string: "x,y,unit".
    QString encodePoint() const;
    //! Decodes a string written by encodePoint(); a malformed string gives a null point in mm.
    static VlmLayoutPoint decodePoint( const QString &string );

    bool operator==( const VlmLayoutPoint &other ) const;
    bool operator!=( const VlmLayoutPoint &other ) const;
    VlmLayoutPoint operator*( double v ) const;
    VlmLayoutPoint operator*=( double v );
    VlmLayoutPoint operator/( double v ) const;
    VlmLayoutPoint operator/=( double v );

  private:
    double mX = 0.0;
    double mY = 0.0;
    VlmUnitTypes::LayoutUnit mUnits = VlmUnitTypes::LayoutMillimeters;
};

#endif // VLMLAYOUTPOINT_H
