/*
 * Keeps a value range with its width and gives the default shading, which colours nothing: both
 * shade() overloads zero the outputs and return false until a subclass overrides them.
 */
#include "vlmrastershaderfunction.h"

VlmRasterShaderFunction::VlmRasterShaderFunction( double minimumValue, double maximumValue )
  : mMaximumValue( maximumValue )
  , mMinimumValue( minimumValue )
  , mMinimumMaximumRange( maximumValue - minimumValue )
{
}

void VlmRasterShaderFunction::setMaximumValue( double value )
{
  mMaximumValue = value;
  // The width is stored, not computed on request, so both setters must refresh it.
  mMinimumMaximumRange = mMaximumValue - mMinimumValue;
}

void VlmRasterShaderFunction::setMinimumValue( double value )
{
  mMinimumValue = value;
  mMinimumMaximumRange = mMaximumValue - mMinimumValue;
}

bool VlmRasterShaderFunction::shade( double, int *r, int *g, int *b, int *a ) const
{
  // A null pointer is accepted for a channel the caller does not want.
  if ( r ) *r = 0;
  if ( g ) *g = 0;
  if ( b ) *b = 0;
  if ( a ) *a = 0;
  return false;
}

bool VlmRasterShaderFunction::shade( double, double, double, double, int *r, int *g, int *b, int *a ) const
{
  if ( r ) *r = 0;
  if ( g ) *g = 0;
  if ( b ) *b = 0;
  if ( a ) *a = 0;
  return false;
}
