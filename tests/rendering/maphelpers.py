"""Helpers of the map rendering tests: memory layers from WKT, map settings, and a job run
to its end with its signals recorded."""

import os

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


WEB_MERCATOR_HALF = 20037508.342789244
COUNTRIES_110M = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "realdata", "data", "countries-110m.json")


def countries_layer(path=COUNTRIES_110M):
    """The world countries of a world-atlas TopoJSON (WGS 84), filled beige with grey borders."""
    layer = VlmVectorLayer(path + "|layername=countries", "countries", "ogr")
    layer.setCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {"color": "220,200,160", "outline_color": "90,90,90", "outline_width": "0.26"})))
    return layer


def web_tile(layer, z, x, y, background):
    """The 256 x 256 web-map tile z/x/y (EPSG:3857) of the layer, drawn over the background."""
    from PyQt5.QtGui import QImage, QPainter
    from velm._core import VlmMapRendererCustomPainterJob
    size = 2 * WEB_MERCATOR_HALF / 2 ** z
    s = VlmMapSettings()
    s.setLayers([layer])
    s.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:3857"))
    s.setExtent(VlmRectangle(-WEB_MERCATOR_HALF + x * size, WEB_MERCATOR_HALF - (y + 1) * size,
                             -WEB_MERCATOR_HALF + (x + 1) * size, WEB_MERCATOR_HALF - y * size))
    s.setOutputSize(QSize(256, 256))
    image = QImage(256, 256, QImage.Format_ARGB32_Premultiplied)
    image.fill(background)
    painter = QPainter(image)
    VlmMapRendererCustomPainterJob(s, painter).renderSynchronously()
    painter.end()
    return image


def label_layer(layer, field="name", placement=None, size=12, color=QColor(0, 0, 0), family=None, **attrs):
    """Labels the layer with the field (or expression) in a text of size pixels, in the font
    family when one is given; attrs set members of the label settings."""
    from PyQt5.QtGui import QFont
    from velm._core import VlmPalLayerSettings, VlmTextFormat, VlmUnitTypes, VlmVectorLayerSimpleLabeling
    s = VlmPalLayerSettings()
    s.fieldName = field
    fmt = VlmTextFormat()
    if family is not None:
        fmt.setFont(QFont(family))
    fmt.setSize(size)
    fmt.setSizeUnit(VlmUnitTypes.RenderPixels)
    fmt.setColor(color)
    s.setFormat(fmt)
    if placement is not None:
        s.placement = placement
    for k, v in attrs.items():
        setattr(s, k, v)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(s))
    layer.setLabelsEnabled(True)
    return layer


def render(layers, job_class=None, extent=(0, 0, 200, 200), size=(200, 200), engine=None):
    """The image, labeling results and errors of a job (sequential by default) over the layers."""
    from velm._core import VlmMapRendererSequentialJob
    ms = settings(layers, extent=extent, size=size)
    if engine is not None:
        ms.setLabelingEngineSettings(engine)
    job = (job_class or VlmMapRendererSequentialJob)(ms)
    run(job)
    return job.renderedImage(), job.takeLabelingResults(), job.errors()


def dark_pixels(image, rect=None):
    """The pixels (x, y) darker than mid-grey in all three channels, within rect (x0, y0, x1, y1)."""
    x0, y0, x1, y1 = rect or (0, 0, image.width(), image.height())
    out = []
    for y in range(y0, y1):
        for x in range(x0, x1):
            c = QColor(image.pixel(x, y))
            if c.red() < 128 and c.green() < 128 and c.blue() < 128:
                out.append((x, y))
    return out
