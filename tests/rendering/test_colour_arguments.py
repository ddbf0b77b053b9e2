"""The module's colour and pen arguments: what reaches the library, what a Python
reimplementation of a colour virtual receives, and arguments the library writes into."""

import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor, QPen

from velm._core import (VlmFillSymbol, VlmLayoutGridSettings, VlmSimpleFillSymbolLayer,
                        VlmSimpleMarkerSymbolLayer, VlmSymbolLayerUtils)


@pytest.mark.parametrize('make, read', [
    (lambda c: VlmSimpleMarkerSymbolLayer(color=c), lambda l: l.color()),
    (lambda c: VlmSimpleMarkerSymbolLayer(strokeColor=c), lambda l: l.strokeColor()),
    (lambda c: VlmSimpleFillSymbolLayer(strokeColor=c), lambda l: l.strokeColor()),
])
def test_global_colours_reach_the_library(make, read):
    assert read(make(Qt.green)) == QColor(0, 255, 0)
    assert read(make(Qt.transparent)).alpha() == 0
    assert read(make(QColor(1, 2, 3))) == QColor(1, 2, 3)


def test_setters_take_global_colours_by_keyword():
    layer = VlmSimpleFillSymbolLayer()
    layer.setStrokeColor(strokeColor=Qt.blue)
    layer.setColor(Qt.red)
    assert layer.strokeColor() == QColor(0, 0, 255) and layer.color() == QColor(255, 0, 0)


@pytest.mark.parametrize('value', [Qt.GlobalColor(20), Qt.GlobalColor(-1), Qt.GlobalColor(2 ** 31 - 1), 3, 3.0, None, 'red'])
def test_other_values_are_refused_and_the_colour_kept(value):
    layer = VlmSimpleMarkerSymbolLayer(color=QColor(9, 8, 7))
    with pytest.raises(TypeError):
        layer.setColor(value)
    assert layer.color() == QColor(9, 8, 7)


def test_a_python_reimplementation_receives_a_qcolor():
    seen = []

    class Recording(VlmSimpleFillSymbolLayer):
        def setColor(self, color):
            seen.append(color)
            super().setColor(color)

    layer = Recording()
    symbol = VlmFillSymbol([layer])
    symbol.setColor(Qt.cyan)  # the library sets the colour of each of its layers
    assert len(seen) == 1 and type(seen[0]) is QColor and seen[0] == QColor(0, 255, 255)
    assert layer.color() == QColor(0, 255, 255)


def test_a_colour_the_library_writes_into_is_the_callers():
    colour = QColor(200, 100, 50)
    assert VlmSymbolLayerUtils.premultiplyColor(colour, 128) is None
    assert colour.getRgb() == (100, 50, 25, 128)
    # a global colour becomes a temporary colour: accepted, nothing to change in place
    VlmSymbolLayerUtils.premultiplyColor(Qt.red, 128)


@pytest.mark.parametrize('pen, expected', [
    (QPen(QColor(1, 2, 3), 4), QColor(1, 2, 3)),
    (QColor(4, 5, 6), QColor(4, 5, 6)),
    (Qt.magenta, QColor(255, 0, 255)),
])
def test_pen_arguments_take_pens_and_colours(pen, expected):
    grid = VlmLayoutGridSettings(None)
    grid.setPen(pen)
    assert grid.pen().color() == expected


@pytest.mark.parametrize('value', [Qt.GlobalColor(99), 7, None])
def test_pen_arguments_refuse_other_values(value):
    with pytest.raises(TypeError):
        VlmLayoutGridSettings(None).setPen(value)
