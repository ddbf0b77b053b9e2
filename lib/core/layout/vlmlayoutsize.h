#ifndef VLMLAYOUTSIZE_H
#define VLMLAYOUTSIZE_H

#include "velm_core.h"
#include "vlmunittypes.h"

#include <QSizeF>
#include <QString>

/**
 * A width and height with one layout unit. It is deliberately not a QSizeF: adding sizes in
 * different units would suggest an automatic conversion, so sizes offer no addition or
 * subtraction.
 */
class VELM_CORE_EXPORT VlmLayoutSize
{
  public:
    VlmLayoutSize( double width, double height, VlmUnitTypes::LayoutUnit units = VlmUnitTypes::LayoutMillimeters );
    explicit VlmLayoutSize( QSizeF size, VlmUnitTypes::LayoutUnit units = VlmUnitTypes::LayoutMillimeters );
    //! An empty size (0 by 0) in \a units.
    explicit VlmLayoutSize( VlmUnitTypes::LayoutUnit units = VlmUnitTypes::LayoutMillimeters );

    void setSize( double width, double height ) { mWidth = width; mHeight = height; }
    double width() const { return mWidth; }
    void setWidth( double width ) { mWidth = width; }
    double height() const { return mHeight; }
    void setHeight( double height ) { mHeight = height; }

    VlmUnitTypes::LayoutUnit units() const { return mUnits; }
    void setUnits( VlmUnitTypes::LayoutUnit units ) { mUnits = units; }

    //! True when width and height are both zero.
    bool isEmpty() const;

    //! The dimensions as a QSizeF; the unit is dropped.
    QSizeF toQSizeF() const;

    //! The size as a string: "width,height,unit".
    QString encodeSize() const;
    //! Decodes a string written by encodeSize(); a malformed string gives an empty size in mm.
    static VlmLayoutSize decodeSize( const QString &string );

    bool operator==( const VlmLayoutSize &other ) const;
    bool operator!=( const VlmLayoutSize &other ) const;
    VlmLayoutSize operator*( double v ) const;
    VlmLayoutSize operator*=( double v );
    VlmLayoutSize operator/( double v ) const;
    VlmLayoutSize operator/=( double v );

  private:
    double mWidth = 0.0;
    double mHeight = 0.0;
    VlmUnitTypes::LayoutUnit mUnits = VlmUnitTypes::LayoutMillimeters;
};

#endif // VLMLAYOUTSIZE_H
