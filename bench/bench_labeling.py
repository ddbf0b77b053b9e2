"""Label placement against python3-mapnik's text symbolizer, measured in the same run.

10 000 points with a name each, labelled in a 1024 x 1024 image with the same font (DejaVu
Sans, 10 pixels) and collision avoidance: ours with the labeling engine (eight candidate
positions around each point, the cartographic order), mapnik with a text symbolizer trying
the same eight positions. The points themselves are not drawn. Prints the time ratio and how
many labels each engine placed: ours from the labeling results, and for both the number of
separate labels found in the picture (clusters of dark pixels), the same measure for both.
Then the same map drawn again by a job with a renderer cache that holds the labels of the
previous job (`usedCachedLabels`), against mapnik drawing the same map again.
"""

import os
import random
import tempfile
from collections import deque

import mapnik
from osgeo import ogr, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication, QImage

from velm._core import (VlmVectorLayer, VlmMapRendererCache, VlmMapSettings, VlmRectangle, VlmCoordinateReferenceSystem,
                        VlmMapRendererSequentialJob, VlmNullSymbolRenderer, VlmPalLayerSettings,
                        VlmTextFormat, VlmUnitTypes, VlmVectorLayerSimpleLabeling)
from benchlib import compare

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
    layer = VlmVectorLayer(path + "|layername=points", "points", "ogr")
    assert layer.isValid()
    layer.setRenderer(VlmNullSymbolRenderer())
    s = VlmPalLayerSettings()
    s.fieldName = "name"
    s.obstacle = False  # mapnik's text symbolizer knows no point obstacles
    fmt = VlmTextFormat()
    fmt.setSize(10)
    fmt.setSizeUnit(VlmUnitTypes.RenderPixels)
    s.setFormat(fmt)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(s))
    layer.setLabelsEnabled(True)
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(SIZE, SIZE))
    ms.setExtent(VlmRectangle(*EXTENT))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:3857"))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setFlag(VlmMapSettings.Antialiasing)
    ms.setLayers([layer])
    return layer, ms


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


if __name__ == "__main__":
    main()
