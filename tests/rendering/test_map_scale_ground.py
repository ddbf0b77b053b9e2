"""The scale of a map view measured on the ground: geographic views along their middle
parallel on the system's ellipsoid, projected views through the system's own unit length, and
the scale calculator along the parallel's arc. pyproj is the reference."""

import math

import pyproj
import pytest
from PyQt5.QtCore import QSize

from velm._core import (VlmMapSettings, VlmRectangle, VlmCoordinateReferenceSystem,
                        VlmScaleCalculator, VlmUnitTypes)

DPI = 96.0
WIDTH = 1000


def view(crs, extent):
    ms = VlmMapSettings()
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setOutputSize(QSize(WIDTH, WIDTH // 2))
    ms.setOutputDpi(DPI)
    ms.setExtent(VlmRectangle(*extent))
    return ms


def parallel_length(geod, lat, lon0, lon1, steps=20000):
    """The length of the parallel between two longitudes: a densely split line whose geodesic
    pieces follow the parallel."""
    lons = [lon0 + (lon1 - lon0) * i / steps for i in range(steps + 1)]
    return geod.line_length(lons, [lat] * (steps + 1))


def output_width_m():
    return WIDTH / DPI * 0.0254


@pytest.mark.parametrize("crs,extent,unit_deg", [
    ("EPSG:4326", (-180, -90, 180, 90), 1.0),        # the world: the equator
    ("EPSG:4326", (-100, -50, 100, 50), 1.0),        # wider than a half turn
    ("EPSG:4326", (5, 55, 15, 65), 1.0),             # a small view far from the equator
    ("EPSG:4326", (-20, -70, 40, -40), 1.0),         # southern hemisphere
    ("EPSG:4807", (0, 40, 10, 50), 0.9),             # axes in grads, Clarke 1880 (IGN)
])
def test_geographic_scale_is_the_middle_parallel(crs, extent, unit_deg):
    ms = view(crs, extent)
    ve = ms.visibleExtent()
    geod = pyproj.CRS(crs).get_geod()
    lat = (ve.yMinimum() + ve.yMaximum()) / 2 * unit_deg
    ground = parallel_length(geod, lat, ve.xMinimum() * unit_deg, ve.xMaximum() * unit_deg)
    assert ms.scale() == pytest.approx(ground / output_width_m(), rel=1e-9)


@pytest.mark.parametrize("crs", ["EPSG:2263", "EPSG:2249"])
def test_us_survey_feet_scale(crs):
    unit = pyproj.CRS(crs).axis_info[0].unit_conversion_factor
    assert unit == pytest.approx(1200 / 3937, rel=1e-15)
    ms = view(crs, (900000, 100000, 1000000, 150000))
    expected = ms.visibleExtent().width() * unit / output_width_m()
    assert ms.scale() == pytest.approx(expected, rel=1e-12)


@pytest.mark.parametrize("lat", [0.0, 37.5, 60.0, -75.0])
def test_scale_calculator_measures_the_parallel_arc(lat):
    calc = VlmScaleCalculator(DPI, VlmUnitTypes.DistanceDegrees)
    rect = VlmRectangle(10, lat - 2, 30, lat + 2)
    ground = parallel_length(pyproj.Geod(ellps="WGS84"), lat, 10, 30)
    assert calc.calculateGeographicDistance(rect) == pytest.approx(ground, rel=1e-10)
    assert calc.calculate(rect, WIDTH) == pytest.approx(ground / output_width_m(), rel=1e-10)
