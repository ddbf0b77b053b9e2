"""The same map drawn plain and stretched, against python3-mapnik, measured in the same run.

A map image is stretched when its WIDTH x HEIGHT differs in shape from its box (as a map service
may be asked for): its pixels are not square. The world's seas at 1:10m (one multipolygon of
about 1.8 million vertices, or the fractal stand-in of heavydata.py) and the countries at 1:50m,
filled and outlined (0.26 mm, a pixel at 96 dpi), antialiased, the whole world in EPSG:4326:
- plain: 1024 x 512, the box's own shape;
- tall pixels: 1024 x 1024, each pixel half as wide as tall (the box is stretched 1:2);
- wide pixels: 2048 x 512, each pixel twice as wide as tall (2:1).

Ours draws as the example map service does (examples/server_plugin.py): the map with square
pixels at the finer of the two resolutions, through a painter whose transform stretches it onto
the image, with the custom-painter job; mapnik draws the box onto the image as it is given
(aspect_fix_mode RESPECT). Both read the GeoPackage through GDAL/OGR on every render. Each line
gives ours against mapnik; the last lines give each side's stretched time over its plain time.

Set VELM_BENCH_IMAGE to a file name prefix to keep both sides' pictures.
"""

import math
import os

import mapnik
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter, QTransform

from velm._core import (VlmCoordinateReferenceSystem, VlmFillSymbol, VlmMapRendererCustomPainterJob,
                        VlmMapSettings, VlmRectangle, VlmSingleSymbolRenderer, VlmVectorLayer)
from benchlib import best_times
import heavydata

APP = QGuiApplication.instance() or QGuiApplication([])
BOX = (-180.0, -90.0, 180.0, 90.0)
SIZES = {"plain": (1024, 512), "tall pixels 1:2": (1024, 1024), "wide pixels 2:1": (2048, 512)}
FILL = (70, 130, 180)
STROKE = (20, 20, 60)
# 0.26 mm at 96 dpi, in pixels
STROKE_PX = 0.26 / 25.4 * 96


def ours_layer(path, name):
    layer = VlmVectorLayer(path + "|layername=" + name, name, "ogr")
    assert layer.isValid()
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {"color": "%d,%d,%d" % FILL, "outline_color": "%d,%d,%d" % STROKE, "outline_width": "0.26"})))
    return layer


def ours_draw(layer, width, height):
    """The box onto a width x height image, as the example map service draws it."""
    extent = VlmRectangle(*BOX)
    units = min(extent.width() / width, extent.height() / height)
    drawn = QSize(max(1, math.ceil(extent.width() / units - 1e-9)), max(1, math.ceil(extent.height() / units - 1e-9)))
    ms = VlmMapSettings()
    ms.setLayers([layer])
    ms.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
    ms.setExtent(extent)
    ms.setOutputSize(drawn)
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setFlag(VlmMapSettings.Antialiasing)
    visible = ms.visibleExtent()
    du = ms.mapUnitsPerPixel()
    sx, sy = width / extent.width(), height / extent.height()
    image = QImage(width, height, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    painter.setTransform(QTransform(du * sx, 0, 0, du * sy, (visible.xMinimum() - extent.xMinimum()) * sx,
                                    (extent.yMaximum() - visible.yMaximum()) * sy))
    job = VlmMapRendererCustomPainterJob(ms, painter)
    job.start()
    job.waitForFinished()
    painter.end()
    assert not job.errors(), job.errors()
    return image


def peer_map(path, name, width, height):
    m = mapnik.Map(width, height, "epsg:4326")
    m.background = mapnik.Color("white")
    m.aspect_fix_mode = mapnik.aspect_fix_mode.RESPECT
    style = mapnik.Style()
    rule = mapnik.Rule()
    fill = mapnik.PolygonSymbolizer()
    fill.fill = mapnik.Color(*FILL)
    rule.symbols.append(fill)
    line = mapnik.LineSymbolizer()
    line.stroke = mapnik.Color(*STROKE)
    line.stroke_width = STROKE_PX
    rule.symbols.append(line)
    style.rules.append(rule)
    m.append_style(name, style)
    layer = mapnik.Layer(name, "epsg:4326")
    layer.datasource = mapnik.Ogr(file=path, layer=name)
    layer.styles.append(name)
    m.layers.append(layer)
    m.zoom_to_box(mapnik.Box2d(*BOX))
    return m


def peer_draw(m):
    image = mapnik.Image(m.width, m.height)
    mapnik.render(m, image)
    return image


def main():
    keep = os.environ.get("VELM_BENCH_IMAGE")
    for path, name, what in (heavydata.seas(), heavydata.countries()):
        features, vertices = heavydata.vertex_count(path, name)
        layer = ours_layer(path, name)
        times = {}
        for case, (w, h) in SIZES.items():
            ns = dict(globals(), layer=layer, w=w, h=h, peer=peer_map(path, name, w, h))
            ours_draw(layer, w, h)
            peer_draw(ns["peer"])
            if keep:
                tag = "%s-stretched-%s-%dx%d" % (keep, name, w, h)
                ours_draw(layer, w, h).save(tag + "-ours.png")
                peer_draw(ns["peer"]).save(tag + "-mapnik.png", "png")
            t_ours, t_peer = best_times(["ours_draw(layer, w, h)", "peer_draw(peer)"], ns, number=1, repeat=5)
            times[case] = (t_ours, t_peer)
            print("%-76s ours %7.3f s  mapnik %7.3f s  ratio %.2f" % (
                "%s (%d features, %.2f M vertices), %s %dx%d:" % (what, features, vertices / 1e6, case, w, h),
                t_ours, t_peer, t_ours / t_peer), flush=True)
        plain = times["plain"]
        for case in SIZES:
            if case != "plain":
                print("%-76s ours %.2f  mapnik %.2f" % ("%s, %s over plain:" % (what, case),
                                                        times[case][0] / plain[0], times[case][1] / plain[1]), flush=True)


if __name__ == "__main__":
    main()
