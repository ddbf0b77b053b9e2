"""Helpers of the symbol layer tests: pixel reading and drawing through symbols."""

from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor, QPolygonF


def rgba(image, x, y):
    c = image.pixelColor(x, y)
    return (c.red(), c.green(), c.blue(), c.alpha())


def opaque(image, x, y):
    return image.pixelColor(x, y).alpha() > 128


def extent(image, row=None, col=None):
    """First and last opaque index along a row or a column, or None."""
    if row is not None:
        idx = [x for x in range(image.width()) if opaque(image, x, row)]
    else:
        idx = [y for y in range(image.height()) if opaque(image, col, y)]
    return (idx[0], idx[-1]) if idx else None


def opaque_pixels(image):
    return [(x, y) for y in range(image.height()) for x in range(image.width()) if opaque(image, x, y)]


def square(x0, y0, x1, y1):
    return QPolygonF([QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1), QPointF(x0, y0)])


def near(c1, c2, tol=8):
    return all(abs(a - b) <= tol for a, b in zip(c1, c2))


def draw_point(canvas, symbol, point, feature=None):
    symbol.startRender(canvas.context)
    symbol.renderPoint(point, feature, canvas.context)
    symbol.stopRender(canvas.context)
    return canvas.finish()


def draw_line(canvas, symbol, points):
    symbol.startRender(canvas.context)
    symbol.renderPolyline(QPolygonF([QPointF(*p) for p in points]), None, canvas.context)
    symbol.stopRender(canvas.context)
    return canvas.finish()


def draw_polygon(canvas, symbol, polygon, rings=None):
    symbol.startRender(canvas.context)
    symbol.renderPolygon(polygon, rings, None, canvas.context)
    symbol.stopRender(canvas.context)
    return canvas.finish()
