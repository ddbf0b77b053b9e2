"""Drawing heavy real geometries against python3-mapnik, measured in the same run.

- one multipolygon of about 1.8 million vertices (the world's seas at 1:10m, or a fractal
  polygon of 2 million vertices where the npm registry cannot be reached; see heavydata.py);
- a few hundred country multipolygons at 1:50m.

Each map is 1600 x 800 pixels, the layer's features filled without outline and antialiased, the
whole layer in view, once in the layer's own system (EPSG:4326) and once in EPSG:3857. Both sides
read the GeoPackage through GDAL/OGR on every render: ours with the sequential rendering job and
the layer's default drawing settings, mapnik with its "ogr" datasource and render().

Set VELM_BENCH_IMAGE to a file name prefix to keep both sides' pictures.
"""

import os

import mapnik
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication

from velm._core import (VlmCoordinateReferenceSystem, VlmFillSymbol, VlmMapRendererSequentialJob,
                        VlmMapSettings, VlmRectangle, VlmSingleSymbolRenderer, VlmVectorLayer)
from benchlib import compare, mapnik_fill_map
import heavydata

WIDTH, HEIGHT = 1600, 800
APP = QGuiApplication.instance() or QGuiApplication([])
FILL = (70, 130, 180)
# the world in each system, at the picture's 2:1 shape
EXTENTS = {
    "EPSG:4326": (-180.0, -90.0, 180.0, 90.0),
    "EPSG:3857": (-20037508.34, -10018754.17, 20037508.34, 10018754.17),
}


def ours_settings(layer, crs):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(WIDTH, HEIGHT))
    ms.setExtent(VlmRectangle(*EXTENTS[crs]))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setFlag(VlmMapSettings.Antialiasing)
    ms.setLayers([layer])
    return ms


def ours_layer(path, name):
    layer = VlmVectorLayer(path + "|layername=" + name, name, "ogr")
    assert layer.isValid()
    symbol = VlmFillSymbol.createSimple({"color": "%d,%d,%d" % FILL, "outline_style": "no"})
    layer.setRenderer(VlmSingleSymbolRenderer(symbol))
    return layer


def ours_render(ms):
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors(), job.errors()
    return job.renderedImage()


def peer_map(path, name, crs):
    m = mapnik_fill_map(path, name, WIDTH, HEIGHT, FILL, background="white", crs=crs.lower(),
                        source_crs="epsg:4326")
    m.zoom_to_box(mapnik.Box2d(*EXTENTS[crs]))
    return m


def peer_render(m):
    image = mapnik.Image(WIDTH, HEIGHT)
    mapnik.render(m, image)
    return image


def main():
    keep = os.environ.get("VELM_BENCH_IMAGE")
    for path, name, what in (heavydata.seas(), heavydata.countries()):
        features, vertices = heavydata.vertex_count(path, name)
        layer = ours_layer(path, name)
        for crs in EXTENTS:
            ns = dict(globals(), ms=ours_settings(layer, crs), peer=peer_map(path, name, crs))
            if keep:
                tag = "%s-%s-%s" % (keep, name, crs.replace(":", ""))
                ours_render(ns["ms"]).save(tag + "-ours.png")
                peer_render(ns["peer"]).save(tag + "-mapnik.png", "png")
            compare("%s (%d features, %.2f M vertices), %s" % (what, features, vertices / 1e6, crs),
                    "ours_render(ms)", "peer_render(peer)", ns, number=1, repeat=5, peer_name="mapnik")


if __name__ == "__main__":
    main()
