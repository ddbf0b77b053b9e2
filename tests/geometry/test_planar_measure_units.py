"""Planar lengths and areas in a system's own unit are converted with that unit's length as the
system defines it: the US survey foot of EPSG:2249 (pyproj's unit conversion factor), not the
international foot that the unit type "feet" names."""

import pytest

from velm._core import (VlmCoordinateReferenceSystem as Crs, VlmCoordinateTransformContext as Ctx, VlmDistanceArea,
                        VlmGeometry, VlmUnitTypes)

pyproj = pytest.importorskip('pyproj')

# US survey feet (by EPSG and by ESRI code), international feet, metres
SYSTEMS = ['EPSG:2249', 'ESRI:102686', 'EPSG:2222', 'EPSG:26986']


def planar(crs):
    d = VlmDistanceArea()
    d.setSourceCrs(Crs(crs), Ctx())
    assert d.setEllipsoid('NONE') and not d.willUseEllipsoid()
    return d


@pytest.mark.parametrize('crs', SYSTEMS)
def test_conversions_use_the_systems_own_unit(crs):
    factor = pyproj.CRS(crs).axis_info[0].unit_conversion_factor      # metres per unit
    d = planar(crs)
    square = VlmGeometry.fromWkt('POLYGON((700000 2900000, 710000 2900000, 710000 2910000, 700000 2910000, 700000 2900000))')
    length, area = d.measurePerimeter(square), d.measureArea(square)
    assert (length, area) == (40000.0, 1e8)
    assert d.convertLengthMeasurement(length, VlmUnitTypes.DistanceMeters) == pytest.approx(length * factor, rel=1e-15)
    assert d.convertLengthMeasurement(length, VlmUnitTypes.DistanceKilometers) == pytest.approx(length * factor / 1000, rel=1e-15)
    assert d.convertLengthMeasurement(length, VlmUnitTypes.DistanceMiles) == pytest.approx(length * factor / 1609.344, rel=1e-15)
    assert d.convertAreaMeasurement(area, VlmUnitTypes.AreaSquareMeters) == pytest.approx(area * factor ** 2, rel=1e-15)
    assert d.convertAreaMeasurement(area, VlmUnitTypes.AreaHectares) == pytest.approx(area * factor ** 2 / 1e4, rel=1e-15)
    # a measure converted to the unit it is in keeps its value
    assert d.convertLengthMeasurement(length, d.lengthUnits()) == length
    assert d.convertAreaMeasurement(area, d.areaUnits()) == area


def test_the_same_square_measured_in_feet_and_in_metres():
    """The square drawn in EPSG:2249 and carried into EPSG:26986 (the same projection in metres)
    by pyproj: the converted measures are the ones taken in metres."""
    coords = [(700000, 2900000), (710000, 2900000), (710000, 2910000), (700000, 2910000), (700000, 2900000)]
    to_metres = pyproj.Transformer.from_crs('EPSG:2249', 'EPSG:26986', always_xy=True)
    ring = ', '.join('%r %r' % to_metres.transform(x, y) for x, y in coords)
    in_metres = VlmGeometry.fromWkt('POLYGON((%s))' % ring)
    in_feet = VlmGeometry.fromWkt('POLYGON((%s))' % ', '.join('%d %d' % c for c in coords))
    feet, metres = planar('EPSG:2249'), planar('EPSG:26986')
    assert feet.convertAreaMeasurement(feet.measureArea(in_feet), VlmUnitTypes.AreaSquareMeters) == \
        pytest.approx(metres.measureArea(in_metres), rel=1e-12)
    assert feet.convertLengthMeasurement(feet.measurePerimeter(in_feet), VlmUnitTypes.DistanceMeters) == \
        pytest.approx(metres.measurePerimeter(in_metres), rel=1e-12)
