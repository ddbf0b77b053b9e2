/*
 * Maps a value inside the range to 0 to 255 and answers -1 for one outside, so callers must test
 * for -1 before using the result as a level.
 */
#ifndef VLMLINEARMINMAXENHANCEMENTWITHCLIP_H
#define VLMLINEARMINMAXENHANCEMENTWITHCLIP_H

#include "vlmcontrastenhancementfunction.h"

#include <algorithm>
#include <cmath>

//! Drops the values outside the minimum to maximum range and stretches those inside it.
class VELM_CORE_EXPORT VlmLinearMinMaxEnhancementWithClip : public VlmContrastEnhancementFunction
{
  public:
    VlmLinearMinMaxEnhancementWithClip( Velm::DataType dataType, double minimumValue, double maximumValue )
      : VlmContrastEnhancementFunction( dataType, minimumValue, maximumValue )
    {}

    int enhance( double value ) override
    {
      // NaN fails both comparisons and is dropped here too.
      if ( !isValueInDisplayableRange( value ) )
        return -1;
      // Avoids dividing by zero when minimum and maximum coincide.
      if ( mMinimumMaximumRange == 0 )
        return 255;
      const double t = ( value - mMinimumValue ) / mMinimumMaximumRange * 255.0;
      return static_cast< int >( std::clamp( t, 0.0, 255.0 ) );
    }

    bool isValueInDisplayableRange( double value ) override
    {
      // Both ends belong to the range.
      return value >= mMinimumValue && value <= mMaximumValue;
    }
};

#endif // VLMLINEARMINMAXENHANCEMENTWITHCLIP_H
