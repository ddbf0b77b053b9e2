#include "vlmsimplifymethod.h"
#include "vlmmaptopixelsimplifier.h"
#include "vlmtopologypreservingsimplifier.h"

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

VlmAbstractGeometrySimplifier *VlmSimplifyMethod::createGeometrySimplifier( const VlmSimplifyMethod &simplifyMethod )
{
  switch ( simplifyMethod.methodType() )
  {
    case OptimizeForRendering:
      return new VlmMapToPixelSimplifier( VlmMapToPixelSimplifier::SimplifyGeometry | VlmMapToPixelSimplifier::SimplifyEnvelope,
                                          simplifyMethod.tolerance(), VlmMapToPixelSimplifier::Distance );
    case PreserveTopology:
      return new VlmTopologyPreservingSimplifier( simplifyMethod.tolerance() );
    case NoSimplification:
      break;
  }
  return nullptr;
}
