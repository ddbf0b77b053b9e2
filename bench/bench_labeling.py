"""Label placement against python3-mapnik's text symbolizer, measured in the same run.

10 000 points with a name each, labelled in a 1024 x 1024 image with the same font (DejaVu
Sans, 10 pixels) and collision avoidance: ours with the labeling engine (eight candidate
positions around each point, the cartographic order), mapnik with a text symbolizer trying
the same eight positions. The points themselves are not drawn. Prints the time ratio and how
many labels each engine placed: ours from the labeling results, and for both the number of
separate labels found in the picture (clusters of dark pixels), the same measure for both.
Then the same map drawn again by a job with a renderer cache that holds the labels of the
previous job (`usedCachedLabels`), against mapnik drawing the same map again.

Last, a table of the engine's search methods on two dense maps: the 10 000 points, and a real
map of the project's own data (the world countries' names at their points on surface and the
3 231 US county names of us-atlas, 2048 x 1558 pixels over North America; countries of a
higher priority). Per method: the labels placed, the objective that the methods lower (the
labels left out, each costing more the higher its priority, plus the placed labels' position
costs, worked out from the labels' boxes around their points), and the render's processor
time (of every thread of the process, so that the other work of a busy machine counts less),
best of the rounds, with and without drawing the text (`DrawLabelRectOnly` leaves the search's
own cost). mapnik's greedy placement of the same labels is counted from its collision detector.
The greedy pass by priority that the engine had before its search methods is the baseline
when VELM_LABELING_BASELINE_BUILD names a build of that revision: this script then runs
itself with that build in a worker process, taking turns with the methods and mapnik.

Then a zoomed-out map: the 3 231 US counties of us-atlas drawn (grey, with outlines) and
labelled by name at 7 pt (DejaVu Sans), 565 x 224 pixels in EPSG:3857, at 1:19M over the lower
48, at 1:354M and over the whole world; mapnik draws the same polygons with a text symbolizer
at each polygon's interior point. Per scale: the time ratio of the labelled renders, and each
side's processor time and peak memory with and without labels, read in a child process of
its own (its VmHWM, and in brackets how far the renders raised it above the peak of reading
the data); with VELM_LABELING_BASELINE_BUILD the baseline build's too.
"""

import json
import math
import os
import random
import subprocess
import sys
import tempfile
import time
from collections import deque

import mapnik
from osgeo import ogr, osr
from PyQt5.QtGui import QGuiApplication, QImage

from velm._core import (VlmVectorLayer, VlmFillSymbol, VlmSingleSymbolRenderer, VlmMapRendererCache, VlmRectangle, VlmCoordinateReferenceSystem,
                        VlmMapRendererSequentialJob, VlmNullSymbolRenderer, VlmLabelingEngineSettings)
from benchlib import compare, label_by_name, mercator_map

SIZE = 1024
EXTENT = (0.0, 0.0, 100000.0, 100000.0)
COUNT = 10000
APP = QGuiApplication.instance() or QGuiApplication([])


def write_gpkg(path):
    rng = random.Random(7)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    lyr = ds.CreateLayer("points", srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    lyr.StartTransaction()
    for i in range(COUNT):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("name", "N%d" % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT(%f %f)" % (rng.uniform(0, 100000), rng.uniform(0, 100000))))
        lyr.CreateFeature(f)
    lyr.CommitTransaction()
    ds = None


def ours_map(path):
    kept, ms = case_map(("10 000 points", path, [("points", 5, 10)], (SIZE, SIZE), EXTENT))
    return kept[0], ms


def ours_render(ms):
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors(), [e.message for e in job.errors()]
    return job


def ours_render_cached(ms, cache):
    job = VlmMapRendererSequentialJob(ms)
    job.setCache(cache)
    job.start()
    job.waitForFinished()
    assert job.usedCachedLabels() and not job.errors()
    return job


def peer_map(path):
    xml = """<Map srs="epsg:3857" background-color="white">
  <Style name="labels"><Rule>
    <TextSymbolizer face-name="DejaVu Sans Book" size="10" fill="black" placement="point"
        placement-type="simple" placements="NE,NW,SE,SW,E,W,N,S" dx="2" dy="2"
        allow-overlap="false">[name]</TextSymbolizer>
  </Rule></Style>
  <Layer name="points" srs="epsg:3857"><StyleName>labels</StyleName>
    <Datasource><Parameter name="type">ogr</Parameter><Parameter name="file">%s</Parameter>
      <Parameter name="layer">points</Parameter></Datasource>
  </Layer>
</Map>""" % path
    m = mapnik.Map(SIZE, SIZE)
    mapnik.load_map_from_string(m, xml)
    m.zoom_to_box(mapnik.Box2d(*EXTENT))
    return m


def peer_render(m):
    image = mapnik.Image(SIZE, SIZE)
    mapnik.render(m, image)
    return image


def count_labels(dark, width, height, join=2):
    """Clusters of dark pixels, with gaps up to `join` pixels bridged (the letters of a label)."""
    seen = bytearray(width * height)
    clusters = 0
    for start in range(width * height):
        if not dark[start] or seen[start]:
            continue
        clusters += 1
        seen[start] = 1
        queue = deque([start])
        while queue:
            p = queue.popleft()
            x, y = p % width, p // width
            for dy in range(-join, join + 1):
                yy = y + dy
                if yy < 0 or yy >= height:
                    continue
                for dx in range(-join, join + 1):
                    xx = x + dx
                    if xx < 0 or xx >= width:
                        continue
                    q = yy * width + xx
                    if dark[q] and not seen[q]:
                        seen[q] = 1
                        queue.append(q)
    return clusters


def dark_of_qimage(image):
    image = image.convertToFormat(QImage.Format_Grayscale8)
    rows = []
    for y in range(image.height()):
        ptr = image.constScanLine(y)
        ptr.setsize(image.width())
        rows.append(bytes(ptr))
    return bytes(1 if b < 128 else 0 for b in b"".join(rows))


def dark_of_mapnik(image, path):
    image.save(path, "png")
    q = QImage(path)
    return dark_of_qimage(q), q


# --- the search methods on two dense maps ------------------------------------------------

REALDATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "realdata", "data")
METHODS = ["Falp", "Chain", "Popmusic_Tabu", "Popmusic_Chain", "Popmusic_Tabu_Chain"]
# lon/lat of the real map's corners: Alaska to Puerto Rico
US_LONLAT = (-180.0, 17.0, -64.0, 72.0)


def points_on_surface(path, source, layer_name, out, out_layer):
    """The features of an OGR layer as points on their surfaces in EPSG:3857, with their names."""
    wgs84, merc = osr.SpatialReference(), osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    merc.ImportFromEPSG(3857)
    wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    merc.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    ct = osr.CoordinateTransformation(wgs84, merc)
    src = ogr.Open(source)
    lyr = out.CreateLayer(out_layer, merc, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    lyr.StartTransaction()
    count = 0
    for f in src.GetLayerByName(layer_name):
        g = f.GetGeometryRef()
        name = f.GetField("name")
        if g is None or not name:
            continue
        p = g.PointOnSurface()
        lat = max(-85.0, min(85.0, p.GetY()))
        p = ogr.CreateGeometryFromWkt("POINT(%.9f %.9f)" % (p.GetX(), lat))
        p.Transform(ct)
        o = ogr.Feature(lyr.GetLayerDefn())
        o.SetField("name", name)
        o.SetGeometry(p)
        lyr.CreateFeature(o)
        count += 1
    lyr.CommitTransaction()
    return count


def mercator(lon, lat):
    r = 6378137.0
    return r * math.radians(lon), r * math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))


def write_us(path):
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    counts = (points_on_surface(path, os.path.join(REALDATA, "countries-110m.json"), "countries", ds, "countries"),
              points_on_surface(path, os.path.join(REALDATA, "counties-10m.json"), "counties", ds, "counties"))
    ds = None
    return counts


def cases(tmp):
    """(name, gpkg, [(layer, priority 0-10, font pixels)], (width, height), extent)"""
    points = os.path.join(tmp, "labels.gpkg")
    us = os.path.join(tmp, "us.gpkg")
    if not os.path.exists(us):
        write_us(us)
    x0, y0 = mercator(US_LONLAT[0], US_LONLAT[1])
    x1, y1 = mercator(US_LONLAT[2], US_LONLAT[3])
    width = 2048
    height = int(round(width * (y1 - y0) / (x1 - x0)))
    return [("10 000 points", points, [("points", 5, 10)], (SIZE, SIZE), EXTENT),
            ("countries + US counties", us, [("countries", 8, 12), ("counties", 5, 10)], (width, height), (x0, y0, x1, y1))]


def case_map(case, method=None, rect_only=False):
    """Our map of a case (the points themselves not drawn) and its layers, which the caller
    keeps; without a method the engine settings are the default ones."""
    _, path, layers, (width, height), extent = case
    kept = []
    for name, priority, px in layers:
        layer = VlmVectorLayer(path + "|layername=" + name, name, "ogr")
        assert layer.isValid(), name
        layer.setRenderer(VlmNullSymbolRenderer())
        # mapnik's text symbolizer knows no point obstacles
        label_by_name(layer, px, "RenderPixels", obstacle=False, priority=priority)
        kept.append(layer)
    ms = mercator_map(kept, extent, (width, height))
    es = VlmLabelingEngineSettings()
    if method is not None:
        es.setSearchMethod(getattr(VlmLabelingEngineSettings, method))
    es.setFlag(VlmLabelingEngineSettings.DrawLabelRectOnly, rect_only)
    ms.setLabelingEngineSettings(es)
    return kept, ms


def anchors(case):
    """Every labelled point in view: {(layer name, feature id): (x, y, priority)}."""
    _, path, layers, _, (x0, y0, x1, y1) = case
    out = {}
    ds = ogr.Open(path)
    for name, priority, _ in layers:
        for f in ds.GetLayerByName(name):
            g = f.GetGeometryRef()
            if x0 <= g.GetX() <= x1 and y0 <= g.GetY() <= y1:
                out[(name, f.GetFID())] = (g.GetX(), g.GetY(), priority)
    return out


# the cartographic order of the positions around a point: top right, top left, bottom right,
# bottom left, right, left, top, bottom; a position costs 0.0001 + 0.1 x its rank
ORDER = {(1, 1): 0, (-1, 1): 1, (1, -1): 2, (-1, -1): 3, (1, 0): 4, (-1, 0): 5, (0, 1): 6, (0, -1): 7}


def objective(case, placed, anchor_table, layer_names):
    """The objective of the search methods, worked out from the placed labels' boxes: each
    label left out costs 1100 x 2^priority (priority 0-10), each placed one its position's
    cost."""
    missing = {key for key in anchor_table}
    value = 0.0
    for pos in placed:
        key = (layer_names[pos.layerID], pos.featureId)
        if key not in missing:
            continue
        missing.discard(key)
        x, y, _ = anchor_table[key]
        r = pos.labelRect
        cx, cy = (r.xMinimum() + r.xMaximum()) / 2, (r.yMinimum() + r.yMaximum()) / 2
        sx = 0 if abs(cx - x) < r.width() / 4 else (1 if cx > x else -1)
        sy = 0 if abs(cy - y) < r.height() / 4 else (1 if cy > y else -1)
        value += 0.0001 + 0.1 * ORDER.get((sx, sy), 7)
    for key in missing:
        value += 1100.0 * 2 ** anchor_table[key][2]
    return value


def measure_ours(case, method, rect_only, anchor_table):
    kept, ms = case_map(case, method, rect_only)
    start = time.process_time()
    job = ours_render(ms)
    elapsed = time.process_time() - start
    results = job.takeLabelingResults()
    placed = results.labelsWithinRect(VlmRectangle(*case[4]))
    names = {layer.id(): layer.name() for layer in kept}
    return elapsed, len(placed), objective(case, placed, anchor_table, names)


def case_peer(case):
    _, path, layers, (width, height), extent = case
    styles, lyrs = [], []
    # mapnik places labels layer by layer: the higher priority first
    for name, priority, px in sorted(layers, key=lambda l: -l[1]):
        styles.append("""<Style name="%s"><Rule>
    <TextSymbolizer face-name="DejaVu Sans Book" size="%d" fill="black" placement="point"
        placement-type="simple" placements="NE,NW,SE,SW,E,W,N,S" dx="2" dy="2"
        allow-overlap="false">[name]</TextSymbolizer>
  </Rule></Style>""" % (name, px))
        lyrs.append("""<Layer name="%s" srs="epsg:3857"><StyleName>%s</StyleName>
    <Datasource><Parameter name="type">ogr</Parameter><Parameter name="file">%s</Parameter>
      <Parameter name="layer">%s</Parameter></Datasource>
  </Layer>""" % (name, name, path, name))
    xml = '<Map srs="epsg:3857" background-color="white">%s%s</Map>' % ("".join(styles), "".join(lyrs))
    m = mapnik.Map(width, height)
    mapnik.load_map_from_string(m, xml)
    m.zoom_to_box(mapnik.Box2d(*extent))
    return m


def measure_peer(m):
    image = mapnik.Image(m.width, m.height)
    detector = mapnik.LabelCollisionDetector(m)
    start = time.process_time()
    mapnik.render_with_detector(m, image, detector)
    return time.process_time() - start, len(detector.boxes())


def worker(case_index, tmp):
    """Renders a case with the velm of this process on each request of stdin ("1": boxes only)."""
    case = cases_cached(tmp)[case_index]
    table = anchors(case)
    for line in sys.stdin:
        elapsed, placed, value = measure_ours(case, None, line.strip() == "1", table)
        print(json.dumps([elapsed, placed, value]), flush=True)


_CASES = {}


def cases_cached(tmp):
    if tmp not in _CASES:
        _CASES[tmp] = cases(tmp)
    return _CASES[tmp]


def method_table(tmp, rounds=5):
    baseline = os.environ.get("VELM_LABELING_BASELINE_BUILD")
    for index, case in enumerate(cases_cached(tmp)):
        table = anchors(case)
        proc = None
        if baseline:
            env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.join(baseline, "python"), os.path.dirname(os.path.abspath(__file__))]))
            proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--worker", str(index), tmp],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
        peer = case_peer(case)
        rows = {}
        for _ in range(rounds):
            for rect_only in (False, True):
                if proc:
                    proc.stdin.write("%d\n" % rect_only)
                    proc.stdin.flush()
                    t, n, v = json.loads(proc.stdout.readline())
                    keep(rows, ("greedy (before)", rect_only), t, n, v)
                for method in METHODS:
                    keep(rows, (method, rect_only), *measure_ours(case, method, rect_only, table))
            t, n = measure_peer(peer)
            keep(rows, ("mapnik", False), t, n, None)
        if proc:
            proc.stdin.close()
            proc.wait()
        default = VlmLabelingEngineSettings().searchMethod()
        default_name = [m for m in METHODS if getattr(VlmLabelingEngineSettings, m) == default][0]
        base = rows.get(("greedy (before)", False))
        base_rect = rows.get(("greedy (before)", True))
        print("%s: %d points in view (best of %d rounds; ratios against the greedy pass before)"
              % (case[0], len(table), rounds), flush=True)
        print("  %-22s %8s %9s %16s %9s %10s %9s %9s" % ("method", "placed", "vs greedy", "objective",
                                                        "time ms", "vs greedy", "boxes ms", "vs greedy"))
        for name in (["greedy (before)"] if base else []) + METHODS + ["mapnik"]:
            t, n, v = rows[(name, False)]
            tr = rows.get((name, True), (None,))[0]
            label = name + (" (default)" if name == default_name else "")
            print("  %-22s %8d %9s %16s %9.0f %10s %9s %9s" % (
                label, n, "%+.1f%%" % (100.0 * (n - base[1]) / base[1]) if base else "-",
                "%.1f" % v if v is not None else "-", t * 1000, "%.2f" % (t / base[0]) if base else "-",
                "%.0f" % (tr * 1000) if tr is not None else "-",
                "%.2f" % (tr / base_rect[0]) if base_rect and tr is not None else "-"), flush=True)
        print("  default (%s) against mapnik: time ratio %.2f" % (default_name, rows[(default_name, False)][0] / rows[("mapnik", False)][0]),
              flush=True)


def keep(rows, key, t, n, v):
    """The best time of a row; the count and objective are the same each round (deterministic)."""
    old = rows.get(key)
    if old is None or t < old[0]:
        rows[key] = (t, n, v)


# --- labels on a zoomed-out map ----------------------------------------------------------

COUNTIES = os.path.join(REALDATA, "counties-10m.json")
ZOOM_SIZE = (565, 224)
WEB_MERCATOR_HALF = 20037508.342789244


def zoomed_extents():
    """(name, extent) of the zoomed-out maps: 1:19M over the lower 48 (96 dpi), 1:354M over
    the world's centre, and the whole world."""
    w, h = ZOOM_SIZE

    def at_scale(scale, cx, cy):
        mupp = scale * 0.0254 / 96.0
        return (cx - mupp * w / 2, cy - mupp * h / 2, cx + mupp * w / 2, cy + mupp * h / 2)

    return [("1:19M", at_scale(19e6, -10.8e6, 4.6e6)),
            ("1:354M", at_scale(354e6, 0.0, 0.0)),
            ("world", (-WEB_MERCATOR_HALF, -WEB_MERCATOR_HALF * h / w, WEB_MERCATOR_HALF, WEB_MERCATOR_HALF * h / w))]


def zoomed_ours(extent, labelled):
    layer = VlmVectorLayer(COUNTIES + "|layername=counties", "counties", "ogr")
    assert layer.isValid()
    layer.setCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {"color": "200,200,200", "outline_color": "90,90,90", "outline_width": "0.1"})))
    if labelled:
        label_by_name(layer, 7, "RenderPoints")
    ms = mercator_map([layer], extent, ZOOM_SIZE)
    return layer, ms


def zoomed_peer(extent, labelled):
    # (the labels in a style of their own, drawn over all the polygons as ours are)
    text = """<Style name="labels"><Rule><TextSymbolizer face-name="DejaVu Sans Book" size="9.33" fill="black"
        placement="interior" allow-overlap="false">[name]</TextSymbolizer></Rule></Style>""" if labelled else ""
    xml = """<Map srs="epsg:3857" background-color="white">
  <Style name="counties"><Rule>
    <PolygonSymbolizer fill="rgb(200,200,200)"/>
    <LineSymbolizer stroke="rgb(90,90,90)" stroke-width="0.38"/>
  </Rule></Style>
  %s
  <Layer name="counties" srs="epsg:4326"><StyleName>counties</StyleName>%s
    <Datasource><Parameter name="type">ogr</Parameter><Parameter name="file">%s</Parameter>
      <Parameter name="layer">counties</Parameter></Datasource>
  </Layer>
</Map>""" % (text, "<StyleName>labels</StyleName>" if labelled else "", COUNTIES)
    m = mapnik.Map(*ZOOM_SIZE)
    mapnik.load_map_from_string(m, xml)
    m.zoom_to_box(mapnik.Box2d(*extent))
    return m


def peak_rss_kb():
    """The process's peak resident size in kB: VmHWM, its own since it started. (ru_maxrss also
    counts the parent's memory at the fork, which the child's record keeps across exec.)"""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM in /proc/self/status")


def zoomed_child(side, scale_index, labelled, rounds=3):
    """In a child of its own: renders the map `rounds` times and prints the processor time of
    one render (best), the process's peak resident size and how much the renders raised it
    above the peak that came before them (the map set up, its data read once)."""
    extent = zoomed_extents()[scale_index][1]
    best = float("inf")
    placed = 0
    if side == "mapnik":
        m = zoomed_peer(extent, labelled)
        # (the data read once, as ours is when its layer opens)
        mapnik.render(zoomed_peer(extent, False), mapnik.Image(4, 4))
        before = peak_rss_kb()
        for _ in range(rounds):
            start = time.process_time()
            peer_render(m)
            best = min(best, time.process_time() - start)
    else:
        kept, ms = zoomed_ours(extent, labelled)
        before = peak_rss_kb()
        for _ in range(rounds):
            start = time.process_time()
            job = ours_render(ms)
            best = min(best, time.process_time() - start)
            results = job.takeLabelingResults()
            placed = len(results.labelsWithinRect(VlmRectangle(*extent))) if results else 0
    peak = peak_rss_kb()
    print(json.dumps({"cpu": best, "peak_mb": peak / 1024.0, "grown_mb": (peak - before) / 1024.0,
                      "placed": placed}), flush=True)


def run_zoomed_child(side, scale_index, labelled, build=None):
    env = dict(os.environ)
    if build:
        env["PYTHONPATH"] = os.pathsep.join([os.path.join(build, "python"), os.path.dirname(os.path.abspath(__file__))])
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--zoomed", side, str(scale_index), str(int(labelled))],
                         env=env, check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def zoomed_out():
    baseline = os.environ.get("VELM_LABELING_BASELINE_BUILD")
    print("US counties labelled at 7 pt, %d x %d in EPSG:3857 (processor time of a render, best of 3, "
          "and the peak memory of a process that renders it)" % ZOOM_SIZE, flush=True)
    for index, (name, extent) in enumerate(zoomed_extents()):
        kept, ms = zoomed_ours(extent, True)
        ns = dict(globals(), ms=ms, peer=zoomed_peer(extent, True))
        compare("counties labelled, %s" % name, "ours_render(ms)", "peer_render(peer)", ns,
                number=1, repeat=3, peer_name="mapnik")
        rows = [("ours", None)] + ([("ours (before)", baseline)] if baseline else []) + [("mapnik", None)]
        for label, build in rows:
            side = "mapnik" if label == "mapnik" else "ours"
            plain = run_zoomed_child(side, index, False, build)
            with_labels = run_zoomed_child(side, index, True, build)
            print("  %-14s labels: %6.0f ms, peak %5.0f MB (+%4.0f)   without: %5.0f ms, peak %5.0f MB (+%4.0f)"
                  "   ratios: time %5.1f, peak %4.2f%s"
                  % (label, with_labels["cpu"] * 1000, with_labels["peak_mb"], with_labels["grown_mb"],
                     plain["cpu"] * 1000, plain["peak_mb"], plain["grown_mb"],
                     with_labels["cpu"] / max(plain["cpu"], 1e-3), with_labels["peak_mb"] / plain["peak_mb"],
                     ", %d placed" % with_labels["placed"] if side == "ours" else ""), flush=True)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "labels.gpkg")
        write_gpkg(path)
        layer, ms = ours_map(path)
        peer = peer_map(path)
        ns = dict(globals(), ms=ms, peer=peer)
        job = ours_render(ms)
        results = job.takeLabelingResults()
        ours_placed = len(results.labelsWithinRect(VlmRectangle(*EXTENT)))
        ours_image = job.renderedImage()
        out_dir = os.environ.get("VELM_BENCH_IMAGE_DIR", tmp)
        ours_image.save(os.path.join(out_dir, "labels_ours.png"))
        peer_dark, _ = dark_of_mapnik(peer_render(peer), os.path.join(out_dir, "labels_mapnik.png"))
        ours_clusters = count_labels(dark_of_qimage(ours_image), SIZE, SIZE)
        peer_clusters = count_labels(peer_dark, SIZE, SIZE)
        compare("10 000 point labels with collision avoidance", "ours_render(ms)", "peer_render(peer)", ns,
                number=1, repeat=5, peer_name="mapnik")
        print("labels placed: ours %d (results), clusters in the pictures: ours %d, mapnik %d"
              % (ours_placed, ours_clusters, peer_clusters), flush=True)
        cache = VlmMapRendererCache()
        first = VlmMapRendererSequentialJob(ms)
        first.setCache(cache)
        first.start()
        first.waitForFinished()
        ns["cache"] = cache
        compare("the same map again, labels from the cache", "ours_render_cached(ms, cache)", "peer_render(peer)", ns,
                number=1, repeat=5, peer_name="mapnik")
        cases_cached(tmp)
        method_table(tmp)
    zoomed_out()


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--worker":
        worker(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "--zoomed":
        zoomed_child(sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1")
    elif sys.argv[1:] == ["--zoomed-only"]:
        zoomed_out()
    else:
        main()
