"""Fixtures of the feature renderer tests: a GUI application, memory layers built from WKT,
and drawing of features through a renderer onto an image with a known map-to-pixel transform."""

import pytest
from PyQt5.QtGui import QGuiApplication, QImage, QPainter, QColor

_APP = QGuiApplication.instance() or QGuiApplication([])

from velm._core import (VlmVectorLayer, VlmFeature, VlmGeometry, VlmRenderContext, VlmMapToPixel,
                        VlmRectangle, VlmFields)


def make_layer(geom_type, fields, rows, name="t"):
    """A memory layer: geom_type "Point", "LineString" or "Polygon", fields a list of
    "name:type" texts, rows a list of (wkt, [values])."""
    uri = geom_type + "?" + "&".join("field=" + f for f in fields)
    layer = VlmVectorLayer(uri, name, "memory")
    assert layer.isValid()
    feats = []
    for wkt, values in rows:
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        f.setAttributes(list(values))
        feats.append(f)
    assert layer.dataProvider().addFeatures(feats)[0]
    return layer


class Drawing:
    """An image of size pixels showing the map extent (xmin, ymin, xmax, ymax), square pixels."""

    def __init__(self, extent=(0, 0, 100, 100), size=100, scale=None):
        self.image = QImage(size, size, QImage.Format_ARGB32)
        self.image.fill(QColor(255, 255, 255))
        self.painter = QPainter(self.image)
        self.context = VlmRenderContext.fromQPainter(self.painter)
        xmin, ymin, xmax, ymax = extent
        mupp = (xmax - xmin) / size
        self.context.setMapToPixel(VlmMapToPixel(mupp, (xmin + xmax) / 2, (ymin + ymax) / 2, size, size, 0))
        self.context.setExtent(VlmRectangle(xmin, ymin, xmax, ymax))
        if scale:
            self.context.setRendererScale(scale)

    def draw(self, renderer, layer, selected=()):
        ctx = self.context
        renderer.startRender(ctx, layer.fields())
        for f in layer.getFeatures():
            ctx.expressionContext().setFeature(f)
            renderer.renderFeature(f, ctx, -1, f.id() in selected)
        renderer.stopRender(ctx)
        self.painter.end()
        return self.image

    def pixel(self, x, y):
        """The colour at map coordinates (x, y)."""
        mtp = self.context.mapToPixel()
        p = mtp.transform(x, y)
        return QColor(self.image.pixel(int(p.x()), int(p.y())))


def rgb(c):
    return (c.red(), c.green(), c.blue())


@pytest.fixture
def drawing():
    d = Drawing()
    yield d
    if d.painter.isActive():
        d.painter.end()
