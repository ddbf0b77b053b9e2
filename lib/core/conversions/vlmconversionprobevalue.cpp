/*
 * Counts live instances in an atomic counter that both constructors raise and the destructor
 * lowers; assignment leaves it alone because it creates no object.
 */
#include "vlmconversionprobevalue.h"

#include <atomic>

namespace
{
  std::atomic<int> sLiveInstances { 0 };
}

VlmConversionProbeValue::VlmConversionProbeValue( int value )
  : mValue( value )
{
  ++sLiveInstances;
}

VlmConversionProbeValue::VlmConversionProbeValue( const VlmConversionProbeValue &other )
  : mValue( other.mValue )
{
  ++sLiveInstances;
}

VlmConversionProbeValue::~VlmConversionProbeValue()
{
  --sLiveInstances;
}

int VlmConversionProbeValue::liveInstances()
{
  return sLiveInstances;
}
