"""Fixtures of the rendering and symbol tests: a GUI application (pixmaps and icons need
one) and an image with a painter and render context at a known resolution."""

import pytest
from PyQt5.QtGui import QGuiApplication, QImage, QPainter, QColor

_APP = QGuiApplication.instance() or QGuiApplication([])


class Canvas:
    """A transparent ARGB image with a painter and a render context of 10 pixels per mm."""

    def __init__(self, width=100, height=100):
        from velm._core import VlmRenderContext
        self.image = QImage(width, height, QImage.Format_ARGB32)
        self.image.fill(QColor(0, 0, 0, 0))
        self.painter = QPainter(self.image)
        self.context = VlmRenderContext.fromQPainter(self.painter)
        self.context.setScaleFactor(10.0)

    def finish(self):
        self.painter.end()
        return self.image


@pytest.fixture
def canvas():
    c = Canvas()
    yield c
    if c.painter.isActive():
        c.painter.end()
