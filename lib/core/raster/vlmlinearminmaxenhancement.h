/*
 * Maps a raster value to a grey level, with values outside the range held at 0 or 255: for 100 to
 * 200, 150 gives 127.
 */
#ifndef VLMLINEARMINMAXENHANCEMENT_H
#define VLMLINEARMINMAXENHANCEMENT_H

#include "vlmcontrastenhancementfunction.h"

#include <algorithm>
#include <cmath>

//! Stretches the values between the minimum and the maximum linearly over 0 to 255.
class VELM_CORE_EXPORT VlmLinearMinMaxEnhancement : public VlmContrastEnhancementFunction
{
  public:
    VlmLinearMinMaxEnhancement( Velm::DataType dataType, double minimumValue, double maximumValue )
      : VlmContrastEnhancementFunction( dataType, minimumValue, maximumValue )
    {}

    int enhance( double value ) override
    {
      // NaN would pass through the clamp, and its conversion to int is undefined.
      if ( std::isnan( value ) )
        return 0;
      // Avoids dividing by zero; the range acts as a threshold.
      if ( mMinimumMaximumRange == 0 )
        return value < mMinimumValue ? 0 : 255;
      const double t = ( value - mMinimumValue ) / mMinimumMaximumRange * 255.0;
      return static_cast< int >( std::clamp( t, 0.0, 255.0 ) );
    }
};

#endif // VLMLINEARMINMAXENHANCEMENT_H
