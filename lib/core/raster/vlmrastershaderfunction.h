#ifndef VLMRASTERSHADERFUNCTION_H
#define VLMRASTERSHADERFUNCTION_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

/**
 * Colours one band value (or a red, green, blue and alpha quadruple) at render time. The base
 * function colours nothing; the colour-ramp shader is the library's own function.
 */
class VELM_CORE_EXPORT VlmRasterShaderFunction : public VlmDeletionNotice
{
  public:
    VlmRasterShaderFunction( double minimumValue = 0.0, double maximumValue = 255.0 );
    virtual ~VlmRasterShaderFunction() = default;

    virtual void setMaximumValue( double value );
    virtual void setMinimumValue( double value );

    //! Colours \a value; false when it is not coloured.
    virtual bool shade( double value, int *returnRedValue, int *returnGreenValue, int *returnBlueValue, int *returnAlpha ) const;
    //! Colours a quadruple; false when it is not coloured.
    virtual bool shade( double redValue, double greenValue, double blueValue, double alphaValue,
                        int *returnRedValue, int *returnGreenValue, int *returnBlueValue, int *returnAlpha ) const;

    //! Adds the function's legend entries to \a symbolItems.
    virtual void legendSymbologyItems( QList< QPair< QString, QColor > > &symbolItems ) const { Q_UNUSED( symbolItems ) }

    double minimumMaximumRange() const { return mMinimumMaximumRange; }
    double minimumValue() const { return mMinimumValue; }
    double maximumValue() const { return mMaximumValue; }

  protected:
    double mMaximumValue;
    double mMinimumValue;
    double mMinimumMaximumRange;
};

#endif // VLMRASTERSHADERFUNCTION_H
