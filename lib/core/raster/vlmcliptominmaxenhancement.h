/*
 * Declares a contrast function that passes values within the limits to the base class and answers
 * -1 for the others.
 */
#ifndef VLMCLIPTOMINMAXENHANCEMENT_H
#define VLMCLIPTOMINMAXENHANCEMENT_H

#include "vlmcontrastenhancementfunction.h"

//! Drops the values outside the minimum to maximum range and shows those inside unstretched.
class VELM_CORE_EXPORT VlmClipToMinMaxEnhancement : public VlmContrastEnhancementFunction
{
  public:
    VlmClipToMinMaxEnhancement( Velm::DataType dataType, double minimumValue, double maximumValue )
      : VlmContrastEnhancementFunction( dataType, minimumValue, maximumValue )
    {}

    int enhance( double value ) override
    {
      if ( !isValueInDisplayableRange( value ) )
        return -1;
      return VlmContrastEnhancementFunction::enhance( value );
    }

    bool isValueInDisplayableRange( double value ) override
    {
      // Both limits are inside the range. NaN fails both comparisons, so enhance() drops it as
      // well.
      return value >= mMinimumValue && value <= mMaximumValue;
    }
};

#endif // VLMCLIPTOMINMAXENHANCEMENT_H
