/*
 * Turns one band value into a display value from 0 to 255. The base class scales over the whole
 * range of the data type and leaves the minimum and maximum unused, keeping them and their
 * difference up to date for subclasses.
 */
#include "vlmcontrastenhancementfunction.h"
#include "vlmcontrastenhancement.h"

#include <algorithm>
#include <cmath>

VlmContrastEnhancementFunction::VlmContrastEnhancementFunction( Velm::DataType dataType, double minimumValue, double maximumValue )
  : mMaximumValue( maximumValue )
  , mMinimumValue( minimumValue )
  , mMinimumMaximumRange( maximumValue - minimumValue )
  , mVlmRasterDataType( dataType )
{
}

int VlmContrastEnhancementFunction::enhance( double value )
{
  // NaN is caught first because casting it to int is undefined.
  if ( std::isnan( value ) )
    return 0;
  if ( mVlmRasterDataType == Velm::Byte )
    return static_cast< int >( std::clamp( value, 0.0, 255.0 ) );
  const double lo = VlmContrastEnhancement::minimumValuePossible( mVlmRasterDataType );
  const double hi = VlmContrastEnhancement::maximumValuePossible( mVlmRasterDataType );
  // Scale in two halves so that the full double range does not overflow.
  const double t = ( value / 2 - lo / 2 ) / ( hi / 2 - lo / 2 );
  // With lo 0 and hi 65535, the value 32768 gives t of about 0.50001 and so 127.
  return static_cast< int >( std::clamp( t * 255.0, 0.0, 255.0 ) );
}

bool VlmContrastEnhancementFunction::isValueInDisplayableRange( double value )
{
  // Written as a negation, so NaN, which fails both comparisons, counts as inside.
  return !( value < VlmContrastEnhancement::minimumValuePossible( mVlmRasterDataType )
            || value > VlmContrastEnhancement::maximumValuePossible( mVlmRasterDataType ) );
}

void VlmContrastEnhancementFunction::setMaximumValue( double value )
{
  mMaximumValue = value;
  mMinimumMaximumRange = mMaximumValue - mMinimumValue;
}

void VlmContrastEnhancementFunction::setMinimumValue( double value )
{
  mMinimumValue = value;
  mMinimumMaximumRange = mMaximumValue - mMinimumValue;
}
