#ifndef VLMTOLERANCE_H
#define VLMTOLERANCE_H

#include "velm_core.h"

#include <QObject>

/**
 * Provides tolerance values (snapping, searching) converted between units.
 */
class VELM_CORE_EXPORT VlmTolerance
{
    Q_GADGET

  public:
    //! Units in which a tolerance is given.
    enum UnitType
    {
      LayerUnits = 0,   //!< Map units of the layer
      Pixels = 1,       //!< Screen pixels
      ProjectUnits = 2  //!< Map units of the project
    };
    Q_ENUM( UnitType )
};

#endif // VLMTOLERANCE_H
