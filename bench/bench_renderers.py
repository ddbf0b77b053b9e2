"""Feature renderers against python3-mapnik on the same GeoPackage, measured in the same run.

- 100 000 points categorized into 10 classes by an integer field;
- 10 000 polygons graduated into 7 classes by quantile of a real field.

Both sides read the features from the same GeoPackage through GDAL/OGR on every render and
draw them into a 1024 x 1024 antialiased image: ours with the sequential rendering job and the
layer's renderer, mapnik with its "ogr" datasource and one rule (with a filter) per class.
"""

import os
import random
import tempfile

import mapnik
from osgeo import ogr, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication

from velm._core import (VlmVectorLayer, VlmMapSettings, VlmRectangle, VlmCoordinateReferenceSystem,
                        VlmMapRendererSequentialJob, VlmCategorizedSymbolRenderer, VlmRendererCategory,
                        VlmGraduatedSymbolRenderer, VlmMarkerSymbol, VlmFillSymbol, VlmGradientColorRamp)
from benchlib import compare

SIZE = 1024
EXTENT = (0.0, 0.0, 100000.0, 100000.0)
APP = QGuiApplication.instance() or QGuiApplication([])
CLASSES = 10
COLORS = [(31, 119, 180), (255, 127, 14), (44, 160, 44), (214, 39, 40), (148, 103, 189),
          (140, 86, 75), (227, 119, 194), (127, 127, 127), (188, 189, 34), (23, 190, 207)]


def write_gpkg(path, points=100000, polygons=10000):
    rng = random.Random(2)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    lyr = ds.CreateLayer("points", srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("cls", ogr.OFTInteger))
    lyr.StartTransaction()
    for _ in range(points):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField(0, rng.randrange(CLASSES))
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT(%f %f)" % (rng.uniform(0, 100000), rng.uniform(0, 100000))))
        lyr.CreateFeature(f)
    lyr.CommitTransaction()
    lyr = ds.CreateLayer("polygons", srs, ogr.wkbPolygon)
    lyr.CreateField(ogr.FieldDefn("v", ogr.OFTReal))
    lyr.StartTransaction()
    for _ in range(polygons):
        x, y, s = rng.uniform(0, 99000), rng.uniform(0, 99000), rng.uniform(300, 1000)
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField(0, rng.lognormvariate(3, 1))
        f.SetGeometry(ogr.CreateGeometryFromWkt("POLYGON((%f %f, %f %f, %f %f, %f %f, %f %f))" % (
            x, y, x + s, y, x + s, y + s, x, y + s, x, y)))
        lyr.CreateFeature(f)
    lyr.CommitTransaction()
    ds = None


def ours_points(path):
    layer = VlmVectorLayer(path + "|layername=points", "points", "ogr")
    cats = []
    for i, (r, g, b) in enumerate(COLORS):
        symbol = VlmMarkerSymbol.createSimple({"name": "circle", "size": "3", "size_unit": "Pixel",
                                               "color": "%d,%d,%d" % (r, g, b), "outline_style": "no"})
        cats.append(VlmRendererCategory(i, symbol, str(i)))
    layer.setRenderer(VlmCategorizedSymbolRenderer("cls", cats))
    return layer


def ours_polygons(path):
    layer = VlmVectorLayer(path + "|layername=polygons", "polygons", "ogr")
    symbol = VlmFillSymbol.createSimple({"color": "0,0,0", "outline_color": "40,40,40",
                                         "outline_width": "1", "outline_width_unit": "Pixel"})
    renderer = VlmGraduatedSymbolRenderer.createRenderer(
        layer, "v", 7, VlmGraduatedSymbolRenderer.Quantile, symbol,
        VlmGradientColorRamp(QColor(255, 255, 204), QColor(189, 0, 38)))
    layer.setRenderer(renderer)
    return layer


def ours_settings(layer):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(SIZE, SIZE))
    ms.setExtent(VlmRectangle(*EXTENT))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:3857"))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setFlag(VlmMapSettings.Antialiasing)
    ms.setLayers([layer])
    return ms


def ours_render(ms):
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors()
    return job.renderedImage()


def peer_map(path, name, rules):
    m = mapnik.Map(SIZE, SIZE, "epsg:3857")
    m.background = mapnik.Color("white")
    style = mapnik.Style()
    for rule in rules:
        style.rules.append(rule)
    m.append_style(name, style)
    layer = mapnik.Layer(name, "epsg:3857")
    layer.datasource = mapnik.Ogr(file=path, layer=name)
    layer.styles.append(name)
    m.layers.append(layer)
    m.zoom_to_box(mapnik.Box2d(*EXTENT))
    return m


def peer_point_rules():
    rules = []
    for i, (r, g, b) in enumerate(COLORS):
        rule = mapnik.Rule()
        rule.filter = mapnik.Expression("[cls] = %d" % i)
        sym = mapnik.MarkersSymbolizer()
        sym.width = mapnik.Expression("3")
        sym.height = mapnik.Expression("3")
        sym.fill = mapnik.Color(r, g, b)
        sym.stroke_width = 0.0
        sym.allow_overlap = True
        sym.ignore_placement = True
        rule.symbols.append(sym)
        rules.append(rule)
    return rules


def peer_polygon_rules(renderer):
    # the same classes and colours as ours
    rules = []
    for i, rng in enumerate(renderer.ranges()):
        rule = mapnik.Rule()
        op = ">=" if i == 0 else ">"
        rule.filter = mapnik.Expression("[v] %s %r and [v] <= %r" % (op, rng.lowerValue(), rng.upperValue()))
        c = rng.symbol().color()
        fill = mapnik.PolygonSymbolizer()
        fill.fill = mapnik.Color(c.red(), c.green(), c.blue())
        line = mapnik.LineSymbolizer()
        line.stroke = mapnik.Color(40, 40, 40)
        line.stroke_width = 1.0
        rule.symbols.append(fill)
        rule.symbols.append(line)
        rules.append(rule)
    return rules


def peer_render(m):
    image = mapnik.Image(SIZE, SIZE)
    mapnik.render(m, image)
    return image


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.gpkg")
        write_gpkg(path)
        points, polygons = ours_points(path), ours_polygons(path)
        ns = dict(globals(), points=ours_settings(points), polygons=ours_settings(polygons),
                  peer_points=peer_map(path, "points", peer_point_rules()),
                  peer_polygons=peer_map(path, "polygons", peer_polygon_rules(polygons.renderer())))
        out = os.environ.get("VELM_BENCH_IMAGE_DIR", tmp)
        ours_render(ns["points"]).save(os.path.join(out, "categorized.png"))
        ours_render(ns["polygons"]).save(os.path.join(out, "graduated.png"))
        peer_render(ns["peer_points"]).save(os.path.join(out, "categorized_mapnik.png"))
        peer_render(ns["peer_polygons"]).save(os.path.join(out, "graduated_mapnik.png"))
        compare("100 000 points categorized into 10 classes", "ours_render(points)", "peer_render(peer_points)", ns,
                number=1, repeat=5, peer_name="mapnik")
        # the polygon renders are short: more rounds give a steadier best time on a busy machine
        compare("10 000 polygons graduated into 7 quantiles", "ours_render(polygons)", "peer_render(peer_polygons)", ns,
                number=1, repeat=15, peer_name="mapnik")


if __name__ == "__main__":
    main()
