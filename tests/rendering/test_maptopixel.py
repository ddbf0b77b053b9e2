import math
import warnings

import pytest
from PyQt5.QtCore import QPoint, QPointF
from PyQt5.QtGui import QTransform

from velm._core import VlmMapToPixel, VlmPointXY, VlmUnitTypes


@pytest.fixture
def m():
    # 2 map units per pixel, centre (100, 50), 200 x 100 pixels, no rotation.
    return VlmMapToPixel(2, 100, 50, 200, 100, 0)


def xy(p):
    return (round(p.x(), 9), round(p.y(), 9))


def test_map_to_device_and_back(m):
    # The centre lands in the middle of the output; device y grows downwards.
    assert xy(m.transform(VlmPointXY(100, 50))) == (100, 50)
    assert xy(m.transform(120, 70)) == (110, 40)
    assert xy(m.toMapCoordinates(0, 0)) == (-100, 150)
    assert xy(m.toMapCoordinates(QPoint(200, 100))) == (300, -50)
    assert xy(m.toMapCoordinatesF(100.5, 50.25)) == (101, 49.5)
    # The matrix is the same mapping.
    t = m.transform()
    assert isinstance(t, QTransform)
    q = t.map(QPointF(120, 70))
    assert (round(q.x(), 9), round(q.y(), 9)) == (110, 40)


@pytest.mark.parametrize("rotation, point, expected", [
    (90, (110, 50), (100, 55)),     # east turns to screen-down under a clockwise rotation
    (180, (110, 50), (95, 50)),
    (-90, (110, 50), (100, 45)),
])
def test_rotation_is_clockwise_about_the_centre(rotation, point, expected):
    m = VlmMapToPixel(2, 100, 50, 200, 100, rotation)
    assert xy(m.transform(*point)) == expected
    back = m.toMapCoordinatesF(*expected)
    assert xy(back) == point
    assert m.mapRotation() == rotation


def test_transform_of_a_point_returns_a_new_point(m):
    p = VlmPointXY(120, 70)
    r = m.transform(p)
    assert xy(r) == (110, 40)
    assert xy(p) == (120, 70)
    with pytest.raises(TypeError):
        m.transform(None)
    with pytest.raises(TypeError):
        m.toMapCoordinates(None)


def test_copy_is_independent(m):
    n = VlmMapToPixel(m)
    assert (n.xCenter(), n.yCenter(), n.mapUnitsPerPixel()) == (100, 50, 2)
    assert n.transform() == m.transform()
    n.setParameters(1, 0, 0, 10, 10, 0)
    assert (m.xCenter(), m.mapUnitsPerPixel(), m.mapWidth()) == (100, 2, 200)
    assert (n.xCenter(), n.mapUnitsPerPixel(), n.mapWidth(), n.mapHeight()) == (0, 1, 10, 10)


def test_setters_and_parameters_text():
    m = VlmMapToPixel(mapUnitsPerPixel=0.5)
    assert m.mapUnitsPerPixel() == 0.5
    m.setMapUnitsPerPixel(4)
    m.setMapRotation(30, 7, 8)
    assert (m.mapUnitsPerPixel(), m.mapRotation(), m.xCenter(), m.yCenter()) == (4, 30, 7, 8)
    text = m.showParameters()
    assert "4" in text and "30" in text
    # Without a scale every point maps onto the output's centre and back onto the map centre.
    z = VlmMapToPixel(0, 5, 6, 10, 10, 0)
    assert xy(z.transform(100, 100)) == (5, 5)
    assert xy(z.toMapCoordinates(1, 1)) == (5, 6)


def test_from_scale_uses_96_dpi():
    # 1:1000 at 96 dpi: one pixel is 0.0254 / 96 m on paper, 1000 times that on the ground.
    m = VlmMapToPixel.fromScale(1000, VlmUnitTypes.DistanceMeters)
    assert math.isclose(m.mapUnitsPerPixel(), 1000 * 0.0254 / 96)
    k = VlmMapToPixel.fromScale(scale=1000, mapUnits=VlmUnitTypes.DistanceKilometers, dpi=254)
    assert math.isclose(k.mapUnitsPerPixel(), 0.0001)


def test_to_map_point_warns_on_every_call(m):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert xy(m.toMapPoint(0.0, 0.0)) == (-100, 150)
        m.toMapPoint(1.0, 2.0)
    assert sum(issubclass(w.category, DeprecationWarning) for w in caught) == 2
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            m.toMapPoint(1.0, 2.0)


def test_transform_in_place_returns_the_device_origin_on_the_map(m):
    assert m.transformInPlace() == pytest.approx((-100, 150))


def test_geometry_map_to_pixel_changes_only_the_transformed_copy(m):
    from velm._core import VlmGeometry
    g = VlmGeometry.fromWkt("LineStringZ (100 50 7, 120 70 8)")
    copy = VlmGeometry(g)
    assert g.mapToPixel(m) is None
    assert g.asWkt() == "LineStringZ (100 50 7, 110 40 8)"
    assert copy.asWkt() == "LineStringZ (100 50 7, 120 70 8)"
    with pytest.raises(TypeError):
        g.mapToPixel(None)
    empty = VlmGeometry()
    empty.mapToPixel(m)
    assert empty.isNull()
