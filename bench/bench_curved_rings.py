"""Curved labels on rings against the same outlines given as open lines, and on storm tracks.

The 3 231 US counties of us-atlas, in EPSG:3857, labelled by name along their outlines (curved
placement, DejaVu Sans 7 pt, the default search method) in three forms of the same outlines: the
polygons (their labels follow the polygon's rings), the rings as closed lines, and the same
rings as open lines (each without its closing vertex). A curved label reads upright on every
form: each stretch of a ring is read in its direction or against it, whichever reads from left
to right there; an open line is read from whichever of its ends lies further left, and each
place where it would read upside down that way (an outline turns back everywhere) the other
way round. Then the 71 Atlantic storm tracks of the R package sf (tests/realdata), open lines
that run west and then recurve north-east, labelled by name along the tracks.

Per map and form: the labelling time (the processor time of every thread of the process, best
of the rounds, of a render with labels less that of the same render without them; the
features are not drawn), the labels placed, the time per placed label, the labels the results
mark upside down, and the ratio of each form's labelling time to the open lines'.

Each build renders in a worker process of its own (this script run again). When
VELM_LABELING_BASELINE_BUILD names a build of an earlier revision, a second worker renders with
that build, taking turns with this build's, and the same rows are printed for it with the
ratios of this build to it.
"""

import json
import math
import os
import subprocess
import sys
import tempfile
import time

from osgeo import ogr, osr
from PyQt5.QtGui import QGuiApplication

from velm._core import (VlmMapRendererSequentialJob, VlmNullSymbolRenderer, VlmPalLayerSettings,
                        VlmRectangle, VlmVectorLayer)
from benchlib import label_by_name, mercator_map

APP = QGuiApplication.instance() or QGuiApplication([])
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "realdata", "data")
COUNTIES = os.path.join(DATA, "counties-10m.json")
STORMS = os.path.join(DATA, "storms_xyz_feature.shp")
COUNTY_FORMS = ["polygons", "closed lines", "open lines"]
TABLES = {"polygons": "polygons", "closed lines": "rings", "open lines": "open", "storm tracks": "storms"}


def mercator(lon, lat):
    r = 6378137.0
    lat = max(-85.0, min(85.0, lat))
    return r * math.radians(lon), r * math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))


# (name, lon/lat of the corners, width in pixels, forms): the lower 48, the north-east, Texas;
# the North Atlantic
MAPS = [("lower 48", (-125.0, 24.0, -66.0, 50.0), 2048, COUNTY_FORMS),
        ("north-east", (-81.0, 38.0, -69.0, 45.5), 1600, COUNTY_FORMS),
        ("Texas", (-107.0, 25.5, -93.0, 37.0), 1600, COUNTY_FORMS),
        ("North Atlantic", (-105.0, 5.0, 5.0, 62.0), 1600, ["storm tracks"])]


def map_extent(index):
    _, (lon0, lat0, lon1, lat1), width, _ = MAPS[index]
    x0, y0 = mercator(lon0, lat0)
    x1, y1 = mercator(lon1, lat1)
    return (x0, y0, x1, y1), (width, int(round(width * (y1 - y0) / (x1 - x0))))


def write_forms(path):
    """The counties in EPSG:3857 as polygons, as their rings closed and as their rings open."""
    merc = osr.SpatialReference()
    merc.ImportFromEPSG(3857)
    src = ogr.Open(COUNTIES)
    out = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layers = {}
    for table, kind in (("polygons", ogr.wkbMultiPolygon), ("rings", ogr.wkbMultiLineString),
                        ("open", ogr.wkbMultiLineString)):
        lyr = out.CreateLayer(table, merc, kind)
        lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
        layers[table] = lyr
    out.StartTransaction()
    count = 0
    for f in src.GetLayerByName("counties"):
        g = f.GetGeometryRef()
        if g is None or not f.GetField("name"):
            continue
        g = ogr.ForceToMultiPolygon(g.Clone())
        for i in range(g.GetGeometryCount()):
            for j in range(g.GetGeometryRef(i).GetGeometryCount()):
                ring = g.GetGeometryRef(i).GetGeometryRef(j)
                for k in range(ring.GetPointCount()):
                    ring.SetPoint_2D(k, *mercator(ring.GetX(k), ring.GetY(k)))
        closed, opened = ogr.Geometry(ogr.wkbMultiLineString), ogr.Geometry(ogr.wkbMultiLineString)
        for i in range(g.GetGeometryCount()):
            poly = g.GetGeometryRef(i)
            for j in range(poly.GetGeometryCount()):
                ring = poly.GetGeometryRef(j)
                points = [ring.GetPoint_2D(k) for k in range(ring.GetPointCount())]
                for target, pts in ((closed, points), (opened, points[:-1])):
                    line = ogr.Geometry(ogr.wkbLineString)
                    for x, y in pts:
                        line.AddPoint_2D(x, y)
                    target.AddGeometry(line)
        for table, geom in (("polygons", g), ("rings", closed), ("open", opened)):
            o = ogr.Feature(layers[table].GetLayerDefn())
            o.SetField("name", f.GetField("name"))
            o.SetGeometry(geom)
            layers[table].CreateFeature(o)
        count += 1
    # the storm tracks as they are, open lines with Z
    storms = out.CreateLayer("storms", merc, ogr.wkbLineString25D)
    storms.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    tracks = ogr.Open(STORMS)
    for f in tracks.GetLayer():
        g = f.GetGeometryRef().Clone()
        for k in range(g.GetPointCount()):
            x, y, z = g.GetPoint(k)
            g.SetPoint(k, *mercator(x, y), z)
        o = ogr.Feature(storms.GetLayerDefn())
        o.SetField("name", f.GetField("Track"))
        o.SetGeometry(g)
        storms.CreateFeature(o)
    out.CommitTransaction()
    out = None
    return count


def map_settings(path, form, map_index, labelled):
    layer = VlmVectorLayer(path + "|layername=" + TABLES[form], form, "ogr")
    assert layer.isValid(), form
    layer.setRenderer(VlmNullSymbolRenderer())
    if labelled:
        label_by_name(layer, 7, "RenderPoints", placement=VlmPalLayerSettings.Curved)
    extent, size = map_extent(map_index)
    ms = mercator_map([layer], extent, size)
    return layer, ms, extent


def measure(path, form, map_index, labelled):
    """(processor time of the render, labels placed, of them upside down)."""
    layer, ms, extent = map_settings(path, form, map_index, labelled)
    job = VlmMapRendererSequentialJob(ms)
    start = time.process_time()
    job.start()
    job.waitForFinished()
    elapsed = time.process_time() - start
    assert not job.errors(), [e.message for e in job.errors()]
    results = job.takeLabelingResults()
    placed = results.labelsWithinRect(VlmRectangle(*extent)) if results and labelled else []
    return elapsed, len(placed), sum(1 for p in placed if p.upsideDown)


def worker(path):
    """Measures with the velm of this process on each request of stdin: form, map, labelled."""
    for line in sys.stdin:
        form, map_index, labelled = json.loads(line)
        print(json.dumps(measure(path, form, map_index, labelled)), flush=True)


def main(rounds=5):
    baseline = os.environ.get("VELM_LABELING_BASELINE_BUILD")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "counties.gpkg")
        count = write_forms(path)
        builds = [("ours", None)]
        if baseline:
            builds.append(("before", baseline))
        sides = []
        for side, build in builds:
            # (each build renders in a worker process of its own, so that both run alike)
            env = dict(os.environ, PYTHONPATH=os.path.join(build, "python")) if build else dict(os.environ)
            proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--worker", path],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
            sides.append((side, proc))

        def measure_in(proc, form, map_index, labelled):
            proc.stdin.write(json.dumps([form, map_index, labelled]) + "\n")
            proc.stdin.flush()
            return json.loads(proc.stdout.readline())

        print("%d US counties labelled along their outlines, and the storm tracks along them (curved, 7 pt); "
              "labelling time = processor time of a render with labels less one without (best of %d rounds)"
              % (count, rounds), flush=True)
        for map_index, (name, _, _, forms) in enumerate(MAPS):
            _, size = map_extent(map_index)
            best = {}
            for _ in range(rounds):
                for form in forms:
                    for labelled in (False, True):
                        for side, proc in sides:
                            t, placed, upside = measure_in(proc, form, map_index, labelled)
                            key = (side, form, labelled)
                            if key not in best or t < best[key][0]:
                                best[key] = (t, placed, upside)
            print("%s, %d x %d:" % (name, size[0], size[1]), flush=True)
            print("  %-8s %-13s %9s %7s %13s %11s %9s %11s" % ("build", "form", "label ms", "placed", "ms per label",
                                                             "upside down", "vs open", "vs before"), flush=True)
            labelling = {}
            for side, _ in sides:
                for form in forms:
                    t1, placed, upside = best[(side, form, True)]
                    labelling[(side, form)] = (max(t1 - best[(side, form, False)][0], 1e-6), placed, upside)
            for side, _ in sides:
                for form in forms:
                    t, placed, upside = labelling[(side, form)]
                    vs_open = "%.2f" % (t / labelling[(side, "open lines")][0]) if "open lines" in forms else "-"
                    vs_before = "%.2f" % (t / labelling[("before", form)][0]) if baseline else "-"
                    print("  %-8s %-13s %9.0f %7d %13.3f %11d %9s %11s" % (
                        side, form, t * 1000, placed, t * 1000 / max(placed, 1), upside, vs_open, vs_before), flush=True)
        for _, proc in sides:
            proc.stdin.close()
            proc.wait()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--worker":
        worker(sys.argv[2])
    else:
        main()
