#ifndef VLMSIMPLIFYMETHOD_H
#define VLMSIMPLIFYMETHOD_H

#include "velm_core.h"

/**
 * How to simplify the geometries fetched through a feature iterator.
 */
class VELM_CORE_EXPORT VlmSimplifyMethod
{
  public:
    enum MethodType
    {
      NoSimplification = 0,     //!< geometries are not simplified
      OptimizeForRendering = 1, //!< simplified for drawing, topology may change
      PreserveTopology = 2,     //!< simplified keeping the topology
    };

    //! A method that does not simplify.
    VlmSimplifyMethod() = default;

    void setMethodType( MethodType methodType );
    MethodType methodType() const { return mMethodType; }

    //! Sets the largest distance, in map units, between two coordinates that count as equal.
    void setTolerance( double tolerance );
    double tolerance() const { return mTolerance; }

    //! Sets the largest distance, in pixels, between two coordinates that count as equal.
    void setThreshold( float threshold ) { mThreshold = threshold; }
    float threshold() const { return mThreshold; }

    //! Sets whether geometries are simplified after they are fetched (true) or, where it can, by the provider.
    void setForceLocalOptimization( bool localOptimization );
    bool forceLocalOptimization() const { return mForceLocalOptimization; }

  private:
    MethodType mMethodType = NoSimplification;
    double mTolerance = 1;
    float mThreshold = 1;
    bool mForceLocalOptimization = true;
};

#endif // VLMSIMPLIFYMETHOD_H
