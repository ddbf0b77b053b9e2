"""Outlines of polygons drawn through a painter that stretches one way more than another (an
image whose pixels are not square): stroked in the device's pixels, as wide across every edge
as the pen along the finer axis, and joined at every vertex, the first one too."""

import math

import numpy
import pytest
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor, QImage, QPainter, QPolygonF, QTransform

from velm._core import VlmFillSymbol, VlmRenderContext

WIDTH = 12  # the outline's width, in pixels of the painter's coordinates
TRIANGLE = [(40, 40), (170, 70), (70, 170)]


def darkness(image):
    image = image.convertToFormat(QImage.Format_ARGB32)
    px = numpy.frombuffer(image.constBits().asstring(image.sizeInBytes()), numpy.uint8)
    px = px.reshape(image.height(), image.width(), 4).astype(float)
    return 1 - px[..., :3].mean(axis=2) / 255


def distance_to_outline(points, x, y):
    """The distance of the pixel centres (x, y) from the closed ring's edges."""
    best = numpy.full(x.shape, numpy.inf)
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        dx, dy = bx - ax, by - ay
        t = numpy.clip(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0, 1)
        best = numpy.minimum(best, numpy.hypot(x - (ax + t * dx), y - (ay + t * dy)))
    return best


@pytest.mark.parametrize("transform", [
    QTransform(),
    QTransform().scale(1, 0.5),
    QTransform().scale(0.4, 1),
    QTransform().rotate(25).scale(1, 0.5),
], ids=["plain", "squeezed-rows", "squeezed-columns", "rotated-squeezed"])
def test_a_stretched_outline_is_a_round_joined_band_of_the_pen_width(transform):
    """A triangle outlined 12 pixels wide with round joins: every pixel the outline paints lies
    within half the width of the ring's edges as they land on the device, and every pixel
    well inside that band is painted in full, round every edge and corner. (Stroked through the
    stretch, a line across the squeezed axis was half as wide; drawn as a line from its first
    vertex round to it, the ring got square caps sticking out of the round join there.)"""
    image = QImage(220, 220, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    painter.setRenderHint(QPainter.Antialiasing)
    placed = transform * QTransform.fromTranslate(30, 20)
    painter.setTransform(placed)
    context = VlmRenderContext.fromQPainter(painter)
    symbol = VlmFillSymbol.createSimple({"style": "no", "outline_color": "0,0,0", "outline_width": str(WIDTH),
                                         "outline_width_unit": "Pixel", "joinstyle": "round"})
    symbol.startRender(context)
    symbol.renderPolygon(QPolygonF([QPointF(*p) for p in TRIANGLE + TRIANGLE[:1]]), [], None, context)
    symbol.stopRender(context)
    painter.end()

    device = [(q.x(), q.y()) for q in (placed.map(QPointF(*p)) for p in TRIANGLE)]
    y, x = numpy.mgrid[0:220, 0:220] + 0.5
    distance = distance_to_outline(device, x, y)
    dark = darkness(image)
    half = WIDTH / 2
    assert dark[distance > half + 1].max() < 0.05
    assert dark[distance < half - 1].min() > 0.95
    assert (distance < half - 1).sum() > 1000
