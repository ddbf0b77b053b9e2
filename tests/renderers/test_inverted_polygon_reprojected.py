"""The inverted polygon renderer drawing a layer into another reference system: the area
outside the polygons is filled, the polygons stay clear, pixel by pixel against shapely and
pyproj, on a square in degrees drawn into Web Mercator and on the US states drawn into an
equal-area conic."""

import os

import pytest
import pyproj
from osgeo import ogr
from shapely import wkb
from shapely.geometry import Point, box
from shapely.ops import transform, unary_union
from shapely.prepared import prep
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor

from velm._core import (VlmVectorLayer, VlmMapSettings, VlmRectangle, VlmCoordinateReferenceSystem,
                        VlmInvertedPolygonRenderer, VlmSingleSymbolRenderer, VlmFillSymbol,
                        VlmMapRendererSequentialJob, VlmGeometry, VlmFeature)

ogr.UseExceptions()
STATES = os.path.join(os.path.dirname(__file__), '..', 'realdata', 'data', 'states-10m.json')
RED = (200, 0, 0)


def inverted(layer):
    layer.setRenderer(VlmInvertedPolygonRenderer(VlmSingleSymbolRenderer(
        VlmFillSymbol.createSimple({"color": "200,0,0", "outline_style": "no"}))))
    return layer


def square_layer():
    layer = VlmVectorLayer("Polygon?crs=EPSG:4326", "sq", "memory")
    f = VlmFeature(layer.fields())
    wkt = "POLYGON((-20 -10, 30 -10, 30 40, -20 40, -20 -10))"
    f.setGeometry(VlmGeometry.fromWkt(wkt))
    assert layer.dataProvider().addFeatures([f])[0]
    layer.updateExtents()
    return layer, [wkb.loads(bytes(ogr.CreateGeometryFromWkt(wkt).ExportToWkb()))]


def states_layer():
    layer = VlmVectorLayer(STATES + "|layername=states", "states", "ogr")
    assert layer.isValid()
    layer.setCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
    ds = ogr.Open(STATES)
    shapes = [wkb.loads(bytes(f.GetGeometryRef().ExportToWkb())) for f in ds.GetLayerByName("states")]
    return layer, shapes


def render(layer, crs, extent, size):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(*size))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setExtent(VlmRectangle(*extent))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer])
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    return ms, job.renderedImage()


@pytest.mark.parametrize("make,crs,extent,size", [
    (square_layer, "EPSG:3857", (-4e6, -3e6, 5e6, 6e6), (120, 120)),
    (states_layer, "EPSG:5070", (-2.6e6, 0.1e6, 2.4e6, 3.3e6), (250, 160)),
])
def test_outside_is_filled_in_the_maps_system(make, crs, extent, size):
    layer, shapes = make()
    inverted(layer)
    ms, image = render(layer, crs, extent, size)
    to_map = pyproj.Transformer.from_crs("EPSG:4326", crs, always_xy=True).transform
    area = unary_union([transform(to_map, s) for s in shapes])
    # near the boundary a pixel may go either way: keep two pixels clear of it
    near = prep(area.boundary.buffer(2 * ms.mapUnitsPerPixel()))
    covered = prep(area)
    m2p = ms.mapToPixel()
    outside = inside = wrong = 0
    for py in range(1, size[1], 3):
        for px in range(1, size[0], 3):
            p = m2p.toMapCoordinatesF(px + 0.5, py + 0.5)
            pt = Point(p.x(), p.y())
            if near.contains(pt):
                continue
            c = QColor(image.pixel(px, py))
            red = (c.red(), c.green(), c.blue()) == RED
            if covered.contains(pt):
                inside += 1
                wrong += red
            else:
                outside += 1
                wrong += not red
    assert outside > 100 and inside > 100
    assert wrong == 0
