"""The centroid fill places its marker on the centroid of the area the polygon covers, holes
taken out, as shapely computes it: on a square with an off-centre hole and on a real county
that surrounds a city (Roanoke County, Virginia)."""

import os

import pytest
from osgeo import ogr
from shapely import wkt as shapely_wkt
from shapely.geometry import Polygon
from PyQt5.QtGui import QColor

from velm._core import (VlmCentroidFillSymbolLayer, VlmFillSymbol, VlmMarkerSymbol,
                        VlmSingleSymbolRenderer, VlmMapRendererSequentialJob)

from maphelpers import make_layer, settings

ogr.UseExceptions()
COUNTIES = os.path.join(os.path.dirname(__file__), '..', 'realdata', 'data', 'counties-10m.json')


def roanoke_county():
    ds = ogr.Open(COUNTIES)
    layer = ds.GetLayerByName('counties')
    layer.SetAttributeFilter("id = '51161'")
    feature = layer.GetNextFeature()
    return feature.GetGeometryRef().ExportToWkt()


@pytest.mark.parametrize("wkt,crs", [
    # the exterior ring's own centroid (50, 50) lies inside the hole
    ("POLYGON((0 0, 100 0, 100 100, 0 100, 0 0), (10 10, 55 10, 55 90, 10 90, 10 10))", "EPSG:3857"),
    (roanoke_county(), "EPSG:4326"),
], ids=["square-with-hole", "roanoke-county"])
def test_marker_sits_on_the_centroid_with_holes(wkt, crs):
    shape = shapely_wkt.loads(wkt)
    assert len(shape.interiors) >= 1
    layer = make_layer("Polygon", [(wkt, [1])], crs=crs)
    centroid_fill = VlmCentroidFillSymbolLayer()
    centroid_fill.setSubSymbol(VlmMarkerSymbol.createSimple(
        {'name': 'square', 'size': '1', 'color': '255,0,0', 'outline_style': 'no'}))
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol([centroid_fill])))
    xmin, ymin, xmax, ymax = shape.bounds
    pad = (xmax - xmin) * 0.05
    ms = settings([layer], extent=(xmin - pad, ymin - pad, xmax + pad, ymin - pad + (xmax - xmin + 2 * pad)),
                  size=(400, 400), crs=crs)
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    image = job.renderedImage()
    red = [(x + 0.5, y + 0.5) for y in range(image.height()) for x in range(image.width())
           if QColor(image.pixel(x, y)).red() > 200 and QColor(image.pixel(x, y)).green() < 60]
    assert red
    got = (sum(p[0] for p in red) / len(red), sum(p[1] for p in red) / len(red))
    ve = ms.visibleExtent()
    mupp = ms.mapUnitsPerPixel()
    c = shape.centroid
    expected = ((c.x - ve.xMinimum()) / mupp, (ve.yMaximum() - c.y) / mupp)
    assert got == pytest.approx(expected, abs=0.75)
    # the exterior ring's centroid is far from it: the marker did not go there
    ec = Polygon(shape.exterior).centroid
    assert abs(ec.x - c.x) / mupp > 5 or abs(ec.y - c.y) / mupp > 5
