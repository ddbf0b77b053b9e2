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


# ---------------------------------------------------------------- a geographic system in grads

GRAD_METRES = 6378137.0 * pyproj.CRS('EPSG:4807').axis_info[0].unit_conversion_factor  # 100 187.54 m


def test_a_system_in_grads_converts_through_its_own_angle():
    from velm._core import VlmUnitTypes as U
    crs = Crs('EPSG:4807')
    # the unit type names no grads: degrees is the angular unit reported, and it converts as one
    assert crs.mapUnits() == U.DistanceDegrees and crs.isGeographic()
    assert GRAD_METRES == pytest.approx(100187.54, abs=0.01)
    d = planar('EPSG:4807')
    square = VlmGeometry.fromWkt('POLYGON((1 1, 3 1, 3 3, 1 3, 1 1))')
    length, area = d.measurePerimeter(square), d.measureArea(square)
    assert (length, area) == (8.0, 4.0)
    assert d.convertLengthMeasurement(length, U.DistanceMeters) == pytest.approx(8 * GRAD_METRES, rel=1e-12)
    assert d.convertLengthMeasurement(length, U.DistanceKilometers) == pytest.approx(8 * GRAD_METRES / 1000, rel=1e-12)
    assert d.convertAreaMeasurement(area, U.AreaSquareMeters) == pytest.approx(4 * GRAD_METRES ** 2, rel=1e-12)
    # a grad is 0.9 degrees, though both are "degrees" to the unit type
    assert d.convertLengthMeasurement(length, U.DistanceDegrees) == pytest.approx(7.2, rel=1e-12)
    assert d.convertAreaMeasurement(area, U.AreaSquareDegrees) == pytest.approx(4 * 0.81, rel=1e-12)
    # a system in degrees is unchanged
    d4326 = planar('EPSG:4326')
    assert d4326.convertLengthMeasurement(1.0, U.DistanceMeters) == U.fromUnitToUnitFactor(U.DistanceDegrees, U.DistanceMeters)
    assert d4326.convertLengthMeasurement(2.0, U.DistanceDegrees) == 2.0


def test_a_system_in_grads_on_its_ellipsoid_agrees_with_pyproj():
    d = VlmDistanceArea()
    crs = Crs('EPSG:4807')
    d.setSourceCrs(crs, Ctx())
    assert d.setEllipsoid(crs.ellipsoidAcronym()) and d.willUseEllipsoid()
    geod = pyproj.CRS('EPSG:4807').get_geod()
    from velm._core import VlmPointXY
    # grads of longitude and latitude (0.9 degrees each)
    assert d.measureLine(VlmPointXY(0, 50), VlmPointXY(1, 50)) == pytest.approx(geod.inv(0, 45, 0.9, 45)[2], rel=1e-9)
    square = VlmGeometry.fromWkt('POLYGON((0 0, 1 0, 1 1, 0 1, 0 0))')
    assert d.measureArea(square) == pytest.approx(abs(geod.polygon_area_perimeter([0, 0.9, 0.9, 0], [0, 0, 0.9, 0.9])[0]), rel=1e-9)


def test_metres_in_map_units_of_a_system_in_grads_and_in_feet():
    from velm._core import VlmCoordinateTransform, VlmRectangle, VlmRenderContext
    ctx = VlmRenderContext()
    ctx.setCoordinateTransform(VlmCoordinateTransform(Crs('EPSG:4807'), Crs('EPSG:4807'), Ctx()))
    ctx.setExtent(VlmRectangle(-1, -1, 1, 1))
    # along the equator a grad is GRAD_METRES long
    assert ctx.convertMetersToMapUnits(GRAD_METRES) == pytest.approx(1.0, rel=1e-9)
    ctx.setExtent(VlmRectangle(-1, 49, 1, 51))        # 50 grads = 45 degrees
    assert ctx.convertMetersToMapUnits(GRAD_METRES) == pytest.approx(1 / 0.7071067811865476, rel=1e-9)
    feet = VlmRenderContext()
    feet.setCoordinateTransform(VlmCoordinateTransform(Crs('EPSG:2249'), Crs('EPSG:2249'), Ctx()))
    factor = pyproj.CRS('EPSG:2249').axis_info[0].unit_conversion_factor
    assert feet.convertMetersToMapUnits(100.0) == pytest.approx(100.0 / factor, rel=1e-12)

