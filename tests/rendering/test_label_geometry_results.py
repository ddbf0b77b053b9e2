"""Where labels go and what the labeling results report about them: the distance of labels
around a point at any resolution, the rotated box of a curved label, and polygon labels
centred inside their feature on real county outlines."""

import math
import os

import pytest
from osgeo import ogr
from shapely import wkt as shapely_wkt
from shapely.geometry import Point
from PyQt5.QtGui import QFont, QFontMetricsF

from velm._core import VlmMapRendererSequentialJob, VlmPalLayerSettings, VlmRectangle

from maphelpers import make_layer, settings, run
from test_labeling_engine import label_layer

ogr.UseExceptions()
COUNTIES = os.path.join(os.path.dirname(__file__), '..', 'realdata', 'data', 'counties-10m.json')


def labels(layers, extent=(0, 0, 200, 200), size=(200, 200), dpi=96.0, crs="EPSG:3857"):
    ms = settings(layers, extent=extent, size=size, crs=crs)
    ms.setOutputDpi(dpi)
    job = VlmMapRendererSequentialJob(ms)
    run(job)
    assert not job.errors()
    return ms, job.takeLabelingResults().labelsWithinRect(VlmRectangle(*extent))


@pytest.mark.parametrize("dpi", [96.0, 300.0])
@pytest.mark.parametrize("mm", [0.0, 2.0])
def test_label_around_a_point_keeps_the_set_distance(dpi, mm):
    layer = make_layer("Point", [("POINT(100 100)", ["Hello"])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=VlmPalLayerSettings.AroundPoint, dist=mm)
    ms, placed = labels([layer], dpi=dpi)
    assert len(placed) == 1
    mupp = ms.mapUnitsPerPixel()
    # the nearest corner of the label's box is the set distance from the point
    nearest = min(math.hypot(c.x() - 100, c.y() - 100) for c in placed[0].cornerPoints) / mupp
    assert nearest == pytest.approx(mm * dpi / 25.4, abs=0.05)


def test_curved_label_reports_its_rotated_box():
    text = "Diagonal river"
    layer = make_layer("LineString", [("LINESTRING(10 10, 190 190)", [text])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=VlmPalLayerSettings.Curved, placementFlags=VlmPalLayerSettings.OnLine)
    ms, placed = labels([layer])
    assert len(placed) == 1
    pos = placed[0]
    c = [(p.x(), p.y()) for p in pos.cornerPoints]
    assert len(c) == 4
    sides = [math.hypot(c[(i + 1) % 4][0] - c[i][0], c[(i + 1) % 4][1] - c[i][1]) for i in range(4)]
    # a rectangle along the line: its long side runs at 45 degrees
    assert sides[0] == pytest.approx(sides[2], abs=1e-6) and sides[1] == pytest.approx(sides[3], abs=1e-6)
    assert math.degrees(math.atan2(c[1][1] - c[0][1], c[1][0] - c[0][0])) == pytest.approx(45, abs=0.5)
    font = QFont(pos.labelFont)
    fm = QFontMetricsF(font)
    advance = sum(fm.horizontalAdvance(ch) for ch in text)
    assert sides[0] == pytest.approx(advance, abs=1.0)
    assert sides[1] == pytest.approx(fm.ascent() + fm.descent(), abs=1.0)
    # the reported size is the box's
    assert (pos.width, pos.height) == pytest.approx((sides[0], sides[1]), abs=1e-6)


def test_straight_label_size_is_its_boxes():
    layer = make_layer("Point", [("POINT(100 100)", ["Size"])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=VlmPalLayerSettings.OverPoint)
    _, placed = labels([layer])
    c = [(p.x(), p.y()) for p in placed[0].cornerPoints]
    assert placed[0].width == pytest.approx(math.dist(c[0], c[1]), abs=1e-9)
    assert placed[0].height == pytest.approx(math.dist(c[1], c[2]), abs=1e-9)


@pytest.mark.parametrize("width", [200, 400])
@pytest.mark.parametrize("placement", ["Horizontal", "OverPoint"])
def test_polygon_label_centres_fall_inside_their_county(placement, width):
    ds = ogr.Open(COUNTIES)
    src = ds.GetLayerByName('counties')
    src.SetAttributeFilter("id LIKE '37%'")      # North Carolina's hundred counties
    rows, shapes = [], {}
    for f in src:
        wkt = f.GetGeometryRef().ExportToWkt()
        rows.append((wkt, [f.GetField('name')]))
        shapes[f.GetField('name')] = shapely_wkt.loads(wkt)
    assert len(rows) == 100
    layer = make_layer("MultiPolygon", rows, crs="EPSG:4326", fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, size=6, placement=getattr(VlmPalLayerSettings, placement), displayAll=True)
    # a small map: counties a few pixels across, where half a pixel matters
    bounds = [s.bounds for s in shapes.values()]
    extent = (min(b[0] for b in bounds), min(b[1] for b in bounds), max(b[2] for b in bounds), max(b[3] for b in bounds))
    height = int(width * (extent[3] - extent[1]) / (extent[2] - extent[0]))
    _, placed = labels([layer], extent=extent, size=(width, height), crs="EPSG:4326")
    assert len(placed) == 100
    outside = []
    for pos in placed:
        xs = [p.x() for p in pos.cornerPoints]
        ys = [p.y() for p in pos.cornerPoints]
        centre = Point(sum(xs) / 4, sum(ys) / 4)
        if not shapes[pos.labelText].contains(centre):
            outside.append(pos.labelText)
    assert outside == []

