/*
 * Stores the simplification type, tolerance and local-optimization choice as given, with no range
 * checks.
 */
#include "vlmsimplifymethod.h"

void VlmSimplifyMethod::setMethodType( MethodType methodType )
{
  mMethodType = methodType;
}

void VlmSimplifyMethod::setTolerance( double tolerance )
{
  mTolerance = tolerance;
}

void VlmSimplifyMethod::setForceLocalOptimization( bool localOptimization )
{
  mForceLocalOptimization = localOptimization;
}
