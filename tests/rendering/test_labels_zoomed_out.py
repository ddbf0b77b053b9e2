"""Labels on a zoomed-out map cost what can be drawn: the 3 231 US counties of the shipped atlas,
labelled by name at 7 pt on a 565 x 224 map of the whole world in EPSG:3857, where a county is
about a pixel. Drawn in a child process with and without labels, the labelled render's peak
memory and processor time are compared with the unlabelled one's, as ratios; the counties as
polygons and as points on their surfaces. Features far smaller than their labels take none but
stay obstacles, labels that are always shown are all drawn in a crowd, and the counties at
1:19M still get their labels."""

import json
import os
import sys

import pytest
from osgeo import ogr, osr
from PyQt5.QtGui import QColor

from velm._core import (VlmMapRendererSequentialJob, VlmPalLayerSettings, VlmRectangle,
                        VlmTextFormat, VlmUnitTypes, VlmVectorLayerSimpleLabeling)

import hangwatch
from maphelpers import make_layer, run, settings

ogr.UseExceptions()

HERE = os.path.dirname(os.path.abspath(__file__))
COUNTIES = os.path.join(HERE, "..", "realdata", "data", "counties-10m.json")
HALF = 20037508.342789244
SIZE = (565, 224)
WORLD = (-HALF, -HALF * SIZE[1] / SIZE[0], HALF, HALF * SIZE[1] / SIZE[0])
# the lower 48 at 1:19M (96 dpi), centred on Kansas
MUPP_19M = 19e6 * 0.0254 / 96
US_19M = (-10.8e6 - MUPP_19M * SIZE[0] / 2, 4.6e6 - MUPP_19M * SIZE[1] / 2,
          -10.8e6 + MUPP_19M * SIZE[0] / 2, 4.6e6 + MUPP_19M * SIZE[1] / 2)

# The child: renders the map `rounds` times, then prints its processor time in the renders and
# its peak resident size (VmHWM). Without labels the counties are drawn; with labels they are drawn and
# labelled.
CHILD = r"""
import json, sys, time
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication
app = QGuiApplication([])
from velm._core import *
source, labelled, rounds = sys.argv[1], sys.argv[2] == "1", int(sys.argv[3])
extent = [float(v) for v in sys.argv[4].split(",")]
size = [int(v) for v in sys.argv[5].split(",")]
layer = VlmVectorLayer(source, "counties", "ogr")
assert layer.isValid()
layer.setCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
    {"color": "200,200,200", "outline_color": "90,90,90", "outline_width": "0.1"})))
if labelled:
    s = VlmPalLayerSettings()
    s.fieldName = "name"
    fmt = VlmTextFormat()
    fmt.setSize(7)
    fmt.setSizeUnit(VlmUnitTypes.RenderPoints)
    s.setFormat(fmt)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(s))
    layer.setLabelsEnabled(True)
ms = VlmMapSettings()
ms.setOutputSize(QSize(*size))
ms.setExtent(VlmRectangle(*extent))
ms.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:3857"))
ms.setBackgroundColor(QColor(255, 255, 255))
ms.setLayers([layer])
cpu, placed = 0.0, 0
for _ in range(rounds):
    start = time.process_time()
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    cpu += time.process_time() - start
    assert not job.errors()
    results = job.takeLabelingResults()
    placed = len(results.labelsWithinRect(VlmRectangle(*extent))) if results else 0
# the peak of this process since it started (ru_maxrss would count the parent's memory at the fork)
peak = int([l.split()[1] for l in open("/proc/self/status") if l.startswith("VmHWM:")][0])
print(json.dumps({"cpu": cpu, "peak_kb": peak, "placed": placed}))
"""


@pytest.fixture(scope="module")
def county_points(tmp_path_factory):
    """The counties as points on their surfaces, with their names, in a GeoPackage."""
    path = str(tmp_path_factory.mktemp("points") / "counties.gpkg")
    wgs84 = osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    atlas = ogr.Open(COUNTIES)  # (the data set outlives its layer)
    src = atlas.GetLayerByName("counties")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    out = ds.CreateLayer("counties", wgs84, ogr.wkbPoint)
    out.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    out.StartTransaction()
    for f in src:
        g = f.GetGeometryRef()
        if g is None or g.IsEmpty():
            continue
        o = ogr.Feature(out.GetLayerDefn())
        o.SetField("name", f.GetField("name"))
        o.SetGeometry(g.PointOnSurface())
        out.CreateFeature(o)
    out.CommitTransaction()
    ds = None
    return path + "|layername=counties"


def render_in_child(source, labelled, extent=WORLD, size=SIZE, rounds=3):
    args = [sys.executable, "-c", CHILD, source, "1" if labelled else "0", str(rounds),
            ",".join(repr(v) for v in extent), ",".join(str(v) for v in size)]
    done = hangwatch.run(args, capture_output=True, text=True, env=hangwatch.child_env())
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("geometry", ["polygons", "points"])
def test_world_map_of_counties_labels_at_the_cost_of_what_can_be_drawn(geometry, county_points):
    source = COUNTIES + "|layername=counties" if geometry == "polygons" else county_points
    plain = render_in_child(source, False)
    labelled = render_in_child(source, True)
    # some labels are placed: the large counties, the points at the edges of the crowd
    assert 5 <= labelled["placed"] <= 200
    # the labels may cost some memory and time, not many times the map's (before, their
    # candidates and overlaps grew with the square of the counties: 7 times the memory, 200
    # times the time of the map without labels)
    if not hangwatch.UNDER_ASAN:  # (AddressSanitizer keeps freed memory in quarantine)
        assert labelled["peak_kb"] <= 1.5 * plain["peak_kb"], (labelled, plain)
    assert labelled["cpu"] <= 40 * max(plain["cpu"], 0.02), (labelled, plain)


def test_counties_at_19m_keep_their_labels():
    """At 1:19M a county is some ten pixels: about half of the counties in view get a label."""
    done = render_in_child(COUNTIES + "|layername=counties", True, extent=US_19M, rounds=1)
    assert done["placed"] >= 350


def label_with(layer, size=12, **attrs):
    s = VlmPalLayerSettings()
    s.fieldName = "name"
    fmt = VlmTextFormat()
    fmt.setSize(size)
    fmt.setSizeUnit(VlmUnitTypes.RenderPixels)
    s.setFormat(fmt)
    for k, v in attrs.items():
        setattr(s, k, v)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(s))
    layer.setLabelsEnabled(True)
    return layer


def render(layers, extent=(0, 0, 200, 200), size=(200, 200)):
    job = VlmMapRendererSequentialJob(settings(layers, extent=extent, size=size))
    run(job)
    assert not job.errors()
    return job.renderedImage(), job.takeLabelingResults()


@pytest.mark.parametrize("wkt, placement", [
    # a polygon of half a pixel and a line of a third of one, on a map of one unit per pixel
    ("POLYGON((100 100, 100.5 100, 100.5 100.5, 100 100.5, 100 100))", VlmPalLayerSettings.OverPoint),
    ("POLYGON((100 100, 100.5 100, 100.5 100.5, 100 100.5, 100 100))", VlmPalLayerSettings.Horizontal),
    ("LINESTRING(100 100, 100.3 100)", VlmPalLayerSettings.Horizontal),
])
def test_feature_far_smaller_than_its_label_takes_none_and_stays_an_obstacle(wkt, placement):
    geom = "LineString" if wkt.startswith("LINE") else "Polygon"
    tiny = make_layer(geom, [(wkt, ["Tiny"])], fields=("name:string",), name="tiny")
    tiny.setRenderer(None)
    label_with(tiny, placement=placement)
    _, results = render([tiny])
    assert results.labelsWithinRect(VlmRectangle(0, 0, 200, 200)) == []
    # a point whose first position (above right) covers the tiny feature takes another
    point = make_layer("Point", [("POINT(95 95)", ["Point"])], fields=("name:string",), name="pt")
    point.setRenderer(None)
    label_with(point)
    _, results = render([tiny, point])
    placed = results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))
    assert [p.labelText for p in placed] == ["Point"]
    r = placed[0].labelRect
    assert not (r.xMinimum() <= 100.25 <= r.xMaximum() and r.yMinimum() <= 100.25 <= r.yMaximum())
    _, results = render([point])
    r = results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))[0].labelRect
    assert r.xMinimum() <= 100.25 <= r.xMaximum() and r.yMinimum() <= 100.25 <= r.yMaximum()
    # a label that is always shown is drawn on it
    label_with(tiny, placement=placement, displayAll=True)
    _, results = render([tiny])
    assert [p.labelText for p in results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))] == ["Tiny"]
    # a feature of the label's size does get one
    fair = make_layer("Polygon", [("POLYGON((60 60, 140 60, 140 140, 60 140, 60 60))", ["Fair"])],
                      fields=("name:string",), name="fair")
    fair.setRenderer(None)
    label_with(fair, placement=placement)
    _, results = render([fair])
    assert [p.labelText for p in results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))] == ["Fair"]


def test_a_crowd_of_labels_that_are_always_shown_are_all_drawn():
    rows = [("POINT(%f %f)" % (100 + (i % 40) * 0.05, 100 + (i // 40) * 0.05), ["P%d" % i]) for i in range(2000)]
    crowd = make_layer("Point", rows, fields=("name:string",), name="crowd")
    crowd.setRenderer(None)
    label_with(crowd, displayAll=True)
    image, results = render([crowd])
    placed = results.labelsWithinRect(VlmRectangle(-1e6, -1e6, 1e6, 1e6))
    assert sorted(p.labelText for p in placed) == sorted("P%d" % i for i in range(2000))
    # and drawn: ink around the crowd
    ink = [(x, y) for y in range(60, 140) for x in range(60, 140) if QColor(image.pixel(x, y)).red() < 128]
    assert ink


def test_a_crowd_of_labels_places_some_that_do_not_overlap():
    rows = [("POINT(%f %f)" % (100 + (i % 50) * 0.1, 100 + (i // 50) * 0.1), ["P%d" % i]) for i in range(5000)]
    crowd = make_layer("Point", rows, fields=("name:string",), name="crowd")
    crowd.setRenderer(None)
    label_with(crowd, obstacle=False)
    _, results = render([crowd])
    placed = results.labelsWithinRect(VlmRectangle(-1e6, -1e6, 1e6, 1e6))
    assert len(placed) >= 2
    boxes = [p.labelRect for p in placed]
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            overlap_x = min(a.xMaximum(), b.xMaximum()) - max(a.xMinimum(), b.xMinimum())
            overlap_y = min(a.yMaximum(), b.yMaximum()) - max(a.yMinimum(), b.yMinimum())
            assert overlap_x <= 1e-6 or overlap_y <= 1e-6
