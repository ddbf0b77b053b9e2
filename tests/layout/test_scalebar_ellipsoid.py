"""Scale bars of projected maps measured on the project's ellipsoid: the ground length of the
map's horizontal centre line (pyproj's geodesics along it) sets the length of a segment; with
no ellipsoid the map's own units do."""

import pyproj
import pytest
from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QImage, QPainter

from velm._core import (VlmCoordinateReferenceSystem, VlmLayoutItemMap, VlmLayoutItemScaleBar,
                        VlmLayoutPoint, VlmLayoutSize, VlmPrintLayout, VlmProject, VlmRectangle,
                        VlmScaleBarSettings, VlmUnitTypes)

DPI = 254.0  # ten pixels per millimetre
MAP_MM = 100.0


def dark(image, x, y):
    c = image.pixelColor(x, y)
    return c.red() < 80 and c.green() < 80 and c.blue() < 80


def first_segment_mm(layout, bar):
    """The length of a single-box bar's first (dark) segment: the dark run most rows share."""
    r = bar.sceneBoundingRect()
    scale = DPI / 25.4
    image = QImage(int(round(r.width() * scale)), int(round(r.height() * scale)), QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    layout.render(painter, QRectF(0, 0, image.width(), image.height()), QRectF(r.x(), r.y(), r.width(), r.height()))
    painter.end()
    runs = []
    for y in range(image.height()):
        run = longest = 0
        for x in range(image.width()):
            run = run + 1 if dark(image, x, y) else 0
            longest = max(longest, run)
        if longest:
            runs.append(longest)
    return max(set(runs), key=runs.count) / scale


def scale_bar(app, crs, ellipsoid, extent, km):
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem(crs))
    project.setEllipsoid(ellipsoid)
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    map_item = VlmLayoutItemMap(layout)
    map_item.attemptMove(VlmLayoutPoint(10, 10))
    map_item.attemptResize(VlmLayoutSize(MAP_MM, MAP_MM))
    layout.addLayoutItem(map_item)
    map_item.setExtent(VlmRectangle(*extent))
    bar = VlmLayoutItemScaleBar(layout)
    bar.attemptMove(VlmLayoutPoint(10, 130))
    layout.addLayoutItem(bar)
    bar.setStyle('Single Box')
    bar.setLinkedMap(map_item)
    bar.setUnits(VlmUnitTypes.DistanceKilometers)
    bar.setSegmentSizeMode(VlmScaleBarSettings.SegmentSizeFixed)
    bar.setNumberOfSegments(2)
    bar.setNumberOfSegmentsLeft(0)
    bar.setUnitsPerSegment(km)
    bar.setHeight(4)
    bar.setLineWidth(0.05)
    bar.update()
    return project, layout, map_item, bar


def centre_line_metres(crs, ellipsoid, extent, pieces=2000):
    xmin, ymin, xmax, ymax = extent
    y = (ymin + ymax) / 2
    to_geo = pyproj.Transformer.from_crs(crs, pyproj.CRS(crs).geodetic_crs, always_xy=True)
    xs = [xmin + (xmax - xmin) * i / pieces for i in range(pieces + 1)]
    lons, lats = to_geo.transform(xs, [y] * len(xs))
    return pyproj.Geod(ellps=ellipsoid).line_length(lons, lats)


@pytest.mark.parametrize("crs,ellipsoid,extent,km", [
    ("EPSG:3857", "WGS84", (-2.0e6, 5.0e6, 2.0e6, 9.0e6), 500),    # Mercator at 55 degrees north
    ("EPSG:3857", "WGS84", (1.0e6, -4.0e6, 1.5e6, -3.5e6), 50),    # southern hemisphere
    ("EPSG:32633", "WGS84", (200000, 5.0e6, 800000, 5.6e6), 100),  # across a UTM zone
])
def test_projected_scale_bar_measures_on_the_ellipsoid(app, crs, ellipsoid, extent, km):
    project, layout, map_item, bar = scale_bar(app, crs, ellipsoid, extent, km)
    e = map_item.extent()
    shown = (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum())
    expected = km * 1000.0 * MAP_MM / centre_line_metres(crs, ellipsoid, shown)
    assert first_segment_mm(layout, bar) == pytest.approx(expected, abs=0.15)


def test_without_an_ellipsoid_map_units_measure(app):
    extent = (-2.0e6, 5.0e6, 2.0e6, 9.0e6)
    project, layout, map_item, bar = scale_bar(app, "EPSG:3857", "NONE", extent, 500)
    assert first_segment_mm(layout, bar) == pytest.approx(500e3 * MAP_MM / map_item.extent().width(), abs=0.15)


def test_scale_bar_in_degrees_on_a_map_in_grads(app):
    # a map in grads (EPSG:4807): the unit type calls its unit degrees, but a degree is 1/0.9 of
    # a grad, so a 2-degree segment covers 2/0.9 grads of the map's width
    extent = (0.0, 40.0, 20.0, 60.0)
    project, layout, map_item, bar = scale_bar(app, "EPSG:4807", "NONE", extent, 2)
    map_item.setCrs(VlmCoordinateReferenceSystem("EPSG:4807"))
    map_item.setExtent(VlmRectangle(*extent))
    bar.setUnits(VlmUnitTypes.DistanceDegrees)
    bar.update()
    width = map_item.extent().width()
    assert first_segment_mm(layout, bar) == pytest.approx(2 / 0.9 * MAP_MM / width, abs=0.15)
    # the same map in degrees (EPSG:4326): a segment of 2 covers 2 units
    map_item.setCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
    map_item.setExtent(VlmRectangle(*extent))
    bar.update()
    assert first_segment_mm(layout, bar) == pytest.approx(2 * MAP_MM / map_item.extent().width(), abs=0.15)


def test_map_without_a_reference_system_measures_as_its_scale(app):
    # the map's scale takes units it knows nothing of as metres: the bar's kilometre is 1000 of them
    extent = (0.0, 0.0, 800000.0, 800000.0)
    project, layout, map_item, bar = scale_bar(app, "EPSG:4326", "NONE", extent, 100)
    project.setCrs(VlmCoordinateReferenceSystem())
    map_item.setCrs(VlmCoordinateReferenceSystem())
    map_item.setExtent(VlmRectangle(*extent))
    bar.update()
    assert not map_item.crs().isValid()
    width = map_item.extent().width()
    segment = first_segment_mm(layout, bar)
    assert segment == pytest.approx(100e3 * MAP_MM / width, abs=0.15)
    # 100 km at the map's own scale
    assert segment * map_item.scale() / 1e6 == pytest.approx(100, rel=0.01)
