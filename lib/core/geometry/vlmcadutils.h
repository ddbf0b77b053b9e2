#ifndef VLMCADUTILS_H
#define VLMCADUTILS_H

#include "velm_core.h"
#include "vlmpointxy.h"
#include "vlmpointlocator.h"

#include <QList>

class VlmSnappingUtils;

/**
 * The VlmCadUtils class provides routines for CAD editing.
 */
class VELM_CORE_EXPORT VlmCadUtils
{
  public:
    //! Structure with details of one constraint.
    struct AlignMapPointConstraint
    {
      AlignMapPointConstraint( bool locked = false, bool relative = false, double value = 0 )
        : locked( locked )
        , relative( relative )
        , value( value )
      {}

      //! Whether the constraint is active
      bool locked;
      //! Whether the value is relative to previous value
      bool relative;
      //! Numeric value of the constraint (coordinate/distance in map units or angle in degrees)
      double value;
    };

    //! Structure defining all constraints for alignMapPoint() method.
    struct AlignMapPointContext
    {
      //! Snapping utils that will be used to snap point to map. Must not be null.
      VlmSnappingUtils *snappingUtils = nullptr;
      //! Map units/pixel ratio from map canvas.
      double mapUnitsPerPixel = 0.0;

      //! Constraint for X coordinate
      AlignMapPointConstraint xConstraint;
      //! Constraint for Y coordinate
      AlignMapPointConstraint yConstraint;
      //! Constraint for distance
      AlignMapPointConstraint distanceConstraint;
      //! Constraint for angle
      AlignMapPointConstraint angleConstraint;
      //! Constraint for soft lock to a common angle
      AlignMapPointConstraint commonAngleConstraint;

      //! List of recent CAD points in map coordinates: the current point first, then the previous ones.
      QList<VlmPointXY> cadPointList;
    };

    //! Structure returned from alignMapPoint() method.
    struct AlignMapPointOutput
    {
      //! Whether the combination of constraints is actually valid
      bool valid = false;
      //! map point aligned according to the constraints
      VlmPointXY finalMapPoint;
      //! Snapped segment - only valid if actually used for something
      VlmPointLocator::Match edgeMatch;
      //! Angle (in degrees) to which we have soft-locked ourselves (if not set it is zero)
      double softLockCommonAngle = 0.0;
    };

    /**
     * Applies X/Y/angle/distance constraints from the given context to a map point.
     * Returns a structure containing aligned map point with extra information about used
     * constraints; whether the constraints could be met is reported by its valid member.
     */
    static AlignMapPointOutput alignMapPoint( const VlmPointXY &originalMapPoint, const AlignMapPointContext &ctx );
};

#endif
