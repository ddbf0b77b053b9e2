#ifndef VLMTOLERANCE_H
#define VLMTOLERANCE_H

#include "velm_core.h"

#include <QObject>

class VlmMapLayer;
class VlmMapSettings;

/**
 * This is the class is providing tolerance value in map unit values: it converts snapping and
 * search tolerances between layer units, pixels and project (map) units.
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

    //! The vertex search radius from the settings (in pixels, 10 by default), in map units.
    static double vertexSearchRadius( const VlmMapSettings &mapSettings );
    //! The vertex search radius from the settings, in the units of \a layer.
    static double vertexSearchRadius( const VlmMapLayer *layer, const VlmMapSettings &mapSettings );
    //! The default snapping tolerance from the settings (in pixels, 12 by default), in the units of \a layer.
    static double defaultTolerance( const VlmMapLayer *layer, const VlmMapSettings &mapSettings );
    //! \a tolerance given in \a units, in the units of \a layer.
    static double toleranceInMapUnits( double tolerance, const VlmMapLayer *layer, const VlmMapSettings &mapSettings, VlmTolerance::UnitType units = LayerUnits );
    //! \a tolerance given in \a units, in map units (the layer is needed for layer units).
    static double toleranceInProjectUnits( double tolerance, const VlmMapLayer *layer, const VlmMapSettings &mapSettings, VlmTolerance::UnitType units );
};

#endif // VLMTOLERANCE_H
