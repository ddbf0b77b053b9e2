"""Helpers of the map rendering tests: memory layers from WKT, map settings, and a job run
to its end with its signals recorded."""

from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor

from velm._core import (VlmVectorLayer, VlmFeature, VlmGeometry, VlmMapSettings, VlmRectangle,
                        VlmCoordinateReferenceSystem, VlmSingleSymbolRenderer, VlmFillSymbol,
                        VlmLineSymbol, VlmMarkerSymbol)


def make_layer(geom_type, rows, crs="EPSG:3857", fields=("v:integer",), name="t"):
    """A memory layer of geom_type ("Point", "LineString", "Polygon", ...) with rows of
    (wkt, [values])."""
    uri = geom_type + "?crs=" + crs + "".join("&field=" + f for f in fields)
    layer = VlmVectorLayer(uri, name, "memory")
    assert layer.isValid()
    feats = []
    for wkt, values in rows:
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        f.setAttributes(list(values))
        feats.append(f)
    assert layer.dataProvider().addFeatures(feats)[0]
    layer.updateExtents()
    return layer


def fill(layer, color, outline="no"):
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {"color": color, "outline_style": outline})))
    return layer


def settings(layers, extent=(0, 0, 100, 100), size=(100, 100), crs="EPSG:3857"):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(*size))
    ms.setExtent(VlmRectangle(*extent))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers(layers)
    return ms


def rgb(image, x, y):
    c = QColor(image.pixel(x, y))
    return (c.red(), c.green(), c.blue())


def run(job):
    """Starts the job, waits for it and returns the signals in the order they came."""
    seen = []
    job.renderingLayersFinished.connect(lambda: seen.append("layers"))
    job.finished.connect(lambda: seen.append("finished"))
    job.start()
    job.waitForFinished()
    return seen
