/*
 * Converts tolerances between pixels, layer units and map units, and applies this to the
 * digitizing values from the user's settings. Map units are the common step: pixels are multiplied
 * by the map units per pixel, and a layer's factor then leads to or from its own units.
 */
#include "vlmtolerance.h"
#include "vlmmapsettings.h"
#include "vlmsettings.h"

#include <cmath>

namespace
{
  double layerUnitsPerMapUnit( const VlmMapLayer *layer, const VlmMapSettings &mapSettings )
  {
    const double f = mapSettings.layerToMapUnits( layer );
    // With a factor of 4 map units per layer unit the result is 0.25. A zero, negative or
    // non-finite factor gives 1, which avoids a division by zero and leaves the tolerance
    // unscaled.
    return f > 0 && std::isfinite( f ) ? 1.0 / f : 1.0;
  }

  double settingsValue( const QString &key, double defaultValue )
  {
    bool ok = false;
    const double v = VlmSettings().value( key, defaultValue ).toDouble( &ok );
    // Text that is no number, a negative value and NaN all give the default; 0 is accepted.
    return ok && v >= 0 ? v : defaultValue;
  }
}

double VlmTolerance::toleranceInProjectUnits( double tolerance, const VlmMapLayer *layer, const VlmMapSettings &mapSettings, VlmTolerance::UnitType units )
{
  switch ( units )
  {
    case ProjectUnits:
      return tolerance;
    case Pixels:
      return tolerance * mapSettings.mapUnitsPerPixel();
    case LayerUnits:
      return layer ? tolerance * mapSettings.layerToMapUnits( layer ) : tolerance;
  }
  return tolerance;
}

double VlmTolerance::toleranceInMapUnits( double tolerance, const VlmMapLayer *layer, const VlmMapSettings &mapSettings, VlmTolerance::UnitType units )
{
  switch ( units )
  {
    case LayerUnits:
      return tolerance;
    case ProjectUnits:
      return tolerance * layerUnitsPerMapUnit( layer, mapSettings );
    case Pixels:
      // For example, 10 pixels at 0.5 map units per pixel are 5 map units; with a layer factor of
      // 0.25 that makes 5 / 0.25 = 20 layer units.
      return tolerance * mapSettings.mapUnitsPerPixel() * layerUnitsPerMapUnit( layer, mapSettings );
  }
  return tolerance;
}

double VlmTolerance::vertexSearchRadius( const VlmMapSettings &mapSettings )
{
  // The null layer is fine because the Pixels case never uses it.
  return toleranceInProjectUnits( settingsValue( QStringLiteral( "digitizing/search_radius_vertex_edit" ), 10 ), nullptr, mapSettings, Pixels );
}

double VlmTolerance::vertexSearchRadius( const VlmMapLayer *layer, const VlmMapSettings &mapSettings )
{
  return toleranceInMapUnits( settingsValue( QStringLiteral( "digitizing/search_radius_vertex_edit" ), 10 ), layer, mapSettings, Pixels );
}

double VlmTolerance::defaultTolerance( const VlmMapLayer *layer, const VlmMapSettings &mapSettings )
{
  return toleranceInMapUnits( settingsValue( QStringLiteral( "digitizing/default_snapping_tolerance" ), 12 ), layer, mapSettings, Pixels );
}
