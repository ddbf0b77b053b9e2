"""Symbol levels in the single-symbol, categorized and graduated renderers, drawn by the
sequential and the parallel job: with levels on, every feature's symbol layers of a lower
rendering pass are drawn before any layer of a higher pass, whatever the order of the
features; with levels off, the feature drawn last is on top. Checked on the pixels where two
features overlap."""

import os
import sys

import pytest
from PyQt5.QtGui import QColor

from velm._core import (VlmSingleSymbolRenderer, VlmCategorizedSymbolRenderer, VlmGraduatedSymbolRenderer,
                        VlmRendererCategory, VlmRendererRange, VlmFillSymbol, VlmSimpleFillSymbolLayer,
                        VlmMapRendererSequentialJob, VlmMapRendererParallelJob)

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'rendering'))
from maphelpers import make_layer, settings, rgb  # noqa: E402

RED, BLUE, GREEN = (255, 0, 0), (0, 0, 255), (0, 160, 0)

# the first feature is drawn first; the second overlaps its right half
FIRST = "POLYGON((10 10, 60 10, 60 90, 10 90, 10 10))"
SECOND = "POLYGON((40 10, 90 10, 90 90, 40 90, 40 10))"


def fill_layer(color, rendering_pass, outline=None):
    props = {"color": "%d,%d,%d" % color, "outline_style": "no"}
    if outline:
        props.update({"outline_style": "solid", "outline_color": "%d,%d,%d" % outline,
                      "outline_width": "3", "outline_width_unit": "Pixel"})
        props["style"] = "no"
    layer = VlmSimpleFillSymbolLayer.create(props)
    layer.setRenderingPass(rendering_pass)
    return layer


def symbol(*layers):
    s = VlmFillSymbol()
    s.deleteSymbolLayer(0)
    for layer in layers:
        s.appendSymbolLayer(layer)
    return s


def single():
    # a red fill under a blue outline: with levels, the first square's outline shows over the
    # second square's fill
    return VlmSingleSymbolRenderer(symbol(fill_layer(RED, 0), fill_layer(RED, 1, outline=BLUE))), (60, 50), BLUE


def categorized():
    # the first feature's green symbol draws on a later pass than the second's red one
    return VlmCategorizedSymbolRenderer("v", [
        VlmRendererCategory(1, symbol(fill_layer(GREEN, 2)), "one"),
        VlmRendererCategory(2, symbol(fill_layer(RED, 1)), "two")]), (50, 50), GREEN


def graduated():
    return VlmGraduatedSymbolRenderer("v", [
        VlmRendererRange(0.5, 1.5, symbol(fill_layer(GREEN, 5)), "low"),
        VlmRendererRange(1.5, 2.5, symbol(fill_layer(RED, -3)), "high")]), (50, 50), GREEN


@pytest.mark.parametrize("job", [VlmMapRendererSequentialJob, VlmMapRendererParallelJob])
@pytest.mark.parametrize("make", [single, categorized, graduated])
@pytest.mark.parametrize("levels", [True, False])
def test_overlap_follows_the_rendering_passes(make, job, levels):
    renderer, (x, y), on_top = make()
    renderer.setUsingSymbolLevels(levels)
    layer = make_layer("Polygon", [(FIRST, [1]), (SECOND, [2])])
    layer.setRenderer(renderer)
    j = job(settings([layer]))
    j.start()
    j.waitForFinished()
    image = j.renderedImage()
    # the map is 100 units on 100 pixels, y up
    at = rgb(image, x, 99 - y)
    assert at == (on_top if levels else RED)
    # outside the overlap each feature shows its own lowest layer
    assert rgb(image, 80, 50) == RED
    assert rgb(image, 5, 50) == (255, 255, 255)
