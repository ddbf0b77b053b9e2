"""Map rendering against python3-mapnik on the same GeoPackage, measured in the same run.

- 100 000 points drawn as 3 px circles;
- 10 000 polygons drawn with a fill and an outline;
- a map of eight layers (the points and polygons split in four) with the parallel job against
  the sequential job, on the cores the machine has.

Both sides read the features from the same GeoPackage through GDAL/OGR on every render and
draw them into a 1024 x 1024 antialiased image: ours with the rendering jobs, mapnik with its
"ogr" datasource and render().
"""

import os
import random
import tempfile

import mapnik
from osgeo import ogr, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication

from velm._core import (VlmVectorLayer, VlmMapSettings, VlmRectangle, VlmCoordinateReferenceSystem,
                        VlmMapRendererSequentialJob, VlmMapRendererParallelJob, VlmSingleSymbolRenderer,
                        VlmMarkerSymbol, VlmFillSymbol)
from benchlib import compare

SIZE = 1024
EXTENT = (0.0, 0.0, 100000.0, 100000.0)
APP = QGuiApplication.instance() or QGuiApplication([])


def write_gpkg(path, points=100000, polygons=10000, parts=4):
    rng = random.Random(1)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)

    def layer(name, kind, wkts):
        lyr = ds.CreateLayer(name, srs, kind)
        lyr.StartTransaction()
        for wkt in wkts:
            f = ogr.Feature(lyr.GetLayerDefn())
            f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
            lyr.CreateFeature(f)
        lyr.CommitTransaction()

    pts = ["POINT(%f %f)" % (rng.uniform(0, 100000), rng.uniform(0, 100000)) for _ in range(points)]
    polys = []
    for _ in range(polygons):
        x, y, s = rng.uniform(0, 99000), rng.uniform(0, 99000), rng.uniform(300, 1000)
        polys.append("POLYGON((%f %f, %f %f, %f %f, %f %f, %f %f))" % (x, y, x + s, y, x + s, y + s, x, y + s, x, y))
    layer("points", ogr.wkbPoint, pts)
    layer("polygons", ogr.wkbPolygon, polys)
    for i in range(parts):
        layer("points_%d" % i, ogr.wkbPoint, pts[i::parts])
        layer("polygons_%d" % i, ogr.wkbPolygon, polys[i::parts])
    ds = None


def ours_layer(path, name):
    layer = VlmVectorLayer(path + "|layername=" + name, name, "ogr")
    assert layer.isValid()
    if name.startswith("points"):
        symbol = VlmMarkerSymbol.createSimple({"name": "circle", "size": "3", "size_unit": "Pixel",
                                               "color": "200,30,30", "outline_style": "no"})
    else:
        symbol = VlmFillSymbol.createSimple({"color": "120,170,220", "outline_color": "40,40,40",
                                             "outline_width": "1", "outline_width_unit": "Pixel"})
    layer.setRenderer(VlmSingleSymbolRenderer(symbol))
    return layer


def ours_settings(layers):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(SIZE, SIZE))
    ms.setExtent(VlmRectangle(*EXTENT))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:3857"))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setFlag(VlmMapSettings.Antialiasing)
    ms.setLayers(layers)
    return ms


def ours_render(ms, cls=VlmMapRendererSequentialJob):
    job = cls(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors()
    return job.renderedImage()


def peer_map(path, names):
    m = mapnik.Map(SIZE, SIZE, "epsg:3857")
    m.background = mapnik.Color("white")
    for name in names:
        style = mapnik.Style()
        rule = mapnik.Rule()
        if name.startswith("points"):
            sym = mapnik.MarkersSymbolizer()
            sym.width = mapnik.Expression("3")
            sym.height = mapnik.Expression("3")
            sym.fill = mapnik.Color(200, 30, 30)
            sym.stroke_width = 0.0
            sym.allow_overlap = True
            sym.ignore_placement = True
            rule.symbols.append(sym)
        else:
            fill = mapnik.PolygonSymbolizer()
            fill.fill = mapnik.Color(120, 170, 220)
            line = mapnik.LineSymbolizer()
            line.stroke = mapnik.Color(40, 40, 40)
            line.stroke_width = 1.0
            rule.symbols.append(fill)
            rule.symbols.append(line)
        style.rules.append(rule)
        m.append_style(name, style)
        layer = mapnik.Layer(name, "epsg:3857")
        layer.datasource = mapnik.Ogr(file=path, layer=name)
        layer.styles.append(name)
        m.layers.append(layer)
    m.zoom_to_box(mapnik.Box2d(*EXTENT))
    return m


def peer_render(m):
    image = mapnik.Image(SIZE, SIZE)
    mapnik.render(m, image)
    return image


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.gpkg")
        write_gpkg(path)
        # map settings hold weak references: the layers are kept here
        many_names = ["points_%d" % i for i in range(4)] + ["polygons_%d" % i for i in range(4)]
        layers = {n: ours_layer(path, n) for n in ["points", "polygons"] + many_names}
        points = ours_settings([layers["points"]])
        polygons = ours_settings([layers["polygons"]])
        many = ours_settings([layers[n] for n in many_names])
        ns = dict(globals(), points=points, polygons=polygons, many=many, layers=layers,
                  peer_points=peer_map(path, ["points"]), peer_polygons=peer_map(path, ["polygons"]))
        ours_render(points).save(os.environ.get("VELM_BENCH_IMAGE", os.path.join(tmp, "points.png")))
        compare("100 000 points as 3 px circles", "ours_render(points)", "peer_render(peer_points)", ns,
                number=1, repeat=5, peer_name="mapnik")
        compare("10 000 polygons with fill and outline", "ours_render(polygons)", "peer_render(peer_polygons)", ns,
                number=1, repeat=5, peer_name="mapnik")
        compare("8 layers, parallel job vs sequential job (%d cores)" % os.cpu_count(),
                "ours_render(many, VlmMapRendererParallelJob)", "ours_render(many, VlmMapRendererSequentialJob)", ns,
                number=1, repeat=5, peer_name="sequential")


if __name__ == "__main__":
    main()
